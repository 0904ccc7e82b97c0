// The help: topics read from their text, the index in order, the search ranked, and
// the help that ships with the program explaining every command of the menus.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "native/korview/refused.h"
#include "tools/korview/core/help.h"

namespace {

using korview::HelpFile;
using korview::parse_help;

// The tests below rest on the exact words here. Topics are numbered 0 to 2 in this order, "file"
// occurs three times in the body of topic 1 and twice in that of topic 0, and "files" stands only
// in a title. Rewording a body can change the search ranks.
const char kSample[] =
    "# comment before the topics\n"
    "preamble text\n"
    "Topic: Opening files\n"
    "Keys: open; Ctrl+O ;command line\n"
    "Commands: 701 702\n"
    "Open asks for a file.\n"
    "\n"
    "A file opens in a new explorer.\n"
    "\n"
    "\n"
    "Topic: Monitors\n"
    "Keys: snapshot\n"
    "Commands: 700\n"
    "A monitor takes snapshots of every file that runs: file after file.\n"
    "Topic: Using help\n"
    "The Contents, Index and Search pages.\n";

// Reads the sample afresh for each caller. The check is an EXPECT because the fatal ASSERT form
// returns without a value and can't be used in a function that returns one.
HelpFile sample() {
  HelpFile h;
  const auto r = parse_help(kSample, h);
  EXPECT_TRUE(r.ok) << r.message();
  return h;
}

TEST(Help, TopicsAreReadWithKeysCommandsAndBody) {
  const HelpFile h = sample();
  ASSERT_EQ(h.topics.size(), 3u);
  EXPECT_EQ(h.topics[0].title, "Opening files");
  // Keys are split at semicolons and trimmed at both ends, while the space inside "command line"
  // stays.
  EXPECT_EQ(h.topics[0].keys, (std::vector<std::string>{"open", "Ctrl+O", "command line"}));
  EXPECT_EQ(h.topics[0].commands, (std::vector<std::uint32_t>{701, 702}));
  // A blank line between paragraphs is kept, the blank lines before the next topic are dropped,
  // and LF in the source becomes CRLF in the body.
  EXPECT_EQ(h.topics[0].body, "Open asks for a file.\r\n\r\nA file opens in a new explorer.\r\n");
  EXPECT_EQ(h.topics[2].body, "The Contents, Index and Search pages.\r\n");
  EXPECT_EQ(korview::topic_of_command(h, 702), 0u);
  EXPECT_EQ(korview::topic_of_command(h, 700), 1u);
  // A command without a topic gives the number of topics, here 3, so a caller must compare the
  // result with the size before using it as an index.
  EXPECT_EQ(korview::topic_of_command(h, 999), 3u);
  EXPECT_EQ(korview::topic_titled(h, "using HELP"), 2u);
}

TEST(Help, TheIndexIsInOrderAndFindsWhatIsTyped) {
  const HelpFile h = sample();
  const auto index = korview::help_index(h);
  std::vector<std::string> keys;
  for (const auto& e : index) keys.push_back(e.key);
  // Seven entries come from three titles and four keys in one list. The order ignores case: a
  // plain byte order would put "Ctrl+O" and the capitalised titles before "command line".
  EXPECT_EQ(keys, (std::vector<std::string>{"command line", "Ctrl+O", "Monitors", "open", "Opening files", "snapshot",
                                            "Using help"}));
  EXPECT_EQ(index[korview::index_position(index, "ctr")].key, "Ctrl+O");
  // "OPENI" passes over the shorter key "open" and lands on "Opening files", whatever the case
  // typed.
  EXPECT_EQ(index[korview::index_position(index, "OPENI")].key, "Opening files");
  EXPECT_EQ(index[korview::index_position(index, "")].key, "command line");
  // Text beyond the last key gives the size of the index, which is not a valid position, so it is
  // compared here and not used to look up an entry.
  EXPECT_EQ(korview::index_position(index, "zzz"), index.size());
}

TEST(Help, SearchFindsTopicsHoldingEveryWordBestFirst) {
  const HelpFile h = sample();
  // The expected topics are listed in rank order, so a right set in the wrong order fails too.
  struct Case {
    const char* query;
    std::vector<std::size_t> topics;
  } cases[] = {
      {"file", {1, 0}},           // three times in the body beats the title's "files"
      {"FILES", {0}},             // a title word counts most
      {"open file", {0}},         // every word must be there
      {"snapshot", {1}},          // a key
      {"  ,;  ", {}},             // no words: nothing
      {"open nothing", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(korview::search_help(h, c.query), c.topics) << c.query;
}

TEST(Help, DamagedHelpIsRefusedWithItsLine) {
  // Titles that differ only in case count as the same. The number 70000 is all digits and still
  // refused, so command numbers have an upper limit and not just a form.
  kvdoc::expect_refused<HelpFile>(
      {
          {"no topics at all\n", 0, "no topics"},
          {"Topic:\n", 1, "no title"},
          {"Topic: A\nTopic: a\n", 2, "given twice"},
          {"Topic: A\nKeys: one;;two\n", 2, "empty or bad key"},
          {"Topic: A\nCommands: 7x1\n", 2, "not a number"},
          {"Topic: A\nCommands: 70000\n", 2, "not a number"},
          {"Topic: A\nCommands:\n", 2, "no commands"},
          {"Topic: A\nbody \x01 text\n", 2, "control characters"},
          {"Topic: A\n" + std::string(3000, 'x') + "\n", 2, "longer than"},
      },
      sample(), parse_help);
}

// Binary mode hands the parser the line ends as they are stored. A file that can't be opened gives
// an empty string and no error, so callers have to check for that themselves.
std::string read_file(const char* path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Every command of the menu bar and the context menus has a topic that names it, and
// the views, keys and document formats have topics of their own.
TEST(Help, TheShippedHelpExplainsEveryMenuCommand) {
  HelpFile h;
  const auto r = parse_help(read_file(KORVIEW_HELP_FILE), h);
  ASSERT_TRUE(r.ok) << r.message();
  const std::string menus = read_file(KORVIEW_MENUS_RC);
  ASSERT_FALSE(menus.empty());
  // Captures the decimal number after the quoted text of an item. Separators have no quoted text
  // and are passed over, and an item with a symbolic name for its number would not be seen.
  const std::regex item("MENUITEM\\s+\"[^\"]*\"\\s*,\\s*(\\d+)");
  std::set<std::uint32_t> ids;
  for (auto it = std::sregex_iterator(menus.begin(), menus.end(), item); it != std::sregex_iterator(); ++it)
    ids.insert(static_cast<std::uint32_t>(std::stoul((*it)[1])));
  // Guards the loop below, which would pass without checking anything if the pattern stopped
  // matching the menu file.
  EXPECT_GT(ids.size(), 70u);
  for (std::uint32_t id : ids) EXPECT_LT(korview::topic_of_command(h, id), h.topics.size()) << "no topic for " << id;
  for (const char* title : {"Explorers", "Monitors", "Memory Usage", "Keys", "Explorer documents", "Monitor documents",
                            "Settings", "Using help"})
    EXPECT_LT(korview::topic_titled(h, title), h.topics.size()) << title;
}

}  // namespace
