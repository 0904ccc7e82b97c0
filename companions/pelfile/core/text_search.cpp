/*
 * Looks for needles prepared once in the constructor; feed joins the saved tail to each new block,
 * so blocks must arrive in stream order, and a hit is final.
 */
#include "companions/pelfile/core/text_search.h"

#include <algorithm>

namespace pel {
namespace {
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
}  // namespace

TextSearch::TextSearch(std::string_view text, bool match_case, bool wide) : fold_(!match_case) {
  std::string narrow(text);
  if (fold_) std::transform(narrow.begin(), narrow.end(), narrow.begin(), lower);
  if (!narrow.empty()) {
    if (wide) {
      std::string w;
      for (char c : narrow) {
        w += c;
        w += '\0';
      }
      needles_.push_back(std::move(w));
    }
    needles_.push_back(std::move(narrow));
  }
  // An empty text adds no needle, so size() - 1 cannot wrap. For "abc" with wide, the longer
  // needle has 6 bytes and keep_ is 5.
  for (const auto& n : needles_) keep_ = std::max(keep_, n.size() - 1);
}

bool TextSearch::feed(const std::uint8_t* data, std::size_t n) {
  if (found_ || needles_.empty()) return found_;
  std::string window = carry_;
  window.append(reinterpret_cast<const char*>(data), n);
  // The carried bytes were folded with their own block.
  if (fold_) std::transform(window.begin() + carry_.size(), window.end(), window.begin() + carry_.size(), lower);
  for (const auto& needle : needles_) {
    if (window.find(needle) != std::string::npos) {
      found_ = true;
      return true;
    }
  }
  carry_ = window.size() > keep_ ? window.substr(window.size() - keep_) : window;
  return false;
}
}  // namespace pel
