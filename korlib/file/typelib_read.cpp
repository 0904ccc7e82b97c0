#include "korlib/file/typelib_read.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kor::tlb {
namespace {
constexpr std::uint32_t kMsft = 0x5446534D;  // "MSFT"
constexpr std::uint32_t kSltg = 0x47544C53;  // "SLTG"
constexpr std::uint32_t kNone = 0xFFFFFFFF;
constexpr std::uint32_t kHeaderSize = 0x54;
constexpr std::uint32_t kHelpDllFlag = 0x100;
constexpr std::uint32_t kSegments = 15, kSegmentEntry = 16;
constexpr std::uint32_t kTypeInfoSize = 0x64;
constexpr std::uint32_t kGuidEntry = 24, kNameEntry = 12, kImpInfoEntry = 12;
enum Segment { kTypeInfoTab, kImpInfo, kImpFiles, kRefTab, kGuidHash, kGuidTab, kNameHash, kNameTab, kStringTab,
               kTypeDescTab, kArrayDesc, kCustData, kCdGuids };
enum Kind { kEnum, kRecord, kModule, kInterface, kDispatch, kCoclass, kAlias, kUnion };
constexpr std::uint16_t kVtPtr = 26, kVtSafeArray = 27, kVtCArray = 28, kVtUserDefined = 29;
constexpr std::uint32_t kImpInfoGuidFlag = 0x00010000;  // the entry's type is named by a GUID
constexpr unsigned kMaxTypeDepth = 16;                  // pointer chains may loop: cut there

struct Seg {
  std::uint32_t off = kNone, len = 0;
};

class Msft {
public:
  explicit Msft(ByteView f) : f_(f), budget_(f.size()) {}

  Outcome read(Library& lib) {
    std::uint32_t magic = 0, varflags = 0, count = 0;
    if (f_.u32(0, magic) || magic != kMsft) return Outcome::kNotTypeLibrary;
    if (!f_.has(0, kHeaderSize)) return Outcome::kDamaged;
    varflags = f_.get32(0x14);
    count = f_.get32(0x20);
    std::uint32_t at = kHeaderSize + ((varflags & kHelpDllFlag) ? 4 : 0);
    if (count > (f_.size() - std::min(f_.size(), at)) / 4) return Outcome::kDamaged;
    at += count * 4;  // the type-info offsets: the loader reads the records in order instead
    if (!f_.has(at, kSegments * kSegmentEntry)) return Outcome::kDamaged;
    for (std::uint32_t i = 0; i < kSegments; ++i) {
      Seg& s = seg_[i];
      s.off = f_.get32(at + i * kSegmentEntry);
      s.len = f_.get32(at + i * kSegmentEntry + 4);
      if (s.off == kNone) s.len = 0;
      else if (!f_.has(s.off, s.len)) return Outcome::kDamaged;
    }
    if (count > seg_[kTypeInfoTab].len / kTypeInfoSize) return Outcome::kDamaged;

    lib.form = Form::kMsft;
    lib.syskind = varflags & 0xF;
    if (!guid(f_.get32(0x08), lib.guid) || !name(f_.get32(0x38), lib.name) || !text(f_.get32(0x24), lib.doc) ||
        !text(f_.get32(0x3C), lib.help_file))
      return Outcome::kDamaged;
    lib.lcid = f_.get32(0x10);  // the loader reports the second of the two
    lib.major = f_.get16(0x18);
    lib.minor = f_.get16(0x1A);
    lib.flags = f_.get16(0x1C);
    if (!imports(lib)) return Outcome::kDamaged;
    lib.types.resize(count);
    for (std::uint32_t i = 0; i < count; ++i)
      if (!type_info(i, lib.types[i])) return Outcome::kDamaged;
    lib.index_refs();
    // Type texts name the library's own types: known once all are read.
    for (TypeInfo& t : lib.types) {
      for (Function& fn : t.functions) {
        fn.result = type_text(lib, fn.result_code, 0);
        for (Param& p : fn.params) {
          p.type = type_text(lib, p.code, 0);
          p.vt = vt_of(p.code);
        }
      }
      for (Variable& v : t.variables) v.type = type_text(lib, v.code, 0);
    }
    return Outcome::kRead;
  }

private:
  // An entry of a segment: kNone, or one that lies whole inside it.
  bool in(Segment s, std::uint32_t index, std::uint32_t size) const {
    const Seg& g = seg_[s];
    return g.off != kNone && index <= g.len && size <= g.len - index;
  }
  std::uint32_t at(Segment s, std::uint32_t index) const { return seg_[s].off + index; }

