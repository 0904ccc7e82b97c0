#include "tools/kordump/report/sink.h"

namespace kordump {

// The text is made longer a step at a time (its capacity doubling as it
// must), and cut back to what was written at the end.
void Writer::grow(std::size_t n) {
  at_ = at();
  const std::size_t want = at_ + std::max(n, kStep);
  if (want > o_.capacity()) o_.reserve(std::max(want, 2 * o_.capacity()));
  o_.resize(want);
  attach();
}

}  // namespace kordump
