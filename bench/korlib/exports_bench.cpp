// Walks every export of a DLL with 65,000 named exports through korlib, through a
// minimal walker over the same mapped file, and with the quadratic name lookup;
// prints nanoseconds per export.
//   bench_korlib_exports OUT.dll [rounds]   (writes the DLL it measures to OUT.dll)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures/pe_builder.h"
#include "korlib.h"

namespace {
// Kept below 65,536 because the name table's ordinals are 16 bits wide, which is also why make_dll
// casts each index to uint16_t.
constexpr std::uint32_t kExports = 65000;

using Clock = std::chrono::steady_clock;
double ns_since(Clock::time_point t0) { return std::chrono::duration<double, std::nano>(Clock::now() - t0).count(); }

// Builds the measured DLL in memory with one name for every function. Function addresses are 16
// bytes apart, from 0x1000 up to 0x1000 + 16 * 64999 = 0xFEE70. They are numbers to be listed, and
// no walk calls them.
fixtures::Bytes make_dll() {
  std::vector<fixtures::PeExportFunction> functions(kExports);
  for (std::uint32_t i = 0; i < kExports; ++i) functions[i].address = 0x1000 + 16 * i;
  // Names sorted as linkers write them; each name's address-table index is a
  // permutation, so a name is nowhere near its index in the name table.
  std::vector<fixtures::PeExportName> names(kExports);
  for (std::uint32_t j = 0; j < kExports; ++j) {
    char n[32];
    // Padding to five digits makes byte order equal numeric order, so the names come out sorted
    // without a sort: Function00009 precedes Function00010.
    snprintf(n, sizeof n, "Function%05u", j);
    // 40503 shares no factor with 65000, so the products modulo 65000 hit every index exactly
    // once. Name 0 gets index 17, name 1 gets 40520 and name 2 gets 81023 - 65000 = 16023.
    names[j] = {n, static_cast<std::uint16_t>((static_cast<std::uint64_t>(j) * 40503u + 17u) % kExports)};
  }
  fixtures::PeBuilder b;
  b.dll = true;
  b.section({".text", 0x1000, 0, fixtures::Bytes(0x200, '\xC3'), 0x200, 0x60000020u});
  b.exports("bench65000.dll", 1, functions, names, 0x200000);
  return b.build();
}

// The minimal walker: the same records from the mapped file, by pointer arithmetic,
// with the ordinal-to-name table built once. No checks beyond what this file needs.
struct Minimal {
  const std::uint8_t* base = nullptr;
  // Virtual address and file offset of the section that holds the export directory. They stay zero
  // until walk_minimal has found that section.
  std::uint32_t sec_va = 0, sec_raw = 0;
  // Turns an RVA into a file offset, valid only for addresses inside the chosen section. With
  // sec_va 0x200000 and sec_raw 0x400, RVA 0x200010 gives 0x410.
  std::uint32_t pos(std::uint32_t rva) const { return rva - sec_va + sec_raw; }
  template <class T>
  T at(std::uint32_t off) const {
    // Copying the bytes lets T be read at any offset, aligned or not.
    T v;
    std::memcpy(&v, base + off, sizeof v);
    return v;
  }
};

// Returns the number of address-table entries and sets named to how many of them have a name. With
// quadratic set, the name table is searched anew for each entry; otherwise a table built once
// answers each lookup.
std::uint32_t walk_minimal(const char* path, bool quadratic, std::uint32_t& named) {
  HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  HANDLE m = CreateFileMappingA(f, nullptr, PAGE_READONLY, 0, 0, nullptr);
  const void* v = MapViewOfFile(m, FILE_MAP_READ, 0, 0, 0);
  Minimal w;
  w.base = static_cast<const std::uint8_t*>(v);
  // Offset 0x3C of the file holds the position of the PE header. The export directory entry is at
  // 0x78 from there only in a 32-bit image; a PE32+ header has it 16 bytes later.
  const std::uint32_t nt = w.at<std::uint32_t>(0x3C);
  const std::uint32_t dir = w.at<std::uint32_t>(nt + 0x78), dir_size = w.at<std::uint32_t>(nt + 0x7C);
  // The section table follows the 4-byte signature, the 20-byte file header and the optional
  // header, whose size is read here.
  const std::uint32_t sect = nt + 24 + w.at<std::uint16_t>(nt + 0x14);
  const std::uint16_t count_sec = w.at<std::uint16_t>(nt + 6);
  for (std::uint32_t s = 0; s < count_sec; ++s) {
    const std::uint32_t va = w.at<std::uint32_t>(sect + 40 * s + 12), raw = w.at<std::uint32_t>(sect + 40 * s + 16);
    if (dir >= va && dir - va < raw) w.sec_va = va, w.sec_raw = w.at<std::uint32_t>(sect + 40 * s + 20);
  }
  const std::uint32_t d = w.pos(dir);
  const std::uint32_t base = w.at<std::uint32_t>(d + 16), count = w.at<std::uint32_t>(d + 20),
                      nnames = w.at<std::uint32_t>(d + 24);
  // Address table, name table and name-ordinal table, in that order. Entry j of the last two
  // belongs together, and the ordinal entry is an index into the first, without the base added.
  const std::uint32_t at = w.pos(w.at<std::uint32_t>(d + 28)), nt_ = w.pos(w.at<std::uint32_t>(d + 32)),
                      ot = w.pos(w.at<std::uint32_t>(d + 36));
  std::vector<std::uint32_t> first;
  if (!quadratic) {
    first.assign(count, 0xFFFFFFFFu);
    for (std::uint32_t j = 0; j < nnames; ++j) {
      const std::uint16_t o = w.at<std::uint16_t>(ot + 2 * j);
      // The lowest j is kept when several names share one index, which is the name the quadratic
      // search also stops at. The bound keeps a stray ordinal from writing past the table.
      if (o < count && first[o] == 0xFFFFFFFFu) first[o] = j;
    }
  }
  KorPeExport rec;
  named = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::memset(&rec, 0, sizeof rec);
    rec.address = w.at<std::uint32_t>(at + 4 * i);
    rec.ordinal = static_cast<WORD>(i + base);
    // An address inside the export directory points to forwarder text, not code. One unsigned
    // comparison tests both ends: with dir at 0x200000, address 0x1000 wraps to 0xFFE01000 and
    // fails.
    if (rec.address - dir < dir_size) {
      rec.flags = 1;
      strncpy(rec.forwarder, reinterpret_cast<const char*>(w.base + w.pos(rec.address)), 259);
    }
    std::uint32_t j = 0xFFFFFFFFu;
    if (quadratic) {
      // As every function has one name, the full walk makes 1 + 2 + ... + 65000 = 2,112,532,500
      // comparisons.
      for (std::uint32_t k = 0; k < nnames; ++k)
        if (w.at<std::uint16_t>(ot + 2 * k) == i) {
          j = k;
          break;
        }
    } else {
      j = first[i];
    }
    if (j != 0xFFFFFFFFu) {
      strncpy(rec.name, reinterpret_cast<const char*>(w.base + w.pos(w.at<std::uint32_t>(nt_ + 4 * j))), 255);
      ++named;
    } else {
      // Without a name, an entry is 2 if it has an address and 1 if its slot is empty. Named
      // entries keep the zero from the memset.
      rec.kind = rec.address ? 2 : 1;
    }
  }
  UnmapViewOfFile(v);
  CloseHandle(m);
  CloseHandle(f);
  return count;
}

