// A tiny model of a column's documented behaviour: linear scans, a plain sort
// array with the documented binary search, and the store's own choices (zero
// values shared, texts confirmed, finding by current values). Its dump() reads as
// the column's dump (dump.h) when both hold the same state.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dump.h"
#include "tavstore/core/checksum.h"
#include "tavstore/core/column.h"

namespace tavmodel {
// Does three jobs: no linked version, no item found, and, as an insert index, append at the end.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

struct Val {
  bool null = true;
  std::string bytes;  // text without NUL, or the number's bytes
};

// One stored version of a value. Without undo, refs counts the items sharing it; with undo each
// item has its own chain through older and newer, which hold record indexes.
struct MRec {
  Val v;
  std::uint32_t len = 0, refs = 0, crc = 0, ucrc = 0, data = 0, user = 0;
  bool empty = false, null = false, superseded = false;
  std::uint32_t older = kNone, newer = kNone;
};

struct Model {
  std::uint32_t type, opts;
  std::vector<MRec> recs;
  // ids[i] is the record of item i's first version, not its current one; sort holds item numbers
  // in sorted order.
  std::vector<std::uint32_t> ids, sort;
  std::uint32_t max_len = 0, max_rec = 0;

  bool undo() const { return opts & tav::kUndo; }
  bool sorted() const { return opts & tav::kSorted; }
  std::uint32_t size() const { return type == tav::kText ? 0 : type == tav::kLong ? 4 : type == tav::kDouble ? 8 : 4; }

  // Walks from a first version to the one in force. Versions undone past it are superseded too,
  // but the walk stops before reaching them.
  std::uint32_t cur(std::uint32_t id) const {
    while (recs[id].superseded && recs[id].newer != kNone) id = recs[id].newer;
    return id;
  }
  MRec make(const Val& v) const {
    MRec r;
    r.v = v;
    r.refs = 1;
    if (v.null) {
      r.null = true;
      return r;
    }
    if (type == tav::kText) {
      r.len = static_cast<std::uint32_t>(v.bytes.size());
      r.empty = r.len == 0;
      r.crc = tav::text_crc(v.bytes.data(), r.len, tav::kCaseExact);
      r.ucrc = tav::text_crc(v.bytes.data(), r.len, tav::kCaseUpper);
      if (!r.len) r.crc = r.ucrc = 0;
    } else {
      r.len = size();
    }
    return r;
  }
  // Texts are compared over their common length only, so "ab" and "abc" give 0 here and after()
  // settles it by length.
  int cmp(const MRec& p, const MRec& n) const {
    if (type == tav::kText) {
      const std::size_t m = std::min(p.v.bytes.size(), n.v.bytes.size());
      for (std::size_t i = 0; i < m; ++i) {
        unsigned char a = p.v.bytes[i], b = n.v.bytes[i];
        // Folding to lower case affects order as well as equality: '_' (0x5F) comes before 'a'
        // (0x61), though it would follow 'A' (0x41).
        if (opts & tav::kNoCase) {
          if (a >= 'A' && a <= 'Z') a += 32;
          if (b >= 'A' && b <= 'Z') b += 32;
        }
        if (a != b) return a < b ? -1 : 1;
      }
      return 0;
    }
    if (type == tav::kLong) {
      std::int32_t a, b;
      std::memcpy(&a, p.v.bytes.data(), 4);
      std::memcpy(&b, n.v.bytes.data(), 4);
      return a < b ? -1 : a > b;
    }
    double a, b;
    std::memcpy(&a, p.v.bytes.data(), 8);
    std::memcpy(&b, n.v.bytes.data(), 8);
    // With a NaN on either side the new item goes behind the one probed, so its place depends on
    // which entries the search visits.
    if (std::isnan(a) || std::isnan(b)) return -1;
    return a < b ? -1 : a > b;
  }
  // True when n_item belongs behind p_item. A new blank goes ahead of existing blanks by default
  // and behind them with kEmptyLast; equal values of equal length keep the order of placement.
  bool after(std::uint32_t n_item, std::uint32_t p_item) const {
    const MRec& n = recs[cur(ids[n_item])];
    const MRec& p = recs[cur(ids[p_item])];
    const bool bn = n.empty || n.null, bp = p.empty || p.null;
    if (opts & tav::kEmptyLast) {
      if (bn) return true;
      if (bp) return false;
    } else {
      if (bn) return false;
      if (bp) return true;
    }
    const int c = cmp(p, n);
    if (c) return c < 0;
    return n.len >= p.len;
  }
  // The item must already be in ids and must not be in sort. The search narrows to one entry and
  // compares once more: for an item behind all of 4 entries, lo goes 0, 2, 3 and pos becomes 4.
  void place(std::uint32_t item) {
    std::uint32_t pos = 0;
    if (!sort.empty()) {
      std::uint32_t lo = 0, hi = static_cast<std::uint32_t>(sort.size() - 1);
      while (lo != hi) {
        const std::uint32_t mid = lo + (hi - lo) / 2;
        if (after(item, sort[mid])) lo = mid + 1;
        else hi = mid;
      }
      pos = after(item, sort[lo]) ? lo + 1 : lo;
    }
    sort.insert(sort.begin() + pos, item);
  }
  // Text is matched byte for byte even under kNoCase, and null matches only null. Numbers go
  // through cmp, so 0.0 and -0.0 share a record while a NaN matches nothing.
  bool same(const MRec& r, const Val& v) const {
    const MRec n = make(v);
    if (r.empty != n.empty || r.null != n.null) return false;
    if (n.null) return true;
    if (type == tav::kText) return r.v.bytes == n.v.bytes;
    return cmp(r, n) == 0 && !(type == tav::kDouble && std::isnan(*reinterpret_cast<const double*>(r.v.bytes.data())));
  }
  std::uint32_t first_item(std::uint32_t id) const {
    for (std::uint32_t i = 0; i < ids.size(); ++i)
      if (ids[i] == id) return i;
    return kNone;
  }
  void note(std::uint32_t id) {
    // The strict comparison keeps the earlier record on a tie. The maximum can only rise here;
    // recompute() is what lowers it.
    if (recs[id].len > max_len) max_len = recs[id].len, max_rec = id;
  }
  void recompute() {
    std::uint32_t bl = 0, b = 0;
    bool any = false;
    // With undo, superseded versions still reachable from an item count as well, and the lowest
    // record number wins a tie.
    if (undo()) {
      for (std::uint32_t id : ids)
        for (std::uint32_t v = id; v != kNone; v = recs[v].newer)
          if (!any || recs[v].len > bl || (recs[v].len == bl && v < b)) bl = recs[v].len, b = v, any = true;
    } else {
      for (std::uint32_t id = 0; id < recs.size(); ++id)
        if (recs[id].refs && (!any || recs[id].len > bl)) bl = recs[id].len, b = id, any = true;
    }
    max_len = bl;
    max_rec = b;
  }

