// Cell texts through the DLL. A grid never hands its display texts out, so each
// case is seen through autosizing: a column without a title becomes as wide as its
// one cell's text plus 12 pixels (at least 16), measured in the grid's font.
#include <cstring>
#include <string>

#include "common/separator_guard.h"
#include "grid_fixture.h"

namespace {
using lumtest::GridTest;

// One row of the table in ByTypeValueAndFormat: a raw value, how the grid is to read it, and the
// text it must come out as. The text is compared through the width it gives the column.
struct Case {
  const char* what;
  DWORD type;
  // Eight bytes hold the widest value used here, a double. Smaller values fill the front and leave
  // zeros behind them.
  unsigned char value[8];
  DWORD format;
  const char* text;  // expected display text
};

// Packs a value of any plain type into a Case. T has to match the type code, since the grid gets
// just a pointer to the bytes, and must not be larger than 8 bytes or the copy runs past the
// array.
template <class T>
Case make(const char* what, DWORD type, T v, DWORD format, const char* text) {
  Case c{what, type, {}, format, text};
  std::memcpy(c.value, &v, sizeof v);
  return c;
}

// Compares widths in place of texts: autosized() asks the grid, expected() measures the same text
// independently. Tests must set grid_ with create() before using either.
class CellTextTest : public GridTest {
 protected:
  // Width the grid gives a title-less column holding one cell.
  int autosized(DWORD type, const void* value, DWORD format) {
    // Clearing first makes the new column number 1 again, so one grid serves many cases and no
    // earlier cell can widen the result. A null value passes straight through to LumSetCell.
    EXPECT_TRUE(LumClear(grid_));
    EXPECT_TRUE(LumAddColumn(grid_, nullptr, type, 0));
    LumCellAttributes a{0, 0xFFFFFF, 0xFFFFFFFF, format, 0, nullptr, nullptr, nullptr, nullptr};
    EXPECT_TRUE(LumSetCell(grid_, 1, 1, value, &a));
    EXPECT_TRUE(LumAutoSizeColumn(grid_, 1));
    return LumGetColumnWidth(grid_, 1);
  }
  // Measures in the stock GUI font, so it matches autosized() just while the grid has that font. A
  // text 30 pixels wide gives 42; one of 3 pixels gives 15, raised to 16.
  int expected(const char* text) {
    if (!*text) return 16;
    DWORD w = 0;
    EXPECT_TRUE(ZonCalcStringLengthWnd(grid_, static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)), text, &w));
    return std::max<int>(16, static_cast<int>(w) + 12);
  }
  void check(const Case& c) {
    EXPECT_EQ(autosized(c.type, c.value, c.format), expected(c.text)) << c.what << ": " << c.text;
  }
};

// Seconds and milliseconds stay zero from the initializer, so the value falls on a whole minute.
TavTime tav_time(WORD y, WORD mo, WORD d, WORD h, WORD mi) {
  SYSTEMTIME st{};
  st.wYear = y;
  st.wMonth = mo;
  st.wDay = d;
  st.wHour = h;
  st.wMinute = mi;
  TavTime t = 0;
  EXPECT_TRUE(TavSystemTimeToTavTime(&st, &t));
  return t;
}

