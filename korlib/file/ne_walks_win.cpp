// Exports of the NE, LE and LX table walks: validate, run one step of the walk in
// its slot, set the last error last.
#define KORLIB_BUILD
#include <windows.h>

#include <cstring>

#include "korlib.h"
#include "tavstore.h"
#include "korlib/file/ne_lx_core.h"
#include "korlib/file/ne_shell_win.h"

namespace kor {
namespace {

// Opens the file for a walk whose table `id` the header says is present.
Status open_walk(KorContext& ctx, std::uint32_t id, NxCursor& c) {
  c.img = nx::header_image(ctx);
  if (!c.img.size_of(id)) return kEndOfList;
  return open_nx(ctx, c);
}

// Keeps a walk together with the open file it reads. The walk's streams are views of bytes held by
// the cursor, so the two must last equally long between calls.
template <class W>
struct WalkCursor : NxCursor {
  W walk;
};

// One step of a walk kept in `slot`: start(cursor) opens and positions it, the
// walk's next fills the record.
template <class W, class Start, class Next>
Status nx_step(KorContext& ctx, Slot slot, std::uint32_t table, Start&& start, Next&& next) {
  // Both lambdas capture by reference and are valid for this call alone. Whatever a walk needs at
  // its next step, such as its position, has to live in the cursor; the record and the table id
  // come afresh with each call.
  return walk_step<WalkCursor<W>>(
      ctx, slot,
      [&](WalkCursor<W>& c) -> Status {
        if (auto st = open_walk(ctx, table, c)) return st;
        return start(c);
      },
      [&](WalkCursor<W>& c) { return next(c); });
}


// Each table has its own slot, so a caller can read resident and non-resident names in turn
// without one walk disturbing the other.
Status names_step(KorContext& ctx, void* record, nx::NameTable which) {
  const Slot slot = which == nx::NameTable::kResident ? kSlotResidentNames : kSlotNonResidentNames;
  const bool res = which == nx::NameTable::kResident;
  const std::uint32_t table = is_ne(ctx) ? (res ? KOR_NE_RESIDENT_NAMES : KOR_NE_NONRESIDENT_NAMES)
                                         : (res ? KOR_LX_RESIDENT_NAMES : KOR_LX_NONRESIDENT_NAMES);
  return nx_step<nx::NamesWalk>(
      ctx, slot, table, [&](auto& c) { return c.walk.start(c.img, which); },
      [&](auto& c) {
        // The caller's untyped record must match the format: KorNeName for NE, KorLxName for LE
        // and LX. Nothing here can check which one was passed.
        return is_ne(ctx) ? c.walk.next_ne(*static_cast<KorNeName*>(record))
                          : c.walk.next_lx(*static_cast<KorLxName*>(record));
      });
}

// The named exports of the exports walk, kept in a three-column table object:
// ordinal, resident flag, name; one item index addresses one named export.
class TavExportNames final : public nx::ExportNames {
public:
  ~TavExportNames() override {
    if (obj_) TavDestroy(obj_);
  }
  // Must succeed before add() or find() is used. If a column cannot be defined, obj_ stays set and
  // the destructor frees it.
  Status create() {
    obj_ = TavCreate(3);
    if (!obj_) return failed();
    // The resident flag is a byte in the interface but is stored as a WORD, so add() and find()
    // convert it on the way in and out.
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
    char text[sizeof(KorNamedExport::name)];
    // Cuts the name at 255 characters to leave room for the zero. The view need not be terminated,
    // which is why the text is copied before it goes to the table.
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
    // Looks the ordinal up in column 0. The item index found there addresses the flag in column 1
    // and the name in column 2.
    if (!TavFindItem(obj_, 0, &key, 0, &item)) return false;
    WORD flag = 0;
    // Set before the reads below, so that an entry whose flag or text cannot be read still counts
    // as found, with source 0 and an empty name.
    source = 0;
    name[0] = 0;
    if (TavGetItemFromItemIndex(obj_, 1, item, &flag)) {
      source = static_cast<std::uint8_t>(flag);
      char text[256] = {};
      if (TavGetItemFromItemIndex(obj_, 2, item, text)) {
        // Forces a terminator in the last place, so the 256 characters copied next always form a
        // closed string.
        text[255] = 0;
        std::memcpy(name, text, 256);
      }
    }
    return true;
  }

private:
  // Owned by this object: null until create() makes it, destroyed with it.
  TavObject* obj_ = nullptr;
};

// The walk keeps a pointer to names, so both live in one cursor, and that cursor must stay at the
// same address from start() until the walk ends.
struct ExportsCursor : NxCursor {
  TavExportNames names;
  nx::ExportsWalk walk;
};

struct RelocationsCursor : NxCursor {
  nx::RelocationsWalk walk;
};

}  // namespace

Status open_nx(KorContext& ctx, NxCursor& c) {
  c.img = nx::header_image(ctx);
  if (auto st = new_header(ctx.bytes(), c.nh)) return st;
  c.img.file = ctx.bytes();
  c.img.hdr_off = c.nh;
  // The walkers read through the view: the whole header must be there.
  if (!c.img.file.has(c.nh, c.img.hdr.size())) return kNotExecutable;
  return kOk;
}

// For NE files the imports are the relocation records. They are reached through the segments, so
// the segment table decides whether there is anything to walk.
Status ne_imports_step(KorContext& ctx, void* record) {
  if (!record) return suite::kInvalidParameter;
  return walk_step<RelocationsCursor>(
      ctx, kSlotNeImports,
      [&](RelocationsCursor& c) -> Status {
        if (auto st = open_walk(ctx, KOR_NE_SEGMENTS, c)) return st;
        return c.walk.start(c.img);
      },
      [&](RelocationsCursor& c) { return c.walk.next(*static_cast<KorNeRelocation*>(record)); });
}

Status ne_exports_step(KorContext& ctx, void* record) {
  auto* rec = static_cast<KorNeExport*>(record);
  return walk_step<ExportsCursor>(
      ctx, kSlotNeExports,
      [&](ExportsCursor& c) -> Status {
        // The name store comes first because the walk's start fills it with the named exports
        // before it turns to the entry table.
        if (auto st = c.names.create()) return st;
        // No table is asked for here, unlike in open_walk: the entry table carries its own end, a
        // bundle count of zero, and the names are optional.
        if (auto st = open_nx(ctx, c)) return st;
        return c.walk.start(c.img, c.names);
      },
      [&](ExportsCursor& c) { return c.walk.next(*rec); });
}

Status ne_modules_step(KorContext& ctx, char* name, std::uint16_t& reference) {
  // Gated on the imported names table, the same test the walk's start makes, so a file without it
  // is not opened.
  return nx_step<nx::ModuleRefsWalk>(
      ctx, kSlotNeModuleRefs, KOR_NE_IMPORTED_NAMES, [](auto& c) { return c.walk.start(c.img); },
      [&](auto& c) { return c.walk.next(name, reference); });
}

// The list and the table id matter just when the slot is empty and a walk is opened. A walk
// already in the slot goes on with the list it was started for.
Status lx_names_step(KorContext& ctx, nx::LxNameList list, char* name) {
  char text[sizeof(KorLxName::name)];
  std::uint8_t len = 0;
  const std::uint32_t table = list == nx::LxNameList::kModules ? KOR_LX_IMPORTED_MODULES : KOR_LX_IMPORTED_PROCEDURES;
  const Status st = nx_step<nx::LxNamesWalk>(
      ctx, kSlotLxImportedModules, table, [&](auto& c) { return c.walk.start(c.img, list); },
      [&](auto& c) { return c.walk.next(text, len); });
  // Cleared after the step and whatever its status, so a failed or finished walk leaves an empty
  // string. The clearing also supplies the terminating zero, since the copy takes len characters,
  // at most 127.
  std::memset(name, 0, KOR_PATH);
  if (st == kOk) std::memcpy(name, text, len);
  return st;
}

Status nx_has_exports(KorContext& ctx, bool& yes) {
  if (is_ne(ctx)) {
    ctx.end_walk(kSlotNeExports);  // a fresh walk, not the rest of the caller's
    KorNeExport rec;
    const Status st = ne_exports_step(ctx, &rec);
    // Ends the one-step walk as well; otherwise the caller's next exports step would start at the
    // second entry.
    ctx.end_walk(kSlotNeExports);
    if (st != kOk && st != kEndOfList) return st;
    // One record is enough for yes, and an end at the first step means no. Other failures were
    // returned above and leave yes untouched.
    yes = st == kOk;
    return kOk;
  }
  // LE/LX: the two names tables, counted by walks of their own.
  std::uint32_t count = 0;
  // The count runs on across both tables: two resident names and one non-resident name make 3, so
  // the answer is yes. The cursors are local, so names walks the caller has in the slots keep
  // their place.
  for (auto which : {nx::NameTable::kResident, nx::NameTable::kNonResident}) {
    NxCursor c;
    // An absent table gives kEndOfList, which skips the loop below and adds nothing to the count.
    Status st = open_walk(ctx, which == nx::NameTable::kResident ? KOR_LX_RESIDENT_NAMES : KOR_LX_NONRESIDENT_NAMES, c);
    nx::NamesWalk walk;
    if (st == kOk) st = walk.start(c.img, which);
    KorLxName r;
    // Stops as soon as a third name is counted, since more names cannot change the answer.
    while (st == kOk && count <= 2)
      if ((st = walk.next_lx(r)) == kOk) ++count;
    if (st != kOk && st != kEndOfList) return st;
  }
  yes = count > 2;
  return kOk;
}

}  // namespace kor

