// Exports of the NE, LE and LX table walks: validate, run one step of the walk in
// its slot, set the last error last.
#define KORLIB_BUILD
#include <windows.h>

#include <cstring>

#include "korlib.h"
#include "tavstore.h"
#include "korlib/file/cursors_win.h"
#include "korlib/file/ne_lx_core.h"
#include "korlib/file/ne_shell_win.h"

namespace kor {
namespace {

// Layouts of the core records and the public ones are the same bytes.
static_assert(sizeof(KorSegmentEntry) == sizeof(nx::SegmentRecord));
static_assert(sizeof(KorNeName) == sizeof(nx::NeNameRecord) && sizeof(KorLxName) == sizeof(nx::LxNameRecord));
static_assert(sizeof(KorImportedName) == sizeof(nx::ImportedNameRecord));
static_assert(sizeof(KorNeRelocation) == sizeof(nx::RelocationRecord));
static_assert(sizeof(KorNamedExport) == sizeof(nx::NamedExportRecord));
static_assert(sizeof(KorNeExport) == sizeof(nx::NeExportRecord));
static_assert(sizeof(KorObjectEntry) == sizeof(nx::ObjectRecord));
static_assert(sizeof(KorObjectPageEntry) == sizeof(nx::ObjectPageRecord));
static_assert(sizeof(KorNeResource) == sizeof(nx::NeResourceRecord));
static_assert(sizeof(KorNeResourceName) == sizeof(nx::NeResourceNameRecord));
static_assert(sizeof(KorLxResource) == sizeof(nx::LxResourceRecord));

// Opens the file for a walk whose table `id` the header says is present.
Status open_walk(KorContext& ctx, std::uint32_t id, NxCursor& c) {
  c.img = header_image(ctx);
  if (!c.img.size_of(id)) return kEndOfList;
  return open_nx(ctx, c);
}

template <class W>
struct WalkCursor : NxCursor {
  W walk;
};

// One step of a walk kept in `slot`: start(cursor) opens and positions it, the
// walk's next fills the record.
template <class W, class Start, class Next>
Status nx_step(KorContext& ctx, Slot slot, std::uint32_t table, Start&& start, Next&& next) {
  return walk_step<WalkCursor<W>>(
      ctx, slot,
      [&](WalkCursor<W>& c) -> Status {
        if (auto st = open_walk(ctx, table, c)) return st;
        return start(c);
      },
      [&](WalkCursor<W>& c) { return next(c); });
}


Status names_step(KorContext& ctx, void* record, nx::NameTable which) {
  const Slot slot = which == nx::NameTable::kResident ? kSlotResidentNames : kSlotNonResidentNames;
  const std::uint32_t table = which == nx::NameTable::kResident ? 4 : 12;
  return nx_step<nx::NamesWalk>(
      ctx, slot, table, [&](auto& c) { return c.walk.start(c.img, which); },
      [&](auto& c) {
        return is_ne(ctx) ? c.walk.next_ne(*static_cast<nx::NeNameRecord*>(record))
                          : c.walk.next_lx(*static_cast<nx::LxNameRecord*>(record));
      });
}

// The named exports of the exports walk, kept in a three-column table object:
// ordinal, resident flag, name; one item index addresses one named export.
class TavExportNames final : public nx::ExportNames {
public:
  ~TavExportNames() override {
    if (obj_) TavDestroy(obj_);
  }
  Status create() {
    obj_ = TavCreate(3);
    if (!obj_) return failed();
    const DWORD types[3] = {TAV_TYPE_WORD, TAV_TYPE_WORD, TAV_TYPE_TEXT};
    for (DWORD col = 0; col < 3; ++col)
      if (!TavDefineColumn(obj_, col, types[col], 0, 64, 0)) return failed();
    return kOk;
  }
  // A failed table call must never read as success, even if it left no code.
  static Status failed() {
    const DWORD e = GetLastError();
    return e ? e : ERROR_OUTOFMEMORY;
  }
  void add(std::uint16_t ordinal, std::uint8_t resident, std::string_view name) override {
    const WORD flag = resident;
    char text[256];
    const std::size_t n = std::min<std::size_t>(name.size(), 255);
    std::memcpy(text, name.data(), n);
    text[n] = 0;
    // The columns are appended in step even when one append fails, so that an item
    // index keeps addressing one export in all three.
    TavAddItem(obj_, 0, &ordinal);
    TavAddItem(obj_, 1, &flag);
    TavAddItem(obj_, 2, text);
  }
  bool find(std::uint16_t ordinal, std::uint8_t& source, char* name) override {
    DWORD item = 0;
    const WORD key = ordinal;
    if (!TavFindItem(obj_, 0, &key, 0, &item)) return false;
    WORD flag = 0;
    source = 0;
    name[0] = 0;
    if (TavGetItemFromItemIndex(obj_, 1, item, &flag)) {
      source = static_cast<std::uint8_t>(flag);
      char text[256] = {};
      if (TavGetItemFromItemIndex(obj_, 2, item, text)) {
        text[255] = 0;
        std::memcpy(name, text, 256);
      }
    }
    return true;
  }

private:
  TavObject* obj_ = nullptr;
};

struct ExportsCursor : NxCursor {
  TavExportNames names;
  nx::ExportsWalk walk;
};

struct RelocationsCursor : NxCursor {
  nx::RelocationsWalk walk;
};

// The imported procedures walk keeps its state in the LE/LX imported-modules slot.
struct LxProceduresCursor : LxModuleCursor {
  nx::LxNamesWalk procedures;
};

}  // namespace

nx::Image header_image(const KorContext& ctx) {
  nx::Image img;
  if (is_ne(ctx) && ctx.ne) {
    img.hdr = ByteView(ctx.ne->data(), kNeHeaderSize);
    img.kind = nx::kKindNe;
  } else if (is_linear(ctx) && ctx.lx) {
    img.hdr = ByteView(ctx.lx->data(), kLxHeaderSize);
    img.kind = ctx.format == kFormatLe ? nx::kKindLe : nx::kKindLx;
  }
  return img;
}

Status open_nx(KorContext& ctx, NxCursor& c) {
  c.img = header_image(ctx);
  if (auto st = c.image.open_new_header(ctx.path.c_str(), c.nh)) return st;
  c.img.file = c.image.bytes();
  c.img.hdr_off = c.nh;
  // The walkers read through the view: the whole header must be there.
  if (!c.img.file.has(c.nh, c.img.hdr.size())) return kNotExecutable;
  return kOk;
}

Status ne_imports_step(KorContext& ctx, void* record) {
  if (!record) return suite::kInvalidParameter;
  return walk_step<RelocationsCursor>(
      ctx, kSlotNeImports,
      [&](RelocationsCursor& c) -> Status {
        if (auto st = open_walk(ctx, 13, c)) return st;
        return c.walk.start(c.img);
      },
      [&](RelocationsCursor& c) { return c.walk.next(*static_cast<nx::RelocationRecord*>(record)); });
}

Status ne_exports_step(KorContext& ctx, void* record) {
  auto* rec = static_cast<nx::NeExportRecord*>(record);
  return walk_step<ExportsCursor>(
      ctx, kSlotNeExports,
      [&](ExportsCursor& c) -> Status {
        if (auto st = c.names.create()) return st;
        if (auto st = open_nx(ctx, c)) return st;
        return c.walk.start(c.img, c.names);
      },
      [&](ExportsCursor& c) { return c.walk.next(*rec); });
}

bool lx_procedures_continue(KorContext& ctx, char (&name)[260], Status& st) {
  auto* c = dynamic_cast<LxProceduresCursor*>(ctx.cursor<LxModuleCursor>(kSlotLxImportedModules));
  if (!c) return false;
  char text[128];
  std::uint8_t len = 0;
  st = c->procedures.next(text, len);
  if (st == kOk) std::memcpy(name, text, len + 1u);
  else ctx.end_walk(kSlotLxImportedModules);
  return true;
}

Status nx_has_exports(KorContext& ctx, bool& yes) {
  if (is_ne(ctx)) {
    ctx.end_walk(kSlotNeExports);  // a fresh walk, not the rest of the caller's
    nx::NeExportRecord rec;
    const Status st = ne_exports_step(ctx, &rec);
    ctx.end_walk(kSlotNeExports);
    if (st != kOk && st != kEndOfList) return st;
    yes = st == kOk;
    return kOk;
  }
  // LE/LX: the two names tables, counted by walks of their own.
  std::uint32_t count = 0;
  for (auto which : {nx::NameTable::kResident, nx::NameTable::kNonResident}) {
    NxCursor c;
    Status st = open_walk(ctx, which == nx::NameTable::kResident ? 4 : 12, c);
    nx::NamesWalk walk;
    if (st == kOk) st = walk.start(c.img, which);
    nx::LxNameRecord r;
    while (st == kOk && count <= 2)
      if ((st = walk.next_lx(r)) == kOk) ++count;
    if (st != kOk && st != kEndOfList) return st;
  }
  yes = count > 2;
  return kOk;
}

}  // namespace kor

