// Cells of the file list, drawn from the records on demand.
#include "core/file_list_model.h"

#include "core/entry_text.h"
#include "core/item_sort.h"
#include "platform/shell_types.h"

namespace {
// The store keeps the archive's backslashes between folders; the list shows this platform's '/'.
QString ShownPath(const QString& path) { return QString(path).replace(u'\\', u'/'); }
}  // namespace

FileListModel::FileListModel(QObject* parent) : QAbstractTableModel(parent) {}

// A full reset, because the vector, its length and the parent row may all change together.
void FileListModel::setRows(std::vector<TShellItem*>* items, bool parentRow) {
    beginResetModel();
    items_ = items;
    parentRow_ = parentRow;
    endResetModel();
}

void FileListModel::refreshAll() {
    // Skipped on an empty table, where index(rowCount() - 1, ...) would be invalid; the header is
    // repainted either way.
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1));
    emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

void FileListModel::sortRows(int key, bool descending) {
    if (!items_ || items_->empty()) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // newPosition is indexed by a record's position before the sort and gives its position after
    // it.
    const std::vector<int> newPosition = SortShellItems(*items_, key, descending);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before) {
        const int oldRow = old.row();
        // The parent row stays at row 0, and indexes beyond the rows are passed through unchanged.
        if (isParentRow(oldRow) || oldRow >= rowCount()) {
            after.append(old);
            continue;
        }
        // Example with the parent row shown: old row 3 is record 2; if newPosition[2] is 0, the
        // index moves to row 1.
        const int oldItem = oldRow - (parentRow_ ? 1 : 0);
        after.append(index(rowOfItem(newPosition[size_t(oldItem)]), old.column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void FileListModel::setCabinet(bool cabinet) {
    // No repaint when the flag is unchanged.
    if (cabinet_ == cabinet) return;
    cabinet_ = cabinet;
    refreshAll();
}

void FileListModel::setCaptions(const QStringList& captions) {
    captions_ = captions;
    emit headerDataChanged(Qt::Horizontal, 0, kColumnCount - 1);
}

void FileListModel::setCellTexts(const CellTexts& texts) {
    texts_ = texts;
    refreshAll();
}

TShellItem* FileListModel::itemAt(int row) const {
    if (!items_ || row < 0) return nullptr;
    // With the parent row shown, row 0 maps to -1 and returns null, row 1 to record 0.
    const int index = row - (parentRow_ ? 1 : 0);
    if (index < 0 || index >= int(items_->size())) return nullptr;
    return (*items_)[size_t(index)];
}

int FileListModel::findRowByPrefix(const QString& text, int startRow, bool wrap) const {
    const int rows = rowCount();
    if (rows == 0 || text.isEmpty()) return -1;
    // A start outside the rows falls back to the first row.
    if (startRow < 0 || startRow >= rows) startRow = 0;
    const QString wanted = text.toUpper();
    int row = startRow;
    while (true) {
        // Both sides are upper-cased, so the match ignores case; itemAt returns null for the
        // parent row, so it never matches.
        if (const TShellItem* item = itemAt(row); item && item->Name.toUpper().startsWith(wanted))
            return row;
        ++row;
        if (row >= rows) {
            if (!wrap) return -1;
            row = 0;
        }
        // Example with 5 rows and startRow 3: without wrap rows 3 and 4 are tried; with wrap 3, 4,
        // 0, 1, 2, then the search stops on returning to 3.
        if (row == startRow) return -1;
    }
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return itemCount() + (parentRow_ ? 1 : 0);
}

int FileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QString FileListModel::cellText(int row, int column) const {
    // The parent row shows only ".." and the catalogue's type text.
    if (isParentRow(row)) {
        if (column == colName) return QStringLiteral("..");
        if (column == colType) return texts_.parentType;
        return QString();
    }
    const TShellItem* item = itemAt(row);
    if (!item) return QString();
    // Folder rows show only name, type and path; the size, date and other columns stay empty.
    if (item->isFolderRow()) {
        switch (column) {
        case colName: return item->Name;
        case colType: return item->TypeName;
        case colPath: return ShownPath(item->Path);
        default: return QString();
        }
    }
    switch (column) {
    // A '+' after the name marks an encrypted entry.
    case colName: return item->Encrypted ? item->Name + u'+' : item->Name;
    case colType: return item->TypeName;
    case colDate: return FormatDayCount(item->DateTime);
    case colPacked: return cabinet_ ? QStringLiteral("???") : FormatGrouped(item->PackedSize);
    case colOriginal: return FormatGrouped(item->OriginalSize);
    case colRatio: return cabinet_ ? QStringLiteral("???") : item->Ratio;
    case colAttributes: return FormatAttributes(item->Attributes);
    case colPath: return ShownPath(item->Path);
    case colCrc: return item->Crc;
    case colEncrypted: return item->Encrypted ? texts_.encrypted : texts_.notEncrypted;
    default: return QString();
    }
}

Qt::Alignment FileListModel::columnAlignment(int column) {
    switch (column) {
    // The type column is right-aligned along with the numeric columns.
    case colType: case colPacked: case colOriginal: case colRatio:
        return Qt::AlignRight | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    // Rejects indexes past the current rows or columns.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= kColumnCount) return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return cellText(index.row(), index.column());
    case Qt::DecorationRole:
        if (index.column() != colName) return QVariant();
        if (isParentRow(index.row())) return ShellTypes::Icon(ShellTypes::FolderIcon());
        if (const TShellItem* item = itemAt(index.row())) return ShellTypes::Icon(item->IconIndex);
        return QVariant();
    case Qt::TextAlignmentRole:
        return QVariant(columnAlignment(index.column()));
    default:
        return QVariant();
    }
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return QVariant();
    // Captions shorter than the column count leave the remaining headers empty.
    if (role == Qt::DisplayRole) return section < captions_.size() ? captions_[section] : QString();
    if (role == Qt::TextAlignmentRole) return QVariant(columnAlignment(section));
    return QVariant();
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QModelIndexList FileListModel::match(const QModelIndex& start, int role, const QVariant& value, int hits,
                                     Qt::MatchFlags flags) const {
    const int kind = int(flags & Qt::MatchTypeMask);
    // Display-role searches that start with, match exactly or match a fixed string all go through
    // the prefix search; any other role or kind goes to the base class.
    if (role != Qt::DisplayRole || (kind != Qt::MatchStartsWith && kind != Qt::MatchExactly &&
                                    kind != Qt::MatchFixedString))
        return QAbstractTableModel::match(start, role, value, hits, flags);
    // Returns at most one hit whatever hits asks for; the start's column is kept, or column 0 when
    // start is invalid.
    const int row = findRowByPrefix(value.toString(), start.isValid() ? start.row() : 0, flags & Qt::MatchWrap);
    if (row < 0) return {};
    return {index(row, start.isValid() ? start.column() : 0)};
}