  bool guid(std::uint32_t index, Guid& out) const {
    out = {};
    if (index == kNone) return true;
    if (!in(kGuidTab, index, kGuidEntry)) return false;
    return f_.bytes(at(kGuidTab, index), out.data(), 16) == kOk;
  }
  // A name-table entry: the type it names, the link of its hash chain, a length
  // byte, then the characters.
  bool name(std::uint32_t index, std::string& out, std::int32_t* hreftype = nullptr) const {
    out.clear();
    if (hreftype) *hreftype = kNoRef;
    if (index == kNone) return true;
    if (!in(kNameTab, index, kNameEntry)) return false;
    const std::uint32_t n = f_.get8(at(kNameTab, index) + 8);
    if (!in(kNameTab, index, kNameEntry + n)) return false;
    if (hreftype) *hreftype = static_cast<std::int32_t>(f_.get32(at(kNameTab, index)));
    out.assign(reinterpret_cast<const char*>(f_.data() + at(kNameTab, index) + kNameEntry), n);
    return true;
  }
  // A string-table entry: a 16-bit length, then the characters.
  bool text(std::uint32_t index, std::string& out) const {
    out.clear();
    if (index == kNone) return true;
    if (!in(kStringTab, index, 2)) return false;
    const std::uint32_t n = f_.get16(at(kStringTab, index));
    if (!in(kStringTab, index, 2 + n)) return false;
    out.assign(reinterpret_cast<const char*>(f_.data() + at(kStringTab, index) + 2), n);
    return true;
  }

  // The import table: each entry names a type of another library by GUID (or by
  // its index there) and the library by its entry in the import-files table.
  bool imports(Library& lib) const {
    const Seg& s = seg_[kImpInfo];
    for (std::uint32_t off = 0; s.off != kNone && s.len - off >= kImpInfoEntry; off += kImpInfoEntry) {
      const std::uint32_t flags = f_.get32(s.off + off), file = f_.get32(s.off + off + 4),
                          type = f_.get32(s.off + off + 8);
      Library::Import imp{static_cast<std::int32_t>(off | 1), {}, {}};
      if ((flags & kImpInfoGuidFlag) && !guid(type, imp.guid)) return false;
      // An import-files entry: the library's GUID, its locale, version, then its
      // file name with a length (shifted by 2) in front.
      if (file != kNone) {
        if (!in(kImpFiles, file, 14)) return false;
        const std::uint32_t n = f_.get16(at(kImpFiles, file) + 12) >> 2;
        if (!in(kImpFiles, file, 14 + n)) return false;
        imp.file.assign(reinterpret_cast<const char*>(f_.data() + at(kImpFiles, file) + 14), n);
      }
      lib.imports.push_back(std::move(imp));
    }
    return true;
  }

