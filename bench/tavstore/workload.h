// The benchmark's values: n texts of which 30% repeat an earlier one.
#pragma once
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

inline std::vector<std::string> make_texts(std::size_t n, unsigned seed = 1) {
  std::mt19937 rng(seed);
  std::vector<std::string> out;
  out.reserve(n);
  std::size_t fresh = 0;
  char buf[32];
  for (std::size_t i = 0; i < n; ++i) {
    if (i && rng() % 10 < 3) {
      out.push_back(out[rng() % i]);
    } else {
      // Mixed-length names, not in order, as export and file names come.
      std::snprintf(buf, sizeof buf, "%s%08x_%zu", (rng() & 1) ? "Sym" : "fn", static_cast<unsigned>(rng()), fresh++);
      out.push_back(buf);
    }
  }
  return out;
}
