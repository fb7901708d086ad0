// The three writers of the file list.
#include "platform/list_export.h"

#include "core/file_list_model.h"

#include <QSaveFile>

namespace ListExport {
namespace {

const QByteArray kLineEnd = "\r\n";

// These are the code point ranges counted as two columns, including the supplementary ideograph
// planes from 0x20000. Every other character counts as one.
bool IsWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
           (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Padding goes by display width, not character count. A text already wider than width gets no
// blanks (qMax) and is not cut.
QString Padded(const QString& text, int width, bool right) {
    const QString blanks(qMax(0, width - DisplayWidth(text)), u' ');
    return right ? blanks + text : text + blanks;
}

// The apostrophe goes in before quotes are doubled, and each cell carries its own trailing comma.
// For example, =SUM(A1) becomes "'=SUM(A1)", and a"b becomes "a""b",.
QString CsvCell(QString cell) {
    if (!cell.isEmpty() && QStringLiteral("=+-@\t\r").contains(cell.front())) cell.prepend(u'\'');
    cell.replace(u'"', QStringLiteral("\"\""));
    return u'"' + cell + QStringLiteral("\",");
}

// toHtmlEscaped covers <, >, & and the double quote. The single quote is added here as well.
QString HtmlEscaped(const QString& text) { return text.toHtmlEscaped().replace(u'\'', QStringLiteral("&#39;")); }

}  // namespace

int DisplayWidth(const QString& text) {
    int width = 0;
    // Width is counted over UCS-4, so a character stored as a surrogate pair is counted once, as
    // two columns.
    for (char32_t c : text.toUcs4()) width += IsWide(c) ? 2 : 1;
    return width;
}

Table TableFromList(const FileListModel& model, const std::function<int(int column)>& columnWidth) {
    Table table;
    QList<int> columns;
    // Columns 0 to 8; the encrypted column is never written.
    for (int column = 0; column < FileListModel::colEncrypted; ++column) {
        if (columnWidth(column) <= 0) continue;
        columns << column;
        table.captions << model.headerData(column, Qt::Horizontal).toString();
        table.rightAligned << bool(FileListModel::columnAlignment(column) & Qt::AlignRight);
    }
    for (int row = 0; row < model.rowCount(); ++row) {
        const TShellItem* item = model.itemAt(row);
        // itemAt gives null for the parent row.
        if (!item) continue;  // the parent row
        QStringList cells;
        for (int column : columns) {
            // The name comes from the item itself, not cellText. In folder rows every column
            // except name and type gets an empty string, so each row keeps one cell per included
            // column.
            if (column == FileListModel::colName)
                cells << item->Name;
            else if (item->isFolderRow() && column != FileListModel::colType)
                cells << QString();
            else
                cells << model.cellText(row, column);
        }
        table.rows << cells;
    }
    return table;
}

QByteArray TextFile(const Table& table) {
    QList<int> widths;
    // A column's width is the widest of its caption and its cells. value(c) gives an empty text
    // for a row shorter than the captions.
    for (int c = 0; c < table.captions.size(); ++c) {
        int width = DisplayWidth(table.captions[c]);
        for (const QStringList& row : table.rows) width = qMax(width, DisplayWidth(row.value(c)));
        widths << width;
    }
    const auto line = [&](const QStringList& cells) {
        QString text;
        for (int c = 0; c < widths.size(); ++c) text += Padded(cells.value(c), widths[c], table.rightAligned[c]) + QStringLiteral("  ");
        return text.toUtf8() + kLineEnd;
    };
    QByteArray out = line(table.captions);
    for (const QStringList& row : table.rows) out += line(row);
    return out;
}

QByteArray CsvFile(const Table& table) {
    const auto line = [](const QStringList& cells) {
        QString text;
        for (const QString& cell : cells) text += CsvCell(cell);
        return text.toUtf8() + kLineEnd;
    };
    QByteArray out = line(table.captions);
    for (const QStringList& row : table.rows) out += line(row);
    return out;
}

QByteArray HtmlFile(const Table& table) {
    // These are the UTF-8 byte-order mark bytes.
    QByteArray out = "\xEF\xBB\xBF";
    const auto put = [&out](const QString& line) { out += line.toUtf8() + kLineEnd; };
    put(QStringLiteral("<html>"));
    put(QStringLiteral("<head><Title>内部文件相关信息</Title></head>"));
    put(QStringLiteral("<Body bgcolor=\"white\">"));
    put(QStringLiteral("<TABLE CELLSPACING=\"1\"  WIDTH=100% BORDER=1>"));
    const auto row = [&](const QStringList& cells) {
        put(QStringLiteral("<tr>"));
        for (int c = 0; c < table.captions.size(); ++c) {
            // Each opening tag, cell text and closing tag goes on its own line.
            put(table.rightAligned[c] ? QStringLiteral("<td align=right >") : QStringLiteral("<td align=left >"));
            put(HtmlEscaped(cells.value(c)));
            put(QStringLiteral("<br></td>"));
        }
        put(QStringLiteral("</tr>"));
    };
    row(table.captions);
    for (const QStringList& cells : table.rows) row(cells);
    put(QStringLiteral("</BODY></HTML>"));
    return out;
}

bool Export(const Table& table, Format format, const QString& path, QString* error) {
    if (path.isEmpty()) {
        if (error) error->clear();
        return false;
    }
    // The whole file is built in memory before the target is opened.
    const QByteArray bytes = format == Format::Text ? TextFile(table) : format == Format::Csv ? CsvFile(table) : HtmlFile(table);
    QSaveFile file(path);
    // QSaveFile writes to a temporary and replaces the path only on commit, after every write has
    // succeeded. A failed export therefore leaves an existing file as it was. An empty path gives
    // false with an empty reason.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error) *error = file.errorString();
        return false;
    }
    return true;
}

}  // namespace ListExport
