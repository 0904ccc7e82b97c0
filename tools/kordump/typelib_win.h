// A type library's contents through the platform's loader: the library's own
// attributes, its types and their members. Only called for files korlib has
// already found to hold a type library the loader accepts.
#pragma once
#include <windows.h>
#include <oleauto.h>

#include <string>

#include "tools/kordump/pe_extra.h"
#include "tools/kordump/report.h"

namespace kordump {

// Takes ownership of the BSTR: the text is copied by its stored length, not up to a NUL, and the
// string is then freed, so a caller must not use or free the pointer afterwards. A null pointer
// gives empty text.
inline std::string bstr_text(BSTR b) {
  if (!b) return {};
  std::string s;
  const UINT n = SysStringLen(b);
  s = utf16_to_utf8(reinterpret_cast<const std::uint16_t*>(b), n);
  SysFreeString(b);
  return s;
}

inline std::string guid_text(const GUID& g) {
  // The braces, four hyphens and 32 hex digits make 38 characters, so 40 bytes hold them with the
  // NUL.
  char b[40];
  std::snprintf(b, sizeof b, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", static_cast<unsigned long>(g.Data1),
                g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return b;
}

// Fills one group and two tables from a single pass over the library's types, and hands them to
// the report only at the end. If the library cannot be loaded, the report is left untouched.
inline void type_library(const std::wstring& path, std::size_t max_rows, Report& r) {
  ITypeLib* lib = nullptr;
  // REGKIND_NONE loads the library without registering it, so dumping a file does not change the
  // registry.
  if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib)) || !lib) return;
  Group g{"type_library", {}};
  BSTR name = nullptr, doc = nullptr;
  // Index -1 asks for the library's own name and description rather than those of one of its
  // types.
  if (SUCCEEDED(lib->GetDocumentation(-1, &name, &doc, nullptr, nullptr))) {
    g.add("name", text(bstr_text(name)));
    g.add("description", text(bstr_text(doc)));
  }
  TLIBATTR* la = nullptr;
  if (SUCCEEDED(lib->GetLibAttr(&la)) && la) {
    g.add("guid", text(guid_text(la->guid)));
    g.add("version", text(std::to_string(la->wMajorVerNum) + "." + std::to_string(la->wMinorVerNum)));
    g.add("language", num(la->lcid));
    lib->ReleaseTLibAttr(la);
  }
  // Indexed by TYPEKIND, so the order must stay that of the enumeration, from TKIND_ENUM (0) to
  // TKIND_UNION (7).
  static const char* kKinds[] = {"enum", "record", "module", "interface", "dispatch", "coclass", "alias", "union"};
  Table types{"type_library_types", {"index", "name", "kind", "guid", "functions", "variables", "interfaces"}, {}, false, 0, {}};
  Table members{"type_library_members", {"type", "name", "kind", "member_id", "parameters"}, {}, false, 0, {}};
  const UINT count = lib->GetTypeInfoCount();
  for (UINT i = 0; i < count; ++i) {
    if (full(types, max_rows)) break;
    ITypeInfo* info = nullptr;
    // A type that cannot be read is skipped but still uses up its index, so the index column can
    // have gaps.
    if (FAILED(lib->GetTypeInfo(i, &info)) || !info) continue;
    BSTR tn = nullptr;
    // The result is not checked: tn starts as null, and a null name becomes empty text.
    lib->GetDocumentation(static_cast<INT>(i), &tn, nullptr, nullptr, nullptr);
    const std::string type_name = bstr_text(tn);
    TYPEATTR* ta = nullptr;
    if (FAILED(info->GetTypeAttr(&ta)) || !ta) {
      info->Release();
      continue;
    }
    // A kind of 8 or more lies past kKinds and shows as "?".
    types.rows.push_back({num(i), text(type_name), text(ta->typekind < 8 ? kKinds[ta->typekind] : "?"),
                          text(guid_text(ta->guid)), num(ta->cFuncs), num(ta->cVars), num(ta->cImplTypes)});
    for (UINT f = 0; f < ta->cFuncs; ++f) {
      FUNCDESC* fd = nullptr;
      if (FAILED(info->GetFuncDesc(f, &fd)) || !fd) continue;
      BSTR mn = nullptr;
      info->GetDocumentation(fd->memid, &mn, nullptr, nullptr, nullptr);
      const char* kind = fd->invkind == INVOKE_PROPERTYGET      ? "property get"
                         : fd->invkind == INVOKE_PROPERTYPUT    ? "property put"
                         : fd->invkind == INVOKE_PROPERTYPUTREF ? "property put by reference"
                                                                : "method";
      // Exactly one branch frees the name: bstr_text when the row is added, SysFreeString when the
      // table is full. The loop goes on either way, so each descriptor is still released.
      if (!full(members, max_rows))
        members.rows.push_back({text(type_name), text(bstr_text(mn)), text(kind), hex(static_cast<DWORD>(fd->memid)),
                                num(static_cast<unsigned>(fd->cParams))});
      else if (mn)
        SysFreeString(mn);
      info->ReleaseFuncDesc(fd);
    }
    for (UINT v = 0; v < ta->cVars; ++v) {
      VARDESC* vd = nullptr;
      if (FAILED(info->GetVarDesc(v, &vd)) || !vd) continue;
      BSTR mn = nullptr;
      info->GetDocumentation(vd->memid, &mn, nullptr, nullptr, nullptr);
      // Same ownership rule as for functions. A variable has no parameters, so that cell is none()
      // rather than 0.
      if (!full(members, max_rows))
        members.rows.push_back({text(type_name), text(bstr_text(mn)), text(vd->varkind == VAR_CONST ? "constant" : "variable"),
                                hex(static_cast<DWORD>(vd->memid)), none()});
      else if (mn)
        SysFreeString(mn);
      info->ReleaseVarDesc(vd);
    }
    // Released only after both loops, since their bounds are read from ta.
    info->ReleaseTypeAttr(ta);
    info->Release();
  }
  lib->Release();
  r.closing.push_back(std::move(g));
  r.tables.push_back(std::move(types));
  r.tables.push_back(std::move(members));
}

}  // namespace kordump
