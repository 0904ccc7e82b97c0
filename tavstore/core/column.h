// One column of a table: typed items over shared value records, the sort order,
// per-item versions and the indexes that keep bulk work near-linear.
#pragma once
#include <cstdint>

#include "common/status.h"
#include "tavstore/core/block_vec.h"
#include "tavstore/core/heap.h"
#include "tavstore/core/sort_seq.h"
#include "tavstore/core/text_store.h"

namespace tav {
using suite::Status;

// An answer of "no" (not found, no older version...): the export returns 0 and sets
// the last error to 0. Never handed to SetLastError as it is.
using suite::kNo;  // the answer "no": result 0, last error 0
inline constexpr Status kProtectedError = 0x20000007u;
inline constexpr Status kOptionNotSet = 0x20000008u;

enum Type : std::uint32_t {
  kText = 0, kShort, kLong, kFloat, kDouble, kByte, kWord, kDword, kBinary, kFixed, kTime,
  kLastType = kTime
};
enum Option : std::uint32_t {
  kNoCase = 0x1, kSorted = 0x2, kUndo = 0x4, kEmptyLast = 0x8, kProtected = 0x80000000u
};
enum Mark : std::uint32_t { kSuperseded = 0x1, kEmpty = 0x2, kNull = 0x4, kSlot = 0x8 };
inline constexpr std::uint32_t kNone = 0xFFFFFFFFu;

struct Record {
  std::uint32_t ucrc = 0;    // text: CRC-32 upper-cased, the key of the value index; others: ring link
  std::uint32_t length = 0;  // bytes; text: characters before the NUL
  std::uint32_t refs : 28;   // items referring to this record
  std::uint32_t marks : 4;
  std::uint32_t data = 0;
  std::uint32_t user = 0;
  std::uint32_t first = kNone;  // lowest item index that refers to the record
  union {
    unsigned char b[8];
    std::uint32_t off;  // text with length > 0: offset of its bytes and NUL in the text store
                        // (bytes 4-7 of a text record: its ring link in the value index)
  } v{};
  Record() : refs(0), marks(0) {}
};
// Counts live in 28 bits: a column holds fewer items than that long before a
// 32-bit process runs out of memory.
inline constexpr std::uint32_t kMaxItems = (1u << 28) - 2;

// Version links of a column with kUndo, parallel to the records.
struct Versions {
  std::uint32_t older = kNone, newer = kNone;
  std::uint32_t root = kNone;  // the item's first version
  std::uint32_t cur = kNone;   // on a first version: the item's current version
};

// A value ready to be stored: everything that may fail is done while preparing.
struct Incoming {
  std::uint32_t marks = 0, length = 0, ucrc = 0;
  unsigned char b[8] = {};
  const unsigned char* bytes = nullptr;  // fixed-length value
  const char* src = nullptr;             // text
  void* own = nullptr;  // private copy when the value lies in the column's own storage
  Incoming() = default;
  Incoming(const Incoming&) = delete;
  Incoming& operator=(const Incoming&) = delete;
  ~Incoming() { heap_free(own); }
};

class Column {
 public:
  // Every call below checks its own arguments; Status as the exports set it.
  static Status define(std::uint32_t type, std::uint32_t options, std::uint32_t growth,
                       std::uint32_t fixed_len, Column*& out);
  ~Column();
  Column(const Column&) = delete;
  Column& operator=(const Column&) = delete;

  std::uint32_t type() const { return type_; }
  std::uint32_t options() const { return options_; }
  std::uint32_t growth() const { return growth_; }
  std::uint32_t fixed_len() const { return fixed_; }
  bool is_protected() const { return options_ & kProtected; }
  void set_protected(bool on) { options_ = on ? options_ | kProtected : options_ & ~kProtected; }

  // Names
  Status set_name(const char* text);
  bool has_name() const { return name_ != nullptr; }
  const char* name() const { return name_ ? name_ : ""; }
  std::uint32_t name_length() const { return name_len_; }

  // Items
  Status insert(std::uint32_t index, const void* value);  // kNone appends
  Status update(std::uint32_t index, const void* value);
  Status set_empty(std::uint32_t index);
  Status remove(std::uint32_t index);
  Status set_data(std::uint32_t index, std::uint32_t v, bool user);

