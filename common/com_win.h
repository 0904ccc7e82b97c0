// COM for the length of one call. The thread keeps whatever apartment it already
// has: a thread in the other apartment model is used as it is, and only an
// initialisation this call made is undone. Never done at DLL attach, where the
// loader lock is held and only the attaching thread would get COM.
#pragma once
#include <objbase.h>
#include <windows.h>

namespace suite {
class ComScope {
public:
  ComScope() noexcept : hr_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) CoUninitialize();  // S_OK and S_FALSE both count one
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  // COM can be used on this thread: ours, or the caller's own apartment.
  bool ready() const noexcept { return SUCCEEDED(hr_) || hr_ == RPC_E_CHANGED_MODE; }
  HRESULT result() const noexcept { return hr_; }

private:
  HRESULT hr_;
};
}  // namespace suite
