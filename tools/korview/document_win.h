// The application's parts: the frame (App) with its multiple-document client, and
// the documents, each in a child window of its own: explorers of several executables,
// monitors of the running programs and the live view of their memory use.
#pragma once
#include <windows.h>
#include <psapi.h>

#include <memory>
#include <string>
#include <vector>

#include "korlib.h"
#include "tools/korview/core/explorer_doc.h"
#include "tools/korview/core/monitor_doc.h"
#include "tools/korview/core/snapshot.h"
#include "tools/korview/pane_win.h"

namespace korview {

enum class DocKind { Explorer, Monitor, Memory };

struct App;

class Document {
 public:
  Document(App& app, DocKind kind) : app(app), kind(kind) {}
  virtual ~Document() = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // The document's text as its file holds it; empty for a view that is never saved.
  virtual std::string text() const = 0;
  // Walks again what the shown view depends on.
  virtual void refresh() = 0;
  // The tree's selection changed to `n`.
  virtual void chosen(const TreeNode* n) = 0;
  // The fenres context menu for a right click on `from` (0: none).
  virtual UINT context_menu_id(HWND from) const = 0;

  // The caption: untitled, or the saved file's name.
  std::string title() const;
  // The file name Save As offers for an untitled document.
  std::string default_name() const;

  App& app;
  const DocKind kind;
  HWND wnd = nullptr;
  Pane pane;
  std::string path;  // where the document was saved or read from; empty while untitled
  unsigned number = 0;  // the count of its kind when it was made
  bool* adopted = nullptr;  // set once the window owns the document
};

struct CloseKor { void operator()(KorContext* c) const noexcept { KorClose(c); } };
using UniqueKor = suite::Unique<suite::NullP<KorContext*, CloseKor>>;

// One executable of an explorer.
struct ExplorerFile {
  UniqueKor ctx;
  std::string path;  // as given to korlib: full
  TreeNode root;
  kordump::ModuleSearches searches;  // where its imported modules were found
};

class Explorer : public Document {
 public:
  explicit Explorer(App& app) : Document(app, DocKind::Explorer) {}
  std::string text() const override;
  void refresh() override;
  void chosen(const TreeNode* n) override;
  UINT context_menu_id(HWND from) const override;

  // Adds the executable at `given` to the tree; false with a message when korlib
  // cannot open it.
  bool add(const std::string& given);
  // The file whose tree holds the selected item, or null.
  ExplorerFile* selected_file() const;
  void remove(ExplorerFile* f);
  void remove_all();
  // The root texts of the files follow the File Entries options.
  void relabel();

  // The registry entry of the selected row of a source's sheet; empty when none.
  std::string selected_registry_entry() const;

  std::vector<std::unique_ptr<ExplorerFile>> files;
  TreeNode system;  // the running processes, below the files
  std::vector<TreeNode> sources;  // the registry's sources of executables, below them

 private:
  void insert_file(ExplorerFile& f);
  void insert_system();
  ExplorerFile* file_of(const TreeNode* n) const;
};

// A monitor: snapshots of the programs in memory (the whole system, or one process
// and its children), what changed between them, and how the programs used memory.
// Every view is drawn from the snapshots, so a monitor read from its document shows
// what was saved and asks the running system nothing until Update.
class Monitor : public Document {
 public:
  explicit Monitor(App& app) : Document(app, DocKind::Monitor) {}
  std::string text() const override;
  void refresh() override;
  void chosen(const TreeNode* n) override;
  UINT context_menu_id(HWND from) const override;

  // A new snapshot compared with the last; the tree and the shown view follow it.
  void update();
  // Shows the document's snapshots and the changes between them.
  void load(MonitorDocument d);
  void show_changes();
  // The process of the selected item of Contents, or 0.
  DWORD selected_process() const;
  // The 16-bit task of the selected row of the tasks' view, or 0.
  DWORD selected_task() const;
  // The file of the selected sheet row (a module, task or process) or else of the
  // selected process; empty when there is none.
  std::string selected_path() const;
  const Snapshot& last() const;

