// kordump's model of what it prints: typed cells, groups of named fields and
// tables of records, written either as aligned text or as JSON. Portable: the
// decoders beside it and their native tests use it too. The parts are in
// report/ (built as the kordump_report library):
//   text.h    texts to UTF-8, and the scans for bytes that need an escape
//   cell.h    cells, fields, groups, and the view of a cell the printers take
//   sink.h    where printed text goes
//   format.h  a cell's text and JSON forms
//   rows.h    a table's packed rows, tables and reports
//   print.h   the text and JSON printers
#pragma once
#include "tools/kordump/report/cell.h"
#include "tools/kordump/report/format.h"
#include "tools/kordump/report/print.h"
#include "tools/kordump/report/rows.h"
#include "tools/kordump/report/sink.h"
#include "tools/kordump/report/text.h"
