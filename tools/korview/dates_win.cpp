#include "tools/korview/dates_win.h"

#include <cstdio>

#include "lumgrid.h"
#include "tools/korview/document_win.h"
#include "tools/korview/views_win.h"
#include "tavstore.h"
#include "zonutil.h"

namespace korview {
namespace {
DateFormat g_format = DateFormat::Short;
}

DateFormat date_format() { return g_format; }
void set_date_format(DateFormat f) { g_format = f; }

DWORD date_word(DateFormat f) {
  switch (f) {
    case DateFormat::Long: return LUMF_LONGDATE;
    case DateFormat::Sortable: return LUMF_DIGITTIME;
    default: return 0;
  }
}

DWORD time_value(const SYSTEMTIME& local) {
  TavTime t = 0;
  return TavSystemTimeToTavTime(&local, &t) ? t : 0;
}

DWORD file_time_value(const FILETIME& utc) {
  if (!utc.dwLowDateTime && !utc.dwHighDateTime) return 0;
  SYSTEMTIME st{};
  return ZonGetFileDateTime(&utc, &st) ? time_value(st) : 0;
}

DWORD link_time_value(DWORD seconds) {
  if (!seconds) return 0;
  // 100-ns intervals from 1601 to 1970, then the stamp's seconds.
  const ULONGLONG ticks = (static_cast<ULONGLONG>(seconds) + 11644473600ull) * 10000000ull;
  FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  return file_time_value(ft);
}

DWORD snapshot_time_value(const std::string& text) {
  unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0;
  if (std::sscanf(text.c_str(), "%u-%u-%u %u:%u", &y, &mo, &d, &h, &mi) != 5) return 0;
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(mo);
  st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(h);
  st.wMinute = static_cast<WORD>(mi);
  return time_value(st);
}

DWORD file_date(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA a{};
  if (path.empty() || !GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &a)) return 0;
  return file_time_value(a.ftLastWriteTime);
}

std::string date_text(DWORD v, DWORD word) {
  if (!v) return std::string();
  SYSTEMTIME st{};
  const TavTime t = v;
  if (!TavTavTimeToSystemTime(&t, &st)) return std::string();
  char buf[96] = {};
  const DWORD field = (word >> 5) & 3;
  if (field >= 2) {
    if (!st.wYear) return std::string();
    std::snprintf(buf, sizeof buf, "%04u%02u%02u%02u%02u", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute);
    return buf;
  }
  ZonSystemTimeToString(&st, field == 1 ? 2 : 1, buf);
  return lstrcmpiA(buf, "-") == 0 ? std::string() : std::string(buf);
}

void change_dates(App& app, UINT id) {
  app.view.set(id);
  for (Document* d : documents(app)) {
    Pane& p = d->pane;
    if (p.sheet_has_date_texts() && p.shown) {
      // Dates written into text rows: the sheet is built again.
      const TreeNode* n = p.shown;
      p.shown = nullptr;
      d->chosen(n);
      continue;
    }
    bool dates = false;
    for (const Column& c : p.sheet_columns()) dates = dates || c.kind == Num::Date;
    if (!dates) continue;
    p.apply_formats();
    // The long format needs more room than the short one.
    const std::vector<Column>& cols = p.sheet_columns();
    for (std::size_t c = 0; c < cols.size(); ++c)
      if (cols[c].kind == Num::Date) LumAutoSizeColumn(p.grid, static_cast<DWORD>(c + 1));
    LumRefresh(p.grid);
    InvalidateRect(p.grid, nullptr, TRUE);
  }
}

}  // namespace korview
