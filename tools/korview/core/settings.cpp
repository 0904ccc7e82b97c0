/*
 * Reads and writes the settings text. parse_settings fills a local Settings from "key: value"
 * lines, using small parsers for numbers, flags and fonts, and hands it over only when no line was
 * at fault. read_settings builds on that to fall back to the defaults. Most keys set one group of
 * members, but the document keys append to a list, and a "File" line depends on the "Explorer"
 * line before it. write_settings emits the same keys with their values in the same order, so both
 * functions must change together.
 */
#include "tools/korview/core/settings.h"

#include <array>
#include <set>

namespace korview {
namespace {

using doc::Result;

// Blank-separated words of `s`; false when there are not exactly `n`.
template <std::size_t N>
bool words(std::string_view s, std::array<std::string_view, N>& out) {
  std::size_t i = 0, p = 0;
  while (p < s.size()) {
    // Runs of blanks count as one separator, and blanks at either end are ignored.
    if (s[p] == ' ') {
      ++p;
      continue;
    }
    // The last word has no blank after it; find then gives npos, which min cuts to the end of the
    // text.
    const std::size_t e = std::min(s.find(' ', p), s.size());
    // A word too many is refused before it could be stored past the array.
    if (i == N) return false;
    out[i++] = s.substr(p, e - p);
    p = e;
  }
  return i == N;
}

// Reads the digits as unsigned and applies the sign afterwards, so that the lowest value fits:
// "-2147483648" has the magnitude 0x80000000, allowed only with the minus sign.
bool parse_i32(std::string_view s, std::int32_t& out) {
  const bool neg = !s.empty() && s[0] == '-';
  if (neg) s.remove_prefix(1);
  std::uint32_t v = 0;
  if (!doc::parse_u32(s, v) || v > (neg ? 0x80000000u : 0x7FFFFFFFu)) return false;
  // Negates in unsigned arithmetic, where wrapping is defined: for "-11", 0u - 11 is 0xFFFFFFF5,
  // which converts to -11.
  out = neg ? static_cast<std::int32_t>(0u - v) : static_cast<std::int32_t>(v);
  return true;
}

bool parse_flag(std::string_view s, bool& out) {
  if (s != "0" && s != "1") return false;
  out = s == "1";
  return true;
}

// Flags are stored one by one, so a bad word leaves the earlier targets already changed.
// parse_settings can accept that because its targets lie in a local Settings dropped on failure.
template <std::size_t N>
bool parse_flags(std::string_view s, std::array<bool*, N> out) {
  std::array<std::string_view, N> w;
  if (!words(s, w)) return false;
  for (std::size_t i = 0; i < N; ++i)
    if (!parse_flag(w[i], *out[i])) return false;
  return true;
}

// "height weight italic charset face": the face is the rest of the line.
bool parse_font(std::string_view s, FontSetting& f) {
  std::array<std::string_view, 4> w;
  std::size_t p = 0;
  // words() does not fit here because a face may hold blanks. Four words are cut at single blanks
  // and the rest is kept: "-11 700 1 0 Courier New" leaves p at 12, where "Courier New" starts.
  for (auto& word : w) {
    const std::size_t e = s.find(' ', p);
    if (e == std::string_view::npos) return false;
    word = s.substr(p, e - p);
    p = e + 1;
  }
  const std::string_view face = s.substr(p);
  // Filled apart from `f`, which stays untouched when a value is out of range.
  FontSetting r;
  r.set = true;
  if (!parse_i32(w[0], r.height) || !parse_i32(w[1], r.weight) || r.weight < 0 || r.weight > 1000 ||
      !parse_flag(w[2], r.italic) || !doc::parse_u32(w[3], r.charset) || r.charset > 255 || face.empty() ||
      !doc::plain_text(face, kMaxFaceChars))
    return false;
  r.face = face;
  f = std::move(r);
  return true;
}

std::string flag(bool b) { return b ? "1" : "0"; }

std::string font_text(const FontSetting& f) {
  return std::to_string(f.height) + " " + std::to_string(f.weight) + " " + flag(f.italic) + " " +
         std::to_string(f.charset) + " " + f.face;
}

// Eight digits, highest first, so 255 becomes "0x000000FF".
std::string hex(std::uint32_t v) {
  static const char digits[] = "0123456789ABCDEF";
  std::string s = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) s += digits[(v >> shift) & 0xF];
  return s;
}

}  // namespace

