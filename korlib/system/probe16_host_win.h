// The probe runner's platform, for the relation queries that walk 16-bit lists.
#pragma once
#include "korlib/system/probe16_walk.h"

namespace kor::probe16 {
// Stateless: one instance serves every walk.
ProbeHost& platform_host() noexcept;
}  // namespace kor::probe16