  bool type_info(std::uint32_t index, TypeInfo& t) {
    ByteView r;
    if (f_.sub(seg_[kTypeInfoTab].off + index * kTypeInfoSize, kTypeInfoSize, r)) return false;
    const std::uint32_t typekind = r.get32(0x00), memoffset = r.get32(0x04), elements = r.get32(0x18);
    t.kind = typekind & 0xF;
    t.flags = r.get16(0x30);
    t.major = r.get16(0x38);
    t.minor = r.get16(0x3A);
    t.impl_count = r.get16(0x4C);
    t.vtable_bytes = r.get16(0x4E);
    const std::uint32_t datatype1 = r.get32(0x54);
    if (!guid(r.get32(0x2C), t.guid) || !name(r.get32(0x34), t.name, &t.hreftype) || !text(r.get32(0x3C), t.doc))
      return false;
    if (t.kind == kCoclass) {
      // The implemented interfaces: a chain through the reference table, as long
      // as the stored count (a chain that loops is read no further than that).
      std::uint32_t ref = datatype1;
      for (std::uint16_t i = 0; i < t.impl_count && ref != kNone; ++i) {
        if (!in(kRefTab, ref, 16)) return false;
        t.implemented.push_back(static_cast<std::int32_t>(f_.get32(at(kRefTab, ref))));
        t.impl_flags.push_back(f_.get32(at(kRefTab, ref) + 4));
        ref = f_.get32(at(kRefTab, ref) + 12);
      }
    } else if (t.kind != kAlias && datatype1 != kNone) {
      t.implemented.push_back(static_cast<std::int32_t>(datatype1));  // the base interface
    }
    const std::uint32_t funcs = elements & 0xFFFF, vars = elements >> 16;
    if (!funcs && !vars) return true;
    return members(memoffset, funcs, vars, t);
  }

  // The member block: the length of its records, the records (functions, then
  // variables), then per member its id, its name and its record's offset.
  bool members(std::uint32_t block, std::uint32_t funcs, std::uint32_t vars, TypeInfo& t) {
    std::uint32_t len = 0;
    if (f_.u32(block, len) || !f_.has(block + 4, len)) return false;
    const std::uint32_t n = funcs + vars, recs = block + 4, ids = recs + len;
    if (n > (f_.size() - ids) / 12) return false;
    // Types may share one member block: all of them together may not read more
    // than the file holds, or a small file would make an unbounded library.
    const std::uint64_t cost = std::uint64_t{len} + 12ull * n;
    if (cost > budget_) return false;
    budget_ -= cost;
    auto id = [&](std::uint32_t i) { return static_cast<std::int32_t>(f_.get32(ids + i * 4)); };
    auto name_of = [&](std::uint32_t i) { return f_.get32(ids + (n + i) * 4); };
    auto offset_of = [&](std::uint32_t i) { return f_.get32(ids + (2 * n + i) * 4); };
    // A record at `pos` of the block: its length is its first word's low half.
    auto record = [&](std::uint32_t pos, ByteView& out) -> bool {
      if (pos > len || len - pos < 4) return false;
      const std::uint32_t size = f_.get16(recs + pos);
      if (size < 4 || size > len - pos) return false;
      out = ByteView(f_.data() + recs + pos, size);
      return true;
    };
    std::uint32_t pos = 0;
    t.functions.resize(funcs);
    for (std::uint32_t i = 0; i < funcs; ++i) {
      ByteView rec;
      if (!record(pos, rec) || rec.size() < 0x18) return false;
      pos += rec.size();
      Function& fn = t.functions[i];
      fn.memid = id(i);
      // The second of a property's get and put may leave its name out: the first's serves.
      const std::uint32_t kinds = rec.get32(0x10);
      fn.funckind = kinds & 7;
      fn.invkind = (kinds >> 3) & 0xF;
      const std::uint32_t nm = name_of(i);
      if (nm == kNone && i > 0 && is_property(t.functions[i - 1].invkind) && is_property(fn.invkind))
        fn.name = t.functions[i - 1].name;
      else if (!name(nm, fn.name))
        return false;
      fn.result_code = rec.get32(0x04);
      fn.flags = rec.get16(0x08);
      fn.callconv = (kinds >> 8) & 0xF;
      const std::uint32_t args = rec.get16(0x14);
      fn.optional = rec.get16(0x16);
      if (!type_ok(fn.result_code)) return false;
      // The parameters end the record: a type, a name and flags each.
      if (args > (rec.size() - 0x18) / 12) return false;
      const std::uint32_t params = rec.size() - args * 12;
      fn.params.resize(args);
      for (std::uint32_t p = 0; p < args; ++p) {
        Param& pa = fn.params[p];
        pa.code = rec.get32(params + p * 12);
        if (!type_ok(pa.code) || !name(rec.get32(params + p * 12 + 4), pa.name)) return false;
        pa.flags = rec.get32(params + p * 12 + 8);
      }
    }
    // Variables start where the offsets place the first, then follow one another.
    if (vars) {
      pos = offset_of(funcs);
      t.variables.resize(vars);
      for (std::uint32_t i = 0; i < vars; ++i) {
        ByteView rec;
        if (!record(pos, rec) || rec.size() < 0x14) return false;
        pos += rec.size();
        Variable& v = t.variables[i];
        v.memid = id(funcs + i);
        if (!name(name_of(funcs + i), v.name)) return false;
        v.code = rec.get32(0x04);
        if (!type_ok(v.code)) return false;
        v.flags = rec.get16(0x08);
        v.varkind = rec.get16(0x0C);
      }
    }
    return true;
  }
  static bool is_property(std::uint32_t invkind) { return invkind == 2 || invkind == 4 || invkind == 8; }

