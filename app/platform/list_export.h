// The shown file list as a table, and that table written as text, CSV or HTML. The table holds
// the columns the list shows (width above 0), in the list's order and with its captions, and one
// row per shown record (never the parent row ".."); a folder row carries only its name and type.
//
// Files are UTF-8 with "\r\n" line ends, replacing an existing file. The text file aligns its
// columns by display width (a CJK character takes two columns, as it took two bytes in the
// code page the layout was made for). CSV follows RFC 4180 (every cell quoted, quotation marks
// doubled; each cell is followed by a comma, so a line ends with one), and a cell that a
// spreadsheet would read as a formula (leading = + - @, tab or carriage return) gets a leading
// apostrophe. HTML keeps its fixed lines; captions and cells are HTML-escaped, and the file
// starts with a byte-order mark so that browsers read it as UTF-8.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class FileListModel;

namespace ListExport {

struct Table {
    QStringList captions;     // of the included columns
    QList<bool> rightAligned; // per included column
    QList<QStringList> rows;  // the included cells of each row
};

// The table of what the list shows; columnWidth gives a column's current width (0: hidden).
Table TableFromList(const FileListModel& model, const std::function<int(int column)>& columnWidth);

QByteArray TextFile(const Table& table);
QByteArray CsvFile(const Table& table);
QByteArray HtmlFile(const Table& table);

// Display columns of a text in a fixed-width font.
int DisplayWidth(const QString& text);

enum class Format { Text, Csv, Html };
// Writes the file; false with a reason when the path is empty or the file cannot be written.
bool Export(const Table& table, Format format, const QString& path, QString* error);

}  // namespace ListExport
