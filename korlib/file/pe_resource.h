// One resource of a PE file found as the platform's resource lookup finds it: a
// type by number or by name (letter case aside), a name by number, and the
// data of its language. Portable: over the PE image's checked reads only.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "korlib/file/pe_image.h"

namespace kor {

enum class ResourceFound {
  kNone,     // the file has no such resource
  kOne,      // found, in one language: `data` holds its bytes
  kChoice,   // in several languages: which one is read depends on the platform's locale
  kDamaged,  // the tree (or the data entry) does not lie where the file says
};

struct ResourceData {
  std::uint32_t rva = 0, size = 0;
  // The bytes as the loader maps the image: a section's raw data from the file,
  // zeros for the rest of its virtual size. `mapped` false where part of the
  // data is mapped by no section (or by rules not settled here).
  std::vector<std::uint8_t> bytes;
  bool mapped = false;
  // The bytes where the file places them, when they lie whole inside it.
  ByteView in_file;
  bool whole = false;
  ByteView view() const { return ByteView(bytes.data(), static_cast<std::uint32_t>(bytes.size())); }
};

// The bytes the loader maps at [rva, rva + size), as ResourceData::bytes.
bool mapped_bytes(const PeImage& pe, std::uint32_t rva, std::uint32_t size, std::vector<std::uint8_t>& out);

// `type_name` empty: the type by `type_id`.
ResourceFound find_resource(const PeImage& pe, std::uint32_t type_id, std::string_view type_name,
                            std::uint32_t name_id, ResourceData& out);

}  // namespace kor