using namespace kor;

// Each call returns one segment; the walk stays in its slot between calls, and
// KorEndSegmentEntries ends it through the same slot.
extern "C" BOOL WINAPI KorGetSegmentEntries(KorContext* ctx, KorSegmentEntry* entry) {
  return get_export(ctx, entry, is_ne, [&](KorContext& c) {
    return nx_step<nx::SegmentsWalk>(
        c, kSlotNeSegments, KOR_NE_SEGMENTS, [](auto& w) { return w.walk.start(w.img); },
        [&](auto& w) { return w.walk.next(*entry); });
  });
}
extern "C" BOOL WINAPI KorEndSegmentEntries(KorContext* ctx) { return end_export(ctx, is_ne, kSlotNeSegments); }

// Serves NE and LE/LX alike, so entry is untyped: the caller passes the record type that fits the
// context's format.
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

// Returns the names in the order they are stored, empty ones included, so a record of length 0
// does not mean the end.
extern "C" BOOL WINAPI KorGetImportedNameEntries(KorContext* ctx, KorImportedName* entry) {
  return get_export(ctx, entry, is_ne, [&](KorContext& c) {
    return nx_step<nx::ImportedNamesWalk>(
        c, kSlotNeImportedNames, KOR_NE_IMPORTED_NAMES, [](auto& w) { return w.walk.start(w.img); },
        [&](auto& w) { return w.walk.next(*entry); });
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
          const nx::Image h = nx::header_image(c);
          if (!h.size_of(KOR_NE_NONRESIDENT_NAMES) && !h.size_of(KOR_NE_RESIDENT_NAMES)) return kEndOfList;
          if (auto st = open_nx(c, w)) return st;
          return w.walk.start(w.img);
        },
        [&](WalkCursor<nx::NamedExportsWalk>& w) {
          return w.walk.next(*entry);
        });
  });
}
extern "C" BOOL WINAPI KorEndNamedExports(KorContext* ctx) { return end_export(ctx, is_ne, kSlotNeNamedExports); }

