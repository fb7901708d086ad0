// The page layout: column widths from the widest caption or cell plus one "N", the columns
// centred on the page when there is room, the header band and frame on each page.
#include "platform/list_print.h"

#include <QFontMetrics>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

namespace ListPrint {
namespace {

// Holds every measure in printer device pixels. Measure must run before Place and Print, and Place
// only once, because it shifts the stored positions in place.
class Layout {
public:
    Layout(QPrinter& printer, QPainter& painter, const QString& title, const ListExport::Table& table, bool columnLines,
           bool rowLines)
        : printer_(printer), painter_(painter), title_(title), table_(table), columnLines_(columnLines),
          rowLines_(rowLines) {}

    void Measure() {
        const QFontMetrics metrics(painter_.font(), &printer_);
        // The margin is 200 units at 600 dpi, 100 at 300 dpi, and never below 1.
        unit_ = qMax(1, printer_.resolution() * 200 / 600);
        w_ = metrics.horizontalAdvance(QLatin1Char('N'));
        h_ = metrics.height();
        // g_ is a fifth of a line height, the gap used around the header band and row lines. For
        // example, h_ 50 gives g_ 10.
        g_ = h_ / 5;
        // positions_ holds each column's left edge, starting at the margin. For example, with
        // margin 100, text widths 300 and 200 and an N of 40, positions are 100 and 440, and
        // right_ is 680.
        int position = unit_;
        for (int c = 0; c < table_.captions.size(); ++c) {
            int width = metrics.horizontalAdvance(table_.captions[c]);
            for (const QStringList& row : table_.rows) width = qMax(width, metrics.horizontalAdvance(row.value(c)));
            positions_ << position;
            position += width + w_;
        }
        right_ = position;
    }

    int Right() const { return right_; }

    void Place(int pageWidth) {
        // room is the width left after the table and both margins, and half of it moves the table
        // right. For example, a page of 2000 with right_ 680 and unit_ 100 gives room 1220 and
        // shift 610, so left_ is 710 and right_ is 1290. A table too wide for the page is not
        // shifted.
        const int room = pageWidth - right_ - unit_;
        const int shift = room > 0 ? room / 2 : 0;
        for (int& p : positions_) p += shift;
        left_ = unit_ + shift;
        right_ += shift;
    }

    void Print() {
        const int pageHeight = printer_.pageLayout().paintRectPixels(printer_.resolution()).height();
        PageHead();
        for (int r = 0; r < table_.rows.size(); ++r) {
            Cells(table_.rows[r], y_);
            y_ += h_;
            // A line is drawn under every row but the last, with a gap below it. The last row is
            // closed by the frame instead.
            if (rowLines_ && r + 1 < table_.rows.size()) {
                painter_.setPen(Qt::black);
                painter_.drawLine(left_, y_, right_, y_);
                y_ += g_;
            }
            // A new page starts once y_ passes the bottom margin, but never after the last row, so
            // no empty page is printed.
            if (y_ > pageHeight - unit_ && r + 1 < table_.rows.size()) {
                PageFoot();
                PageHead();
            }
        }
        PageFoot();
    }

private:
    // page_ counts pages, and newPage is called only from the second page on, since begin()
    // already opened the first.
    void PageHead() {
        ++page_;
        y_ = unit_;
        if (page_ > 1) printer_.newPage();
        painter_.setBrush(Qt::white);
        painter_.setPen(Qt::black);
        if (!title_.isEmpty()) {
            // Later pages add their page number in parentheses after the title.
            const QString text = page_ > 1 ? QStringLiteral("%1 (%2)").arg(title_).arg(page_) : title_;
            painter_.drawText(QRect(left_, y_, right_ - left_, h_), Qt::AlignHCenter | Qt::AlignTop, text);
            y_ += h_ + g_;
        }
        top_ = y_;
        // The band is one line plus two gaps high, and the captions sit one gap below its top.
        // Cells sets a black pen itself, so the captions print black on the silver band.
        painter_.fillRect(QRect(QPoint(left_, top_), QPoint(right_, top_ + h_ + 2 * g_)), QColor(0xC0, 0xC0, 0xC0));
        painter_.setPen(QColor(0xC0, 0xC0, 0xC0));
        Cells(table_.captions, top_ + g_);
        y_ = top_ + g_ + h_ + 2 * g_;
        painter_.setBrush(Qt::white);
    }

