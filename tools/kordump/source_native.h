// kordump's Source without the platform: korlib's own file side (file_side.h)
// run over the file's bytes, through the same calls its exports make. What only
// the platform can answer (where imported modules are found, short names, what
// rests on its locale or other libraries) is "not available"; version information
// and type libraries are read as its readers present them (native_version_typelib.h).
#pragma once
#include <memory>
#include <string>
#include <thread>

#include "korlib/file/context.h"
#include "korlib/file/file_side.h"
#include "tools/kordump/source.h"

namespace kordump {

class NativeSource final : public Source {
public:
  // `bytes`: the file's view, kept alive by the caller; `path`: the file's full
  // path; `file_size`: its size when the view holds less (a large file's start),
  // 0 otherwise.
  NativeSource(kor::ByteView bytes, std::string path, std::uint64_t file_size = 0);
  ~NativeSource() override;
  // Classifies the file as KorOpen does: kOk, or the reason it is no executable.
  [[nodiscard]] Status open();

  std::uint32_t format() override { return ctx_.format; }
  std::int32_t type() override { return ctx_.type; }
  std::int32_t platform() override { return ctx_.platform; }
  bool header(std::uint32_t kind, std::uint8_t* out) override;
  kor::ByteView bytes() override { return file_; }

  Status next(Walk w, void* record, char* name) override;
  void end(Walk w) override;
  bool locates() override { return false; }
  std::uint32_t table_size(const std::uint8_t* header, std::uint32_t kind, std::uint32_t table) override;
  bool imported_entry_name(std::uint16_t offset, char* name) override;

  bool has_imports() override;
  bool has_exports() override;
  Answer<std::string> module_name() override;
  Answer<std::string> long_name() override { return answer(path_); }
  Answer<std::string> short_name() override;
  Answer<std::uint32_t> crc() override;
  // Starts the CRC on a thread of its own, to run beside the walks; crc() then
  // waits for it. For a large file when no other work shares the cores.
  void begin_crc();
  bool internal_module_desc(std::string& description, std::string& name) override;
  std::uint32_t basic_runtime() override;
  Answer<std::uint32_t> version_info_bytes() override;
  Answer<bool> has_type_library() override;
  bool has_objects() override;
  Answer<bool> can_register(bool reg) override;
  void version_info(std::size_t max_rows, Report& r) override;
  void type_library(std::size_t max_rows, Report& r) override;
  std::string error_text(Status code) override;

private:
  // The platform as far as the file's bytes answer for it.
  class Host final : public kor::Host {
  public:
    explicit Host(const NativeSource& src) : src_(src) {}
    Status type_library(const KorContext& ctx, bool& yes) override;
    Status file_crc(const KorContext& ctx, std::uint32_t& crc) override;
    Status find_text(const KorContext& ctx, const char* text, bool& found) override;
    Status version_info_size(KorContext& ctx, std::uint32_t& size) override;

  private:
    const NativeSource& src_;
    int typelib_ = -1;  // -1: not worked out; 0: none in the file; 1: only the loader can tell
  };

  kor::ByteView file_;
  std::string path_;
  std::uint64_t file_size_ = 0;
  Host host_{*this};
  KorContext ctx_;
  std::thread crc_thread_;  // begin_crc's, writing crc_ and crc_status_
  std::uint32_t crc_ = 0;
  Status crc_status_ = kor::kOk;
};

// The native text of a failure code (korlib's own codes as the Windows tool
// words them; the platform's by number).
std::string native_error_text(Status code);

}  // namespace kordump
