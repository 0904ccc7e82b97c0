// NE walkers over images built in code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fixtures/ne_builder.h"
#include "korlib/file/ne_lx_core.h"

using namespace kor;
using namespace kor::nx;
using fx::Bytes;
using kor::kReadFault;

namespace {

// The view is built from b's pointer and size, so each caller keeps its Bytes in a named variable
// for as long as it uses the image. A failed open is recorded by EXPECT_EQ, which does not stop
// the test, and the image is returned all the same.
Image image_of(const Bytes& b) {
  Image img;
  EXPECT_EQ(open_image(kor::ByteView(b.data(), static_cast<std::uint32_t>(b.size())), img), kor::kOk);
  return img;
}

// The flags go in as given, yet a segment built with flags 0 is expected to read back 0x0100 once
// it has relocations, as the second and fourth rows of RecordsAndRelocationCounts show.
fx::NeSegment seg(Bytes data, std::uint16_t flags = 0, std::uint16_t min_alloc = 0) {
  fx::NeSegment s;
  s.data = std::move(data);
  s.flags = flags;
  s.min_alloc = min_alloc;
  return s;
}

// One relocation takes 1 + 1 + 2 + 2 + 2 = 8 bytes. The cut in
// RelocationCountPastTheEndIsAReadFault counts on that size.
Bytes reloc(std::uint8_t atype, std::uint8_t rtype, std::uint16_t off, std::uint16_t t1, std::uint16_t t2) {
  Bytes b{atype, rtype};
  fx::add16(b, off);
  fx::add16(b, t1);
  fx::add16(b, t2);
  return b;
}

// Three segments; only the second has relocation data.
fx::NeLayout three_segments() {
  fx::NeLayout s;
  // The minimum allocation (0x40) differs from the data size (0x20), so a walk that mixed up the
  // two fields would be noticed.
  s.segments.push_back(seg(Bytes(0x20, 0xCC), 0x0001, 0x40));
  fx::NeSegment two = seg(Bytes(0x30, 0x90));
  // The two relocations differ from each other in every field, so a record that kept a value of
  // the one before it cannot pass.
  two.relocs = {reloc(3, 1, 0x0010, 1, 5), reloc(2, 2, 0x0020, 2, 7)};
  s.segments.push_back(two);
  s.segments.push_back(seg(Bytes(0x10, 0x00)));
  s.imports = {"KERNEL", "USER"};
  return s;
}

// The fourth segment holds no data and is marked zero_length. A stored length of 0 means 64 KB in
// an NE segment table, and the walk is expected to report it as 0xFFFF. Its one relocation must
// still be counted.
TEST(NeSegments, RecordsAndRelocationCounts) {
  fx::NeLayout layout = three_segments();
  fx::NeSegment big = seg(Bytes());
  big.zero_length = true;
  big.relocs = {reloc(3, 0, 0, 0, 0)};
  layout.segments.push_back(big);
  const fx::NeImage ne = fx::build_ne(layout);
  const Image img = image_of(ne.bytes);
  SegmentsWalk w;
  ASSERT_EQ(w.start(img), kor::kOk);
  KorSegmentEntry r;
  struct Want { std::uint16_t length, flags, min_alloc, relocs; };
  const Want want[] = {{0x20, 0x0001, 0x40, 0}, {0x30, 0x0100, 0, 2}, {0x10, 0, 0, 0}, {0xFFFF, 0x0100, 0, 1}};
  for (std::uint16_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(w.next(r), kor::kOk);
    // The unary plus makes a temporary integer of the field. The gtest macros take their arguments
    // by reference, and this way they bind to the temporary and not to the record's own storage.
    EXPECT_EQ(+r.number, i + 1);
    EXPECT_EQ(+r.length, want[i].length);
    EXPECT_EQ(+r.flags, want[i].flags);
    EXPECT_EQ(+r.min_alloc, want[i].min_alloc);
    EXPECT_EQ(+r.relocation_count, want[i].relocs);
    EXPECT_EQ(+r.file_offset, ne.segment_offsets[i]);
    // The shift of 4 stands for 16-byte sectors: a segment at file offset 0x200 has sector number
    // 0x20 in the table.
    EXPECT_EQ(+r.sector, ne.segment_offsets[i] >> 4);
  }
  EXPECT_EQ(w.next(r), kEndOfList);
}

TEST(NeSegments, RelocationCountPastTheEndIsAReadFault) {
  fx::NeLayout layout = three_segments();
  layout.segments.pop_back();  // segment 2's relocations end the file
  fx::NeImage ne = fx::build_ne(layout);
  // The file now ends with a two-byte count and two 8-byte relocations. Taking off 2 * 8 + 1 = 17
  // bytes removes both relocations and half of the count, so the count itself can no longer be
  // read.
  ne.bytes.resize(ne.bytes.size() - 2 * 8 - 1);  // cut into the count of segment 2
  const Image img = image_of(ne.bytes);
  SegmentsWalk w;
  KorSegmentEntry r;
  ASSERT_EQ(w.start(img), kor::kOk);
  // Segment 1 has no relocations and is delivered as usual. The fault comes only with the record
  // that needs the lost bytes, not from start.
  EXPECT_EQ(w.next(r), kor::kOk);
  EXPECT_EQ(w.next(r), kReadFault);
}

// The walk gives four records for three segments: a zero record for segment 1, the two relocations
// of segment 2 and a zero record for segment 3.
TEST(NeRelocations, EmptyRecordForEachSegmentWithout) {
  const fx::NeImage ne = fx::build_ne(three_segments());
  const Image img = image_of(ne.bytes);
  RelocationsWalk w;
  ASSERT_EQ(w.start(img), kor::kOk);
  KorNeRelocation r;
  const KorNeRelocation zero{};
  ASSERT_EQ(w.next(r), kor::kOk);
  // The whole record is compared, so the segment number of an empty record is 0 too and does not
  // tell which segment it stands for.
  EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0);
  ASSERT_EQ(w.next(r), kor::kOk);
  EXPECT_EQ(std::tuple(+r.segment, +r.address_type, +r.relocation_type, +r.offset, +r.target1, +r.target2),
            std::tuple(2, 3, 1, 0x10, 1, 5));
  ASSERT_EQ(w.next(r), kor::kOk);
  EXPECT_EQ(std::tuple(+r.segment, +r.address_type, +r.relocation_type, +r.offset, +r.target1, +r.target2),
            std::tuple(2, 2, 2, 0x20, 2, 7));
  ASSERT_EQ(w.next(r), kor::kOk);
  // r still held the second relocation before this call, so the walk has to clear the record and
  // not just leave it unfilled.
  EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0);
  EXPECT_EQ(w.next(r), kEndOfList);
}

