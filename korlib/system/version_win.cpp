// The version functions: the platform reads the version resource out of the file;
// the lookups inside the block are the core's, over the checked reader, so a
// damaged block finds nothing instead of leading a read astray.
#define KORLIB_BUILD
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "korlib.h"
#include "korlib/file/shell_win.h"
#include "korlib/system/version_block.h"
#include "zonutil.h"

namespace kor {
namespace {
using ver::Cache;

// The platform's size of the version information, asked once.
void read_size(const KorContext& ctx, ver::PlatformRead& r) {
  if (r.size_known) return;
  DWORD ignored = 0;
  SetLastError(0);
  r.size = GetFileVersionInfoSizeA(ctx.path.c_str(), &ignored);
  r.error = r.size ? 0 : GetLastError();
  r.size_known = true;
}

// The block itself, read once.
Status read_block(const KorContext& ctx, ver::PlatformRead& r, ByteView& out) {
  read_size(ctx, r);
  if (!r.size) return ver::kNoVersion;
  if (!r.block_known) {
    r.block.assign(r.size, 0);
    r.block_ok = GetFileVersionInfoA(ctx.path.c_str(), 0, r.size, r.block.data());
    if (!r.block_ok) r.block.clear();
    r.block_known = true;
  }
  if (!r.block_ok) return ver::kNoVersion;
  out = r.view();
  return kOk;
}

Cache& cache_of(KorContext& ctx) {
  if (!ctx.version) ctx.version = std::make_unique<Cache>();
  return *ctx.version;
}

// Validates the context and fills its cache on first use; a failed fill leaves
// the cache empty.
Status prepare(KorContext* ctx, Cache*& out) {
  if (auto st = check_context(ctx)) return st;
  Cache& c = cache_of(*ctx);
  if (!c.loaded) {
    ByteView block;
    Status st = read_block(*ctx, c.read, block);
    if (!st) st = ver::read_root(block, c.root);
    if (!st) ver::read_translations(block, c.translations);
    if (st) {
      c.clear();
      return st;
    }
    c.current = 0;
    c.loaded = true;
  }
  out = &c;
  return kOk;
}

// The translation at `index`, or 87.
Status translation(const Cache& c, DWORD index, ver::Translation& out) {
  // The index is unsigned, so one comparison is enough: with two translations 0 and 1 pass and 2
  // is refused, and with an empty list every index is refused.
  if (index >= c.translations.size()) return suite::kInvalidParameter;
  out = c.translations[index];
  return kOk;
}

// Loads a description text into a caller's buffer of 128 characters.
Status load_text(std::uint32_t id, char* buffer) {
  // LoadStringA returns the characters copied without the ending NUL, so 0 covers a missing string
  // and an empty one alike. The buffer then ends up as an empty text.
  if (LoadStringA(g_module, id, buffer, ver::kTextSize) > 0) return kOk;
  buffer[0] = 0;
  return ver::kItemMissing;
}

// The value `index` for the current translation, as a new library-owned text with
// line breaks and tabs blanked.
Status read_value(const KorContext& ctx, Cache& c, ver::Translation t, DWORD index, std::unique_ptr<char[]>& out) {
  ByteView block;
  if (auto st = read_block(ctx, c.read, block)) return st;
  char name[ver::kValueNameSize];
  if (LoadStringA(g_module, ver::kIdsValueName + index, name, sizeof name) <= 0) return ver::kItemMissing;
  ver::Value v;
  if (auto st = ver::find_value(block, t, name, v)) return st;
  std::string text;
  if (v.wide) {
    std::wstring wide(v.bytes.size() / 2, L'\0');
    for (std::uint32_t i = 0; i < wide.size(); ++i) {
      std::uint16_t ch = 0;
      if (v.bytes.u16(2 * i, ch)) return ver::kItemMissing;
      wide[i] = static_cast<wchar_t>(ch);
    }
    const int n = WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    if (n <= 0) return ver::kItemMissing;
    text.assign(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr, nullptr);
  } else {
    text.assign(reinterpret_cast<const char*>(v.bytes.data()), v.bytes.size());
  }
  auto copy = std::make_unique<char[]>(text.size() + 1);  // zero-filled
  std::memcpy(copy.get(), text.data(), text.size());
  ZonReplaceChar(copy.get(), '\n', ' ');
  ZonReplaceChar(copy.get(), '\r', ' ');
  ZonReplaceChar(copy.get(), '\t', ' ');
  out = std::move(copy);
  return kOk;
}

// The shape of the description exports: validate the buffer, prepare, empty it,
// then fill it from the cache.
template <class Fill>
BOOL describe(KorContext* ctx, char* buffer, Fill&& fill) {
  // publish turns the Status into the BOOL result. The buffer is written only after prepare
  // succeeds, so a failed prepare leaves the caller's text as it was.
  return suite::publish([&]() -> Status {
    if (!buffer) return suite::kInvalidParameter;
    Cache* c = nullptr;
    if (auto st = prepare(ctx, c)) return st;
    buffer[0] = 0;
    return fill(*c);
  });
}

// The shape of the other cache exports: validate the result, prepare, then
// `fill(cache, result)`; with a translation index, `fill(translation, result)`.
template <class T, class Fill>
BOOL from_cache(KorContext* ctx, T* result, Fill&& fill) {
  return suite::publish([&]() -> Status {
    if (!result) return suite::kInvalidParameter;
    Cache* c = nullptr;
    if (auto st = prepare(ctx, c)) return st;
    return fill(*c, *result);
  });
}
template <class T, class Fill>
BOOL from_translation(KorContext* ctx, DWORD tr, T* result, Fill&& fill) {
  return from_cache(ctx, result, [&](Cache& c, T& r) -> Status {
    ver::Translation t;
    if (auto st = translation(c, tr, t)) return st;
    return fill(t, r);
  });
}
}  // namespace

std::uint32_t version_info_size(KorContext& ctx) {
  Cache& c = cache_of(ctx);
  read_size(ctx, c.read);
  return c.read.size;
}
}  // namespace kor

