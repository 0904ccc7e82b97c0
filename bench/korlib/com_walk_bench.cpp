// The full class walk over the registry of the prefix it runs in: every class
// under HKEY_CLASSES_ROOT\CLSID with its server, through korlib; the same work done
// plainly per class (server text, command file, long path for every class); the
// walk with the full entry of each class; the type-library walk; and the bare
// subkey enumeration of the same key as the floor. Each call continues from its open key and index,
// so the calls of the last tenth of the walk cost what those of the first do:
// both are printed.
//   bench_korlib_com [rounds]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "korlib.h"
#include "pelfile.h"

namespace {
using Clock = std::chrono::steady_clock;
double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

struct Run {
  double total_ms = 0, first_tenth_us = 0, last_tenth_us = 0;
  unsigned listed = 0;
};

template <class Call>
Run timed_walk(Call call) {
  std::vector<double> per_call;
  const auto t0 = Clock::now();
  for (;;) {
    const auto c0 = Clock::now();
    const bool more = call();
    per_call.push_back(ms_since(c0) * 1000.0);
    if (!more) break;
  }
  Run r;
  r.total_ms = ms_since(t0);
  r.listed = static_cast<unsigned>(per_call.size() - 1);
  const std::size_t tenth = std::max<std::size_t>(1, per_call.size() / 10);
  for (std::size_t i = 0; i < tenth; ++i) {
    r.first_tenth_us += per_call[i] / tenth;
    r.last_tenth_us += per_call[per_call.size() - 1 - i] / tenth;
  }
  return r;
}

void report(const char* what, const std::vector<Run>& runs) {
  const Run best = *std::min_element(runs.begin(), runs.end(),
                                     [](const Run& a, const Run& b) { return a.total_ms < b.total_ms; });
  std::printf("%-34s %6u entries  %9.1f ms  (%7.1f us per call; first tenth %7.1f us, last tenth %7.1f us)\n", what,
              best.listed, best.total_ms, best.total_ms * 1000.0 / (best.listed ? best.listed : 1),
              best.first_tenth_us, best.last_tenth_us);
}
}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  std::vector<Run> classes, plain, full, libs, bare;
  for (int r = 0; r < rounds; ++r) {
    KorComClassEntry rec;
    std::memset(&rec, 0, sizeof rec);
    classes.push_back(timed_walk([&] { return KorEnumComObjects(&rec, 0) != 0; }));
    std::memset(&rec, 0, sizeof rec);
    full.push_back(timed_walk([&] {
      if (!KorEnumComObjects(&rec, 0)) return false;
      KorComClassEntry one = rec;
      one.cursor = 0;
      KorGetFullClassEntry(&one);
      return true;
    }));
    HKEY clsid = nullptr;
    RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_ENUMERATE_SUB_KEYS, &clsid);
    DWORD at = 0;
    plain.push_back(timed_walk([&] {
      for (;;) {
        char name[1024];
        DWORD len = sizeof name;
        if (RegEnumKeyExA(clsid, at++, name, &len, nullptr, nullptr, nullptr, nullptr)) return false;
        char server[1024];
        bool found = false;
        for (const char* kind : {"\\InprocServer32", "\\LocalServer32"}) {
          const std::string key = std::string("CLSID\\") + name + kind;
          DWORD n = sizeof server;
          if (!RegGetValueA(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ |
                            RRF_NOEXPAND, nullptr, server, &n) && server[0]) {
            found = true;
            break;
          }
        }
        if (!found) continue;
        char in[PEL_PATH], out[PEL_PATH];
        lstrcpynA(in, server, PEL_PATH);
        lstrcpyA(out, in);
        PelGetCommandFile(in, out);
        char full[PEL_PATH];
        PelGetFullPath(out, full);
        return true;
      }
    }));
    RegCloseKey(clsid);
    KorTypeLibEntry tl;
    std::memset(&tl, 0, sizeof tl);
    libs.push_back(timed_walk([&] { return KorEnumComTypeLibraries(&tl) != 0; }));
    HKEY key = nullptr;
    RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID", 0, KEY_ENUMERATE_SUB_KEYS, &key);
    DWORD index = 0;
    bare.push_back(timed_walk([&] {
      char name[1024];
      DWORD len = sizeof name;
      return RegEnumKeyExA(key, index++, name, &len, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    }));
    RegCloseKey(key);
  }
  std::printf("best of %d rounds\n", rounds);
  report("class walk (KorEnumComObjects)", classes);
  report("same work per class, uncached", plain);
  report("class walk + KorGetFullClassEntry", full);
  report("type-library walk", libs);
  report("bare RegEnumKeyExA over CLSID", bare);
  return 0;
}
