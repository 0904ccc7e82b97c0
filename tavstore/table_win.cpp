// Table object exports: each takes the object's lock around the core call and
// sets the thread's last error last.
#define TAVSTORE_BUILD
#include <new>

#include "common/export_win.h"
#include "common/lock_win.h"
#include "tavstore.h"
#include "tavstore/core/table.h"

// One lock per object (the kit's in-process lock), taken by every column and item
// operation.
struct TavObject {
  suite::Lock lock;
  // Owned by the object: TavCreate sets it and TavDestroy frees it. TavMerge empties the source's
  // table but leaves it in place, so the pointer stays valid for the object's whole life.
  tav::Table* table = nullptr;
};

namespace {
using tav::Column;
using tav::Status;

using suite::answer;  // an answer of "no" is 0 with last error 0

// Runs f on the object's table with the lock held. The hold ends when this returns, so the exports
// call answer after the lock is released and unlocking cannot disturb the last error. A null
// object is refused before the lock is touched, since the lock lives inside it.
template <class F>
Status on_table(TavObject* o, F&& f) {
  if (!o) return ERROR_INVALID_PARAMETER;
  suite::Hold h(o->lock);
  return suite::guarded([&]() -> Status { return f(*o->table); });
}

// Looks the column up and uses it under one hold of the lock, so another call that goes through
// on_table cannot delete or redefine it in between. A column number out of range and an undefined
// slot give the same error, and f is not run.
template <class F>
Status on_column(TavObject* o, DWORD col, F&& f) {
  return on_table(o, [&](tav::Table& t) -> Status {
    Column* c = nullptr;
    if (auto st = t.column(col, c)) return st;
    return f(*c);
  });
}

// A 32-bit out value from a column.
template <class F>
BOOL out_value(TavObject* o, DWORD col, DWORD* out, F&& f) {
  return answer(on_column(o, col, [&](Column& c) -> Status {
    // Tested after the object and the column, so a bad column is reported first even when out is
    // null as well.
    if (!out) return ERROR_INVALID_PARAMETER;
    // The core writes a std::uint32_t, a different type from DWORD, so the value passes through a
    // local. That also leaves the caller's variable untouched when f fails.
    std::uint32_t v = 0;
    if (auto st = f(c, v)) return st;
    *out = v;
    return 0;
  }));
}

BOOL prop(TavObject* o, DWORD col, DWORD index, Column::Prop p, DWORD* out) {
  return out_value(o, col, out, [&](Column& c, std::uint32_t& v) { return c.prop(index, p, v); });
}

// Returns the bit itself and not 1, so callers should test for nonzero. Zero means either that the
// mark is not set or that the call failed; the last error tells the two apart.
DWORD mark(TavObject* o, DWORD col, DWORD index, std::uint32_t bit) {
  std::uint32_t marks = 0;
  const Status st = on_column(o, col, [&](Column& c) { return c.prop(index, Column::kMarks, marks); });
  return answer(st) ? (marks & bit) : 0;
}

// The number n is read according to by: 0 for an item index, 1 for a sort index, 2 for an item ID.
// The lock covers only the lookup and is already released when the caller gets the pointer.
const void* pointer(TavObject* o, DWORD col, std::uint32_t by, DWORD n) {
  const void* p = nullptr;
  const Status st = on_column(o, col, [&](Column& c) { return c.pointer(by, n, p); });
  return answer(st) ? p : nullptr;
}
}  // namespace