TEST_F(CellTextTest, ByTypeValueAndFormat) {
  grid_ = create();
  SeparatorGuard guard;
  // The size counts the terminating zero. Fixing the separator makes the comma literals below hold
  // whatever the user's own setting is.
  SeparatorGuard::set("sThousand", ",", 2);
  const TavTime t2003 = tav_time(2003, 9, 15, 14, 7);
  SYSTEMTIME st{};
  // The date texts are built at run time, not written as literals: the grid's formats 0 and 0x20
  // must agree with kinds 1 and 2 of ZonSystemTimeToString.
  ASSERT_TRUE(TavTavTimeToSystemTime(&t2003, &st));
  char short_date[80] = {}, long_date[80] = {};
  ASSERT_TRUE(ZonSystemTimeToString(&st, 1, short_date));
  ASSERT_TRUE(ZonSystemTimeToString(&st, 2, long_date));
  // Some results are easy to get wrong. A short is sign-extended to 32 bits for hex, so -2 gives
  // FFFFFFFE, yet binary shows just its 16 bits. Grouping treats a long as unsigned, so -1 gives
  // 4,294,967,295. With the bits for hex and binary both set (0x3), binary wins.
  const Case cases[] = {
      make<DWORD>("dword", TAV_TYPE_DWORD, 255, 0, "255"),
      make<DWORD>("dword hex", TAV_TYPE_DWORD, 255, 0x1, "000000FF"),
      make<DWORD>("dword hex lower", TAV_TYPE_DWORD, 255, 0x5, "000000ff"),
      make<DWORD>("dword hex prefix", TAV_TYPE_DWORD, 255, 0xD, "0x000000ff"),
      make<DWORD>("dword binary", TAV_TYPE_DWORD, 255, 0x2, "00000000000000000000000011111111"),
      make<DWORD>("dword thousands", TAV_TYPE_DWORD, 255, 0x10, "255"),
      make<DWORD>("dword thousands max", TAV_TYPE_DWORD, 4294967295u, 0x10, "4,294,967,295"),
      make<short>("short", TAV_TYPE_SHORT, -2, 0, "-2"),
      make<short>("short hex", TAV_TYPE_SHORT, -2, 0x1, "FFFFFFFE"),
      make<short>("short binary", TAV_TYPE_SHORT, 5, 0x2, "0000000000000101"),
      make<LONG>("long thousands", TAV_TYPE_LONG, 1234567, 0x10, "1,234,567"),
      make<LONG>("long thousands negative", TAV_TYPE_LONG, -1, 0x10, "4,294,967,295"),
      make<BYTE>("byte hex prefix", TAV_TYPE_BYTE, 0xAB, 0x9, "0xAB"),
      make<BYTE>("byte binary", TAV_TYPE_BYTE, 5, 0x3, "00000101"),
      make<WORD>("word", TAV_TYPE_WORD, 65535, 0, "65535"),
      make<double>("double", TAV_TYPE_DOUBLE, 3.14159, 0, "3.14"),
      make<float>("float", TAV_TYPE_FLOAT, 2.5f, 0, "2.50"),
      make<TavTime>("time twelve digits", TAV_TYPE_TIME, t2003, 0x40, "200309151407"),
      make<TavTime>("time short", TAV_TYPE_TIME, t2003, 0, short_date),
      make<TavTime>("time long", TAV_TYPE_TIME, t2003, 0x20, long_date),
      make<TavTime>("null time", TAV_TYPE_TIME, TAV_NULL_TIME, 0x40, ""),
  };
  for (const Case& c : cases) check(c);
  // Texts, the null value of any type, and binary cells that have no text at all.
  EXPECT_EQ(autosized(TAV_TYPE_TEXT, "some words", 0), expected("some words"));
  // A null value has no text even under a hex format, which would otherwise give eight digits; the
  // column falls to its minimum width.
  EXPECT_EQ(autosized(TAV_TYPE_DWORD, nullptr, 0x1), 16);
  EXPECT_EQ(autosized(TAV_TYPE_BINARY, "bytes", 0), 16);
  EXPECT_EQ(autosized(TAV_TYPE_TIME, nullptr, 0), 16);
}

// The setting changes while one grid stays alive, so a separator read once at creation would fail
// here. A single character is used as it stands, even a letter; the two characters of "ab" are not
// used and the comma takes their place.
TEST_F(CellTextTest, ThousandsSeparatorFromTheUsersSettings) {
  grid_ = create();
  SeparatorGuard guard;
  const LONG v = 1234567;
  const struct {
    const char* bytes;
    DWORD size;
    const char* text;
  } settings[] = {{"W", 2, "1W234W567"}, {".", 2, "1.234.567"}, {"ab", 3, "1,234,567"}, {"", 1, "1234567"}};
  for (const auto& s : settings) {
    SeparatorGuard::set("sThousand", s.bytes, s.size);
    // Sixteen bytes are enough: the longest grouped DWORD, 4,294,967,295, takes 13 characters and
    // a zero.
    char zon[16];
    ASSERT_TRUE(ZonAddCommas(zon, static_cast<DWORD>(v)));
    EXPECT_STREQ(zon, s.text);  // the grid and ZonAddCommas agree
    EXPECT_EQ(autosized(TAV_TYPE_LONG, &v, LUMF_THOUSANDS), expected(s.text)) << s.text;
  }
}