using namespace kor;

extern "C" BOOL WINAPI KorGetSegmentEntries(KorContext* ctx, KorSegmentEntry* entry) {
  return get_export(ctx, entry, is_ne, [&](KorContext& c) {
    return nx_step<nx::SegmentsWalk>(
        c, kSlotNeSegments, 13, [](auto& w) { return w.walk.start(w.img); },
        [&](auto& w) { return w.walk.next(*reinterpret_cast<nx::SegmentRecord*>(entry)); });
  });
}
extern "C" BOOL WINAPI KorEndSegmentEntries(KorContext* ctx) { return end_export(ctx, is_ne, kSlotNeSegments); }

extern "C" BOOL WINAPI KorGetResidentEntries(KorContext* ctx, void* entry) {
  return get_export(ctx, entry, is_ne_or_linear, [&](KorContext& c) { return names_step(c, entry, nx::NameTable::kResident); });
}
extern "C" BOOL WINAPI KorEndResidentEntries(KorContext* ctx) { return end_export(ctx, is_ne_or_linear, kSlotResidentNames); }

extern "C" BOOL WINAPI KorGetNonResidentEntries(KorContext* ctx, void* entry) {
  return get_export(ctx, entry, is_ne_or_linear,
             [&](KorContext& c) { return names_step(c, entry, nx::NameTable::kNonResident); });
}
extern "C" BOOL WINAPI KorEndNonResidentEntries(KorContext* ctx) {
  return end_export(ctx, is_ne_or_linear, kSlotNonResidentNames);
}