TEST(NeNames, ResidentAndNonResident) {
  fx::NeLayout layout;
  layout.resident = {{"SAMPLE", 0}, {"INIT", 1}, {"DONE", 2}};
  layout.nonresident = {{"A sample library", 0}, {"HELPER", 3}};
  const Bytes bytes = fx::build_ne(layout).bytes;
  const Image img = image_of(bytes);
  // Both tables go through the same walk, and the first entry with ordinal 0 is delivered like the
  // others. NamedExportsWalk, in contrast, leaves such entries out.
  for (auto [which, want] : {std::pair{NameTable::kResident, layout.resident},
                             std::pair{NameTable::kNonResident, layout.nonresident}}) {
    NamesWalk w;
    ASSERT_EQ(w.start(img, which), kor::kOk);
    KorNeName r;
    for (const auto& [name, ord] : want) {
      ASSERT_EQ(w.next_ne(r), kor::kOk);
      EXPECT_EQ(+r.length, name.size());
      // Names are stored with a length byte and no terminator. The string comparison therefore
      // also checks that the walk adds the NUL.
      EXPECT_STREQ(r.name, name.c_str());
      EXPECT_EQ(+r.ordinal, ord);
    }
    EXPECT_EQ(w.next_ne(r), kEndOfList);
  }
  layout.no_nonresident = true;
  const Bytes none_bytes = fx::build_ne(layout).bytes;
  const Image none = image_of(none_bytes);
  NamesWalk w;
  // An absent table is reported by start itself as the end of the list, so a caller has to check
  // the result of start before it asks for a record.
  EXPECT_EQ(w.start(none, NameTable::kNonResident), kEndOfList);
}