using namespace kor;

extern "C" BOOL WINAPI KorGetVerLanguageCount(KorContext* ctx, DWORD* count) {
  return from_cache(ctx, count, [](ver::Cache& c, DWORD& n) {
    n = static_cast<DWORD>(c.translations.size());
    return kOk;
  });
}

// The caller's buffer must have room for a KorVerRootBlock. The length copied is that of the
// cached root, so that type must not grow beyond the public one.
extern "C" BOOL WINAPI KorGetVerRootBlock(KorContext* ctx, void* buffer) {
  return from_cache(ctx, static_cast<KorVerRootBlock*>(buffer), [](ver::Cache& c, KorVerRootBlock& out) {
    std::memcpy(&out, &c.root, sizeof c.root);
    return kOk;
  });
}

extern "C" BOOL WINAPI KorGetVerValue(KorContext* ctx, DWORD index, DWORD tr, const char** out) {
  return suite::publish([&]() -> Status {
    if (!out) return suite::kInvalidParameter;
    *out = nullptr;  // never a pointer into a cache that this call may clear
    if (index >= ver::kValueCount) return suite::kInvalidParameter;
    ver::Cache* c = nullptr;
    if (auto st = prepare(ctx, c)) return st;
    if (tr >= c->translations.size()) {
      c->clear();
      return suite::kInvalidParameter;
    }
    c->current = tr;
    // A value once read stays for its index, whatever translation it came from.
    if (!c->values[index])
      if (auto st = read_value(*ctx, *c, c->translations[tr], index, c->values[index])) return st;
    *out = c->values[index].get();
    return kOk;
  });
}

