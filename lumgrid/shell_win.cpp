// Library attach and detach, the instance lookup, and the bindings of the core.
#define LUMGRID_BUILD
#include "lumgrid/shell_win.h"

#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "tavstore.h"
#include "zonutil.h"

namespace lumw {
namespace {
HINSTANCE g_module = nullptr;
// The live instances of this process by their windows: any other window (another
// class, another process's grid, a stale handle) has none. Every export looks its
// grid up here rather than in the window's extra bytes, which under Wine is a call
// into the window server's side for each one. Held only while an instance is
// looked up, referenced, added or taken out: never while waiting for a grid's lock.
suite::Lock g_instances;
// Null before attach, after detach and when its allocation failed, so code that uses it tests it
// first.
std::unordered_map<HWND, Instance*>* g_live = nullptr;
HCURSOR g_row_cursor = nullptr, g_col_cursor = nullptr;

// A failed store call: its last error, which is never 0 for these calls.
lum::Status last() {
  const DWORD e = GetLastError();
  // Status 0 means success, so a failure that left no error code must still return something else.
  return e ? e : ERROR_INTERNAL_ERROR;
}
lum::Status ok(BOOL r) { return r ? lum::Status{0} : last(); }
TavObject* obj(lum::Table t) { return static_cast<TavObject*>(t); }

void attach(HINSTANCE inst) {
  g_module = inst;
  char name[64] = {};
  LoadStringA(inst, kClassNameId, name, sizeof name);
  WNDCLASSA wc{};
  // CS_DBLCLKS is what makes Windows send the double clicks that input_message handles.
  // CS_GLOBALCLASS lets other modules of the process create grids by the class name.
  wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_GLOBALCLASS;
  wc.lpfnWndProc = window_proc;
  wc.cbWndExtra = 16;
  wc.hInstance = inst;
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = name;
  RegisterClassA(&wc);  // a failed registration is ignored
  // Without memory this stays null and the library still loads; attach_instance then fails for
  // each new grid.
  g_live = new (std::nothrow) std::unordered_map<HWND, Instance*>;
  g_row_cursor = LoadCursorA(inst, MAKEINTRESOURCEA(kRowHeightCursor));
  g_col_cursor = LoadCursorA(inst, MAKEINTRESOURCEA(kColumnWidthCursor));
}

void detach() {
  if (g_row_cursor) DestroyCursor(g_row_cursor);
  if (g_col_cursor) DestroyCursor(g_col_cursor);
  char name[32] = {};
  LoadStringA(g_module, kClassNameId, name, sizeof name);
  UnregisterClassA(name, g_module);
  delete g_live;
  g_live = nullptr;
}

// The caller holds g_instances. An entry counts only if its instance names the same window.
Instance* lookup(HWND wnd) {
  if (!g_live) return nullptr;
  const auto it = g_live->find(wnd);
  return it != g_live->end() && it->second->wnd == wnd ? it->second : nullptr;
}
}  // namespace

HINSTANCE module() { return g_module; }
HCURSOR row_cursor() { return g_row_cursor; }
HCURSOR column_cursor() { return g_col_cursor; }

// Takes no reference, and the lock is gone on return: the pointer lasts only as long as the window
// keeps its instance.
Instance* find(HWND wnd) {
  suite::Hold hold(g_instances);
  return lookup(wnd);
}

Ref::Ref(HWND wnd) {
  suite::Hold hold(g_instances);
  in_ = lookup(wnd);
  // Counted before g_instances is given back. Otherwise the window could be detached and its
  // instance freed between the lookup and the count.
  if (in_) ++in_->refs;
}

bool attach_instance(HWND wnd, Instance* in) {
  suite::Hold hold(g_instances);
  if (!g_live) return false;
  try {
    // Replaces an entry left under the same handle. The count stays as it is: the 1 an instance
    // starts with is the window's own reference.
    g_live->insert_or_assign(wnd, in);
  } catch (const std::bad_alloc&) {
    // Nothing has been written to the window's slot yet, so a failure leaves the window without an
    // instance.
    return false;
  }
  SetWindowLongPtrA(wnd, kSlotInstance, reinterpret_cast<LONG_PTR>(in));
  return true;
}

Ref::~Ref() {
  if (in_) release(in_);
}

// Does not drop the window's own reference; that takes a separate release. Calls that already hold
// a Ref keep a valid instance.
void detach_instance(HWND wnd) {
  suite::Hold hold(g_instances);
  if (g_live) g_live->erase(wnd);
  SetWindowLongPtrA(wnd, kSlotInstance, 0);
}

void release(Instance* in) {
  // The decrement is atomic, so exactly one caller sees 0 and frees. With the window and one call
  // holding the instance, the count is 2: destruction takes it to 1 and the end of the call to 0.
  if (--in->refs == 0) delete in;
}

lum::Status TavTables::create(std::uint32_t columns, lum::Table& out) {
  TavObject* o = TavCreate(columns);
  if (!o) return last();
  out = o;
  return 0;
}
void TavTables::destroy(lum::Table t) { TavDestroy(obj(t)); }
lum::Status TavTables::add_column(lum::Table t) { return ok(TavAddColumn(obj(t))); }
lum::Status TavTables::delete_column(lum::Table t, std::uint32_t col) { return ok(TavDeleteColumn(obj(t), col)); }
lum::Status TavTables::define(lum::Table t, std::uint32_t col, std::uint32_t type, std::uint32_t options,
                              std::uint32_t growth, std::uint32_t fixed_len) {
  return ok(TavDefineColumn(obj(t), col, type, options, growth, fixed_len));
}
void TavTables::set_name(lum::Table t, std::uint32_t col, const char* name) { TavSetName(obj(t), col, name); }
lum::Status TavTables::name_length(lum::Table t, std::uint32_t col, std::uint32_t& out) {
  // The store writes a DWORD, which is a different type from uint32_t, hence the local. The result
  // is passed on only on success; the getters below work the same way.
  DWORD v = 0;
  if (!TavGetNameLength(obj(t), col, &v)) return last();
  out = v;
  return 0;
}
lum::Status TavTables::get_name(lum::Table t, std::uint32_t col, char* buffer) {
  return ok(TavGetName(obj(t), col, buffer));
}
lum::Status TavTables::data_type(lum::Table t, std::uint32_t col, std::uint32_t& out) {
  DWORD v = 0;
  if (!TavGetDataType(obj(t), col, &v)) return last();
  out = v;
  return 0;
}
lum::Status TavTables::options(lum::Table t, std::uint32_t col, std::uint32_t& out) {
  DWORD v = 0;
  if (!TavGetOptions(obj(t), col, &v)) return last();
  out = v;
  return 0;
}
lum::Status TavTables::add_item(lum::Table t, std::uint32_t col, const void* value) {
  return ok(TavAddItem(obj(t), col, value));
}
lum::Status TavTables::remove_item(lum::Table t, std::uint32_t col, std::uint32_t item) {
  return ok(TavRemoveItem(obj(t), col, item));
}
lum::Status TavTables::update_item(lum::Table t, std::uint32_t col, std::uint32_t item, const void* value) {
  return ok(TavUpdateItem(obj(t), col, item, value));
}
lum::Status TavTables::get_item(lum::Table t, std::uint32_t col, std::uint32_t item, void* buffer) {
  return ok(TavGetItemFromItemIndex(obj(t), col, item, buffer));
}
lum::Status TavTables::item_from_sort(lum::Table t, std::uint32_t col, std::uint32_t sort, std::uint32_t& out) {
  DWORD v = 0;
  if (!TavGetItemIndexFromSortIndex(obj(t), col, sort, &v)) return last();
  out = v;
  return 0;
}
const void* TavTables::ptr(lum::Table t, std::uint32_t col, std::uint32_t item) {
  return TavGetPtrFromItemIndex(obj(t), col, item);
}

TavTables& tables() {
  // One object serves all grids; the table to work on comes with each call.
  static TavTables t;
  return t;
}

std::uint32_t WinPlatform::window_text_color() { return GetSysColor(COLOR_WINDOWTEXT); }
std::uint32_t WinPlatform::button_face_color() { return GetSysColor(COLOR_BTNFACE); }
// The record starts zeroed, and null means no memory. It comes from the process heap, so it has to
// go back through free_line.
void* WinPlatform::alloc_line() { return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(LumLineSpec)); }
void WinPlatform::free_line(void* p) { HeapFree(GetProcessHeap(), 0, p); }
bool WinPlatform::measure_on_window(const char* text, std::uint32_t& width) {
  DWORD w = 0;
  // Window and font are read from the instance at each call, so a font changed since this object
  // was made is used at once.
  if (!ZonCalcStringLengthWnd(in_.wnd, in_.font, text, &w)) return false;
  width = w;
  return true;
}
std::int32_t WinPlatform::vscroll_width() { return GetSystemMetrics(SM_CXVSCROLL); }
void WinPlatform::binary_text(std::uint32_t value, unsigned width, char* out) {
  if (width == 8)
    ZonByteToBin(value, out);
  else if (width == 16)
    ZonWordToBin(value, out);
  else
    ZonDWordToBin(value, out);
}
bool WinPlatform::time_parts(std::uint32_t tav_time, lum::TimeParts& out) {
  SYSTEMTIME st{};
  const TavTime t = tav_time;
  // On failure the parts are left as they were. Seconds are not passed on.
  if (!TavTavTimeToSystemTime(&t, &st)) return false;
  out.year = st.wYear;
  out.month = st.wMonth;
  out.day = st.wDay;
  out.hour = st.wHour;
  out.minute = st.wMinute;
  return true;
}
bool WinPlatform::date_text(std::uint32_t tav_time, std::uint32_t mode, char* out80) {
  SYSTEMTIME st{};
  const TavTime t = tav_time;
  if (!TavTavTimeToSystemTime(&t, &st)) return false;
  return ZonSystemTimeToString(&st, mode, out80) != FALSE;
}

