// What the explorer shows: the tree of an opened executable and, for each node, a
// sheet of typed columns built from korlib's walks. Numbers stay numbers so that
// the grid formats them by the View settings and sorts them by value.
#pragma once
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korlib.h"
#include "tools/kordump/module_searches.h"

namespace korview {

// How a number column is written; the View menu chooses a base per kind.
// Date: a time cell (TAV_TYPE_TIME) written as View > Dates says.
enum class Num : std::uint8_t { Text, Count, Address, Size, Flags, Enum, Date };

struct Column {
  std::string title;
  Num kind = Num::Text;
  DWORD type = 0;  // TAV_TYPE_TEXT or TAV_TYPE_DWORD
  std::vector<DWORD> nums;

  // Text cells, each ended by a NUL in one buffer: a sheet of many rows makes
  // no text object per cell, nor a call per short text.
  void add_text(std::string_view s) {
    const std::size_t n = s.size();
    if (size_ + n + 1 > capacity_) grow(n + 1);
    starts_.push_back(static_cast<std::uint32_t>(size_));
    char* p = bytes_.get() + size_;
    if (n <= 16) {
      for (std::size_t i = 0; i < n; ++i) p[i] = s[i];
    } else {
      std::memcpy(p, s.data(), n);
    }
    p[n] = '\0';
    size_ += n + 1;
  }
  std::size_t text_count() const { return starts_.size(); }
  const char* text(std::size_t r) const { return bytes_.get() + starts_[r]; }
  std::size_t text_size(std::size_t r) const {
    const std::size_t end = r + 1 < starts_.size() ? starts_[r + 1] : size_;
    return end - starts_[r] - 1;
  }
  void reserve_texts(std::size_t rows, std::size_t bytes) {
    starts_.reserve(rows);
    if (bytes > capacity_) grow(bytes - size_);
  }
  Column() = default;
  Column(Column&&) = default;
  Column& operator=(Column&&) = default;
  Column(const Column& o) : title(o.title), kind(o.kind), type(o.type), nums(o.nums), starts_(o.starts_) {
    grow(o.size_);
    if (o.size_) std::memcpy(bytes_.get(), o.bytes_.get(), o.size_);
    size_ = o.size_;
  }
  Column& operator=(const Column& o) {
    Column c(o);
    return *this = std::move(c);
  }

 private:
  void grow(std::size_t more) {
    const std::size_t want = std::max(size_ + more, 2 * capacity_);
    std::unique_ptr<char[]> b(new char[want]);
    if (size_) std::memcpy(b.get(), bytes_.get(), size_);
    bytes_ = std::move(b);
    capacity_ = want;
  }
  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0, capacity_ = 0;
  std::vector<std::uint32_t> starts_;
};

struct Sheet {
  std::vector<Column> cols;
  std::size_t rows = 0;
  DWORD error = 0;  // the walk's final last error: 0 at a clean end
  bool date_texts = false;  // rows hold dates as text: built again when View > Dates changes

  Sheet& col(const char* title, Num kind);
  template <class... T>
  void row(T&&... cells) {
    std::size_t c = 0;
    (put(c++, std::forward<T>(cells)), ...);
    ++rows;
  }

 private:
  void put(std::size_t c, const std::string& s) { cols[c].add_text(s); }
  void put(std::size_t c, const char* s) { cols[c].add_text(s); }
  void put(std::size_t c, DWORD v) { cols[c].nums.push_back(v); }
};

// A node of the explorer tree; `index` picks an imported module.
enum class NodeKind : std::uint8_t {
  File, Header,
  // One of the file's tables in kordump's catalogue (`key`; `index`: its place
  // among the file's tables).
  Table,
  ModuleImports, Version, WhereRuns, Processes, ProcessModules, ProcessThreads,
  // A registry source of executables (`index` picks it).
  Source,
  // A monitor's views (its own sheets, from its snapshots).
  MonitorSummary, MonitorChanges, MonitorContents, MonitorProcess, MonitorTasks, Memory32, Memory16
};

struct TreeNode {
  NodeKind kind;
  UINT label_id;    // fenres string, 0 when `label` is the text
  std::string label;
  UINT icon_id;     // fenres icon
  DWORD index = 0;  // ModuleImports: the module's position in the walk; a process's id; a source
  std::vector<TreeNode> children;
  std::string key = std::string();  // Table: the catalogue's key of the table
};

// The nodes that apply to the file: its header, every table of kordump's
// catalogue the file has, its version information and where it runs. `path`:
// the full path the context was opened on.
TreeNode file_tree(KorContext* ctx, const std::string& path, const std::string& display_name);
// The running processes, each with its modules and threads.
TreeNode system_tree();
// The sheet of a node, walked afresh (Refresh walks again). `ctx` and `path`
// are the node's file (ctx null for the system's nodes); `searches`: where the
// file's imported modules were found before (may be null).
Sheet build_sheet(KorContext* ctx, const std::string& path, const TreeNode& node, kordump::ModuleSearches* searches);
// The file's version values as label and value, in the order the Version sheet
// shows them; `with_empty`: also the values that are empty texts.
void version_values(KorContext* ctx, bool with_empty, const std::function<void(std::string, std::string)>& row);

// The fenres string `id`.
std::string fen_text(UINT id);
// Column `at` of a report-mode list view, titled with the fenres string `title`.
void add_list_column(HWND list, int at, UINT title, int width);

}  // namespace korview
