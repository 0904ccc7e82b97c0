// kordump's model of what it prints: typed cells, groups of named fields and
// tables of records, written either as aligned text or as JSON. Portable: the
// decoders beside it and their native tests use it too.
#pragma once
#include <cstdint>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace kordump {

// Version of the JSON layout; raised whenever a key changes meaning or goes away.
inline constexpr int kSchemaVersion = 1;

// The JSON key suffix of a decoded meaning ("_name", "_utc", "_names"): always
// a text of the program's own, so a pointer to it is enough.
struct Suffix {
  const char* s = "";
  Suffix() = default;
  Suffix(const char* text) : s(text) {}
  bool empty() const { return !*s; }
  bool operator==(const char* o) const { return std::strcmp(s, o) == 0; }
};
inline std::string operator+(const std::string& key, const Suffix& x) { return key + x.s; }

// One value. Numbers stay numbers in JSON whatever the text shows (hex, a date);
// a decoded meaning travels beside the number under the key plus `suffix`.
// Kept small: a large table holds millions of them.
struct Cell {
  enum Kind : std::uint8_t { kNone, kText, kNum, kHex, kBool, kInt };
  Kind kind = kNone;
  std::uint8_t digits = 0;         // kHex: digits shown
  Suffix suffix;                   // JSON key suffix of the meaning
  std::uint64_t n = 0;             // kInt: the two's complement of a signed value
  std::string text;                // kText: the value; numbers: the decoded meaning
  std::vector<std::string> flags;  // names of the set bits (with suffix "_names")
  std::string shown;               // text output only: shown in place of the number
};

inline Cell none() { return {}; }
// A value only the platform can give, asked where there is none: null in JSON.
inline Cell unavailable() {
  Cell c;
  c.shown = "not available";
  return c;
}
inline Cell text(std::string s) {
  Cell c;
  c.kind = Cell::kText;
  c.text = std::move(s);
  return c;
}
inline Cell num(std::uint64_t v) {
  Cell c;
  c.kind = Cell::kNum;
  c.n = v;
  return c;
}
// A signed number (priorities, registry numbers that may be negative).
inline Cell sint(std::int64_t v) {
  Cell c;
  c.kind = Cell::kInt;
  c.n = static_cast<std::uint64_t>(v);
  return c;
}
inline Cell hex(std::uint64_t v, int digits = 8) {
  Cell c;
  c.kind = Cell::kHex;
  c.n = v;
  c.digits = static_cast<std::uint8_t>(digits);
  return c;
}
inline Cell truth(bool v) {
  Cell c;
  c.kind = Cell::kBool;
  c.n = v;
  return c;
}
// A number with the name of what it stands for (empty name: none known).
inline Cell named(Cell c, std::string name) {
  if (!name.empty()) {
    c.text = std::move(name);
    c.suffix = "_name";
  }
  return c;
}
struct FlagName {
  std::uint32_t bit;
  const char* name;
};
// A flags value with the names of its set bits; bits without a name show as hex.
template <std::size_t N>
Cell flags(std::uint32_t v, int digits, const FlagName (&names)[N]) {
  Cell c = hex(v, digits);
  c.suffix = "_names";
  std::uint32_t left = v;
  for (const FlagName& f : names)
    if ((v & f.bit) == f.bit && f.bit) {
      c.flags.push_back(f.name);
      left &= ~f.bit;
    }
  if (left) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", static_cast<unsigned>(left));
    c.flags.push_back(b);
  }
  return c;
}
// A time stamp in seconds since 1970, with its date in UTC.
inline Cell time_stamp(std::uint32_t v) {
  Cell c = hex(v, 8);
  const std::time_t t = static_cast<std::time_t>(v);
  std::tm tm{};
#ifdef _WIN32
  if (gmtime_s(&tm, &t) != 0) return c;
#else
  if (!gmtime_r(&t, &tm)) return c;
#endif
  char b[32];
  std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%SZ", &tm);
  c.text = b;
  c.suffix = "_utc";
  return c;
}