TEST(NeImportedNames, WalkAndLookUpByOffset) {
  const fx::NeImage ne = fx::build_ne(three_segments());
  const Image img = image_of(ne.bytes);
  ImportedNamesWalk w;
  ASSERT_EQ(w.start(img), kor::kOk);
  KorImportedName r;
  // The table begins with an empty name, which the walk hands out as a record of length 0 before
  // the two imports.
  for (const char* want : {"", "KERNEL", "USER"}) {
    ASSERT_EQ(w.next(r), kor::kOk);
    EXPECT_STREQ(r.name, want);
    EXPECT_EQ(+r.length, std::strlen(want));
  }
  EXPECT_EQ(w.next(r), kEndOfList);  // the entry table's bundle header is not read as a name
  // A length byte allows at most 255 characters, so 256 bytes hold the longest name and its NUL.
  char name[256];
  EXPECT_EQ(imported_entry_name(img, ne.import_offsets[1], name), kor::kOk);
  EXPECT_STREQ(name, "USER");
  // This offset lies far outside the small image, so the lookup must fail with a read fault
  // instead of returning an empty name.
  EXPECT_EQ(imported_entry_name(img, 0xFFFF, name), kReadFault);
}

TEST(NeNamedExports, SkipTheOrdinalZeroEntries) {
  fx::NeLayout layout;
  layout.resident = {{"SAMPLE", 0}, {"WEP", 1}};
  layout.nonresident = {{"Sample library", 0}, {"HIDDEN", 3}, {"OTHER", 4}};
  NamedExportsWalk w;
  const Bytes bytes = fx::build_ne(layout).bytes;
  const Image img = image_of(bytes);
  ASSERT_EQ(w.start(img), kor::kOk);
  KorNamedExport r;
  // The order is that of the walk: non-resident names first, then resident ones, whose last column
  // is 1. The first entry of each table has ordinal 0 and is missing here.
  const std::tuple<const char*, int, int> want[] = {{"HIDDEN", 3, 0}, {"OTHER", 4, 0}, {"WEP", 1, 1}};
  for (auto [name, ord, res] : want) {
    ASSERT_EQ(w.next(r), kor::kOk);
    EXPECT_STREQ(r.name, name);
    EXPECT_EQ(+r.ordinal, ord);
    EXPECT_EQ(+r.resident, res);
  }
  EXPECT_EQ(w.next(r), kEndOfList);

  // Without a non-resident table the walk starts with the resident names.
  layout.no_nonresident = true;
  const Bytes b2 = fx::build_ne(layout).bytes;
  const Image res_only = image_of(b2);
  // The same walk object is started again after it has reached its end, so start must reset
  // everything left from the previous image.
  ASSERT_EQ(w.start(res_only), kor::kOk);
  ASSERT_EQ(w.next(r), kor::kOk);
  EXPECT_STREQ(r.name, "WEP");
  EXPECT_EQ(w.next(r), kEndOfList);

  // An empty resident table after the non-resident names ends the walk cleanly,
  // even though the non-resident table is the last thing in the file.
  layout.no_nonresident = false;
  layout.no_resident = true;
  const Bytes b3 = fx::build_ne(layout).bytes;
  const Image nonres_only = image_of(b3);
  ASSERT_EQ(w.start(nonres_only), kor::kOk);
  ASSERT_EQ(w.next(r), kor::kOk);
  EXPECT_STREQ(r.name, "HIDDEN");
  ASSERT_EQ(w.next(r), kor::kOk);
  EXPECT_EQ(w.next(r), kEndOfList);
}

