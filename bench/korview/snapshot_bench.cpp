// Snapshot and compare against the anchor, one walk of every process's modules by
// korlib, alternated in one run; the middle ratio of the rounds is the figure.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/win_clock.h"
#include "korlib.h"
#include "tools/korview/document_win.h"

int main(int argc, char** argv) {
  // Clamped to at least one round, because mid() indexes into its vector and the summary needs a
  // sample.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  std::vector<double> walk_ms, snap_ms, ratios;
  // Baseline for the first round's compare, taken before any clock starts.
  korview::Snapshot last = korview::take_snapshot(0);
  std::size_t modules = 0, changes = 0;
  for (int r = 0; r < rounds; ++r) {
    double t0 = bench::now();
    KorModule32Entry m{};
    std::size_t n = 0;
    while (KorEnumModules32(&m)) ++n;
    const double walk = (bench::now() - t0) * 1000;
    t0 = bench::now();
    korview::Snapshot now = korview::take_snapshot(0);
    changes += korview::compare(last, now).size();
    const double snap = (bench::now() - t0) * 1000;
    // Runs after the clock has stopped, so replacing the older snapshot is not counted.
    last = std::move(now);
    modules = n;
    walk_ms.push_back(walk);
    snap_ms.push_back(snap);
    ratios.push_back(snap / walk);
  }
  // Sorts its own copy, leaving the samples in round order; 9 rounds give index 4, and an even
  // count such as 4 gives index 2, the upper middle.
  auto mid = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  // Changes are summed over all rounds, while the other counts come from the last one.
  std::printf("processes %zu, modules %zu, threads %zu; changes seen %zu\n", last.processes.size(), modules,
              last.threads.size(), changes);
  std::printf("module walk %.1f ms, snapshot + compare %.1f ms (middle of %d); middle ratio %.2f (limit 4)\n",
              mid(walk_ms), mid(snap_ms), rounds, mid(ratios));
  return mid(ratios) <= 4.0 ? 0 : 1;
}
