// Version-block lookups. Two forms exist: the 16-bit one (NE files; 8-bit keys and
// texts) and the 32-bit one (PE files; a type word after the lengths, UTF-16 keys
// and texts). Nodes and values start on 4-byte boundaries from the block's start.
#include "korlib/system/version_block.h"

#include <cstdio>

namespace kor::ver {
namespace {

// Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8.
constexpr std::uint32_t align4(std::uint32_t v) { return (v + 3u) & ~3u; }

// Narrows to a char, so callers must turn away characters from 0x80 up first; otherwise U+0161
// would be cut to 0x61 and pass for 'a'.
char fold(std::uint32_t c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

// Offsets count from the start of the block, not of the node. `value` and `children` are computed
// from the stored lengths and may lie past `end`, so whoever uses them has to compare them with
// `end` first.
struct Node {
  std::uint32_t start = 0, end = 0;  // the node's bytes: [start, end)
  std::uint32_t key = 0;              // the key's first character
  std::uint32_t value = 0;            // the value's offset
  std::uint32_t children = 0;         // the first child's offset
  std::uint16_t value_length = 0;
  bool text = false;
};

// Reads nodes in either form, fixed once for the whole block by the constructor. It holds only a
// view, so the block's bytes must outlive it.
class Block {
public:
  explicit Block(ByteView b) : b_(b) {
    // The 32-bit form has its type word (0 or 1) where the 16-bit form has the key.
    std::uint8_t c = 0;
    // A block too short to have this byte counts as the 16-bit form, and node() then rejects it.
    wide_ = b_.u8(4, c) == kOk && c < ' ';
  }
  bool wide() const { return wide_; }
  ByteView view() const { return b_; }

  // The node at `pos`, which must end inside `limit`.
  bool node(std::uint32_t pos, std::uint32_t limit, Node& n) const {
    std::uint16_t length = 0, value_length = 0, type = 0;
    if (b_.u16(pos, length) || b_.u16(pos + 2, value_length)) return false;
    const std::uint32_t header = wide_ ? 6 : 4;
    // The order matters: pos is compared with limit before the unsigned subtraction, which would
    // otherwise wrap to a huge room. Refusing lengths below the header size also guarantees that
    // child() moves forward.
    if (length < header || pos > limit || length > limit - pos) return false;
    if (wide_ && b_.u16(pos + 4, type)) return false;
    n.start = pos;
    n.end = pos + length;
    n.key = pos + header;
    // The key ends inside the node.
    std::uint32_t k = n.key;
    for (;;) {
      if (k >= n.end) return false;
      if (wide_) {
        std::uint16_t ch = 0;
        // Tests for a whole UTF-16 unit, so a node of odd length cannot lend half a character from
        // its neighbour.
        if (k + 2 > n.end || b_.u16(k, ch)) return false;
        k += 2;
        if (!ch) break;
      } else {
        std::uint8_t ch = 0;
        if (b_.u8(k, ch)) return false;
        k += 1;
        if (!ch) break;
      }
    }
    // For a 32-bit root keyed VS_VERSION_INFO, the key starts at 6 and takes 32 bytes with its
    // terminator, so k is 38 and the value starts at 40. A 52-byte value then puts the first child
    // at 92.
    n.value = align4(k);
    n.value_length = value_length;
    n.text = wide_ && type != 0;
    // The length of a 32-bit text counts UTF-16 units, hence the doubling: 5 units take 10 bytes.
    // Binary values and the 16-bit form count bytes.
    const std::uint32_t value_bytes = n.text ? 2u * value_length : value_length;
    n.children = align4(n.value + value_bytes);
    return true;
  }

  // Compares the whole key: the stored one must end where `key` does, so "File" does not match
  // "FileVersion". A stored terminator met early ends the comparison, which keeps the reads inside
  // the key that node() has measured.
  bool key_is(const Node& n, std::string_view key) const {
    std::uint32_t k = n.key;
    for (char want : key) {
      std::uint32_t ch = 0;
      if (!read_char(k, ch) || !ch || ch >= 0x80 || fold(ch) != fold(static_cast<unsigned char>(want))) return false;
    }
    std::uint32_t ch = 1;
    return read_char(k, ch) && ch == 0;
  }

  // The child of `parent` named `key`.
  bool child(const Node& parent, std::string_view key, Node& out) const {
    // Siblings are tried in stored order and the first match wins. A malformed sibling ends the
    // search, since its length is what leads to the next one.
    std::uint32_t pos = parent.children;
    while (pos < parent.end) {
      Node n;
      if (!node(pos, parent.end, n)) return false;
      if (key_is(n, key)) {
        out = n;
        return true;
      }
      pos = align4(n.end);  // a node is at least its header long: always forward
    }
    return false;
  }

private:
  // Moves k on by one character, and only when the read succeeded.
  bool read_char(std::uint32_t& k, std::uint32_t& ch) const {
    if (wide_) {
      std::uint16_t c = 0;
      if (b_.u16(k, c)) return false;
      k += 2;
      ch = c;
    } else {
      std::uint8_t c = 0;
      if (b_.u8(k, c)) return false;
      k += 1;
      ch = c;
    }
    return true;
  }

  ByteView b_;
  bool wide_ = false;
};

}  // namespace

// Goes down one level per path component, starting from the node at offset 0. `out` is written
// only when the whole path was found.
bool query(ByteView block, std::string_view path, Value& out) {
  const Block b(block);
  Node n;
  if (!b.node(0, block.size(), n)) return false;
  while (!path.empty()) {
    const std::size_t slash = path.find('\\');
    const std::string_view key = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // A leading backslash yields an empty first component, so a path of "\" alone never leaves the
    // root.
    if (key.empty()) continue;
    Node c;
    if (!b.child(n, key, c)) return false;
    n = c;
  }
  out = {};
  out.units = n.value_length;
  out.wide = n.text;
  const std::uint32_t want = n.text ? 2u * n.value_length : n.value_length;
  // The stored length may claim more than the node holds. A text of 10 units wants 20 bytes; with
  // 12 left in the node, `bytes` gets 12 while `units` stays 10. A value offset at or past the end
  // leaves no room at all, yet the key still counts as found.
  const std::uint32_t room = n.value < n.end ? n.end - n.value : 0;
  if (b.view().sub(n.value, want < room ? want : room, out.bytes)) out.bytes = {};
  return true;
}

Status read_root(ByteView block, KorVerRootBlock& out) {
  Value v;
  if (!query(block, "\\", v) || v.units == 0) return kItemMissing;
  // Thirteen 32-bit fields make up the 52 bytes. They are gathered here first so that `out` stays
  // untouched when a short value makes one of the reads fail.
  std::uint32_t f[kRootSize / 4];
  for (std::uint32_t i = 0; i < kRootSize / 4; ++i)
    if (v.bytes.u32(4 * i, f[i])) return kItemMissing;
  out = KorVerRootBlock{f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], f[11], f[12]};
  return kOk;
}

void read_translations(ByteView block, std::vector<Translation>& out) {
  out.clear();
  Value v;
  if (!query(block, "\\VarFileInfo\\Translation", v) || v.units == 0 || v.bytes.size() == 0) {
    out.push_back({kDefaultLanguage, kDefaultCodePage});
    return;
  }
  // Each pair takes four bytes, and a remainder is dropped: 8 bytes give two pairs, 6 give one.
  // The smaller of the stated and the present length counts.
  const std::uint32_t count = (v.units < v.bytes.size() ? v.units : v.bytes.size()) / 4;
  out.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    Translation t;
    if (v.bytes.u16(4 * i, t.language) || v.bytes.u16(4 * i + 2, t.code_page)) break;
    out.push_back(t);
  }
}