extern "C" {
// The table is made first and the object around it second; out is set once both exist, so a
// failure hands back no half-built object.
TavObject* TAVAPI TavCreate(DWORD columns) {
  return suite::pointer<TavObject>([&](TavObject*& out) -> Status {
    tav::Table* t = nullptr;
    if (const Status st = tav::Table::create(columns, t)) return st;
    // The nothrow form gives null in place of an exception, so that the table can be freed below
    // before the error is returned.
    auto* o = new (std::nothrow) TavObject;
    if (!o) {
      tav::destroy(t);
      return ERROR_OUTOFMEMORY;
    }
    o->table = t;
    out = o;
    return 0;
  });
}

// The table came from make and goes back through tav::destroy; the object came from plain new and
// goes through delete. The two must not be exchanged, because heap_free expects a block from
// heap_alloc. The lock disappears with the object, so no other call may still be using it.
BOOL TAVAPI TavDestroy(TavObject* obj) {
  if (!obj) return answer(ERROR_INVALID_PARAMETER);
  tav::destroy(obj->table);
  delete obj;
  return answer(0);
}

// The source object stays alive with no columns and still needs its own TavDestroy. With three
// columns in dest, column 0 of the source becomes column 3.
BOOL TAVAPI TavMerge(TavObject* dest, TavObject* source) {
  if (!dest || !source) return answer(ERROR_INVALID_PARAMETER);
  if (dest == source) return answer(ERROR_INVALID_PARAMETER);
  return answer(dest->table->merge(*source->table));
}

BOOL TAVAPI TavAddColumn(TavObject* obj) {
  return answer(on_table(obj, [](tav::Table& t) { return t.add_column(); }));
}
// The new slot is undefined, so item calls on it fail until TavDefineColumn fills it. Columns from
// pos onward move up by one.
BOOL TAVAPI TavInsertColumn(TavObject* obj, DWORD pos) {
  return answer(on_table(obj, [&](tav::Table& t) { return t.insert_column(pos); }));
}
BOOL TAVAPI TavDeleteColumn(TavObject* obj, DWORD col) {
  return answer(on_table(obj, [&](tav::Table& t) { return t.delete_column(col); }));
}
// Defining a slot that already holds a column replaces that column and its items, but only once
// the new one has been made.
BOOL TAVAPI TavDefineColumn(TavObject* obj, DWORD col, DWORD type, DWORD options, DWORD growth,
                            DWORD fixed_len) {
  return answer(on_table(obj, [&](tav::Table& t) { return t.define_column(col, type, options, growth, fixed_len); }));
}
// Refused for a protected column. On success the slot holds a new, empty column, so pointers taken
// from the old one are no longer valid.
BOOL TAVAPI TavClearColumn(TavObject* obj, DWORD col) {
  return answer(on_table(obj, [&](tav::Table& t) { return t.clear_column(col); }));
}
BOOL TAVAPI TavSwapColumns(TavObject* obj, DWORD a, DWORD b) {
  return answer(on_table(obj, [&](tav::Table& t) { return t.swap_columns(a, b); }));
}
BOOL TAVAPI TavGetColumnCount(TavObject* obj, DWORD* count) {
  return answer(on_table(obj, [&](tav::Table& t) -> Status {
    if (!count) return ERROR_INVALID_PARAMETER;
    *count = t.column_count();
    return 0;
  }));
}
BOOL TAVAPI TavGetDataType(TavObject* obj, DWORD col, DWORD* type) {
  return out_value(obj, col, type, [](Column& c, std::uint32_t& v) -> Status {
    v = c.type();
    return 0;
  });
}
BOOL TAVAPI TavGetOptions(TavObject* obj, DWORD col, DWORD* options) {
  return out_value(obj, col, options, [](Column& c, std::uint32_t& v) -> Status {
    // The protected mark shares the options word, so it is masked out here; TavGetProtected
    // reports it.
    v = c.options() & ~tav::kProtected;
    return 0;
  });
}
BOOL TAVAPI TavSetProtected(TavObject* obj, DWORD col, BOOL protect) {
  return answer(on_column(obj, col, [&](Column& c) -> Status {
    // Any nonzero BOOL counts as on, not just TRUE.
    c.set_protected(protect != 0);
    return 0;
  }));
}
BOOL TAVAPI TavGetProtected(TavObject* obj, DWORD col) {
  bool on = false;
  const Status st = on_column(obj, col, [&](Column& c) -> Status {
    on = c.is_protected();
    return 0;
  });
  // An unprotected column and a failed call both return 0; only the last error differs.
  return answer(st) && on;
}
BOOL TAVAPI TavSetName(TavObject* obj, DWORD col, const char* name) {
  return answer(on_column(obj, col, [&](Column& c) { return c.set_name(name); }));
}
BOOL TAVAPI TavGetName(TavObject* obj, DWORD col, char* buffer) {
  return answer(on_column(obj, col, [&](Column& c) -> Status {
    if (!buffer) return ERROR_INVALID_PARAMETER;
    const char* n = c.name();
    // The loop runs up to and including name_length to copy the terminator, so a name of 5
    // characters writes 6 bytes. No buffer size is passed: the caller needs room for the length
    // from TavGetNameLength plus one.
    for (std::uint32_t i = 0; i <= c.name_length(); ++i) buffer[i] = n[i];
    // A column that was never named reads as the empty name and reports it.
    return c.has_name() ? 0 : ERROR_OUTOFMEMORY;
  }));
}
BOOL TAVAPI TavGetNameLength(TavObject* obj, DWORD col, DWORD* length) {
  return out_value(obj, col, length, [](Column& c, std::uint32_t& v) -> Status {
    // An unnamed column is an error here and not a length of 0, and the code differs from the one
    // TavGetName reports.
    if (!c.has_name()) return ERROR_INVALID_PARAMETER;
    v = c.name_length();
    return 0;
  });
}

// Shares the core insert with TavInsertItem; kNone in place of an index is the whole difference,
// so passing that value to TavInsertItem does the same.
BOOL TAVAPI TavAddItem(TavObject* obj, DWORD col, const void* value) {
  return answer(on_column(obj, col, [&](Column& c) { return c.insert(tav::kNone, value); }));
}
BOOL TAVAPI TavInsertItem(TavObject* obj, DWORD col, DWORD index, const void* value) {
  return answer(on_column(obj, col, [&](Column& c) { return c.insert(index, value); }));
}
BOOL TAVAPI TavUpdateItem(TavObject* obj, DWORD col, DWORD index, const void* value) {
  return answer(on_column(obj, col, [&](Column& c) { return c.update(index, value); }));
}
BOOL TAVAPI TavRemoveItem(TavObject* obj, DWORD col, DWORD index) {
  return answer(on_column(obj, col, [&](Column& c) { return c.remove(index); }));
}
BOOL TAVAPI TavSetItemEmpty(TavObject* obj, DWORD col, DWORD index) {
  return answer(on_column(obj, col, [&](Column& c) { return c.set_empty(index); }));
}
// A null item is an update with a null value, so TavUpdateItem with a null pointer has the same
// effect. Empty is a separate state with its own core call.
BOOL TAVAPI TavSetItemNull(TavObject* obj, DWORD col, DWORD index) {
  return answer(on_column(obj, col, [&](Column& c) { return c.update(index, nullptr); }));
}
// The last argument of set_data picks the field: false for the data value, true for the user
// value.
BOOL TAVAPI TavSetItemData(TavObject* obj, DWORD col, DWORD index, DWORD data) {
  return answer(on_column(obj, col, [&](Column& c) { return c.set_data(index, data, false); }));
}
BOOL TAVAPI TavSetItemUser(TavObject* obj, DWORD col, DWORD index, DWORD user) {
  return answer(on_column(obj, col, [&](Column& c) { return c.set_data(index, user, true); }));
}
// This getter and the four after it differ only in the property they ask for; index checks and
// errors come from Column::prop.
BOOL TAVAPI TavGetItemLength(TavObject* obj, DWORD col, DWORD index, DWORD* out) {
  return prop(obj, col, index, Column::kLength, out);
}
BOOL TAVAPI TavGetItemRefCount(TavObject* obj, DWORD col, DWORD index, DWORD* out) {
  return prop(obj, col, index, Column::kRefs, out);
}
BOOL TAVAPI TavGetItemCRC(TavObject* obj, DWORD col, DWORD index, DWORD* out) {
  return prop(obj, col, index, Column::kCrc, out);
}
BOOL TAVAPI TavGetItemData(TavObject* obj, DWORD col, DWORD index, DWORD* out) {
  return prop(obj, col, index, Column::kData, out);
}
BOOL TAVAPI TavGetItemUser(TavObject* obj, DWORD col, DWORD index, DWORD* out) {
  return prop(obj, col, index, Column::kUser, out);
}
DWORD TAVAPI TavIsItemEmpty(TavObject* obj, DWORD col, DWORD index) { return mark(obj, col, index, tav::kEmpty); }
DWORD TAVAPI TavIsItemNull(TavObject* obj, DWORD col, DWORD index) { return mark(obj, col, index, tav::kNull); }
BOOL TAVAPI TavGetItemCount(TavObject* obj, DWORD col, DWORD* out) {
  return out_value(obj, col, out, [](Column& c, std::uint32_t& v) -> Status {
    v = c.item_count();
    return 0;
  });
}
// Counts the column's records in use, not its items, so it can differ from TavGetItemCount.
BOOL TAVAPI TavGetUniqueItemCount(TavObject* obj, DWORD col, DWORD* out) {
  return out_value(obj, col, out, [](Column& c, std::uint32_t& v) -> Status {
    v = c.records_used();
    return 0;
  });
}
BOOL TAVAPI TavGetMaxLength(TavObject* obj, DWORD col, DWORD* out) {
  return out_value(obj, col, out, [](Column& c, std::uint32_t& v) -> Status {
    v = c.max_length();
    return 0;
  });
}
// Unlike TavGetMaxLength, the core call here returns a status of its own, so it can fail even with
// a valid column and out pointer.
BOOL TAVAPI TavGetMaxLengthItemIndex(TavObject* obj, DWORD col, DWORD* out) {
  return out_value(obj, col, out, [](Column& c, std::uint32_t& v) { return c.max_length_item(v); });
}

// An item can be named by item index, sort index or item ID. This function and the five after it
// convert between each pair in both directions.
BOOL TAVAPI TavGetItemIndexFromSortIndex(TavObject* obj, DWORD col, DWORD sort, DWORD* item) {
  return out_value(obj, col, item, [&](Column& c, std::uint32_t& v) { return c.item_from_sort(sort, v); });
}
BOOL TAVAPI TavGetSortIndexFromItemIndex(TavObject* obj, DWORD col, DWORD item, DWORD* sort) {
  return out_value(obj, col, sort, [&](Column& c, std::uint32_t& v) { return c.sort_from_item(item, v); });
}
BOOL TAVAPI TavGetItemIDFromItemIndex(TavObject* obj, DWORD col, DWORD item, DWORD* id) {
  return out_value(obj, col, id, [&](Column& c, std::uint32_t& v) { return c.id_from_item(item, v); });
}
BOOL TAVAPI TavGetItemIDFromSortIndex(TavObject* obj, DWORD col, DWORD sort, DWORD* id) {
  return out_value(obj, col, id, [&](Column& c, std::uint32_t& v) { return c.id_from_sort(sort, v); });
}
BOOL TAVAPI TavGetItemIndexFromItemID(TavObject* obj, DWORD col, DWORD id, DWORD* item) {
  return out_value(obj, col, item, [&](Column& c, std::uint32_t& v) { return c.item_from_id(id, v); });
}
BOOL TAVAPI TavGetSortIndexFromItemID(TavObject* obj, DWORD col, DWORD id, DWORD* sort) {
  return out_value(obj, col, sort, [&](Column& c, std::uint32_t& v) { return c.sort_from_id(id, v); });
}
// The first argument of copy_out says what the number is, with the same 0, 1 and 2 as in pointer,
// so the two sets must stay in step. No size is passed, so the buffer must already have room for
// the item.
BOOL TAVAPI TavGetItemFromItemIndex(TavObject* obj, DWORD col, DWORD item, void* buffer) {
  return answer(on_column(obj, col, [&](Column& c) { return c.copy_out(0, item, buffer); }));
}
BOOL TAVAPI TavGetItemFromSortIndex(TavObject* obj, DWORD col, DWORD sort, void* buffer) {
  return answer(on_column(obj, col, [&](Column& c) { return c.copy_out(1, sort, buffer); }));
}
BOOL TAVAPI TavGetItemFromItemID(TavObject* obj, DWORD col, DWORD id, void* buffer) {
  return answer(on_column(obj, col, [&](Column& c) { return c.copy_out(2, id, buffer); }));
}
const void* TAVAPI TavGetPtrFromItemIndex(TavObject* obj, DWORD col, DWORD item) { return pointer(obj, col, 0, item); }
const void* TAVAPI TavGetPtrFromSortIndex(TavObject* obj, DWORD col, DWORD sort) { return pointer(obj, col, 1, sort); }
const void* TAVAPI TavGetPtrFromItemID(TavObject* obj, DWORD col, DWORD id) { return pointer(obj, col, 2, id); }
// When the search returns an error, the caller's item variable keeps its old value, so check the
// result before using it.
BOOL TAVAPI TavFindItem(TavObject* obj, DWORD col, const void* value, DWORD mode, DWORD* item) {
  return out_value(obj, col, item, [&](Column& c, std::uint32_t& v) { return c.find(value, mode, v); });
}

// The flag gives the direction, false for undo and true for redo, and can_undo below takes it in
// the same sense.
BOOL TAVAPI TavUndoItem(TavObject* obj, DWORD col, DWORD index) {
  return answer(on_column(obj, col, [&](Column& c) { return c.undo(index, false); }));
}
BOOL TAVAPI TavRedoItem(TavObject* obj, DWORD col, DWORD index) {
  return answer(on_column(obj, col, [&](Column& c) { return c.undo(index, true); }));
}
BOOL TAVAPI TavCanUndoItem(TavObject* obj, DWORD col, DWORD index) {
  return answer(on_column(obj, col, [&](Column& c) { return c.can_undo(index, false); }));
}
BOOL TAVAPI TavCanRedoItem(TavObject* obj, DWORD col, DWORD index) {
  return answer(on_column(obj, col, [&](Column& c) { return c.can_undo(index, true); }));
}
// Takes no item index: the flush applies to the column as a whole.
BOOL TAVAPI TavFlushUndo(TavObject* obj, DWORD col) {
  return answer(on_column(obj, col, [&](Column& c) { return c.flush(); }));
}
}  // extern "C"
