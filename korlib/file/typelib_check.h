// A structural check of a type library before the platform's loader sees it. The
// loader trusts the offsets and counts it reads and faults on damaged files (and a
// fault caught mid-way can leave it holding its own state), so it is only handed
// files whose structure stays within their bytes.
#pragma once
#include "korlib/file/byte_view.h"

namespace kor {
// Yes only for an "MSFT" type library whose header, segment directory, type-info
// records and the member blocks they point to lie within the bytes. Anything else
// (also the "SLTG" form, which the loader's reader does not check either) is no.
bool type_library_sound(ByteView file);
}  // namespace kor
