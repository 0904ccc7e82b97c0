// Runs byte-coded column operations (with allocation failures when the input
// asks for them) and stops at the first broken invariant.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tavstore/core/table.h"

namespace {
struct Reader {
  const std::uint8_t* p;
  std::size_t n;
  // Yields 0 once the input has run out, so an operation cut short still decodes, with zeros for
  // its missing bytes.
  std::uint8_t byte() { return n ? (--n, *p++) : 0; }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  static const std::uint32_t kTypes[] = {tav::kText, tav::kLong, tav::kDouble, tav::kFixed, tav::kTime, tav::kBinary};
  const std::uint32_t type = kTypes[in.byte() % 6];
  const std::uint32_t opts = in.byte() & 0xF;
  tav::Column* c = nullptr;
  if (suite::guarded([&] { return tav::Column::define(type, opts, 1 + in.byte() % 8, 4, c); })) return 0;
  char value[16];
  for (int ops = 0; in.n && ops < 400; ++ops) {
    const std::uint8_t op = in.byte();
    const std::uint32_t n = c->item_count();
    // Runs from 0 to n + 1, so positions just past the items are tried too: with 3 items, 0 to 4.
    // The + 2 also keeps the divisor non-zero for an empty column.
    const std::uint32_t idx = in.byte() % (n + 2);
    std::memset(value, 0, sizeof value);
    // At most 11 letters in 16 zeroed bytes, so the text stays NUL-terminated; four possible
    // letters make equal values likely.
    const std::uint8_t len = in.byte() % 12;
    for (std::uint8_t i = 0; i < len; ++i) value[i] = static_cast<char>('a' + in.byte() % 4);
    // The flag bits overlap the operation number: 0xC0 (192) gives a null value, sets faults and,
    // as 192 % 9 is 3, updates.
    const void* v = (op & 0x80) ? nullptr : value;
    if (op & 0x40) tav::faults = {static_cast<long>(in.byte() % 8), false, 0};
    std::uint32_t out = 0;
    switch (op % 9) {
      case 0: case 1: (void)suite::guarded([&] { return c->insert(tav::kNone, v); }); break;
      case 2: (void)suite::guarded([&] { return c->insert(idx, v); }); break;
      case 3: (void)suite::guarded([&] { return c->update(idx, v); }); break;
      case 4: (void)c->remove(idx); break;
      case 5: (void)suite::guarded([&] { return c->undo(idx, op & 0x20); }); break;
      case 6: (void)suite::guarded([&] { return c->flush(); }); break;
      case 7: (void)suite::guarded([&] { return c->set_empty(idx); }); break;
      default:
        // A read of the sort order settles the placements made since the last one.
        (void)suite::guarded([&] { return (op & 2) ? c->item_from_sort(idx, out) : c->find(v, op & 1, out); });
        break;
    }
    // Cleared before the check, so this operation's fault setting reaches neither the check nor
    // the next operation.
    tav::faults = {};
    if (const char* bad = c->check(); *bad) {
      std::fprintf(stderr, "broken after op %d: %s\n", ops, bad);
      std::abort();
    }
  }
  tav::destroy(c);
  return 0;
}
