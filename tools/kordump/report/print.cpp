/*
 * Turns a report into aligned text or one JSON object, appended to the caller's string. A table's
 * rows come packed from Rows or, where `made` is set, from its RowMaker, which either writes them
 * itself or hands over the cells row by row. Packed rows and handed-over cells end in the same two
 * templates, so they look alike. Rows go through a Writer that may be drained after each one, so
 * no position in the string may be kept from row to row.
 */
#include "tools/kordump/report/print.h"

#include <algorithm>
#include <span>

namespace kordump {

namespace {
// A row's line (see text_line) from any range of cells.
template <class Cells>
void line_of(Writer& w, const Cells& cells, const std::size_t* widths, std::size_t ncol) {
  const std::size_t start = w.at();
  w.put("   ");
  std::size_t c = 0;
  for (const CellView& v : cells) {
    if (c == ncol) break;
    w.put(' ');
    const std::size_t before = w.at();
    shown_to(w, v);
    // The width must be at least what shown_to has just written: the subtraction is unsigned and
    // would wrap to a huge fill. The last column needs no padding, as nothing follows it.
    if (c + 1 < ncol) w.fill(widths[c] - (w.at() - before), ' ');
    ++c;
  }
  // A line ends where its last text does: empty cells at the end leave no
  // blanks, and a short row's missing cells are empty ones.
  w.trim_blanks(start);
  w.put('\n');
}
template <class Cells>
void object_of(Writer& w, const Cells& cells, const std::vector<std::string>& columns, const std::string* quoted,
               bool& first) {
  // The comma goes before a row, not after it, so the last one leaves none behind. The caller
  // keeps `first` across all rows of a table.
  w.put(first ? "\n    {" : ",\n    {");
  first = false;
  std::size_t c = 0;
  for (const CellView& v : cells) {
    // Cells past the last column have no key and are left out; a short row simply lacks its later
    // keys.
    if (c == columns.size()) break;
    if (c) w.put(", ");
    json_field(w, columns[c], v, &quoted[c]);
    ++c;
  }
  w.put('}');
}
}  // namespace

void text_line(Writer& w, const CellView* cells, std::size_t n, const std::size_t* widths, std::size_t ncol) {
  line_of(w, std::span<const CellView>(cells, n), widths, ncol);
}

void json_object(Writer& w, const CellView* cells, std::size_t n, const std::vector<std::string>& columns,
                 const std::string* quoted, bool& first) {
  object_of(w, std::span<const CellView>(cells, n), columns, quoted, first);
}

// A table's lines: the column names, then a line per row, each column as wide
// as its widest cell. Every cell is measured (as it was added, or here), then
// shown into its line, so no table-sized copy is made.
void print_rows(std::string& o, const Table& t, const Drain* drain) {
  const std::size_t ncol = t.columns.size();
  std::vector<std::size_t> widths(ncol);
  // The column name sets the least width: under "size" (4) a cell 1048576 makes the column 7 wide,
  // and the name gets three blanks.
  for (std::size_t c = 0; c < ncol; ++c) widths[c] = t.columns[c].size();
  if (t.made || t.rows.measured()) {
    const std::vector<std::uint32_t>& measured = t.made ? t.made->widths() : t.rows.widths();
    // The measured widths reach only as far as the longest row, so they can be fewer than the
    // columns, or more.
    for (std::size_t c = 0; c < ncol && c < measured.size(); ++c) widths[c] = std::max<std::size_t>(widths[c], measured[c]);
  } else {
    for (const RowView row : t.rows) {
      std::size_t c = 0;
      for (const CellView& v : row) {
        if (c == ncol) break;
        // A Counter adds up lengths without storing text, and running the same shown_to as the
        // printing pass makes both agree.
        Counter size;
        shown_to(size, v);
        if (size.n > widths[c]) widths[c] = size.n;
        ++c;
      }
    }
  }
  Writer w(o);
  std::vector<CellView> names;
  for (const std::string& c : t.columns) names.push_back(text_view(c));
  text_line(w, names.data(), names.size(), widths.data(), ncol);
  if (t.made) {
    // On false each() writes every row, so a maker that declines must not have written rows
    // already.
    if (!t.made->text_lines(w, widths.data(), ncol, drain))
      t.made->each([&](const CellView* cells, std::size_t n) {
        text_line(w, cells, n, widths.data(), ncol);
        w.drain_if(drain);
      });
    return;
  }
  for (const RowView row : t.rows) {
    line_of(w, row, widths.data(), ncol);
    w.drain_if(drain);
  }
}

void print_text(std::string& o, const Report& r, const Drain* drain) {
  plain(o, r.file);
  o += '\n';
  std::size_t w = 0;
  // With the keys "size" and "virtual_size" w is 12, so "size" is followed by 12 - 4 + 2 = 10
  // blanks and both values start in one column.
  for (const Field& f : r.facts) w = f.key.size() > w ? f.key.size() : w;
  for (const Field& f : r.facts) {
    o += "  " + label(f.key) + std::string(w - f.key.size() + 2, ' ');
    o += shown(f.value) + '\n';
  }
  auto group = [&](const Group& g) {
    o += "\n  " + label(g.key) + '\n';
    std::size_t gw = 0;
    for (const Field& f : g.fields) gw = f.key.size() > gw ? f.key.size() : gw;
    for (const Field& f : g.fields) o += "    " + label(f.key) + std::string(gw - f.key.size() + 2, ' ') + shown(f.value) + '\n';
  };
  for (const Group& g : r.groups) group(g);
  for (const Table& t : r.tables) {
    // Where rows fold runs, `count` holds the records they stand for; at -1 the heading counts the
    // rows.
    o += "\n  " + label(t.key) + " (" + std::to_string(t.count >= 0 ? static_cast<std::size_t>(t.count) : t.size()) +
         (t.cut ? " shown" : "") + ")\n";
    // A walk that failed before its first record still prints its column names and the error.
    if (t.empty() && !t.error) continue;
    print_rows(o, t, drain);
    if (t.error) o += "    (walk ended early: error " + error_code(t.error) + ": " + t.error_text + ")\n";
    if (t.cut) o += "    (stopped after " + std::to_string(t.size()) + " records: --max=N to change)\n";
  }
  for (const Group& g : r.closing) group(g);
  o += '\n';
}

// One table as `"key": {"rows": [...], "cut": bool, "error": null or {...}}`.
void json_table(std::string& o, const Table& t, const Drain* drain) {
  json_string(o, t.key);
  o += ": {\"rows\": [";
  // Each key is escaped and quoted once per table, not once per row; json_field then copies it
  // whole.
  std::vector<std::string> quoted(t.columns.size());
  for (std::size_t c = 0; c < t.columns.size(); ++c) {
    json_string(quoted[c], t.columns[c]);
    quoted[c] += ": ";
  }
  {
    // The Writer lives only in this block, so it is gone before `o` is appended to directly again.
    Writer w(o);
    bool first = true;
    if (t.made) {
      if (!t.made->json_objects(w, t.columns, quoted.data(), first, drain))
        t.made->each([&](const CellView* cells, std::size_t n) {
          json_object(w, cells, n, t.columns, quoted.data(), first);
          w.drain_if(drain);
        });
    } else {
      for (const RowView row : t.rows) {
        object_of(w, row, t.columns, quoted.data(), first);
        w.drain_if(drain);
      }
    }
  }
  // Without rows the bracket closes at once, giving "[]".
  o += t.empty() ? "]" : "\n  ]";
  o += ", \"cut\": ";
  o += t.cut ? "true" : "false";
  o += ", \"error\": ";
  if (t.error) {
    o += "{\"code\": " + std::to_string(t.error) + ", \"message\": ";
    json_string(o, t.error_text);
    o += '}';
  } else {
    o += "null";
  }
  o += '}';
}

// Tables that belong to no file (the registry, the running system) as one object.
void print_json_tables(std::string& o, const std::string& key, const std::vector<Table>& tables) {
  json_string(o, key);
  o += ": {";
  for (std::size_t i = 0; i < tables.size(); ++i) {
    o += i ? ",\n  " : "\n  ";
    json_table(o, tables[i]);
  }
  o += '}';
}

void print_json(std::string& o, const Report& r, const Drain* drain) {
  o += "{\"file\": ";
  json_string(o, r.file);
  if (r.error) {
    o += ", \"error\": {\"code\": " + std::to_string(r.error) + ", \"message\": ";
    json_string(o, r.message);
    // Closes the error object and the report: a file that could not be inspected has no other
    // keys.
    o += "}}";
    return;
  }
  for (const Field& f : r.facts) {
    o += ", ";
    json_field(o, f.key, f.value);
  }
  // In JSON the closing groups come before the tables, unlike in the text. Pointers spare copying
  // the groups.
  std::vector<const Group*> groups;
  for (const Group& g : r.groups) groups.push_back(&g);
  for (const Group& g : r.closing) groups.push_back(&g);
  for (const Group* gp : groups) {
    const Group& g = *gp;
    o += ",\n  ";
    json_string(o, g.key);
    o += ": {";
    for (std::size_t i = 0; i < g.fields.size(); ++i) {
      if (i) o += ", ";
      json_field(o, g.fields[i].key, g.fields[i].value);
    }
    o += '}';
  }
  for (const Table& t : r.tables) {
    o += ",\n  ";
    json_table(o, t, drain);
  }
  o += '}';
}

}  // namespace kordump