extern "C" BOOL WINAPI KorGetImportedNameEntries(KorContext* ctx, KorImportedName* entry) {
  return get_export(ctx, entry, is_ne, [&](KorContext& c) {
    return nx_step<nx::ImportedNamesWalk>(
        c, kSlotNeImportedNames, 10, [](auto& w) { return w.walk.start(w.img); },
        [&](auto& w) { return w.walk.next(*reinterpret_cast<nx::ImportedNameRecord*>(entry)); });
  });
}
extern "C" BOOL WINAPI KorEndImportedNameEntries(KorContext* ctx) {
  return end_export(ctx, is_ne, kSlotNeImportedNames);
}

extern "C" BOOL WINAPI KorGetNamedExports(KorContext* ctx, KorNamedExport* entry) {
  return get_export(ctx, entry, is_ne, [&](KorContext& c) {
    // Present when either names table is: the walk itself decides which to start with.
    return walk_step<WalkCursor<nx::NamedExportsWalk>>(
        c, kSlotNeNamedExports,
        [&](WalkCursor<nx::NamedExportsWalk>& w) -> Status {
          const nx::Image h = header_image(c);
          if (!h.size_of(12) && !h.size_of(4)) return kEndOfList;
          if (auto st = open_nx(c, w)) return st;
          return w.walk.start(w.img);
        },
        [&](WalkCursor<nx::NamedExportsWalk>& w) {
          return w.walk.next(*reinterpret_cast<nx::NamedExportRecord*>(entry));
        });
  });
}
extern "C" BOOL WINAPI KorEndNamedExports(KorContext* ctx) { return end_export(ctx, is_ne, kSlotNeNamedExports); }

extern "C" BOOL WINAPI KorGetImportedEntryName(KorContext* ctx, WORD offset, char* buffer) {
  return publish([&]() -> Status {
    if (auto st = open_checks(ctx, buffer, is_ne)) return st;
    NxCursor c;
    if (auto st = open_nx(*ctx, c)) return st;
    return nx::imported_entry_name(c.img, offset, buffer);
  });
}

