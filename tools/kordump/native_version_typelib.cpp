#include "tools/kordump/native_version_typelib.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "korlib/file/pe_image.h"
#include "korlib/file/pe_resource.h"
#include "korlib/file/typelib_check.h"
#include "korlib/file/typelib_read.h"
#include "korlib/system/version_block.h"
#include "tools/kordump/pe_extra.h"

namespace kordump {
namespace {
using kor::ByteView;

constexpr std::uint32_t kVersionType = 16, kVersionId = 1;

// The value names in the order of korlib's value indexes.
constexpr const char* kValueNames[] = {
    "FileDescription", "ProductName",  "CompanyName",  "FileVersion",      "ProductVersion", "LegalCopyright",
    "LegalTrademarks", "Comments",     "InternalName", "OriginalFilename", "PrivateBuild",   "SpecialBuild"};

// The block as the platform hands it out: the resource copied into a buffer
// twice its size and four bytes more (room the platform keeps for its own
// conversions); the 32-bit form is marked after the block's stated length.
struct VersionRead {
  enum { kNone, kRead, kUnknown } state = kUnknown;
  std::vector<std::uint8_t> block;
};
VersionRead read_version(ByteView file) {
  VersionRead v;
  kor::PeImage pe;
  if (pe.open(file) != kor::kOk) return v;
  kor::ResourceData d;
  switch (kor::find_resource(pe, kVersionType, {}, kVersionId, d)) {
    case kor::ResourceFound::kNone: v.state = VersionRead::kNone; return v;
    case kor::ResourceFound::kOne: break;
    default: return v;
  }
  std::uint8_t key = 0;
  std::uint16_t stated = 0;
  if (!d.mapped || d.view().u8(4, key) || d.view().u16(0, stated)) return v;
  const std::uint64_t size = 2ull * d.size + 4;
  if (size > 0xFFFFFFFFull) return v;
  v.block.assign(static_cast<std::size_t>(size), 0);
  std::memcpy(v.block.data(), d.bytes.data(), d.size);
  const bool wide = key < ' ';  // the 32-bit form's type word stands where the 16-bit form's key begins
  if (wide && stated <= 2ull * d.size) std::memcpy(v.block.data() + stated, "FE2X", 4);
  v.state = VersionRead::kRead;
  return v;
}

std::string table_text(std::uint32_t id) {
  const char* t = kor::ver::resource_text(id);
  return t ? t : "";
}

Cell version_flags(std::uint32_t flags) { return joined_flags(flags, kor::ver::flags_text(flags)); }

// A FILETIME-style date (100 ns since 1601) with its UTC text; none for 0 or a
// negative value, which the platform refuses to convert.
Cell version_date(std::uint32_t high, std::uint32_t low) {
  const std::uint64_t v = (static_cast<std::uint64_t>(high) << 32) | low;
  Cell c = hex(v, 16);
  if (!v || (high & 0x80000000u)) return c;
  const std::uint64_t secs = v / 10000000ull;
  std::int64_t days = static_cast<std::int64_t>(secs / 86400) - 134774;  // 1601-01-01 to 1970-01-01
  const std::uint32_t rem = static_cast<std::uint32_t>(secs % 86400);
  // Days since 1970 to a civil date (proleptic Gregorian).
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<std::uint32_t>(days - era * 146097);
  const std::uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::uint32_t mp = (5 * doy + 2) / 153;
  const std::uint32_t day = doy - (153 * mp + 2) / 5 + 1, month = mp < 10 ? mp + 3 : mp - 9;
  const auto year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2);
  char b[48];
  std::snprintf(b, sizeof b, "%04u-%02u-%02uT%02u:%02u:%02uZ", static_cast<unsigned>(year), day ? month : 0, day,
                rem / 3600, rem / 60 % 60, rem % 60);
  c.text = b;
  c.suffix = "_utc";
  return c;
}

// A value's text as the Windows tool shows it: up to its first NUL, line breaks
// and tabs blanked. The 32-bit form's UTF-16 goes through the ANSI code page
// (1252) there: a control character that page lacks becomes "?"; for any other
// character it lacks the platform picks a look-alike of its own, so such a
// value is not available here.
enum class ValueText { kShown, kNone, kUnknown };
ValueText value_text(const kor::ver::Value& v, std::string& out) {
  out.clear();
  std::string bytes;
  if (v.wide) {
    if (v.bytes.size() < 2) return ValueText::kNone;  // nothing to convert: no value
    std::vector<std::uint16_t> units;
    for (std::uint32_t i = 0; i + 1 < v.bytes.size(); i += 2) {
      const std::uint16_t ch = v.bytes.get16(i);
      if (!ch) break;
      units.push_back(ch == '\n' || ch == '\r' || ch == '\t' ? ' ' : ch);
    }
    static const std::uint16_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    for (std::uint16_t& ch : units) {
      if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF) || std::find(kHigh, kHigh + 32, ch) != kHigh + 32) continue;
      if (ch >= 0xA0) return ValueText::kUnknown;
      ch = '?';
    }
    out = utf16_to_utf8(units.data(), units.size());
    return ValueText::kShown;
  }
  for (std::uint32_t i = 0; i < v.bytes.size(); ++i) {
    const std::uint8_t ch = v.bytes.get8(i);
    if (!ch) break;
    bytes.push_back(ch == '\n' || ch == '\r' || ch == '\t' ? ' ' : static_cast<char>(ch));
  }
  out = file_text(bytes);
  return ValueText::kShown;
}
}  // namespace

