// Runs every NE or LE/LX walk of an image to its end and describes what it saw,
// one line per record. Shared by the sample tests and the fuzz targets.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "korlib/file/ne_lx_core.h"

namespace nxtest {
using namespace kor;
using namespace kor::nx;

// kEndOfList is the normal finish of a walk; any other status is written with its number, so a
// status of 30 appears as "error 30".
inline std::string status_text(kor::Status st) {
  return st == kEndOfList ? "end" : "error " + std::to_string(st);
}

// Runs one walk: start, then next until it stops, at most a bound of records
// (every walk must end by itself well before it: the bound only catches a hang).
template <class Start, class Next, class Line>
void walk(std::string& out, const char* name, Start start, Next next, Line line) {
  // The name line is written before start runs, so a walk that fails at once still leaves its
  // heading followed by its status.
  out += std::string("[") + name + "]\n";
  kor::Status st = start();
  std::uint32_t n = 0;
  // A start that returns anything but kOk skips the loop, and its status becomes the closing line.
  while (st == kor::kOk) {
    st = next();
    // line takes no argument: the lambdas passed in capture one record by reference, next fills it
    // and line formats it. It therefore runs only after a kOk, when the record holds fresh data.
    if (st == kor::kOk) out += line() + "\n";
    // n counts calls of next, including the one that ends the list. Call 2000001 writes HANG
    // whatever its status was, and the usual closing line is then left out.
    if (++n > 2000000) { out += "HANG\n"; return; }
  }
  out += status_text(st) + "\n";
}

// Declared apart from the definition because GCC does not accept the attribute after the
// declarator of a definition. It makes the compiler check the arguments from the second on against
// the format string in the first.
inline std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
inline std::string fmt(const char* f, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, f);
  // A longer line is cut to 1023 characters and its terminator, so long names shorten the output
  // instead of overrunning buf.
  std::vsnprintf(buf, sizeof buf, f, ap);
  va_end(ap);
  return buf;
}

// Runs the walks one after another into a single string. Each has its own cursor and closing
// status, so a walk that fails does not keep the later ones from running. The order of the blocks
// is fixed by the code, which keeps the text comparable between runs.
inline std::string walk_all(const Image& img) {
  std::string out;
  if (!img.linear()) {
    SegmentsWalk sw; KorSegmentEntry s;
    // The cursor and record are declared outside the lambdas because the position must last from
    // one call of next to the following one.
    walk(out, "segments", [&] { return sw.start(img); }, [&] { return sw.next(s); }, [&] {
      return fmt("%u sector=%u len=%u flags=%04x min=%u off=%u relocs=%u", s.number, s.sector, s.length,
                 s.flags, s.min_alloc, s.file_offset, s.relocation_count);
    });
  }
  for (NameTable t : {NameTable::kResident, NameTable::kNonResident}) {
    NamesWalk nw; KorNeName n; KorLxName l;
    // One loop serves both formats: next fills either l or n by img.linear(), and the line lambda
    // must make the same choice or it would print the record that was not filled.
    walk(out, t == NameTable::kResident ? "resident" : "nonresident", [&] { return nw.start(img, t); },
         [&] { return img.linear() ? nw.next_lx(l) : nw.next_ne(n); },
         [&] {
           // The precision limits the print to length bytes, so the name needs no terminator.
           return img.linear() ? fmt("%.*s @%u", l.length, l.name, l.ordinal)
                               : fmt("%.*s @%u", n.length, n.name, n.ordinal);
         });
  }
  if (!img.linear()) {
    ImportedNamesWalk iw; KorImportedName i;
    walk(out, "imported names", [&] { return iw.start(img); }, [&] { return iw.next(i); },
         [&] { return fmt("%u '%s'", i.length, i.name); });
    RelocationsWalk rw; KorNeRelocation r;
    walk(out, "relocations", [&] { return rw.start(img); }, [&] { return rw.next(r); }, [&] {
      return fmt("seg %u atype=%u rtype=%u off=%04x t1=%u t2=%u", r.segment, r.address_type, r.relocation_type,
                 r.offset, r.target1, r.target2);
    });
    NamedExportsWalk nw; KorNamedExport n;
    walk(out, "named exports", [&] { return nw.start(img); }, [&] { return nw.next(n); },
         [&] { return fmt("%s @%u res=%u", n.name, n.ordinal, n.resident); });
    // names is declared ahead of ew and so is destroyed after it.
    ListExportNames names; ExportsWalk ew; KorNeExport e;
    walk(out, "exports", [&] { return ew.start(img, names); }, [&] { return ew.next(e); }, [&] {
      return fmt("@%u kind=%u seg=%u off=%04x flags=%02x src=%u '%s'", e.ordinal, e.kind, e.segment, e.offset,
                 e.entry_flags, e.name_source, e.name);
    });
    ResourceNamesWalk qw; KorNeResourceName q;
    walk(out, "resource names", [&] { return qw.start(img); }, [&] { return qw.next(q); },
         [&] { return fmt("%u '%s'", q.offset, q.name); });
    ResourcesWalk pw; KorNeResource p;
    walk(out, "resources", [&] { return pw.start(img); }, [&] { return pw.next(p); }, [&] {
      return fmt("type %04x '%s' id %04x '%s' off=%u len=%u flags=%04x", p.type_id, p.type_name, p.id,
                 p.resource_name, p.offset, p.length, p.flags);
    });
  } else {
    ObjectsWalk ow; KorObjectEntry o;
    walk(out, "objects", [&] { return ow.start(img); }, [&] { return ow.next(o); }, [&] {
      return fmt("size=%08x base=%08x flags=%08x page=%u count=%u", o.virtual_size, o.base_address, o.flags,
                 o.page_index, o.page_count);
    });
    // Object pages are listed for LX alone; an LE image gets no such block, not even an empty one.
    if (img.kind == kHeaderKindLx) {
      ObjectPagesWalk gw; KorObjectPageEntry g;
      walk(out, "object pages", [&] { return gw.start(img); }, [&] { return gw.next(g); },
           [&] { return fmt("off=%u size=%u flags=%u", g.data_offset, g.data_size, g.flags); });
    }
    for (LxNameList t : {LxNameList::kModules, LxNameList::kProcedures}) {
      LxNamesWalk mw; char name[128]; std::uint8_t len = 0;
      walk(out, t == LxNameList::kModules ? "imported modules" : "imported procedures",
           [&] { return mw.start(img, t); }, [&] { return mw.next(name, len); },
           [&] { return std::string(name, len); });
    }
    LxResourcesWalk lw; KorLxResource r;
    walk(out, "resources", [&] { return lw.start(img); }, [&] { return lw.next(r); }, [&] {
      return fmt("type=%u name=%u size=%u object=%u offset=%u", r.type_id, r.name_id, r.size, r.object, r.offset);
    });
  }
  return out;
}
}  // namespace nxtest
