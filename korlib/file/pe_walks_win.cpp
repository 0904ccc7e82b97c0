// The PE walks of sections, data directories and exports, and KorHasExports.
#define KORLIB_BUILD
#include <cstring>

#include "korlib.h"
#include "korlib/file/pe_walks.h"
#include "korlib/file/shell_win.h"
#include "korlib/file/ne_shell_win.h"

namespace kor {
namespace {
// The walk keeps only a position and is handed the image at every step, so the cursor holds both
// together.
struct SectionCursor : ImageCursor {
  PeSectionWalk walk;
};
struct DirectoryCursor : ImageCursor {
  PeDataDirectoryWalk walk;
};
struct ExportCursor : ImageCursor {
  PeExportWalk walk;
};

template <class C>
auto open_pe(KorContext& ctx) {
  return [&ctx](C& c) { return c.pe.open(ctx.bytes()); };
}

Status pe_exports_step(KorContext& ctx, KorPeExport& rec) {
  return walk_step<ExportCursor>(ctx, kSlotPeExports, open_pe<ExportCursor>(ctx),
                                 [&](ExportCursor& c) { return c.walk.next(c.pe, rec); });
}
}  // namespace
}  // namespace kor

using namespace kor;

extern "C" BOOL WINAPI KorGetSectionEntries(KorContext* ctx, KorSectionEntry* entry) {
  return step([&]() -> Status {
    if (auto st = open_checks(ctx, entry, is_pe)) return st;
    KorSectionEntry header;
    const Status st = walk_step<SectionCursor>(*ctx, kSlotPeSections, open_pe<SectionCursor>(*ctx),
                                               [&](SectionCursor& c) { return c.walk.next(c.pe, header); });
    if (st == kOk) *entry = header;
    return st;
  });
}

extern "C" BOOL WINAPI KorEndSectionEntries(KorContext* ctx) {
  return publish([&]() -> Status {
    if (auto st = open_checks(ctx, is_pe)) return st;
    return end_step(*ctx, kSlotPeSections);
  });
}

extern "C" BOOL WINAPI KorGetDataDirectories(KorContext* ctx, KorDataDirectory* entry) {
  return step([&]() -> Status {
    if (auto st = open_checks(ctx, entry, is_pe)) return st;
    return walk_step<DirectoryCursor>(*ctx, kSlotPeDataDirectories, open_pe<DirectoryCursor>(*ctx),
                                      [&](DirectoryCursor& c) -> Status {
                                        std::uint32_t i = 0;
                                        if (auto st = c.walk.next(i)) return st;
                                        KorDataDirectory rec{};
                                        std::memset(entry, 0, sizeof *entry);
                                        if (auto st = data_directory(c.pe, i, rec)) return st;
                                        LoadStringA(g_module, KOR_IDS_DATA_DIRECTORY + i, rec.name, sizeof rec.name);
                                        std::memcpy(entry, &rec, sizeof rec);
                                        return kOk;
                                      });
  });
}

extern "C" BOOL WINAPI KorEndDataDirectories(KorContext* ctx) {
  return publish([&]() -> Status {
    if (auto st = open_checks(ctx, is_pe)) return st;
    return end_step(*ctx, kSlotPeDataDirectories);
  });
}

// record is untyped because its layout depends on the format: the NE step fills it for NE files,
// and PE files get a KorPeExport. The caller must supply a buffer that fits the format of the
// context.
extern "C" BOOL WINAPI KorGetExports(KorContext* ctx, void* record) {
  return step([&]() -> Status {
    if (auto st = open_checks(ctx, record, nullptr)) return st;
    if (ctx->format == kFormatNe) return ne_exports_step(*ctx, record);  // entry table with names
    if (ctx->format != kFormatPe) return kNotApplicable;
    KorPeExport rec;
    const Status st = pe_exports_step(*ctx, rec);
    std::memcpy(record, &rec, sizeof rec);  // zeroed by the walk on every call
    return st;
  });
}

extern "C" BOOL WINAPI KorEndExports(KorContext* ctx) {
  return publish([&]() -> Status {
    if (auto st = check_context(ctx)) return st;
    // NE and PE exports are walked in separate slots, so the slot is picked by format just as
    // KorGetExports picks its step.
    if (ctx->format == kFormatNe) return end_step(*ctx, kSlotNeExports);
    if (ctx->format != kFormatPe) return kNotApplicable;
    return end_step(*ctx, kSlotPeExports);
  });
}

// Answers from the context once the result is known. The first call on a PE file also ends an
// export walk the caller had running, so the next KorGetExports starts over.
extern "C" BOOL WINAPI KorHasExports(KorContext* ctx) {
  return value<BOOL>([&](BOOL& out) -> Status {
    if (auto st = check_context(ctx)) return st;
    // A range test, so it relies on the order of the format constants. A format inside the range
    // that has no branch below is answered with no, and that is cached too.
    if (ctx->format < kFormatTypeLib || ctx->format > kFormatLx) return suite::kInvalidParameter;
    if (!ctx->exports_known) {
      bool yes = false;
      if (ctx->format == kFormatPe) {
        // A fresh walk: one the caller had running is ended first, so that a walk
        // standing on its last record cannot make a file with exports answer no.
        ctx->end_walk(kSlotPeExports);
        KorPeExport rec;
        const Status st = pe_exports_step(*ctx, rec);
        // Ended again so that the caller's next KorGetExports gets the first record, not the
        // second.
        ctx->end_walk(kSlotPeExports);
        if (st != kOk && st != kEndOfList) return st;  // not an answer: nothing cached
        // One record is enough for a yes, even an unused address-table entry; an empty list ends
        // at once and gives no.
        yes = st == kOk;
      } else if (ctx->format == kFormatNe || ctx->format == kFormatLe || ctx->format == kFormatLx) {
        if (auto st = nx_has_exports(*ctx, yes)) return st;  // not an answer: nothing cached
      }
      ctx->has_exports = yes;
      ctx->exports_known = true;
    }
    out = ctx->has_exports;
    return kOk;
  });
}
