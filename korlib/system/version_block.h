// Version information of an executable: finding values in the version block that
// the platform reads out of the file, the per-context cache, and the rules that
// turn its fields into texts. The block is file data, so every read of it goes
// through the checked reader; a block that does not hold together finds nothing.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"
#include "korlib/file/byte_view.h"
#include "korlib_records_sources.h"

namespace kor::ver {
using suite::Status;

inline constexpr Status kItemMissing = KOR_ERROR_VERSION_ITEM;  // a value or its description is not there
inline constexpr Status kNoVersion = KOR_ERROR_NO_VERSION;      // no version information, or it cannot be read

inline constexpr std::uint32_t kValueCount = 12;
inline constexpr std::uint32_t kRootSize = 52;
inline constexpr std::uint32_t kTextSize = 128;       // caller buffers of the description texts
inline constexpr std::uint32_t kValueNameSize = 64;   // value names loaded from the string table
inline constexpr std::uint16_t kDefaultLanguage = 1033;
inline constexpr std::uint16_t kDefaultCodePage = 1252;
inline constexpr std::uint16_t kUnicodeCodePage = 1200;

// String-table ids of the texts.
inline constexpr std::uint32_t kIdsCodePage = KOR_IDS_CODE_PAGE;
inline constexpr std::uint32_t kIdsValueName = KOR_IDS_VER_TEXT;  // one per value index
inline constexpr std::uint32_t kIdsUnknown = KOR_IDS_VER_UNKNOWN;
inline constexpr std::uint32_t kIdsReserved = KOR_IDS_VER_RESERVED;

// A node's value as the block stores it. `units` is the stored value length: bytes
// for binary values and for the texts of the 16-bit form, UTF-16 units for the texts
// of the 32-bit form (`wide`). `bytes` is what of it lies inside the node.
struct Value {
  ByteView bytes;
  std::uint32_t units = 0;
  bool wide = false;
};

// Looks a path of backslash-separated keys up (empty components are skipped; keys
// compare without regard to ASCII letter case), from the root node of `block`.
// "\\" gives the root's own value. False when a key is missing or the nodes on the
// way do not lie inside their parents.
bool query(ByteView block, std::string_view path, Value& out);

struct Translation {
  std::uint16_t language = 0;
  std::uint16_t code_page = 0;
};

// The root block: kItemMissing unless the root's value holds the 52 bytes.
[[nodiscard]] Status read_root(ByteView block, KorVerRootBlock& out);
// The translation table, or the single default (1033, 1252) when there is none.
// A stored table shorter than one pair gives no translations.
void read_translations(ByteView block, std::vector<Translation>& out);

// The query path of a string value: "\\StringFileInfo\\llllcccc\\" + name.
std::string make_value_path(Translation t, std::string_view name);
// The translation to try next when a value is not under `t`: language 0 becomes
// 1033; else code page 0 becomes 1200; else 1200 becomes 1252; else false.
bool next_fallback(Translation& t);
// Finds a string value under `t` or its fallbacks. kItemMissing when no translation
// holds it, or when the one that does holds an empty value.
[[nodiscard]] Status find_value(ByteView block, Translation t, std::string_view name, Value& out);

// Description texts: the string-table id for a field, or false when the field has
// none (a code page not in the table; a file type without subtypes). A virtual
// device's subtype has no text but succeeds: `empty` is set then.
bool code_page_text(std::uint32_t code_page, std::uint32_t& id);
std::uint32_t os_text(std::uint32_t os);
std::uint32_t type_text(std::uint32_t type);
bool subtype_text(std::uint32_t type, std::uint32_t subtype, std::uint32_t& id, bool& empty);
// The text of a string-table id above as the library's resources hold it, for
// builds without them; null for an id they do not hold.
const char* resource_text(std::uint32_t id);
// The names of the set flags, in their fixed order, separated by ", ".
std::string flags_text(std::uint32_t flags);
// "%u.%u.%u.%u" of the four halves; returns the characters written (at most 23).
std::uint32_t number_text(std::uint32_t high, std::uint32_t low, char* out);

// What the platform gave for a file's version information, asked once a context:
// the context holds its file unchanged from open to close, so asking again would
// give the same bytes (and costs an image load of the file each time).
struct PlatformRead {
  bool size_known = false;
  std::uint32_t size = 0;   // the platform's size; 0 when there is none
  std::uint32_t error = 0;  // the platform's error when the size is 0
  bool block_known = false;
  bool block_ok = false;
  std::vector<std::uint8_t> block;
  ByteView view() const { return ByteView(block.data(), static_cast<std::uint32_t>(block.size())); }
};

// What a context knows of its file's version information. Empty until the first
// version call fills it; value texts stay put until the cache is cleared. Clearing
// keeps `read`: the bytes do not change, only what was worked out of them goes.
struct Cache {
  PlatformRead read;
  bool loaded = false;
  KorVerRootBlock root{};
  std::vector<Translation> translations;
  std::uint32_t current = 0;
  std::array<std::unique_ptr<char[]>, kValueCount> values;

  void clear() {
    loaded = false;
    root = {};
    translations.clear();
    current = 0;
    for (auto& v : values) v.reset();
  }
};
}  // namespace kor::ver
