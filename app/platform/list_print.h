// Printing the shown file list: the table of list_export.h laid out in printer device units, with
// a silver header band on every page, a frame, optional column and row lines, and landscape for
// a list wider than a portrait page (the printer's orientation is given back afterwards).
// Measures follow a 600 dpi printer's layout (a 200-unit margin is a third of an inch), scaled to
// the printer's resolution.
#pragma once

#include "platform/list_export.h"

class QPrinter;

namespace ListPrint {

// Prints the table; title may be empty. False when painting on the printer could not start.
bool PrintListView(QPrinter& printer, const QString& title, const ListExport::Table& table, bool columnLines,
                   bool rowLines);

}  // namespace ListPrint