// A single lookup with no slot: the file is opened for this call and there is no matching End. The
// offset counts from the start of the imported names table, and the buffer must hold 256
// characters because that many are cleared.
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
    // The order of the tests decides the result: a context without imports gets kEndOfList
    // whatever its format, and even with a null name. The format and then the pointer are looked
    // at after that.
    if (!yes) return kEndOfList;
    if (!is_linear(*ctx)) return kNotApplicable;
    if (!name) return suite::kInvalidParameter;
    // One slot for both walks: an imported-modules walk in progress is continued.
    return lx_names_step(*ctx, nx::LxNameList::kProcedures, name);
  });
}
// Ends the shared slot, so an imported-modules walk in progress is ended too.
extern "C" BOOL WINAPI KorEndImportedProcedures(KorContext* ctx) {
  return end_export(ctx, is_linear, kSlotLxImportedModules);
}

// Open to both LE and LX, while the page table below is limited to LX.
extern "C" BOOL WINAPI KorGetObjectTableEntries(KorContext* ctx, KorObjectEntry* entry) {
  return get_export(ctx, entry, is_linear, [&](KorContext& c) {
    return nx_step<nx::ObjectsWalk>(
        c, kSlotLxObjects, KOR_LX_OBJECTS, [](auto& w) { return w.walk.start(w.img); },
        [&](auto& w) { return w.walk.next(*entry); });
  });
}
extern "C" BOOL WINAPI KorEndObjectTableEntries(KorContext* ctx) { return end_export(ctx, is_linear, kSlotLxObjects); }