  void insert_at(std::uint32_t t, const Val& v) {
    std::uint32_t id = kNone;
    // Under undo no record is shared, since an update would otherwise extend the history of
    // several items. Records with no refs are skipped but keep their slot, so record numbers stay
    // valid.
    if (!undo())
      for (std::uint32_t r = 0; r < recs.size() && id == kNone; ++r)
        if (recs[r].refs && same(recs[r], v)) id = r;
    if (id != kNone) {
      ++recs[id].refs;
    } else {
      id = static_cast<std::uint32_t>(recs.size());
      recs.push_back(make(v));
      note(id);
    }
    ids.insert(ids.begin() + t, id);
    if (sorted()) {
      // Items from t on have moved up one, so their numbers are shifted before t itself is placed.
      for (auto& e : sort)
        if (e >= t) ++e;
      place(t);
    }
  }
  void take_out(std::uint32_t t) {
    const std::uint32_t id = ids[t];
    // The length is taken before anything is erased, and under undo it is the longest in the
    // item's chain, because that version may be the one holding the maximum.
    std::uint32_t len = recs[cur(id)].len;
    if (undo())
      for (std::uint32_t v = id; v != kNone; v = recs[v].newer) len = std::max(len, recs[v].len);
    if (sorted()) {
      sort.erase(std::find(sort.begin(), sort.end(), t));
      // Closes the gap in the numbering: removing item 0 from a sort of 2 0 1 leaves 2 1, which
      // becomes 1 0.
      for (auto& e : sort)
        if (e > t) --e;
    }
    ids.erase(ids.begin() + t);
    --recs[id].refs;
    if (type == tav::kText && len == max_len) recompute();
  }
  void replace(std::uint32_t t) {
    sort.erase(std::find(sort.begin(), sort.end(), t));
    place(t);
  }