// The buffer travels through from_translation as a pointer to its first character, so &out is the
// start of the whole buffer, which must hold kTextSize characters.
extern "C" BOOL WINAPI KorGetVerLanguageDesc(KorContext* ctx, DWORD tr, char* buffer) {
  return from_translation(ctx, tr, buffer, [](const ver::Translation& t, char& out) {
    if (VerLanguageNameA(t.language, &out, ver::kTextSize)) return kOk;
    out = 0;
    return ver::kItemMissing;
  });
}

extern "C" BOOL WINAPI KorGetVerLanguageCode(KorContext* ctx, DWORD tr, DWORD* code) {
  return from_translation(ctx, tr, code, [](const ver::Translation& t, DWORD& out) {
    out = t.language;
    return kOk;
  });
}

extern "C" BOOL WINAPI KorGetVerCodePageCode(KorContext* ctx, DWORD tr, DWORD* code) {
  return from_translation(ctx, tr, code, [](const ver::Translation& t, DWORD& out) {
    out = t.code_page;
    return kOk;
  });
}

extern "C" BOOL WINAPI KorGetVerCodePageDesc(KorContext* ctx, DWORD tr, char* buffer) {
  return from_translation(ctx, tr, buffer, [](const ver::Translation& t, char& out) {
    // Emptied up front because code_page_text can fail before load_text gets to write anything.
    out = 0;
    std::uint32_t id = 0;
    if (!ver::code_page_text(t.code_page, id)) return ver::kItemMissing;
    return load_text(id, &out);
  });
}

extern "C" BOOL WINAPI KorGetVerFileFlagsDesc(KorContext* ctx, char* buffer) {
  return describe(ctx, buffer, [&](const ver::Cache& c) -> Status {
    const std::string text = ver::flags_text(c.root.flags);  // at most 104 characters
    suite::copy_text(buffer, ver::kTextSize, text.c_str(), text.size());
    return kOk;
  });
}

extern "C" BOOL WINAPI KorGetVerFileOSDesc(KorContext* ctx, char* buffer) {
  return describe(ctx, buffer, [&](const ver::Cache& c) { return load_text(ver::os_text(c.root.os), buffer); });
}

extern "C" BOOL WINAPI KorGetVerFileTypeDesc(KorContext* ctx, char* buffer) {
  return describe(ctx, buffer,
                  [&](const ver::Cache& c) { return load_text(ver::type_text(c.root.type), buffer); });
}

extern "C" BOOL WINAPI KorGetVerFileSubtypeDesc(KorContext* ctx, char* buffer) {
  return describe(ctx, buffer, [&](const ver::Cache& c) -> Status {
    std::uint32_t id = 0;
    bool empty = false;
    // There are three outcomes: no entry for the pair gives kItemMissing, an entry marked empty
    // succeeds with the text describe has already emptied, and otherwise the string is loaded.
    if (!ver::subtype_text(c.root.type, c.root.subtype, id, empty)) return ver::kItemMissing;
    return empty ? kOk : load_text(id, buffer);
  });
}

// Either buffer may be null and is then skipped; with both null the call still tells whether the
// version data could be read. No sizes are passed, so each buffer must have room for number_text's
// result.
extern "C" BOOL WINAPI KorGetVerFileProdVersion(KorContext* ctx, char* file, char* product) {
  return suite::publish([&]() -> Status {
    ver::Cache* c = nullptr;
    if (auto st = prepare(ctx, c)) return st;
    if (file) ver::number_text(c->root.file_version_high, c->root.file_version_low, file);
    if (product) ver::number_text(c->root.product_version_high, c->root.product_version_low, product);
    return kOk;
  });
}

// Needs no context, because the number comes from the two arguments. The result is what
// number_text returns.
extern "C" DWORD WINAPI KorGetVerNumberAsString(DWORD high, DWORD low, char* buffer) {
  return value<DWORD>([&](DWORD& n) -> Status {
    if (!buffer) return suite::kInvalidParameter;
    n = ver::number_text(high, low, buffer);
    return kOk;
  });
}
