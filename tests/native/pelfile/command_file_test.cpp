/*
 * Checks how a program path is taken out of a command line, and how a text is found in data that
 * arrives in blocks. The path cases run against a fixed set of file names passed in as a
 * predicate, so no disk is touched. The search cases feed the same bytes cut at different places,
 * since a search object has to carry a partial match from one feed call to the next.
 */
#include "companions/pelfile/core/command_file.h"
#include "companions/pelfile/core/text_search.h"

#include <gtest/gtest.h>

#include <set>

namespace {
TEST(CommandFile, QuotesBlanksAndArguments) {
  const std::set<std::string> files = {"C:\\Program Files\\App\\app.exe", "C:\\tools\\srv.exe",
                                       "C:\\a b\\x.exe"};
  // Names match exactly, case included. App\app without its extension is not in the set, so that
  // row passes only if .exe is tried as well.
  auto exists = [&](const std::string& p) { return files.count(p) > 0; };
  const struct {
    const char* cmd;
    const char* file;
  } rows[] = {
      {"\"C:\\Program Files\\App\\app.exe\" /automation", "C:\\Program Files\\App\\app.exe"},
      {"  \"C:\\no such\\x.exe\"", "C:\\no such\\x.exe"},  // quoted: taken as written
      {"\"C:\\unclosed.exe", "C:\\unclosed.exe"},
      {"C:\\Program Files\\App\\app.exe /automation", "C:\\Program Files\\App\\app.exe"},
      {"C:\\Program Files\\App\\app /automation", "C:\\Program Files\\App\\app.exe"},
      {"C:\\tools\\srv.exe -Embedding", "C:\\tools\\srv.exe"},
      {"C:\\tools\\srv.exe", "C:\\tools\\srv.exe"},
      {"C:\\a b\\x.exe  ", "C:\\a b\\x.exe"},
      {"C:\\missing.exe /x", "C:\\missing.exe"},  // nothing exists: the first word
      {"   ", ""},
      {"", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.cmd);
    EXPECT_EQ(pel::command_file(r.cmd, exists), r.file);
  }
}

TEST(TextSearch, AcrossBlocksCaseAndWide) {
  const std::string data = "xxregSERVERyy";
  // The match covers offsets 2 to 10, so splits 3 to 10 cut through it; the first and last splits
  // feed one empty block.
  for (std::size_t split = 0; split <= data.size(); ++split) {
    SCOPED_TRACE(split);
    // New objects for each split, because the state of a search outlives a feed call. The second
    // argument asks for exact case, the third for two-byte characters.
    pel::TextSearch exact("regserver", true, false), folded("regserver", false, false);
    for (auto* s : {&exact, &folded}) {
      s->feed(reinterpret_cast<const std::uint8_t*>(data.data()), split);
      s->feed(reinterpret_cast<const std::uint8_t*>(data.data()) + split, data.size() - split);
    }
    EXPECT_FALSE(exact.found());
    EXPECT_TRUE(folded.found());
  }
  const std::uint8_t wide[] = {'/', 0, 'r', 0, 'e', 0, 'g', 0, 0, 0};
  pel::TextSearch w("reg", true, true), n("reg", true, false);
  EXPECT_TRUE(w.feed(wide, sizeof wide));
  EXPECT_FALSE(n.feed(wide, sizeof wide));
  // One byte at a time still finds it.
  pel::TextSearch bytewise("SERVER", true, false);
  // The address is that of the loop's own copy, so earlier characters can only be remembered
  // inside the search object.
  for (char c : data) bytewise.feed(reinterpret_cast<const std::uint8_t*>(&c), 1);
  EXPECT_TRUE(bytewise.found());
}
}  // namespace