doc::Result parse_settings(std::string_view text, Settings& out) {
  // Tested before any line is read, so an oversized text costs no parsing.
  if (text.size() > kMaxSettingsBytes) return Result::fail(0, "the settings are longer than allowed");
  doc::LineReader in(text);
  std::uint32_t version = 0;
  if (Result r = doc::read_header(in, kSettingsTitle, kSettingsVersion, version); !r.ok) return r;
  if (Result r = doc::check_lines(text); !r.ok) return r;
  Settings s;
  std::set<std::string, std::less<>> seen;
  const Result r = doc::read_fields(in, [&](std::string_view key, std::string_view value, std::size_t line) {
    const auto bad = [&](const char* what) {
      return Result::fail(line, std::string(key) + ": " + what);
    };
    // Document keys may recur and their order matters; the other keys go into `seen`, and a second
    // one is a fault rather than an override.
    const bool repeatable = key == "Document" || key == "Explorer" || key == "File" || key == "Monitor";
    if (!repeatable && !seen.insert(std::string(key)).second) return bad("given twice");
    // "File" is left out because it adds to an explorer already in the list and not to the list
    // itself; it has its own limit below.
    if (repeatable && key != "File" && s.documents.size() == kMaxOpenDocuments)
      return bad("more documents than allowed");
    if (key == "Window") {
      std::array<std::string_view, 5> w;
      Placement p;
      p.set = true;
      // A width or height of zero or less is refused, while left and top may be negative.
      if (!words(value, w) || !parse_i32(w[0], p.left) || !parse_i32(w[1], p.top) || !parse_i32(w[2], p.width) ||
          !parse_i32(w[3], p.height) || !parse_flag(w[4], p.maximized) || p.width <= 0 || p.height <= 0)
        return bad("not a placement");
      s.window = p;
    } else if (key == "Toolbar" || key == "StatusBar" || key == "Tooltips" || key == "SaveOnExit" ||
               key == "ConfirmExit") {
      // Picks the member by key, so the five switches share one check. The last branch needs no
      // test, as the outer condition leaves only "ConfirmExit".
      bool& b = key == "Toolbar"     ? s.toolbar
                : key == "StatusBar" ? s.status_bar
                : key == "Tooltips"  ? s.tooltips
                : key == "SaveOnExit" ? s.save_on_exit
                                      : s.confirm_exit;
      if (!parse_flag(value, b)) return bad("not 0 or 1");
    } else if (key == "Formats") {
      std::array<std::string_view, 6> w;
      if (!words(value, w)) return bad("not six numbers");
      // Same order as the first five words of the line; the sixth is a number from 0 to 2 and is
      // read separately.
      bool* flags[] = {&s.addr_hex, &s.size_hex, &s.enum_hex, &s.prefix, &s.lower_hex};
      for (int i = 0; i < 5; ++i)
        if (!parse_flag(w[i], *flags[i])) return bad("a format is not 0 or 1");
      if (!doc::parse_u32(w[5], s.flags_base) || s.flags_base > 2) return bad("the flags' base is not 0, 1 or 2");
    } else if (key == "Entries") {
      if (!parse_flags<5>(value, {&s.by_description, &s.entry_path, &s.entry_version, &s.entry_lower, &s.entry_short}))
        return bad("not five flags");
    } else if (key == "TreeFont" || key == "SheetFont") {
      if (!parse_font(value, key == "TreeFont" ? s.tree_font : s.sheet_font)) return bad("not a font");
    } else if (key == "SheetColour") {
      // Accepts 24-bit colours and the value for "none chosen", which write_settings puts out when
      // the user has picked no colour.
      if (!doc::parse_u32(value, s.sheet_colour) || (s.sheet_colour > 0xFFFFFFu && s.sheet_colour != 0xFFFFFFFFu))
        return bad("not a colour");
    } else if (key == "Address") {
      if (value.empty() || !doc::plain_text(value, kMaxAddressChars)) return bad("not an address");
      s.address = value;
    } else if (key == "HiddenSources") {
      if (!doc::parse_u32(value, s.hidden_sources)) return bad("not a number");
    } else if (key == "Document") {
      if (value.empty() || !doc::plain_text(value, doc::kMaxPathChars)) return bad("not a path");
      s.documents.push_back(OpenDocument{OpenDocument::Kind::Saved, std::string(value), {}, 0});
    } else if (key == "Explorer") {
      if (!value.empty()) return bad("takes no value");
      s.documents.push_back(OpenDocument{OpenDocument::Kind::Explorer, {}, {}, 0});
    } else if (key == "File") {
      // Files go to the document added last. After "Explorer", "File", "Monitor", another "File"
      // is refused, because the monitor is now the last one.
      if (s.documents.empty() || s.documents.back().kind != OpenDocument::Kind::Explorer)
        return bad("outside an explorer");
      if (value.empty() || !doc::plain_text(value, doc::kMaxPathChars)) return bad("not a path");
      if (s.documents.back().files.size() == kMaxOpenDocuments * 64) return bad("more files than allowed");
      s.documents.back().files.emplace_back(value);
    } else if (key == "Monitor") {
      std::uint32_t pid = 0;
      if (!doc::parse_u32(value, pid)) return bad("not a process");
      s.documents.push_back(OpenDocument{OpenDocument::Kind::Monitor, {}, {}, pid});
    } else {
      return Result::fail(line, "unknown key \"" + std::string(key.substr(0, 40)) + "\"");
    }
    return Result{};
  });
  if (!r.ok) return r;
  out = std::move(s);
  return Result{};
}

