// The string table through FenStr: exactly the listed ids hold a text, and the
// texts the application quotes elsewhere are stored letter for letter.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "fenres.h"

namespace {
// Both ends are inclusive, and a single id is written with first equal to last. An id in a gap,
// such as 769 or 771, must have no text, so adding or removing a string in the resource means
// changing this table and the expected total.
const struct {
  int first, last;
} kRanges[] = {
    {201, 229},   {419, 423},   {500, 509},   {700, 768},   {770, 770},   {772, 776},
    {800, 800},   {809, 818},   {821, 840},   {914, 947},   {949, 952},   {955, 955},
    {957, 957},   {959, 964},   {966, 968},   {970, 1025},  {1027, 1041}, {1044, 1081},
    {1083, 1099}, {1110, 1215}, {1219, 1291}, {1293, 1392}, {1397, 1477}, {1841, 1859},
    {1900, 1929}, {1950, 1989}, {1992, 2007}, {2009, 2011}, {2014, 2019}, {2023, 2033},
    {2035, 2088}, {2090, 2093}, {2094, 2112}, {2114, 2121}, {2134, 2141}, {2143, 2144},
    {2146, 2147}, {2154, 2157}, {2159, 2161}, {2163, 2169}, {5011, 5014}, {5022, 5023},
    {5031, 5033}, {5065, 5068},
};

// Expands the ranges into single ids. The set drops duplicates, so an overlap between two ranges
// would lower its size and show up in the count check.
std::set<int> listed_ids() {
  std::set<int> ids;
  for (const auto& r : kRanges)
    for (int id = r.first; id <= r.last; ++id) ids.insert(id);
  return ids;
}

TEST(FenStr, ExactlyTheListedIdsHaveText) {
  const std::set<int> listed = listed_ids();
  // Guards the table itself: a mistyped range stops the test here, before the wrong list is used
  // to judge the library.
  ASSERT_EQ(listed.size(), 934u);
  int found = 0;
  // Goes through all 65536 ids that fit in the low word. The counter is wider than 16 bits because
  // a WORD would wrap from 0xFFFF to 0 and the loop would never end.
  for (UINT id = 0; id <= 0xFFFF; ++id) {
    char buf[FEN_STR_CHARS];
    // The filler contains no zero byte, so any terminator found afterwards was written by FenStr.
    // Without it, strnlen would return the full buffer size and the length assertion would fail; a
    // missing id must therefore produce an explicit empty string.
    std::memset(buf, 'x', sizeof buf);
    ASSERT_EQ(FenStr(id, buf), buf) << id;
    const size_t len = strnlen(buf, sizeof buf);
    ASSERT_LT(len, sizeof buf) << id;
    // Tested in both directions: a listed id has to give some text, and any other id has to give
    // none. The wording is not looked at here; QuotedTextsVerbatim does that for a selection.
    if (listed.count(static_cast<int>(id))) {
      EXPECT_GT(len, 0u) << "missing string " << id;
      ++found;
    } else {
      EXPECT_EQ(len, 0u) << "unexpected string " << id << ": " << buf;
    }
  }
  // Every listed id lies within the loop's range, so the number of hits must come to the same 934.
  EXPECT_EQ(found, 934);
}

TEST(FenStr, QuotedTextsVerbatim) {
  // Compared letter for letter, including pipes, placeholders and trailing dots. Texts such as
  // "System Error %d: %s" are format strings: changing the order or type of a placeholder would
  // break the arguments passed with them, not just the wording.
  const struct {
    UINT id;
    const char* text;
  } cases[] = {
      {204, "Segment Table"},
      {205, "Object Table"},
      {206, "Resident Names Table"},
      {207, "Non-Resident Names Table"},
      {208, "Module Reference Table"},
      {209, "Imported Names Table"},
      {210, "Resource Table"},
      {214, "Object Page Table"},
      {215, "16-bit DOS Application"},
      {216, "16-bit Windows Application"},
      {217, "32-bit Windows Application"},
      {218, "16-bit OS/2 Application"},
      {219, "32-bit OS/2 Application"},
      {220, "16-bit Windows Dynamic Link Library"},
      {221, "32-bit Windows Dynamic Link Library"},
      {222, "Windows Device Driver"},
      {223, "32-bit OS/2 Dynamic Link Library"},
      {224, "Type Libraries"},
      {225, "Error or not an executable"},
      {226, "Links"},
      {227, "Exports"},
      {228, "Imports"},
      {229, "Memory"},
      {419, "Monitor"},
      {420, "Changes"},
      {421, "Contents"},
      {422, "32-bit Memory"},
      {423, "16-bit Memory"},
      {500, "Applications (.exe)|*.exe|"},
      {501, "Dynamic Link Libraries (.dll)|*.dll|"},
      {502, "Controls (.ocx;.vbx)|*.ocx;*.vbx|"},
      {503, "Drivers (.drv;.sys;.vxd;.pdr;.386;.mpd)|*.drv;*.sys;*.vxd;*.pdr;*.386;*.mpd|"},
      {504, "Type Libraries (.tlb)|*.tlb|"},
      {505, "Object Libraries (.olb)|*.olb|"},
      {506, "Control Panel Applets (.cpl)|*.cpl|"},
      {509, "All Files (*.*)|*.*|"},
      {700, "Create a Monitor"},
      {746, "Refresh data"},
      {776, "Terminate the selected process or task"},
      {811, "File Name"},
      {812, "MS-DOS Name"},
      {821, "Version Information"},
      {840, "Special Build Comments"},
      {929, "Thread ID"},
      {935, "Process ID"},
      {939, "Task Handle"},
      {970, "Byte Order"},
      {1020, "Size of Stack"},
      {1021, "Property"},
      {1022, "Value"},
      {1029, "DOS MZ Format"},
      {1030, "16-bit Windows NE Format"},
      {1031, "16-bit OS/2 NE Format"},
      {1032, "32-bit Windows PE Format"},
      {1033, "32-bit Windows LE Format"},
      {1034, "16-bit OS/2 LE Format"},
      {1035, "32-bit OS/2 LX Format"},
      {1036, "Unknown Executable Format"},
      {1037, "Dynamic Link Library"},
      {1038, "Application"},
      {1039, "Device Driver"},
      {1040, "COM Type Library"},
      {1041, "Unknown Executable Type"},
      {1841, "MZ Header"},
      {1900, "NE Header"},
      {1950, "PE Header"},
      {1988, "Windows Folder"},
      {1989, "Windows System Folder"},
      {1992, "COM Custom Controls"},
      {1993, "COM Type Libraries"},
      {1994, "COM In-Process Servers"},
      {1995, "COM Local Servers"},
      {1996, "COM Distributed Objects"},
      {1997, "COM Insertable Objects"},
      {1998, "COM Automation Objects"},
      {1999, "COM Document Objects"},
      {2000, "Applications With Custom Paths"},
      {2001, "Shared Executables"},
      {2002, "Known 32-bit DLLs"},
      {2003, "Known 16-bit DLLs"},
      {2004, "Loaded 32-bit Processes"},
      {2005, "Loaded 32-bit Modules"},
      {2006, "Loaded 16-bit Tasks"},
      {2007, "Loaded 16-bit Modules"},
      {2009, "A Folder..."},
      {2011, "Database Drivers"},
      {2017, "Loading...please wait [Press <Esc> to stop]."},
      {2038, "Application Error %d: %s"},
      {2039, "System Error %d: %s"},
      {2040, "File not recognized as a valid executable."},
      {2041, "Could not load 16-bit helper module korprobe16.exe."},
      {2042, "Invalid version item requested."},
      {2043, "Invalid file format."},
      {2044, "Executable does not contain any version information."},
      {2045, "Executable is not initialized properly."},
      {2046, "Executable cannot be registered."},
      {2047, "Executable cannot be unregistered."},
      {2048, "This functionality is currently not supported."},
      {2049, "An unknown error has occurred."},
      {2105, "This class/object has not been registered. Attempt to register it now?"},
      {2118, "Are you sure you want to quit %s?"},
      {2154, "Remove selected item?"},
  };
  for (const auto& c : cases) {
    // A new buffer for each row keeps one text from being mistaken for the next. FenStr returns
    // that buffer, so its result can be compared directly.
    char buf[FEN_STR_CHARS];
    EXPECT_STREQ(FenStr(c.id, buf), c.text) << c.id;
  }
}

TEST(FenStr, TextsWithPlaceholdersAndPatterns) {
  // Rows whose exact wording is ours but whose form the callers depend on.
  const struct {
    // These rows look for a fragment only, so the text around it can be reworded. For 507, the
    // file pattern between its pipes has to stay, while the label before it is free.
    UINT id;
    const char* must_contain;
  } cases[] = {
      {507, "|*.odx|"}, {508, "|*.odm|"},
      {1044, "Ordinal %u is unused."}, {1045, "Ordinals %u to %u are unused."},
      {1046, "Segment %u Offset %s"},
  };
  for (const auto& c : cases) {
    char buf[FEN_STR_CHARS];
    EXPECT_NE(std::string(FenStr(c.id, buf)).find(c.must_contain), std::string::npos) << c.id << ": " << buf;
  }
  // These two texts must exist, but the test does not tie them to an id. It searches all listed
  // ids and keeps a match once found; the whole text has to be equal, not just a part of it.
  bool version = false, signature = false;
  for (int id : listed_ids()) {
    char buf[FEN_STR_CHARS];
    const std::string s = FenStr(id, buf);
    version |= s == "Version %u.%02u";
    signature |= s == "Signature \"%c%c\".";
  }
  EXPECT_TRUE(version);
  EXPECT_TRUE(signature);
}

TEST(FenStr, ReturnsItsBufferAlsoForAMissingId) {
  // Starts with visible text so that a call which returned without writing would be noticed. Id
  // 230 comes right after the range 201 to 229 and has no string.
  char buf[FEN_STR_CHARS] = "stale text";
  EXPECT_EQ(FenStr(230, buf), buf);
  EXPECT_STREQ(buf, "");  // nothing of the old contents is left to look like a text
  EXPECT_EQ(FenStr(0, buf), buf);
  EXPECT_STREQ(buf, "");
  // Only the low 16 bits of the id count.
  EXPECT_STREQ(FenStr(0x10000 + 204, buf), "Segment Table");
  // 0xFFFF0000 + 2154 has 2154 in its low word, so even with all the upper bits set it must give
  // the same text as 2154.
  EXPECT_STREQ(FenStr(0xFFFF0000u + 2154, buf), "Remove selected item?");
  // No buffer: nothing to write into.
  EXPECT_EQ(FenStr(204, nullptr), nullptr);
}
}  // namespace
