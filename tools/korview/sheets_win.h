// What the explorer shows: the tree of an opened executable and, for each node, a
// sheet of typed columns built from korlib's walks. Numbers stay numbers so that
// the grid formats them by the View settings and sorts them by value.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "korlib.h"
#include "tools/kordump/module_searches.h"

namespace korview {

// How a number column is written; the View menu chooses a base per kind.
enum class Num : std::uint8_t { Text, Count, Address, Size, Flags, Enum };

struct Column {
  std::string title;
  Num kind = Num::Text;
  DWORD type = 0;  // TAV_TYPE_TEXT or TAV_TYPE_DWORD
  std::vector<std::string> texts;
  std::vector<DWORD> nums;
};

struct Sheet {
  std::vector<Column> cols;
  std::size_t rows = 0;
  DWORD error = 0;  // the walk's final last error: 0 at a clean end

  Sheet& col(const char* title, Num kind);
  template <class... T>
  void row(T&&... cells) {
    std::size_t c = 0;
    (put(c++, std::forward<T>(cells)), ...);
    ++rows;
  }

 private:
  void put(std::size_t c, const std::string& s) { cols[c].texts.push_back(s); }
  void put(std::size_t c, const char* s) { cols[c].texts.emplace_back(s); }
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

// The fenres string `id`.
std::string fen_text(UINT id);

}  // namespace korview
