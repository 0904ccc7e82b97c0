// Measuring texts, drawing bitmaps with one colour transparent, image-list bitmaps.
#define ZONUTIL_BUILD
#include "common/export_win.h"
#include <cstdlib>

#include "zonutil.h"
#include "common/handle_win.h"

namespace {
using suite::fail;

BOOL measure(HDC dc, HFONT font, const char* text, DWORD* width) {
  suite::Selected sel(dc, font);
  if (!sel.ok()) return fail(ERROR_INVALID_HANDLE);
  SIZE size{};
  if (!GetTextExtentPoint32A(dc, text, lstrlenA(text), &size)) return FALSE;
  *width = static_cast<DWORD>(size.cx);
  return TRUE;
}

// Lays the picture in `src` (w x h, logical units) over the target at (x, y) with every
// pixel of the transparent colour showing the background. With `restore`, src is the
// caller's bitmap: it is blackened where transparent during the work, so a copy taken
// first puts it back.
BOOL compose(HDC target, HDC src, int w, int h, int x, int y, COLORREF transparent, bool restore) {
  // The copy that restores src has src's own format: one like the target's would lose
  // the colours a shallower target cannot hold.
  suite::UniqueDc back(CreateCompatibleDC(target)), object(CreateCompatibleDC(target)), memory(CreateCompatibleDC(target)), save(CreateCompatibleDC(src));
  if (!back || !object || !memory || !save) return FALSE;
  suite::UniqueGdiObject bm_back(CreateBitmap(w, h, 1, 1, nullptr));
  suite::UniqueGdiObject bm_object(CreateBitmap(w, h, 1, 1, nullptr));
  suite::UniqueGdiObject bm_memory(CreateCompatibleBitmap(target, w, h));
  suite::UniqueGdiObject bm_save(CreateCompatibleBitmap(src, w, h));
  if (!bm_back || !bm_object || !bm_memory || !bm_save) return FALSE;
  suite::Selected s1(back.get(), bm_back.get()), s2(object.get(), bm_object.get()),
      s3(memory.get(), bm_memory.get()), s4(save.get(), bm_save.get());
  if (!s1.ok() || !s2.ok() || !s3.ok() || !s4.ok()) return fail(ERROR_INVALID_HANDLE);
  SetMapMode(src, GetMapMode(target));

  if (restore) BitBlt(save.get(), 0, 0, w, h, src, 0, 0, SRCCOPY);
  // Colour to monochrome: 1 wherever the source has its background colour.
  const COLORREF old_bk = SetBkColor(src, transparent);
  BitBlt(object.get(), 0, 0, w, h, src, 0, 0, SRCCOPY);
  SetBkColor(src, old_bk);
  BitBlt(back.get(), 0, 0, w, h, object.get(), 0, 0, NOTSRCCOPY);
  BitBlt(memory.get(), 0, 0, w, h, target, x, y, SRCCOPY);
  BitBlt(memory.get(), 0, 0, w, h, object.get(), 0, 0, SRCAND);
  BitBlt(src, 0, 0, w, h, back.get(), 0, 0, SRCAND);
  BitBlt(memory.get(), 0, 0, w, h, src, 0, 0, SRCPAINT);
  BitBlt(target, x, y, w, h, memory.get(), 0, 0, SRCCOPY);
  if (restore) BitBlt(src, 0, 0, w, h, save.get(), 0, 0, SRCCOPY);
  return TRUE;
}

bool bitmap_size(HBITMAP bitmap, BITMAP& bm) {
  return bitmap && GetObjectA(bitmap, sizeof bm, &bm) == sizeof bm && bm.bmWidth > 0 && bm.bmHeight > 0;
}
}  // namespace

extern "C" BOOL ZONAPI ZonCalcStringLengthHdc(HDC dc, HFONT font, const char* text, DWORD* width) {
  if (!dc || !font || !text || !width) return fail(ERROR_INVALID_PARAMETER);
  return measure(dc, font, text, width);
}

extern "C" BOOL ZONAPI ZonCalcStringLengthWnd(HWND wnd, HFONT font, const char* text, DWORD* width) {
  if (!wnd || !font || !text || !width) return fail(ERROR_INVALID_PARAMETER);
  const suite::WindowDc dc(wnd);
  if (!dc) return FALSE;
  return measure(dc.get(), font, text, width);
}

extern "C" BOOL ZONAPI ZonDrawTransparentBitmap(HDC dc, HBITMAP bitmap, LONG x, LONG y, COLORREF transparent) {
  BITMAP bm;
  if (!dc || !bitmap_size(bitmap, bm)) return fail(ERROR_INVALID_PARAMETER);
  suite::UniqueDc src(CreateCompatibleDC(dc));
  if (!src) return FALSE;
  suite::Selected sel(src.get(), bitmap);
  if (!sel.ok()) return fail(ERROR_INVALID_HANDLE);  // e.g. selected into another context
  POINT size{bm.bmWidth, bm.bmHeight};
  DPtoLP(src.get(), &size, 1);
  return compose(dc, src.get(), std::abs(size.x), std::abs(size.y), static_cast<short>(x),
                 static_cast<short>(y), transparent, true);
}

extern "C" BOOL ZONAPI ZonDrawStretchedTransparentBitmap(HDC dc, HBITMAP bitmap, const RECT* target,
                                                         COLORREF transparent) {
  BITMAP bm;
  if (!dc || !target || !bitmap_size(bitmap, bm)) return fail(ERROR_INVALID_PARAMETER);
  const int w = target->right - target->left, h = target->bottom - target->top;
  if (w <= 0 || h <= 0) return TRUE;  // nothing to cover
  suite::UniqueDc src(CreateCompatibleDC(dc));
  if (!src) return FALSE;
  suite::Selected sel(src.get(), bitmap);
  if (!sel.ok()) return fail(ERROR_INVALID_HANDLE);
  POINT size{bm.bmWidth, bm.bmHeight};
  DPtoLP(src.get(), &size, 1);
  // The work happens on a stretched copy, so the caller's bitmap is never touched. The
  // copy keeps the bitmap's format: in the target's, colours near the transparent one
  // would become it.
  suite::UniqueDc big(CreateCompatibleDC(dc));
  suite::UniqueGdiObject bm_big(CreateCompatibleBitmap(src.get(), w, h));
  if (!big || !bm_big) return FALSE;
  suite::Selected sel_big(big.get(), bm_big.get());
  if (!sel_big.ok()) return fail(ERROR_INVALID_HANDLE);
  // Blending neighbours would make colours near the transparent one; copy pixels instead.
  SetStretchBltMode(big.get(), COLORONCOLOR);
  if (!StretchBlt(big.get(), 0, 0, w, h, src.get(), 0, 0, std::abs(size.x), std::abs(size.y), SRCCOPY))
    return FALSE;
  return compose(dc, big.get(), w, h, target->left, target->top, transparent, false);
}

extern "C" BOOL ZONAPI ZonAddBitmap(HIMAGELIST list, HINSTANCE inst, DWORD id, int* index) {
  if (!list || !inst) return fail(ERROR_INVALID_PARAMETER);
  suite::UniqueGdiObject bitmap(LoadImageA(inst, MAKEINTRESOURCEA(id & 0xFFFF), IMAGE_BITMAP, 16, 16, LR_DEFAULTCOLOR));
  if (!bitmap) return FALSE;
  const int at = ImageList_AddMasked(list, static_cast<HBITMAP>(bitmap.get()), RGB(255, 0, 255));
  if (at < 0) return FALSE;
  if (index) *index = at;
  return TRUE;
}