  DWORD target = 0;  // 0: the whole system
  std::vector<Snapshot> snapshots;  // oldest first
  std::vector<TimedChange> changes;  // with the time of the snapshot that saw each
  TreeNode summary, changes_node, contents, memory32, memory16;

 private:
  void rebuild_tree();
  Sheet sheet_of(const TreeNode& n) const;
};

// How the running programs use memory now: every process's figures from the
// platform with its heaps, and the 16-bit global heap; Refresh asks again.
class MemoryUsage : public Document {
 public:
  explicit MemoryUsage(App& app) : Document(app, DocKind::Memory) {}
  std::string text() const override { return std::string(); }
  void refresh() override;
  void chosen(const TreeNode* n) override;
  UINT context_menu_id(HWND from) const override;
  // Fills the tree and shows the 32-bit figures.
  void start();

  TreeNode memory32, memory16;
};

// Every process with its modules and threads, and the 16-bit tasks and modules, in
// one pass of each walk; `target` (non-zero) keeps that process and its children.
Snapshot take_snapshot(DWORD target);
// A new monitor of `target` with its first snapshot, active; null when it fails.
Monitor* new_monitor(App& app, DWORD target);
// A new monitor without a snapshot (for one read from its document); null when it fails.
Monitor* new_empty_monitor(App& app);
// The Memory Usage window, made or brought to the front and refreshed.
MemoryUsage* show_memory_usage(App& app);
// The platform's memory figures of process `pid`; false when it cannot be read.
bool memory_counters(DWORD pid, PROCESS_MEMORY_COUNTERS& out);
// The 16-bit global heap's blocks counted by owner; `error` is the walk's last error.
std::vector<HeapRow> heap16_owners(DWORD& error);

// How the explorers name their files (View > File Entries).
struct FileEntries {
  bool by_description = false, path = false, version = false, lower = false, short_form = false;
};

// The Options menu's choices and what the settings keep besides the View formats,
// the File Entries and the fonts (settings_win.cpp).
struct Options {
  bool toolbar = true, status_bar = true, tooltips = true, save_on_exit = true, confirm_exit = false;
  std::string address;  // what Check for Latest Version opens
  unsigned hidden_sources = 0;  // bit i: the start dialog omits source i
};

struct App {
  HWND frame = nullptr, client = nullptr, status = nullptr;
  HWND toolbar = nullptr, cell_tip = nullptr, help = nullptr;  // help: the help window, while open
  Options options;
  HACCEL accel = nullptr;  // fenres owns it
  ViewFormat view;
  FileEntries entries;
  unsigned explorers = 0, monitors = 0;  // documents of each kind made so far
  // The fonts chosen for every tree and every sheet (null: the default).
  suite::UniqueFont tree_font, sheet_font;
  COLORREF sheet_colour = CLR_INVALID;
  bool* adopted = nullptr;  // set once the frame owns the application
};

App* app_of(HWND frame);
Document* doc_of(HWND child);
Document* active_document(const App& app);
std::vector<Document*> documents(const App& app);
void set_status(App& app, int part, const std::string& text);
// A new empty explorer, active; null when its window cannot be made.
Explorer* new_explorer(App& app);
// The caption of `d` after its path changed.
void retitle(Document& d);
// The name of `f` in an explorer's tree, as the File Entries options say.
std::string file_label(const App& app, const ExplorerFile& f);

// The commands of the menu bar, the context menus and the accelerators: one table.
bool command_enabled(App& app, UINT id);
// Whether the table has a command for `id` at all (an item without one stays greyed).
bool command_known(UINT id);
bool command_checked(const App& app, UINT id);
void run_command(App& app, UINT id);
// Greys and ticks a popup's items from the table.
void update_popup(App& app, HMENU m);

// Documents: reads `path` (an explorer's or, named .odm, a monitor's) into a new
// window (a clear message and nothing opened on any fault); writes `d` to `path`
// through a temporary file.
bool open_document(App& app, const std::string& path);
bool save_document(Document& d, const std::string& path);
// The registry's window classes of the documents.
bool register_document_class(HINSTANCE inst);
extern const char kDocumentClass[];

}  // namespace korview
