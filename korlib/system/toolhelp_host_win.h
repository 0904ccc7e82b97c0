// The platform side of the running-system walks: the toolhelp functions bound by
// name from a system library at every call (the library loads and its walks fail
// cleanly where they are missing), the process heap, and the process queries the
// conversions need.
#pragma once
#include <windows.h>

#include "common/handle_win.h"
#include "korlib/system/toolhelp.h"

namespace kor {
using suite::Status;

class WinToolhelp : public toolhelp::Host {
public:
  // `library` is the system library that holds the toolhelp functions; by default
  // KERNEL32, whose entry points, once found, are kept for the process (it is never
  // unloaded). A missing one is looked up again at every call.
  explicit WinToolhelp(const char* library = nullptr) noexcept : library_(library) {}
  WinToolhelp(const WinToolhelp&) = delete;
  WinToolhelp& operator=(const WinToolhelp&) = delete;

  Status load() noexcept override;
  Status bind(unsigned fns) noexcept override;
  void* alloc(std::size_t bytes) noexcept override;
  void release(void* block) noexcept override;
  std::uint32_t snapshot(std::uint32_t kind, std::uint32_t process_id) noexcept override;
  void close(std::uint32_t handle) noexcept override;
  bool process_first(std::uint32_t snap, toolhelp::SysProcess& e) noexcept override;
  bool process_next(std::uint32_t snap, toolhelp::SysProcess& e) noexcept override;
  bool module_first(std::uint32_t snap, toolhelp::SysModule& e) noexcept override;
  bool module_next(std::uint32_t snap, toolhelp::SysModule& e) noexcept override;
  bool thread_first(std::uint32_t snap, toolhelp::SysThread& e) noexcept override;
  bool thread_next(std::uint32_t snap, toolhelp::SysThread& e) noexcept override;
  bool heap_list_first(std::uint32_t snap, toolhelp::SysHeapList& e) noexcept override;
  bool heap_list_next(std::uint32_t snap, toolhelp::SysHeapList& e) noexcept override;
  bool heap_first(toolhelp::SysHeapBlock& e, std::uint32_t process_id, std::uint32_t heap_id) noexcept override;
  bool heap_next(toolhelp::SysHeapBlock& e) noexcept override;
  Status last_error() noexcept override;
  std::uint32_t priority_class(std::uint32_t process_id) noexcept override;
  bool full_image_path(std::uint32_t process_id, char* out) noexcept override;

private:
  static constexpr int kFns = 11;
  const char* library_;
  suite::UniqueModule module_;  // held while this call runs: the pointers point into it
  FARPROC fn_[kFns] = {};
  template <class F>
  F get(toolhelp::Fn which) const noexcept;
};
}  // namespace kor