// The entry bytes number the ordinals by position. The bundle {2, 1} gives ordinals 1 and 2 in
// segment 1 at 0x10 and 0x20, three bytes each. {3, 0} uses up ordinals 3 to 5 without any entry
// bytes. {2, 0xFF} gives 6 and 7, six bytes each with their own segment byte, and the final 0 ends
// the table.
TEST(NeExports, BundlesJoinedWithNames) {
  fx::NeLayout layout;
  layout.resident = {{"SAMPLE", 0}, {"FIRST", 1}};
  layout.nonresident = {{"desc", 0}, {"SECOND", 2}, {"MOVED", 6}};
  // Fixed bundle of two entries in segment 1, three unused entries, one movable
  // entry in segment 2 and one with no name.
  layout.entries = {2, 1, 0x01, 0x10, 0x00, 0x00, 0x20, 0x00,
                  3, 0,
                  2, 0xFF, 0x01, 0xCD, 0x3F, 2, 0x30, 0x00, 0x00, 0xCD, 0x3F, 2, 0x40, 0x00,
                  0};
  const Bytes bytes = fx::build_ne(layout).bytes;
  const Image img = image_of(bytes);
  ListExportNames names;
  ExportsWalk w;
  ASSERT_EQ(w.start(img, names), kor::kOk);
  struct Want { std::uint16_t ord, seg, off; std::uint8_t kind, flags, src; const char* name; std::uint8_t hdr0, hdr1; };
  // In these rows kind 2 is a fixed entry, 1 a movable one and 0 an unused one. Source 1 is a
  // resident name, 0 a non-resident one, 3 an unused entry and 4 an entry without a name. The
  // bundle header appears only in the first record of its bundle: ordinals 1, 3 and 6.
  const Want want[] = {
      {1, 1, 0x10, 2, 1, 1, "FIRST", 2, 1},  {2, 1, 0x20, 2, 0, 0, "SECOND", 0, 0},
      {3, 0, 0, 0, 0, 3, "", 3, 0},          {4, 0, 0, 0, 0, 3, "", 0, 0},
      {5, 0, 0, 0, 0, 3, "", 0, 0},          {6, 2, 0x30, 1, 1, 0, "MOVED", 2, 0xFF},
      {7, 2, 0x40, 1, 0, 4, "", 0, 0},
  };
  KorNeExport r;
  for (const Want& x : want) {
    SCOPED_TRACE(x.ord);
    ASSERT_EQ(w.next(r), kor::kOk);
    EXPECT_EQ(+r.ordinal, x.ord);
    EXPECT_EQ(+r.segment, x.seg);
    EXPECT_EQ(+r.offset, x.off);
    EXPECT_EQ(+r.kind, x.kind);
    EXPECT_EQ(+r.entry_flags, x.flags);
    EXPECT_EQ(+r.name_source, x.src);
    EXPECT_STREQ(r.name, x.name);
    EXPECT_EQ(r.bundle_header[0], x.hdr0);
    EXPECT_EQ(r.bundle_header[1], x.hdr1);
  }
  // r still holds ordinal 7, whose six raw bytes are 00 CD 3F 02 40 00. Byte 0 is the flags byte
  // and byte 3 the segment.
  EXPECT_EQ(r.raw_entry[0], 0);
  EXPECT_EQ(r.raw_entry[3], 2);  // segment byte of the movable entry
  EXPECT_EQ(w.next(r), kEndOfList);
}

TEST(NeExports, TruncatedEntryIsAReadFault) {
  fx::NeLayout layout;
  layout.no_nonresident = true;  // the entry table is the file's end
  // The bundle promises one movable entry of six bytes, but only two of them are there before the
  // file ends.
  layout.entries = {1, 0xFF, 0x01, 0xCD};
  const Bytes bytes = fx::build_ne(layout).bytes;
  const Image img = image_of(bytes);
  ListExportNames names;
  ExportsWalk w;
  KorNeExport r;
  ASSERT_EQ(w.start(img, names), kor::kOk);
  EXPECT_EQ(w.next(r), kReadFault);
}

