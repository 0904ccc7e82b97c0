// korview's help: topics shipped beside the program as text, with an index of their
// key words and a search over their words. The file:
//
//   Topic: Opening executables          (starts a topic: its title)
//   Keys: open; Ctrl+O; command line    (index entries, separated by ';')
//   Commands: 701 702                   (menu commands the topic explains)
//   Any number of lines of text, the topic's body, up to the next "Topic:".
//
// Lines before the first topic and lines starting with '#' are comments.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/korview/core/doc_text.h"

namespace korview {

struct HelpTopic {
  std::string title;
  std::vector<std::string> keys;
  std::vector<std::uint32_t> commands;
  std::string body;  // lines joined by CR LF
  bool operator==(const HelpTopic&) const = default;
};

struct HelpFile {
  std::vector<HelpTopic> topics;
  bool operator==(const HelpFile&) const = default;
};

inline constexpr std::size_t kMaxHelpTopics = 1024;
inline constexpr std::size_t kMaxHelpBytes = 4u << 20;

// Reads `text` into `out`; on any fault `out` is left as it was and the result says
// what and where (a title or key longer than a line allows, a command that is not a
// number, a topic given twice, a file without topics).
doc::Result parse_help(std::string_view text, HelpFile& out);

struct IndexEntry {
  std::string key;
  std::size_t topic;
  bool operator==(const IndexEntry&) const = default;
};
// Every key and every title with its topic, in alphabetical order regardless of case.
std::vector<IndexEntry> help_index(const HelpFile& h);
// The first index entry at or after `typed` in that order (what the index's edit box
// jumps to), or the index's size when none follows.
std::size_t index_position(const std::vector<IndexEntry>& index, std::string_view typed);
// The topics that hold every word of `query` (letters and digits, any case) in their
// title, keys or body, best first: a word in the title counts most, then in a key,
// then each time it is in the body; ties keep the file's order. No words: nothing.
std::vector<std::size_t> search_help(const HelpFile& h, std::string_view query);
// The topic that explains command `id`, or the number of topics when none does.
std::size_t topic_of_command(const HelpFile& h, std::uint32_t id);
// The topic titled `title` (any case), or the number of topics.
std::size_t topic_titled(const HelpFile& h, std::string_view title);

}  // namespace korview