// Autosizing adds up character widths where that gives the text's extent: in fonts
// with kerning pairs, in several sizes and faces, for texts that kern and texts
// outside printable ASCII, the widest cell (after more cells than are checked both
// ways) must come out as measured whole.
TEST_F(CellTextTest, WidthsAsTheTextIsMeasuredWhole) {
  grid_ = create();
  // A null face selects the stock GUI font, which is neither created nor deleted by the loop
  // below.
  struct Font {
    const char* face;
    int height, weight;
    BOOL italic;
  } const fonts[] = {{nullptr, 0, 0, FALSE}, {"Tahoma", -24, FW_BOLD, FALSE}, {"Times New Roman", -17, 0, TRUE},
                     {"Courier New", -15, 0, FALSE}, {"Arial", -31, 0, FALSE}};
  std::string ascii;
  for (char ch = 0x20; ch < 0x7F; ++ch) ascii += ch;
  // Each hex escape ends at a space, the closing quote or a letter that is no hex digit; a
  // following a to f would be taken into the number.
  const std::string texts[] = {"AVAVA To Wa Ty LT", "1,234,567.89", ascii, "caf\xE9 \xC6on \xA0 \x80", "\tx"};
  for (const Font& f : fonts) {
    HFONT font = f.face ? CreateFontA(f.height, 0, 0, 0, f.weight, f.italic, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, f.face)
                        : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    ASSERT_NE(font, nullptr);
    // The font is set before the clear and survives it, so one call serves all texts of this font.
    SendMessageA(grid_, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    for (const std::string& text : texts) {
      ASSERT_TRUE(LumClear(grid_));
      ASSERT_TRUE(LumAddColumn(grid_, nullptr, TAV_TYPE_TEXT, 0));
      // Twelve narrow cells come first, so the text under test is reached late in the column and
      // must still decide its width.
      for (DWORD r = 1; r <= 12; ++r) ASSERT_TRUE(LumSetCell(grid_, 1, r, "i", nullptr));
      ASSERT_TRUE(LumSetCell(grid_, 1, 13, text.c_str(), nullptr));
      ASSERT_TRUE(LumAutoSizeColumn(grid_, 1));
      DWORD w = 0;
      ASSERT_TRUE(ZonCalcStringLengthWnd(grid_, font, text.c_str(), &w));
      // expected() cannot be used here, as it measures in the stock font. The minimum of 16 is
      // left out because these texts are meant to be wide enough to exceed it.
      EXPECT_EQ(LumGetColumnWidth(grid_, 1), static_cast<int>(w) + 12) << (f.face ? f.face : "GUI") << ": " << text;
    }
    // The grid goes back to the stock font before the current one is deleted, so it is not left
    // holding a dead handle.
    SendMessageA(grid_, WM_SETFONT, 0, 0);
    if (f.face) DeleteObject(font);
  }
}

// Row 2 has no cell at first, so autosizing has to pass over a gap between rows 1 and 3. The title
// then decides the width, with 16 pixels added where a cell gets 12.
TEST_F(CellTextTest, TitleAndWidestCell) {
  grid_ = create();
  ASSERT_TRUE(LumAddColumn(grid_, "A rather long title", TAV_TYPE_TEXT, 0));
  ASSERT_TRUE(LumSetCell(grid_, 1, 1, "x", nullptr));
  ASSERT_TRUE(LumSetCell(grid_, 1, 3, "y", nullptr));
  // Kept because autosizing must store the replaced width in previous_width.
  const int before = LumGetColumnWidth(grid_, 1);
  ASSERT_TRUE(LumAutoSizeColumn(grid_, 1));
  DWORD title = 0;
  ASSERT_TRUE(ZonCalcStringLengthWnd(grid_, static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)),
                                     "A rather long title", &title));
  EXPECT_EQ(LumGetColumnWidth(grid_, 1), static_cast<int>(title + 16));
  LumColumnRecord* rec = nullptr;
  ASSERT_TRUE(LumGetColAttributes(grid_, 1, &rec));
  EXPECT_EQ(rec->previous_width, before);
  // Wide enough to outgrow the title, so the width now follows the cell and its 12 pixels.
  const std::string wide(200, 'M');
  ASSERT_TRUE(LumSetCell(grid_, 1, 2, wide.c_str(), nullptr));
  ASSERT_TRUE(LumAutoSizeColumn(grid_, 1));
  EXPECT_EQ(LumGetColumnWidth(grid_, 1), expected(wide.c_str()));
  // A text longer than the display buffer is measured cut to 1023 characters.
  const std::string huge(3000, 'M');
  ASSERT_TRUE(LumSetCell(grid_, 1, 2, huge.c_str(), nullptr));
  ASSERT_TRUE(LumAutoSizeColumn(grid_, 1));
  EXPECT_EQ(LumGetColumnWidth(grid_, 1), expected(huge.substr(0, 1023).c_str()));
}
}  // namespace
