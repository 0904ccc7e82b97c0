// Icon groups and the cursor: the images each group holds, read from the stored
// group directories, and what FenIcon and FenCursor make of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "fenres.h"

namespace {
using Image = std::tuple<int, int, int>;  // width, height, bits per pixel

#pragma pack(push, 1)
// Stored entries follow each other without padding. With default alignment the DWORD would round
// the struct up from 14 to 16 bytes, and every entry after the first would be read from the wrong
// offset.
struct GroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bits;
  DWORD bytes;
  WORD id;
};
#pragma pack(pop)
static_assert(sizeof(GroupEntry) == 14);

// Lists only the groups that differ from the common case, a single 16x16 image at 4 bits. Order
// within a list is free, since the test sorts both sides before comparing.
std::vector<Image> expected_images(int id) {
  const std::vector<Image> both_sizes = {{32, 32, 4}, {16, 16, 4}, {32, 32, 8}, {16, 16, 8}};
  switch (id) {
    case 100: case 117: case 120: case 121: case 140:
      return both_sizes;
    case 111: case 129: case 142:
      return {{32, 32, 4}, {16, 16, 4}};
    case 141:
      return {{32, 32, 4}, {32, 32, 8}};
    case 135: case 136:
      return {{16, 16, 4}, {16, 16, 8}};
    case 132:
      return {{16, 16, 4}, {32, 32, 4}, {48, 48, 4}, {16, 16, 8}, {32, 32, 8}, {48, 48, 8}, {52, 52, 8}};
    default:
      return {{16, 16, 4}};
  }
}

// Gives 41 ids: 38 from 100 to 137 and 3 from 140 to 142. The gap at 138 and 139 is real, and
// MissingIconIsNull checks that it stays empty.
std::vector<int> icon_ids() {
  std::vector<int> ids;
  for (int id = 100; id <= 137; ++id) ids.push_back(id);
  for (int id = 140; id <= 142; ++id) ids.push_back(id);
  return ids;
}

// Returns a pointer into the module's own mapped data, so nothing is freed and it stays valid
// while the library is loaded. When the resource is missing, size is left untouched; callers start
// it at 0.
const BYTE* resource(UINT id, UINT type, DWORD* size) {
  HMODULE mod = FenGetDLLHandle();
  HRSRC res = FindResourceA(mod, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(type));
  if (res == nullptr) return nullptr;
  *size = SizeofResource(mod, res);
  return static_cast<const BYTE*>(LockResource(LoadResource(mod, res)));
}

// A group starts with a 6-byte header whose last word, at offset 4, is the entry count. A missing
// group or one too short for its count gives an empty list; four entries, for example, need 6 + 14
// * 4 = 62 bytes.
std::vector<GroupEntry> group(UINT id, UINT type) {
  DWORD size = 0;
  const BYTE* p = resource(id, type, &size);
  std::vector<GroupEntry> out;
  if (p == nullptr || size < 6) return out;
  WORD count;
  std::memcpy(&count, p + 4, 2);
  if (size < 6u + 14u * count) return out;
  out.resize(count);
  std::memcpy(out.data(), p + 6, 14u * count);
  return out;
}

// The AND mask of a stored icon image: rows bottom-up, 4-byte aligned.
std::vector<BYTE> stored_mask(const GroupEntry& e) {
  // The image is laid out as header, palette, XOR rows, AND rows. For 16x16 at 4 bits the palette
  // takes 16 * 4 = 64 bytes and the XOR part 8 * 16 = 128, so the mask starts at 40 + 64 + 128 =
  // 232 and is 4 * 16 = 64 bytes long.
  DWORD size = 0;
  const BYTE* p = resource(e.id, 3 /* RT_ICON */, &size);
  BITMAPINFOHEADER h;
  std::memcpy(&h, p, sizeof h);
  // The stored height counts the XOR and AND halves together, so it is twice the picture's height.
  const int w = h.biWidth, rows = h.biHeight / 2;
  const size_t xor_bytes = static_cast<size_t>((w * h.biBitCount + 31) / 32 * 4) * rows;
  // A biClrUsed of 0 stands for the full palette of the bit depth, 16 colours at 4 bits.
  const size_t palette = (h.biClrUsed ? h.biClrUsed : (1u << h.biBitCount)) * 4;
  const size_t and_bytes = static_cast<size_t>((w + 31) / 32 * 4) * rows;
  const BYTE* mask = p + h.biSize + palette + xor_bytes;
  return std::vector<BYTE>(mask, mask + and_bytes);
}

