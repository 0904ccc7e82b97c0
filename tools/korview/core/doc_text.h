// The text of korview's documents, shared by explorer and monitor documents: a title
// line, "Version: N", then "Key: value" lines and a closing "End". Reading one is
// reading untrusted input: every read is bounded by the text given, every count and
// length by a stated limit, and the first fault is reported with its line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace korview::doc {

// The outcome of reading a document: ok, or the first fault and its line (1-based,
// 0 when it concerns the whole text).
struct Result {
  bool ok = true;
  std::size_t line = 0;
  std::string what;

  static Result fail(std::size_t line, std::string what) { return Result{false, line, std::move(what)}; }
  // "line N: what", or the bare text for a fault of the whole.
  std::string message() const;
};

// Longest line a document may hold (a path with its key fits several times).
constexpr std::size_t kMaxLine = 2048;
// Longest path or name a document may hold (what the platform's paths hold).
constexpr std::size_t kMaxPathChars = 259;

// Lines of `text`, ended by LF or CR LF (the last may lack its end).
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}
  // The next line without its end; false at the end of the text.
  bool next(std::string_view& line);
  // Like next, skipping blank lines.
  bool next_filled(std::string_view& line);
  std::size_t line_no() const { return line_no_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0, line_no_ = 0;
};

// "Key: value" -> key and value (value without the one blank after the colon).
bool split_field(std::string_view line, std::string_view& key, std::string_view& value);
// A decimal number, or hexadecimal after "0x", that fits 32 bits.
bool parse_u32(std::string_view s, std::uint32_t& out);
// No control characters and at most `max` characters.
bool plain_text(std::string_view s, std::size_t max);
// The title line, then "Version: N" with 1 <= N <= `newest`; `version` set on success.
Result read_header(LineReader& in, std::string_view title, std::uint32_t newest, std::uint32_t& version);
// Every line is checked for length and NUL bytes before anything else reads it.
Result check_lines(std::string_view text);
// The "Key: value" lines up to the closing "End" (blank lines skipped, nothing after
// it), each handed to `field` with its line number; the first fault ends the reading.
Result read_fields(LineReader& in,
                   const std::function<Result(std::string_view key, std::string_view value, std::size_t line)>& field);

}  // namespace korview::doc
