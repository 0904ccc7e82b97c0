// A cell's text form and its JSON form, written over any sink: escapes, numbers
// in decimal and hexadecimal, flags and meanings, JSON keys.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "tools/kordump/report/cell.h"
#include "tools/kordump/report/sink.h"

namespace kordump {

// The runs of `s` that need no escape go in whole, each byte between them as
// `escape` writes it.
template <class Out, class Escape>
void escaped(Out& o, std::string_view s, bool quotes, Escape escape) {
  for (std::size_t at = 0; at < s.size();) {
    const std::size_t end = clean_run(s, at, quotes);
    o.put(s.substr(at, end - at));
    if (end == s.size()) break;
    escape(static_cast<unsigned char>(s[end]));
    at = end + 1;
  }
}

// UTF-8 text inside a JSON string: quotes, backslashes and control characters escaped.
template <class Out>
void json_escaped_all(Out& o, std::string_view s) {
  escaped(o, s, true, [&o](unsigned char c) {
    if (c == '"' || c == '\\') {
      o.put('\\');
      o.put(static_cast<char>(c));
    } else {
      static const char kDigits[] = "0123456789abcdef";
      const char b[6] = {'\\', 'u', '0', '0', kDigits[c >> 4], kDigits[c & 0xF]};
      o.put(std::string_view(b, 6));
    }
  });
}
// `clean`: known to hold nothing to escape.
template <class Out>
void json_escaped(Out& o, std::string_view s, bool clean = false) {
  if (clean || s.empty()) o.put(s);
  else json_escaped_all(o, s);
}
// JSON string of UTF-8 text.
template <class Out>
void json_string(Out& o, std::string_view s, bool clean = false) {
  o.put('"');
  json_escaped(o, s, clean);
  o.put('"');
}

// Text output: control characters from a file must not reach the terminal as such.
template <class Out>
void plain_all(Out& o, std::string_view s) {
  escaped(o, s, false, [&o](unsigned char c) {
    static const char kDigits[] = "0123456789ABCDEF";
    const char b[4] = {'\\', 'x', kDigits[c >> 4], kDigits[c & 0xF]};
    o.put(std::string_view(b, 4));
  });
}
// `clean`: known to hold nothing to escape.
template <class Out>
void plain(Out& o, std::string_view s, bool clean = false) {
  if (clean || s.empty()) o.put(s);
  else plain_all(o, s);
}


inline std::size_t decimal_digits(std::uint64_t v) {
  std::size_t n = 1;
  for (; v >= 100; v /= 100) n += 2;
  return n + (v >= 10);
}
// A number in decimal, two digits at a time, written where it goes; only
// counted for a Counter.
template <class Out>
void decimal(Out& o, std::uint64_t v, bool negative = false) {
  const std::size_t n = decimal_digits(v) + negative;
  if constexpr (std::is_same_v<Out, Counter>) {
    o.n += n;
  } else {
    static const char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char* const start = o.take(n);
    char* p = start + n;
    for (; v >= 100; v /= 100) {
      p -= 2;
      std::memcpy(p, kPairs + 2 * (v % 100), 2);
    }
    if (v >= 10) {
      p -= 2;
      std::memcpy(p, kPairs + 2 * v, 2);
    } else {
      *--p = static_cast<char>('0' + v);
    }
    if (negative) *start = '-';
  }
}
template <class Out>
void signed_decimal(Out& o, std::uint64_t twos) {
  const bool negative = twos >> 63;
  decimal(o, negative ? ~twos + 1 : twos, negative);
}

// The text form of a cell.
template <class Out>
[[gnu::always_inline]] inline void shown_to(Out& o, const CellView& c) {
  if (!c.shown.empty()) {
    o.put(c.shown);
    return;
  }
  switch (c.kind) {
    case Cell::kNone: return;
    case Cell::kText: plain(o, c.text, c.clean); return;
    case Cell::kNum: decimal(o, c.n); break;
    case Cell::kHex: {
      static const char kDigits[] = "0123456789ABCDEF";
      int n = (std::bit_width(c.n) + 3) / 4;
      if (n < c.digits) n = c.digits;
      if (n == 0) n = 1;
      if constexpr (std::is_same_v<Out, Counter>) {
        o.n += 2 + static_cast<std::size_t>(n);
      } else {
        char* const b = o.take(2 + static_cast<std::size_t>(n));
        b[0] = '0';
        b[1] = 'x';
        std::uint64_t v = c.n;
        for (char* q = b + 2 + n; q > b + 2; v >>= 4) *--q = kDigits[v & 0xF];
      }
      break;
    }
    case Cell::kBool: o.put(c.n ? "yes" : "no"); break;
    case Cell::kInt: signed_decimal(o, c.n); break;
  }
  if (!c.flags.empty()) {
    o.put(" (");
    bool first = true;
    for (std::string_view f : c.flags) {
      if (!first) o.put(' ');
      first = false;
      o.put(f);
    }
    o.put(')');
  } else if (!c.text.empty()) {
    o.put(" (");
    plain(o, c.text, c.clean);
    o.put(')');
  }
}



template <class Out>
[[gnu::always_inline]] inline void json_value(Out& o, const CellView& c) {
  switch (c.kind) {
    case Cell::kNone: o.put("null"); break;
    case Cell::kText: json_string(o, c.text, c.clean); break;
    case Cell::kNum:
    case Cell::kHex: decimal(o, c.n); break;
    case Cell::kBool: o.put(c.n ? "true" : "false"); break;
    case Cell::kInt: signed_decimal(o, c.n); break;
  }
}
// `quoted`: the key already written as `"key": ` (a table's columns are written once).
template <class Out>
[[gnu::always_inline]] inline void json_field(Out& o, std::string_view key, const CellView& c, const std::string* quoted = nullptr) {
  if (quoted) {
    o.put(*quoted);
  } else {
    json_string(o, key);
    o.put(": ");
  }
  json_value(o, c);
  if (c.suffix.empty() || c.kind == Cell::kText) return;
  o.put(", \"");
  json_escaped(o, key);
  json_escaped(o, c.suffix.s);
  o.put("\": ");
  if (c.suffix == "_names") {
    o.put('[');
    bool first = true;
    for (std::string_view f : c.flags) {
      if (!first) o.put(", ");
      first = false;
      json_string(o, f);
    }
    o.put(']');
  } else {
    json_string(o, c.text, c.clean);
  }
}


// JSON string of UTF-8 text, appended.
void json_string(std::string& o, std::string_view s);
// Text output of `s`, escaped, appended.
void plain(std::string& o, std::string_view s);
// An error code as the text output shows it: in hexadecimal, with its name where it
// is one the suite or the platform gives here ("0x20000001 KOR_ERROR_NOT_EXECUTABLE").
std::string error_code(std::uint32_t code);
// The text form of a cell, appended or as a text of its own.
void shown_into(std::string& o, const CellView& c);
std::string shown(const CellView& c);
// A key as a text label: "virtual_size" -> "virtual size".
std::string label(std::string k);
// `"key": value` (and its meaning's key beside it), appended.
void json_field(std::string& o, std::string_view key, const CellView& c);

}  // namespace kordump
