// The column against the model of its documented behaviour, operation by
// operation: the answers, then everything a caller can read back (values, lengths,
// the maximum length, reference counts, the sort order, undo links), and finding.
// Values are also handed back from the column's own storage, as callers may.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/native/tavstore/model.h"

namespace {
using tavmodel::Model;
using tavmodel::Val;
constexpr std::uint32_t kNone = tavmodel::kNone;

struct Reader {
  const std::uint8_t* p;
  std::size_t n;
  std::uint8_t byte() { return n ? (--n, *p++) : 0; }
};

Val value_of(std::uint32_t type, std::uint8_t pick) {
  Val v;
  if (pick % 16 == 0) return v;  // null
  v.null = false;
  if (type == tav::kText) {
    static const char* const pool[] = {"", "a", "A", "ab", "abc", "ABC", "b", "B", "kernel32", "KERNEL32",
                                       "Kernel32", "z", "zz", "abcdefghijkl", "x", "m"};
    v.bytes = pool[pick % 16];
  } else if (type == tav::kLong) {
    const std::int32_t x = static_cast<std::int32_t>(pick % 9) - 4;
    v.bytes.assign(reinterpret_cast<const char*>(&x), 4);
  } else {
    static const double pool[] = {0.0, -0.0, 1.5, -2.0, 3.25, __builtin_nan(""), 7.0, 1e300};
    const double x = pool[pick % 8];
    v.bytes.assign(reinterpret_cast<const char*>(&x), 8);
  }
  return v;
}

const void* ptr(const Val& v) { return v.null ? nullptr : v.bytes.c_str(); }

[[noreturn]] void fail(int op, const char* what, const std::string& a, const std::string& b) {
  std::fprintf(stderr, "op %d (%s): column and model differ\n--- column\n%s--- model\n%s", op, what, a.c_str(),
               b.c_str());
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  static const std::uint32_t kTypes[] = {tav::kText, tav::kLong, tav::kDouble};
  const std::uint32_t type = kTypes[in.byte() % 3];
  const std::uint32_t opts = in.byte() & (tav::kNoCase | tav::kSorted | tav::kUndo | tav::kEmptyLast);
  tav::Column* c = nullptr;
  if (tav::Column::define(type, opts, 1 + in.byte() % 4, 0, c)) return 0;
  Model m{type, opts, {}, {}, {}, 0, 0};
  for (int op = 0; in.n && op < 300; ++op) {
    const std::uint8_t code = in.byte();
    const std::uint32_t n = c->item_count();
    const std::uint32_t idx = in.byte() % (n + 3);
    Val v = value_of(type, in.byte());
    // Bit 0x40: the value is one of the column's own, by its pointer.
    const void* p = ptr(v);
    if ((code & 0x40) && n) {
      const std::uint32_t from = in.byte() % n;
      const void* own = nullptr;
      if (c->pointer(0, from, own) == 0 && own) {
        p = own;
        v = m.recs[m.cur(m.ids[from])].v;
      }
    }
    std::uint32_t got = 0, want = 0;
    const char* what = "";
    switch (code % 8) {
      case 0: case 1: what = "add"; got = c->insert(kNone, p); want = m.insert(kNone, v); break;
      case 2: what = "insert"; got = c->insert(idx, p); want = m.insert(idx, v); break;
      case 3: what = "update"; got = c->update(idx, p); want = m.update(idx, v); break;
      case 4: what = "remove"; got = c->remove(idx); want = m.remove(idx); break;
      case 5:
        what = "undo";
        got = c->undo(idx, code & 0x20);
        want = m.step(idx, code & 0x20);
        break;
      case 6: {
        what = "data";
        const std::uint32_t d = idx * 7 + code;
        got = c->set_data(idx, d, d & 1);
        want = m.set_data(idx, d, d & 1);
        break;
      }
      default:
        what = "flush";
        got = c->flush();
        want = m.flush();
        break;
    }
    if (got != want) fail(op, what, std::to_string(got) + "\n", std::to_string(want) + "\n");
    if (const char* bad = c->check(); *bad) fail(op, what, std::string(bad) + "\n", "\n");
    // Reading back settles the sort order: bits 0x80 and 0x10 leave it to pile up
    // (and keep the run fast: a dump formats every item).
    if (!(code & 0x90)) {
      const std::string a = dump(*c), b = m.dump();
      if (a != b) fail(op, what, a, b);
    }
    const Val f = value_of(type, in.byte());
    for (std::uint32_t mode = 0; mode < 2; ++mode) {
      std::uint32_t a = kNone, b = kNone;
      const std::uint32_t ga = c->find(ptr(f), mode, a), gb = m.find(f, mode, b);
      if (ga != gb || (ga == 0 && a != b))
        fail(op, "find", std::to_string(ga) + " " + std::to_string(a) + "\n",
             std::to_string(gb) + " " + std::to_string(b) + "\n");
    }
  }
  const std::string a = dump(*c), b = m.dump();
  if (a != b) fail(-1, "end", a, b);
  tav::destroy(c);
  return 0;
}