  std::uint32_t insert(std::uint32_t index, const Val& v) {
    // An index past the end pads with nulls: with 2 items, inserting at 5 makes items 2, 3 and 4
    // null first.
    const std::uint32_t t = index == kNone ? static_cast<std::uint32_t>(ids.size()) : index;
    while (ids.size() < t) insert_at(static_cast<std::uint32_t>(ids.size()), Val{});
    insert_at(t, v);
    return 0;
  }
  std::uint32_t update(std::uint32_t t, const Val& v) {
    if (t >= ids.size()) return suite::kInvalidIndex;
    const std::uint32_t id = ids[t];
    if (undo()) {
      const std::uint32_t c = cur(id);
      const std::uint32_t n = static_cast<std::uint32_t>(recs.size());
      recs.push_back(make(v));
      note(n);
      recs[c].superseded = true;
      // Updating after an undo overwrites the forward link, so the versions undone can no longer
      // be reached by a redo.
      recs[c].newer = n;
      recs[n].older = c;
    } else if (recs[id].refs == 1) {
      // A sole owner is rewritten in place without looking for an equal record, so two live
      // records may hold the same value.
      MRec r = make(v);
      r.data = recs[id].data;
      r.user = recs[id].user;
      recs[id] = r;
      note(id);
    } else {
      // Other items still use the record, so this one leaves it and is inserted anew; both calls
      // maintain sort, hence the early return.
      take_out(t);
      insert_at(t, v);
      return 0;
    }
    if (sorted()) replace(t);
    return 0;
  }
  // The item data or user value lives on the item's first version.
  std::uint32_t set_data(std::uint32_t t, std::uint32_t d, bool user) {
    if (t >= ids.size()) return suite::kInvalidIndex;
    (user ? recs[ids[t]].user : recs[ids[t]].data) = d;
    return 0;
  }
  std::uint32_t remove(std::uint32_t t) {
    if (t >= ids.size()) return suite::kInvalidIndex;
    take_out(t);
    return 0;
  }
  std::uint32_t step(std::uint32_t t, bool forward) {
    if (!undo()) return tav::kOptionNotSet;
    if (t >= ids.size()) return suite::kInvalidIndex;
    const std::uint32_t v = cur(ids[t]);
    const std::uint32_t to = forward ? recs[v].newer : recs[v].older;
    if (to == kNone) return tav::kNo;
    // Only the flags move and the links stay, so a step back can be followed by a step forward.
    recs[to].superseded = false;
    recs[v].superseded = true;
    if (sorted()) replace(t);
    return 0;
  }
  std::uint32_t flush() {
    if (!undo()) return tav::kOptionNotSet;
    std::vector<MRec> fresh;
    for (std::uint32_t i = 0; i < ids.size(); ++i) {
      MRec r = recs[cur(ids[i])];
      // Data and user value come from the first version, the rest from the current one. The sort
      // order needs no change, as current values stay the same.
      r.data = recs[ids[i]].data;
      r.user = recs[ids[i]].user;
      r.older = r.newer = kNone;
      r.superseded = false;
      fresh.push_back(r);
      ids[i] = i;
    }
    recs = fresh;
    recompute();
    return 0;
  }
  std::uint32_t find(const Val& v, std::uint32_t mode, std::uint32_t& out) const {
    if (type == tav::kText && mode > 1) return suite::kInvalidParameter;
    const MRec n = make(v);
    for (std::uint32_t i = 0; i < ids.size(); ++i) {
      if (type != tav::kText && !undo()) break;
      const MRec& r = recs[cur(ids[i])];
      bool hit;
      if (type == tav::kText) {
        // Only length and bytes count, so searching for an empty text also finds a null item.
        hit = r.len == n.len;
        for (std::uint32_t k = 0; hit && k < n.len; ++k) {
          unsigned char a = r.v.bytes[k], b = n.v.bytes[k];
          if (mode == 1) {
            if (a >= 'a' && a <= 'z') a -= 32;
            if (b >= 'a' && b <= 'z') b -= 32;
          }
          hit = a == b;
        }
      } else {
        hit = same(r, v);
      }
      if (hit) {
        out = i;
        return 0;
      }
    }
    // Goes by record number, not item order: if item 0 uses record 1 and item 1 uses record 0,
    // both holding 9, the answer is item 1.
    if (type != tav::kText && !undo())
      for (std::uint32_t r = 0; r < recs.size(); ++r)
        if (recs[r].refs && same(recs[r], v)) {
          out = first_item(r);
          return 0;
        }
    return tav::kNo;
  }

  std::string dump() const {
    std::string s = "n=" + std::to_string(ids.size()) + " u=" + std::to_string(recs.size()) +
                    " max=" + std::to_string(max_len);
    std::uint32_t at = max_rec;
    std::string ats;
    if (at >= recs.size()) ats = "e" + std::to_string(suite::kInvalidIndex);
    else {
      // max_rec may be a later version, while ids lists first versions only, so step back to the
      // start of the chain before looking up the item.
      if (undo())
        while (recs[at].older != kNone) at = recs[at].older;
      const std::uint32_t f = first_item(at);
      ats = f == kNone ? "e" + std::to_string(tav::kNo) : std::to_string(f);
    }
    s += " at=" + ats + " name=<none>\n";
    for (std::uint32_t i = 0; i < ids.size(); ++i) {
      const MRec& f = recs[ids[i]];
      const std::uint32_t c = cur(ids[i]);
      const MRec& r = recs[c];
      char line[160];
      std::snprintf(line, sizeof line, " %u: id=%u len=%u refs=%u crc=%08x data=%u user=%u e=%u z=%u ", i, ids[i],
                    r.len, r.refs, r.crc, f.data, f.user, r.empty ? 1u : 0u, r.null ? 1u : 0u);
      s += line;
      if (!r.len) s += "-";
      else if (type == tav::kText) s += "'" + r.v.bytes + "'";
      else s += hex_bytes(r.v.bytes.data(), r.len);
      if (undo()) {
        s += r.older != kNone ? " <" : "";
        s += r.newer != kNone ? " >" : "";
      }
      s += "\n";
    }
    if (sorted()) {
      s += " sort:";
      for (auto e : sort) s += " " + std::to_string(e);
      s += "\n";
    }
    return s;
  }
};
}  // namespace tavmodel
