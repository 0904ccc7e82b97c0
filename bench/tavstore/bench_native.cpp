// Engine benchmark: appending texts (30% repeats) to plain and sorted columns
// against std::unordered_map plus vector, the naive linear form, lookups on a
// column of 10^6 items, memory per item, and columns of few distinct values filled
// by append and by update (`--few` runs only those).
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "tavstore/core/checksum.h"
#include "tavstore/core/column.h"
#include "workload.h"

namespace {
using Clock = std::chrono::steady_clock;
double secs(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The machine is shared: each figure is the best of a few runs of the same work.
template <class F>
double best_of(int runs, F&& f) {
  double best = f();
  for (int i = 1; i < runs; ++i) best = std::min(best, f());
  return best;
}

// The appends and their references run in turn, so that a busy moment of the
// machine falls on all alike; each figure is the median of its runs.
template <class... F>
void medians(int runs, double* out, F&&... f) {
  std::vector<double> t[sizeof...(F)];
  for (int r = 0; r < runs; ++r) {
    std::size_t k = 0;
    ((t[k++].push_back(f())), ...);
  }
  for (std::size_t k = 0; k < sizeof...(F); ++k) {
    std::sort(t[k].begin(), t[k].end());
    out[k] = t[k][t[k].size() / 2];
  }
}

// A sorted column takes its placements into the order when the order is first read:
// every timing and memory figure includes that read.
void read_order(const tav::Column* c) {
  std::uint32_t item = 0;
  if (c->item_count()) (void)c->item_from_sort(0, item);
}

double bench_column(const std::vector<std::string>& v, std::uint32_t opts) {
  tav::Column* c = nullptr;
  if (tav::Column::define(tav::kText, opts, 64, 0, c)) return -1;
  const auto t0 = Clock::now();
  for (const auto& s : v)
    if (c->insert(tav::kNone, s.c_str())) return -1;
  read_order(c);
  const auto t1 = Clock::now();
  tav::destroy(c);
  return secs(t0, t1);
}

// What one would write without the store: dedupe through a hash map, items as IDs.
double bench_baseline(const std::vector<std::string>& v) {
  const auto t0 = Clock::now();
  std::unordered_map<std::string, std::uint32_t> ids;
  std::vector<std::string> values;
  std::vector<std::uint32_t> items;
  for (const auto& s : v) {
    auto [it, fresh] = ids.try_emplace(s, static_cast<std::uint32_t>(values.size()));
    if (fresh) values.push_back(s);
    items.push_back(it->second);
  }
  const auto t1 = Clock::now();
  return secs(t0, t1);
}

// The same with the order a sorted column keeps: the items' indexes stably sorted
// by value when the order is first read (equal values in insertion order).
double bench_baseline_sorted(const std::vector<std::string>& v) {
  double t = 0;
  {
    const auto t0 = Clock::now();
    std::unordered_map<std::string, std::uint32_t> ids;
    std::vector<const std::string*> values;
    std::vector<std::uint32_t> items;
    for (const auto& s : v) {
      auto [it, fresh] = ids.try_emplace(s, static_cast<std::uint32_t>(values.size()));
      if (fresh) values.push_back(&it->first);
      items.push_back(it->second);
    }
    std::vector<std::uint32_t> order(items.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return *values[items[a]] < *values[items[b]]; });
    volatile std::uint32_t first = order.empty() ? 0 : order[0];
    (void)first;
    t = secs(t0, Clock::now());  // the containers' freeing is not counted, as the column's is not
  }
  return t;
}

// The documented algorithms as written: a linear identical-record search (CRC
// first) and a sort map shifted in place after a binary search.
double bench_naive(const std::vector<std::string>& v, bool sorted) {
  struct Rec {
    std::uint32_t crc;
    std::string text;
  };
  const auto t0 = Clock::now();
  std::vector<Rec> recs;
  std::vector<std::uint32_t> items, sort;
  for (const auto& s : v) {
    const std::uint32_t crc = tav::text_crc(s.data(), static_cast<std::uint32_t>(s.size()), tav::kCaseExact);
    std::uint32_t id = 0;
    while (id < recs.size() && !(recs[id].crc == crc && recs[id].text == s)) ++id;
    if (id == recs.size()) recs.push_back({crc, s});
    items.push_back(id);
    if (sorted) {
      const auto pos = std::upper_bound(sort.begin(), sort.end(), s, [&](const std::string& x, std::uint32_t e) {
        return x < recs[items[e]].text;
      });
      sort.insert(pos, static_cast<std::uint32_t>(items.size() - 1));
    }
  }
  const auto t1 = Clock::now();
  return secs(t0, t1);
}


// Columns of few distinct values, as a grid fills them: each of n items gets one of
// `distinct` texts, by appending it, by updating a freshly appended null item (the
// item holds its record alone) or by updating items of an all-null column (the
// null record is shared). Every form should stay near-linear in n.
enum class Fill { kAdd, kUpdateFresh, kUpdateShared };
double bench_few(std::size_t n, std::uint32_t distinct, Fill how, std::uint32_t opts) {
  static const char* const kValues[] = {"Exported function", "Forwarded entry", "Data", "Constant", "Other"};
  tav::Column* c = nullptr;
  if (tav::Column::define(tav::kText, opts, 64, 0, c)) return -1;
  if (how == Fill::kUpdateShared)
    for (std::size_t i = 0; i < n; ++i)
      if (c->insert(tav::kNone, nullptr)) return -1;
  const auto t0 = Clock::now();
  for (std::size_t i = 0; i < n; ++i) {
    const char* v = kValues[(i * 7 + i / 3) % distinct];
    const auto at = static_cast<std::uint32_t>(i);
    tav::Status st = 0;
    if (how == Fill::kAdd) {
      st = c->insert(tav::kNone, v);
    } else if (how == Fill::kUpdateFresh) {
      st = c->insert(tav::kNone, nullptr);
      if (!st) st = c->update(at, v);
    } else {
      st = c->update(at, v);
    }
    if (st) return -1;
  }
  read_order(c);
  const auto t1 = Clock::now();
  tav::destroy(c);
  return secs(t0, t1);
}

std::size_t heap_in_use() { return mallinfo2().uordblks + mallinfo2().hblkhd; }
}  // namespace

