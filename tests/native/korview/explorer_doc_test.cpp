// Explorer documents: what the writer writes reads back the same, and every kind of
// damaged or foreign text is refused with its line, leaving the target untouched.
#include <gtest/gtest.h>

#include <string>

#include "native/korview/refused.h"
#include "tools/korview/core/explorer_doc.h"

namespace {

using korview::ExplorerDocument;
using korview::parse_explorer_document;
using korview::write_explorer_document;

// The paths are chosen to strain the line format. One holds a space and a second ": " inside the
// value, so a reader must split the key off at the first colon only. The 259 characters of the
// last are the longest path accepted, since 260 are refused further down.
TEST(ExplorerDocument, WrittenTextReadsBackTheSameFiles) {
  ExplorerDocument d;
  d.files = {"C:\\windows\\system32\\kernel32.dll", "Z:\\work\\a folder\\b: c.exe", std::string(259, 'x')};
  const std::string text = write_explorer_document(d);
  // Searching backwards from position 0 can match only at the very start, so this pins the two
  // header lines, their order and the CRLF ends, not merely their presence.
  EXPECT_EQ(text.rfind("Ondrik Explorer Document\r\nVersion: 1\r\nFile: C:\\windows\\system32\\kernel32.dll\r\n", 0), 0u);
  // The same object is parsed into twice. The second parse meets the three files of the first and
  // must replace them, so a reader that appended would fail the empty check.
  ExplorerDocument back;
  ASSERT_TRUE(parse_explorer_document(text, back).ok) << parse_explorer_document(text, back).message();
  EXPECT_EQ(back.files, d.files);
  // An empty explorer is a document too.
  ASSERT_TRUE(parse_explorer_document(write_explorer_document(ExplorerDocument{}), back).ok);
  EXPECT_TRUE(back.files.empty());
}

TEST(ExplorerDocument, LineEndsBlankLinesAndAMissingLastEndAreAccepted) {
  ExplorerDocument d;
  // Bare LF and CRLF are mixed in one text, one blank line holds nothing and another only spaces,
  // and "End" closes the text without a line end.
  const auto r = parse_explorer_document("Ondrik Explorer Document\nVersion: 1\n\nFile: a.dll\r\n  \nFile: b.dll\nEnd", d);
  ASSERT_TRUE(r.ok) << r.message();
  EXPECT_EQ(d.files, (std::vector<std::string>{"a.dll", "b.dll"}));
}

TEST(ExplorerDocument, DamagedOrForeignTextIsRefusedWithItsLine) {
  const std::string head = "Ondrik Explorer Document\r\nVersion: 1\r\n";
  std::string many = head;
  for (int i = 0; i <= 4096; ++i) many += "File: f.dll\r\n";
  many += "End\r\n";
  const std::vector<kvdoc::Refused> cases = {
      {"", 1, "not a document of this kind"},
      {"Ondrik Monitor Document\r\nVersion: 1\r\nEnd\r\n", 1, "not a document of this kind"},
      {"MZ\x90", 1, "not a document of this kind"},
      {"Ondrik Explorer Document", 1, "\"Version:\" line is missing"},
      {"Ondrik Explorer Document\r\nFile: a.dll\r\nEnd\r\n", 2, "\"Version:\" line is missing"},
      {"Ondrik Explorer Document\r\nVersion: 0\r\nEnd\r\n", 2, "not a number"},
      {"Ondrik Explorer Document\r\nVersion: one\r\nEnd\r\n", 2, "not a number"},
      {"Ondrik Explorer Document\r\nVersion: 99999999999\r\nEnd\r\n", 2, "not a number"},
      {"Ondrik Explorer Document\r\nVersion: 2\r\nEnd\r\n", 2, "newer version"},
      {head + "File: a.dll\r\n", 0, "incomplete"},
      {head + "File: a.dll\r\nEnd\r\nFile: b.dll\r\n", 5, "after \"End\""},
      {head + "Folder: C:\\\r\nEnd\r\n", 3, "unknown key \"Folder\""},
      {head + "just text\r\nEnd\r\n", 3, "not a \"Key: value\" line"},
      {head + "File: \r\nEnd\r\n", 3, "no path"},
      {head + "File: a\tb.dll\r\nEnd\r\n", 3, "control characters"},
      {head + "File: " + std::string(260, 'x') + "\r\nEnd\r\n", 3, "longer than 259"},
      {head + "File: " + std::string(3000, 'x') + "\r\nEnd\r\n", 3, "longer than 2048"},
      {head + std::string("File: a\0b.dll\r\nEnd\r\n", 19), 3, "NUL"},
      {many, 4099, "more than 4096 files"},
  };
  // The target starts with contents of its own, so a reader that cleared or partly filled it
  // before refusing would be noticed.
  ExplorerDocument kept;
  kept.files = {"kept"};
  kvdoc::expect_refused(cases, kept, parse_explorer_document);
}

}  // namespace