char WinPass::thousands_separator() {
  if (!have_sep_) {
    char sep[2] = {',', 0};
    if (ZonGetThousandSep(sep)) sep_ = sep[0];
    // Set even when the lookup fails: the comma then stays for the rest of the pass and the lookup
    // is not repeated.
    have_sep_ = true;
  }
  return sep_;
}

// The pass's context already has the grid's font selected: measuring there directly
// gives the widths that selecting the font for every text would, at a third of the cost.
bool WinPass::extent(const char* text, int len, std::uint32_t& width) {
  SIZE size{};
  if (!GetTextExtentPoint32A(dc_, text, len, &size)) return false;
  width = static_cast<std::uint32_t>(size.cx);
  return true;
}

// A text's extent is the sum of its characters' advance widths when nothing is
// added between them: no extra character spacing, no kerning applied (the font's
// kerning pairs, all in one text, measure as their widths' sum), one byte per
// character and device units. Then a text of printable ASCII is measured by adding
// widths read once per pass (under Wine a text measured costs about 2.5 us, nearly
// all of an autosize). The first texts are measured both ways, and any difference
// sends the pass back to measuring every text.
void WinPass::read_widths() {
  widths_ = Widths::Measured;
  CHARSETINFO cs{};
  CPINFO cp{};
  const int charset = GetTextCharsetInfo(dc_, nullptr, 0);
  const UINT page = TranslateCharsetInfo(reinterpret_cast<DWORD*>(static_cast<ULONG_PTR>(charset)), &cs,
                                         TCI_SRCCHARSET)
                        ? cs.ciACP
                        : CP_ACP;
  if (!GetCPInfo(page, &cp) || cp.MaxCharSize != 1) return;
  if (GetMapMode(dc_) != MM_TEXT || GetTextCharacterExtra(dc_) != 0) return;
  if (!GetCharWidth32A(dc_, 0x20, 0x7E, width_)) return;
  if (const DWORD n = GetKerningPairsA(dc_, 0, nullptr)) try {
    std::vector<KERNINGPAIR> pairs(n);
    std::string all;
    const auto printable = [](WORD ch) { return ch >= 0x20 && ch <= 0x7E; };
    for (DWORD i = 0, got = GetKerningPairsA(dc_, n, pairs.data()); i < got && i < n; ++i)
      if (printable(pairs[i].wFirst) && printable(pairs[i].wSecond)) {
        all += static_cast<char>(pairs[i].wFirst);
        all += static_cast<char>(pairs[i].wSecond);
      }
    std::uint32_t sum = 0, measured = 0;
    for (const char ch : all) sum += static_cast<std::uint32_t>(width_[ch - 0x20]);
    if (!all.empty() && (!extent(all.c_str(), static_cast<int>(all.size()), measured) || measured != sum)) return;
  } catch (const std::bad_alloc&) {
    return;  // every text measured
  }
  widths_ = Widths::Summed;
  checks_ = 8;
}