struct Field {
  std::string key;
  Cell value;
};
// A header or a set of facts: one JSON object, one block of "label  value" lines.
struct Group {
  std::string key;
  std::vector<Field> fields;
  void add(std::string k, Cell v) { fields.push_back({std::move(k), std::move(v)}); }
};
// Records of one walk. `cut`: a record was left out at the row limit.
struct Table {
  std::string key;
  std::vector<std::string> columns;
  std::vector<std::vector<Cell>> rows;
  bool cut = false;
  std::uint32_t error = 0;  // the walk ended with this failure
  std::string error_text;
};
struct Report {
  std::string file;     // as the user gave it
  std::uint32_t error = 0;  // the file could not be inspected
  std::string message;
  std::vector<Field> facts;
  std::vector<Group> groups;
  std::vector<Table> tables;
  std::vector<Group> closing;  // text: after the tables (the file's properties)
};

// One code point onto a UTF-8 text.
inline void append_utf8(std::string& o, std::uint32_t c) {
  if (c < 0x80) {
    o += static_cast<char>(c);
  } else if (c < 0x800) {
    o += static_cast<char>(0xC0 | c >> 6);
    o += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    o += static_cast<char>(0xE0 | c >> 12);
    o += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    o += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    o += static_cast<char>(0xF0 | c >> 18);
    o += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    o += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    o += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Bytes of a file's text (not UTF-8): how they become UTF-8. Latin-1 by default;
// the Windows tool sets the system's ANSI code page.
inline std::string latin1(std::string_view s) {
  std::string o;
  o.reserve(s.size());
  for (unsigned char c : s) append_utf8(o, c);
  return o;
}
inline std::string (*file_text)(std::string_view) = latin1;

// Bytes of a file's text in Windows' Western ANSI code page (1252), the one the
// Windows tool sees here: Latin-1 but for 0x80-0x9F. The five bytes the code
// page leaves undefined stand for the control characters of the same number.
inline std::string cp1252(std::string_view s) {
  static const std::uint16_t kHigh[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::string o;
  o.reserve(s.size());
  for (unsigned char c : s) {
    append_utf8(o, c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c);
  }
  return o;
}

inline std::string utf16_to_utf8(const std::uint16_t* p, std::size_t n) {
  std::string o;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t c = p[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (p[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;  // a lone surrogate
    }
    append_utf8(o, c);
  }
  return o;
}

// JSON string of UTF-8 text: quotes, backslashes and control characters escaped.
inline void json_string(std::string& o, std::string_view s) {
  o += '"';
  for (std::size_t at = 0; at < s.size();) {
    // The run of characters that need no escape goes in whole.
    std::size_t end = at;
    while (end < s.size()) {
      const unsigned char c = static_cast<unsigned char>(s[end]);
      if (c == '"' || c == '\\' || c < 0x20 || c == 0x7F) break;
      ++end;
    }
    o.append(s.data() + at, end - at);
    if (end == s.size()) break;
    const unsigned char c = static_cast<unsigned char>(s[end]);
    if (c == '"' || c == '\\') {
      o += '\\';
      o += static_cast<char>(c);
    } else {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      o += b;
    }
    at = end + 1;
  }
  o += '"';
}

// Text output: control characters from a file must not reach the terminal as such.
inline void plain(std::string& o, std::string_view s) {
  std::size_t clean = 0;
  while (clean < s.size() && static_cast<unsigned char>(s[clean]) >= 0x20 && s[clean] != 0x7F) ++clean;
  o.append(s.data(), clean);
  for (unsigned char c : s.substr(clean)) {
    if (c < 0x20 || c == 0x7F) {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", c);
      o += b;
    } else {
      o += static_cast<char>(c);
    }
  }
}

// Appends the text form of a cell.
inline void shown_into(std::string& o, const Cell& c) {
  if (!c.shown.empty()) {
    o += c.shown;
    return;
  }
  char b[32];
  switch (c.kind) {
    case Cell::kNone: return;
    case Cell::kText: plain(o, c.text); return;
    case Cell::kNum: {
      const auto end = std::to_chars(b, b + sizeof b, c.n).ptr;
      o.append(b, static_cast<std::size_t>(end - b));
      break;
    }
    case Cell::kHex: {
      static const char kDigits[] = "0123456789ABCDEF";
      int n = 0;
      for (std::uint64_t v = c.n; v; v >>= 4) ++n;
      if (n < c.digits) n = c.digits;
      if (n == 0) n = 1;
      char* p = b + 2 + n;
      b[0] = '0';
      b[1] = 'x';
      std::uint64_t v = c.n;
      for (char* q = p; q > b + 2; v >>= 4) *--q = kDigits[v & 0xF];
      o.append(b, static_cast<std::size_t>(p - b));
      break;
    }
    case Cell::kBool: o += c.n ? "yes" : "no"; break;
    case Cell::kInt: {
      const auto end = std::to_chars(b, b + sizeof b, static_cast<std::int64_t>(c.n)).ptr;
      o.append(b, static_cast<std::size_t>(end - b));
      break;
    }
  }
  if (!c.flags.empty()) {
    o += " (";
    for (std::size_t i = 0; i < c.flags.size(); ++i) {
      if (i) o += ' ';
      o += c.flags[i];
    }
    o += ')';
  } else if (!c.text.empty()) {
    o += " (";
    plain(o, c.text);
    o += ')';
  }
}
inline std::string shown(const Cell& c) {
  std::string o;
  shown_into(o, c);
  return o;
}

inline std::string label(std::string k) {
  for (char& c : k)
    if (c == '_') c = ' ';
  return k;
}

inline void json_value(std::string& o, const Cell& c) {
  char b[32];
  switch (c.kind) {
    case Cell::kNone: o += "null"; break;
    case Cell::kText: json_string(o, c.text); break;
    case Cell::kNum:
    case Cell::kHex: o.append(b, static_cast<std::size_t>(std::to_chars(b, b + sizeof b, c.n).ptr - b)); break;
    case Cell::kBool: o += c.n ? "true" : "false"; break;
    case Cell::kInt:
      o.append(b, static_cast<std::size_t>(std::to_chars(b, b + sizeof b, static_cast<std::int64_t>(c.n)).ptr - b));
      break;
  }
}
// `quoted`: the key already written as `"key": ` (a table's columns are written once).
inline void json_field(std::string& o, const std::string& key, const Cell& c, const std::string* quoted = nullptr) {
  if (quoted) {
    o += *quoted;
  } else {
    json_string(o, key);
    o += ": ";
  }
  json_value(o, c);
  if (c.suffix.empty() || c.kind == Cell::kText) return;
  o += ", ";
  json_string(o, key + c.suffix);
  o += ": ";
  if (c.suffix == "_names") {
    o += '[';
    for (std::size_t i = 0; i < c.flags.size(); ++i) {
      if (i) o += ", ";
      json_string(o, c.flags[i]);
    }
    o += ']';
  } else {
    json_string(o, c.text);
  }
}

inline void print_text(std::string& o, const Report& r) {
  plain(o, r.file);
  o += '\n';
  std::size_t w = 0;
  for (const Field& f : r.facts) w = f.key.size() > w ? f.key.size() : w;
  for (const Field& f : r.facts) {
    o += "  " + label(f.key) + std::string(w - f.key.size() + 2, ' ');
    o += shown(f.value) + '\n';
  }
  auto group = [&](const Group& g) {
    o += "\n  " + label(g.key) + '\n';
    std::size_t gw = 0;
    for (const Field& f : g.fields) gw = f.key.size() > gw ? f.key.size() : gw;
    for (const Field& f : g.fields) o += "    " + label(f.key) + std::string(gw - f.key.size() + 2, ' ') + shown(f.value) + '\n';
  };
  for (const Group& g : r.groups) group(g);
  for (const Table& t : r.tables) {
    o += "\n  " + label(t.key) + " (" + std::to_string(t.rows.size()) + (t.cut ? " shown" : "") + ")\n";
    if (t.rows.empty() && !t.error) continue;
    // Every cell's text in one buffer (a table may hold a million rows), then
    // the lines padded to the widest cell of each column.
    const std::size_t ncol = t.columns.size();
    std::string buf;
    std::vector<std::uint32_t> ends;  // per cell: where its text ends in buf
    ends.reserve(t.rows.size() * ncol);
    std::vector<std::size_t> widths(ncol);
    for (std::size_t c = 0; c < ncol; ++c) widths[c] = t.columns[c].size();
    for (const auto& row : t.rows)
      for (std::size_t c = 0; c < ncol; ++c) {
        const std::size_t before = buf.size();
        if (c < row.size()) shown_into(buf, row[c]);
        if (buf.size() - before > widths[c]) widths[c] = buf.size() - before;
        ends.push_back(static_cast<std::uint32_t>(buf.size()));
      }
    auto line = [&](auto cell) {
      const std::size_t start = o.size();
      o += "   ";
      for (std::size_t c = 0; c < ncol; ++c) {
        const std::string_view v = cell(c);
        o += ' ';
        o += v;
        if (c + 1 < ncol) o.append(widths[c] - v.size(), ' ');
      }
      while (o.size() > start && o.back() == ' ') o.pop_back();
      o += '\n';
    };
    line([&](std::size_t c) { return std::string_view(t.columns[c]); });
    for (std::size_t r = 0; r < t.rows.size(); ++r)
      line([&](std::size_t c) {
        const std::size_t i = r * ncol + c;
        const std::size_t from = i ? ends[i - 1] : 0;
        return std::string_view(buf).substr(from, ends[i] - from);
      });
    if (t.error) o += "    (walk ended early: error " + std::to_string(t.error) + ": " + t.error_text + ")\n";
    if (t.cut) o += "    (stopped after " + std::to_string(t.rows.size()) + " records: --max=N to change)\n";
  }
  for (const Group& g : r.closing) group(g);
  o += '\n';
}

// One table as `"key": {"rows": [...], "cut": bool, "error": null or {...}}`.
inline void json_table(std::string& o, const Table& t) {
  json_string(o, t.key);
  o += ": {\"rows\": [";
  std::vector<std::string> quoted(t.columns.size());
  for (std::size_t c = 0; c < t.columns.size(); ++c) {
    json_string(quoted[c], t.columns[c]);
    quoted[c] += ": ";
  }
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    o += i ? ",\n    {" : "\n    {";
    for (std::size_t c = 0; c < t.columns.size() && c < t.rows[i].size(); ++c) {
      if (c) o += ", ";
      json_field(o, t.columns[c], t.rows[i][c], &quoted[c]);
    }
    o += '}';
  }
  o += t.rows.empty() ? "]" : "\n  ]";
  o += ", \"cut\": ";
  o += t.cut ? "true" : "false";
  o += ", \"error\": ";
  if (t.error) {
    o += "{\"code\": " + std::to_string(t.error) + ", \"message\": ";
    json_string(o, t.error_text);
    o += '}';
  } else {
    o += "null";
  }
  o += '}';
}

// Tables that belong to no file (the registry, the running system) as one object.
inline void print_json_tables(std::string& o, const std::string& key, const std::vector<Table>& tables) {
  json_string(o, key);
  o += ": {";
  for (std::size_t i = 0; i < tables.size(); ++i) {
    o += i ? ",\n  " : "\n  ";
    json_table(o, tables[i]);
  }
  o += '}';
}

inline void print_json(std::string& o, const Report& r) {
  o += "{\"file\": ";
  json_string(o, r.file);
  if (r.error) {
    o += ", \"error\": {\"code\": " + std::to_string(r.error) + ", \"message\": ";
    json_string(o, r.message);
    o += "}}";
    return;
  }
  for (const Field& f : r.facts) {
    o += ", ";
    json_field(o, f.key, f.value);
  }
  std::vector<const Group*> groups;
  for (const Group& g : r.groups) groups.push_back(&g);
  for (const Group& g : r.closing) groups.push_back(&g);
  for (const Group* gp : groups) {
    const Group& g = *gp;
    o += ",\n  ";
    json_string(o, g.key);
    o += ": {";
    for (std::size_t i = 0; i < g.fields.size(); ++i) {
      if (i) o += ", ";
      json_field(o, g.fields[i].key, g.fields[i].value);
    }
    o += '}';
  }
  for (const Table& t : r.tables) {
    o += ",\n  ";
    json_table(o, t);
  }
  o += '}';
}

}  // namespace kordump