std::string make_value_path(Translation t, std::string_view name) {
  char head[32];
  // The longest head is 25 characters and a terminator, which fits in 32. The pair 1033, 1252
  // gives 040904e4; the lower-case digits also find a key stored as 040904E4, because keys compare
  // without regard to case.
  std::snprintf(head, sizeof head, "\\StringFileInfo\\%04x%04x\\", static_cast<unsigned>(t.language),
                static_cast<unsigned>(t.code_page));
  std::string path = head;
  path.append(name);
  return path;
}

// Changes one field per call and never goes back, so the chain ends: (0, 0) goes to (1033, 0),
// (1033, 1200), (1033, 1252) and then false. A pair such as (1036, 1250) has no fallback.
bool next_fallback(Translation& t) {
  if (t.language == 0) {
    t.language = kDefaultLanguage;
  } else if (t.code_page == 0) {
    t.code_page = kUnicodeCodePage;
  } else if (t.code_page == kUnicodeCodePage) {
    t.code_page = kDefaultCodePage;
  } else {
    return false;
  }
  return true;
}

// `t` is a copy, so the caller's translation stays as it was whichever fallback matched.
Status find_value(ByteView block, Translation t, std::string_view name, Value& out) {
  for (;;) {
    if (query(block, make_value_path(t, name), out))
      return out.units == 0 || out.bytes.size() == 0 ? kItemMissing : kOk;
    if (!next_fallback(t)) return kItemMissing;
  }
}