// The positive biHeight asks for bottom-up rows, the same order and 4-byte alignment as
// stored_mask returns, so the two can be compared byte for byte. A failed read gives an empty
// vector.
std::vector<BYTE> mask_bits(HBITMAP mask, int size) {
  std::vector<BYTE> bits(static_cast<size_t>((size + 31) / 32 * 4) * size);
  // GetDIBits also writes the colour table, two entries at 1 bit per pixel, while a plain
  // BITMAPINFO has room for just one.
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colours[2];
  } bi{};
  bi.h.biSize = sizeof bi.h;
  bi.h.biWidth = size;
  bi.h.biHeight = size;
  bi.h.biPlanes = 1;
  bi.h.biBitCount = 1;
  HDC dc = GetDC(nullptr);
  const int lines = GetDIBits(dc, mask, 0, size, bits.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  if (lines != size) bits.clear();
  return bits;
}

struct IconFacts {
  int width = 0, height = 0;
  std::vector<BYTE> mask;
};

// GetIconInfo hands out new bitmaps that the caller must delete, which is done before returning.
// If it fails, the size stays 0x0 and the size checks in the tests fail.
IconFacts facts(HICON icon, bool with_mask) {
  IconFacts f;
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return f;
  BITMAP bm{};
  GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
  f.width = bm.bmWidth;
  f.height = bm.bmHeight;
  if (with_mask && info.hbmColor) f.mask = mask_bits(info.hbmMask, bm.bmWidth);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return f;
}

TEST(FenIcon, GroupsHoldTheListedImages) {
  for (int id : icon_ids()) {
    const std::vector<GroupEntry> entries = group(id, 14 /* RT_GROUP_ICON */);
    std::vector<Image> got;
    for (const GroupEntry& e : entries) {
      // The directory keeps each dimension in one byte, where 0 stands for 256.
      const int w = e.width ? e.width : 256, h = e.height ? e.height : 256;
      got.emplace_back(w, h, e.bits);
      // The stored image agrees with its directory entry.
      DWORD size = 0;
      const BYTE* p = resource(e.id, 3 /* RT_ICON */, &size);
      ASSERT_NE(p, nullptr) << "icon " << id << " image " << e.id;
      EXPECT_EQ(size, e.bytes);
      BITMAPINFOHEADER bih;
      ASSERT_GE(size, sizeof bih);
      std::memcpy(&bih, p, sizeof bih);
      EXPECT_EQ(bih.biWidth, w) << "icon " << id;
      EXPECT_EQ(bih.biHeight, 2 * h) << "icon " << id;
      EXPECT_EQ(bih.biBitCount, e.bits) << "icon " << id;
      // The colour count is a byte as well, so 256 colours do not fit and are stored as 0, while
      // 4-bit images store 16.
      EXPECT_EQ(e.colours, e.bits == 4 ? 16 : 0) << "icon " << id;
    }
    std::vector<Image> want = expected_images(id);
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << "icon " << id;
  }
}

