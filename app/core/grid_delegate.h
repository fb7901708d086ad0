// Draws the list's cells, with light grid lines between rows and columns when the "GridLines"
// setting asks for them (a tree view has none of its own).
#pragma once

#include <QStyledItemDelegate>

class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    bool gridLines() const { return gridLines_; }
    void setGridLines(bool on) { gridLines_ = on; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool gridLines_ = false;
};
