// Painting a grid: the empty grid and its text, the bars and their buttons, grid
// lines, cells with their colours, borders and texts, the areas beyond the data,
// the selection and the focus frame. A paint is drawn into an off-screen bitmap of
// the client size and copied to the screen in one step, so nothing flickers; the
// pixels are those that drawing on the screen directly would give.
#define LUMGRID_BUILD
#include "lumgrid/shell_win.h"
#include "lumgrid/core/text.h"

#include <utility>

namespace lumw {
namespace {
using lum::Rect;

RECT win(const Rect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

// An empty or inverted rectangle is skipped, so callers may pass areas that come out as nothing,
// such as the strip beyond the last column when no room is left there. If the brush cannot be
// made, the area keeps what it had.
void fill(HDC dc, const RECT& rc, COLORREF color) {
  if (rc.right <= rc.left || rc.bottom <= rc.top) return;
  suite::UniqueBrush brush(CreateSolidBrush(color));
  if (brush) FillRect(dc, &rc, brush.get());
}

// A path of line segments in one pen, from the current position.
void line_to(HDC dc, COLORREF color, std::initializer_list<POINT> points) {
  // LineTo leaves out its end pixel, so end points lie one past the last pixel drawn. The
  // selection is declared after the pen and so ends before it: GDI must not be asked to delete a
  // pen that is still selected.
  suite::UniquePen pen(CreatePen(PS_SOLID, 1, color));
  suite::Selected sel(dc, pen.get());
  for (const POINT& p : points) LineTo(dc, p.x, p.y);
}

COLORREF highlight() { return GetSysColor(COLOR_BTNHIGHLIGHT); }
COLORREF shadow() { return GetSysColor(COLOR_BTNSHADOW); }

// Raised look of the corner (title buttons end their shadow one pixel further right).
void raised(HDC dc, const RECT& r, bool title) {
  MoveToEx(dc, r.left, r.bottom, nullptr);
  line_to(dc, highlight(), {{r.left, r.top}, {r.right - 1, r.top}});
  // Starts where the highlight stopped, at (right - 1, top), the pixel LineTo left out. With left
  // = 0, the corner's shadow reaches x = 0 and a title's stops at x = 1.
  line_to(dc, shadow(), {{r.right - 1, r.bottom - 1}, {title ? r.left : r.left - 1, r.bottom - 1}});
}

// Pressed look of the corner and of a title held down.
void pressed(HDC dc, const RECT& r) {
  MoveToEx(dc, r.left, r.bottom - 1, nullptr);
  line_to(dc, shadow(), {{r.left, r.top}, {r.right - 1, r.top}});
  // The lower highlight runs along y = bottom, one row below the last row that fill paints; raised
  // keeps to bottom - 1.
  line_to(dc, highlight(), {{r.right - 1, r.bottom}, {r.left, r.bottom}});
}

void row_button(HDC dc, const RECT& r, bool down) {
  MoveToEx(dc, r.left, r.bottom, nullptr);
  line_to(dc, down ? shadow() : highlight(), {{r.left, r.top}, {r.right - 1, r.top}});
  // Starting one pixel lower leaves (right - 1, top) to neither pen: it keeps the face colour in
  // both states.
  MoveToEx(dc, r.right - 1, r.top + 1, nullptr);
  line_to(dc, down ? highlight() : shadow(), {{r.right - 1, r.bottom - 1}, {r.left - 1, r.bottom - 1}});
}

// One line of text in a box, placed as DrawTextA places a single centred line
// without prefixes: left, centred or right, halfway down, clipped to the box. A
// text of printable ASCII without an ellipsis goes straight to ExtTextOutA at that
// place: under Wine DrawTextA cost about 18 us a cell, most of a repaint, and
// ExtTextOutA half of that. Other texts take DrawTextA itself.
class TextPlacer {
 public:
  TextPlacer(HDC dc, lum::Pass& pass) : dc_(dc), pass_(pass) {
    TEXTMETRICA tm{};
    if (GetTextMetricsA(dc, &tm)) height_ = tm.tmHeight;
    else direct_ = false;
  }
  void draw(const char* text, RECT rc, std::uint32_t flags) {
    int len = 0;
    bool plain = direct_ && !(flags & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS | DT_WORD_ELLIPSIS));
    for (; plain && text[len]; ++len)
      plain = static_cast<unsigned char>(text[len]) >= 0x20 && static_cast<unsigned char>(text[len]) <= 0x7E;
    if (!plain) {
      DrawTextA(dc_, text, -1, &rc, flags);
      return;
    }
    if (!len) return;
    int x = rc.left;
    if (flags & (DT_CENTER | DT_RIGHT)) {
      std::uint32_t w = 0;
      if (!pass_.measure(text, w)) {
        DrawTextA(dc_, text, -1, &rc, flags);
        return;
      }
      const int width = static_cast<int>(w);
      x = (flags & DT_RIGHT) ? rc.right - width : rc.left + (rc.right - rc.left - width) / 2;
    }
    const int y = rc.top + (rc.bottom - rc.top) / 2 - height_ / 2;
    ExtTextOutA(dc_, x, y, ETO_CLIPPED, &rc, text, static_cast<UINT>(len), nullptr);
  }

 private:
  HDC dc_;
  lum::Pass& pass_;
  int height_ = 0;
  bool direct_ = true;
};

void text_in(TextPlacer& placer, const char* text, RECT rc, std::uint32_t format, int left_in, int right_in) {
  const std::uint32_t a = lum::alignment(format);
  if (a == 0) rc.left += left_in;
  if (a == 2) rc.right -= right_in;
  placer.draw(text, rc, lum::placement_flags(format));
}

void border(HDC dc, const LumLineSpec& line, int which, const RECT& rc, COLORREF back) {
  const int w = line.width;
  // An inset of 0 puts the line just outside the rectangle, any other inside. For a one-pixel line
  // on a cell from x = 10 to 50, the left and right borders fall at 9 and 50 with inset 0, and at
  // 10 and 49 otherwise.
  const int f = line.inset == 0 ? 1 : 0;
  POINT a, b;
  const int y1 = rc.top + w - f - 1, y2 = rc.bottom + f - w + 1;
  const int x1 = rc.left + w - f - 1, x2 = rc.right + f - w + 1;
  switch (which) {
    case 0: a = {x1, y1}; b = {x1, y2}; break;                            // left
    case 1: a = {rc.right + f - 1, y1}; b = {rc.right + f - 1, y2}; break;  // right
    case 2: a = {x1, y1}; b = {x2, y1}; break;                            // top
    default: a = {x1, rc.bottom + f - 1}; b = {x2, rc.bottom + f - 1}; break;  // bottom
  }
  // A vertical line from y = 19 to 41 becomes 20 to 40 here.
  if (back == line.color) {  // the line stops short of the ends
    if (a.x == b.x) {
      ++a.y;
      --b.y;
    } else {
      ++a.x;
      --b.x;
    }
  }
  suite::UniquePen pen(CreatePen(line.style, w, line.color));
  suite::Selected sel(dc, pen.get());
  MoveToEx(dc, a.x, a.y, nullptr);
  LineTo(dc, b.x, b.y);
}

void grid_line(HDC dc, int x1, int y1, int x2, int y2) {
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}

// `update`: the part of the client that will be shown. Rows wholly outside it are
// not drawn (a scroll by a line exposes one row); whatever is drawn is drawn whole.
void paint_grid(Instance& in, HDC dc, const RECT& update) {
  lum::Grid& g = in.grid;
  lum::Tables& t = tables();
  WinPlatform platform(in);
  WinPass pass(dc);
  TextPlacer placer(dc, pass);
  const Rect& da = g.data_area;
  const bool rowbar = g.style & lum::kStyleRowbar, colbar = g.style & lum::kStyleColbar;
  const std::uint32_t last_col = g.first_col + g.visible_cols, last_row = g.first_row + g.visible_rows;
  RECT cells = win(da);
  if (g.state & lum::kColsEndEarly) cells.right = da.left + g.visible_width;
  if (g.state & lum::kRowsEndEarly) cells.bottom = da.top + g.visible_height;
  fill(dc, cells, g.cell_color);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  if (rowbar && colbar) {
    const RECT corner = win(lum::corner_rect(g));
    fill(dc, corner, face);
    raised(dc, corner, false);
  }
  char text[lum::kTextBuffer];
  // Edges of the visible rows and columns, from the kept positions.
  const auto row_top = [&](std::uint32_t r) { return lum::to_pixels(da.top + lum::row_offset(g, r)); };
  const auto col_left = [&](std::uint32_t c) { return lum::to_pixels(da.left + lum::column_offset(g, c)); };
  // A row's drawing stays inside its band but for a border or button edge one pixel
  // beyond it.
  const auto row_shown = [&](std::uint32_t r) {
    return row_top(r) - 2 < update.bottom && row_top(r) + lum::row_height(g, t, r) + 2 > update.top;
  };
  if (rowbar) {
    fill(dc, RECT{0, da.top, da.left, da.top + g.visible_height}, face);
    for (std::uint32_t r = g.first_row; r < last_row; ++r) {
      if (!row_shown(r)) continue;
      const int y = row_top(r);
      const RECT b{0, y, da.left, y + lum::row_height(g, t, r)};
      const bool down = lum::row_selected(g, r);
      row_button(dc, b, down);
      if (g.style & lum::kStyleRowNumbers) {
        char number[16];
        wsprintfA(number, "%u", r + 1);
        RECT tr = b;
        if (down) {
          tr.left += 2;
          tr.bottom += 1;
        }
        SetTextColor(dc, 0);
        placer.draw(number, tr, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER | DT_CENTER);
      }
    }
  }
  if (g.style & lum::kStyleHLines) {
    suite::UniquePen pen(CreatePen(g.hline.style, g.hline.width, g.hline.color));
    suite::Selected sel(dc, pen.get());
    const int right = da.left + g.visible_width;
    for (std::uint32_t r = g.first_row; r < last_row; ++r) {
      const int y = row_top(r);
      grid_line(dc, da.left, y, right, y);
      if (r == g.rows - 1) grid_line(dc, 0, row_top(r + 1), right, row_top(r + 1));
    }
  }
  if (g.style & lum::kStyleVLines) {
    suite::UniquePen pen(CreatePen(g.vline.style, g.vline.width, g.vline.color));
    suite::Selected sel(dc, pen.get());
    const int bottom = da.top + g.visible_height;
    for (std::uint32_t c = g.first_col; c < last_col; ++c) {
      const int x = col_left(c);
      grid_line(dc, x, da.top, x, bottom);
      if (c == g.cols - 1) grid_line(dc, col_left(c + 1), 0, col_left(c + 1), bottom);
    }
  }
  if (colbar) {
    fill(dc, RECT{da.left, 0, da.left + g.visible_width, da.top}, face);
    for (std::uint32_t c = g.first_col; c < last_col; ++c) {
      const int x = col_left(c);
      const RECT b{x, 0, x + lum::column_width(g, t, c), da.top};
      raised(dc, b, true);
      const LumColumnRecord* rec = lum::column_record(g, t, c);
      lum::title_text(g, t, c, text, lum::kTitleBuffer);
      SetTextColor(dc, 0);
      text_in(placer, text, b, rec ? rec->title_format : 0, 4, 2);
    }
  }
  const COLORREF hi = GetSysColor(COLOR_HIGHLIGHT), hi_text = GetSysColor(COLOR_HIGHLIGHTTEXT);
  for (std::uint32_t r = g.first_row; r < last_row; ++r) {
    if (!row_shown(r)) continue;
    for (std::uint32_t c = g.first_col; c < last_col; ++c) {
      const LumCellAttributes* a = lum::cell_attributes(g, t, c, r);
      Rect cr;
      if (!a || !lum::cell_rect(g, t, c, r, cr)) continue;
      const RECT rc = win(cr);
      if (lum::selected(g, c, r)) {
        SetTextColor(dc, hi_text);
        fill(dc, rc, hi);
      } else {
        SetTextColor(dc, a->text_color);
        if (a->back_color != g.cell_color) fill(dc, rc, a->back_color);
      }
      const LumLineSpec* borders[4] = {a->left, a->right, a->top, a->bottom};
      for (int i = 0; i < 4; ++i)
        if (borders[i]) border(dc, *borders[i], i, rc, a->back_color);
      if (lum::cell_text(g, t, platform, pass, c, r, text)) text_in(placer, text, rc, a->format, 4, 2);
    }
  }
  if (g.state & lum::kColsEndEarly) fill(dc, RECT{da.left + g.visible_width + 1, 0, da.right, da.bottom}, g.empty_color);
  if (g.state & lum::kRowsEndEarly) fill(dc, RECT{0, da.top + g.visible_height + 1, da.right, da.bottom}, g.empty_color);
  Rect frame;
  if (lum::focus_frame(g, t, frame)) invert_frame(dc, frame);
}

void paint_empty(Instance& in, HDC dc, const RECT& client) {
  FillRect(dc, &client, in.empty_brush.get());
  if (!in.grid.has_empty_text) return;
  RECT rc = client;
  // Places the first line about the middle: a client area 200 high gives 100 - 8 = 92. Wrapped
  // lines continue downwards from there.
  rc.top = rc.top + (client.bottom - client.top) / 2 - 8;
  rc.left += 4;
  rc.right -= 4;
  SetTextColor(dc, 0);
  DrawTextA(dc, in.grid.empty_text.c_str(), -1, &rc, DT_NOPREFIX | DT_WORDBREAK | DT_CENTER);
}

// The kept off-screen context, made again when the client's size has changed; null
// when there is no memory for it.
HDC off_screen(Instance& in, HDC screen, const RECT& client) {
  if (in.paint_dc && in.paint_w == client.right && in.paint_h == client.bottom) return in.paint_dc.get();
  if (in.paint_dc) SelectObject(in.paint_dc.get(), in.paint_old);
  in.paint_dc.reset();
  in.paint_bits.reset();
  suite::UniqueDc dc(CreateCompatibleDC(screen));
  suite::UniqueBitmap bits(dc ? CreateCompatibleBitmap(screen, client.right, client.bottom) : nullptr);
  if (!bits) return nullptr;
  in.paint_old = SelectObject(dc.get(), bits.get());
  in.paint_bits = std::move(bits);
  in.paint_dc = std::move(dc);
  in.paint_w = client.right;
  in.paint_h = client.bottom;
  return in.paint_dc.get();
}

void paint_into(Instance& in, HDC dc, const RECT& client, const RECT& update) {
  suite::Selected font(dc, in.font);
  SetBkMode(dc, TRANSPARENT);
  if (in.grid.rows && in.grid.cols)
    paint_grid(in, dc, update);
  else
    paint_empty(in, dc, client);
}
}  // namespace

// Inverting twice takes the frame away again: the focus moves by inverting the old
// frame and the new one.
void invert_frame(HDC dc, const lum::Rect& r) {
  suite::UniqueRegion outer(CreateRectRgn(r.left, r.top, r.right, r.bottom));
  suite::UniqueRegion inner(CreateRectRgn(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1));
  if (outer && inner && CombineRgn(outer.get(), outer.get(), inner.get(), RGN_XOR) != ERROR) InvertRgn(dc, outer.get());
}

// Called from run_effects without the grid's lock, so all it needs comes in as arguments and the
// instance is not touched.
void draw_pressed_title(HDC dc, HFONT font, const lum::Rect& r, const char* title, std::uint32_t format,
                        COLORREF color) {
  RECT rc = win(r);
  fill(dc, rc, GetSysColor(COLOR_BTNFACE));
  pressed(dc, rc);
  suite::Selected sel(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, color);
  // paint_grid insets this text by 4, so a title held down moves two pixels to the right.
  if (lum::alignment(format) == 0) rc.left += 6;
  rc.bottom += 2;
  DrawTextA(dc, title, -1, &rc, lum::placement_flags(format));
}

void draw_pressed_corner(HDC dc, const lum::Rect& r) {
  const RECT rc = win(r);
  fill(dc, rc, GetSysColor(COLOR_BTNFACE));
  pressed(dc, rc);
}

void on_paint(HWND wnd) {
  Instance* in = find(wnd);
  if (!in) {
    const suite::PaintDc validate(wnd);  // nothing to draw: the update region is validated
    return;
  }
  suite::Hold hold(in->lock);
  lum::flush_cells(in->grid, tables());  // unflushed, the new row's other cells read as missing
  lum::settle(in->grid, tables());  // a record written since shows now
  suite::PaintDc paint(wnd);
  HDC dc = paint.get();
  if (!dc) return;
  RECT client{};
  GetClientRect(wnd, &client);
  // Off screen first; without the memory for it, straight onto the screen.
  HDC mem = off_screen(*in, dc, client);
  if (!mem) {
    paint_into(*in, dc, client, paint.ps().rcPaint);
    return;
  }
  const RECT& u = paint.ps().rcPaint;
  FillRect(mem, &u, in->empty_brush.get());  // what erasing left on the screen
  paint_into(*in, mem, client, u);
  BitBlt(dc, u.left, u.top, u.right - u.left, u.bottom - u.top, mem, u.left, u.top, SRCCOPY);
}
}  // namespace lumw
