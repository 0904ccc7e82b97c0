// The type-library reader over arbitrary bytes, as a library file and as a PE
// file's TYPELIB resource: it must end without reading outside the input, and
// every view of what it read must end too (bases and pointer types may loop).
#include <cstddef>
#include <cstdint>

#include "korlib/file/pe_resource.h"
#include "korlib/file/typelib_read.h"

namespace {
void read_and_view(kor::ByteView bytes) {
  kor::tlb::Library lib;
  if (kor::tlb::read_library(bytes, lib) != kor::tlb::Outcome::kRead) return;
  for (std::uint32_t t = 0; t < lib.types.size(); ++t) {
    const std::uint32_t n = kor::tlb::shown_function_count(lib, lib.types[t]);
    const kor::tlb::FunctionList list = kor::tlb::functions_of(lib, t);
    const kor::tlb::MemberNames names(lib, t);
    for (std::uint32_t f = 0; f < n; ++f) {
      const kor::tlb::FunctionView v = kor::tlb::view_at(lib, t, list, f);
      if (v.ok) (void)names.find(v.f->memid);
    }
    for (const kor::tlb::Variable& v : lib.types[t].variables) (void)names.find(v.memid);
    for (const std::int32_t h : lib.types[t].implemented) (void)lib.resolve(h);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 0x7FFFFFFF) return 0;
  const kor::ByteView file(data, static_cast<std::uint32_t>(size));
  read_and_view(file);
  kor::PeImage pe;
  if (pe.open(file) != kor::kOk) return 0;
  kor::ResourceData d;
  if (kor::find_resource(pe, 0, "TYPELIB", 1, d) == kor::ResourceFound::kOne && d.mapped) read_and_view(d.view());
  kor::ResourceData v;
  (void)kor::find_resource(pe, 16, {}, 1, v);
  return 0;
}
