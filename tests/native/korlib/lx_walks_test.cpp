// LE/LX walkers over images built in code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixtures/ne_builder.h"
#include "korlib/file/ne_lx_core.h"

using namespace kor;
using namespace kor::nx;
using fx::Bytes;
using kor::kReadFault;

namespace {

// Opens the built bytes as an image. The check is an EXPECT because an ASSERT cannot be used in a
// function that returns a value; when opening fails, the test is marked failed but carries on with
// the image as it was left.
Image image_of(const Bytes& b) {
  Image img;
  EXPECT_EQ(open_image(kor::ByteView(b.data(), static_cast<std::uint32_t>(b.size())), img), kor::kOk);
  return img;
}

// One object page record of 4 + 2 + 2 = 8 bytes, the record size that the page count is worked out
// from.
Bytes page(std::uint32_t off, std::uint16_t size, std::uint16_t flags) {
  Bytes b;
  fx::add32(b, off);
  fx::add16(b, size);
  fx::add16(b, flags);
  return b;
}

TEST(LxObjects, ThreeObjectsThenTheEnd) {
  fx::LxLayout layout;
  // Page indexes run on from object to object: 1 + 1 page gives 2, 2 + 2 pages gives 4, so the
  // last object has no pages and an index just past those of the second.
  layout.objects = {{0x1000, 0x10000, 0x2005, 1, 1}, {0x2000, 0x20000, 0x2003, 2, 2}, {0x10, 0x30000, 0x3, 4, 0}};
  const Bytes bytes = fx::build_lx(layout).bytes;
  const Image img = image_of(bytes);
  ObjectsWalk w;
  ASSERT_EQ(w.start(img), kor::kOk);
  KorObjectEntry r;
  for (const fx::LxObject& o : layout.objects) {
    // The unary plus turns each field into a plain value, with 16-bit and narrower ones widened to
    // int, so the types compare cleanly with the expected ones.
    ASSERT_EQ(w.next(r), kor::kOk);
    EXPECT_EQ(std::tuple(+r.virtual_size, +r.base_address, +r.flags, +r.page_index, +r.page_count, +r.reserved),
              std::tuple(o.virtual_size, o.base, o.flags, o.page_index, o.page_count, 0u));
  }
  EXPECT_EQ(w.next(r), kEndOfList);
  // With no objects the end is reported by start itself, not by the first next. The same walker is
  // started again here after reaching its end.
  layout.objects.clear();
  const Bytes empty = fx::build_lx(layout).bytes;
  EXPECT_EQ(w.start(image_of(empty)), kEndOfList);
}

TEST(LxObjectPages, CountIsTheTableSizeOverEight) {
  fx::LxLayout layout;
  layout.objects = {{}};
  Bytes tail{1, 2, 3, 4};
  // Two whole records and four odd bytes: 20 / 8 = 2, so the tail must not come out as a third
  // record.
  layout.pages = {page(0, 0x1000, 0), page(1, 0x0800, 3), tail};  // 20 bytes
  const Bytes bytes = fx::build_lx(layout).bytes;
  const Image img = image_of(bytes);
  ObjectPagesWalk w;
  ASSERT_EQ(w.start(img), kor::kOk);
  KorObjectPageEntry r;
  ASSERT_EQ(w.next(r), kor::kOk);
  EXPECT_EQ(+r.data_size, 0x1000);
  ASSERT_EQ(w.next(r), kor::kOk);
  EXPECT_EQ(std::tuple(+r.data_offset, +r.data_size, +r.flags), std::tuple(1u, 0x800, 3));
  EXPECT_EQ(w.next(r), kEndOfList);
}

TEST(LxNames, LengthWithBitSevenCountsAs127) {
  const std::string long_name(0x85, 'N');
  fx::LxLayout layout;
  // The length byte 0x85 has bit seven set and stands for 133 stored characters. The walk hands
  // out 127 of them but must step over all 133 to find the ordinal 7 and then END.
  layout.resident = fx::lx_names({{5, "HELLO", 0}, {0x85, long_name, 7}, {3, "END", 9}});
  layout.nonresident = fx::lx_names({{4, "desc", 0}});
  const Bytes bytes = fx::build_lx(layout).bytes;
  const Image img = image_of(bytes);
  NamesWalk w;
  ASSERT_EQ(w.start(img, NameTable::kResident), kor::kOk);
  KorLxName r;
  ASSERT_EQ(w.next_lx(r), kor::kOk);
  EXPECT_STREQ(r.name, "HELLO");
  ASSERT_EQ(w.next_lx(r), kor::kOk);
  EXPECT_EQ(+r.length, 127);
  EXPECT_EQ(std::string(r.name), long_name.substr(0, 127));
  EXPECT_EQ(+r.ordinal, 7);  // read after the whole stored name, not in its middle
  ASSERT_EQ(w.next_lx(r), kor::kOk);
  EXPECT_STREQ(r.name, "END");
  EXPECT_EQ(+r.ordinal, 9);
  EXPECT_EQ(w.next_lx(r), kEndOfList);
  // Starting again on the other table drops the position left by the resident walk.
  ASSERT_EQ(w.start(img, NameTable::kNonResident), kor::kOk);
  ASSERT_EQ(w.next_lx(r), kor::kOk);
  EXPECT_STREQ(r.name, "desc");
  EXPECT_EQ(w.next_lx(r), kEndOfList);
}

TEST(LxImports, ModulesAndProceduresBoundedByTheModuleCount) {
  fx::LxLayout layout;
  layout.modules = {"DOSCALLS", "MSG"};
  layout.procedures = {"", "DosOpen", "DosRead", "DosClose"};
  const Bytes bytes = fx::build_lx(layout).bytes;
  const Image img = image_of(bytes);
  char name[128];
  std::uint8_t len = 0;
  LxNamesWalk m;
  ASSERT_EQ(m.start(img, LxNameList::kModules), kor::kOk);
  ASSERT_EQ(m.next(name, len), kor::kOk);
  EXPECT_STREQ(name, "DOSCALLS");
  ASSERT_EQ(m.next(name, len), kor::kOk);
  EXPECT_STREQ(name, "MSG");
  EXPECT_EQ(m.next(name, len), kEndOfList);
  // The procedure table starts with an empty name here: the zero length ends it.
  LxNamesWalk p;
  ASSERT_EQ(p.start(img, LxNameList::kProcedures), kor::kOk);
  EXPECT_EQ(p.next(name, len), kEndOfList);
  // Without the leading empty name the walk gets going, and the module count becomes the limit:
  // DosClose is stored but not reached.
  layout.procedures = {"DosOpen", "DosRead", "DosClose"};
  const Bytes bytes2 = fx::build_lx(layout).bytes;
  const Image img2 = image_of(bytes2);
  ASSERT_EQ(p.start(img2, LxNameList::kProcedures), kor::kOk);
  ASSERT_EQ(p.next(name, len), kor::kOk);
  EXPECT_STREQ(name, "DosOpen");
  ASSERT_EQ(p.next(name, len), kor::kOk);
  EXPECT_EQ(p.next(name, len), kEndOfList);  // two modules: two names
  // The procedures stay in the layout, yet an empty module list ends at start, as an empty object
  // table does.
  layout.modules.clear();
  LxNamesWalk none;
  const Bytes no_modules = fx::build_lx(layout).bytes;
  EXPECT_EQ(none.start(image_of(no_modules), LxNameList::kModules), kEndOfList);
}

TEST(LxResources, StoredEntries) {
  fx::LxLayout layout;
  Bytes e;
  fx::add16(e, 14);
  fx::add16(e, 1);
  fx::add32(e, 0x1234);
  fx::add16(e, 2);
  fx::add32(e, 0x40);
  layout.resources = {e, e};
  // Byte 2 is the low byte of the name id, after the two-byte type id, so only the second entry's
  // name changes from 1 to 9. Reading 9 back shows that the walk moved on by a whole entry of 2 +
  // 2 + 4 + 2 + 4 = 14 bytes.
  layout.resources[1][2] = 9;
  const Bytes bytes = fx::build_lx(layout).bytes;
  const Image img = image_of(bytes);
  LxResourcesWalk w;
  KorLxResource r;
  ASSERT_EQ(w.start(img), kor::kOk);
  ASSERT_EQ(w.next(r), kor::kOk);
  EXPECT_EQ(std::tuple(+r.type_id, +r.name_id, +r.size, +r.object, +r.offset), std::tuple(14, 1, 0x1234u, 2, 0x40u));
  ASSERT_EQ(w.next(r), kor::kOk);
  EXPECT_EQ(+r.name_id, 9);
  EXPECT_EQ(w.next(r), kEndOfList);
}

TEST(LxTableSize, FixupPageTableAloneSpansTheFixupSection) {
  // All other header fields stay zero, so the size 0x123 can come only from the value put at 0x30.
  Bytes h(196, 0);
  fx::put32(h, 0x68, 0x200);
  fx::put32(h, 0x30, 0x123);
  const TableSize t = table_size(kor::ByteView(h.data(), 196), kHeaderKindLe, 8);
  EXPECT_EQ(t.status, kor::kOk);
  EXPECT_EQ(t.size, 0x123u);
  // A table index out of range is refused through the status of the result.
  EXPECT_EQ(table_size(kor::ByteView(h.data(), 196), kHeaderKindLx, 13).status, suite::kInvalidParameter);
}

}  // namespace