Answer<std::uint32_t> pe_version_info_bytes(ByteView file) {
  const VersionRead v = read_version(file);
  if (v.state == VersionRead::kNone) return answer<std::uint32_t>(0);
  if (v.state == VersionRead::kRead) return answer(static_cast<std::uint32_t>(v.block.size()));
  return unavailable<std::uint32_t>();
}

void pe_version_info(ByteView file, std::size_t max_rows, std::string (*error_text)(Status), Report& r) {
  const VersionRead v = read_version(file);
  if (v.state != VersionRead::kRead) return;
  const ByteView block(v.block.data(), static_cast<std::uint32_t>(v.block.size()));
  namespace ver = kor::ver;
  KorVerRootBlock root{};
  if (const Status st = ver::read_root(block, root)) {
    Table t{"version_translations", {"index", "language", "code_page"}, {}, false, st, error_text(st)};
    r.tables.push_back(std::move(t));
    return;
  }
  std::vector<ver::Translation> translations;
  ver::read_translations(block, translations);
  Group g{"version", {}};
  char file_version[32] = {}, product_version[32] = {};
  ver::number_text(root.file_version_high, root.file_version_low, file_version);
  ver::number_text(root.product_version_high, root.product_version_low, product_version);
  g.add("file_version", text(file_version));
  g.add("product_version", text(product_version));
  g.add("signature", hex(root.signature, 8));
  g.add("struct_version", hex(root.struct_version, 8));
  g.add("flags_mask", hex(root.flags_mask, 8));
  g.add("flags", version_flags(root.flags));
  g.add("os", named(hex(root.os, 8), table_text(ver::os_text(root.os))));
  g.add("type", named(num(root.type), table_text(ver::type_text(root.type))));
  std::uint32_t sub_id = 0;
  bool empty = false;
  const bool has_sub = ver::subtype_text(root.type, root.subtype, sub_id, empty);
  g.add("subtype", named(num(root.subtype), has_sub && !empty ? table_text(sub_id) : ""));
  g.add("date", version_date(root.date_high, root.date_low));
  r.groups.push_back(std::move(g));

  Table tr{"version_translations", {"index", "language", "code_page"}, {}, false, 0, {}};
  Table values{"version_values", {"translation", "language", "code_page", "name", "value"}, {}, false, 0, {}};
  for (std::uint32_t i = 0; i < translations.size(); ++i) {
    const ver::Translation t = translations[i];
    std::uint32_t cp_id = 0;
    // The language's name is the platform's locale data: left out.
    if (!full(tr, max_rows))
      tr.rows.push_back({num(i), hex(t.language, 4),
                         named(num(t.code_page), ver::code_page_text(t.code_page, cp_id) ? table_text(cp_id) : "")});
    for (const char* name : kValueNames) {
      ver::Value value;
      if (ver::find_value(block, t, name, value) != kor::kOk) continue;
      std::string shown;
      const ValueText shown_as = value_text(value, shown);
      if (shown_as == ValueText::kNone) continue;
      if (full(values, max_rows)) break;
      values.rows.push_back({num(i), hex(t.language, 4), num(t.code_page), text(name),
                             shown_as == ValueText::kShown ? text(shown) : unavailable()});
    }
  }
  r.tables.push_back(std::move(tr));
  r.tables.push_back(std::move(values));
}

