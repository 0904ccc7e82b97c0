// Walkers of the NE, LE and LX tables over a checked view of the file. Every walk
// is a small state machine: start() positions it (or says the table is absent),
// next() fills one record, reports the end, or fails. Nothing here knows about
// handles or the thread's last error; the shell maps the statuses.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korlib/file/byte_view.h"
#include "korlib/file/codes.h"
#include "korlib/file/context.h"
#include "korlib/file/layout/lx.h"
#include "korlib/file/layout/ne.h"
#include "korlib/file/table_size.h"

namespace kor::nx {

// Records handed to callers are the public ones (korlib_records.h), filled in
// place: they are packed, so their fields are assigned, never bound to references.

// A file as the walkers see it: all its bytes, and where the new header starts.
struct Image {
  ByteView file;
  std::uint32_t hdr_off = 0;
  ByteView hdr;           // 64 bytes (NE) or 196 bytes (LE/LX) at hdr_off
  std::uint32_t kind = 0; // kHeaderKindNe, kHeaderKindLe or kHeaderKindLx

  std::uint16_t h16(std::uint32_t off) const { std::uint16_t v = 0; (void)hdr.u16(off, v); return v; }
  std::uint32_t h32(std::uint32_t off) const { std::uint32_t v = 0; (void)hdr.u32(off, v); return v; }
  bool linear() const { return kind == kHeaderKindLe || kind == kHeaderKindLx; }
  // KorHasImports of an NE or LE/LX file: its header counts module references
  // (NE) or imported modules (LE/LX).
  bool imports() const {
    return linear() ? h32(layout::lx::kImportedModuleCount) != 0 : h16(layout::ne::kModuleRefCount) != 0;
  }
  // Size of a table of this header (0: absent, or no such table for the kind).
  std::uint32_t size_of(std::uint32_t id) const {
    const TableSize t = table_size(hdr, kind, id);
    return t.status ? 0 : t.size;
  }
};

// The context's header copy as the walkers see it (no file bytes yet).
Image header_image(const KorContext& ctx);

// Checks the MZ header and the new header the way a walker starting does:
// fewer than 64 bytes is a read fault; no "MZ", a zero new-header offset or one past
// the end is not an executable; "NE", "LE" or "LX" with a full header fills img.
// Any other signature: kNotExecutable.
[[nodiscard]] Status open_image(ByteView file, Image& img);

// A read position over the file: the stream the walks keep open between calls.
// Seeking past the end fails, reading past the end fails; both are read faults.
class Stream {
public:
  Stream() = default;
  explicit Stream(ByteView f) : file_(f) {}
  std::uint32_t pos() const { return pos_; }
  [[nodiscard]] Status seek(std::uint64_t p) {
    if (p > file_.size()) return kReadFault;
    pos_ = static_cast<std::uint32_t>(p);
    return kOk;
  }
  [[nodiscard]] Status read(void* dst, std::uint32_t n) {
    if (auto st = file_.bytes(pos_, dst, n)) return st;
    pos_ += n;
    return kOk;
  }
  [[nodiscard]] Status skip(std::uint32_t n) { return seek(std::uint64_t{pos_} + n); }
  [[nodiscard]] Status u8(std::uint8_t& v) { return read(&v, 1); }
  [[nodiscard]] Status u16(std::uint16_t& v) {
    if (auto st = file_.u16(pos_, v)) return st;
    pos_ += 2;
    return kOk;
  }
  // The next n bytes as a view of their own (a record read whole).
  [[nodiscard]] Status view(std::uint32_t n, ByteView& out) {
    if (auto st = file_.sub(pos_, n, out)) return st;
    pos_ += n;
    return kOk;
  }

private:
  ByteView file_;
  std::uint32_t pos_ = 0;
};

// Reads a length-prefixed name of an LE/LX table: a length byte with bit 7 set
// counts as 127 characters, and the stream then moves past the whole stored
// length so that what follows is read where the file puts it. Returns the
// counted length (0 ends those tables) and up to 127 characters.
[[nodiscard]] Status read_lx_name(Stream& s, std::uint8_t& len, char* name /* 128 */);

// ---- NE segments
class SegmentsWalk {
public:
  [[nodiscard]] Status start(const Image& img);
  [[nodiscard]] Status next(KorSegmentEntry& r);
  // File position of the relocation count of the segment last returned.
  std::uint64_t reloc_at() const { return reloc_at_; }

private:
  Stream s_;
  std::uint64_t reloc_at_ = 0;
  std::uint16_t count_ = 0, index_ = 0, unit_ = 0;
};

// ---- resident and non-resident names (NE and LE/LX)
enum class NameTable { kResident, kNonResident };
class NamesWalk {
public:
  [[nodiscard]] Status start(const Image& img, NameTable which);
  // NE files fill KorNeName, LE/LX files KorLxName; the caller passes the one
  // its format uses.
  [[nodiscard]] Status next_ne(KorNeName& r);
  [[nodiscard]] Status next_lx(KorLxName& r);

private:
  Stream s_;
};

// The text of the first entry of an NE names table (the module description of
// the non-resident table, the module name of the resident one). The buffer (256
// characters) is written only when that entry is not empty.
[[nodiscard]] Status first_name(const Image& img, NameTable which, char* buffer);

// ---- NE module references (the imported modules): the reference table is read
// whole at the start; each record is the counted name a reference points at in the
// imported names table.
class ModuleRefsWalk {
public:
  [[nodiscard]] Status start(const Image& img);
  // name: KOR_PATH characters (a counted name has at most 255).
  [[nodiscard]] Status next(char* name, std::uint16_t& reference);

private:
  Image img_;
  std::vector<std::uint16_t> refs_;
  std::uint32_t pos_ = 0;
};

// ---- NE imported names
class ImportedNamesWalk {
public:
  [[nodiscard]] Status start(const Image& img);
  [[nodiscard]] Status next(KorImportedName& r);

private:
  Stream s_;
  std::uint32_t counted_ = 0, length_ = 0;
};

// The name at an offset of the NE imported names table (256 characters).
[[nodiscard]] Status imported_entry_name(const Image& img, std::uint16_t offset, char* buffer);

// ---- NE relocations, segment by segment. Runs its own segment walk, so a
// caller's segment walk neither disturbs it nor is disturbed by it.
class RelocationsWalk {
public:
  [[nodiscard]] Status start(const Image& img);
  [[nodiscard]] Status next(KorNeRelocation& r);

private:
  [[nodiscard]] Status advance();
  SegmentsWalk segs_;
  KorSegmentEntry cur_{};
  Stream rel_;
  std::uint16_t done_ = 0;
  bool past_end_ = false;
};

// ---- NE named exports: the non-resident names, then the resident names, without
// the ordinal-0 entries that name the module.
class NamedExportsWalk {
public:
  [[nodiscard]] Status start(const Image& img);
  [[nodiscard]] Status next(KorNamedExport& r);

private:
  [[nodiscard]] Status produce(KorNamedExport& r);
  Stream s_;
  std::uint32_t resident_pos_ = 0;
  bool resident_ = false, has_resident_ = false;
};

// Ordinal-to-name store of the exports walk. The DLL keeps it in a tavstore
// object; the native build uses ListExportNames.
class ExportNames {
public:
  virtual ~ExportNames() = default;
  // Appends one named export; a failure only costs that entry its name.
  virtual void add(std::uint16_t ordinal, std::uint8_t resident, std::string_view name) = 0;
  // First entry with the ordinal: its resident flag and name (name 256 characters).
  // Returns false when there is none.
  virtual bool find(std::uint16_t ordinal, std::uint8_t& source, char* name) = 0;
};
class ListExportNames final : public ExportNames {
public:
  void add(std::uint16_t ordinal, std::uint8_t resident, std::string_view name) override;
  bool find(std::uint16_t ordinal, std::uint8_t& source, char* name) override;

private:
  struct Entry { std::uint8_t resident; std::string name; };
  std::vector<std::int32_t> first_ = std::vector<std::int32_t>(65536, -1);  // ordinal -> first entry
  std::vector<Entry> entries_;
};

// ---- NE entry table joined with the named exports.
class ExportsWalk {
public:
  // Fills names from a complete named-exports walk, then positions at the entry table.
  [[nodiscard]] Status start(const Image& img, ExportNames& names);
  [[nodiscard]] Status next(KorNeExport& r);

private:
  ExportNames* names_ = nullptr;
  Stream s_;
  std::uint16_t ordinal_ = 0;
  std::uint8_t left_ = 0, type_ = 0;  // entries left in the current bundle, its type
  std::uint8_t header_[2] = {};
};

// ---- LE/LX objects, LX object pages, LE/LX imported procedures
class ObjectsWalk {
public:
  [[nodiscard]] Status start(const Image& img);
  [[nodiscard]] Status next(KorObjectEntry& r);

private:
  Stream s_;
  std::uint32_t count_ = 0, index_ = 0;
};
class ObjectPagesWalk {
public:
  [[nodiscard]] Status start(const Image& img);
  [[nodiscard]] Status next(KorObjectPageEntry& r);

private:
  Stream s_;
  std::uint32_t count_ = 0, index_ = 0;
};

// Length-prefixed names of the LE/LX imported-module or imported-procedure table,
// at most as many as the header's imported-module count. The two walks share this
// one cursor type (and one context slot).
enum class LxNameList { kModules, kProcedures };
class LxNamesWalk {
public:
  [[nodiscard]] Status start(const Image& img, LxNameList which);
  // name: at least 128 characters; the record is the caller's to clear.
  [[nodiscard]] Status next(char* name, std::uint8_t& len);

private:
  Stream s_;
  std::uint32_t count_ = 0, index_ = 0;
};

// ---- NE resource names and resources
class ResourceNamesWalk {
public:
  [[nodiscard]] Status start(const Image& img);
  [[nodiscard]] Status next(KorNeResourceName& r);

private:
  Stream s_;
  std::uint32_t count_ = 0, limit_ = 0;
};
// The name string at an offset from the start of the resource table, looked up by
// a resource-names walk of its own; empty when there is none.
void resource_name_at(const Image& img, std::uint16_t offset, char* name /* 256 */);

class ResourcesWalk {
public:
  [[nodiscard]] Status start(const Image& img);
  [[nodiscard]] Status next(KorNeResource& r);

private:
  void name_at(std::uint16_t offset, char* name);
  Image img_;
  Stream s_;
  // The name strings, read once per walk: offset and text, in table order.
  bool names_read_ = false;
  std::vector<std::pair<std::uint16_t, std::string>> names_;
  std::uint16_t shift_ = 0, type_id_ = 0, type_count_ = 0, done_ = 0;
  std::uint32_t type_reserved_ = 0;
};

class LxResourcesWalk {
public:
  [[nodiscard]] Status start(const Image& img);
  [[nodiscard]] Status next(KorLxResource& r);

private:
  Stream s_;
  std::uint32_t count_ = 0, index_ = 0;
};

}  // namespace kor::nx
