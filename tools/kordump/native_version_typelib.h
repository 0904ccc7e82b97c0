// The version information and the type library of a file, read from its bytes
// the way the platform's readers present them, for kordump without the platform.
// Where the platform's answer would depend on more than the file (its locale,
// libraries installed beside it), the answer is "not available".
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "korlib/file/byte_view.h"
#include "tools/kordump/report.h"
#include "tools/kordump/source.h"

namespace kordump {

// PE files: the bytes of version information the platform reports (0: none).
Answer<std::uint32_t> pe_version_info_bytes(kor::ByteView file);
// PE files: the "version" group and the translation and value tables (a block
// without its fixed part: the translation table's error, worded by `error_text`).
void pe_version_info(kor::ByteView file, std::size_t max_rows, std::string (*error_text)(Status), Report& r);

// A type library file (`pe` false) or a PE file's TYPELIB resource 1: whether
// the platform's loader takes it.
Answer<bool> file_has_type_library(kor::ByteView file, bool pe);
// Its attributes, types and members, as the loader's tables show them.
void file_type_library(kor::ByteView file, bool pe, std::size_t max_rows, Report& r);

}  // namespace kordump