  // A type: negative holds its code in place; else the offset of an entry of the
  // type-description table.
  bool type_ok(std::uint32_t code) const {
    if (static_cast<std::int32_t>(code) < 0) return true;
    return in(kTypeDescTab, code, 8) && code % 8 == 0;
  }
  std::uint16_t vt_of(std::uint32_t code) const {
    if (static_cast<std::int32_t>(code) < 0) return code & 0xFFF;
    return f_.get16(at(kTypeDescTab, code)) & 0xFFF;
  }
  std::string type_text(const Library& lib, std::uint32_t code, unsigned depth) const {
    if (depth > kMaxTypeDepth) return "...";
    if (static_cast<std::int32_t>(code) < 0) return base_name(code & 0xFFF);
    if (!type_ok(code)) return "?";
    const std::uint32_t e = at(kTypeDescTab, code);
    const std::uint16_t vt = f_.get16(e) & 0xFFF, a = f_.get16(e + 4), b = f_.get16(e + 6);
    switch (vt) {
      case kVtPtr:
      case kVtSafeArray: {
        // The pointed-to type: a base type code, or another entry of the table.
        const std::string inner = static_cast<std::int16_t>(b) < 0 ? base_name(a & 0xFFF)
                                                                   : type_text(lib, a, depth + 1);
        return vt == kVtPtr ? inner + "*" : "SAFEARRAY(" + inner + ")";
      }
      case kVtCArray: {
        const std::uint32_t d = a;
        if (!in(kArrayDesc, d, 8)) return "?[]";
        const std::uint32_t elem = f_.get32(at(kArrayDesc, d));
        const std::uint16_t dims = f_.get16(at(kArrayDesc, d) + 4);
        std::string s = type_text(lib, elem, depth + 1);
        for (std::uint32_t i = 0; i < dims && in(kArrayDesc, d, 8 + 8 * (i + 1)); ++i)
          s += "[" + std::to_string(f_.get32(at(kArrayDesc, d) + 8 + 8 * i)) + "]";
        return s;
      }
      case kVtUserDefined: {
        const Ref r = lib.resolve(static_cast<std::int32_t>(a | static_cast<std::uint32_t>(b) << 16));
        if (r.kind == Ref::kLocal) return lib.types[r.local].name;
        if (r.kind == Ref::kImported) return guid_text(r.guid);
        return "?";
      }
      default: return base_name(vt);
    }
  }
  static std::string base_name(std::uint32_t vt) {
    static const char* const kNames[] = {
        "empty",   "null",     "short",   "long",       "float",  "double",       "CURRENCY",   "DATE",
        "BSTR",    "IDispatch*", "SCODE", "VARIANT_BOOL", "VARIANT", "IUnknown*", "DECIMAL",   "?",
        "char",    "unsigned char", "unsigned short", "unsigned long", "hyper", "unsigned hyper", "int",
        "unsigned int", "void", "HRESULT", "void*", "SAFEARRAY", "?[]", "?", "LPSTR", "LPWSTR"};
    if (vt < sizeof kNames / sizeof *kNames) return kNames[vt];
    char b[16];
    std::snprintf(b, sizeof b, "vt%u", static_cast<unsigned>(vt));
    return b;
  }

