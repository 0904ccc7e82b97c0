// Where printed text goes, and how large outputs are handed on as they are made.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "tools/kordump/report/text.h"

namespace kordump {

// Where printed text goes. Every printer is written once over a sink with
// put(char) and put(string_view):
// - StringSink appends to a text;
// - Counter only counts the bytes (a column's width);
// - Writer writes through a pointer into a text it grows in large steps, for the
//   rows of large tables: no call and no capacity check per character.
struct StringSink {
  std::string& o;
  void put(char c) { o += c; }
  void put(std::string_view s) { o.append(s.data(), s.size()); }
  // `n` more bytes for the caller to fill.
  char* take(std::size_t n) {
    o.resize(o.size() + n);
    return o.data() + o.size() - n;
  }
};
struct Counter {
  std::size_t n = 0;
  void put(char) { ++n; }
  void put(std::string_view s) { n += s.size(); }
};
// Large outputs can be handed on in blocks as they are made: whenever a table's
// rows have taken the text past kDrainBlock bytes, `drain` is given all of it
// (to write out), and the text is then written over from its start.
using Drain = std::function<void(std::string_view)>;
inline constexpr std::size_t kDrainBlock = 1 << 18;

class Writer {
public:
  explicit Writer(std::string& o) : o_(o), at_(o.size()) { attach(); }
  ~Writer() { o_.resize(at()); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;
  void put(char c) {
    if (p_ == end_) grow(1);
    *p_++ = c;
  }
  void put(std::string_view s) {
    const std::size_t n = s.size();
    if (static_cast<std::size_t>(end_ - p_) < n) grow(n);
    copy_bytes(p_, s.data(), n);
    p_ += n;
  }
  // `n` more bytes for the caller to fill.
  char* take(std::size_t n) {
    if (static_cast<std::size_t>(end_ - p_) < n) grow(n);
    p_ += n;
    return p_ - n;
  }
  // Room for `n` more bytes, written by the caller at the pointer given; then
  // advance() by as many as it wrote.
  char* room(std::size_t n) {
    if (static_cast<std::size_t>(end_ - p_) < n) grow(n);
    return p_;
  }
  void advance(std::size_t n) { p_ += n; }
  void fill(std::size_t n, char c) {
    if (static_cast<std::size_t>(end_ - p_) < n) grow(n);
    if (n <= 16) {
      for (std::size_t i = 0; i < n; ++i) p_[i] = c;
    } else {
      std::memset(p_, c, n);
    }
    p_ += n;
  }
  // Where the next byte goes, counted from the start of the text.
  std::size_t at() const { return static_cast<std::size_t>(p_ - o_.data()); }
  // Takes back the blanks written since `from`.
  void trim_blanks(std::size_t from) {
    while (at() > from && p_[-1] == ' ') --p_;
  }
  // Between rows: the text so far to `drain`, once it is large enough.
  void drain_if(const Drain* drain) {
    if (!drain || at() < kDrainBlock) return;
    (*drain)(std::string_view(o_.data(), at()));
    p_ = o_.data();  // the text keeps its length: nothing is filled again
  }

private:
  static constexpr std::size_t kStep = 1 << 16;
  void attach() {
    p_ = o_.data() + at_;
    end_ = o_.data() + o_.size();
  }
  // The text is made longer a step at a time (its capacity doubling as it
  // must), and cut back to what was written at the end.
  void grow(std::size_t n);
  std::string& o_;
  std::size_t at_;
  char* p_ = nullptr;
  char* end_ = nullptr;
};

}  // namespace kordump