  enum Prop : std::uint32_t { kLength, kRefs, kCrc, kData, kUser, kMarks };
  Status prop(std::uint32_t index, Prop p, std::uint32_t& out) const;
  std::uint32_t item_count() const { return static_cast<std::uint32_t>(ids_.size()); }
  std::uint32_t records_used() const { return static_cast<std::uint32_t>(recs_.size()); }
  std::uint32_t max_length() const { return max_len_; }
  Status max_length_item(std::uint32_t& out) const;

  // Conversions
  Status item_from_sort(std::uint32_t sort, std::uint32_t& out) const;
  Status sort_from_item(std::uint32_t item, std::uint32_t& out) const;
  Status id_from_item(std::uint32_t item, std::uint32_t& out) const;
  Status id_from_sort(std::uint32_t sort, std::uint32_t& out) const;
  Status item_from_id(std::uint32_t id, std::uint32_t& out) const;
  Status sort_from_id(std::uint32_t id, std::uint32_t& out) const;

  // Copies and pointers. `by`: 0 item index, 1 sort index, 2 item ID.
  Status copy_out(std::uint32_t by, std::uint32_t n, void* buffer) const;
  Status pointer(std::uint32_t by, std::uint32_t n, const void*& out) const;

  Status find(const void* value, std::uint32_t mode, std::uint32_t& out) const;

  // Versions
  Status undo(std::uint32_t index, bool forward);
  Status can_undo(std::uint32_t index, bool forward) const;
  Status flush();

  // Checks every internal invariant; used by tests. Empty text when all holds.
  const char* check() const;

 Column() = default;  // through define() only

 private:
  // The value index holds the live records (shared values) or, under kUndo, the
  // current version of every item; binary and fixed values are never searched.
  bool indexed() const { return type_ != kBinary && type_ != kFixed; }
  bool has_search() const { return indexed() && !(options_ & kUndo); }
  bool sorted() const { return options_ & kSorted; }
  bool undoable() const { return options_ & kUndo; }
  std::uint32_t value_size() const;
  const Record& current(std::uint32_t id) const { return recs_[current_id(id)]; }
  std::uint32_t current_id(std::uint32_t id) const { return undoable() ? ver_[ver_[id].root].cur : id; }

  void prepare(const void* value, Incoming& in, bool copy) const;
  void reserve_records(std::size_t more);
  void reserve_item();
  std::uint32_t store_new(Incoming& in) noexcept;  // appends a record, returns its ID
  void store_into(std::uint32_t id, Incoming& in) noexcept;
  void release_value(Record& r) noexcept;
  void reserve_text(std::uint32_t len);
  const char* text_of(const Record& r) const { return texts_.at(r.v.off); }
  bool owns(const void* p, std::size_t n) const;
  SortSeq::Key sort_key(const Record& r) const;
  bool same_value(const Record& r, const Incoming& in) const;
  bool same_value(const Record& a, const Record& b) const;
  bool same_bits(const unsigned char* a, const unsigned char* b) const;
  bool text_matches(const Record& r, const Incoming& in, std::uint32_t mode) const;
  Status insert_one(std::uint32_t index, Incoming& in);  // `in` prepared
  void recompute_max_all() noexcept;
  // Lowest live record ID with that value; when there is none, `free_at` gets the
  // free slot that ended the probe.
  std::uint32_t search(const Incoming& in, std::uint32_t* free_at = nullptr) const;
  void prefetch_slot(const Incoming& in) const noexcept;

  // Item-map surgery (nothrow once reserved)
  void link_item(std::uint32_t index, std::uint32_t id) noexcept;
  void unlink_item(std::uint32_t index) noexcept;
  void insert_prepared(std::uint32_t index, Incoming& in) noexcept;
  // The live record of the value, one more item referring to it, or a new record.
  std::uint32_t share_or_store(Incoming& in) noexcept;

