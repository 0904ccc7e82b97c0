// korlib leaves the apartment of every thread to its owner: loading the library
// initialises nothing, and the calls that need COM work in whatever apartment the
// calling thread has, undoing only what they did themselves.
#include <gtest/gtest.h>

#include <objbase.h>

#include <thread>

#include "korlib/kor_util.h"

namespace {
std::string sample_tlb() {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string p = exe;
  return p.substr(0, p.find_last_of('\\') + 1) + "kor_sample.tlb";
}

// What CoInitializeEx answers on this thread for the multithreaded apartment, undone.
HRESULT probe_multithreaded() {
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (SUCCEEDED(hr)) CoUninitialize();
  return hr;
}

bool opens_as_type_library() {
  kortest::Ctx ctx(sample_tlb());
  return ctx && KorGetFormat(ctx) == KOR_FORMAT_TYPELIB;
}
}  // namespace

// The main thread loaded korlib at start-up: it must still be free to enter the
// multithreaded apartment (an initialisation at load would have made it a
// single-threaded one).
TEST(KorCom, LoadingLeavesTheLoadingThreadWithoutCom) {
  EXPECT_EQ(probe_multithreaded(), S_OK);
}

TEST(KorCom, TypeLibraryTestWorksInEveryApartmentAndLeavesItAsItWas) {
  struct Case {
    const char* name;
    DWORD init;  // ~0u: the thread has no COM
  } cases[] = {{"no COM", ~0u}, {"single-threaded", COINIT_APARTMENTTHREADED}, {"multithreaded", COINIT_MULTITHREADED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool opened = false;
    HRESULT after = E_FAIL;
    std::thread t([&] {
      if (c.init != ~0u) {
        ASSERT_EQ(CoInitializeEx(nullptr, c.init), S_OK);
      }
      opened = opens_as_type_library();
      if (c.init == ~0u) {
        after = probe_multithreaded();  // nothing left behind: a fresh initialisation
      } else {
        // Still in the same apartment: the same model again is S_FALSE, the other refused.
        after = CoInitializeEx(nullptr, c.init);
        if (SUCCEEDED(after)) CoUninitialize();
        CoUninitialize();
      }
    });
    t.join();
    EXPECT_TRUE(opened);
    EXPECT_EQ(after, c.init == ~0u ? S_OK : S_FALSE);
  }
}
