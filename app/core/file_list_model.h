// The file list as a virtual table: rows are drawn on demand from the records the window shows
// (borrowed, never copied), with an optional parent row ".." on top. Cell texts are formatted
// here and nowhere else; the model holds no per-row objects.
#pragma once

#include "core/shell_item.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

class FileListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumnCount = 10;
    enum Column { colName, colType, colDate, colPacked, colOriginal, colRatio, colAttributes, colPath, colCrc, colEncrypted };

    // Texts of the catalogue the cells use.
    struct CellTexts {
        QString encrypted;     // M07
        QString notEncrypted;  // M08
        QString parentType;    // M56
    };

    explicit FileListModel(QObject* parent = nullptr);

    // Shows `items` (borrowed; the caller keeps it alive, changes it only through this
    // model or announces the change with setRows), with the parent row on top when parentRow is set. Resets the model.
    void setRows(std::vector<TShellItem*>* items, bool parentRow);
    // The caller changed the records' texts in place (type names, captions): repaint everything.
    void refreshAll();
    // Sorts the shown records and carries the selection and current row along with them.
    void sortRows(int key, bool descending);

    void setCabinet(bool cabinet);  // sizes of a Cabinet are shown as "???"
    void setCaptions(const QStringList& captions);
    void setCellTexts(const CellTexts& texts);
    const CellTexts& cellTexts() const { return texts_; }

    bool parentRowShown() const { return parentRow_; }
    bool isParentRow(int row) const { return parentRow_ && row == 0; }
    // The record of a row, or null for the parent row and rows out of range.
    TShellItem* itemAt(int row) const;
    // The row that shows record number index of the shown records.
    int rowOfItem(int index) const { return index + (parentRow_ ? 1 : 0); }
    int itemCount() const { return items_ ? int(items_->size()) : 0; }

    // Type-ahead: the first row from startRow on (wrapping past the end when wrap is set, and
    // stopping when startRow comes round again) whose name begins with text, ignoring case. The
    // parent row never matches. -1 when none does.
    int findRowByPrefix(const QString& text, int startRow, bool wrap) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits = 1,
                          Qt::MatchFlags flags = Qt::MatchFlags(Qt::MatchStartsWith | Qt::MatchWrap)) const override;

    // The text of one cell, as drawn.
    QString cellText(int row, int column) const;
    static Qt::Alignment columnAlignment(int column);

private:
    std::vector<TShellItem*>* items_ = nullptr;
    bool parentRow_ = false;
    bool cabinet_ = false;
    QStringList captions_;
    CellTexts texts_;
};
