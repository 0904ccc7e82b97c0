#include "tools/korview/core/help.h"

#include <algorithm>
#include <cctype>

namespace korview {
namespace {

using doc::Result;

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }
bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

std::string lowered(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = lower(c);
  return r;
}

bool less_nocase(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return lower(x) < lower(y); });
}

std::string_view trimmed(std::string_view s) {
  const std::size_t b = s.find_first_not_of(" \t");
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// The lower-case words (runs of letters and digits) of `s`.
std::vector<std::string> words_of(std::string_view s) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && !word_char(s[i])) ++i;
    const std::size_t b = i;
    while (i < s.size() && word_char(s[i])) ++i;
    if (i > b) out.push_back(lowered(s.substr(b, i - b)));
  }
  return out;
}

std::size_t count_of(const std::vector<std::string>& words, const std::string& w) {
  return static_cast<std::size_t>(std::count(words.begin(), words.end(), w));
}

}  // namespace

doc::Result parse_help(std::string_view text, HelpFile& out) {
  if (text.size() > kMaxHelpBytes) return Result::fail(0, "the help is longer than allowed");
  if (Result r = doc::check_lines(text); !r.ok) return r;
  doc::LineReader in(text);
  HelpFile h;
  std::string_view line;
  bool head = false;  // still in the topic's Keys and Commands lines
  while (in.next(line)) {
    const std::size_t n = in.line_no();
    if (!line.empty() && line[0] == '#') continue;
    std::string_view key, value;
    const bool field = doc::split_field(line, key, value);
    if (field && key == "Topic") {
      const std::string_view title = trimmed(value);
      if (title.empty() || !doc::plain_text(title, 200)) return Result::fail(n, "the topic has no title or a bad one");
      if (topic_titled(h, title) != h.topics.size())
        return Result::fail(n, "the topic \"" + std::string(title) + "\" is given twice");
      if (h.topics.size() == kMaxHelpTopics) return Result::fail(n, "more topics than allowed");
      h.topics.push_back(HelpTopic{std::string(title), {}, {}, {}});
      head = true;
      continue;
    }
    if (h.topics.empty()) continue;  // a preamble
    HelpTopic& t = h.topics.back();
    if (head && field && key == "Keys") {
      std::size_t p = 0;
      while (p <= value.size()) {
        const std::size_t e = std::min(value.find(';', p), value.size());
        const std::string_view k = trimmed(value.substr(p, e - p));
        if (k.empty() || !doc::plain_text(k, 200)) return Result::fail(n, "an empty or bad key");
        t.keys.emplace_back(k);
        p = e + 1;
      }
      continue;
    }
    if (head && field && key == "Commands") {
      std::size_t p = 0;
      bool any = false;
      while (p < value.size()) {
        if (value[p] == ' ') {
          ++p;
          continue;
        }
        const std::size_t e = std::min(value.find(' ', p), value.size());
        std::uint32_t id = 0;
        if (!doc::parse_u32(value.substr(p, e - p), id) || id > 0xFFFF)
          return Result::fail(n, "a command is not a number up to 65535");
        t.commands.push_back(id);
        any = true;
        p = e;
      }
      if (!any) return Result::fail(n, "no commands are named");
      continue;
    }
    head = false;
    if (!doc::plain_text(line, doc::kMaxLine) && line.find('\t') == std::string_view::npos)
      return Result::fail(n, "the line holds control characters");
    if (!t.body.empty() || !trimmed(line).empty()) t.body += std::string(line) + "\r\n";
  }
  if (h.topics.empty()) return Result::fail(0, "the help has no topics");
  // Blank lines between topics belong to none.
  for (HelpTopic& t : h.topics)
    while (t.body.size() >= 2) {
      const std::size_t prev = t.body.size() > 2 ? t.body.rfind("\r\n", t.body.size() - 3) : std::string::npos;
      const std::size_t from = prev == std::string::npos ? 0 : prev + 2;
      if (!trimmed(std::string_view(t.body).substr(from, t.body.size() - 2 - from)).empty()) break;
      t.body.erase(from);
    }
  out = std::move(h);
  return Result{};
}

std::vector<IndexEntry> help_index(const HelpFile& h) {
  std::vector<IndexEntry> out;
  for (std::size_t i = 0; i < h.topics.size(); ++i) {
    out.push_back(IndexEntry{h.topics[i].title, i});
    for (const std::string& k : h.topics[i].keys) out.push_back(IndexEntry{k, i});
  }
  std::stable_sort(out.begin(), out.end(), [](const IndexEntry& a, const IndexEntry& b) { return less_nocase(a.key, b.key); });
  // One entry per key and topic: a title that is also one of its keys is listed once.
  out.erase(std::unique(out.begin(), out.end(),
                        [](const IndexEntry& a, const IndexEntry& b) {
                          return a.topic == b.topic && lowered(a.key) == lowered(b.key);
                        }),
            out.end());
  return out;
}

std::size_t index_position(const std::vector<IndexEntry>& index, std::string_view typed) {
  const std::string_view t = trimmed(typed);
  const auto it = std::lower_bound(index.begin(), index.end(), t,
                                   [](const IndexEntry& e, std::string_view v) { return less_nocase(e.key, v); });
  return static_cast<std::size_t>(it - index.begin());
}

std::vector<std::size_t> search_help(const HelpFile& h, std::string_view query) {
  std::vector<std::string> wanted = words_of(query);
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  std::vector<std::pair<std::size_t, std::size_t>> scored;  // score, topic
  if (wanted.empty()) return {};
  for (std::size_t i = 0; i < h.topics.size(); ++i) {
    const HelpTopic& t = h.topics[i];
    const std::vector<std::string> title = words_of(t.title), body = words_of(t.body);
    std::vector<std::string> keys;
    for (const std::string& k : t.keys)
      for (std::string& w : words_of(k)) keys.push_back(std::move(w));
    std::size_t score = 0;
    bool all = true;
    for (const std::string& w : wanted) {
      const std::size_t s = 100 * count_of(title, w) + 10 * count_of(keys, w) + count_of(body, w);
      if (!s) {
        all = false;
        break;
      }
      score += s;
    }
    if (all) scored.emplace_back(score, i);
  }
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<std::size_t> out;
  for (const auto& s : scored) out.push_back(s.second);
  return out;
}

std::size_t topic_of_command(const HelpFile& h, std::uint32_t id) {
  for (std::size_t i = 0; i < h.topics.size(); ++i)
    if (std::find(h.topics[i].commands.begin(), h.topics[i].commands.end(), id) != h.topics[i].commands.end()) return i;
  return h.topics.size();
}

std::size_t topic_titled(const HelpFile& h, std::string_view title) {
  const std::string t = lowered(title);
  for (std::size_t i = 0; i < h.topics.size(); ++i)
    if (lowered(h.topics[i].title) == t) return i;
  return h.topics.size();
}

}  // namespace korview