bool WinPass::measure(const char* text, std::uint32_t& width) {
  if (widths_ == Widths::Unread) read_widths();
  const int len = lstrlenA(text);
  if (widths_ != Widths::Summed) return extent(text, len, width);
  std::uint32_t sum = 0;
  for (int i = 0; i < len; ++i) {
    const unsigned char ch = static_cast<unsigned char>(text[i]);
    if (ch < 0x20 || ch > 0x7E) return extent(text, len, width);
    sum += static_cast<std::uint32_t>(width_[ch - 0x20]);
  }
  if (checks_ > 0 && len > 0) {
    --checks_;
    if (!extent(text, len, width)) return false;
    if (width != sum) widths_ = Widths::Measured;
    return true;
  }
  width = sum;
  return true;
}

void set_font(Instance& in, HFONT font) {
  // The font is stored first because the measuring below reads it from the instance. The default
  // is a stock object, which needs no deleting.
  in.font = font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICA tm{};
  {
    suite::WindowDc dc(in.wnd);
    if (dc) {
      suite::Selected sel(dc.get(), in.font);
      GetTextMetricsA(dc.get(), &tm);
    }
  }
  // A font 16 pixels high gives rows of 18. If no device context could be had, tm is still zero
  // and the height becomes 2.
  in.grid.row_height = tm.tmHeight + 2;
  WinPlatform p(in);
  // The bar's width comes from this sample text, not from the number of rows, so it has to be set
  // again whenever the font changes.
  lum::set_rowbar_width(in.grid, p, "9999");
}

