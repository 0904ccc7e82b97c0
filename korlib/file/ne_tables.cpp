// NE tables: table geometry, segments, names, imported names, relocations,
// named exports and the entry table.
#include <algorithm>
#include <cstring>

#include "korlib/file/ne_lx_core.h"
#include "korlib/file/table_size.h"

namespace kor::nx {
namespace {


void copy_name(char* dst, std::uint32_t cap, const char* src, std::uint32_t n) {
  n = std::min(n, cap - 1);
  std::memcpy(dst, src, n);
  dst[n] = 0;
}


}  // namespace

// One table-geometry rule for the exports and the walkers.
Status table_size(ByteView h, std::uint32_t kind, std::uint32_t id, std::uint32_t& out) {
  out = 0;
  const std::uint32_t need = kind == kKindNe ? 64 : 196;
  if (!h.data() || h.size() < need) return kInvalidParameter;
  const TableSize t = kor::table_size(h.data(), kind, id);
  out = t.size;
  return t.status;
}

Status open_image(ByteView file, Image& img) {
  std::uint16_t mz = 0, sig = 0;
  std::uint32_t off = 0;
  if (file.size() < 64) return kReadFault;
  (void)file.u16(0, mz);
  (void)file.u32(0x3C, off);
  if (mz != 0x5A4D || !off || off > file.size()) return kNotExecutable;
  if (file.u16(off, sig)) return kNotExecutable;
  std::uint32_t kind = 0, len = 0;
  if (sig == 0x454E) { kind = kKindNe; len = 64; }
  else if (sig == 0x454C) { kind = kKindLe; len = 196; }
  else if (sig == 0x584C) { kind = kKindLx; len = 196; }
  else return kNotExecutable;
  if (file.sub(off, len, img.hdr)) return kNotExecutable;
  img.file = file;
  img.hdr_off = off;
  img.kind = kind;
  return kOk;
}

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
  if (!img.size_of(13)) return kEndOfList;
  s_ = Stream(img.file);
  count_ = img.h16(0x1C);
  unit_ = static_cast<std::uint16_t>(1u << (img.h16(0x32) % 32));
  index_ = 0;
  return s_.seek(std::uint64_t{img.hdr_off} + img.h16(0x22));
}

Status SegmentsWalk::next(SegmentRecord& r) {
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
  if (flags & 0x0100) {
    if (!length) r.length = 0xFFFF;
    if (sector) {
      const std::uint32_t back = s_.pos();
      reloc_at_ = std::uint64_t{r.file_offset} + (length ? length : 0x10000u);
      if (auto st = s_.seek(reloc_at_)) return st;
      std::uint16_t count = 0;
      if (auto st = s_.u16(count)) return st;
      r.reloc_count = count;
      if (auto st = s_.seek(back)) return st;
    }
  }
  return kOk;
}

// ---- resident and non-resident names

Status NamesWalk::start(const Image& img, NameTable which) {
  const bool res = which == NameTable::kResident;
  if (!img.size_of(res ? 4 : 12)) return kEndOfList;
  s_ = Stream(img.file);
  std::uint64_t at;
  if (img.linear()) at = res ? std::uint64_t{img.hdr_off} + img.h32(0x58) : img.h32(0x88);
  else at = res ? std::uint64_t{img.hdr_off} + img.h16(0x26) : img.h32(0x2C);
  return s_.seek(at);
}

Status NamesWalk::next_ne(NeNameRecord& r) {
  std::memset(&r, 0, sizeof r);
  if (auto st = s_.u8(r.length)) return st;
  if (!r.length) return kEndOfList;
  if (auto st = s_.read(r.name, r.length)) return st;
  std::uint16_t ord = 0;
  if (auto st = s_.u16(ord)) return st;
  r.ordinal = ord;
  return kOk;
}

Status NamesWalk::next_lx(LxNameRecord& r) {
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
  const std::uint64_t at = which == NameTable::kResident ? std::uint64_t{img.hdr_off} + img.h16(0x26) : img.h32(0x2C);
  if (auto st = s.seek(at)) return st;
  std::uint8_t len = 0;
  if (auto st = s.u8(len)) return st;
  if (!len) return kOk;
  std::memset(buffer, 0, len + 1u);
  return s.read(buffer, len);
}

// ---- imported names

Status ImportedNamesWalk::start(const Image& img) {
  if (!img.size_of(10)) return kEndOfList;
  s_ = Stream(img.file);
  counted_ = 0;
  length_ = static_cast<std::uint16_t>(img.h16(0x04) - img.h16(0x2A));
  return s_.seek(std::uint64_t{img.hdr_off} + img.h16(0x2A));
}

Status ImportedNamesWalk::next(ImportedNameRecord& r) {
  std::memset(&r, 0, sizeof r);
  if (auto st = s_.u8(r.length)) return st;
  counted_ += 1;
  if (counted_ > length_) return kEndOfList;
  if (auto st = s_.read(r.name, r.length)) return st;
  counted_ += r.length;
  return kOk;
}

