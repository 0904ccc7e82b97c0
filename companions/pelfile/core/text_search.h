// Finds a text in a byte stream that arrives in blocks, also across block edges.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pel {
class TextSearch {
public:
  // match_case false folds the ASCII letters; wide also looks for the UTF-16LE form.
  TextSearch(std::string_view text, bool match_case, bool wide);
  // Feeds the next block; returns found().
  bool feed(const std::uint8_t* data, std::size_t n);
  bool found() const { return found_; }

private:
  std::vector<std::string> needles_;
  std::string carry_;  // the last (longest needle - 1) bytes seen, folded
  std::size_t keep_ = 0;
  bool fold_ = false;
  bool found_ = false;
};
}  // namespace pel