lum::Status build(Instance& in, const LumCreateInfo& info) {
  // Kept for notifications, which run_effects posts to this window's own parent.
  in.parent = static_cast<HWND>(info.parent);
  return lum::build(in.grid, tables(), info.style, info.growth, info.id);
}

void tear_down(Instance& in) {
  WinPlatform p(in);
  // The core frees first, while the grid still holds its tables and lines; the fresh grid then
  // leaves nothing pointing at what was freed. The other order would lose them.
  lum::tear_down(in.grid, tables(), p);
  in.grid = lum::Grid{};
}

void reset_scroll_bars(HWND wnd) {
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE;
  si.nMin = 0;
  si.nMax = 0;
  // A page of 1 covers the whole range from 0 to 0, so Windows has nothing to scroll and hides the
  // bar.
  si.nPage = 1;
  SetScrollInfo(wnd, SB_HORZ, &si, FALSE);
  SetScrollInfo(wnd, SB_VERT, &si, FALSE);
}

LRESULT refresh(HWND wnd) {
  lum::ScrollRange h, v;
  {
    Ref in(wnd);
    if (!in) return 0;
    suite::Hold hold(in->lock);
    if (in->dead || lum::flush_cells(in->grid, tables())) return 0;
    RECT rc{};
    GetClientRect(wnd, &rc);
    lum::layout(in->grid, tables(), rc.right - rc.left, rc.bottom - rc.top);
    h = lum::hscroll_range(in->grid);
    v = lum::vscroll_range(in->grid);
  }
  // Scroll bars may show or hide, which resizes the window: only after the lock.
  // They are drawn once, by the frame's repaint below: drawing each as it is set
  // as well cost as much as painting the whole grid under Wine.
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE;
  si.nMax = static_cast<int>(h.max);
  si.nPage = h.page;
  SetScrollInfo(wnd, SB_HORZ, &si, FALSE);
  si.nMax = static_cast<int>(v.max);
  si.nPage = v.page;
  SetScrollInfo(wnd, SB_VERT, &si, FALSE);
  InvalidateRect(wnd, nullptr, TRUE);
  return SendMessageA(wnd, WM_NCPAINT, 1, 0);
}
}  // namespace lumw

extern "C" BOOL WINAPI DllMain(HINSTANCE inst, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    lumw::attach(inst);
  } else if (reason == DLL_PROCESS_DETACH) {
    lumw::detach();
  }
  // The load succeeds even if the class or the instance map could not be made; creating a grid is
  // what fails then. Thread notifications need no work.
  return TRUE;
}