TEST(NeResources, NamesResolvedForEveryRecord) {
  fx::NeLayout layout;
  // An id of 0 goes with a name here, while ids with the high bit set, such as 0x8001, are numbers
  // and have no name.
  layout.resources = fx::ne_resource_table(4, {
      {0, "MYTYPE", {{0, "FIRST"}, {0x8001, ""}}},
      {0x8003, "", {{0, "ICON1"}}},
  });
  const Bytes bytes = fx::build_ne(layout).bytes;
  const Image img = image_of(bytes);
  ResourcesWalk w;
  ASSERT_EQ(w.start(img), kor::kOk);
  KorNeResource r;
  const std::tuple<const char*, const char*, std::uint16_t> want[] = {
      {"MYTYPE", "FIRST", 2}, {"MYTYPE", "", 2}, {"", "ICON1", 1}};
  for (auto [type, name, count] : want) {
    ASSERT_EQ(w.next(r), kor::kOk);
    EXPECT_STREQ(r.type_name, type);
    // The second record follows one named FIRST in the same r, so its empty name also shows that
    // the earlier name was cleared.
    EXPECT_STREQ(r.resource_name, name);
    // The count belongs to the type and is repeated in each of its records: 2, 2 for MYTYPE, then
    // 1.
    EXPECT_EQ(+r.type_count, count);
    EXPECT_EQ(+r.align_shift, 4);
    EXPECT_EQ(+r.flags, 0x0030);
  }
  EXPECT_EQ(w.next(r), kEndOfList);

  ResourceNamesWalk n;
  ASSERT_EQ(n.start(img), kor::kOk);
  KorNeResourceName q;
  // Only names stored as strings are walked. The numbered resource 0x8001 and the numbered type
  // 0x8003 add nothing, which leaves three.
  for (const char* want_name : {"MYTYPE", "FIRST", "ICON1"}) {
    ASSERT_EQ(n.next(q), kor::kOk);
    EXPECT_STREQ(q.name, want_name);
    EXPECT_EQ(+q.length, std::strlen(want_name));
  }
  EXPECT_EQ(n.next(q), kEndOfList);
}

TEST(NeResources, AllNumbered) {
  fx::NeLayout layout;
  layout.resources = fx::ne_resource_table(4, {{0x8002, "", {{0x8001, ""}, {0x8002, ""}}}});
  const Bytes bytes = fx::build_ne(layout).bytes;
  const Image img = image_of(bytes);
  ResourcesWalk w;
  KorNeResource r;
  ASSERT_EQ(w.start(img), kor::kOk);
  ASSERT_EQ(w.next(r), kor::kOk);
  EXPECT_EQ(+r.id, 0x8001);
  EXPECT_STREQ(r.type_name, "");
  EXPECT_STREQ(r.resource_name, "");
  ASSERT_EQ(w.next(r), kor::kOk);
  EXPECT_EQ(w.next(r), kEndOfList);
  ResourceNamesWalk n;
  // With numbers only, the name walk is already at its end in start, although the resource table
  // exists and has two records.
  EXPECT_EQ(n.start(img), kEndOfList);
}

TEST(NeTableSize, Geometry) {
  Bytes h(64, 0);
  fx::put16(h, 0x22, 0x40);  // segments
  fx::put16(h, 0x1C, 3);
  fx::put16(h, 0x26, 0x58);  // resident names, no resource table
  fx::put16(h, 0x28, 0x70);
  fx::put16(h, 0x2A, 0x74);
  fx::put16(h, 0x04, 0x90);
  fx::put16(h, 0x06, 0x22);
  fx::put16(h, 0x20, 0x31);
  const kor::ByteView v(h.data(), 64);
  // The sizes follow from the header fields alone. Three segments of 8 bytes give 0x18 for id 13.
  // Distances between neighbouring tables give 0x70 - 0x58 = 0x18 for id 4, 0x74 - 0x70 = 4 for id
  // 14 and 0x90 - 0x74 = 0x1C for id 10. Ids 5 and 12 are the lengths stored at 0x06 and 0x20.
  const std::pair<std::uint32_t, std::uint32_t> want[] = {{13, 0x18}, {3, 0}, {4, 0x18}, {14, 4}, {10, 0x1C},
                                                          {5, 0x22}, {12, 0x31}};
  for (auto [id, size] : want) {
    const TableSize t = table_size(v, kHeaderKindNe, id);
    EXPECT_EQ(t.status, kor::kOk) << id;
    EXPECT_EQ(t.size, size) << id;
  }
  // An unknown table id, an unknown header kind and a header one byte short of 64 share the same
  // status.
  EXPECT_EQ(table_size(v, kHeaderKindNe, 1).status, suite::kInvalidParameter);
  EXPECT_EQ(table_size(v, 3, 1).status, suite::kInvalidParameter);
  EXPECT_EQ(table_size(kor::ByteView(h.data(), 63), kHeaderKindNe, 13).status, suite::kInvalidParameter);
  // v looks at h's own bytes, so this change reaches it without a new view.
  fx::put16(h, 0x1C, 0);
  const TableSize none = table_size(v, kHeaderKindNe, 13);
  EXPECT_EQ(none.status, kor::kOk);
  EXPECT_FALSE(none.present);
  EXPECT_EQ(none.size, 0u);  // no segments: absent
}