TEST(FenIcon, SmallIsTheGroupsOwnSixteenPixelImage) {
  for (int id : icon_ids()) {
    HICON icon = FenIcon(id, 1);
    ASSERT_NE(icon, nullptr) << id;
    const IconFacts f = facts(icon, true);
    EXPECT_EQ(f.width, 16) << id;
    EXPECT_EQ(f.height, 16) << id;
    // Where the group has a 16x16 image, that picture is the one used (not the 32x32
    // one shrunk): its transparency mask is the stored one.
    for (const GroupEntry& e : group(id, 14)) {
      // Only the first 16-pixel entry is compared. A group without one, such as 141, gets just the
      // size checks above.
      if (e.width == 16) {
        EXPECT_EQ(f.mask, stored_mask(e)) << id;
        break;
      }
    }
    DestroyIcon(icon);
  }
}

TEST(FenIcon, LargeIsTheSystemIconSize) {
  const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
  for (int id : icon_ids()) {
    HICON icon = FenIcon(id, 0);
    ASSERT_NE(icon, nullptr) << id;
    const IconFacts f = facts(icon, false);
    EXPECT_EQ(f.width, cx) << id;
    EXPECT_EQ(f.height, cy) << id;
  }
  // Only the low 16 bits of the id count.
  EXPECT_NE(FenIcon(0x10000 + 100, 1), nullptr);
}

TEST(FenIcon, MissingIconIsNull) {
  // 99 and 143 lie just outside the icon ids, and 138 and 139 fall in the gap between the two
  // runs.
  for (UINT id : {0u, 99u, 138u, 139u, 143u, 200u}) {
    EXPECT_EQ(FenIcon(id, 1), nullptr) << id;
    EXPECT_EQ(FenIcon(id, 0), nullptr) << id;
  }
}

TEST(FenCursor, OneCursorWithItsHotSpotAtTheTip) {
  const std::vector<GroupEntry> entries = group(FEN_CURSOR_MAIN, 12 /* RT_GROUP_CURSOR */);
  ASSERT_EQ(entries.size(), 1u);
  HCURSOR cursor = FenCursor(FEN_CURSOR_MAIN);
  ASSERT_NE(cursor, nullptr);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(cursor, &info));
  EXPECT_FALSE(info.fIcon);
  EXPECT_EQ(info.xHotspot, 0u);
  EXPECT_EQ(info.yHotspot, 0u);
  // The hot spot lies on the drawn tip, not on a transparent pixel: the top-left bit
  // of the AND half of the monochrome mask (AND above XOR) is clear.
  BITMAP bm{};
  GetObjectA(info.hbmMask, sizeof bm, &bm);
  EXPECT_EQ(bm.bmWidth, 32);
  // A monochrome cursor has no colour bitmap; its mask then stacks the AND and XOR halves, giving
  // 2 * 32 = 64 rows.
  EXPECT_EQ(bm.bmHeight, info.hbmColor ? 32 : 64);
  std::vector<BYTE> rows(4u * bm.bmHeight);
  struct {
    BITMAPINFOHEADER h;
    RGBQUAD colours[2];
  } bi{};
  // The negative height asks for top-down rows, unlike in mask_bits, so rows[0] holds the top-left
  // pixel in its highest bit.
  bi.h = {sizeof bi.h, 32, -bm.bmHeight, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
  HDC dc = GetDC(nullptr);
  ASSERT_EQ(GetDIBits(dc, info.hbmMask, 0, bm.bmHeight, rows.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS),
            bm.bmHeight);
  ReleaseDC(nullptr, dc);
  EXPECT_EQ(rows[0] & 0x80, 0);
  // Each row takes 4 bytes (32 pixels at 1 bit), so byte 124 starts row 31, the last one of the
  // AND half.
  EXPECT_NE(rows[4 * 31] & 0x80, 0) << "bottom-left corner transparent";
  if (info.hbmColor) DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  EXPECT_EQ(FenCursor(0x10000 + FEN_CURSOR_MAIN), cursor);  // shared: the same handle
  for (UINT id : {0u, 100u, 199u, 201u}) EXPECT_EQ(FenCursor(id), nullptr) << id;
}
}  // namespace
