// Grid lines under and beside each cell.
#include "core/grid_delegate.h"

#include <QPainter>

// The base class paints the cell first; the lines then go along its bottom and right edges, and
// save/restore keeps the pen from reaching later painting.
void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    if (!gridLines_) return;
    painter->save();
    painter->setPen(option.palette.color(QPalette::Mid));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
    painter->restore();
}
