// One resource of a PE file found as the platform's resource lookup finds it: a
// type by number or by name (letter case aside), a name by number, and the
// data of its language. Portable: over the PE image's checked reads only.
#pragma once
#include <cstdint>
#include <string_view>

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
  ByteView data;  // the bytes, when they lie whole inside the file
  bool whole = false;
};

// `type_name` empty: the type by `type_id`.
ResourceFound find_resource(const PeImage& pe, std::uint32_t type_id, std::string_view type_name,
                            std::uint32_t name_id, ResourceData& out);

}  // namespace kor
