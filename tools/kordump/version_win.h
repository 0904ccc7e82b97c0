// A file's version information through korlib's version calls: the fixed block
// with its fields decoded, the translations, and every string value of every
// translation.
#pragma once
#include <windows.h>

#include <cstring>
#include <string>

#include "korlib.h"
#include "tools/kordump/pe_extra.h"
#include "tools/kordump/report.h"

namespace kordump {

using ErrorText = std::string (*)(DWORD);

// The value names in the order of korlib's value indexes.
inline constexpr const char* kVersionValueNames[] = {
    "FileDescription", "ProductName",  "CompanyName",      "FileVersion",  "ProductVersion", "LegalCopyright",
    "LegalTrademarks", "Comments",     "InternalName",     "OriginalFilename", "PrivateBuild", "SpecialBuild"};

// A description buffer of korlib's (128 characters) as text; empty when the call failed.
template <class Call>
std::string version_text(Call call) {
  char buf[128] = {};
  if (!call(buf)) return {};
  buf[sizeof buf - 1] = 0;
  return file_text(std::string_view(buf, strnlen(buf, sizeof buf)));
}

// korlib's flags text lists the names joined by ", ".
inline Cell version_flags(DWORD flags, const std::string& names) { return joined_flags(flags, names); }

// A FILETIME-style date (100 ns since 1601) with its UTC text when it has one.
inline Cell version_date(DWORD high, DWORD low) {
  Cell c = hex((static_cast<std::uint64_t>(high) << 32) | low, 16);
  FILETIME ft{low, high};
  SYSTEMTIME st{};
  if ((high || low) && FileTimeToSystemTime(&ft, &st)) {
    char b[32];
    std::snprintf(b, sizeof b, "%04u-%02u-%02uT%02u:%02u:%02uZ", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                  st.wSecond);
    c.text = b;
    c.suffix = "_utc";
  }
  return c;
}

// Adds the "version" group and the translation and value tables to the report, for
// a file with version information. A version resource korlib cannot read (one
// without its fixed block) shows as the translation table's error.
inline void version_info(KorContext* ctx, std::size_t max_rows, ErrorText error_text, Report& r) {
  DWORD count = 0;
  SetLastError(0);
  if (!KorGetVerLanguageCount(ctx, &count)) {
    const DWORD e = GetLastError();
    if (e == KOR_ERROR_NO_VERSION || !e) return;
    Table t{"version_translations", {"index", "language", "code_page"}, {}, false, e, error_text(e)};
    r.tables.push_back(std::move(t));
    return;
  }
  KorVerRootBlock root{};
  Group g{"version", {}};
  if (KorGetVerRootBlock(ctx, &root)) {
    char file[128] = {}, product[128] = {};
    KorGetVerFileProdVersion(ctx, file, product);
    file[127] = product[127] = 0;
    g.add("file_version", text(file));
    g.add("product_version", text(product));
    g.add("signature", hex(root.signature, 8));
    g.add("struct_version", hex(root.struct_version, 8));
    g.add("flags_mask", hex(root.flags_mask, 8));
    g.add("flags", version_flags(root.flags, version_text([&](char* b) { return KorGetVerFileFlagsDesc(ctx, b); })));
    g.add("os", named(hex(root.os, 8), version_text([&](char* b) { return KorGetVerFileOSDesc(ctx, b); })));
    g.add("type", named(num(root.type), version_text([&](char* b) { return KorGetVerFileTypeDesc(ctx, b); })));
    g.add("subtype",
          named(num(root.subtype), version_text([&](char* b) { return KorGetVerFileSubtypeDesc(ctx, b); })));
    g.add("date", version_date(root.date_high, root.date_low));
    r.groups.push_back(std::move(g));
  }

  Table tr{"version_translations", {"index", "language", "code_page"}, {}, false, 0, {}};
  Table values{"version_values", {"translation", "language", "code_page", "name", "value"}, {}, false, 0, {}};
  for (DWORD i = 0; i < count; ++i) {
    DWORD language = 0, code_page = 0;
    KorGetVerLanguageCode(ctx, i, &language);
    KorGetVerCodePageCode(ctx, i, &code_page);
    if (!full(tr, max_rows))
      tr.rows.push_back({num(i),
                         named(hex(language, 4), version_text([&](char* b) { return KorGetVerLanguageDesc(ctx, i, b); })),
                         named(num(code_page), version_text([&](char* b) { return KorGetVerCodePageDesc(ctx, i, b); }))});
    for (DWORD v = 0; v < sizeof kVersionValueNames / sizeof *kVersionValueNames; ++v) {
      const char* value = nullptr;
      if (!KorGetVerValue(ctx, v, i, &value) || !value) continue;  // not in this translation
      if (full(values, max_rows)) break;
      values.rows.push_back({num(i), hex(language, 4), num(code_page), text(kVersionValueNames[v]),
                             text(file_text(value))});
    }
    // korlib keeps a value once read for its index, whatever the translation: a
    // translation index at the count empties that cache for the next translation.
    const char* ignored = nullptr;
    KorGetVerValue(ctx, 0, count, &ignored);
  }
  r.tables.push_back(std::move(tr));
  r.tables.push_back(std::move(values));
}

}  // namespace kordump
