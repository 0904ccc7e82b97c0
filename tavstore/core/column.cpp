#include "tavstore/core/column.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "tavstore/core/checksum.h"

namespace tav {
namespace {
constexpr std::uint32_t kBlank = kEmpty | kNull;

std::uint64_t mix64(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xFF51AFD7ED558CCDull;
  x ^= x >> 33;
  x *= 0xC4CEB9FE1A85EC53ull;
  x ^= x >> 33;
  return x;
}
std::uint32_t mix32(std::uint64_t x) { return static_cast<std::uint32_t>(mix64(x)); }

template <class T>
T load(const unsigned char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void prefetch(const void* p) {
#if defined(__GNUC__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

template <class T>
int cmp3(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

unsigned char fold_lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }
unsigned char fold_upper(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }
}  // namespace

std::uint32_t Column::value_size() const {
  switch (type_) {
    case kShort: case kWord: return 2;
    case kLong: case kFloat: case kDword: case kTime: return 4;
    case kDouble: return 8;
    case kByte: return 1;
    case kFixed: return fixed_;
    default: return 0;  // text and binary: as stored
  }
}

Status Column::define(std::uint32_t type, std::uint32_t options, std::uint32_t growth,
                      std::uint32_t fixed_len, Column*& out) {
  if (type > kLastType || growth == 0 || (type == kFixed && fixed_len == 0)) return suite::kInvalidParameter;
  if (type == kFixed &&
      std::uint64_t{growth} * fixed_len > std::numeric_limits<std::size_t>::max() / 2)
    return suite::kOutOfMemory;
  Column* c = make<Column>();
  c->type_ = type;
  c->options_ = options;
  c->growth_ = growth;
  c->fixed_ = type == kFixed ? fixed_len : 0;
  c->max_len_ = c->fixed_;
  try {
    // One growth block of every array, as a new column starts with.
    c->recs_.reserve(growth, growth);
    c->ids_.reserve(growth);
    if (type == kFixed) c->fixed_store_.reserve(std::size_t{growth} * c->fixed_);
    if (options & kUndo) c->ver_.reserve(growth);
    if (options & kSorted) c->seq_.reserve(growth);
    if (c->indexed()) c->index_reserve(1);
  } catch (...) {
    destroy(c);
    throw;
  }
  out = c;
  return suite::kOk;
}

Column::~Column() { heap_free(name_); }

Status Column::set_name(const char* text) {
  const std::size_t len = text ? std::strlen(text) : 0;
  if (len >= 0xFFFFFFFFu) return suite::kInvalidParameter;
  char* copy = static_cast<char*>(heap_alloc(len + 1));
  if (len) std::memcpy(copy, text, len);
  copy[len] = 0;
  heap_free(name_);
  name_ = copy;
  name_len_ = static_cast<std::uint32_t>(len);
  return suite::kOk;
}

// ---- values ---------------------------------------------------------------------

void Column::prepare(const void* value, Incoming& in, bool copy) const {
  if (!value) {
    in.marks = kNull;
    return;
  }
  const auto* p = static_cast<const unsigned char*>(value);
  switch (type_) {
    case kText: {
      const char* t = static_cast<const char*>(value);
      const std::size_t len = std::strlen(t);
      if (len >= 0xFFFFFFFFu) throw std::bad_alloc();
      in.src = t;
      in.length = static_cast<std::uint32_t>(len);
      if (!len) {
        in.marks = kEmpty;
        return;
      }
      in.ucrc = text_crc(t, in.length, kCaseUpper);
      if (copy && owns(t, len)) {
        // The caller handed back one of our own texts: storing may move it.
        in.own = heap_alloc(len + 1);
        std::memcpy(in.own, t, len + 1);
        in.src = static_cast<const char*>(in.own);
      }
      return;
    }
    case kBinary:  // no exported path carries a length: every value is empty
      in.marks = kEmpty;
      return;
    case kFixed:
      in.length = fixed_;
      in.bytes = p;
      if (copy && owns(p, fixed_)) {
        in.own = heap_alloc(fixed_);
        std::memcpy(in.own, p, fixed_);
        in.bytes = static_cast<const unsigned char*>(in.own);
      }
      return;
    case kTime:
      if (load<std::uint32_t>(p) == kNullTime) {
        in.marks = kBlank;
        return;
      }
      [[fallthrough]];
    default:
      in.length = value_size();
      std::memcpy(in.b, p, in.length);
      return;
  }
}

bool Column::owns(const void* p, std::size_t n) const {
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  const auto in = [&](const void* base, std::size_t size) {
    const auto b = reinterpret_cast<std::uintptr_t>(base);
    return base && at + n > b && at < b + size;
  };
  return texts_.holds(p, n) || in(fixed_store_.data(), fixed_store_.capacity()) ||
         recs_.holds(p, n);
}

void Column::release_value(Record& r) noexcept {
  if (type_ == kText && r.length) text_waste_ += std::size_t{r.length} + 1;
  std::memset(r.v.b, 0, sizeof r.v.b);
}

void Column::reserve_text(std::uint32_t len) {
  if (type_ != kText || !len) return;
  if (texts_.fits(std::size_t{len} + 1)) return;
  if (text_waste_ < texts_.size() / 2) {
    texts_.reserve(std::size_t{len} + 1);
    return;
  }
  // Mostly replaced texts: copy the live ones into a fresh store instead of growing.
  const std::size_t live = texts_.size() - text_waste_ + len + 1;
  TextStore fresh;
  fresh.reserve(live + live / 2);
  recs_.each([&](Record& r) {
    if (r.length) r.v.off = fresh.append(text_of(r), r.length);
  });
  texts_.swap(fresh);
  text_waste_ = 0;
}

void Column::store_into(std::uint32_t id, Incoming& in) noexcept {
  Record& r = recs_[id];
  release_value(r);
  r.ucrc = in.ucrc;
  r.length = in.length;
  r.refs = 1;
  r.marks = (r.marks & (kSuperseded | kSlot)) | in.marks;
  if (type_ == kText) {
    if (in.length) {
      r.v.off = texts_.append(in.src, in.length);  // room reserved
    }
  } else if (type_ == kFixed) {
    // The slot of a record is its item ID; flushing renumbers both together.
    unsigned char* slot = fixed_store_.data() + std::size_t{id} * fixed_;
    if (in.length) std::memcpy(slot, in.bytes, fixed_);
    else std::memset(slot, 0, fixed_);
    r.marks |= kSlot;
  } else {
    std::memcpy(r.v.b, in.b, sizeof r.v.b);
  }
  note_length(id);
}

std::uint32_t Column::store_new(Incoming& in) noexcept {
  const auto id = static_cast<std::uint32_t>(recs_.size());
  recs_.emplace_back();
  if (type_ == kFixed) fixed_store_.resize(fixed_store_.size() + fixed_);
  if (undoable()) ver_.push_back(Versions{kNone, kNone, id, id});
  store_into(id, in);
  return id;
}

void Column::note_length(std::uint32_t id) noexcept {
  if (recs_[id].length > max_len_) {
    max_len_ = recs_[id].length;
    max_rec_ = id;
  }
}

void Column::reserve_records(std::size_t more) {
  const std::size_t need = recs_.size() + more;
  if (need > kMaxItems) throw std::bad_alloc();
  recs_.reserve(need, growth_);
  if (type_ == kFixed) reserve_blocks(fixed_store_, need * fixed_, std::size_t{growth_} * fixed_);
  if (undoable()) reserve_blocks(ver_, need, growth_);
  if (indexed()) {
    widen_ids(need);
    index_reserve(more);
  }
}

void Column::reserve_item() {
  const std::size_t need = ids_.size() + 1;
  if (need > kMaxItems) throw std::bad_alloc();
  reserve_blocks(ids_, need, growth_);
  if (sorted()) seq_.reserve(static_cast<std::uint32_t>(need));
}

bool Column::same_bits(const unsigned char* a, const unsigned char* b) const {
  switch (type_) {
    case kShort: return load<std::int16_t>(a) == load<std::int16_t>(b);
    case kWord: return load<std::uint16_t>(a) == load<std::uint16_t>(b);
    case kLong: return load<std::int32_t>(a) == load<std::int32_t>(b);
    case kDword: case kTime: return load<std::uint32_t>(a) == load<std::uint32_t>(b);
    case kByte: return a[0] == b[0];
    case kFloat: return load<float>(a) == load<float>(b);
    case kDouble: return load<double>(a) == load<double>(b);
    default: return false;
  }
}

bool Column::same_value(const Record& r, const Incoming& in) const {
  if ((r.marks & kBlank) != (in.marks & kBlank)) return false;
  if (in.marks & kNull) return true;  // a null record holds no bytes
  if (type_ == kText)
    return r.length == in.length && r.ucrc == in.ucrc && (!in.length || std::memcmp(text_of(r), in.src, in.length) == 0);
  return same_bits(r.v.b, in.b);
}

bool Column::same_value(const Record& a, const Record& b) const {
  if ((a.marks & kBlank) != (b.marks & kBlank)) return false;
  if (a.marks & kNull) return true;
  if (type_ == kText)
    return a.length == b.length && a.ucrc == b.ucrc && (!a.length || std::memcmp(text_of(a), text_of(b), a.length) == 0);
  return same_bits(a.v.b, b.v.b);
}

bool Column::text_matches(const Record& r, const Incoming& in, std::uint32_t mode) const {
  // Null and empty texts both check as the empty text, as their CRC of 0 says.
  if (r.length != in.length) return false;
  if (!in.length) return true;
  if (r.ucrc != in.ucrc) return false;
  if (mode == 0) return std::memcmp(text_of(r), in.src, in.length) == 0;
  const auto* a = reinterpret_cast<const unsigned char*>(text_of(r));
  const auto* b = reinterpret_cast<const unsigned char*>(in.src);
  for (std::uint32_t i = 0; i < in.length; ++i)
    if (fold_upper(a[i]) != fold_upper(b[i])) return false;
  return true;
}

// ---- value index ----------------------------------------------------------------

namespace {
std::uint32_t value_key(std::uint32_t type, std::uint32_t marks, std::uint32_t ucrc, const unsigned char* b) {
  if (type == kText) return ucrc;  // equal texts, in any letter case, share a key
  if (marks & kNull) return 0x9E3779B9u ^ marks;
  std::uint64_t bits = 0;
  switch (type) {
    case kShort: bits = static_cast<std::uint64_t>(std::int64_t{load<std::int16_t>(b)}); break;
    case kWord: bits = load<std::uint16_t>(b); break;
    case kLong: bits = static_cast<std::uint64_t>(std::int64_t{load<std::int32_t>(b)}); break;
    case kDword: case kTime: bits = load<std::uint32_t>(b); break;
    case kByte: bits = b[0]; break;
    case kFloat: {
      const float f = load<float>(b);
      bits = f == 0 ? 0 : load<std::uint32_t>(b);  // 0 and -0 compare equal
      break;
    }
    case kDouble: {
      const double d = load<double>(b);
      bits = d == 0 ? 0 : load<std::uint64_t>(b);
      break;
    }
    default: break;
  }
  return mix32(bits) ^ marks;
}
}  // namespace

std::uint32_t Column::key_of(const Record& r) const { return value_key(type_, r.marks & kBlank, r.ucrc, r.v.b); }
std::uint32_t Column::key_of(const Incoming& in) const { return value_key(type_, in.marks & kBlank, in.ucrc, in.b); }

// A slot holds a record ID in its low bits, the chained bit on top and, between
// them, a tag: bits of the value's hash that spare a visit to most records of
// other values. The IDs take only the bits the records need, so the tag is wide
// (11 bits at 10^6 records: one probe in 2048 reads a record of another value);
// the tag bits are independent of the bits that pick the home slot.
namespace {
constexpr std::uint32_t kChained = 0x80000000u;
struct SlotHash {
  std::uint32_t home, tag;
};
SlotHash slot_hash(std::uint32_t key) {
  const std::uint64_t h = mix64(key);
  return SlotHash{static_cast<std::uint32_t>(h), static_cast<std::uint32_t>(h >> 32)};
}
}  // namespace

std::uint32_t Column::slot_of(std::uint32_t id, std::uint32_t tag) const { return id | (tag & tag_mask()); }

void Column::widen_ids(std::size_t records) noexcept {
  std::uint32_t mask = id_mask_;
  while (mask < records) mask = mask << 1 | 1;
  if (mask == id_mask_) return;
  // Each entry keeps its place: its tag loses the bits the ID now takes.
  const std::uint32_t keep = kChained | (~mask & ~kChained) | id_mask_;
  for (std::uint32_t& e : slots_)
    if (e != kNone) e &= keep;
  id_mask_ = mask;
}

// The ring link lives in bytes of the record its value leaves unused: a text's
// second half of `v`, every other type's `ucrc`. Storing a value clears it, and
// a record is always out of the index while a value is stored into it.
std::uint32_t Column::ring_next(std::uint32_t id) const {
  const Record& r = recs_[id];
  if (type_ != kText) return r.ucrc;
  return load<std::uint32_t>(r.v.b + 4);
}
void Column::set_ring_next(std::uint32_t id, std::uint32_t next) noexcept {
  Record& r = recs_[id];
  if (type_ != kText) r.ucrc = next;
  else std::memcpy(r.v.b + 4, &next, 4);
}
std::uint32_t Column::slot_head(std::uint32_t entry) const {
  const std::uint32_t id = entry & id_mask_;
  return (entry & kChained) ? ring_next(id) : id;
}

void Column::index_reserve(std::size_t more) {
  const std::size_t need = std::size_t{slot_count_} + more;
  if (need * 10 <= slots_.size() * 7) return;  // grow at 70% full
  // Eight slots a value while the index is small (a growth re-puts every entry,
  // and most growths of a filling column come early), two once it is large.
  const std::size_t room = need < (std::size_t{1} << 13) ? need * 8 : need * 2;
  std::size_t cap = 16;
  while (cap < room) cap *= 2;
  Vec<std::uint32_t> fresh(cap, kNone);
  fresh.swap(slots_);
  // Each entry's home comes from its record, and the records lie in no useful
  // order: loads run ahead, a record 16 entries before its put, its new slot 8.
  const std::size_t n = fresh.size(), ahead = 8;
  const std::uint32_t mask = static_cast<std::uint32_t>(slots_.size() - 1);
  for (std::size_t i = 0; i < n; ++i) {
    if (i + 2 * ahead < n && fresh[i + 2 * ahead] != kNone) prefetch(&recs_[fresh[i + 2 * ahead] & id_mask_]);
    if (i + ahead < n && fresh[i + ahead] != kNone)
      prefetch(&slots_[mix32(key_of(recs_[fresh[i + ahead] & id_mask_])) & mask]);
    if (fresh[i] != kNone) slot_put(fresh[i]);
  }
}

void Column::slot_put(std::uint32_t entry) noexcept {
  const std::uint32_t mask = static_cast<std::uint32_t>(slots_.size() - 1);
  std::uint32_t h = mix32(key_of(recs_[entry & id_mask_])) & mask;
  while (slots_[h] != kNone) h = (h + 1) & mask;
  slots_[h] = entry;
}

void Column::slot_remove(std::uint32_t i) noexcept {
  const std::uint32_t mask = static_cast<std::uint32_t>(slots_.size() - 1);
  // Backward-shift deletion keeps every probe chain unbroken without tombstones.
  for (std::uint32_t j = (i + 1) & mask; slots_[j] != kNone; j = (j + 1) & mask) {
    const std::uint32_t home = mix32(key_of(recs_[slots_[j] & id_mask_])) & mask;
    const bool movable = i <= j ? (home <= i || home > j) : (home <= i && home > j);
    if (movable) {
      slots_[i] = slots_[j];
      i = j;
    }
  }
  slots_[i] = kNone;
  --slot_count_;
}

void Column::index_insert(std::uint32_t id) noexcept {
  const Record& r = recs_[id];
  const std::uint32_t mask = static_cast<std::uint32_t>(slots_.size() - 1);
  const std::uint32_t key = key_of(r), tags = tag_mask();
  const SlotHash sh = slot_hash(key);
  std::uint32_t h = sh.home & mask;
  for (; slots_[h] != kNone; h = (h + 1) & mask) {
    const std::uint32_t e = slots_[h];
    if ((e ^ sh.tag) & tags) continue;
    const Record& other = recs_[e & id_mask_];
    if (key_of(other) == key && same_value(other, r)) {
      ring_join(h, id);
      return;
    }
  }
  slots_[h] = slot_of(id, sh.tag);
  ++slot_count_;
}

// Adds record `id` to the ring of the value whose slot is `at`. The ring runs in
// ascending ID order and the slot names its highest ID, whose successor is the
// lowest: both ends in one step, so appending and taking the lowest cost O(1).
void Column::ring_join(std::uint32_t at, std::uint32_t id) noexcept {
  const std::uint32_t e = slots_[at];
  const std::uint32_t tail = e & id_mask_;
  if (!(e & kChained)) {
    set_ring_next(tail, id);
    set_ring_next(id, tail);
    slots_[at] = (e & tag_mask()) | kChained | (id > tail ? id : tail);
    return;
  }
  const std::uint32_t head = ring_next(tail);
  if (id > tail || id < head) {
    set_ring_next(id, head);
    set_ring_next(tail, id);
    if (id > tail) slots_[at] = (e & tag_mask()) | kChained | id;
    return;
  }
  std::uint32_t p = head;
  while (ring_next(p) < id) p = ring_next(p);
  set_ring_next(id, ring_next(p));
  set_ring_next(p, id);
}

void Column::index_erase(std::uint32_t id) noexcept {
  const Record& r = recs_[id];
  const std::uint32_t mask = static_cast<std::uint32_t>(slots_.size() - 1);
  const std::uint32_t key = key_of(r), tags = tag_mask();
  const SlotHash sh = slot_hash(key);
  std::uint32_t i = sh.home & mask;
  for (;; i = (i + 1) & mask) {
    const std::uint32_t e = slots_[i];
    if ((e & id_mask_) == id) break;
    if ((e & kChained) && !((e ^ sh.tag) & tags)) {
      const Record& other = recs_[e & id_mask_];
      if (key_of(other) == key && same_value(other, r)) break;
    }
  }
  const std::uint32_t e = slots_[i];
  if (!(e & kChained)) {
    slot_remove(i);
    return;
  }
  const std::uint32_t tail = e & id_mask_, head = ring_next(tail);
  if (ring_next(head) == tail) {  // two records: the other stays alone in the slot
    slots_[i] = (e & tag_mask()) | (id == head ? tail : head);
    return;
  }
  std::uint32_t p = tail;
  if (id != head)
    for (p = head; ring_next(p) != id;) p = ring_next(p);
  set_ring_next(p, ring_next(id));
  if (id == tail) slots_[i] = (e & tag_mask()) | kChained | p;
}

template <class F>
void Column::index_probe(std::uint32_t key, F&& f) const {
  if (slots_.empty()) return;
  const std::uint32_t mask = static_cast<std::uint32_t>(slots_.size() - 1);
  const SlotHash sh = slot_hash(key);
  const std::uint32_t tags = tag_mask();
  for (std::uint32_t h = sh.home & mask; slots_[h] != kNone; h = (h + 1) & mask) {
    const std::uint32_t e = slots_[h];
    if ((e ^ sh.tag) & tags) continue;
    const std::uint32_t id = e & id_mask_;
    if (key_of(recs_[id]) != key) continue;
    if (!(e & kChained)) {
      f(id);
      continue;
    }
    std::uint32_t m = ring_next(id);
    for (; m != id; m = ring_next(m)) f(m);
    f(id);
  }
}

std::uint32_t Column::search(const Incoming& in, std::uint32_t* free_at) const {
  if (slots_.empty()) return kNone;
  // One slot per value, and its ring starts at the lowest ID: nothing else is read.
  const std::uint32_t mask = static_cast<std::uint32_t>(slots_.size() - 1);
  const std::uint32_t key = key_of(in), tags = tag_mask();
  const SlotHash sh = slot_hash(key);
  std::uint32_t h = sh.home & mask;
  for (; slots_[h] != kNone; h = (h + 1) & mask) {
    const std::uint32_t e = slots_[h];
    if ((e ^ sh.tag) & tags) continue;
    const Record& r = recs_[e & id_mask_];
    if (r.refs && key_of(r) == key && same_value(r, in)) return slot_head(e);
  }
  if (free_at) *free_at = h;
  return kNone;
}

void Column::prefetch_slot(const Incoming& in) const noexcept {
  // The slot is a cache miss in a large column: it loads while the item is reserved.
  if (!slots_.empty()) prefetch(slots_.data() + (slot_hash(key_of(in)).home & (slots_.size() - 1)));
}

// ---- item map -------------------------------------------------------------------

void Column::link_item(std::uint32_t index, std::uint32_t id) noexcept {
  if (index < ids_.size()) {
    recs_.each([&](Record& r) {
      if (r.first != kNone && r.first >= index) ++r.first;
    });
    for (SortSeq::Entry& u : unplaced_)
      if (u.item >= index) ++u.item;
  }
  ids_.insert(ids_.begin() + index, id);
  if (sorted()) seq_.open_item(index);
  Record& r = recs_[id];
  if (r.first == kNone || r.first > index) r.first = index;
}

void Column::unlink_item(std::uint32_t index) noexcept {
  const std::uint32_t id = ids_[index];
  if (sorted()) {
    unplace(index);
    seq_.close_item(index);
    for (SortSeq::Entry& u : unplaced_)
      if (u.item > index) --u.item;
  }
  ids_.erase(ids_.begin() + index);
  if (index < ids_.size())  // the last item leaves nothing to renumber
    recs_.each([&](Record& r) {
      if (r.first != kNone && r.first > index) --r.first;
    });
  Record& r = recs_[id];
  --r.refs;
  if (r.first == index) {
    r.first = kNone;
    if (r.refs) {
      for (std::uint32_t j = index; j < ids_.size(); ++j)
        if (ids_[j] == id) {
          r.first = j;
          break;
        }
    }
  }
  if (!r.refs && has_search()) index_erase(id);
}

std::uint32_t Column::share_or_store(Incoming& in) noexcept {
  std::uint32_t free_at = kNone;
  std::uint32_t id = has_search() ? search(in, &free_at) : kNone;
  if (id != kNone) {
    ++recs_[id].refs;
    return id;
  }
  id = store_new(in);
  if (free_at != kNone) {
    // No slot holds the value (every indexed record is live here): the new record
    // takes the free slot that ended the search, as index_insert would.
    slots_[free_at] = slot_of(id, slot_hash(key_of(in)).tag);
    ++slot_count_;
  } else if (indexed()) {
    index_insert(id);
  }
  return id;
}

void Column::insert_prepared(std::uint32_t index, Incoming& in) noexcept {
  link_item(index, share_or_store(in));
  if (sorted()) place(index);
}

Status Column::insert_one(std::uint32_t index, Incoming& in) {
  reserve_item();
  reserve_records(1);
  reserve_text(in.length);
  if (sorted()) reserve_place(is_nan(in));
  insert_prepared(index, in);
  return suite::kOk;
}

Status Column::insert(std::uint32_t index, const void* value) {
  if (is_protected()) return kProtectedError;
  const std::uint32_t target = index == kNone ? item_count() : index;
  if (target >= kMaxItems) return suite::kOutOfMemory;  // more items than a column can hold
  // The value is taken before any padding: it may lie in this column's own records,
  // which the padding moves.
  Incoming in;
  prepare(value, in, true);
  if (has_search()) prefetch_slot(in);
  // Positions past the end are padded with null items first, one by one: a failure
  // part of the way keeps those already appended, each a complete item.
  while (item_count() < target) {
    Incoming null;
    prepare(nullptr, null, false);
    if (auto st = insert_one(item_count(), null)) return st;
  }
  return insert_one(target, in);
}

void Column::recompute_max() noexcept {
  std::uint32_t best_len = 0, best = 0;
  bool any = false;
  if (undoable()) {
    // Every version an item can be undone or redone to counts: undo and redo switch
    // versions without counting, and callers size buffers from the maximum.
    for (std::uint32_t id : ids_)
      for (std::uint32_t v = id; v != kNone; v = ver_[v].newer) {
        const std::uint32_t len = recs_[v].length;
        if (!any || len > best_len || (len == best_len && v < best)) best_len = len, best = v, any = true;
      }
  } else {
    for (std::uint32_t id = 0; id < recs_.size(); ++id)
      if (recs_[id].refs && (!any || recs_[id].length > best_len)) best_len = recs_[id].length, best = id, any = true;
  }
  max_len_ = best_len;
  max_rec_ = best;
}

Status Column::remove(std::uint32_t index) {
  if (is_protected()) return kProtectedError;
  if (index >= item_count()) return suite::kInvalidIndex;
  // Removing never needed memory: a failure to settle the order is the only new one.
  if (sorted() && !cheap_to_unplace(index))
    if (Status st = settle()) return st;
  std::uint32_t len = current(ids_[index]).length;
  if (undoable())
    for (std::uint32_t v = ids_[index]; v != kNone; v = ver_[v].newer) len = std::max(len, recs_[v].length);
  if (undoable() && indexed()) index_erase(current_id(ids_[index]));
  unlink_item(index);
  // Another item may still hold the removed item's value: it keeps counting.
  if ((type_ == kText || type_ == kBinary) && len == max_len_) recompute_max();
  return suite::kOk;
}

Status Column::update(std::uint32_t index, const void* value) {
  if (is_protected()) return kProtectedError;
  if (index >= item_count()) return suite::kInvalidIndex;
  Incoming in;
  prepare(value, in, true);
  const std::uint32_t id = ids_[index];
  reserve_text(in.length);
  if (undoable()) {
    reserve_records(1);
    if (sorted()) reserve_reorder(index, is_nan(in));
    const std::uint32_t root = ver_[id].root;
    const std::uint32_t v = ver_[root].cur;
    const std::uint32_t n = store_new(in);
    ver_[n] = Versions{v, kNone, root, kNone};
    recs_[v].marks |= kSuperseded;
    ver_[v].newer = n;  // an undone branch, if any, is no longer reachable
    if (indexed()) index_erase(v);
    ver_[root].cur = n;
    if (indexed()) index_insert(n);
    if (sorted()) replace_in_order(index);
    return suite::kOk;
  }
  if (recs_[id].refs == 1) {
    // Updated in place: the item keeps its ID, data and user value.
    if (sorted()) reserve_reorder(index, is_nan(in));
    if (has_search()) index_reserve(1);
    if (has_search()) index_erase(id);
    store_into(id, in);
    if (has_search()) index_insert(id);
    if (sorted()) replace_in_order(index);
    return suite::kOk;
  }
  reserve_item();
  reserve_records(1);
  if (sorted()) reserve_reorder(index, is_nan(in));
  const std::uint32_t len = recs_[id].length;
  // The item leaves the shared record and takes another in the same place: the
  // same as removing and inserting it, without renumbering every later item.
  if (sorted()) unplace(index);
  Record& old = recs_[id];
  --old.refs;
  if (old.first == index) {
    old.first = kNone;
    for (std::uint32_t j = index + 1; j < ids_.size(); ++j)
      if (ids_[j] == id) {
        old.first = j;
        break;
      }
  }
  if (!old.refs && has_search()) index_erase(id);
  if ((type_ == kText || type_ == kBinary) && len == max_len_) recompute_max();
  const std::uint32_t nid = share_or_store(in);
  ids_[index] = nid;
  Record& r = recs_[nid];
  if (r.first == kNone || r.first > index) r.first = index;
  if (sorted()) place(index);
  return suite::kOk;
}

Status Column::set_empty(std::uint32_t index) {
  if (is_protected()) return kProtectedError;
  if (index >= item_count()) return suite::kInvalidIndex;
  if (type_ == kText) return update(index, "");
  if (type_ == kFixed) {
    Vec<unsigned char> zeros(fixed_, 0);
    return update(index, zeros.data());
  }
  static const unsigned char kZeros[8] = {};
  return update(index, kZeros);
}

Status Column::set_data(std::uint32_t index, std::uint32_t v, bool user) {
  if (index >= item_count()) return suite::kInvalidIndex;
  Record& r = recs_[ids_[index]];
  (user ? r.user : r.data) = v;
  return suite::kOk;
}

Status Column::prop(std::uint32_t index, Prop p, std::uint32_t& out) const {
  if (index >= item_count()) return suite::kInvalidIndex;
  const std::uint32_t id = ids_[index];
  const Record& r = current(id);
  switch (p) {
    case kLength: out = r.length; break;
    case kRefs: out = r.refs; break;
    case kCrc: out = type_ == kText && r.length ? text_crc(text_of(r), r.length, kCaseExact) : 0; break;
    case kData: out = recs_[id].data; break;
    case kUser: out = recs_[id].user; break;
    case kMarks: out = r.marks; break;
  }
  return suite::kOk;
}

Status Column::max_length_item(std::uint32_t& out) const {
  std::uint32_t id = max_rec_;
  if (id >= records_used()) return suite::kInvalidIndex;
  if (undoable()) id = ver_[id].root;  // a later version stands for its item
  if (recs_[id].first == kNone) return kNo;
  out = recs_[id].first;
  return suite::kOk;
}

// ---- conversions ----------------------------------------------------------------

Status Column::item_from_sort(std::uint32_t sort, std::uint32_t& out) const {
  if (!sorted()) return kOptionNotSet;
  if (sort >= item_count()) return suite::kInvalidIndex;
  if (Status st = settle()) return st;
  out = seq_.at(sort);
  return suite::kOk;
}

Status Column::sort_from_item(std::uint32_t item, std::uint32_t& out) const {
  if (!sorted()) return kOptionNotSet;
  if (item >= item_count()) return suite::kInvalidIndex;
  if (Status st = settle()) return st;
  out = seq_.position_of(item);
  return suite::kOk;
}

Status Column::id_from_item(std::uint32_t item, std::uint32_t& out) const {
  if (item >= item_count()) return suite::kInvalidIndex;
  out = ids_[item];
  return suite::kOk;
}

Status Column::id_from_sort(std::uint32_t sort, std::uint32_t& out) const {
  if (!sorted()) return kOptionNotSet;
  if (sort >= item_count()) return suite::kInvalidIndex;
  if (Status st = settle()) return st;
  out = ids_[seq_.at(sort)];
  return suite::kOk;
}

Status Column::item_from_id(std::uint32_t id, std::uint32_t& out) const {
  if (id >= records_used()) return suite::kInvalidIndex;
  if (recs_[id].first == kNone) return kNo;
  out = recs_[id].first;
  return suite::kOk;
}

Status Column::sort_from_id(std::uint32_t id, std::uint32_t& out) const {
  std::uint32_t item = 0;
  if (auto st = item_from_id(id, item)) return st;
  return sort_from_item(item, out);
}

Status Column::pointer(std::uint32_t by, std::uint32_t n, const void*& out) const {
  std::uint32_t id = n;
  if (by == 0) {
    if (n >= item_count()) return suite::kInvalidIndex;
    id = ids_[n];
  } else if (by == 1) {
    if (!sorted()) return kOptionNotSet;
    if (n >= item_count()) return suite::kInvalidParameter;
    if (Status st = settle()) return st;
    id = ids_[seq_.at(n)];
  } else if (n >= records_used()) {
    return suite::kInvalidParameter;
  }
  id = current_id(id);
  const Record& r = recs_[id];
  if (!r.length) return kNo;
  if (type_ == kText) out = text_of(r);
  else if (type_ == kFixed) out = fixed_store_.data() + std::size_t{id} * fixed_;
  else out = r.v.b;
  return suite::kOk;
}

Status Column::copy_out(std::uint32_t by, std::uint32_t n, void* buffer) const {
  if (!buffer) return suite::kInvalidParameter;
  const void* p = nullptr;
  const Status st = pointer(by, n, p);
  if (st == kNo) {  // nothing stored: text reads as the empty string
    if (type_ == kText) *static_cast<char*>(buffer) = 0;
    return suite::kOk;
  }
  if (st) return st;
  std::uint32_t id = n;
  if (by == 0) id = ids_[n];
  else if (by == 1) id = ids_[seq_.at(n)];
  const Record& r = current(id);
  std::memcpy(buffer, p, type_ == kText ? std::size_t{r.length} + 1 : r.length);
  return suite::kOk;
}

Status Column::find(const void* value, std::uint32_t mode, std::uint32_t& out) const {
  if (type_ == kText && mode > 1) return suite::kInvalidParameter;
  if (type_ == kBinary || type_ == kFixed) return kNo;  // these types have no search
  Incoming in;
  prepare(value, in, false);
  std::uint32_t best = kNone;
  if (undoable()) {
    // Versions are not shared: the first item whose current value matches. The
    // index holds exactly the current versions.
    index_probe(type_ == kText ? in.ucrc : key_of(in), [&](std::uint32_t id) {
      const Record& r = recs_[id];
      const std::uint32_t item = recs_[ver_[id].root].first;
      if (item < best && (type_ == kText ? text_matches(r, in, mode) : same_value(r, in))) best = item;
    });
  } else if (type_ == kText) {
    // CRC candidates are confirmed against the text itself.
    index_probe(in.ucrc, [&](std::uint32_t id) {
      const Record& r = recs_[id];
      if (r.refs && r.first < best && text_matches(r, in, mode)) best = r.first;
    });
  } else {
    const std::uint32_t id = search(in);
    if (id != kNone) best = recs_[id].first;
  }
  if (best == kNone) return kNo;
  out = best;
  return suite::kOk;
}

// ---- sort order -----------------------------------------------------------------

int Column::compare(const Record& p, const Record& n) const {
  switch (type_) {
    case kText: {
      const std::uint32_t m = p.length < n.length ? p.length : n.length;
      const auto* a = reinterpret_cast<const unsigned char*>(text_of(p));
      const auto* b = reinterpret_cast<const unsigned char*>(text_of(n));
      if (options_ & kNoCase) {
        for (std::uint32_t i = 0; i < m; ++i) {
          const unsigned char x = fold_lower(a[i]), y = fold_lower(b[i]);
          if (x != y) return x < y ? -1 : 1;
        }
        return 0;
      }
      const int c = m ? std::memcmp(a, b, m) : 0;
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    case kShort: return cmp3(load<std::int16_t>(p.v.b), load<std::int16_t>(n.v.b));
    case kLong: return cmp3(load<std::int32_t>(p.v.b), load<std::int32_t>(n.v.b));
    case kByte: return cmp3(p.v.b[0], n.v.b[0]);
    case kWord: return cmp3(load<std::uint16_t>(p.v.b), load<std::uint16_t>(n.v.b));
    case kDword: case kTime: return cmp3(load<std::uint32_t>(p.v.b), load<std::uint32_t>(n.v.b));
    case kFloat: {
      const float a = load<float>(p.v.b), b = load<float>(n.v.b);
      if (std::isnan(a) || std::isnan(b)) return -1;  // NaN on either side counts as less
      return cmp3(a, b);
    }
    case kDouble: {
      const double a = load<double>(p.v.b), b = load<double>(n.v.b);
      if (std::isnan(a) || std::isnan(b)) return -1;
      return cmp3(a, b);
    }
    default: return 0;
  }
}

bool Column::goes_after(std::uint32_t n_item, std::uint32_t p_item) const {
  // Binary and fixed values have no order: such a column keeps its item order.
  if (type_ == kBinary || type_ == kFixed) return p_item < n_item;
  const Record& n = current(ids_[n_item]);
  const Record& p = current(ids_[p_item]);
  const bool bn = n.marks & kBlank, bp = p.marks & kBlank;
  if (options_ & kEmptyLast) {
    if (bn) return true;
    if (bp) return false;
  } else {
    if (bn) return false;
    if (bp) return true;
  }
  const int c = compare(p, n);
  if (c) return c < 0;
  return n.length >= p.length;  // ties keep placement order; a prefix comes first
}

// Order keys: the value's leading bits in an order-preserving form, and flags.
namespace {
constexpr std::uint32_t kKeyBlank = 0x1, kKeyExact = 0x2, kKeyNaN = 0x4, kKeyFlags = 0xFF;
// An unplaced entry whose item left the list (re-placed or removed): skipped until
// the list is next settled, so that taking an item out far from its end is O(1).
constexpr std::uint32_t kKeyGone = 0x8;
bool gone(const SortSeq::Entry& e) { return e.lo & kKeyGone; }
SortSeq::Key key_of_bits(std::uint64_t hi) { return SortSeq::Key{hi, kKeyExact}; }
}  // namespace

SortSeq::Key Column::sort_key(const Record& r) const {
  if (r.marks & kBlank) return SortSeq::Key{0, kKeyBlank};
  const unsigned char* b = r.v.b;
  switch (type_) {
    case kText: {
      // Eleven leading bytes, zero-padded: a text without NUL orders the same way.
      unsigned char c[11] = {};
      std::memcpy(c, text_of(r), r.length < 11 ? r.length : 11);
      if (options_ & kNoCase)
        for (unsigned char& x : c) x = fold_lower(x);
      std::uint64_t hi = 0;
      for (int i = 0; i < 8; ++i) hi = hi << 8 | c[i];
      const std::uint32_t lo = std::uint32_t{c[8]} << 24 | std::uint32_t{c[9]} << 16 | std::uint32_t{c[10]} << 8;
      return SortSeq::Key{hi, lo | (r.length <= 11 ? kKeyExact : 0)};
    }
    case kShort: return key_of_bits(std::uint64_t{static_cast<std::uint16_t>(load<std::uint16_t>(b) ^ 0x8000u)} << 48);
    case kWord: return key_of_bits(std::uint64_t{load<std::uint16_t>(b)} << 48);
    case kLong: return key_of_bits(std::uint64_t{load<std::uint32_t>(b) ^ 0x80000000u} << 32);
    case kDword: case kTime: return key_of_bits(std::uint64_t{load<std::uint32_t>(b)} << 32);
    case kByte: return key_of_bits(std::uint64_t{b[0]} << 56);
    case kFloat: {
      const float f = load<float>(b);
      if (std::isnan(f)) return SortSeq::Key{0, kKeyNaN};
      std::uint32_t u;
      const float z = f == 0 ? 0.0f : f;  // -0 equals 0
      std::memcpy(&u, &z, 4);
      u = (u & 0x80000000u) ? ~u : u | 0x80000000u;
      return key_of_bits(std::uint64_t{u} << 32);
    }
    case kDouble: {
      const double d = load<double>(b);
      if (std::isnan(d)) return SortSeq::Key{0, kKeyNaN};
      std::uint64_t u;
      const double z = d == 0 ? 0.0 : d;
      std::memcpy(&u, &z, 8);
      return key_of_bits((u >> 63) ? ~u : u | (std::uint64_t{1} << 63));
    }
    default: return SortSeq::Key{};
  }
}

bool Column::goes_after(std::uint32_t n_item, SortSeq::Key n_key, std::uint32_t p_item,
                        SortSeq::Key p_key) const {
  if (type_ == kBinary || type_ == kFixed) return p_item < n_item;
  const bool bn = n_key.lo & kKeyBlank, bp = p_key.lo & kKeyBlank;
  if (options_ & kEmptyLast) {
    if (bn) return true;
    if (bp) return false;
  } else {
    if (bn) return false;
    if (bp) return true;
  }
  if (!((n_key.lo | p_key.lo) & kKeyNaN)) {
    if (n_key.hi != p_key.hi) return p_key.hi < n_key.hi;
    const std::uint32_t a = n_key.lo & ~kKeyFlags, b = p_key.lo & ~kKeyFlags;
    if (a != b) return b < a;
    if (n_key.lo & p_key.lo & kKeyExact) return true;  // equal values of equal length
    // Items sharing a record hold one value: a tie, settled without reading it.
    if (!undoable() && ids_[n_item] == ids_[p_item]) return true;
  }
  return goes_after(n_item, p_item);
}

void Column::place_now(std::uint32_t item) const noexcept {
  const std::uint32_t k = seq_.size();
  const SortSeq::Key key = sort_key(current(ids_[item]));
  if (key.lo & kKeyNaN) nan_placed_ = true;
  const auto after = [&](const SortSeq::Entry& e) { return goes_after(item, key, e.item, e.key()); };
  std::uint32_t pos = 0;
  if (k && !nan_placed_) {
    // The sort map is ordered by the same comparison, so "goes after" holds for a
    // prefix of it: the place the documented binary search finds is the end of
    // that prefix, found here through the blocks' first entries and then inside
    // one block, reading far fewer places.
    std::uint32_t lo = 0, hi = seq_.blocks();  // first block whose head N does not go after
    while (lo < hi) {
      const std::uint32_t mid = lo + (hi - lo) / 2;
      if (after(seq_.head(mid))) lo = mid + 1;
      else hi = mid;
    }
    if (lo) {
      const std::uint32_t rank = lo - 1;
      std::uint32_t size = 0;
      const SortSeq::Entry* blk = seq_.block(rank, size);
      std::uint32_t a = 1, b = size;  // entry 0 is the head: N goes after it
      while (a < b) {
        const std::uint32_t mid = a + (b - a) / 2;
        if (after(blk[mid])) a = mid + 1;
        else b = mid;
      }
      pos = seq_.start(rank) + a;
    }
  } else if (k) {
    // A NaN compares as less on either side, so the order may not be monotone:
    // run the documented binary search probe for probe.
    std::uint32_t base = 0, size = 0;
    const SortSeq::Entry* blk = nullptr;
    const auto probe = [&](std::uint32_t at) {
      if (!blk || at < base || at - base >= size) blk = seq_.block_at(at, base, size);
      return after(blk[at - base]);
    };
    std::uint32_t lo = 0, hi = k - 1;
    while (lo != hi) {
      const std::uint32_t mid = lo + (hi - lo) / 2;
      if (probe(mid)) lo = mid + 1;
      else hi = mid;
    }
    pos = probe(lo) ? lo + 1 : lo;
  }
  seq_.insert(pos, item, key);
}

void Column::replace_in_order(std::uint32_t item) noexcept {
  unplace(item);
  place(item);
}

namespace {
// How far from the end of the unplaced items one is looked for; further in, the
// order is settled first (a column grown in bulk, then updated from the top).
constexpr std::size_t kNearEnd = 64;
// Up to this many unplaced items enter the order one by one, each with the split
// reserved for it; more are merged in one pass over the order.
constexpr std::size_t kFewUnplaced = 4;
}  // namespace

bool Column::is_nan(const Incoming& in) const {
  if (in.marks & kBlank) return false;
  if (type_ == kFloat) return std::isnan(load<float>(in.b));
  if (type_ == kDouble) return std::isnan(load<double>(in.b));
  return false;
}

void Column::place(std::uint32_t item) noexcept {
  // The key is taken now, while the value was just read: the merge then reads
  // neither the records nor their texts.
  const SortSeq::Key k = sort_key(current(ids_[item]));
  if (nan_placed_ || (k.lo & kKeyNaN)) {
    place_now(item);  // reserve_place settled the order beforehand
    return;
  }
  unplaced_.push_back(SortSeq::make_entry(item, k));  // room reserved
}

std::size_t Column::find_unplaced(std::uint32_t item, bool near_only) const noexcept {
  const std::size_t n = unplaced_.size();
  if (!n) return kNotUnplaced;
  // A bulk of new items lies in item order: the item's own place in it is tried first.
  const std::size_t guess = static_cast<std::size_t>(item - unplaced_.front().item);
  if (item >= unplaced_.front().item && guess < n && unplaced_[guess].item == item && !gone(unplaced_[guess]))
    return guess;
  for (std::size_t i = n; i-- > 0 && (!near_only || n - i <= kNearEnd);)
    if (unplaced_[i].item == item && !gone(unplaced_[i])) return i;
  return kNotUnplaced;
}

void Column::unplace(std::uint32_t item) noexcept {
  if (seq_.contains(item)) {
    seq_.erase(seq_.position_of(item));
    return;
  }
  const std::size_t i = find_unplaced(item, false);
  if (i == kNotUnplaced) return;
  if (i + 1 == unplaced_.size()) {
    unplaced_.pop_back();
    return;
  }
  unplaced_[i].lo |= kKeyGone;
  // Once most of the list is gone it is compacted in place: items updated over and
  // over between reads keep it as long as their count, not their updates.
  if (++gone_ > kNearEnd && gone_ * 2 > unplaced_.size()) {
    unplaced_.erase(std::remove_if(unplaced_.begin(), unplaced_.end(), gone), unplaced_.end());
    gone_ = 0;
  }
}

void Column::reserve_place(bool nan) {
  if (nan || nan_placed_) {
    settle_now();
    return;
  }
  // The list lasts only until the next read, so it doubles up to 64 MiB (a lasting
  // array grows by a quarter): a bulk fill copies and first touches far less
  // memory. Past that, a quarter again, which a 32-bit address space finds room for.
  const std::size_t n = unplaced_.size();
  if (n == unplaced_.capacity()) reserve_blocks(unplaced_, std::max<std::size_t>(n < (std::size_t{1} << 22) ? n * 2 : n + n / 4, 64), 64);
}

bool Column::cheap_to_unplace(std::uint32_t item) const {
  return seq_.contains(item) || find_unplaced(item, true) != kNotUnplaced;
}

void Column::reserve_unplace(std::uint32_t item) {
  if (!cheap_to_unplace(item)) settle_now();
}

void Column::reserve_reorder(std::uint32_t item, bool nan) {
  seq_.reserve(item_count());
  reserve_unplace(item);
  reserve_place(nan);
}

void Column::settle_now() const {
  const std::size_t m = unplaced_.size() - gone_;
  if (!m) {
    unplaced_.clear();
    gone_ = 0;
    return;
  }
  if (m <= kFewUnplaced) {
    seq_.reserve_splits(static_cast<std::uint32_t>(m));
    for (const SortSeq::Entry& e : unplaced_)
      if (!gone(e)) place_now(e.item);
  } else {
    // The order one by one insertion would give: values stably by value (equal
    // ones in placement order); blanks, which each go before every blank already
    // placed (after every item with kEmptyLast), in reverse (forward) order.
    Vec<SortSeq::Entry> add;  // unplaced_ stays as it is should the merge fail
    add.reserve(m);
    for (const SortSeq::Entry& e : unplaced_)
      if (!gone(e)) add.push_back(e);
    const bool ordered = type_ != kBinary && type_ != kFixed;
    const bool last = options_ & kEmptyLast;
    auto blank = [&](const SortSeq::Entry& e) { return ordered && (e.lo & kKeyBlank); };
    // Blanks to their end, in placement order; values stably sorted.
    const bool any_blank = std::any_of(add.begin(), add.end(), blank);
    const auto mid = !any_blank ? (last ? add.end() : add.begin())
                                : std::stable_partition(add.begin(), add.end(), [&](const SortSeq::Entry& e) {
                                    return last ? !blank(e) : blank(e);
                                  });
    const auto values_begin = last ? add.begin() : mid, values_end = last ? mid : add.end();
    // Among values (no blanks, no NaNs) the keys decide unless they tie: a radix
    // sort by their leading eight bytes, then each run of equal ones stably by
    // the rest of the key and, where that ties too, the values themselves.
    const std::size_t values = static_cast<std::size_t>(values_end - values_begin);
    {
      struct Scratch {  // uninitialised: the sort writes every entry before reading it
        void* p;
        ~Scratch() { heap_free(p); }
      } tmp{heap_alloc(values * sizeof(SortSeq::Entry))};
      SortSeq::sort_by_hi(add.data() + (values_begin - add.begin()), values, static_cast<SortSeq::Entry*>(tmp.p));
    }
    const auto less = [&](const SortSeq::Entry& a, const SortSeq::Entry& b) {
      const std::uint32_t x = a.lo & ~kKeyFlags, y = b.lo & ~kKeyFlags;
      if (x != y) return x < y;
      return !goes_after(a.item, a.key(), b.item, b.key());
    };
    for (auto run = values_begin; run != values_end;) {
      auto end = run + 1;
      while (end != values_end && end->hi_lo == run->hi_lo && end->hi_hi == run->hi_hi) ++end;
      if (end - run > 16) {
        std::stable_sort(run, end, less);
      } else {
        for (auto i = run + 1; i < end; ++i) {  // runs are mostly a value and its repeats
          const SortSeq::Entry x = *i;
          auto j = i;
          for (; j != run && less(x, *(j - 1)); --j) *j = *(j - 1);
          *j = x;
        }
      }
      run = end;
    }
    if (!last) std::reverse(add.begin(), mid);
    seq_.merge(add, [&](const SortSeq::Entry& n, const SortSeq::Entry& p) {
      return goes_after(n.item, n.key(), p.item, p.key());
    });
  }
  unplaced_.clear();
  gone_ = 0;
  if (unplaced_.capacity() > 4096) Vec<SortSeq::Entry>().swap(unplaced_);  // a bulk fill's list goes
}

Status Column::settle() const {
  if (unplaced_.empty()) return suite::kOk;
  try {
    settle_now();
  } catch (const std::bad_alloc&) {
    return suite::kOutOfMemory;
  }
  return suite::kOk;
}

// ---- versions -------------------------------------------------------------------

Status Column::undo(std::uint32_t index, bool forward) {
  if (!undoable()) return kOptionNotSet;
  if (index >= item_count()) return suite::kInvalidIndex;
  const std::uint32_t root = ver_[ids_[index]].root;
  const std::uint32_t v = ver_[root].cur;
  const std::uint32_t to = forward ? ver_[v].newer : ver_[v].older;
  if (to == kNone) return kNo;
  if (sorted()) reserve_reorder(index, sort_key(recs_[to]).lo & kKeyNaN);
  if (indexed()) index_reserve(1);
  recs_[to].marks &= ~kSuperseded;
  recs_[v].marks |= kSuperseded;
  if (indexed()) index_erase(v);
  ver_[root].cur = to;
  if (indexed()) index_insert(to);
  if (sorted()) replace_in_order(index);
  return suite::kOk;
}

Status Column::can_undo(std::uint32_t index, bool forward) const {
  if (!undoable()) return kOptionNotSet;
  if (index >= item_count()) return suite::kInvalidIndex;
  const std::uint32_t v = ver_[ver_[ids_[index]].root].cur;
  return (forward ? ver_[v].newer : ver_[v].older) != kNone ? suite::kOk : kNo;
}

Status Column::flush() {
  if (!undoable()) return kOptionNotSet;
  const std::uint32_t n = item_count();
  BlockVec<Record> recs;
  Vec<Versions> ver;
  Vec<unsigned char> store;
  TextStore texts;
  recs.reserve(recs_.capacity() > n ? recs_.capacity() : n, growth_);
  ver.reserve(recs.capacity());
  if (type_ == kFixed) store.reserve(recs.capacity() * std::size_t{fixed_});
  if (type_ == kText) {
    std::size_t bytes = 0;
    for (std::uint32_t i = 0; i < n; ++i) bytes += current(ids_[i]).length + 1;
    if (bytes) texts.reserve(bytes);
  }
  Vec<std::uint32_t> slots;
  if (indexed()) {
    std::size_t cap = 16;
    while (cap < std::size_t{n} * 2 + 2) cap *= 2;
    slots.assign(cap, kNone);
  }
  // Nothing can fail from here on.
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t first = ids_[i];
    const std::uint32_t cur = current_id(first);
    Record& old = recs_[cur];
    Record r = old;
    r.data = recs_[first].data;
    r.user = recs_[first].user;
    r.first = i;
    r.marks &= ~kSuperseded;
    if (type_ == kText && r.length) {
      r.v.off = texts.append(text_of(old), r.length);
    }
    recs.push_back(r);
    ver.push_back(Versions{kNone, kNone, i, i});
    if (type_ == kFixed) {
      // Slots follow the new item IDs, so later records never meet a used slot.
      const unsigned char* src = fixed_store_.data() + std::size_t{cur} * fixed_;
      store.insert(store.end(), src, src + fixed_);
    }
    ids_[i] = i;
  }
  recs_.swap(recs);
  ver_.swap(ver);
  fixed_store_.swap(store);
  texts_.swap(texts);
  text_waste_ = 0;
  if (indexed()) {
    slots_.swap(slots);
    slot_count_ = 0;
    for (std::uint32_t i = 0; i < n; ++i) index_insert(i);  // every record is current now
  }
  if (type_ == kFixed) {
    max_len_ = fixed_;
    max_rec_ = 0;
  } else {
    recompute_max();  // the greatest length among the values that remain
  }
  return suite::kOk;
}

// ---- consistency ----------------------------------------------------------------

// Each value has one slot; a value of several records rings them in ascending ID
// order behind its highest. `live` records are indexed in all.
const char* Column::check_index(std::uint32_t live) const {
  std::uint32_t heads = 0, entries = 0;
  for (std::uint32_t e : slots_) {
    if (e == kNone) continue;
    ++heads;
    const std::uint32_t tail = e & id_mask_;
    if (tail >= recs_.size()) return "value index names no record";
    if ((e ^ slot_hash(key_of(recs_[tail])).tag) & tag_mask()) return "value index tag";
    std::uint32_t same = 0;
    index_probe(key_of(recs_[tail]), [&](std::uint32_t x) { same += x == tail || same_value(recs_[x], recs_[tail]); });
    std::uint32_t count = 1;
    if (e & kChained) {
      const std::uint32_t head = ring_next(tail);
      if (head >= tail) return "ring order";
      if (!same_value(recs_[head], recs_[tail])) return "ring holds another value";
      for (std::uint32_t prev = head; prev != tail; ++count) {
        const std::uint32_t m = ring_next(prev);
        if (m <= prev || m > tail) return "ring order";
        if (!same_value(recs_[m], recs_[tail])) return "ring holds another value";
        prev = m;
      }
    }
    if (same != count) return "a value has two slots";
    entries += count;
  }
  if (heads != slot_count_) return "value index counts";
  if (entries != live) return "value index holds records it should not";
  return "";
}

const char* Column::check() const {
  const std::uint32_t n = item_count();
  Vec<std::uint32_t> refs(recs_.size(), 0), first(recs_.size(), kNone);
  for (std::uint32_t i = 0; i < n; ++i) {
    if (ids_[i] >= recs_.size()) return "item ID out of range";
    ++refs[ids_[i]];
    if (first[ids_[i]] == kNone) first[ids_[i]] = i;
  }
  std::uint32_t live = 0;
  for (std::uint32_t id = 0; id < recs_.size(); ++id) {
    const Record& r = recs_[id];
    if (undoable()) {
      if (ver_[id].root == id && r.refs != refs[id]) return "first-version reference count";
      if (ver_[id].root != id && refs[id]) return "item map names a later version";
    } else if (r.refs != refs[id]) {
      return "reference count";
    }
    if (r.first != first[id]) return "first item of a record";
    if (type_ == kText && r.length &&
        (std::size_t{r.v.off} + r.length >= texts_.size() || std::strlen(text_of(r)) != r.length))
      return "text length";
    const bool in_index = undoable() ? ver_[id].root < recs_.size() && ver_[ver_[id].root].cur == id &&
                                           recs_[ver_[id].root].first != kNone
                                     : r.refs != 0;
    if (in_index && indexed()) {
      ++live;
      bool found = false;
      index_probe(key_of(r), [&](std::uint32_t x) { found |= x == id; });
      if (!found) return "live record missing from the value index";
    }
  }
  if (indexed()) {
    if (const char* bad = check_index(live); *bad) return bad;
  }
  if (type_ == kFixed && fixed_store_.size() != recs_.size() * std::size_t{fixed_}) return "fixed store size";
  if (type_ != kFixed && max_len_ && max_rec_ >= recs_.size()) return "maximum-length record";
  if (sorted()) {
    // Every item is in the order or among the unplaced ones, never both; the
    // unplaced ones never outlive the first NaN.
    std::size_t gone_seen = 0;
    for (const SortSeq::Entry& e : unplaced_) gone_seen += gone(e);
    if (gone_seen != gone_) return "count of gone unplaced entries";
    if (seq_.size() + unplaced_.size() - gone_ != n) return "sort map size";
    if (const char* bad = seq_.check(); *bad) return bad;
    if (nan_placed_ && !unplaced_.empty()) return "unplaced items after a NaN";
    Vec<unsigned char> seen(n, 0);
    for (const SortSeq::Entry& e : unplaced_) {
      if (gone(e)) continue;
      if (e.item >= n || seen[e.item] || seq_.contains(e.item)) return "unplaced item";
      seen[e.item] = 1;
      const SortSeq::Key want = sort_key(current(ids_[e.item]));
      if (type_ != kBinary && type_ != kFixed && (e.key().hi != want.hi || e.key().lo != want.lo))
        return "order key of an unplaced item";
    }
    for (std::uint32_t s = 0; s < seq_.size(); ++s) {
      const std::uint32_t item = seq_.at(s);
      if (item >= n || seen[item]) return "sort map is not a permutation";
      seen[item] = 1;
      if (seq_.position_of(item) != s) return "sort position of an item";
      std::uint32_t e_item;
      SortSeq::Key e_key;
      seq_.entry(s, e_item, e_key);
      const SortSeq::Key want = sort_key(current(ids_[item]));
      if (type_ != kBinary && type_ != kFixed && (e_key.hi != want.hi || e_key.lo != want.lo)) return "order key";
    }
    // Once a NaN was placed, placements run the documented binary search, whose
    // result need not be monotone even after the NaN is gone.
    const bool nan = nan_placed_;
    for (std::uint32_t s = 1; s < seq_.size() && !nan; ++s) {
      const std::uint32_t a = seq_.at(s - 1), b = seq_.at(s);
      if (type_ == kBinary || type_ == kFixed) {
        if (a > b) return "item order of an unordered column";
        continue;
      }
      const Record& ra = current(ids_[a]);
      const Record& rb = current(ids_[b]);
      const bool ba = ra.marks & kBlank, bb = rb.marks & kBlank;
      if (ba != bb) {
        if ((options_ & kEmptyLast) ? ba : bb) return "blank items out of place";
        continue;
      }
      if (ba) continue;
      const int c = compare(ra, rb);
      if (c > 0 || (c == 0 && ra.length > rb.length)) return "sort order";
    }
  }
  return "";
}
}  // namespace tav
