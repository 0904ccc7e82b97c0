// A type library's contents read from its bytes, without the platform's loader:
// the library's attributes, its type infos and their members, as the loader
// presents them. The "MSFT" form is read whole; the older "SLTG" form is only
// recognised (its block directory checked), not read. Every offset and count
// comes from the file and is checked before use; a library that does not hold
// together reads as damaged, never half-read.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "korlib/file/byte_view.h"

namespace kor::tlb {

enum class Form { kUnknown, kMsft, kSltg };
// The form by the first four bytes.
Form form_of(ByteView file);

using Guid = std::array<std::uint8_t, 16>;
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" in capitals.
std::string guid_text(const Guid& g);

inline constexpr std::int32_t kNoRef = -1;

struct Param {
  std::string name;
  std::string type;  // as an IDL writer spells it ("long", "BSTR*", "IRichThing*")
  std::uint16_t vt = 0;  // the outermost type code (26: a pointer)
  std::uint32_t flags = 0;  // in 1, out 2, lcid 4, retval 8, optional 0x10, default 0x20
  std::uint32_t code = 0;   // the file's type code
};

struct Function {
  std::int32_t memid = 0;
  std::string name;
  std::uint32_t funckind = 0;  // virtual, pure virtual, non-virtual, static, dispatch
  std::uint32_t invkind = 1;   // method 1, property get 2, put 4, put by reference 8
  std::uint32_t callconv = 0;
  std::uint16_t flags = 0;  // FUNCFLAGS
  std::uint16_t optional = 0;
  std::string result;
  std::uint32_t result_code = 0;
  std::vector<Param> params;
};

struct Variable {
  std::int32_t memid = 0;
  std::string name;
  std::uint16_t varkind = 0;  // per instance 0, static 1, constant 2, dispatch 3
  std::uint16_t flags = 0;    // VARFLAGS
  std::string type;
  std::uint32_t code = 0;
};

// What a reference to another type names: one of this library (`local`, an index
// into Library::types), one of an imported library (`guid` of the type, `file` of
// its library), or nothing the file holds.
struct Ref {
  enum Kind { kMissing, kLocal, kImported } kind = kMissing;
  std::uint32_t local = 0;
  Guid guid{};
  std::string file;
};

struct TypeInfo {
  std::string name, doc;
  Guid guid{};            // zero when the type has none
  std::uint32_t kind = 0;  // enum, record, module, interface, dispatch, coclass, alias, union
  std::uint16_t flags = 0;  // TYPEFLAGS
  std::uint16_t major = 0, minor = 0;
  std::uint16_t vtable_bytes = 0;
  std::int32_t hreftype = kNoRef;  // how references in this library name it
  std::vector<Function> functions;
  std::vector<Variable> variables;
  // The implemented interfaces (a coclass's list; an interface's base), as
  // references, with the IMPLTYPEFLAGS of each (coclasses only).
  std::vector<std::int32_t> implemented;
  std::vector<std::uint32_t> impl_flags;
  std::uint16_t impl_count = 0;  // as stored: the loader counts this many
};

struct Library {
  Form form = Form::kUnknown;
  std::string name, doc, help_file;
  Guid guid{};
  std::uint16_t major = 0, minor = 0;
  std::uint32_t lcid = 0;
  std::uint32_t syskind = 0;  // 0 Win16, 1 Win32, 2 Mac, 3 Win64
  std::uint16_t flags = 0;    // LIBFLAGS
  std::vector<TypeInfo> types;
  std::uint32_t sltg_blocks = 0;  // the SLTG form: the blocks its directory lists
  // How the file names imported types: the reference table read whole.
  struct Import {
    std::int32_t hreftype;
    Guid guid;
    std::string file;
  };
  std::vector<Import> imports;

  // What a reference in this library stands for.
  Ref resolve(std::int32_t hreftype) const;
  // The references sorted for resolve: (reference, type index), the first type
  // carrying a reference before the others. Made by read_library.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> by_ref;
  void index_refs();
};

enum class Outcome {
  kRead,           // an MSFT library, read whole
  kNotTypeLibrary, // neither form
  kSltgNotRead,    // the SLTG form with a sound block directory: recognised, not read
  kDamaged,        // an offset, count or length that leaves the file or its segment, or
                   // member blocks shared by more types than the file's size bears
};
Outcome read_library(ByteView file, Library& out);

// The loader's view of one type, as its type-info interface hands it out.
// Functions as the loader counts them: a dispatch interface counts its vtable's
// entries, the inherited functions included.
std::uint32_t shown_function_count(const Library& lib, const TypeInfo& t);

// One function row of the view: `ok` false where the loader fails to describe
// it; `known` false where it lies in an imported library this one does not
// describe (its fields then unknown).
struct FunctionView {
  bool ok = false, known = true;
  const Function* f = nullptr;
  std::uint32_t params = 0;  // a dual interface's [retval] is its result, not a parameter
};
// The functions of a type's view in the loader's order, worked out once for all
// its rows; `known` false when they lie in a library not at hand.
struct FunctionList {
  bool known = true;
  std::vector<const Function*> functions;
};
FunctionList functions_of(const Library& lib, std::uint32_t type);
FunctionView view_at(const Library& lib, std::uint32_t type, const FunctionList& list, std::uint32_t index);
// One row alone (works the list out each time).
FunctionView function_view(const Library& lib, std::uint32_t type, std::uint32_t index);

// The name the loader gives a member id of a type: its own functions first,
// then its variables, then its base's. `known` false when the answer lies in an
// imported library; empty with `found` false when there is none.
struct NameView {
  bool found = false, known = true;
  std::string name;
};
// The names of a type and its bases, indexed once for all its rows.
class MemberNames {
public:
  MemberNames(const Library& lib, std::uint32_t type);
  NameView find(std::int32_t memid) const;

private:
  using Level = std::vector<std::pair<std::int32_t, const std::string*>>;  // by id, first first
  std::vector<Level> levels_;
  std::string name_;
  bool unknown_tail_ = false;
};
NameView member_name(const Library& lib, std::uint32_t type, std::int32_t memid);

}  // namespace kor::tlb