    void PageFoot() {
        // The frame runs from the band's top to one gap below the last row. Column lines start at
        // the second column, because the frame already draws the first column's left edge.
        const int bottom = y_ + g_;
        painter_.setPen(Qt::black);
        painter_.setBrush(Qt::NoBrush);
        painter_.drawRect(QRect(QPoint(left_, top_), QPoint(right_, bottom)));
        if (columnLines_)
            for (int c = 1; c < positions_.size(); ++c) painter_.drawLine(positions_[c], top_, positions_[c], bottom);
    }

    void Cells(const QStringList& cells, int y) {
        painter_.setPen(Qt::black);
        for (int c = 0; c < positions_.size(); ++c) {
            const int next = c + 1 < positions_.size() ? positions_[c + 1] : right_;
            // A column is its widest text plus one "N": left-aligned text starts one "N" in,
            // right-aligned text ends one "N" before the next column, so either fits whole.
            const bool right = table_.rightAligned[c];
            const QRect box(right ? positions_[c] : positions_[c] + w_, y, next - positions_[c] - w_, h_);
            painter_.drawText(box, (right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop, cells.value(c));
        }
    }

    QPrinter& printer_;
    QPainter& painter_;
    const QString title_;
    const ListExport::Table& table_;
    const bool columnLines_, rowLines_;
    // unit_ starts at 200 but is always replaced by Measure.
    int unit_ = 200, w_ = 0, h_ = 0, g_ = 0, left_ = 0, right_ = 0, top_ = 0, y_ = 0, page_ = 0;
    QList<int> positions_;
};

}  // namespace

bool PrintListView(QPrinter& printer, const QString& title, const ListExport::Table& table, bool columnLines,
                   bool rowLines) {
    // The orientation is remembered so it can be put back on every return.
    const QPageLayout::Orientation remembered = printer.pageLayout().orientation();
    // Measured before the job starts, so that the orientation can still change.
    QFont font;
    font.setPointSize(10);
    int right = 0;
    {
        // A 1×1 image given the printer's resolution (dots per metre = dpi / 0.0254) lets fonts be
        // measured at print scale before begin() starts the job, while the orientation can still
        // change.
        QImage scratch(1, 1, QImage::Format_RGB32);
        scratch.setDotsPerMeterX(int(printer.resolution() / 0.0254));
        scratch.setDotsPerMeterY(int(printer.resolution() / 0.0254));
        QPainter probe(&scratch);
        probe.setFont(font);
        Layout layout(printer, probe, title, table, columnLines, rowLines);
        layout.Measure();
        right = layout.Right();
    }
    // This is the same margin that Measure computes. Landscape is chosen when the table's right
    // edge is greater than the printable width minus one margin, and the printer is not already
    // landscape.
    const int unit = qMax(1, printer.resolution() * 200 / 600);
    const int portraitWidth = printer.pageLayout().paintRectPixels(printer.resolution()).width();
    if (portraitWidth - unit < right && remembered != QPageLayout::Landscape)
        printer.setPageOrientation(QPageLayout::Landscape);

    QPainter painter;
    if (!painter.begin(&printer)) {
        printer.setPageOrientation(remembered);
        return false;
    }
    painter.setFont(font);
    // The table is measured again with the real painter, so positions match the device actually
    // printed on.
    Layout layout(printer, painter, title, table, columnLines, rowLines);
    layout.Measure();
    layout.Place(printer.pageLayout().paintRectPixels(printer.resolution()).width());
    layout.Print();
    painter.setBrush(Qt::white);
    painter.setPen(Qt::black);
    painter.end();
    printer.setPageOrientation(remembered);
    return true;
}

}  // namespace ListPrint
