// LumSaveToFile byte for byte: every data type under every format, with and without
// titles, whole and selected, sorted; and the failures: an empty grid, a missing
// folder, and a disk that fills up, which must leave the previous file as it was.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/win_temp.h"
#include "grid_fixture.h"

namespace {
using lumtest::GridTest;
using lumtest::kNoData;
using lumtest::kPoison;
using testing_support::TempDir;

// Binary mode keeps each "\r\n" as two bytes, so the comparisons below see the file exactly as
// written. A file that can't be opened gives an empty string.
std::string read(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Gives bare names, not paths, in the order the search finds them, so a caller expecting several
// files sorts them first. A folder that can't be searched gives an empty list, the same as an
// empty folder.
std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> out;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    const std::string n = fd.cFileName;
    if (n != "." && n != "..") out.push_back(n);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  return out;
}

// The separator goes only between fields, and empty fields keep their place: {"a", "", "b"} with a
// tab gives "a\t\tb". It builds both a line from cells and a whole text from lines.
std::string join(const std::vector<std::string>& fields, const char* sep) {
  std::string s;
  for (std::size_t i = 0; i < fields.size(); ++i) s += (i ? sep : "") + fields[i];
  return s;
}

// Saves a grid of five rows holding nearly the same values, so that what differs between the
// expected lines is mainly the format. SetUp fills the grid and works out the date texts and the
// separator; rows() then turns them into the expected lines, which the tests compare with the
// file's bytes.
class SaveTest : public GridTest {
 protected:
  // One column per data type; each row puts its cells under one format.
  void SetUp() override {
    GridTest::SetUp();
    grid_ = create();
    const struct {
      const char* title;
      DWORD type;
    } cols[] = {{"text", TAV_TYPE_TEXT},   {"short", TAV_TYPE_SHORT}, {"long", TAV_TYPE_LONG},
                {"float", TAV_TYPE_FLOAT}, {"double", TAV_TYPE_DOUBLE}, {"byte", TAV_TYPE_BYTE},
                {"word", TAV_TYPE_WORD},   {"dword", TAV_TYPE_DWORD}, {"time", TAV_TYPE_TIME},
                {"binary", TAV_TYPE_BINARY}};
    // Only the text column can be sorted, which is why the sorting test uses column 1.
    for (const auto& c : cols) ASSERT_TRUE(LumAddColumn(grid_, c.title, c.type, c.type == TAV_TYPE_TEXT ? TAV_OPT_SORTED : 0));
    SYSTEMTIME st{};
    st.wYear = 2003, st.wMonth = 9, st.wDay = 15, st.wHour = 14, st.wMinute = 7;
    ASSERT_TRUE(TavSystemTimeToTavTime(&st, &time_));
    SYSTEMTIME back{};
    // The expected dates are made from the stored value converted back, not from st, whose day of
    // the week was never filled in.
    TavTavTimeToSystemTime(&time_, &back);
    char date[80];
    ASSERT_TRUE(ZonSystemTimeToString(&back, 1, date));
    short_date_ = date;
    ASSERT_TRUE(ZonSystemTimeToString(&back, 2, date));
    long_date_ = date;
    // Room for one character and its terminator; the comma stands if the call writes nothing.
    char sep[2] = {',', 0};
    ZonGetThousandSep(sep);
    sep_ = sep;
    const DWORD formats[] = {0, LUMF_HEX | LUMF_DIGITTIME, LUMF_HEX | LUMF_LOWERCASE | LUMF_PREFIX | LUMF_LONGDATE,
                             LUMF_BINARY, LUMF_THOUSANDS};
    // The null leaves row 5 without a text, for the blank field in the file and for its place in
    // the sort.
    const char* texts[] = {"alpha", "echo", "delta", "bravo", nullptr};
    for (DWORD r = 1; r <= 5; ++r) {
      LumCellAttributes a{0, 0xFFFFFF, 0xFFFFFFFF, formats[r - 1], 0, nullptr, nullptr, nullptr, nullptr};
      ASSERT_TRUE(LumSetCell(grid_, 1, r, texts[r - 1], &a));
      ASSERT_TRUE(LumSetCell(grid_, 2, r, &short_, &a));
      ASSERT_TRUE(LumSetCell(grid_, 3, r, &long_, &a));
      ASSERT_TRUE(LumSetCell(grid_, 4, r, &float_, &a));
      ASSERT_TRUE(LumSetCell(grid_, 5, r, &double_, &a));
      ASSERT_TRUE(LumSetCell(grid_, 6, r, &byte_, &a));
      ASSERT_TRUE(LumSetCell(grid_, 7, r, &word_, &a));
      ASSERT_TRUE(LumSetCell(grid_, 8, r, &dword_, &a));
      // Row 4 has the binary format, and its time cell is left blank.
      ASSERT_TRUE(LumSetCell(grid_, 9, r, r == 4 ? nullptr : &time_, &a));
      // The last column is blank in every row, so each expected line ends with a tab.
      ASSERT_TRUE(LumSetCell(grid_, 10, r, nullptr, &a));
    }
  }
  // Expected lines in the order the rows were added, without line ends. The short -2 shows the
  // widths: hex gives eight digits, FFFFFFFE, binary only sixteen, and thousands reads it as
  // unsigned, 4294967294 in groups. Hex pads to the type's size otherwise: FF for the byte, BEEF
  // for the word, 000000FF for the dword. Float and double keep two decimals under every format.
  std::vector<std::string> rows() {
    const std::string s = sep_;
    return {
        join({"alpha", "-2", "1234567", "2.50", "3.14", "255", "48879", "255", short_date_, ""}, "\t"),
        join({"echo", "FFFFFFFE", "0012D687", "2.50", "3.14", "FF", "BEEF", "000000FF", "200309151407", ""}, "\t"),
        join({"delta", "0xfffffffe", "0x0012d687", "2.50", "3.14", "0xff", "0xbeef", "0x000000ff", long_date_, ""},
             "\t"),
        join({"bravo", "1111111111111110", "00000000000100101101011010000111", "2.50", "3.14", "11111111",
              "1011111011101111", "00000000000000000000000011111111", "", ""},
             "\t"),
        join({"", "4" + s + "294" + s + "967" + s + "294", "1" + s + "234" + s + "567", "2.50", "3.14", "255",
              "48" + s + "879", "255", short_date_, ""},
             "\t"),
    };
  }
  // Must follow the names and order of cols in SetUp.
  const std::string titles = "text\tshort\tlong\tfloat\tdouble\tbyte\tword\tdword\ttime\tbinary";
  short short_ = -2;
  LONG long_ = 1234567;
  float float_ = 2.5f;
  double double_ = 3.14159;
  BYTE byte_ = 255;
  WORD word_ = 0xBEEF;
  DWORD dword_ = 255;
  TavTime time_ = 0;
  std::string short_date_, long_date_, sep_;
  // The framework builds a new fixture for each test, so each starts with its own folder object.
  TempDir dir_;
};

TEST_F(SaveTest, EveryTypeAndFormatWholeWithAndWithoutTitles) {
  const std::string path = dir_.path() + "\\all.txt";
  SetLastError(kPoison);
  ASSERT_TRUE(LumSaveToFile(grid_, path.c_str(), TRUE, TRUE));
  EXPECT_EQ(GetLastError(), 0u);
  auto r = rows();
  // Lines are parted by "\r\n", with none after the last row.
  EXPECT_EQ(read(path), titles + "\r\n" + join(r, "\r\n"));
  ASSERT_TRUE(LumSaveToFile(grid_, path.c_str(), TRUE, FALSE));  // replaces the file
  EXPECT_EQ(read(path), join(r, "\r\n"));
  EXPECT_EQ(files_in(dir_.path()), std::vector<std::string>{"all.txt"});  // no temporary file left
}

TEST_F(SaveTest, SelectedRowsAndSortedOrder) {
  lumtest::show(parent_, grid_);
  const lumtest::Geometry g(grid_);
  // The middle of display row r, counted from 0 below the column bar: with a height of 15, row 2
  // is at 15 + 30 + 7 = 52.
  auto row_y = [&](int r) { return g.h + g.h * r + g.h / 2; };
  lumtest::click(grid_, 3, row_y(2));  // row buttons 3 to 5 (display rows 2 to 4)
  BYTE keys[256];
  // The click messages carry no shift flag, so shift is set in the thread's key state and taken
  // back right after the second click.
  GetKeyboardState(keys);
  keys[VK_SHIFT] = 0x80;
  SetKeyboardState(keys);
  lumtest::click(grid_, 3, row_y(4));
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
  LumSelection s{};
  ASSERT_TRUE(LumGetSelectedArea(grid_, &s));
  ASSERT_EQ(s.first_row, 2u);
  ASSERT_EQ(s.last_row, 4u);
  const std::string path = dir_.path() + "\\part.txt";
  auto r = rows();
  ASSERT_TRUE(LumSaveToFile(grid_, path.c_str(), FALSE, FALSE));
  EXPECT_EQ(read(path), r[2] + "\r\n" + r[3] + "\r\n" + r[4]);
  ASSERT_TRUE(LumSaveToFile(grid_, path.c_str(), TRUE, FALSE));  // the whole grid despite the selection
  EXPECT_EQ(read(path), join(r, "\r\n"));
  // Sorted by the text column: saved in display order, the blank text last.
  ASSERT_TRUE(LumSortColumn(grid_, 1, 1));
  ASSERT_TRUE(LumSaveToFile(grid_, path.c_str(), TRUE, TRUE));
  // Direction 1 is descending: echo, delta, bravo, alpha, then the blank, hence the rows 1, 2, 3,
  // 0, 4.
  EXPECT_EQ(read(path), titles + "\r\n" + join({r[1], r[2], r[3], r[0], r[4]}, "\r\n"));
}

TEST_F(SaveTest, FailuresThatLeaveNoFile) {
  // A second grid, with a column but no rows. The fixture only destroys grid_, so the test
  // destroys this one itself.
  HWND empty = create();
  ASSERT_TRUE(LumAddColumn(empty, "no rows", TAV_TYPE_TEXT, 0));
  const std::string path = dir_.path() + "\\empty.txt";
  SetLastError(kPoison);
  EXPECT_FALSE(LumSaveToFile(empty, path.c_str(), TRUE, TRUE));
  EXPECT_EQ(GetLastError(), kNoData);
  EXPECT_FALSE(exists(path));
  DestroyWindow(empty);
  SetLastError(kPoison);
  EXPECT_FALSE(LumSaveToFile(grid_, (dir_.path() + "\\missing\\x.txt").c_str(), TRUE, TRUE));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_OPEN_FAILED});
  EXPECT_FALSE(LumSaveToFile(grid_, nullptr, TRUE, TRUE));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_OPEN_FAILED});
  // None of the failed saves may leave anything behind, not even a temporary file.
  EXPECT_EQ(files_in(dir_.path()), std::vector<std::string>{});
}

