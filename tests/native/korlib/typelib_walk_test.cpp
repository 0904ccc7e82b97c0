// The three-level type-library walk over a registry tree in memory: order, the
// subkeys that are no locales, levels that cannot be opened or are empty, and a
// walk that goes on from its open keys instead of starting a level over.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "korlib/system/typelib_walk.h"

namespace {
// A tree of key names (keys in the order given); opening counts, and a key can
// refuse to open.
struct Node {
  std::string name;
  std::vector<Node> children;
  bool locked = false;
};
Node key(std::string name, std::vector<Node> children = {}, bool locked = false) {
  return Node{std::move(name), std::move(children), locked};
}

struct FakeReg {
  struct Key {
    const Node* node = nullptr;
    explicit operator bool() const { return node != nullptr; }
    void reset() { node = nullptr; }
  };
  Node root;
  int opens = 0;
  int reads = 0;
  kor::com::Status fail_root_at = 0;  // a failure reading the root at this index + 1

  const Node* find(const std::string& path) const {
    const Node* n = &root;
    std::size_t start = 0;
    while (start <= path.size()) {
      const std::size_t end = path.find('\\', start);
      const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
      const Node* next = nullptr;
      for (const Node& child : n->children)
        if (child.name == part) next = &child;
      if (!next) return nullptr;
      n = next;
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return n;
  }
  kor::com::Status open(const std::string& path, Key& out) {
    ++opens;
    const Node* n = find(path);
    if (!n || n->locked) return 5;  // access denied, or not there (2)
    out.node = n;
    return 0;
  }
  kor::com::Status subkey(const Key& k, std::uint32_t index, std::string& name) {
    ++reads;
    if (fail_root_at && k.node == find("TypeLib") && index + 1 == fail_root_at) return 1018;
    if (index >= k.node->children.size()) return suite::kEndOfList;
    name = k.node->children[index].name;
    return 0;
  }
};

using Walk = kor::com::TypeLibWalk<FakeReg>;

std::vector<std::string> walk_all(FakeReg& reg, kor::com::Status& end) {
  Walk w;
  EXPECT_EQ(reg.open("TypeLib", w.root), 0u);
  std::vector<std::string> out;
  kor::com::TypeLibPlace at;
  for (int guard = 0; guard < 100; ++guard) {
    end = kor::com::next_locale(reg, w, at);
    if (end) break;
    out.push_back(at.library + "/" + at.version + "/" + at.locale);
  }
  return out;
}

FakeReg sample() {
  FakeReg reg;
  reg.root.children = {key("TypeLib", {
      key("{A}", {key("1.0", {key("0"), key("FLAGS"), key("409"), key("HelpDir")}),
                  key("2.5", {key("flags"), key("9")}),
                  key("3.0")}),                                  // a version without locales
      key("{EMPTY}"),                                            // a library without versions
      key("{LOCKED}", {key("1.0", {key("0")})}, true),           // a key that cannot be opened
      key("{B}", {key("1.1", {key("0"), key("hElPdIr")})}),
  })};
  return reg;
}

TEST(TypeLibWalk, EveryLocaleOnceInRegistryOrder) {
  FakeReg reg = sample();
  kor::com::Status end = 0;
  const auto got = walk_all(reg, end);
  EXPECT_EQ(end, suite::kEndOfList);
  EXPECT_EQ(got, (std::vector<std::string>{"{A}/1.0/0", "{A}/1.0/409", "{A}/2.5/9", "{B}/1.1/0"}));
}

TEST(TypeLibWalk, GoesOnFromItsOpenKeys) {
  // Each level is read once through: subkey reads are one per entry plus one end
  // per key, and each key is opened once.
  FakeReg reg = sample();
  kor::com::Status end = 0;
  walk_all(reg, end);
  // Keys: TypeLib, 4 libraries (one refuses), 4 versions of the readable ones.
  EXPECT_EQ(reg.opens, 1 + 4 + 4);
  // Reads: root 4+1; {A} 3+1, its versions 4+1, 2+1, 0+1; {EMPTY} 0+1; {B} 1+1, its version 2+1.
  EXPECT_EQ(reg.reads, 5 + 4 + 5 + 3 + 1 + 1 + 2 + 3);
}

TEST(TypeLibWalk, ARootFailureEndsTheWalkWithItsCode) {
  FakeReg reg = sample();
  reg.fail_root_at = 2;  // reading the second library's name fails
  kor::com::Status end = 0;
  const auto got = walk_all(reg, end);
  EXPECT_EQ(end, 1018u);
  EXPECT_EQ(got.size(), 3u) << "what came before is still handed out";
}
}  // namespace