extern "C" BOOL WINAPI KorGetImportedProcedures(KorContext* ctx, char* name) {
  return step([&]() -> Status {
    if (auto st = check_context(ctx)) return st;
    bool yes = false;
    if (auto st = has_imports(*ctx, yes)) return st;
    if (!yes) return kEndOfList;
    if (!is_linear(*ctx)) return kNotApplicable;
    if (!name) return suite::kInvalidParameter;
    char text[260];
    std::uint8_t len = 0;
    // One slot for both walks: an imported-modules walk in progress is continued.
    if (auto* m = ctx->cursor<LxModuleCursor>(kSlotLxImportedModules);
        m && !dynamic_cast<LxProceduresCursor*>(m)) {
      const Status st = m->walk.next(m->image.bytes(), ctx->lx->data(), m->nh, text);
      std::memset(name, 0, 260);
      if (st == kOk) std::memcpy(name, text, std::strlen(text) + 1);
      else ctx->end_walk(kSlotLxImportedModules);
      return st;
    }
    const Status st = walk_step<LxProceduresCursor>(
        *ctx, kSlotLxImportedModules,
        [&](LxProceduresCursor& c) -> Status {
          if (!header_image(*ctx).size_of(11)) return kEndOfList;
          if (auto st2 = c.image.open_new_header(ctx->path.c_str(), c.nh)) return st2;
          nx::Image img = header_image(*ctx);
          img.file = c.image.bytes();
          img.hdr_off = c.nh;
          if (!img.file.has(c.nh, img.hdr.size())) return kNotExecutable;
          return c.procedures.start(img, nx::LxNameList::kProcedures);
        },
        [&](LxProceduresCursor& c) { return c.procedures.next(text, len); });
    std::memset(name, 0, 260);
    if (st == kOk) std::memcpy(name, text, len);
    return st;
  });
}
extern "C" BOOL WINAPI KorEndImportedProcedures(KorContext* ctx) {
  return end_export(ctx, is_linear, kSlotLxImportedModules);
}

extern "C" BOOL WINAPI KorGetObjectTableEntries(KorContext* ctx, KorObjectEntry* entry) {
  return get_export(ctx, entry, is_linear, [&](KorContext& c) {
    return nx_step<nx::ObjectsWalk>(
        c, kSlotLxObjects, 1, [](auto& w) { return w.walk.start(w.img); },
        [&](auto& w) { return w.walk.next(*reinterpret_cast<nx::ObjectRecord*>(entry)); });
  });
}
extern "C" BOOL WINAPI KorEndObjectTableEntries(KorContext* ctx) { return end_export(ctx, is_linear, kSlotLxObjects); }

extern "C" BOOL WINAPI KorGetObjectPageTableEntries(KorContext* ctx, KorObjectPageEntry* entry) {
  return get_export(ctx, entry, is_lx, [&](KorContext& c) {
    return nx_step<nx::ObjectPagesWalk>(
        c, kSlotLxObjectPages, 2, [](auto& w) { return w.walk.start(w.img); },
        [&](auto& w) { return w.walk.next(*reinterpret_cast<nx::ObjectPageRecord*>(entry)); });
  });
}
extern "C" BOOL WINAPI KorEndObjectPageTableEntries(KorContext* ctx) {
  return end_export(ctx, is_lx, kSlotLxObjectPages);
}

extern "C" BOOL WINAPI KorGetResources(KorContext* ctx, void* entry) {
  return get_export(ctx, entry, is_ne_or_linear, [&](KorContext& c) -> Status {
    if (is_ne(c))
      return nx_step<nx::ResourcesWalk>(
          c, kSlotNeResources, 3, [](auto& w) { return w.walk.start(w.img); },
          [&](auto& w) { return w.walk.next(*static_cast<nx::NeResourceRecord*>(entry)); });
    return nx_step<nx::LxResourcesWalk>(
        c, kSlotLxResources, 3, [](auto& w) { return w.walk.start(w.img); },
        [&](auto& w) { return w.walk.next(*static_cast<nx::LxResourceRecord*>(entry)); });
  });
}
extern "C" BOOL WINAPI KorEndResources(KorContext* ctx) {
  return publish([&]() -> Status {
    if (auto st = check_context(ctx)) return st;
    if (is_ne(*ctx)) return end_step(*ctx, kSlotNeResources);
    if (is_linear(*ctx)) return end_step(*ctx, kSlotLxResources);
    return kNotApplicable;
  });
}

extern "C" BOOL WINAPI KorGetResourceNames(KorContext* ctx, KorNeResourceName* entry) {
  return get_export(ctx, entry, is_ne, [&](KorContext& c) {
    return nx_step<nx::ResourceNamesWalk>(
        c, kSlotNeResourceNames, 4, [](auto& w) { return w.walk.start(w.img); },
        [&](auto& w) { return w.walk.next(*reinterpret_cast<nx::NeResourceNameRecord*>(entry)); });
  });
}
extern "C" BOOL WINAPI KorEndResourceNames(KorContext* ctx) { return end_export(ctx, is_ne, kSlotNeResourceNames); }