// A small file system that the test fills: the folder is mounted by the test set-up
// (tests/lumgrid/tests.cmake) and named in LUM_FULL_FS.
TEST_F(SaveTest, AFullDiskReportsTheErrorAndKeepsThePreviousFile) {
  const char* unix_dir = std::getenv("LUM_FULL_FS");
  if (!unix_dir || !*unix_dir) GTEST_SKIP() << "no small file system (LUM_FULL_FS) to fill";
  // Turns the Unix path into one on drive Z:, so "/mnt/small" becomes "Z:\mnt\small".
  std::string dir = std::string("Z:") + unix_dir;
  for (char& c : dir)
    if (c == '/') c = '\\';
  const std::string target = dir + "\\grid.txt", filler = dir + "\\filler";
  {
    // Written before the disk is filled, while there is room; the block closes the stream so that
    // the contents are on disk before they are read back.
    std::ofstream f(target, std::ios::binary);
    f << "the previous contents";
  }
  ASSERT_EQ(read(target), "the previous contents");
  // Fill what is left, a block at a time; more than 16 MiB means no small file system.
  HANDLE h = CreateFileA(filler.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  std::vector<char> block(4096, 'f');
  DWORD total = 0, n = 0;
  while (total < (16u << 20) && WriteFile(h, block.data(), static_cast<DWORD>(block.size()), &n, nullptr) && n)
    total += n;
  for (DWORD small = 512; small; small /= 2)  // and the last few bytes
    while (WriteFile(h, block.data(), small, &n, nullptr) && n) total += n;
  // The filler was opened without sharing, so it has to be closed before it can be deleted.
  CloseHandle(h);
  if (total >= (16u << 20)) {
    DeleteFileA(filler.c_str());
    DeleteFileA(target.c_str());
    GTEST_SKIP() << unix_dir << " is no small file system";
  }
  SetLastError(kPoison);
  EXPECT_FALSE(LumSaveToFile(grid_, target.c_str(), TRUE, TRUE));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_DISK_FULL});
  EXPECT_EQ(read(target), "the previous contents");
  auto left = files_in(dir);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"filler", "grid.txt"}));  // the temporary file is gone
  // With room again, the same call replaces the file.
  DeleteFileA(filler.c_str());
  EXPECT_TRUE(LumSaveToFile(grid_, target.c_str(), TRUE, TRUE));
  EXPECT_EQ(read(target), titles + "\r\n" + join(rows(), "\r\n"));
  // This folder is outside dir_, so the test removes its own file.
  DeleteFileA(target.c_str());
}
}  // namespace