// Takes is_lx and not is_linear, so an LE file is turned away here although its objects can be
// walked.
extern "C" BOOL WINAPI KorGetObjectPageTableEntries(KorContext* ctx, KorObjectPageEntry* entry) {
  return get_export(ctx, entry, is_lx, [&](KorContext& c) {
    return nx_step<nx::ObjectPagesWalk>(
        c, kSlotLxObjectPages, KOR_LX_OBJECT_PAGES, [](auto& w) { return w.walk.start(w.img); },
        [&](auto& w) { return w.walk.next(*entry); });
  });
}
extern "C" BOOL WINAPI KorEndObjectPageTableEntries(KorContext* ctx) {
  return end_export(ctx, is_lx, kSlotLxObjectPages);
}

// The two formats differ in walk, slot and record type, so the format is tested on each call. The
// caller passes KorNeResource for NE and KorLxResource for LE or LX.
extern "C" BOOL WINAPI KorGetResources(KorContext* ctx, void* entry) {
  return get_export(ctx, entry, is_ne_or_linear, [&](KorContext& c) -> Status {
    if (is_ne(c))
      return nx_step<nx::ResourcesWalk>(
          c, kSlotNeResources, KOR_NE_RESOURCES, [](auto& w) { return w.walk.start(w.img); },
          [&](auto& w) { return w.walk.next(*static_cast<KorNeResource*>(entry)); });
    return nx_step<nx::LxResourcesWalk>(
        c, kSlotLxResources, KOR_LX_RESOURCES, [](auto& w) { return w.walk.start(w.img); },
        [&](auto& w) { return w.walk.next(*static_cast<KorLxResource*>(entry)); });
  });
}
// Has to choose the slot that KorGetResources used for this format. The end_export helper takes
// one fixed slot, so the checks are written out here.
extern "C" BOOL WINAPI KorEndResources(KorContext* ctx) {
  return publish([&]() -> Status {
    if (auto st = check_context(ctx)) return st;
    if (is_ne(*ctx)) return end_step(*ctx, kSlotNeResources);
    if (is_linear(*ctx)) return end_step(*ctx, kSlotLxResources);
    return kNotApplicable;
  });
}

// Gated on the resident names table because the name strings run up to its start. The walk's own
// start then also asks for the resource table.
extern "C" BOOL WINAPI KorGetResourceNames(KorContext* ctx, KorNeResourceName* entry) {
  return get_export(ctx, entry, is_ne, [&](KorContext& c) {
    return nx_step<nx::ResourceNamesWalk>(
        c, kSlotNeResourceNames, KOR_NE_RESIDENT_NAMES, [](auto& w) { return w.walk.start(w.img); },
        [&](auto& w) { return w.walk.next(*entry); });
  });
}
extern "C" BOOL WINAPI KorEndResourceNames(KorContext* ctx) { return end_export(ctx, is_ne, kSlotNeResourceNames); }