namespace {
// The bytes the loader would read: the file itself, or the PE file's TYPELIB
// resource 1 as the image maps it. `checked` is what korlib checks before it
// asks the loader: the resource where the file places it when it is there.
// `decided` false where the platform's own search would decide.
bool type_library_bytes(ByteView file, bool pe, std::vector<std::uint8_t>& held, ByteView& out, ByteView& checked,
                        bool& decided) {
  decided = true;
  if (!pe) {
    out = checked = file;
    return true;
  }
  kor::PeImage image;
  if (image.open(file) != kor::kOk) {
    decided = false;
    return false;
  }
  kor::ResourceData d;
  switch (kor::find_resource(image, 0, "TYPELIB", 1, d)) {
    case kor::ResourceFound::kNone: return false;
    case kor::ResourceFound::kOne:
      if (d.mapped) {
        held = std::move(d.bytes);
        out = ByteView(held.data(), static_cast<std::uint32_t>(held.size()));
        checked = d.whole ? d.in_file : out;
        return true;
      }
      [[fallthrough]];
    default: decided = false; return false;
  }
}

// The library when the loader would take it: korlib hands it only libraries
// whose structure it has checked.
enum class Loaded { kNo, kYes, kUnknown };
Loaded load(ByteView file, bool pe, kor::tlb::Library& lib) {
  std::vector<std::uint8_t> held;
  ByteView bytes, checked;
  bool decided = true;
  if (!type_library_bytes(file, pe, held, bytes, checked, decided)) return decided ? Loaded::kNo : Loaded::kUnknown;
  if (!kor::type_library_sound(checked)) return Loaded::kNo;
  return kor::tlb::read_library(bytes, lib) == kor::tlb::Outcome::kRead ? Loaded::kYes : Loaded::kUnknown;
}
}  // namespace

Answer<bool> file_has_type_library(ByteView file, bool pe) {
  kor::tlb::Library lib;
  const Loaded l = load(file, pe, lib);
  return l == Loaded::kUnknown ? unavailable<bool>() : answer(l == Loaded::kYes);
}

void file_type_library(ByteView file, bool pe, std::size_t max_rows, Report& r) {
  namespace tlb = kor::tlb;
  tlb::Library lib;
  if (load(file, pe, lib) != Loaded::kYes) return;
  Group g{"type_library", {}};
  g.add("name", text(file_text(lib.name)));
  g.add("description", text(file_text(lib.doc)));
  g.add("guid", text(tlb::guid_text(lib.guid)));
  g.add("version", text(std::to_string(lib.major) + "." + std::to_string(lib.minor)));
  g.add("language", num(lib.lcid));
  static const char* kKinds[] = {"enum", "record", "module", "interface", "dispatch", "coclass", "alias", "union"};
  Table types{"type_library_types", {"index", "name", "kind", "guid", "functions", "variables", "interfaces"}, {}, false, 0, {}};
  Table members{"type_library_members", {"type", "name", "kind", "member_id", "parameters"}, {}, false, 0, {}};
  for (std::uint32_t i = 0; i < lib.types.size(); ++i) {
    if (full(types, max_rows)) break;
    const tlb::TypeInfo& t = lib.types[i];
    const std::string type_name = file_text(t.name);
    const std::uint32_t funcs = tlb::shown_function_count(lib, t);
    types.rows.push_back({num(i), text(type_name), text(t.kind < 8 ? kKinds[t.kind] : "?"), text(tlb::guid_text(t.guid)),
                          num(funcs), num(t.variables.size()), num(t.impl_count)});
    const tlb::MemberNames names(lib, i);
    auto name_cell = [&](std::int32_t memid) {
      const tlb::NameView n = names.find(memid);
      return n.known ? text(file_text(n.name)) : unavailable();
    };
    const tlb::FunctionList list = tlb::functions_of(lib, i);
    for (std::uint32_t f = 0; f < funcs; ++f) {
      const tlb::FunctionView v = tlb::view_at(lib, i, list, f);
      if (!v.known) {
        // A function of an imported library this one does not describe.
        if (!full(members, max_rows))
          members.rows.push_back({text(type_name), unavailable(), unavailable(), unavailable(), unavailable()});
        continue;
      }
      if (!v.ok) continue;
      const std::uint32_t inv = v.f->invkind;
      const char* kind = inv == 2 ? "property get" : inv == 4 ? "property put" : inv == 8 ? "property put by reference" : "method";
      if (!full(members, max_rows))
        members.rows.push_back({text(type_name), name_cell(v.f->memid), text(kind),
                                hex(static_cast<std::uint32_t>(v.f->memid)), num(v.params)});
    }
    for (const tlb::Variable& x : t.variables)
      if (!full(members, max_rows))
        members.rows.push_back({text(type_name), name_cell(x.memid), text(x.varkind == 2 ? "constant" : "variable"),
                                hex(static_cast<std::uint32_t>(x.memid)), none()});
  }
  r.closing.push_back(std::move(g));
  r.tables.push_back(std::move(types));
  r.tables.push_back(std::move(members));
}

}  // namespace kordump
