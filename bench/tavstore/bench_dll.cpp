// Through the DLL under Wine: 10^6 texts (30% repeats) appended to a sorted text
// column, then finds and conversions on it; the lock's cost against a semaphore.
#include <windows.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "common/lock_win.h"
#include "tavstore.h"
#include "workload.h"
#include "bench/win_clock.h"

namespace {
using bench::now;
using bench::private_bytes;
// Bytes the process heaps hold committed but free: blocks that growing arrays left
// behind, which stay committed in the heap once freed (a fixed sum, not per item).
SIZE_T heap_free_bytes() {
  HANDLE heaps[64];
  const DWORD k = GetProcessHeaps(64, heaps);
  SIZE_T free_bytes = 0;
  for (DWORD i = 0; i < k && i < 64; ++i) {
    PROCESS_HEAP_ENTRY e{};
    if (!HeapLock(heaps[i])) continue;
    while (HeapWalk(heaps[i], &e))
      if (!(e.wFlags & (PROCESS_HEAP_ENTRY_BUSY | PROCESS_HEAP_REGION | PROCESS_HEAP_UNCOMMITTED_RANGE)))
        free_bytes += e.cbData;
    HeapUnlock(heaps[i]);
  }
  return free_bytes;
}
}  // namespace

int main(int argc, char** argv) {
  const DWORD n = argc > 1 ? strtoul(argv[1], nullptr, 10) : 1000000;
  const auto v = make_texts(n);
  // A third argument picks one form ("plain" or "sorted"), so that its memory is
  // measured in a fresh process.
  const std::string only = argc > 2 ? argv[2] : "";
  for (DWORD opts : {DWORD{0}, DWORD{TAV_OPT_SORTED}}) {
    if (!only.empty() && only != (opts ? "sorted" : "plain")) continue;
    const SIZE_T mem0 = private_bytes(), free0 = heap_free_bytes();
    TavObject* t = TavCreate(1);
    if (!t || !TavDefineColumn(t, 0, TAV_TYPE_TEXT, opts, 64, 0)) return 1;
    const double t0 = now();
    for (const auto& s : v)
      if (!TavAddItem(t, 0, s.c_str())) return 2;
    // A sorted column takes its placements into the order at the first read of it.
    DWORD first = 0;
    if (opts && !TavGetItemIndexFromSortIndex(t, 0, 0, &first)) return 3;
    const double t1 = now();
    const SIZE_T mem1 = private_bytes(), free1 = heap_free_bytes();
    DWORD unique = 0;
    TavGetUniqueItemCount(t, 0, &unique);
    double text_bytes = 0;
    for (DWORD id = 0; id < unique; ++id)
      if (const char* p = static_cast<const char*>(TavGetPtrFromItemID(t, 0, id))) text_bytes += strlen(p) + 1;
    std::printf("%s: append %lu texts (%lu distinct): %.2f s, %.0f ns/item; private bytes %.1f/item, %.1f beyond the texts"
                " (of which %.1f free heap space)\n",
                opts ? "sorted" : "plain", n, unique, t1 - t0, (t1 - t0) * 1e9 / n, double(mem1 - mem0) / n,
                (double(mem1 - mem0) - text_bytes) / n, (double(free1) - double(free0)) / n);
    std::mt19937 rng(5);
    const int q = 100000;
    std::vector<DWORD> picks(q);
    for (auto& x : picks) x = rng() % n;
    DWORD out = 0, sink = 0;
    double a = now();
    for (DWORD i : picks) sink += TavFindItem(t, 0, v[i].c_str(), 0, &out) ? out : 0;
    double b = now();
    std::printf("  TavFindItem: %.2f us\n", (b - a) * 1e6 / q);
    a = now();
    for (DWORD i : picks) sink += TavGetItemIndexFromItemID(t, 0, i % unique, &out) ? out : 0;
    b = now();
    std::printf("  TavGetItemIndexFromItemID: %.2f us\n", (b - a) * 1e6 / q);
    if (opts) {
      a = now();
      for (DWORD i : picks) sink += TavGetSortIndexFromItemIndex(t, 0, i, &out) ? out : 0;
      b = now();
      std::printf("  TavGetSortIndexFromItemIndex: %.2f us\n", (b - a) * 1e6 / q);
      a = now();
      char buf[64];
      for (DWORD i : picks) sink += TavGetItemFromSortIndex(t, 0, i, buf);
      b = now();
      std::printf("  TavGetItemFromSortIndex: %.2f us\n", (b - a) * 1e6 / q);
    }
    TavDestroy(t);
    if (sink == 0xFFFFFFFF) std::printf(" ");
  }
  // What the lock costs: the kit's lock (a critical section) against an SRWLOCK
  // pair and a semaphore wait and release.
  const int k = 20000;
  suite::Lock kit;
  double e = now();
  for (int i = 0; i < k; ++i) suite::Hold h(kit);
  double f = now();
  SRWLOCK l = SRWLOCK_INIT;
  double a = now();
  for (int i = 0; i < k; ++i) {
    AcquireSRWLockExclusive(&l);
    ReleaseSRWLockExclusive(&l);
  }
  double b = now();
  HANDLE sem = CreateSemaphoreA(nullptr, 1, 1, nullptr);
  double c = now();
  for (int i = 0; i < k / 10; ++i) {
    WaitForSingleObject(sem, INFINITE);
    ReleaseSemaphore(sem, 1, nullptr);
  }
  double d = now();
  CloseHandle(sem);
  std::printf("lock pair: kit lock %.0f ns, SRWLOCK %.0f ns, semaphore %.1f us\n", (f - e) * 1e9 / k,
              (b - a) * 1e9 / k, (d - c) * 1e6 / (k / 10));
  return 0;
}
