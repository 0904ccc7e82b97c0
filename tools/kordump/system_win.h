// What korlib sees of the system rather than of one file: the COM registry, the
// registry's lists of executables, the running processes, and where an opened file
// runs. Each list is one table, walked through korlib's own calls to its end or
// ended at the row limit.
#pragma once
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "korlib.h"
#include "tools/kordump/pe_extra.h"
#include "tools/kordump/report.h"
#include "tools/kordump/version_win.h"  // ErrorText

namespace kordump {

// Clears a record byte by byte, padding included, so R must be a plain structure without
// constructors or virtual functions. For the registry and process walks this also sets the cursor
// to 0, the state a new walk starts from.
template <class R>
R zeroed() {
  R r;
  std::memset(&r, 0, sizeof r);
  return r;
}

// A record's text field of N bytes (its NUL may be missing) as UTF-8.
template <std::size_t N>
Cell field_text(const char (&s)[N]) {
  // N is deduced from the array, so the scan stops at the end of the field even when the text
  // fills it completely.
  return text(file_text(std::string_view(s, strnlen(s, N))));
}

// Decides between the end of a walk and a failure by the last error alone. The caller must
// therefore set it to 0 before the korlib call; a code left by some earlier call would be reported
// as the failure of this table.
inline void walk_failed(Table& t, ErrorText error_text) {
  const DWORD e = GetLastError();
  if (e) {
    t.error = e;
    t.error_text = error_text(e);
  }
}

// A walk of one record that carries its state in its cursor word: `next` until 0,
// each record a row. At the row limit one more record is asked for; when there is
// one the table is cut. `end` is always called: some walks stay open at their end.
template <class Rec, class Next, class End, class ToRow>
void record_walk(Table& t, Next next, End end, ToRow to_row, std::size_t max_rows, ErrorText error_text) {
  // One record serves the whole walk, because the cursor inside it tells korlib where to go on. A
  // fresh record in the loop would start over at each step.
  Rec rec = zeroed<Rec>();
  for (;;) {
    SetLastError(0);
    if (!next(&rec)) {
      walk_failed(t, error_text);
      break;
    }
    // The test comes after the fetch and before the row is added. With a limit of 2 and exactly 2
    // records, the third fetch returns 0 and the table is complete; a third record would be
    // dropped and the table marked cut.
    if (full(t, max_rows)) break;
    t.rows.push_back(to_row(rec));
  }
  end(&rec);
}

// A resumable relation query of a context: one match per call, each a fresh record.
template <class Rec, class Next, class ToRow>
void query_walk(Table& t, KorContext* ctx, Next next, BOOL(WINAPI* end)(KorContext*), ToRow to_row,
                std::size_t max_rows, ErrorText error_text) {
  for (;;) {
    // Here the position is kept by the context and not by the record, so each match can start from
    // zeroed fields and shows nothing of the one before.
    Rec rec = zeroed<Rec>();
    SetLastError(0);
    if (!next(ctx, &rec)) {
      walk_failed(t, error_text);
      // A query that returned 0 is over and is left without the end call, unlike in record_walk.
      // Only the cut below leaves a query open, and that one has to be ended before the context is
      // asked the next question.
      return;
    }
    if (full(t, max_rows)) break;
    t.rows.push_back(to_row(rec));
  }
  end(ctx);
}

// --- the COM registry ----------------------------------------------------

inline const char* threading_name(DWORD m) {
  // The position in the list is the model's number. A value of 5 or more gives an empty name, and
  // the cell is left with the number.
  static const char* n[] = {"none", "Apartment", "Both", "Free", "Neutral"};
  return m < 5 ? n[m] : "";
}
inline constexpr FlagName kClassFlags[] = {{KOR_COM_LOCAL_SERVER, "LOCAL_SERVER"},
                                           {KOR_COM_INPROC_SERVER, "INPROC_SERVER"},
                                           {KOR_COM_INSERTABLE, "INSERTABLE"},
                                           {KOR_COM_PROGRAMMABLE, "PROGRAMMABLE"},
                                           {KOR_COM_CONTROL, "CONTROL"},
                                           {KOR_COM_DOCUMENT_OBJECT, "DOCUMENT_OBJECT"}};

// Classes (each with its full entry), type libraries and AppIDs.
inline std::vector<Table> com_tables(std::size_t max_rows, ErrorText error_text) {
  // Builds three tables from three separate walks, so a failure in one is noted in that table and
  // the others are still filled.
  std::vector<Table> out;
  // The 17 columns are matched to the cells of the row lambda by position alone. A column added
  // here needs its cell at the same place there.
  Table classes{"classes",
                {"class_id", "prog_id", "version_independent_prog_id", "description", "server", "flags",
                 "threading_model", "app_id", "type_lib", "version", "misc_status", "misc_status_1",
                 "misc_status_2", "misc_status_4", "misc_status_8", "misc_status_16", "misc_status_32"},
                {}, false, 0, {}};
  record_walk<KorComClassEntry>(
      classes, [](KorComClassEntry* e) { return KorEnumComObjects(e, 0); }, KorEndEnumComObjects,
      [](const KorComClassEntry& walked) {
        // The walk fills identifier, server and kind; the rest comes with the full entry.
        KorComClassEntry e = walked;
        // The full entry is requested on a copy with its cursor cleared, so the record that
        // carries the running walk is not disturbed. The class keeps its row whatever that call
        // returns.
        e.cursor = 0;
        KorGetFullClassEntry(&e);
        return std::vector<Cell>{field_text(e.class_id), field_text(e.prog_id),
                                 field_text(e.version_independent_prog_id), field_text(e.description),
                                 field_text(e.server), flags(e.flags, 8, kClassFlags),
                                 named(num(e.threading_model), threading_name(e.threading_model)),
                                 field_text(e.app_id), field_text(e.type_lib), field_text(e.version),
                                 sint(e.misc_status), sint(e.misc_status_1), sint(e.misc_status_2),
                                 sint(e.misc_status_4), sint(e.misc_status_8), sint(e.misc_status_16),
                                 sint(e.misc_status_32)};
      },
      max_rows, error_text);
  out.push_back(std::move(classes));

  Table libs{"type_libraries", {"type_lib", "version", "locale", "description", "file", "flags", "help_dir"}, {}, false, 0, {}};
  record_walk<KorTypeLibEntry>(
      libs, KorEnumComTypeLibraries, KorEndEnumComTypeLibraries,
      [](const KorTypeLibEntry& e) {
        return std::vector<Cell>{field_text(e.type_lib), field_text(e.version),     field_text(e.locale),
                                 field_text(e.description), field_text(e.file), field_text(e.flags),
                                 field_text(e.help_dir)};
      },
      max_rows, error_text);
  out.push_back(std::move(libs));

  Table apps{"app_ids", {"app_id", "server", "short_path", "full_path"}, {}, false, 0, {}};
  // This walk reports its records as KorModuleFile; the server's name arrives in module_name,
  // which is why that field stands under the "server" column.
  record_walk<KorModuleFile>(
      apps, KorEnumComDistObjects, KorEndEnumComDistObjects,
      [](const KorModuleFile& e) {
        return std::vector<Cell>{field_text(e.app_id), field_text(e.module_name), field_text(e.short_path),
                                 field_text(e.full_path)};
      },
      max_rows, error_text);
  out.push_back(std::move(apps));
  return out;
}

// --- the registry's lists of executables ----------------------------------

inline std::vector<Table> source_tables(std::size_t max_rows, ErrorText error_text) {
  // Selects the korlib calls for one list. The five lists share a record type and columns, so one
  // loop below can build every table.
  enum Which { kShared, kKnown32, kKnown16, kAppPaths, kOdbc };
  struct Source {
    const char* key;
    Which which;
  };
  // The order here is the order of the tables in the result, and `key` becomes the table's key.
  static const Source kSources[] = {{"shared_dlls", kShared},
                                    {"known_dlls", kKnown32},
                                    {"known_dlls_16", kKnown16},
                                    {"app_paths", kAppPaths},
                                    {"odbc_drivers", kOdbc}};
  // The ODBC case leaves the switch and is served by the return after it, so the lambda has a
  // return on every path.
  auto next = [](Which w, KorModuleFile* e) {
    switch (w) {
      case kShared: return KorEnumSharedDlls(e);
      // The second argument picks the list: 1 for the 32-bit known DLLs, 0 for the 16-bit ones.
      // Both walks are ended by the same call.
      case kKnown32: return KorEnumKnownDlls(e, 1);
      case kKnown16: return KorEnumKnownDlls(e, 0);
      case kAppPaths: return KorEnumAppPaths(e);
      case kOdbc: break;
    }
    return KorEnumDatabaseDrivers(e);
  };
  auto end = [](Which w, KorModuleFile* e) {
    switch (w) {
      case kShared: return KorEndEnumSharedDlls(e);
      case kKnown32:
      case kKnown16: return KorEndEnumKnownDlls(e);
      case kAppPaths: return KorEndEnumAppPaths(e);
      case kOdbc: break;
    }
    return KorEndEnumDatabaseDrivers(e);
  };
  std::vector<Table> out;
  for (const Source& s : kSources) {
    Table t{s.key, {"name", "found", "short_path", "full_path"}, {}, false, 0, {}};
    // The lambdas hold `s` by reference. That works because record_walk runs to its end, including
    // the end call, before the loop moves to the next source.
    record_walk<KorModuleFile>(
        t, [&](KorModuleFile* e) { return next(s.which, e); }, [&](KorModuleFile* e) { return end(s.which, e); },
        [&](const KorModuleFile& e) {
          // The ODBC walk does not say whether the driver's file exists.
          return std::vector<Cell>{field_text(e.module_name), s.which != kOdbc ? truth(e.found) : none(),
                                   field_text(e.short_path), field_text(e.full_path)};
        },
        max_rows, error_text);
    out.push_back(std::move(t));
  }
  return out;
}

// --- the running system -----------------------------------------------------

inline Cell priority_class(DWORD c) {
  if (c == 0xFFFFFFFF) return none();  // the owner could not be opened
  // A value outside the six classes gets an empty name, and its hexadecimal number is still
  // printed.
  const char* name = c == IDLE_PRIORITY_CLASS           ? "idle"
                     : c == BELOW_NORMAL_PRIORITY_CLASS ? "below normal"
                     : c == NORMAL_PRIORITY_CLASS       ? "normal"
                     : c == ABOVE_NORMAL_PRIORITY_CLASS ? "above normal"
                     : c == HIGH_PRIORITY_CLASS         ? "high"
                     : c == REALTIME_PRIORITY_CLASS     ? "realtime"
                                                        : "";
  return named(hex(c, 8), name);
}

// Shared by the list of running processes and by the instances of one file, so both tables have
// the same layout. The order must follow process_row.
inline const std::vector<std::string> kProcessColumns = {
    "process_id", "parent_process_id", "thread_count", "base_priority", "usage_count",
    "module_id",  "default_heap_id",   "file_name",    "exe_path"};
// Handles and identifiers of no numeric meaning are shown in hexadecimal, counts and process
// numbers in decimal. base_priority goes through sint because it is signed.
inline std::vector<Cell> process_row(const KorProcessEntry& p) {
  return {num(p.process_id),      num(p.parent_process_id), num(p.thread_count),  sint(p.base_priority),
          num(p.usage_count),     hex(p.module_id),         hex(p.default_heap_id), field_text(p.file_name),
          field_text(p.exe_path)};
}
inline const std::vector<std::string> kModuleColumns = {
    "process_id",   "module_name",   "base_address", "base_size",  "module_handle",
    "global_usage", "process_usage", "module_id",    "process_module", "module_path"};
// Used for the full module list and for the instances of one file. Its ten cells must stay in the
// order of kModuleColumns.
inline std::vector<Cell> module_row(const KorModule32Entry& m) {
  return {num(m.process_id),    field_text(m.module_name), hex(m.base_address), hex(m.base_size),
          hex(m.module_handle), num(m.global_usage),       num(m.process_usage), hex(m.module_id),
          truth(m.process_module), field_text(m.module_path)};
}

// Every process, every module of every process, every thread.
inline std::vector<Table> running_tables(std::size_t max_rows, ErrorText error_text) {
  std::vector<Table> out;
  Table procs{"processes", kProcessColumns, {}, false, 0, {}};
  record_walk<KorProcessEntry>(procs, KorEnumProcesses, KorEndEnumProcesses, process_row, max_rows, error_text);
  out.push_back(std::move(procs));
  Table mods{"modules", kModuleColumns, {}, false, 0, {}};
  record_walk<KorModule32Entry>(mods, KorEnumModules32, KorEndEnumModules32, module_row, max_rows, error_text);
  out.push_back(std::move(mods));
  Table threads{"threads",
                {"owner_process_id", "thread_id", "priority_class", "relative_priority", "base_priority",
                 "priority_level", "usage_count"},
                {}, false, 0, {}};
  record_walk<KorThreadEntry>(
      threads, KorEnumThreads, KorEndEnumThreads,
      [](const KorThreadEntry& t) {
        return std::vector<Cell>{num(t.owner_process_id), num(t.thread_id),      priority_class(t.priority_class),
                                 sint(t.relative_priority), sint(t.base_priority), sint(t.priority_level),
                                 num(t.usage_count)};
      },
      max_rows, error_text);
  out.push_back(std::move(threads));
  return out;
}

// Every instance of the context's file: processes, 32-bit modules, 16-bit tasks
// and the 16-bit module, then what KorIsLoaded says. Each query runs to its end
// (or is ended) before the next: queries of one context share their walks.
inline void where_report(KorContext* ctx, std::size_t max_rows, ErrorText error_text, Report& r) {
  Table procs{"processes", kProcessColumns, {}, false, 0, {}};
  query_walk<KorProcessEntry>(procs, ctx, KorGetProcessInstances, KorEndProcessInstances, process_row, max_rows,
                              error_text);
  Table mods{"modules", kModuleColumns, {}, false, 0, {}};
  query_walk<KorModule32Entry>(mods, ctx, KorGetModule32Instances, KorEndModule32Instances, module_row, max_rows,
                               error_text);
  Table tasks{"tasks", {"task_handle", "parent_handle", "second_owner", "exe_path"}, {}, false, 0, {}};
  query_walk<KorTaskEntry>(
      tasks, ctx, KorGetTaskInstances, KorEndTaskInstances,
      [](const KorTaskEntry& t) {
        return std::vector<Cell>{hex(t.task_handle, 4), hex(t.parent_handle, 4), hex(t.second_owner, 4),
                                 field_text(t.exe_path)};
      },
      max_rows, error_text);
  Table mods16{"modules_16", {"module_handle", "module_name", "module_path"}, {}, false, 0, {}};
  KorModule16Entry m16 = zeroed<KorModule16Entry>();
  // The 16-bit module is a single question and not a walk, so the table has at most one row.
  // Clearing the last error lets walk_failed tell "no such module" from a real failure.
  SetLastError(0);
  if (KorGetModule16Instance(ctx, &m16))
    mods16.rows.push_back({hex(m16.module_handle, 4), field_text(m16.module_name), field_text(m16.module_path)});
  else
    walk_failed(mods16, error_text);

  // Indexed by the kind KorIsLoaded reports: 1 is a process and 4 a 16-bit module. Position 0 has
  // no name.
  static const char* kKinds[] = {"", "process", "32-bit module", "16-bit task", "16-bit module"};
  DWORD kind = 0;
  // FALSE can mean that the file is not loaded or that the question failed. With the last error
  // cleared first, a code that is not 0 afterwards stands for the second case and yields the
  // loaded_error fact.
  SetLastError(0);
  const BOOL loaded = KorIsLoaded(ctx, &kind);
  // Read straight after the call, since building the cells below could change the thread's last
  // error.
  const DWORD e = GetLastError();
  r.facts.push_back({"loaded", truth(loaded)});
  // `kind` is looked at only when the file is loaded; otherwise the fact is left without a value.
  r.facts.push_back({"loaded_as", loaded ? named(num(kind), kind < 5 ? kKinds[kind] : "") : none()});
  if (!loaded && e) r.facts.push_back({"loaded_error", named(num(e), error_text(e))});
  r.tables.push_back(std::move(procs));
  r.tables.push_back(std::move(mods));
  r.tables.push_back(std::move(tasks));
  r.tables.push_back(std::move(mods16));
}

}  // namespace kordump
