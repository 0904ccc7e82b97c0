#include "tools/korview/core/doc_text.h"

namespace korview::doc {

std::string Result::message() const {
  if (ok) return std::string();
  return line ? "line " + std::to_string(line) + ": " + what : what;
}

bool LineReader::next(std::string_view& line) {
  if (pos_ >= text_.size()) return false;
  const std::size_t end = text_.find('\n', pos_);
  const std::size_t stop = end == std::string_view::npos ? text_.size() : end;
  line = text_.substr(pos_, stop - pos_);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  pos_ = end == std::string_view::npos ? text_.size() : end + 1;
  ++line_no_;
  return true;
}

bool LineReader::next_filled(std::string_view& line) {
  while (next(line))
    if (line.find_first_not_of(" \t") != std::string_view::npos) return true;
  return false;
}

bool split_field(std::string_view line, std::string_view& key, std::string_view& value) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  key = line.substr(0, colon);
  value = line.substr(colon + 1);
  if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  return true;
}

bool parse_u32(std::string_view s, std::uint32_t& out) {
  unsigned base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  if (s.empty() || s.size() > 10) return false;
  std::uint64_t v = 0;
  for (char c : s) {
    unsigned d;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else return false;
    v = v * base + d;
    if (v > 0xFFFFFFFFu) return false;
  }
  out = static_cast<std::uint32_t>(v);
  return true;
}

bool plain_text(std::string_view s, std::size_t max) {
  if (s.size() > max) return false;
  for (char c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

Result check_lines(std::string_view text) {
  LineReader in(text);
  std::string_view line;
  while (in.next(line)) {
    if (line.size() > kMaxLine) return Result::fail(in.line_no(), "the line is longer than " + std::to_string(kMaxLine) + " characters");
    if (line.find('\0') != std::string_view::npos) return Result::fail(in.line_no(), "the line holds a NUL byte");
  }
  return Result{};
}

Result read_header(LineReader& in, std::string_view title, std::uint32_t newest, std::uint32_t& version) {
  std::string_view line;
  if (!in.next(line) || line != title)
    return Result::fail(in.line_no() ? in.line_no() : 1, "not a document of this kind: the first line is not \"" +
                                                             std::string(title) + "\"");
  std::string_view key, value;
  if (!in.next(line) || !split_field(line, key, value) || key != "Version")
    return Result::fail(in.line_no(), "the \"Version:\" line is missing");
  std::uint32_t v = 0;
  if (!parse_u32(value, v) || v == 0) return Result::fail(in.line_no(), "the version is not a number from 1");
  if (v > newest)
    return Result::fail(in.line_no(), "written by a newer version of the program (document version " +
                                          std::to_string(v) + ", this one reads up to " + std::to_string(newest) + ")");
  version = v;
  return Result{};
}

Result read_fields(LineReader& in,
                   const std::function<Result(std::string_view key, std::string_view value, std::size_t line)>& field) {
  std::string_view line, key, value;
  bool ended = false;
  while (in.next_filled(line)) {
    if (ended) return Result::fail(in.line_no(), "text after \"End\"");
    if (line == "End") {
      ended = true;
      continue;
    }
    if (!split_field(line, key, value)) return Result::fail(in.line_no(), "not a \"Key: value\" line");
    if (Result r = field(key, value, in.line_no()); !r.ok) return r;
  }
  if (!ended) return Result::fail(0, "the document is incomplete: its \"End\" line is missing");
  return Result{};
}

}  // namespace korview::doc
