// A strict reader of JSON documents for the tool tests: the whole text must be one
// value (RFC 8259 grammar), or parse() fails. Numbers keep their text and a double.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/kordump/report.h"

namespace kortest {
// Turns JSON text into a tree of values by recursive descent: value() looks at the next character
// and hands over to the reader for that kind, calling itself for nested values, while all of them
// move one shared position forward. Looking up a missing member or item gives a null value instead
// of failing, so lookups can be chained without checks. A failed parse may leave the result partly
// filled, and where() then tells how far reading got.
struct Json {
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool b = false;
  double number = 0;
  std::string str;  // kString: the text (UTF-8); kNumber: the number as written
  std::vector<Json> items;
  // Kept in document order. A repeated key is kept too, and lookups find the first one.
  std::vector<std::pair<std::string, Json>> members;

  bool is_null() const { return kind == kNull; }
  // The member `key` of an object; a null value when there is none.
  const Json& operator[](const std::string& key) const {
    for (const auto& m : members)
      if (m.first == key) return m.second;
    // Static, so the returned reference stays valid after the call.
    static const Json none;
    return none;
  }
  bool has(const std::string& key) const {
    for (const auto& m : members)
      if (m.first == key) return true;
    return false;
  }
  const Json& operator[](std::size_t i) const {
    static const Json none;
    return i < items.size() ? items[i] : none;
  }
  // Cuts off any fraction. A value that is not a number gives 0, so check the kind where 0 would
  // be a plausible answer.
  long long integer() const { return static_cast<long long>(number); }
};

class JsonReader {
public:
  explicit JsonReader(const std::string& s) : s_(s) {}
  // Pass a fresh Json: text, items and members are appended to what is already there.
  bool parse(Json& out) {
    at_ = 0;
    if (!value(out, 0)) return false;
    blanks();
    // Anything but blanks after the value makes the whole text invalid.
    return at_ == s_.size();
  }
  std::size_t where() const { return at_; }

private:
  void blanks() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r')) ++at_;
  }
  // The position moves only on a full match, so the next word can be tried from the same place.
  bool word(const char* w) {
    const std::string t = w;
    if (s_.compare(at_, t.size(), t) != 0) return false;
    at_ += t.size();
    return true;
  }
  bool hex4(unsigned& v) {
    // Checked once here, so the loop can read four characters without testing for the end.
    if (at_ + 4 > s_.size()) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = s_[at_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
      else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
      else return false;
    }
    return true;
  }
  bool string(std::string& o) {
    if (at_ >= s_.size() || s_[at_] != '"') return false;
    ++at_;
    while (at_ < s_.size()) {
      const unsigned char c = static_cast<unsigned char>(s_[at_++]);
      if (c == '"') return true;
      if (c < 0x20) return false;  // control characters must be escaped
      if (c != '\\') {
        o += static_cast<char>(c);
        continue;
      }
      if (at_ >= s_.size()) return false;
      const char e = s_[at_++];
      switch (e) {
        case '"': o += '"'; break;
        case '\\': o += '\\'; break;
        case '/': o += '/'; break;
        case 'b': o += '\b'; break;
        case 'f': o += '\f'; break;
        case 'n': o += '\n'; break;
        case 'r': o += '\r'; break;
        case 't': o += '\t'; break;
        case 'u': {
          unsigned v = 0;
          if (!hex4(v)) return false;
          if (v >= 0xD800 && v < 0xDC00 && s_.compare(at_, 2, "\\u") == 0) {
            at_ += 2;
            unsigned lo = 0;
            if (!hex4(lo) || lo < 0xDC00 || lo >= 0xE000) return false;
            // Joins a surrogate pair: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            v = 0x10000 + ((v - 0xD800) << 10) + (lo - 0xDC00);
          }
          kordump::append_utf8(o, v);
          break;
        }
        default: return false;
      }
    }
    return false;
  }
  bool digits() {
    const std::size_t from = at_;
    while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
    // At least one digit is required, which is why "1." and "1e" are refused.
    return at_ > from;
  }
  bool number(Json& out) {
    const std::size_t from = at_;
    if (at_ < s_.size() && s_[at_] == '-') ++at_;
    // A leading zero stands alone: "012" stops after the 0, and the unread "12" then fails in the
    // caller.
    if (at_ < s_.size() && s_[at_] == '0') ++at_;
    else if (!digits()) return false;
    if (at_ < s_.size() && s_[at_] == '.') {
      ++at_;
      if (!digits()) return false;
    }
    if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
      ++at_;
      if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-')) ++at_;
      if (!digits()) return false;
    }
    out.kind = Json::kNumber;
    out.str = s_.substr(from, at_ - from);
    out.number = std::strtod(out.str.c_str(), nullptr);
    return true;
  }
  bool value(Json& out, int depth) {
    // Bounds the recursion, and so the stack. The outermost value has depth 0, so 65 levels are
    // accepted and the next one fails.
    if (depth > 64) return false;
    blanks();
    if (at_ >= s_.size()) return false;
    const char c = s_[at_];
    if (c == '{') {
      ++at_;
      out.kind = Json::kObject;
      blanks();
      // The only place where an object may close without a member; after a comma the loop demands
      // a key, so a trailing comma fails.
      if (at_ < s_.size() && s_[at_] == '}') return ++at_, true;
      for (;;) {
        blanks();
        std::string key;
        if (!string(key)) return false;
        blanks();
        if (at_ >= s_.size() || s_[at_++] != ':') return false;
        Json v;
        if (!value(v, depth + 1)) return false;
        out.members.emplace_back(std::move(key), std::move(v));
        blanks();
        if (at_ >= s_.size()) return false;
        if (s_[at_] == ',') {
          ++at_;
          continue;
        }
        return s_[at_++] == '}';
      }
    }
    if (c == '[') {
      ++at_;
      out.kind = Json::kArray;
      blanks();
      // As with objects, "[]" is accepted here, but "[1,]" fails because a value must follow the
      // comma.
      if (at_ < s_.size() && s_[at_] == ']') return ++at_, true;
      for (;;) {
        Json v;
        if (!value(v, depth + 1)) return false;
        out.items.push_back(std::move(v));
        blanks();
        if (at_ >= s_.size()) return false;
        if (s_[at_] == ',') {
          ++at_;
          continue;
        }
        return s_[at_++] == ']';
      }
    }
    if (c == '"') {
      out.kind = Json::kString;
      return string(out.str);
    }
    if (word("true")) return out.kind = Json::kBool, out.b = true, true;
    if (word("false")) return out.kind = Json::kBool, out.b = false, true;
    if (word("null")) return out.kind = Json::kNull, true;
    return number(out);
  }
  // A reference, not a copy: the text must outlive the reader.
  const std::string& s_;
  std::size_t at_ = 0;
};

inline bool parse_json(const std::string& text, Json& out) { return JsonReader(text).parse(out); }
}  // namespace kortest
