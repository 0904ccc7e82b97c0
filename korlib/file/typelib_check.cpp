#include "korlib/file/typelib_check.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace kor {
namespace {
constexpr std::uint32_t kMsft = 0x5446534D;  // "MSFT"
constexpr std::uint32_t kHeaderSize = 0x54;
constexpr std::uint32_t kHelpDllFlag = 0x100;  // an extra header field: the help DLL's name
constexpr std::uint32_t kSegments = 15, kSegmentEntry = 16;
constexpr std::uint32_t kTypeInfoSize = 0x64;
constexpr std::uint32_t kNone = 0xFFFFFFFF;
enum Segment { kTypeInfoTab, kImpInfo, kImpFiles, kRefTab, kGuidHash, kGuidTab, kNameHash, kNameTab, kStringTab,
               kTypeDescTab, kArrayDesc, kCustData, kCdGuids };
constexpr std::uint32_t kGuidEntry = 24, kNameEntry = 12, kRefEntry = 16, kCdGuidEntry = 12, kImpInfoEntry = 12;
constexpr std::uint32_t kInterface = 3, kDispatch = 4, kCoclass = 5;

struct Seg {
  std::uint32_t off = kNone, len = 0;
  bool used() const { return off != kNone; }
};

class Msft {
public:
  explicit Msft(ByteView f) : f_(f) {}
  bool sound() {
    std::uint32_t magic = 0, varflags = 0, count = 0;
    if (f_.u32(0, magic) || magic != kMsft || f_.u32(0x14, varflags) || f_.u32(0x20, count)) return false;
    std::uint32_t at = kHeaderSize + ((varflags & kHelpDllFlag) ? 4 : 0);
    // The type-info offsets, then the segment directory.
    if (count > (f_.size() - std::min(f_.size(), at)) / 4) return false;
    const std::uint32_t infos = at;
    at += count * 4;
    if (!f_.has(at, kSegments * kSegmentEntry)) return false;
    for (std::uint32_t i = 0; i < kSegments; ++i) {
      Seg& s = seg_[i];
      (void)f_.u32(at + i * kSegmentEntry, s.off);
      (void)f_.u32(at + i * kSegmentEntry + 4, s.len);
      if (!s.used()) {
        if (static_cast<std::int32_t>(s.len) > 0) return false;  // its length is still read
        s.len = 0;
      } else if (!f_.has(s.off, s.len)) {
        return false;
      }
    }
    if (count && !seg_[kTypeInfoTab].used()) return false;
    std::uint32_t posguid = 0, helpstring = 0, name = 0, helpfile = 0, custdata = 0;
    (void)f_.u32(0x08, posguid);
    (void)f_.u32(0x24, helpstring);
    (void)f_.u32(0x38, name);
    (void)f_.u32(0x3C, helpfile);
    (void)f_.u32(0x40, custdata);
    if (!ref(kGuidTab, posguid, kGuidEntry) || !text(helpstring) || !entry_name(name) || !text(helpfile) ||
        !custom(custdata))
      return false;
    if ((varflags & kHelpDllFlag)) {
      std::uint32_t helpdll = 0;
      (void)f_.u32(kHeaderSize, helpdll);
      if (!text(helpdll)) return false;
    }
    if (!type_descs()) return false;
    // The loader reads the records in order, whatever the offsets say: both are checked.
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t off = 0;
      (void)f_.u32(infos + i * 4, off);
      if (!type_info(off) || !type_info(i * kTypeInfoSize)) return false;
    }
    return bases_end(count);
  }

private:
  // An index into a segment: none, or a whole entry inside it.
  bool ref(Segment s, std::uint32_t index, std::uint32_t size) const {
    if (index == kNone) return true;
    const Seg& g = seg_[s];
    return g.used() && index <= g.len && size <= g.len - index;
  }
  // A chain of custom-data entries: a GUID, a value, the next entry.
  bool custom(std::uint32_t index) const {
    for (std::uint32_t n = 0; static_cast<std::int32_t>(index) >= 0; ++n) {
      if (n > seg_[kCdGuids].len / kCdGuidEntry || !ref(kCdGuids, index, kCdGuidEntry)) return false;
      std::uint32_t guid = 0, data = 0;
      const std::uint32_t at = seg_[kCdGuids].off + index;
      (void)f_.u32(at, guid);
      (void)f_.u32(at + 4, data);
      (void)f_.u32(at + 8, index);
      if (!ref(kGuidTab, guid, kGuidEntry) || !value(data)) return false;
    }
    return true;
  }
  // A stored value: negative is held in place; else a type and its bytes in the custom-data segment.
  bool value(std::uint32_t index) const {
    if (static_cast<std::int32_t>(index) < 0) return true;
    if (!ref(kCustData, index, 2)) return false;
    std::uint16_t vt = 0;
    (void)f_.u16(seg_[kCustData].off + index, vt);
    std::uint32_t size = 0;
    switch (vt) {
      case 16: case 17: size = 1; break;                                   // I1, UI1
      case 2: case 18: case 11: size = 2; break;                           // I2, UI2, BOOL
      case 3: case 19: case 4: case 22: case 23: case 10: case 25: size = 4; break;
      case 5: case 6: case 7: case 20: case 21: size = 8; break;
      case 8: {                                                             // BSTR: a length, then the characters
        std::uint32_t n = 0;
        if (!ref(kCustData, index, 6)) return false;
        (void)f_.u32(seg_[kCustData].off + index + 2, n);
        if (n == kNone) return true;
        if (n > seg_[kCustData].len) return false;
        size = 4 + n;
        break;
      }
      default: size = 0;
    }
    return ref(kCustData, index, 2 + size);
  }
  // A type: negative is a base type held in place; else an entry of the type-description table.
  bool type_desc(std::uint32_t t) const {
    return static_cast<std::int32_t>(t) < 0 || (seg_[kTypeDescTab].used() && t / 8 < seg_[kTypeDescTab].len / 8);
  }
  bool type_descs() const {
    const Seg& s = seg_[kTypeDescTab];
    const std::uint32_t count = s.len / 8;
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint16_t vt = 0, a = 0, b = 0;
      (void)f_.u16(s.off + i * 8, vt);
      (void)f_.u16(s.off + i * 8 + 4, a);
      (void)f_.u16(s.off + i * 8 + 6, b);
      if (vt == 26 || vt == 27) {  // PTR, SAFEARRAY: a base type, or another entry
        if (static_cast<std::int16_t>(b) < 0 ? a >= 32 : a / 8 >= count) return false;
      } else if (vt == 28) {  // CARRAY: an element type and bounds in the array-description segment
        const std::uint32_t at = static_cast<std::uint32_t>(static_cast<std::int16_t>(a));
        if (!ref(kArrayDesc, at, 8)) return false;
        std::uint32_t elem = 0;
        std::uint16_t dims = 0;
        (void)f_.u32(seg_[kArrayDesc].off + at, elem);
        (void)f_.u16(seg_[kArrayDesc].off + at + 4, dims);
        if (!type_desc(elem) || !ref(kArrayDesc, at, 8 + 8u * dims)) return false;
      }
    }
    return true;
  }
  // A name entry and the characters its length byte claims.
  bool entry_name(std::uint32_t index) const {
    if (index == kNone) return true;
    if (!ref(kNameTab, index, kNameEntry)) return false;
    std::uint8_t n = 0;
    (void)f_.u8(seg_[kNameTab].off + index + 8, n);
    return ref(kNameTab, index, kNameEntry + n);
  }
  // A string-table entry: a 16-bit length and that many characters.
  bool text(std::uint32_t index) const {
    if (index == kNone) return true;
    if (!ref(kStringTab, index, 2)) return false;
    std::uint16_t n = 0;
    (void)f_.u16(seg_[kStringTab].off + index, n);
    return ref(kStringTab, index, 2u + n);
  }

  bool type_info(std::uint32_t index) const {
    if (!ref(kTypeInfoTab, index, kTypeInfoSize)) return false;
    ByteView t;
    if (f_.sub(seg_[kTypeInfoTab].off + index, kTypeInfoSize, t)) return false;
    std::uint32_t kind = 0, memoffset = 0, elements = 0, posguid = 0, name = 0, doc = 0, custdata = 0, datatype1 = 0;
    std::uint16_t impl = 0;
    (void)t.u32(0x00, kind);
    (void)t.u32(0x04, memoffset);
    (void)t.u32(0x18, elements);
    (void)t.u32(0x2C, posguid);
    (void)t.u32(0x34, name);
    (void)t.u32(0x3C, doc);
    (void)t.u32(0x48, custdata);
    (void)t.u16(0x4C, impl);
    (void)t.u32(0x54, datatype1);
    if (!ref(kGuidTab, posguid, kGuidEntry) || !entry_name(name) || !text(doc) || !custom(custdata)) return false;
    if (static_cast<std::int16_t>(impl) < 0) return false;
    if ((kind & 0xF) == kCoclass) {
      // The implemented interfaces: a chain through the reference table.
      std::uint32_t at = datatype1;
      for (std::uint16_t i = 0; i < impl; ++i) {
        if (at == kNone || !ref(kRefTab, at, kRefEntry)) return false;
        std::uint32_t rc = 0;
        (void)f_.u32(seg_[kRefTab].off + at + 8, rc);
        if (!custom(rc)) return false;
        (void)f_.u32(seg_[kRefTab].off + at + 12, at);
      }
    } else if (impl > 1) {
      return false;
    }
    const std::uint32_t funcs = elements & 0xFFFF, vars = elements >> 16;
    if (!funcs && !vars) return true;
    return members(memoffset, funcs, vars);
  }

  // Functions come first, then variables.
  bool record(std::uint32_t at, std::uint32_t len, bool func) const {
    std::uint32_t type = 0;
    (void)f_.u32(at + 4, type);
    if (!type_desc(type)) return false;
    if (!func) {
      if (len < 0x14) return false;
      std::uint16_t kind = 0;
      std::uint32_t val = 0, cust = 0;
      (void)f_.u16(at + 0x0C, kind);
      (void)f_.u32(at + 0x10, val);
      if (kind == 2 && !value(val)) return false;  // a constant's value
      if (len >= 0x24) {
        (void)f_.u32(at + 0x20, cust);
        if (!custom(cust)) return false;
      }
      return true;
    }
    if (len < 0x18) return false;
    std::uint32_t flags = 0;
    std::uint16_t args = 0;
    (void)f_.u32(at + 0x10, flags);
    (void)f_.u16(at + 0x14, args);
    const bool defaults = flags & 0x1000;
    // The parameters (type, name, flags) end the record, default values before them.
    const std::uint32_t tail = args * (defaults ? 16u : 12u);
    if (tail > len - 0x18) return false;
    const std::uint32_t params = at + len - args * 12u;
    for (std::uint32_t i = 0; i < args; ++i) {
      std::uint32_t pt = 0, pn = 0, dv = 0;
      (void)f_.u32(params + i * 12, pt);
      (void)f_.u32(params + i * 12 + 4, pn);
      if (!type_desc(pt) || !entry_name(pn)) return false;
      if (defaults) {
        (void)f_.u32(params - args * 4u + i * 4, dv);
        if (!value(dv)) return false;
      }
    }
    return true;
  }

  // The member block: its length, the records, then an id, a name and an offset per member.
  bool members(std::uint32_t at, std::uint32_t funcs, std::uint32_t vars) const {
    std::uint32_t len = 0;
    if (f_.u32(at, len)) return false;
    const std::uint32_t n = funcs + vars;
    if (len > f_.size() || !f_.has(at + 4, len) || n > (f_.size() - at - 4 - len) / 12) return false;
    // Records follow one another, each starting with its own length.
    std::uint32_t pos = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint32_t info = 0;
      if (pos > len || len - pos < 4) return false;
      (void)f_.u32(at + 4 + pos, info);
      const std::uint32_t rec = info & 0xFFFF;
      if (rec < 4 || rec > len - pos || !record(at + 4 + pos, rec, i < funcs)) return false;
      pos += rec;
    }
    const std::uint32_t names = at + 4 + len + n * 4;
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint32_t nm = 0, off = 0;
      (void)f_.u32(names + i * 4, nm);
      (void)f_.u32(names + n * 4 + i * 4, off);
      if (!entry_name(nm) || off >= len) return false;
    }
    return true;
  }

  // Each type's base (its first implemented interface), as the loader finds it:
  // the type whose name entry carries the reference, or an entry of the import
  // table. The loader follows a chain of bases by recursion, so one that loops
  // would never end; nor does its search for a base that is not there.
  bool bases_end(std::uint32_t count) const {
    const Seg& ti = seg_[kTypeInfoTab];
    // The first type carrying each reference.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> by_ref;  // reference, type
    by_ref.reserve(count);
    for (std::uint32_t j = 0; j < count; ++j) {
      std::uint32_t name = kNone, href = kNone;
      (void)f_.u32(ti.off + j * kTypeInfoSize + 0x34, name);
      if (name != kNone) (void)f_.u32(seg_[kNameTab].off + name, href);
      by_ref.emplace_back(href, j);
    }
    std::sort(by_ref.begin(), by_ref.end());
    std::vector<std::uint32_t> next(count, kNone);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t kind = 0, ref = kNone;
      (void)f_.u32(ti.off + i * kTypeInfoSize, kind);
      (void)f_.u32(ti.off + i * kTypeInfoSize + 0x54, ref);
      kind &= 0xF;
      if ((kind != kInterface && kind != kDispatch) || ref == kNone) continue;  // only interfaces have bases
      // A base the file does not hold: the loader's search for it never ends
      // when the reference looks like one of its own dispatch references.
      if (ref & 1) {
        if (!this->ref(kImpInfo, ref & ~3u, kImpInfoEntry)) return false;  // another library's: its import entry
        continue;
      }
      const auto it = std::lower_bound(by_ref.begin(), by_ref.end(), std::make_pair(ref, 0u));
      if (it == by_ref.end() || it->first != ref) return false;
      next[i] = it->second;
    }
    // Each chain walked once: 1 on the walk in progress, 2 known to end.
    std::vector<std::uint8_t> state(count, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t at = i;
      while (at != kNone && state[at] == 0) {
        state[at] = 1;
        at = next[at];
      }
      if (at != kNone && state[at] == 1) return false;  // back on this walk: a loop
      for (at = i; at != kNone && state[at] == 1; at = next[at]) state[at] = 2;
    }
    return true;
  }

  ByteView f_;
  Seg seg_[kSegments];
};
}  // namespace

bool type_library_sound(ByteView file) { return Msft(file).sound(); }
}  // namespace kor
