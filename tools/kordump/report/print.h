// The two printers of a report: aligned text and JSON.
#pragma once
#include <string>
#include <vector>

#include "tools/kordump/report/rows.h"
#include "tools/kordump/report/sink.h"

namespace kordump {

// Version of the JSON layout; raised whenever a key changes meaning or goes away.
inline constexpr int kSchemaVersion = 1;

// A table's lines: the column names, then a line per row, each column as wide
// as its widest cell. `drain` (may be null) takes the text in blocks as it grows.
void print_rows(std::string& o, const Table& t, const Drain* drain);
// A file's report as text: its facts, groups, tables, then its closing groups.
void print_text(std::string& o, const Report& r, const Drain* drain = nullptr);
// One table as `"key": {"rows": [...], "cut": bool, "error": null or {...}}`.
void json_table(std::string& o, const Table& t, const Drain* drain = nullptr);
// Tables that belong to no file (the registry, the running system) as one object.
void print_json_tables(std::string& o, const std::string& key, const std::vector<Table>& tables);
// A file's report as one JSON object.
void print_json(std::string& o, const Report& r, const Drain* drain = nullptr);

}  // namespace kordump
