// NE tables: table geometry, segments, names, imported names, relocations,
// named exports and the entry table.
#include <algorithm>
#include <cstring>

#include "korlib/file/ne_lx_core.h"
#include "korlib/file/layout/lx.h"
#include "korlib/file/layout/ne.h"
#include "korlib/file/detect.h"

namespace kor::nx {
namespace ne = layout::ne;
namespace lx = layout::lx;
namespace {
constexpr std::uint8_t kBundleUnused = 0, kBundleMovable = 0xFF;  // else: the fixed entries' segment


// Copies at most cap - 1 characters and adds a terminating zero, so a longer name is cut. The cap
// must be at least 1, because cap - 1 is unsigned and would wrap at zero.
void copy_name(char* dst, std::uint32_t cap, const char* src, std::uint32_t n) {
  n = std::min(n, cap - 1);
  std::memcpy(dst, src, n);
  dst[n] = 0;
}


}  // namespace

Image header_image(const KorContext& ctx) {
  Image img;
  if (ctx.format == kFormatNe && ctx.ne) {
    img.hdr = ByteView(ctx.ne->data(), kNeHeaderSize);
    img.kind = kHeaderKindNe;
  } else if ((ctx.format == kFormatLe || ctx.format == kFormatLx) && ctx.lx) {
    img.hdr = ByteView(ctx.lx->data(), kLxHeaderSize);
    img.kind = ctx.format == kFormatLe ? kHeaderKindLe : kHeaderKindLx;
  }
  return img;
}

// The length test comes first, so the MZ fields read after it lie inside the file. The signature
// then picks the header kind and its length. File, offset and kind are stored last, once the full
// header is known to fit.
Status open_image(ByteView file, Image& img) {
  if (file.size() < kDosHeaderSize) return kReadFault;
  const std::uint32_t off = file.get32(kNewHeaderAt);
  if (file.get16(0) != kMzSignature || !off || off > file.size()) return kNotExecutable;
  std::uint16_t sig = 0;
  if (file.u16(off, sig)) return kNotExecutable;
  std::uint32_t kind = 0, len = 0;
  if (sig == kNeSignature) { kind = kHeaderKindNe; len = kNeHeaderSize; }
  else if (sig == kLeSignature) { kind = kHeaderKindLe; len = kLxHeaderSize; }
  else if (sig == kLxSignature) { kind = kHeaderKindLx; len = kLxHeaderSize; }
  else return kNotExecutable;
  if (file.sub(off, len, img.hdr)) return kNotExecutable;
  img.file = file;
  img.hdr_off = off;
  img.kind = kind;
  return kOk;
}

// The stored length byte can exceed what name holds, so the copy and the stream advance differ. A
// stored 0x85 (133) gives len 127, copies 127 characters and skips the other 6, leaving the stream
// on the field after the name. A stored 5 copies 5 and skips nothing.
Status read_lx_name(Stream& s, std::uint8_t& len, char* name) {
  std::uint8_t stored = 0;
  if (auto st = s.u8(stored)) return st;
  len = (stored & 0x80) ? 127 : stored;
  if (auto st = s.read(name, len)) return st;
  name[len] = 0;
  return s.skip(stored - len);  // a stored length above 127 still covers its bytes
}

// ---- segments

Status SegmentsWalk::start(const Image& img) {
  if (!img.size_of(kNeSegments)) return kEndOfList;
  s_ = Stream(img.file);
  count_ = img.h16(ne::kSegmentCount);
  unit_ = static_cast<std::uint16_t>(1u << (img.h16(ne::kAlignmentShift) % 32));
  index_ = 0;
  return s_.seek(std::uint64_t{img.hdr_off} + img.h16(ne::kSegmentTable));
}

Status SegmentsWalk::next(KorSegmentEntry& r) {
  // Clearing comes before the end test, so a caller that gets kEndOfList holds a record with
  // number 0. RelocationsWalk relies on that for a file whose segment count is zero.
  std::memset(&r, 0, sizeof r);
  if (index_ >= count_) return kEndOfList;
  std::uint16_t sector = 0, length = 0, flags = 0, min_alloc = 0;
  if (auto st = s_.u16(sector)) return st;
  if (auto st = s_.u16(length)) return st;
  if (auto st = s_.u16(flags)) return st;
  if (auto st = s_.u16(min_alloc)) return st;
  r.number = ++index_;
  r.sector = sector;
  r.length = length;
  r.flags = flags;
  r.min_alloc = min_alloc;
  r.file_offset = std::uint32_t{sector} * unit_;
  if (flags & KOR_SEGMENT_RELOCATIONS) {
    // A zero length stands for 0x10000 bytes. The record reports 0xFFFF, while the relocation
    // position below uses the full 0x10000.
    if (!length) r.length = 0xFFFF;
    if (sector) {
      // The relocation count sits right behind the segment's data, far from the segment table. The
      // table position is saved here and restored afterwards, or the next call would read its
      // entry from the relocation area.
      const std::uint32_t back = s_.pos();
      // With a unit of 16, sector 3 and length 0x200 this is 0x30 + 0x200 = 0x230. It is set just
      // for segments that have the flag and a nonzero sector, so it is meaningful when
      // relocation_count is not zero.
      reloc_at_ = std::uint64_t{r.file_offset} + (length ? length : 0x10000u);
      if (auto st = s_.seek(reloc_at_)) return st;
      std::uint16_t count = 0;
      if (auto st = s_.u16(count)) return st;
      r.relocation_count = count;
      if (auto st = s_.seek(back)) return st;
    }
  }
  return kOk;
}

// ---- resident and non-resident names

Status NamesWalk::start(const Image& img, NameTable which) {
  const bool res = which == NameTable::kResident;
  const std::uint32_t id = img.linear() ? (res ? kLxResidentNames : kLxNonResidentNames)
                                       : (res ? kNeResidentNames : kNeNonResidentNames);
  if (!img.size_of(id)) return kEndOfList;
  s_ = Stream(img.file);
  std::uint64_t at;
  if (img.linear())
    at = res ? std::uint64_t{img.hdr_off} + img.h32(lx::kResidentNames) : img.h32(lx::kNonResidentNames);
  else at = res ? std::uint64_t{img.hdr_off} + img.h16(ne::kResidentNames) : img.h32(ne::kNonResidentNames);
  return s_.seek(at);
}

Status NamesWalk::next_ne(KorNeName& r) {
  std::memset(&r, 0, sizeof r);
  if (auto st = s_.u8(r.length)) return st;
  // A zero length byte ends the table. It has no ordinal behind it, so nothing more is read.
  if (!r.length) return kEndOfList;
  if (auto st = s_.read(r.name, r.length)) return st;
  std::uint16_t ord = 0;
  if (auto st = s_.u16(ord)) return st;
  r.ordinal = ord;
  return kOk;
}

Status NamesWalk::next_lx(KorLxName& r) {
  std::memset(&r, 0, sizeof r);
  if (auto st = read_lx_name(s_, r.length, r.name)) return st;
  if (!r.length) return kEndOfList;
  std::uint16_t ord = 0;
  if (auto st = s_.u16(ord)) return st;
  r.ordinal = ord;
  return kOk;
}

Status first_name(const Image& img, NameTable which, char* buffer) {
  Stream s(img.file);
  const std::uint64_t at = which == NameTable::kResident ? std::uint64_t{img.hdr_off} + img.h16(ne::kResidentNames)
                                                         : img.h32(ne::kNonResidentNames);
  if (auto st = s.seek(at)) return st;
  std::uint8_t len = 0;
  if (auto st = s.u8(len)) return st;
  if (!len) return kOk;
  std::memset(buffer, 0, len + 1u);
  return s.read(buffer, len);
}

// ---- module references

Status ModuleRefsWalk::start(const Image& img) {
  img_ = img;
  pos_ = 0;
  refs_.clear();
  if (!img.size_of(kNeImportedNames)) return kEndOfList;
  const std::uint32_t count = img.h16(ne::kModuleRefCount);
  if (count == 0) return kEndOfList;
  ByteView table;
  if (auto st = img.file.sub(add_pos(img.hdr_off, img.h16(ne::kModuleRefTable)), 2 * count, table)) return st;
  refs_.resize(count);
  for (std::uint32_t i = 0; i < count; ++i) refs_[i] = table.get16(2 * i);
  return kOk;
}

Status ModuleRefsWalk::next(char* name, std::uint16_t& reference) {
  name[0] = 0;
  reference = 0;
  if (pos_ >= refs_.size()) return kEndOfList;
  Stream s(img_.file);
  std::uint8_t len = 0;
  if (auto st = s.seek(std::uint64_t{img_.hdr_off} + img_.h16(ne::kImportedNames) + refs_[pos_])) return st;
  if (auto st = s.u8(len)) return st;
  if (auto st = s.read(name, len)) return st;
  name[len] = 0;
  reference = refs_[pos_++];
  return kOk;
}

// ---- imported names

Status ImportedNamesWalk::start(const Image& img) {
  if (!img.size_of(kNeImportedNames)) return kEndOfList;
  s_ = Stream(img.file);
  counted_ = 0;
  length_ = static_cast<std::uint16_t>(img.h16(ne::kEntryTable) - img.h16(ne::kImportedNames));
  return s_.seek(std::uint64_t{img.hdr_off} + img.h16(ne::kImportedNames));
}

Status ImportedNamesWalk::next(KorImportedName& r) {
  std::memset(&r, 0, sizeof r);
  if (auto st = s_.u8(r.length)) return st;
  // Counts the length byte, then the characters, against the table size. With a size of 8, an
  // empty name takes 1 and a six-letter name 7, making 8; the next length byte makes 9 and ends
  // the walk. An empty name is therefore a normal record, not the end.
  counted_ += 1;
  if (counted_ > length_) return kEndOfList;
  if (auto st = s_.read(r.name, r.length)) return st;
  counted_ += r.length;
  return kOk;
}

Status imported_entry_name(const Image& img, std::uint16_t offset, char* buffer) {
  Stream s(img.file);
  std::uint8_t len = 0;
  if (auto st = s.seek(std::uint64_t{img.hdr_off} + img.h16(ne::kImportedNames) + offset)) return st;
  if (auto st = s.u8(len)) return st;
  std::memset(buffer, 0, 256);
  return s.read(buffer, len);
}

// ---- relocations

Status RelocationsWalk::start(const Image& img) {
  // Loads the first segment ahead, so that next() always works on a segment already in cur_.
  if (auto st = segs_.start(img)) return st;
  rel_ = Stream(img.file);
  done_ = 0;
  past_end_ = false;
  if (auto st = segs_.next(cur_)) return st == kEndOfList ? kOk : st;  // count 0: past the end at once
  return kOk;
}

Status RelocationsWalk::advance() {
  done_ = 0;
  const Status st = segs_.next(cur_);
  // Running out of segments is not reported here, because the caller may have just filled the last
  // relocation. The flag makes the following next() report the end.
  if (st == kEndOfList) { past_end_ = true; return kOk; }
  return st;
}

Status RelocationsWalk::next(KorNeRelocation& r) {
  std::memset(&r, 0, sizeof r);
  // A number of 0 means no segment was ever loaded.
  if (past_end_ || !cur_.number) return kEndOfList;
  if (cur_.relocation_count) {
    // At a segment's first relocation the stream goes to its relocation area and past the two-byte
    // count. Later records follow one another at 8 bytes each.
    if (!done_) {
      if (auto st = rel_.seek(segs_.reloc_at())) return st;
      if (auto st = rel_.skip(2)) return st;
    }
    ByteView b;
    if (auto st = rel_.view(8, b)) return st;
    r.segment = cur_.number;
    r.address_type = b.get8(0);
    r.relocation_type = b.get8(1);
    r.offset = b.get16(2);
    r.target1 = b.get16(4);
    r.target2 = b.get16(6);
    ++done_;
  }
  // With the last record of a segment the next segment is loaded in the same step. A segment
  // without relocations also comes here, and its step returns a cleared record whose segment is 0.
  if (done_ >= cur_.relocation_count) return advance();
  return kOk;
}

// ---- named exports

Status NamedExportsWalk::start(const Image& img) {
  s_ = Stream(img.file);
  has_resident_ = img.size_of(kNeResidentNames) != 0 && img.h16(ne::kModuleRefTable) != img.h16(ne::kResidentNames);
  resident_pos_ = img.hdr_off + img.h16(ne::kResidentNames);
  if (img.size_of(kNeNonResidentNames)) {
    resident_ = false;
    return s_.seek(img.h32(ne::kNonResidentNames));
  }
  if (!img.size_of(kNeResidentNames)) return kEndOfList;
  resident_ = true;
  return s_.seek(resident_pos_);
}

Status NamedExportsWalk::produce(KorNamedExport& r) {
  std::memset(&r, 0, sizeof r);
  std::uint8_t len = 0;
  if (auto st = s_.u8(len)) return st;
  // The zero byte ending the non-resident table leads on to the resident one. Once resident_ is
  // set, a zero length ends the walk.
  if (!len && !resident_) {
    // An empty resident table after the non-resident one is the end, not a read
    // of whatever follows the non-resident table.
    if (!has_resident_) return kEndOfList;
    resident_ = true;
    if (auto st = s_.seek(resident_pos_)) return st;
    if (auto st = s_.u8(len)) return st;
  }
  if (!len) return kEndOfList;
  if (auto st = s_.read(r.name, len)) return st;
  std::uint16_t ord = 0;
  if (auto st = s_.u16(ord)) return st;
  r.ordinal = ord;
  r.resident = resident_ ? 1 : 0;
  return kOk;
}

Status NamedExportsWalk::next(KorNamedExport& r) {
  if (auto st = produce(r)) return st;
  // Passes over the ordinal-0 entry at the head of each table. If the non-resident table holds
  // just its description, the second produce() crosses into the resident table and may meet the
  // module name, also ordinal 0; the test below then reads once more.
  if (!r.ordinal && !resident_)
    if (auto st = produce(r)) return st;
  if (!r.ordinal && resident_)
    if (auto st = produce(r)) return st;
  return kOk;
}

void ListExportNames::add(std::uint16_t ordinal, std::uint8_t resident, std::string_view name) {
  // Keeps the index of the first entry for an ordinal, so later duplicates are stored but not
  // found. The exports walk adds non-resident names first, so they win over resident ones.
  if (first_[ordinal] < 0) first_[ordinal] = static_cast<std::int32_t>(entries_.size());
  entries_.push_back({resident, std::string(name)});
}

bool ListExportNames::find(std::uint16_t ordinal, std::uint8_t& source, char* name) {
  if (first_[ordinal] < 0) return false;
  const Entry& e = entries_[static_cast<std::size_t>(first_[ordinal])];
  source = e.resident;
  copy_name(name, 256, e.name.data(), static_cast<std::uint32_t>(e.name.size()));
  return true;
}

// ---- entry table

Status ExportsWalk::start(const Image& img, ExportNames& names) {
  names_ = &names;
  NamedExportsWalk walk;
  Status st = walk.start(img);
  KorNamedExport r;
  while (st == kOk) {
    st = walk.next(r);
    if (st == kOk) names.add(r.ordinal, r.resident, std::string_view(r.name, ::strnlen(r.name, 255)));
  }
  if (st != kEndOfList) return st;
  s_ = Stream(img.file);
  ordinal_ = 0;
  left_ = 0;
  return s_.seek(std::uint64_t{img.hdr_off} + img.h16(ne::kEntryTable));
}

Status ExportsWalk::next(KorNeExport& r) {
  std::memset(&r, 0, sizeof r);
  bool first = false;
  // A bundle header is a count and a type. The bytes 02 00 01 FF give ordinals 1 and 2 as unused
  // with no bytes of their own, then ordinal 3 as movable with 6 bytes. A count of 0 ends the
  // table.
  if (!left_) {
    if (auto st = s_.read(header_, 2)) return st;
    if (!header_[0]) return kEndOfList;
    left_ = header_[0];
    type_ = header_[1];
    first = true;
  }
  --left_;
  // Ordinals are not stored in the table; they come from counting entries, so unused ones must be
  // counted too.
  ++ordinal_;
  r.ordinal = ordinal_;
  if (type_ == kBundleUnused) {
    r.kind = KOR_NE_ENTRY_UNUSED;
    r.name_source = KOR_NE_NAME_UNUSED;
  } else if (type_ == kBundleMovable) {
    ByteView b;
    if (auto st = s_.view(6, b)) return st;
    r.kind = KOR_NE_ENTRY_MOVABLE;
    r.entry_flags = b.get8(0);
    r.segment = b.get8(3);
    r.offset = b.get16(4);
    (void)b.bytes(0, r.raw_entry, 6);
  } else {
    ByteView b;
    if (auto st = s_.view(3, b)) return st;
    r.kind = KOR_NE_ENTRY_FIXED;
    r.entry_flags = b.get8(0);
    // Fixed entries store 3 bytes, flags and offset; their segment is the bundle type, shared by
    // the whole bundle.
    r.segment = type_;
    r.offset = b.get16(1);
    (void)b.bytes(0, r.raw_entry, 3);
  }
  // Every bundle's first record carries its header, fixed bundles included.
  if (first) std::memcpy(r.bundle_header, header_, 2);
  if (r.kind != KOR_NE_ENTRY_UNUSED) {
    std::uint8_t source = 0;
    // Without a name, bit 0 of the flags tells whether the entry is marked as exported.
    if (names_ && names_->find(ordinal_, source, r.name)) r.name_source = source;
    else r.name_source = (r.entry_flags & 1) ? KOR_NE_NAME_NONE_EXPORTED : KOR_NE_NAME_NONE;
  }
  return kOk;
}

}  // namespace kor::nx