std::uint32_t walk_korlib(const char* path, std::uint32_t& named) {
  // KorOpen is given a writable buffer, so the path is copied first.
  std::string p = path;
  KorContext* ctx = KorOpen(p.data());
  if (!ctx) {
    fprintf(stderr, "KorOpen failed: %lu\n", GetLastError());
    exit(1);
  }
  KorPeExport e;
  std::uint32_t n = 0;
  named = 0;
  // The context carries the position from call to call, and a zero result ends the walk.
  while (KorGetExports(ctx, &e)) {
    ++n;
    if (e.kind == KOR_EXPORT_NAMED) ++named;
  }
  KorClose(ctx);
  return n;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: bench_korlib_exports OUT.dll [rounds]\n");
    return 2;
  }
  const int rounds = argc > 2 ? atoi(argv[2]) : 7;
  const fixtures::Bytes dll = make_dll();
  {
    // This handle shares nothing, so it must be closed before a walk can open the file for
    // reading.
    HANDLE h = CreateFileA(argv[1], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    WriteFile(h, dll.data(), static_cast<DWORD>(dll.size()), &n, nullptr);
    CloseHandle(h);
  }
  char full[MAX_PATH];
  GetFullPathNameA(argv[1], MAX_PATH, full, nullptr);

  double best_kor = 1e30, best_min = 1e30;
  std::uint32_t n_kor = 0, n_min = 0, named_kor = 0, named_min = 0;
  // The two walks alternate, and each timing includes opening and closing the file.
  for (int r = 0; r < rounds; ++r) {
    auto t0 = Clock::now();
    n_kor = walk_korlib(full, named_kor);
    best_kor = std::min(best_kor, ns_since(t0));
    t0 = Clock::now();
    n_min = walk_minimal(full, false, named_min);
    best_min = std::min(best_min, ns_since(t0));
  }
  std::uint32_t named_q = 0;
  auto t0 = Clock::now();
  const std::uint32_t n_q = walk_minimal(full, true, named_q);
  const double quad = ns_since(t0);
  // Times are printed only if all three walks found 65,000 entries, all named. With zero rounds
  // the counts stay 0 and the program ends here.
  if (n_kor != kExports || n_min != kExports || n_q != kExports || named_kor != kExports || named_min != kExports ||
      named_q != kExports) {
    fprintf(stderr, "record counts differ: korlib %u/%u minimal %u/%u quadratic %u/%u\n", n_kor, named_kor, n_min,
            named_min, n_q, named_q);
    return 1;
  }
  printf("exports walked: %u named, %zu-byte file, best of %d rounds (open to close)\n", kExports, dll.size(), rounds);
  printf("korlib KorGetExports         %10.1f ns/export  %8.2f ms total\n", best_kor / kExports, best_kor / 1e6);
  printf("minimal native walker        %10.1f ns/export  %8.2f ms total\n", best_min / kExports, best_min / 1e6);
  printf("quadratic name lookup        %10.1f ns/export  %8.2f ms total (one round)\n", quad / kExports, quad / 1e6);
  printf("korlib / minimal             %10.2f x\n", best_kor / best_min);
  printf("korlib_ns_per_export=%.1f\n", best_kor / kExports);
  return 0;
}