  ByteView f_;
  Seg seg_[kSegments];
  std::uint64_t budget_;  // bytes of member blocks left to read
};

// The older form: a header, a directory of blocks chained by 1-based indexes, a
// fixed magic, then the blocks in chain order. Only checked, not read.
Outcome sltg(ByteView f, Library& lib) {
  constexpr std::uint32_t kHeader = 0x24, kEntry = 8, kMagicSize = 13, kIndexSize = 11, kPad = 9;
  if (!f.has(0, kHeader)) return Outcome::kDamaged;
  const std::uint32_t blocks = f.get16(0x04), first = f.get16(0x0A);
  if (blocks < 2) return Outcome::kDamaged;
  const std::uint32_t entries = blocks - 1, magic = kHeader + entries * kEntry;
  if (!f.has(magic, kMagicSize) || std::memcmp(f.data() + magic + 1, "CompObj", 8) != 0 ||
      std::memcmp(f.data() + magic + 9, "dir", 4) != 0)
    return Outcome::kDamaged;
  // One index entry per type info (all blocks but the library's), then padding.
  const std::uint64_t data = std::uint64_t{magic} + kMagicSize + std::uint64_t{blocks - 2} * kIndexSize + kPad;
  if (data > f.size()) return Outcome::kDamaged;
  // The chain must visit each entry at most once and its blocks fit the file.
  std::vector<bool> seen(entries, false);
  std::uint64_t end = data;
  std::uint32_t n = 0;
  for (std::uint32_t i = first; i;) {
    if (i > entries || seen[i - 1]) return Outcome::kDamaged;
    seen[i - 1] = true;
    const std::uint32_t e = kHeader + (i - 1) * kEntry;
    end += f.get32(e);
    if (end > f.size()) return Outcome::kDamaged;
    ++n;
    i = f.get16(e + 6);
  }
  lib.form = Form::kSltg;
  lib.sltg_blocks = n;
  return Outcome::kSltgNotRead;
}

// The two interfaces every automation library inherits from, as the platform's
// own standard library describes them: a type library that imports them (most
// do) names them only by GUID.
const Library& standard_interfaces() {
  static const Library lib = [] {
    Library l;
    auto param = [](const char* name, std::uint32_t flags) {
      Param p;
      p.name = name;
      p.flags = flags;
      return p;
    };
    auto fn = [](std::int32_t memid, const char* name, std::vector<Param> params) {
      Function f;
      f.memid = memid;
      f.name = name;
      f.funckind = 1;
      f.callconv = 4;
      f.params = std::move(params);
      return f;
    };
    TypeInfo unknown;
    unknown.name = "IUnknown";
    unknown.kind = kInterface;
    unknown.guid = {0, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    unknown.hreftype = 0;
    unknown.vtable_bytes = 12;
    unknown.functions = {fn(0x60000000, "QueryInterface", {param("riid", 1), param("ppvObj", 2)}),
                         fn(0x60000001, "AddRef", {}), fn(0x60000002, "Release", {})};
    TypeInfo dispatch;
    dispatch.name = "IDispatch";
    dispatch.kind = kInterface;
    dispatch.guid = {0, 4, 2, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    dispatch.hreftype = kTypeInfoSize;
    dispatch.vtable_bytes = 28;
    dispatch.implemented = {0};
    dispatch.impl_count = 1;
    dispatch.functions = {
        fn(0x60010000, "GetTypeInfoCount", {param("pctinfo", 2)}),
        fn(0x60010001, "GetTypeInfo", {param("itinfo", 1), param("lcid", 1), param("pptinfo", 2)}),
        fn(0x60010002, "GetIDsOfNames",
           {param("riid", 1), param("rgszNames", 1), param("cNames", 1), param("lcid", 1), param("rgdispid", 2)}),
        fn(0x60010003, "Invoke",
           {param("dispidMember", 1), param("riid", 1), param("lcid", 1), param("wFlags", 1),
            param("pdispparams", 1), param("pvarResult", 2), param("pexcepinfo", 2), param("puArgErr", 2)})};
    l.form = Form::kMsft;
    l.types = {unknown, dispatch};
    l.index_refs();
    return l;
  }();
  return lib;
}

// A type that a reference leads to: in `lib`, in the standard interfaces, in a
// library not at hand (`known` false), or nowhere (`type` null).
struct Target {
  const Library* lib = nullptr;
  const TypeInfo* type = nullptr;
  bool known = true;
};
Target target(const Library& lib, std::int32_t hreftype) {
  const Ref r = lib.resolve(hreftype);
  if (r.kind == Ref::kLocal) return {&lib, &lib.types[r.local], true};
  if (r.kind == Ref::kImported) {
    for (const TypeInfo& t : standard_interfaces().types)
      if (t.guid == r.guid) return {&standard_interfaces(), &t, true};
    return {nullptr, nullptr, false};
  }
  return {};
}

// A base chain may loop back on itself: followed no deeper than this, and a
// chain that goes deeper fails the whole view.
constexpr unsigned kMaxBases = 32;

// The chain of a type and its bases, the type first, as far as the loader
// follows it. `end` says how it ends: at a type without a base, at a base that
// cannot be found, at one in a library not at hand, or too deep.
struct Chain {
  enum End { kBaseless, kMissing, kUnknown, kLoop } end = kBaseless;
  std::vector<std::pair<const Library*, const TypeInfo*>> types;
};
Chain chain_of(const Library& lib, const TypeInfo& t) {
  Chain c;
  c.types.emplace_back(&lib, &t);
  while (!c.types.back().second->implemented.empty()) {
    const auto [l, at] = c.types.back();
    if (c.types.size() > kMaxBases) {
      c.end = Chain::kLoop;
      break;
    }
    const Target base = target(*l, at->implemented[0]);
    if (!base.known) {
      c.end = Chain::kUnknown;
      break;
    }
    if (!base.type) {
      c.end = Chain::kMissing;
      break;
    }
    c.types.emplace_back(base.lib, base.type);
  }
  return c;
}
}  // namespace

FunctionList functions_of(const Library& lib, std::uint32_t type) {
  FunctionList out;
  if (type >= lib.types.size()) return out;
  const TypeInfo& t = lib.types[type];
  if (t.kind != kDispatch) {
    for (const Function& f : t.functions) out.functions.push_back(&f);
    return out;
  }
  // The dispatch view: the deepest base's functions first, then each type's own
  // up to this one. A base that cannot be found takes the type that names it out
  // with it (a missing base of this type's own: no functions at all).
  const Chain c = chain_of(lib, t);
  if (c.end == Chain::kUnknown) {
    out.known = false;
    return out;
  }
  if (c.end == Chain::kLoop) return out;
  std::size_t from = c.types.size();
  if (c.end == Chain::kMissing) --from;
  for (std::size_t i = from; i-- > 0;)
    for (const Function& f : c.types[i].second->functions) out.functions.push_back(&f);
  return out;
}

FunctionView view_at(const Library& lib, std::uint32_t type, const FunctionList& list, std::uint32_t index) {
  FunctionView v;
  if (!list.known) {
    v.known = false;
    return v;
  }
  if (type >= lib.types.size() || index >= list.functions.size()) return v;
  const TypeInfo& t = lib.types[type];
  v.f = list.functions[index];
  v.params = static_cast<std::uint32_t>(v.f->params.size());
  // A dual interface's function seen through dispatch hands its [retval]
  // parameter back as the result; that parameter must be a pointer.
  constexpr std::uint16_t kDual = 0x40;
  if (t.kind == kDispatch && (t.flags & kDual) && v.f->funckind != 4 && v.params && (v.f->params.back().flags & 8)) {
    if (v.f->params.back().vt != kVtPtr) {
      v.f = nullptr;
      return v;
    }
    --v.params;
  }
  v.ok = true;
  return v;
}

MemberNames::MemberNames(const Library& lib, std::uint32_t type) {
  if (type >= lib.types.size()) return;
  const TypeInfo& t = lib.types[type];
  name_ = t.name;
  // The bases are searched only from interfaces and dispatch interfaces.
  Chain c;
  c.types.emplace_back(&lib, &t);
  if (t.kind == kInterface || t.kind == kDispatch) c = chain_of(lib, t);
  unknown_tail_ = c.end == Chain::kUnknown;
  for (const auto& [l, at] : c.types) {
    (void)l;
    Level level;
    for (const Function& f : at->functions) level.emplace_back(f.memid, &f.name);
    for (const Variable& x : at->variables) level.emplace_back(x.memid, &x.name);
    // The first member with an id answers: stable sort keeps them in order.
    std::stable_sort(level.begin(), level.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    levels_.push_back(std::move(level));
    if (at->kind != kInterface && at->kind != kDispatch) {
      unknown_tail_ = false;  // a base of another kind searches no further
      break;
    }
  }
}

NameView MemberNames::find(std::int32_t memid) const {
  if (memid == -1) return {true, true, name_};
  for (const Level& level : levels_) {
    const auto it = std::lower_bound(level.begin(), level.end(), memid,
                                     [](const auto& e, std::int32_t id) { return e.first < id; });
    if (it != level.end() && it->first == memid) return {true, true, *it->second};
  }
  NameView v;
  v.known = !unknown_tail_;
  return v;
}


Form form_of(ByteView file) {
  std::uint32_t magic = 0;
  if (file.u32(0, magic)) return Form::kUnknown;
  return magic == kMsft ? Form::kMsft : magic == kSltg ? Form::kSltg : Form::kUnknown;
}

std::string guid_text(const Guid& g) {
  char b[40];
  const std::uint32_t d1 = g[0] | g[1] << 8 | g[2] << 16 | static_cast<std::uint32_t>(g[3]) << 24;
  std::snprintf(b, sizeof b, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned>(d1),
                static_cast<unsigned>(g[4] | g[5] << 8), static_cast<unsigned>(g[6] | g[7] << 8), g[8], g[9], g[10],
                g[11], g[12], g[13], g[14], g[15]);
  return b;
}

void Library::index_refs() {
  by_ref.clear();
  for (std::uint32_t i = 0; i < types.size(); ++i)
    if (types[i].hreftype != kNoRef) by_ref.emplace_back(static_cast<std::uint32_t>(types[i].hreftype), i);
  std::sort(by_ref.begin(), by_ref.end());
  std::sort(imports.begin(), imports.end(), [](const Import& a, const Import& b) { return a.hreftype < b.hreftype; });
}

Ref Library::resolve(std::int32_t hreftype) const {
  Ref r;
  if (hreftype == kNoRef) return r;
  const auto h = static_cast<std::uint32_t>(hreftype);
  if (h & 1) {
    const std::int32_t key = static_cast<std::int32_t>((h & ~3u) | 1u);
    const auto it = std::lower_bound(imports.begin(), imports.end(), key,
                                     [](const Import& a, std::int32_t k) { return a.hreftype < k; });
    if (it == imports.end() || it->hreftype != key) return r;
    r.kind = Ref::kImported;
    r.guid = it->guid;
    r.file = it->file;
    return r;
  }
  // A type of this library answers to the reference its name entry gives it.
  const auto it = std::lower_bound(by_ref.begin(), by_ref.end(), std::make_pair(h & ~3u, 0u));
  if (it == by_ref.end() || it->first != (h & ~3u)) return r;
  r.kind = Ref::kLocal;
  r.local = it->second;
  return r;
}

Outcome read_library(ByteView file, Library& out) {
  out = Library{};
  Outcome o = Outcome::kNotTypeLibrary;
  switch (form_of(file)) {
    case Form::kMsft: o = Msft(file).read(out); break;
    case Form::kSltg: o = sltg(file, out); break;
    case Form::kUnknown: break;
  }
  if (o == Outcome::kDamaged) out = Library{};
  return o;
}

std::uint32_t shown_function_count(const Library& lib, const TypeInfo& t) {
  if (t.kind != kDispatch) return static_cast<std::uint32_t>(t.functions.size());
  return t.vtable_bytes / (lib.syskind == 3 ? 8u : 4u);
}

FunctionView function_view(const Library& lib, std::uint32_t type, std::uint32_t index) {
  return view_at(lib, type, functions_of(lib, type), index);
}

NameView member_name(const Library& lib, std::uint32_t type, std::int32_t memid) {
  return MemberNames(lib, type).find(memid);
}

}  // namespace kor::tlb