Status imported_entry_name(const Image& img, std::uint16_t offset, char* buffer) {
  Stream s(img.file);
  std::uint8_t len = 0;
  if (auto st = s.seek(std::uint64_t{img.hdr_off} + img.h16(0x2A) + offset)) return st;
  if (auto st = s.u8(len)) return st;
  std::memset(buffer, 0, 256);
  return s.read(buffer, len);
}

// ---- relocations

Status RelocationsWalk::start(const Image& img) {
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
  if (st == kEndOfList) { past_end_ = true; return kOk; }
  return st;
}

Status RelocationsWalk::next(RelocationRecord& r) {
  std::memset(&r, 0, sizeof r);
  if (past_end_ || !cur_.number) return kEndOfList;
  if (cur_.reloc_count) {
    if (!done_) {
      if (auto st = rel_.seek(segs_.reloc_at())) return st;
      if (auto st = rel_.skip(2)) return st;
    }
    std::uint8_t b[8];
    if (auto st = rel_.read(b, 8)) return st;
    r.segment = cur_.number;
    r.address_type = b[0];
    r.relocation_type = b[1];
    r.offset = static_cast<std::uint16_t>(b[2] | b[3] << 8);
    r.target1 = static_cast<std::uint16_t>(b[4] | b[5] << 8);
    r.target2 = static_cast<std::uint16_t>(b[6] | b[7] << 8);
    ++done_;
  }
  if (done_ >= cur_.reloc_count) return advance();
  return kOk;
}

// ---- named exports

Status NamedExportsWalk::start(const Image& img) {
  s_ = Stream(img.file);
  has_resident_ = img.size_of(4) != 0 && img.h16(0x28) != img.h16(0x26);
  resident_pos_ = img.hdr_off + img.h16(0x26);
  if (img.size_of(12)) {
    resident_ = false;
    return s_.seek(img.h32(0x2C));
  }
  if (!img.size_of(4)) return kEndOfList;
  resident_ = true;
  return s_.seek(resident_pos_);
}

Status NamedExportsWalk::produce(NamedExportRecord& r) {
  std::memset(&r, 0, sizeof r);
  std::uint8_t len = 0;
  if (auto st = s_.u8(len)) return st;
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

Status NamedExportsWalk::next(NamedExportRecord& r) {
  if (auto st = produce(r)) return st;
  if (!r.ordinal && !resident_)
    if (auto st = produce(r)) return st;
  if (!r.ordinal && resident_)
    if (auto st = produce(r)) return st;
  return kOk;
}

void ListExportNames::add(std::uint16_t ordinal, std::uint8_t resident, std::string_view name) {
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
  NamedExportRecord r;
  while (st == kOk) {
    st = walk.next(r);
    if (st == kOk) names.add(r.ordinal, r.resident, std::string_view(r.name, ::strnlen(r.name, 255)));
  }
  if (st != kEndOfList) return st;
  s_ = Stream(img.file);
  ordinal_ = 0;
  left_ = 0;
  return s_.seek(std::uint64_t{img.hdr_off} + img.h16(0x04));
}

Status ExportsWalk::next(NeExportRecord& r) {
  std::memset(&r, 0, sizeof r);
  bool first = false;
  if (!left_) {
    if (auto st = s_.read(header_, 2)) return st;
    if (!header_[0]) return kEndOfList;
    left_ = header_[0];
    type_ = header_[1];
    first = true;
  }
  --left_;
  ++ordinal_;
  r.ordinal = ordinal_;
  if (type_ == 0) {
    r.kind = 0;
    r.name_source = 3;
  } else if (type_ == 0xFF) {
    std::uint8_t b[6];
    if (auto st = s_.read(b, 6)) return st;
    r.kind = 1;
    r.entry_flags = b[0];
    r.segment = b[3];
    r.offset = static_cast<std::uint16_t>(b[4] | b[5] << 8);
    std::memcpy(r.raw_entry, b, 6);
  } else {
    std::uint8_t b[3];
    if (auto st = s_.read(b, 3)) return st;
    r.kind = 2;
    r.entry_flags = b[0];
    r.segment = type_;
    r.offset = static_cast<std::uint16_t>(b[1] | b[2] << 8);
    std::memcpy(r.raw_entry, b, 3);
  }
  // Every bundle's first record carries its header, fixed bundles included.
  if (first) std::memcpy(r.bundle_header, header_, 2);
  if (r.kind) {
    std::uint8_t source = 0;
    if (names_ && names_->find(ordinal_, source, r.name)) r.name_source = source;
    else r.name_source = (r.entry_flags & 1) ? 2 : 4;
  }
  return kOk;
}

}  // namespace kor::nx
