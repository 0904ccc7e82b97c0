// Settings: what the writer writes reads back the same, a missing key keeps its
// default, and any damage gives the defaults whole.
#include <gtest/gtest.h>

#include <string>

#include "native/korview/refused.h"
#include "tools/korview/core/settings.h"

namespace {

using korview::OpenDocument;
using korview::parse_settings;
using korview::read_settings;
using korview::Settings;
using korview::write_settings;

// Gives the round trip values that are awkward to write: a negative window position, a font height
// below zero, a font name with a space, and an address holding "=" and "&".
Settings changed() {
  Settings s;
  // The first flag has no number of its own in the text. A "Window:" line carries five values, and
  // the reader sets the flag when the line is present.
  s.window = {true, -8, 20, 800, 600, true};
  s.toolbar = false;
  s.status_bar = false;
  s.tooltips = false;
  s.save_on_exit = false;
  s.confirm_exit = true;
  s.addr_hex = false;
  s.size_hex = s.enum_hex = s.lower_hex = true;
  s.prefix = false;
  s.flags_base = 2;
  s.by_description = s.entry_path = s.entry_version = s.entry_lower = s.entry_short = true;
  s.tree_font = {true, -13, 700, true, 204, "Courier New"};
  s.sheet_font = {true, 12, 400, false, 0, "Tahoma"};
  s.sheet_colour = 0x0000FF;
  s.address = "http://example.test/latest?a=1&b=2";
  s.hidden_sources = 0x24;
  // An explorer without files follows one with two, so the reader has to start a new file list at
  // each "Explorer:" line and keep an empty one as a document.
  s.documents = {OpenDocument{OpenDocument::Kind::Saved, "C:\\docs\\one.odx", {}, 0},
                 OpenDocument{OpenDocument::Kind::Explorer, {}, {"C:\\a b\\x.dll", "Z:\\y.exe"}, 0},
                 OpenDocument{OpenDocument::Kind::Explorer, {}, {}, 0},
                 OpenDocument{OpenDocument::Kind::Monitor, {}, {}, 4242}};
  return s;
}

TEST(Settings, WrittenTextReadsBackTheSame) {
  for (const Settings& s : {Settings{}, changed()}) {
    const std::string text = write_settings(s);
    Settings back;
    // Gives the flag the opposite of the expected value first, so the comparison can't pass just
    // because the reader never touched it.
    back.toolbar = !s.toolbar;  // proves the reader set it
    const auto r = parse_settings(text, back);
    ASSERT_TRUE(r.ok) << r.message() << "\n" << text;
    EXPECT_TRUE(back == s) << text;
  }
  // The files of an explorer are written on the lines directly after its "Explorer:" line. That
  // position is what ties them to it, and a "File:" line elsewhere is refused below.
  EXPECT_NE(write_settings(changed()).find("Explorer:\r\nFile: C:\\a b\\x.dll\r\nFile: Z:\\y.exe\r\n"), std::string::npos);
}

TEST(Settings, MissingKeysKeepTheirDefaults) {
  // Only two keys are given, and the expected settings are the defaults with just those two
  // changed.
  const Settings s = read_settings("Ondrik Settings\nVersion: 1\nToolbar: 0\nWindow: 1 2 300 200 0\nEnd\n");
  Settings want;
  want.toolbar = false;
  want.window = {true, 1, 2, 300, 200, false};
  EXPECT_TRUE(s == want);
}

TEST(Settings, DamagedTextGivesTheDefaultsWhole) {
  const std::string head = "Ondrik Settings\r\nVersion: 1\r\nToolbar: 0\r\n";
  // The target passed in is changed() and must stay as it was, since parse_settings only refuses.
  // Falling back to the defaults is the work of read_settings. Among the limits, a font name of 32
  // characters is too long, a window width of 0 is no placement, and 0x01000000 is the first value
  // above 24 bits.
  kvdoc::expect_refused<Settings>(
      {
          {"", 1, "first line"},
          {"Ondrik Explorer Document\r\nVersion: 1\r\nEnd\r\n", 1, "first line"},
          {"Ondrik Settings\r\nVersion: 2\r\nEnd\r\n", 2, "newer version"},
          {head, 0, "incomplete"},
          {head + "Toolbar: 1\r\nEnd\r\n", 4, "given twice"},
          {head + "StatusBar: yes\r\nEnd\r\n", 4, "not 0 or 1"},
          {head + "Window: 1 2 0 5 0\r\nEnd\r\n", 4, "not a placement"},
          {head + "Window: 1 2 3 4\r\nEnd\r\n", 4, "not a placement"},
          {head + "Window: 1 2 3 4 0 9\r\nEnd\r\n", 4, "not a placement"},
          {head + "Window: 99999999999 2 3 4 0\r\nEnd\r\n", 4, "not a placement"},
          {head + "Formats: 1 0 0 1 0 3\r\nEnd\r\n", 4, "base"},
          {head + "Entries: 1 0 0 1\r\nEnd\r\n", 4, "five flags"},
          {head + "TreeFont: -11 400 0 0\r\nEnd\r\n", 4, "not a font"},
          {head + "TreeFont: -11 400 0 0 " + std::string(32, 'F') + "\r\nEnd\r\n", 4, "not a font"},
          {head + "SheetFont: -11 4000 0 0 Arial\r\nEnd\r\n", 4, "not a font"},
          {head + "SheetColour: 0x01000000\r\nEnd\r\n", 4, "not a colour"},
          {head + "Address:\r\nEnd\r\n", 4, "not an address"},
          {head + "File: C:\\a.dll\r\nEnd\r\n", 4, "outside an explorer"},
          {head + "Explorer: x\r\nEnd\r\n", 4, "takes no value"},
          {head + "Monitor: -1\r\nEnd\r\n", 4, "not a process"},
          {head + "Document: " + std::string(260, 'p') + "\r\nEnd\r\n", 4, "not a path"},
          {head + "Colour: 1\r\nEnd\r\n", 4, "unknown key"},
          {head + "End\r\nToolbar: 1\r\n", 5, "after \"End\""},
          {head + std::string("Address: a\0b", 12) + "\r\nEnd\r\n", 4, "NUL"},
      },
      changed(), parse_settings);
  // The reader that the program uses gives the defaults for each of them.
  EXPECT_TRUE(read_settings(head + "StatusBar: yes\r\nEnd\r\n") == Settings{});
  std::string many = "Ondrik Settings\r\nVersion: 1\r\n";
  // Counts up to and including the limit, so the text holds one document too many. The result is
  // the defaults whole, not the settings with the list cut short.
  for (std::size_t i = 0; i <= korview::kMaxOpenDocuments; ++i) many += "Monitor: 0\r\n";
  EXPECT_TRUE(read_settings(many + "End\r\n") == Settings{});
}

}  // namespace