  // Sort order
  int compare(const Record& p, const Record& n) const;
  bool goes_after(std::uint32_t n_item, std::uint32_t p_item) const;
  bool goes_after(std::uint32_t n_item, SortSeq::Key n_key, std::uint32_t p_item, SortSeq::Key p_key) const;
  // Placing defers: an item joins `unplaced_` and enters the order when the order
  // is next read, many at once by one merge. NaNs are placed at once, as are all
  // items after the first NaN (their binary search is not a merge).
  void place(std::uint32_t item) noexcept;
  void place_now(std::uint32_t item) const noexcept;
  void replace_in_order(std::uint32_t item) noexcept;
  void unplace(std::uint32_t item) noexcept;  // out of the order or the unplaced items
  // Index of the item's live entry among the unplaced ones, or kNotUnplaced;
  // `near_only`: looked for only where it is found in O(1).
  static constexpr std::size_t kNotUnplaced = ~std::size_t{0};
  std::size_t find_unplaced(std::uint32_t item, bool near_only) const noexcept;
  // Reservation before a change that places an item (`nan`: its value is a NaN)
  // or takes one out: may settle the order, and throw std::bad_alloc.
  void reserve_place(bool nan);
  void reserve_unplace(std::uint32_t item);
  void reserve_reorder(std::uint32_t item, bool nan);  // both, for an item that moves in the order
  bool cheap_to_unplace(std::uint32_t item) const;
  void settle_now() const;  // all unplaced items into the order; bad_alloc changes nothing
  Status settle() const;    // the same, as a status
  bool is_nan(const Incoming& in) const;

  // Value index: open addressing over record IDs, one slot per distinct value.
  // Several records of one value (an item updated in place keeps its record)
  // form a ring through a link inside each record.
  std::uint32_t key_of(const Record& r) const;
  std::uint32_t key_of(const Incoming& in) const;
  void index_reserve(std::size_t more);
  void index_insert(std::uint32_t id) noexcept;
  void index_erase(std::uint32_t id) noexcept;
  template <class F>
  void index_probe(std::uint32_t key, F&& f) const;
  std::uint32_t tag_mask() const { return ~(0x80000000u | id_mask_); }
  std::uint32_t slot_of(std::uint32_t id, std::uint32_t tag) const;
  // IDs below `records` fit the slots' ID bits (the tags narrow to make room).
  void widen_ids(std::size_t records) noexcept;
  void slot_put(std::uint32_t entry) noexcept;  // into the first free slot of its value's probe
  void slot_remove(std::uint32_t at) noexcept;
  std::uint32_t ring_next(std::uint32_t id) const;
  void set_ring_next(std::uint32_t id, std::uint32_t next) noexcept;
  std::uint32_t slot_head(std::uint32_t entry) const;  // the lowest record ID of a slot's value
  void ring_join(std::uint32_t at, std::uint32_t id) noexcept;
  const char* check_index(std::uint32_t live) const;

  void note_length(std::uint32_t id) noexcept;
  void recompute_max() noexcept;

  std::uint32_t type_ = 0, options_ = 0, growth_ = 1, fixed_ = 0;
  std::uint32_t max_len_ = 0, max_rec_ = 0;
  BlockVec<Record> recs_;
  Vec<std::uint32_t> ids_;            // item map: item index -> item ID
  Vec<Versions> ver_;                 // kUndo only
  Vec<unsigned char> fixed_store_;    // kFixed only: slot = record ID
  TextStore texts_;                   // kText: every record's bytes and NUL
  std::size_t text_waste_ = 0;        // bytes of replaced texts not yet compacted away
  mutable SortSeq seq_;               // kSorted only
  mutable Vec<SortSeq::Entry> unplaced_;  // kSorted: placed, not yet in seq_, in placement order, with keys
  mutable std::size_t gone_ = 0;          // entries of unplaced_ marked gone
  Vec<std::uint32_t> slots_;          // value index: ID | hash tag | chained bit 31 (kNone = free)
  std::uint32_t slot_count_ = 0;
  std::uint32_t id_mask_ = 0xFFF;     // the slots' ID bits; every record ID is below it
  mutable bool nan_placed_ = false;  // a NaN was ever placed: the exact search is needed
  char* name_ = nullptr;
  std::uint32_t name_len_ = 0;
};
}  // namespace tav
