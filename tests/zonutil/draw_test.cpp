/*
 * Checks bitmap drawing, text measuring and image list loading by running the library against
 * memory contexts and comparing the results with values worked out in the test. Drawing tests
 * paint a known pattern into a source bitmap, call the library with a target context, flush GDI,
 * then read the target's pixel memory directly. Source bitmaps are copied or compared as well,
 * since drawing must leave the caller's bitmap as it was. Argument tests clear the thread's last
 * error first, so that the code they read comes from the call under test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/handle_win.h"
#include "test_res.h"
#include "zonutil.h"

namespace {
// 32-bit top-down DIB sections: the pixels are plain memory, 0x00RRGGBB each.
constexpr DWORD kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00, kMagenta = 0xFF00FF, kWhite = 0xFFFFFF;
// A COLORREF keeps red in its low byte while the DIB pixels keep blue there. Magenta has equal red
// and blue, so it reads the same in both orders.
constexpr COLORREF kMagentaRef = RGB(255, 0, 255);

// Owns a bitmap and exposes its pixels. px points into memory that belongs to the bitmap, so it is
// valid only while owner holds the handle; if creation fails, px stays null.
struct Dib {
  Dib(int w, int h) : w(w), h(h) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // A negative height puts row 0 first in memory. The index y * w + x in at() depends on that,
    // and on 32-bit rows having no padding.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    owner.reset(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    bmp = owner.get();
    px = static_cast<DWORD*>(bits);
  }
  DWORD& at(int x, int y) { return px[y * w + x]; }
  std::vector<DWORD> copy() const { return std::vector<DWORD>(px, px + w * h); }
  void fill(DWORD v) {
    for (int i = 0; i < w * h; ++i) px[i] = v;
  }
  int w, h;
  suite::UniqueBitmap owner;
  HBITMAP bmp = nullptr;
  DWORD* px = nullptr;
};

// A memory context with a target DIB selected.
struct Canvas {
  // Members are built in declaration order, so the bitmap and the context must stay declared ahead
  // of sel, which uses both. Destruction runs backwards, which leaves the bitmap until last.
  Canvas(int w, int h) : dib(w, h), owner(CreateCompatibleDC(nullptr)), dc(owner.get()), sel(dc, dib.bmp) {}
  Dib dib;
  suite::UniqueDc owner;
  HDC dc;
  suite::Selected sel;  // undone before the context goes
};

// 4 x 4 source: red on the diagonal, green in the top row, magenta (transparent) elsewhere.
void paint_source(Dib& src) {
  src.fill(kMagenta);
  for (int i = 0; i < 4; ++i) src.at(i, i) = kRed;
  // Starts at x = 1 so that the diagonal's red pixel at (0, 0) survives.
  src.at(1, 0) = src.at(2, 0) = src.at(3, 0) = kGreen;
}

TEST(ZonDrawTransparentBitmap, AllTransparentLeavesTheTargetUnchanged) {
  Canvas canvas(16, 16);
  // Gives each of the 256 pixels a different value, so a pixel that was moved or copied from a
  // neighbour would show up in the comparison.
  for (int i = 0; i < 256; ++i) canvas.dib.px[i] = static_cast<DWORD>(i * 0x010203);
  const auto before = canvas.dib.copy();
  Dib src(5, 3);
  src.fill(kMagenta);
  EXPECT_TRUE(ZonDrawTransparentBitmap(canvas.dc, src.bmp, 2, 3, kMagentaRef));
  // GDI may batch drawing calls. The flush completes them before the test reads the pixel memory
  // behind GDI's back.
  GdiFlush();
  EXPECT_EQ(canvas.dib.copy(), before);
  for (int i = 0; i < 15; ++i) EXPECT_EQ(src.px[i], kMagenta);
}

TEST(ZonDrawTransparentBitmap, TransparentPixelsShowTheBackground) {
  Canvas canvas(12, 12);
  canvas.dib.fill(kBlue);
  Dib src(4, 4);
  paint_source(src);
  const auto source_before = src.copy();
  EXPECT_TRUE(ZonDrawTransparentBitmap(canvas.dc, src.bmp, 3, 5, kMagentaRef));
  GdiFlush();
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x) {
      // The 4 x 4 source drawn at (3, 5) covers x 3 to 6 and y 5 to 8. For example, canvas (4, 5)
      // shows source (1, 0), which is green.
      const bool inside = x >= 3 && x < 7 && y >= 5 && y < 9;
      DWORD expect = kBlue;
      if (inside && src.at(x - 3, y - 5) != kMagenta) expect = src.at(x - 3, y - 5);
      EXPECT_EQ(canvas.dib.at(x, y), expect) << x << "," << y;
    }
  EXPECT_EQ(src.copy(), source_before) << "the caller's bitmap changed";
}

TEST(ZonDrawTransparentBitmap, CallersBitmapKeepsColoursTheTargetCannotShow) {
  // A 16-bit target holds 5 bits a colour: the caller's 32-bit bitmap must still come
  // back bit for bit.
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = 8;
  bi.bmiHeader.biHeight = -8;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 16;
  void* bits = nullptr;
  HBITMAP target = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(target, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  // 0x001F is pure blue, five bits in the low end of a 5-5-5 pixel. Eight 2-byte pixels make a
  // 16-byte row, already a multiple of four, so the 64 words are contiguous.
  for (int i = 0; i < 64; ++i) static_cast<WORD*>(bits)[i] = 0x001F;
  Dib src(4, 4);
  paint_source(src);
  // These two colours have low bits that five bits a channel cannot hold: 0x01, 0x02 and 0x03
  // would each become 0. A round trip through the target's format would therefore change them.
  src.at(0, 3) = 0x010203;
  src.at(3, 1) = 0x7F8081;
  const auto before = src.copy();
  EXPECT_TRUE(ZonDrawTransparentBitmap(dc, src.bmp, 1, 1, kMagentaRef));
  GdiFlush();
  EXPECT_EQ(src.copy(), before) << "the caller's bitmap changed";
  // And it was drawn: red (5-5-5) at the origin, the blue background where transparent.
  const WORD* px16 = static_cast<const WORD*>(bits);
  // The source's origin lands at (1, 1), hence index 1 * 8 + 1. The next check is target (2, 4),
  // which is source (1, 3), a magenta pixel.
  EXPECT_EQ(px16[1 * 8 + 1], 0x7C00);
  EXPECT_EQ(px16[4 * 8 + 2], 0x001F);
  // Stretched, a colour that only the target would confuse with the transparent one
  // (248, 0, 248 is 31, 0, 31 in 5 bits, as magenta is) is still drawn.
  for (int i = 0; i < 64; ++i) static_cast<WORD*>(bits)[i] = 0x001F;
  // At double size source (1, 2) covers target x 2 to 3 and y 4 to 5, so it is checked at index 4
  // * 8 + 2. The mask has to be decided from the 32-bit source, before the colours are reduced.
  src.at(1, 2) = 0xF800F8;
  const RECT r{0, 0, 8, 8};
  EXPECT_TRUE(ZonDrawStretchedTransparentBitmap(dc, src.bmp, &r, kMagentaRef));
  GdiFlush();
  EXPECT_EQ(px16[4 * 8 + 2], 0x7C1F) << "drawn as the transparent colour";
  EXPECT_EQ(px16[6 * 8 + 2], 0x001F);  // a magenta pixel shows the background
  // The bitmap must leave the context before it is deleted, because GDI does not delete a bitmap
  // that is still selected.
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(target);
}

TEST(ZonDrawTransparentBitmap, CoordinatesAreSigned16Bit) {
  Canvas canvas(8, 8);
  canvas.dib.fill(kWhite);
  Dib src(4, 4);
  paint_source(src);
  // 0x1FFFF and 0xFFFE are -1 and -2 as 16-bit values: canvas (x, y) shows source
  // (x + 1, y + 2), so of the diagonal only (2, 2) and (3, 3) land, at (1, 0) and (2, 1).
  EXPECT_TRUE(ZonDrawTransparentBitmap(canvas.dc, src.bmp, 0x1FFFF, 0xFFFE, kMagentaRef));
  GdiFlush();
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // The green top row would land at y = -2, off the canvas, so red and the white background
      // are the only colours expected.
      const bool red = (x == 1 && y == 0) || (x == 2 && y == 1);
      EXPECT_EQ(canvas.dib.at(x, y), red ? kRed : kWhite) << x << "," << y;
    }
}

TEST(ZonDrawStretchedTransparentBitmap, DoubleSizeWithTheBackgroundShowing) {
  Canvas canvas(14, 14);
  canvas.dib.fill(kBlue);
  Dib src(4, 4);
  paint_source(src);
  const auto source_before = src.copy();
  const RECT target{3, 2, 11, 10};  // 8 x 8: each source pixel becomes 2 x 2
  EXPECT_TRUE(ZonDrawStretchedTransparentBitmap(canvas.dc, src.bmp, &target, kMagentaRef));
  GdiFlush();
  for (int y = 0; y < 14; ++y)
    for (int x = 0; x < 14; ++x) {
      const bool inside = x >= 3 && x < 11 && y >= 2 && y < 10;
      DWORD expect = kBlue;
      if (inside) {
        // Integer division maps each 2 x 2 block back to its source pixel: canvas (6, 5) gives (3
        // / 2, 3 / 2), which is source (1, 1), red.
        const DWORD s = src.at((x - 3) / 2, (y - 2) / 2);
        if (s != kMagenta) expect = s;
      }
      EXPECT_EQ(canvas.dib.at(x, y), expect) << x << "," << y;
    }
  EXPECT_EQ(src.copy(), source_before) << "the caller's bitmap changed";
}

TEST(ZonDrawTransparentBitmap, BadArguments) {
  Canvas canvas(4, 4);
  Dib src(2, 2);
  const RECT r{0, 0, 2, 2};
  SetLastError(0);
  EXPECT_FALSE(ZonDrawTransparentBitmap(nullptr, src.bmp, 0, 0, 0));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  SetLastError(0);
  EXPECT_FALSE(ZonDrawTransparentBitmap(canvas.dc, nullptr, 0, 0, 0));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  SetLastError(0);
  EXPECT_FALSE(ZonDrawStretchedTransparentBitmap(canvas.dc, src.bmp, nullptr, 0));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  // A bitmap already selected into another context cannot be drawn from.
  EXPECT_FALSE(ZonDrawStretchedTransparentBitmap(canvas.dc, canvas.dib.bmp, &r, 0));
  // An empty rectangle draws nothing.
  canvas.dib.fill(kGreen);
  // Left equals right, so the width is zero although the height is 2. This counts as success,
  // unlike a null rectangle.
  const RECT empty{2, 2, 2, 4};
  EXPECT_TRUE(ZonDrawStretchedTransparentBitmap(canvas.dc, src.bmp, &empty, 0));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(canvas.dib.px[i], kGreen);
}

// The negative height asks for a character height of 16 units instead of a cell height. The caller
// owns the font and must delete it.
HFONT test_font() { return CreateFontA(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Tahoma"); }

TEST(ZonCalcStringLength, WidthInTheFontAndTheOldFontBack) {
  HFONT font = test_font();
  ASSERT_NE(font, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  const HGDIOBJ before = GetCurrentObject(dc, OBJ_FONT);
  DWORD w = 12345;
  EXPECT_TRUE(ZonCalcStringLengthHdc(dc, font, "Hello, grid", &w));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), before);
  HGDIOBJ old = SelectObject(dc, font);
  // The expected width comes from GDI itself, with the same font in the same context; 11 is the
  // number of characters in the text.
  SIZE expect{};
  GetTextExtentPoint32A(dc, "Hello, grid", 11, &expect);
  SelectObject(dc, old);
  EXPECT_EQ(w, static_cast<DWORD>(expect.cx));
  EXPECT_GT(w, 0u);
  EXPECT_TRUE(ZonCalcStringLengthHdc(dc, font, "", &w));
  EXPECT_EQ(w, 0u);
  // Each row has exactly one null argument, so each refusal can be traced to that argument.
  const struct {
    HDC dc;
    HFONT font;
    const char* text;
    DWORD* out;
  } bad[] = {{dc, nullptr, "x", &w}, {nullptr, font, "x", &w}, {dc, font, nullptr, &w}, {dc, font, "x", nullptr}};
  for (const auto& b : bad) {
    SetLastError(0);
    EXPECT_FALSE(ZonCalcStringLengthHdc(b.dc, b.font, b.text, b.out));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  }

  // The window is created without WS_VISIBLE, so nothing appears on screen. Its measurement must
  // match the one made through the memory context.
  HWND wnd = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 50, 20, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(wnd, nullptr);
  DWORD ww = 0;
  EXPECT_TRUE(ZonCalcStringLengthWnd(wnd, font, "Hello, grid", &ww));
  EXPECT_EQ(ww, static_cast<DWORD>(expect.cx));
  SetLastError(0);
  EXPECT_FALSE(ZonCalcStringLengthWnd(wnd, nullptr, "x", &ww));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  DestroyWindow(wnd);
  DeleteDC(dc);
  DeleteObject(font);
}

TEST(ZonAddBitmap, MagentaIsTheMask) {
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 2, 2);
  ASSERT_NE(list, nullptr);
  HINSTANCE self = GetModuleHandleA(nullptr);
  int index = -1;
  EXPECT_TRUE(ZonAddBitmap(list, self, IDB_HALF_RED, &index));
  EXPECT_EQ(index, 0);
  // The extra high bit must be ignored, so the same resource is added a second time. This call
  // also shows that the index pointer may be null.
  EXPECT_TRUE(ZonAddBitmap(list, self, 0x10000 | IDB_HALF_RED, nullptr));  // low 16 bits
  EXPECT_EQ(ImageList_GetImageCount(list), 2);

  // Drawn transparently over blue: the red half shows, the magenta half is the background.
  Canvas canvas(16, 16);
  canvas.dib.fill(kBlue);
  // Image 1 is the one added through the identifier with the extra bit, so this also proves that
  // the right resource was loaded.
  EXPECT_TRUE(ImageList_Draw(list, 1, canvas.dc, 0, 0, ILD_TRANSPARENT));
  GdiFlush();
  // Samples rows 0, 5, 10 and 15. The mask drops the unused top byte of the pixel, which is not
  // part of the colour.
  for (int y = 0; y < 16; y += 5)
    for (int x = 0; x < 16; ++x) EXPECT_EQ(canvas.dib.at(x, y) & 0xFFFFFF, x < 8 ? kRed : kBlue) << x << "," << y;

  // A resource that cannot be found must fail without adding an image, so the count stays at 2.
  EXPECT_FALSE(ZonAddBitmap(list, self, ID_MISSING, &index));
  EXPECT_EQ(ImageList_GetImageCount(list), 2);
  SetLastError(0);
  EXPECT_FALSE(ZonAddBitmap(nullptr, self, IDB_HALF_RED, &index));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  SetLastError(0);
  EXPECT_FALSE(ZonAddBitmap(list, nullptr, IDB_HALF_RED, &index));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  ImageList_Destroy(list);
}
}  // namespace
