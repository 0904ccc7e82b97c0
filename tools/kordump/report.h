// kordump's model of what it prints: typed cells, groups of named fields and
// tables of records, written either as aligned text or as JSON. Portable: the
// decoders beside it and their native tests use it too.
#pragma once
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace kordump {

// Version of the JSON layout; raised whenever a key changes meaning or goes away.
inline constexpr int kSchemaVersion = 1;

// One value. Numbers stay numbers in JSON whatever the text shows (hex, a date);
// a decoded meaning travels beside the number under the key plus `suffix`.
struct Cell {
  enum Kind : std::uint8_t { kNone, kText, kNum, kHex, kBool, kInt };
  Kind kind = kNone;
  std::uint64_t n = 0;             // kInt: the two's complement of a signed value
  int digits = 0;                  // kHex: digits shown
  std::string text;                // kText: the value; numbers: the decoded meaning
  std::string suffix;              // JSON key suffix of the meaning ("_name", "_utc", "_names")
  std::vector<std::string> flags;  // names of the set bits (with suffix "_names")
  std::string shown;               // text output only: shown in place of the number
};

inline Cell none() { return {}; }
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
  c.digits = digits;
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

// Bytes of a file's text (not UTF-8): how they become UTF-8. Latin-1 by default;
// the Windows tool sets the system's ANSI code page.
inline std::string latin1(std::string_view s) {
  std::string o;
  o.reserve(s.size());
  for (unsigned char c : s) {
    if (c < 0x80) {
      o += static_cast<char>(c);
    } else {
      o += static_cast<char>(0xC0 | c >> 6);
      o += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return o;
}
inline std::string (*file_text)(std::string_view) = latin1;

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
  return o;
}

// JSON string of UTF-8 text: quotes, backslashes and control characters escaped.
inline void json_string(std::string& o, std::string_view s) {
  o += '"';
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      o += '\\';
      o += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char b[8];
      std::snprintf(b, sizeof b, "\\u%04x", c);
      o += b;
    } else {
      o += static_cast<char>(c);
    }
  }
  o += '"';
}

// Text output: control characters from a file must not reach the terminal as such.
inline void plain(std::string& o, std::string_view s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F) {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", c);
      o += b;
    } else {
      o += static_cast<char>(c);
    }
  }
}

inline std::string shown(const Cell& c) {
  std::string o;
  if (!c.shown.empty()) return c.shown;
  char b[32];
  switch (c.kind) {
    case Cell::kNone: return o;
    case Cell::kText: plain(o, c.text); return o;
    case Cell::kNum: std::snprintf(b, sizeof b, "%llu", static_cast<unsigned long long>(c.n)); o = b; break;
    case Cell::kHex: std::snprintf(b, sizeof b, "0x%0*llX", c.digits, static_cast<unsigned long long>(c.n)); o = b; break;
    case Cell::kBool: o = c.n ? "yes" : "no"; break;
    case Cell::kInt: std::snprintf(b, sizeof b, "%lld", static_cast<long long>(c.n)); o = b; break;
  }
  std::string meaning;
  if (!c.flags.empty()) {
    for (const std::string& f : c.flags) meaning += (meaning.empty() ? "" : " ") + f;
  } else {
    plain(meaning, c.text);
  }
  if (!meaning.empty()) o += " (" + meaning + ")";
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
    case Cell::kHex: std::snprintf(b, sizeof b, "%llu", static_cast<unsigned long long>(c.n)); o += b; break;
    case Cell::kBool: o += c.n ? "true" : "false"; break;
    case Cell::kInt: std::snprintf(b, sizeof b, "%lld", static_cast<long long>(c.n)); o += b; break;
  }
}
inline void json_field(std::string& o, const std::string& key, const Cell& c) {
  json_string(o, key);
  o += ": ";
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
    std::vector<std::vector<std::string>> cells;
    cells.reserve(t.rows.size());
    std::vector<std::size_t> widths(t.columns.size());
    for (std::size_t c = 0; c < t.columns.size(); ++c) widths[c] = t.columns[c].size();
    for (const auto& row : t.rows) {
      std::vector<std::string> line;
      line.reserve(row.size());
      for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c) {
        line.push_back(shown(row[c]));
        if (line.back().size() > widths[c]) widths[c] = line.back().size();
      }
      cells.push_back(std::move(line));
    }
    auto line = [&](const std::vector<std::string>& v) {
      std::string s = "   ";
      for (std::size_t c = 0; c < v.size(); ++c) {
        s += ' ';
        s += v[c];
        if (c + 1 < v.size()) s.append(widths[c] - v[c].size(), ' ');
      }
      while (!s.empty() && s.back() == ' ') s.pop_back();
      o += s + '\n';
    };
    line(t.columns);
    for (const auto& l : cells) line(l);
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
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    o += i ? ",\n    {" : "\n    {";
    for (std::size_t c = 0; c < t.columns.size() && c < t.rows[i].size(); ++c) {
      if (c) o += ", ";
      json_field(o, t.columns[c], t.rows[i][c]);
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