TEST(NeImage, HeaderChecks) {
  Image img;
  Bytes b = fx::build_ne(fx::NeLayout{}).bytes;
  // 63 bytes are one short of the DOS header, which is a read fault. The later cases have a
  // complete DOS header and are reported as not executable.
  EXPECT_EQ(open_image(kor::ByteView(b.data(), 63), img), kReadFault);
  Bytes bad = b;
  bad[0] = 'X';
  EXPECT_EQ(open_image(kor::ByteView(bad.data(), static_cast<std::uint32_t>(bad.size())), img), kNotExecutable);
  bad = b;
  // 0x3C holds the offset of the new header. Adding a 64-byte header to this value gives
  // 0x80000030, which no longer fits a signed 32-bit number, so the range check has to cope with
  // that as well.
  fx::put32(bad, 0x3C, 0x7FFFFFF0);
  EXPECT_EQ(open_image(kor::ByteView(bad.data(), static_cast<std::uint32_t>(bad.size())), img), kNotExecutable);
  EXPECT_EQ(open_image(kor::ByteView(b.data(), 0x40 + 63), img), kNotExecutable);  // short NE header
}

}  // namespace

namespace {
TEST(NeFirstName, DescriptionAndModuleName) {
  fx::NeLayout layout;
  layout.resident = {{"SAMPLE", 0}, {"WEP", 1}};
  layout.nonresident = {{"Sample library", 0}};
  const Bytes bytes = fx::build_ne(layout).bytes;
  const Image img = image_of(bytes);
  char desc[256], name[256];
  // Filling both buffers with 'x' makes the string comparisons fail unless first_name writes the
  // terminating NUL itself.
  std::memset(desc, 'x', sizeof desc);
  std::memset(name, 'x', sizeof name);
  ASSERT_EQ(first_name(img, NameTable::kNonResident, desc), kor::kOk);
  ASSERT_EQ(first_name(img, NameTable::kResident, name), kor::kOk);
  EXPECT_STREQ(desc, "Sample library");
  EXPECT_STREQ(name, "SAMPLE");
  // An empty first entry leaves the buffer as it was.
  layout.no_resident = true;
  const Bytes b2 = fx::build_ne(layout).bytes;
  std::memset(name, 'x', sizeof name);
  // The status is kOk even though nothing is written, so a caller cannot tell an empty entry by
  // the result and has to preset the buffer.
  ASSERT_EQ(first_name(image_of(b2), NameTable::kResident, name), kor::kOk);
  EXPECT_EQ(name[0], 'x');
}
}  // namespace

// Without a resource table there are no name strings: the walk does not read the
// NE header as if it were one.
TEST(NeResources, NoResourceTableNoNames) {
  fx::NeLayout layout;
  layout.resident = {{"SAMPLE", 0}, {"ENTRY", 1}};
  const Bytes bytes = fx::build_ne(layout).bytes;
  const Image img = image_of(bytes);
  // This checks the precondition of the test: offsets in the NE header count from the header
  // itself, so 0 would point back at it.
  ASSERT_EQ(img.h16(0x24), 0);
  ResourcesWalk w;
  EXPECT_EQ(w.start(img), kEndOfList);
  ResourceNamesWalk n;
  EXPECT_EQ(n.start(img), kEndOfList);
}