int main(int argc, char** argv) {
  tav::init_crc_table();

  // Few distinct values: time per item at two sizes; a ratio near 1 is linear.
  std::printf("3 distinct texts (per item, ns; best of 3): n=16250 / n=65000\n");
  const struct {
    const char* name;
    Fill how;
  } fills[] = {{"add", Fill::kAdd}, {"update fresh", Fill::kUpdateFresh}, {"update shared", Fill::kUpdateShared}};
  for (const auto& f : fills)
    for (std::uint32_t opts : {0u, std::uint32_t{tav::kSorted}}) {
      const double a = best_of(3, [&] { return bench_few(16250, 3, f.how, opts); }) * 1e9 / 16250;
      const double b = best_of(3, [&] { return bench_few(65000, 3, f.how, opts); }) * 1e9 / 65000;
      std::printf("  %-14s %-8s %10.0f %10.0f  (%.2fx)\n", f.name, opts ? "sorted" : "plain", a, b, b / a);
    }
  if (argc > 1 && std::strcmp(argv[1], "--few") == 0) return 0;
  std::printf("append texts, 30%% repeats (per item, ns; medians of 5 runs, naive forms 1 run); baseline:\n"
              "unordered_map + vector, sorted baseline: the same and a stable_sort of the items at the read\n");
  std::printf("%9s %10s %10s %10s %12s %10s %10s\n", "N", "plain", "sorted", "baseline", "sorted-base", "naive",
              "naive-srt");
  double prev[4] = {};
  for (std::size_t n : {10000u, 100000u, 1000000u}) {
    const auto v = make_texts(n);
    double m[4];
    medians(5, m, [&] { return bench_column(v, 0); }, [&] { return bench_column(v, tav::kSorted); },
            [&] { return bench_baseline(v); }, [&] { return bench_baseline_sorted(v); });
    double nv = -1, ns = -1;
    if (n <= 100000) {
      nv = bench_naive(v, false);
      ns = bench_naive(v, true);
    }
    const double k = 1e9 / static_cast<double>(n);
    std::printf("%9zu %10.0f %10.0f %10.0f %12.0f %10.0f %10.0f\n", n, m[0] * k, m[1] * k, m[2] * k, m[3] * k,
                nv < 0 ? -1 : nv * k, ns < 0 ? -1 : ns * k);
    if (n == 1000000) {
      std::printf("growth 1e5->1e6 per item: plain %.2fx, sorted %.2fx, baseline %.2fx, sorted baseline %.2fx\n",
                  m[0] * k / prev[0], m[1] * k / prev[1], m[2] * k / prev[2], m[3] * k / prev[3]);
      std::printf("at 1e6: plain / baseline %.2fx, sorted / sorted baseline %.2fx\n", m[0] / m[2], m[1] / m[3]);
    }
    for (int i = 0; i < 4; ++i) prev[i] = m[i] * k;
  }

  // Lookups and memory on a sorted column of 10^6 items.
  const std::size_t n = 1000000;
  const auto v = make_texts(n, 2);
  const std::size_t heap0 = heap_in_use();
  tav::Column* c = nullptr;
  if (tav::Column::define(tav::kText, tav::kSorted, 64, 0, c)) return 1;
  for (const auto& s : v)
    if (c->insert(tav::kNone, s.c_str())) return 1;
  read_order(c);
  const std::size_t heap1 = heap_in_use();
  std::size_t value_bytes = 0;
  for (std::uint32_t id = 0; id < c->records_used(); ++id) {
    const void* p = nullptr;
    if (!c->pointer(2, id, p)) value_bytes += std::strlen(static_cast<const char*>(p)) + 1;
  }
  std::printf("memory, sorted text column of %zu items (%u distinct): %.1f bytes/item in all, %.1f beyond the texts' own bytes\n",
              n, c->records_used(), double(heap1 - heap0) / n, double(heap1 - heap0 - value_bytes) / n);

  std::mt19937 rng(3);
  const int q = 200000;
  std::vector<std::uint32_t> picks(q);
  for (auto& x : picks) x = rng() % n;
  std::uint32_t sink = 0, out = 0;
  auto t0 = Clock::now();
  for (auto i : picks) sink += c->find(v[i].c_str(), 0, out) ? 0 : out;
  auto t1 = Clock::now();
  std::printf("find text: %.0f ns\n", secs(t0, t1) * 1e9 / q);
  t0 = Clock::now();
  for (auto i : picks) sink += c->sort_from_item(i, out) ? 0 : out;
  t1 = Clock::now();
  std::printf("sort index from item index: %.0f ns\n", secs(t0, t1) * 1e9 / q);
  t0 = Clock::now();
  for (auto i : picks) sink += c->item_from_id(i % c->records_used(), out) ? 0 : out;
  t1 = Clock::now();
  std::printf("item index from item ID: %.0f ns\n", secs(t0, t1) * 1e9 / q);
  t0 = Clock::now();
  for (auto i : picks) sink += c->item_from_sort(i, out) ? 0 : out;
  t1 = Clock::now();
  std::printf("item index from sort index: %.0f ns\n", secs(t0, t1) * 1e9 / q);
  tav::destroy(c);

  // Under undo every value has records of its own; finding still goes through the index.
  tav::Column* u = nullptr;
  if (tav::Column::define(tav::kText, tav::kUndo, 64, 0, u)) return 1;
  for (const auto& s : v)
    if (u->insert(tav::kNone, s.c_str())) return 1;
  t0 = Clock::now();
  for (auto i : picks) sink += u->find(v[i].c_str(), 0, out) ? 0 : out;
  t1 = Clock::now();
  std::printf("find text in an undo column of 10^6 items: %.0f ns\n", secs(t0, t1) * 1e9 / q);
  tav::destroy(u);

  // A numeric column: the same bulk append with DWORD values.
  tav::Column* d = nullptr;
  if (tav::Column::define(tav::kDword, tav::kSorted, 64, 0, d)) return 1;
  t0 = Clock::now();
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t x = (rng() % 10 < 3 && i) ? i / 2 : rng();
    d->insert(tav::kNone, &x);
  }
  read_order(d);
  t1 = Clock::now();
  std::printf("append 10^6 DWORDs to a sorted column: %.0f ns/item\n", secs(t0, t1) * 1e9 / n);
  tav::destroy(d);
  return sink == 0xFFFFFFFF;
}