bool code_page_text(std::uint32_t code_page, std::uint32_t& id) {
  static constexpr std::uint16_t kPages[] = {0, 932, 949, 950, 1200, 1250, 1251, 1252, 1253, 1254, 1255, 1256};
  for (std::uint32_t i = 0; i < sizeof kPages / sizeof kPages[0]; ++i)
    if (kPages[i] == code_page) {
      // The id follows from the position in kPages, so the table and the string ids must keep the
      // same order: 1252 is at index 7 and gives kIdsCodePage + 7. `id` is left alone when the
      // page is not listed.
      id = kIdsCodePage + i;
      return true;
    }
  return false;
}

std::uint32_t os_text(std::uint32_t os) {
  // Matches whole values, not single bits, so a combination without its own case comes out as
  // reserved.
  switch (os) {
    case 0: return kIdsUnknown;
    case 0x00000001: return 7252;  // Win16
    case 0x00000004: return 7253;  // Win32
    case 0x00010000: return 7250;  // DOS
    case 0x00010001: return 7254;  // Win16 with DOS
    case 0x00010004: return 7255;  // Win32 with DOS
    case 0x00040000: return 7251;  // Win NT
    case 0x00040004: return 7256;  // Win32 NT
    default: return kIdsReserved;
  }
}

std::uint32_t type_text(std::uint32_t type) {
  switch (type) {
    case 0: return kIdsUnknown;
    // Types 1 to 5 map to 7221 to 7225; 6 has no text and falls to reserved.
    case 1: case 2: case 3: case 4: case 5: return 7220 + type;
    case 7: return 7226;  // static library
    default: return kIdsReserved;
  }
}

bool subtype_text(std::uint32_t type, std::uint32_t subtype, std::uint32_t& id, bool& empty) {
  empty = false;
  switch (type) {
    // Subtypes 1 to 9 map to 7231 to 7239. Carrying the sum on to 10 would give 7240, which
    // belongs to the fonts (7240 to 7242), so 10 and 11 have ids of their own.
    case 3:  // drivers
      if (subtype == 0) id = kIdsUnknown;
      else if (subtype <= 9) id = 7230 + subtype;
      else if (subtype == 10) id = 7230;  // communications
      else if (subtype == 11) id = 7243;  // input method
      else id = kIdsReserved;
      return true;
    case 4:  // fonts
      id = subtype == 0 ? kIdsUnknown : subtype <= 3 ? 7239 + subtype : kIdsReserved;
      return true;
    case 5:  // virtual devices carry a device id, not a subtype
      // `id` is not set here, so callers must look at `empty` before they use it.
      empty = true;
      return true;
    default:
      return false;
  }
}

std::string flags_text(std::uint32_t flags) {
  // The order of this table is the order in the text, and it is not bit order. Flags 0x03 give
  // "VS_FF_DEBUG, VS_FF_PRERELEASE"; bits not listed add nothing.
  static constexpr struct {
    std::uint32_t bit;
    const char* text;
  } kFlags[] = {{0x01, "VS_FF_DEBUG, "},        {0x10, "VS_FF_INFOINFERRED, "}, {0x04, "VS_FF_PATCHED, "},
                {0x02, "VS_FF_PRERELEASE, "},   {0x08, "VS_FF_PRIVATEBUILD, "}, {0x20, "VS_FF_SPECIALBUILD, "}};
  std::string out;
  for (const auto& f : kFlags)
    if (flags & f.bit) out += f.text;
  // The test for an empty text is needed because size() - 2 would wrap when no flag was named.
  if (!out.empty()) out.resize(out.size() - 2);  // the last ", "
  return out;
}

std::uint32_t number_text(std::uint32_t high, std::uint32_t low, char* out) {
  // `out` must hold 24 characters: four numbers of up to five digits, three dots and the
  // terminator. High 0x00060001 with low 0x1DB10000 gives "6.1.7601.0" and returns 10.
  const int n = std::snprintf(out, 24, "%u.%u.%u.%u", static_cast<unsigned>(high >> 16),
                              static_cast<unsigned>(high & 0xFFFF), static_cast<unsigned>(low >> 16),
                              static_cast<unsigned>(low & 0xFFFF));
  return n > 0 ? static_cast<std::uint32_t>(n) : 0;
}
}  // namespace kor::ver