// The result can be ignored because parse_settings leaves `s` untouched on a fault, so the
// defaults remain.
Settings read_settings(std::string_view text) {
  Settings s;
  (void)parse_settings(text, s);
  return s;
}

std::string write_settings(const Settings& s) {
  std::string t(kSettingsTitle);
  t += "\r\nVersion: " + std::to_string(kSettingsVersion) + "\r\n";
  const auto line = [&t](const char* key, const std::string& value) {
    t += key;
    // No blank after the colon when there is no value, as for "Explorer:".
    t += value.empty() ? ":" : ": " + value;
    t += "\r\n";
  };
  // Left out when not set; on reading, the missing line keeps `set` false. The two fonts below
  // work the same way.
  if (s.window.set)
    line("Window", std::to_string(s.window.left) + " " + std::to_string(s.window.top) + " " +
                       std::to_string(s.window.width) + " " + std::to_string(s.window.height) + " " +
                       flag(s.window.maximized));
  line("Toolbar", flag(s.toolbar));
  line("StatusBar", flag(s.status_bar));
  line("Tooltips", flag(s.tooltips));
  line("SaveOnExit", flag(s.save_on_exit));
  line("ConfirmExit", flag(s.confirm_exit));
  line("Formats", flag(s.addr_hex) + " " + flag(s.size_hex) + " " + flag(s.enum_hex) + " " + flag(s.prefix) + " " +
                      flag(s.lower_hex) + " " + std::to_string(s.flags_base));
  line("Entries", flag(s.by_description) + " " + flag(s.entry_path) + " " + flag(s.entry_version) + " " +
                      flag(s.entry_lower) + " " + flag(s.entry_short));
  if (s.tree_font.set) line("TreeFont", font_text(s.tree_font));
  if (s.sheet_font.set) line("SheetFont", font_text(s.sheet_font));
  line("SheetColour", hex(s.sheet_colour));
  line("Address", s.address);
  line("HiddenSources", hex(s.hidden_sources));
  // Written in list order, with an explorer's files directly below it, since the reader attaches
  // "File" lines by position alone.
  for (const OpenDocument& d : s.documents) {
    switch (d.kind) {
      case OpenDocument::Kind::Saved: line("Document", d.path); break;
      case OpenDocument::Kind::Explorer:
        line("Explorer", std::string());
        for (const std::string& f : d.files) line("File", f);
        break;
      case OpenDocument::Kind::Monitor: line("Monitor", std::to_string(d.process)); break;
    }
  }
  return t + "End\r\n";
}

}  // namespace korview
