// The folder tree and the file list: the lazily built tree, which records the list shows for the
// selected node, sorting, the two selection modes, the archive paths of a selection, the status
// bar, the view styles and the folder pane.
#include "core/main_window.h"

#include "core/file_list_view.h"
#include "core/item_sort.h"
#include "core/message_boxes.h"
#include "core/status_text.h"
#include "platform/shell_types.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// A node's state is stored in this role: kRootNode, kAllFilesNode, or a node's index into
// nodeRegistry_.
constexpr int kStateRole = Qt::UserRole;

// A null node reads as 0.
int NodeState(const QTreeWidgetItem* node) { return node ? node->data(0, kStateRole).toInt() : 0; }

QIcon FolderNodeIcon() {
    // Closed when not selected, open when selected.
    QIcon icon = ShellTypes::Icon(ShellTypes::FolderIcon());
    const QIcon open = ShellTypes::Icon(ShellTypes::OpenFolderIcon());
    // The open folder is added in Selected mode at three sizes, so the icon switches when the node
    // is selected.
    for (const QSize& size : {QSize(16, 16), QSize(22, 22), QSize(32, 32)})
        icon.addPixmap(open.pixmap(size), QIcon::Selected);
    return icon;
}

// Sets the busy cursor for its scope and restores it on every exit path, early returns included.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

// ---- Folder tree ----

void TfrmMain::BuildFolderTree(const QString& rootText) {
    // Indices in the tree items point into nodeRegistry_, so the registry is cleared together with
    // the tree. Only the first level is built here; deeper levels come from ExpandFolderNode.
    nodeRegistry_.clear();
    const QIcon folderIcon = FolderNodeIcon();
    WaitCursor wait;
    // The tree's selection handler would show each intermediate state; the caller shows the
    // root folder once the tree is complete.
    const QSignalBlocker blocker(TreeView1);
    TreeView1->setUpdatesEnabled(false);
    TreeView1->clear();

    auto* root = new QTreeWidgetItem(TreeView1, {rootText});
    root->setData(0, kStateRole, kRootNode);
    root->setIcon(0, folderIcon);
    auto* allFiles = new QTreeWidgetItem(root, {u'<' + Msg("M46") + u'>'});
    allFiles->setData(0, kStateRole, kAllFilesNode);
    allFiles->setIcon(0, folderIcon);

    for (TNodeItem node : FolderChildren(store_.FolderPaths, QString())) {
        // Each node's Index equals its position in the registry, which is what its tree item
        // stores as its state.
        node.Index = int(nodeRegistry_.size());
        nodeRegistry_.push_back(std::move(node));
    }
    for (const TNodeItem& node : nodeRegistry_) {
        // First-level folders are those whose ParentPath is empty or a single backslash.
        if (!node.ParentPath.isEmpty() && node.ParentPath != QLatin1String("\\")) continue;
        auto* item = new QTreeWidgetItem(root, {node.Name});
        item->setData(0, kStateRole, node.Index);
        item->setIcon(0, folderIcon);
        // The expand mark comes from HasChildren, so it shows before any child item exists.
        item->setChildIndicatorPolicy(node.HasChildren ? QTreeWidgetItem::ShowIndicator
                                                       : QTreeWidgetItem::DontShowIndicator);
    }
    TreeView1->setCurrentItem(root);
    if (root->childCount() > 0) root->setExpanded(true);
    TreeView1->setUpdatesEnabled(true);
}

void TfrmMain::ExpandFolderNode(QTreeWidgetItem* node) {
    // A node is filled only once, while it has no children. A state that is not a registry index
    // returns.
    if (!node || node->childCount() > 0) return;
    const int state = NodeState(node);
    if (state < 0 || size_t(state) >= nodeRegistry_.size()) return;
    WaitCursor wait;
    const QString full = NodeFullPath(nodeRegistry_[size_t(state)]);
    // Only entries appended by this call are considered for the new child items.
    const size_t firstNew = nodeRegistry_.size();
    for (TNodeItem child : FolderChildren(store_.FolderPaths, full)) {
        child.Index = int(nodeRegistry_.size());
        nodeRegistry_.push_back(std::move(child));
    }
    const QIcon folderIcon = FolderNodeIcon();
    for (size_t i = firstNew; i < nodeRegistry_.size(); ++i) {
        const TNodeItem& child = nodeRegistry_[i];
        // Only direct children of this folder get items.
        if (child.ParentPath != full) continue;
        auto* item = new QTreeWidgetItem(node, {child.Name});
        item->setData(0, kStateRole, child.Index);
        item->setIcon(0, folderIcon);
        item->setChildIndicatorPolicy(child.HasChildren ? QTreeWidgetItem::ShowIndicator
                                                        : QTreeWidgetItem::DontShowIndicator);
    }
    // If nothing was attached, the expand mark is removed, so the node no longer offers expansion.
    if (node->childCount() == 0) node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

bool TfrmMain::TopItem() const {
    // The selected node (while the selection changes, the current item may still be the old one).
    const QList<QTreeWidgetItem*> selected = TreeView1->selectedItems();
    const QTreeWidgetItem* node = selected.isEmpty() ? nullptr : selected.first();
    if (!node) return false;
    const int state = NodeState(node);
    // True only for a registry folder node, not the root or the all-files node. This decides
    // whether the list shows its parent row.
    return state != kRootNode && state != kAllFilesNode && node->parent() != nullptr;
}

void TfrmMain::TreeView1Change() {
    // The list's own selection becomes the source again.
    selectionInItems_ = false;
    parentRowShown_ = TopItem();
    const QList<QTreeWidgetItem*> selected = TreeView1->selectedItems();
    if (selected.isEmpty()) return;
    const int state = NodeState(selected.first());
    // The folder already shown is not rebuilt. Setting shownFolderIndex_ to a value no node
    // carries, as DeleteCommand does, forces the next call to rebuild.
    if (state == shownFolderIndex_) return;
    {
        // The wait cursor is scoped to the rebuild only, so it is gone before the status bar
        // updates.
        WaitCursor wait;
        if (state == kAllFilesNode)
            ShowFolder(QString(), true);
        else if (state == kRootNode)
            ShowFolder(QString(), false);
        else
            ShowFolder(NodeFolderPath(nodeRegistry_, state), false);
    }
    shownFolderIndex_ = state;
    UpdateStatusBar();
}

void TfrmMain::ShowListRows() {
    // The root folder, as selecting the root node shows it.
    selectionInItems_ = false;
    parentRowShown_ = false;
    ShowFolder(QString(), false);
    shownFolderIndex_ = kRootNode;
}

// ---- File list ----

void TfrmMain::ShowFolder(const QString& path, bool allFiles) {
    // The model lets go of ViewItems before the vector is cleared and refilled.
    listModel_->setRows(nullptr, false);
    store_.clearView();
    if (allFiles) {
        for (TShellItem& item : store_.AllItems) store_.ViewItems.push_back(&item);
    } else {
        const int folderIcon = ShellTypes::FolderIcon();
        const QString folderType = Msg("M57");
        // Subfolders come first, as made-up rows typed with the folder text Msg("M57"). ShowFolder
        // and UpdateStatusBar both rely on that text to tell folders from files.
        for (const TNodeItem& child : FolderChildren(store_.FolderPaths, path)) {
            TShellItem row;
            row.Name = child.Name;
            row.TypeName = folderType;
            row.Attributes = QStringLiteral("dir");
            row.Path = child.ParentPath;
            row.IconIndex = folderIcon;
            store_.ViewItems.push_back(store_.addFolderRow(std::move(row)));
        }
        // A record matches with or without a leading backslash: for path "a\\", both "a\\" and
        // "\\a\\" match.
        const QString rooted = u'\\' + path;
        for (TShellItem& item : store_.AllItems)
            if (item.Path == path || item.Path == rooted) store_.ViewItems.push_back(&item);
    }
    parentRowShown_ = TopItem();
    // Whether packed sizes are unknown is derived as if the archive were not own-format.
    // Own-format archives never get this mode.
    listModel_->setCabinet(!ownFormatOpen_ && DeriveCommandState(false, caps_).packedSizesUnknown);
    listModel_->setRows(&store_.ViewItems, parentRowShown_);
    SortItems();
    listModel_->setCellTexts({Msg("M07"), Msg("M08"), Msg("M56")});
}

void TfrmMain::SortItems() {
    // Type information is resolved for every shown record before any ordering, since a sort may
    // need it.
    if (!store_.ViewItems.empty()) typeCache_.ResolveTypeInfo(store_.ViewItems, 0, int(store_.ViewItems.size()) - 1);
    // When the model holds all the records, it sorts its rows, with syncingSelection_ set for the
    // move. The records' flags are then shown again if the selection lives in them. Otherwise the
    // vector itself is sorted.
    if (listModel_->itemCount() == int(store_.ViewItems.size()) && listModel_->itemCount() > 0) {
        syncingSelection_ = true;
        listModel_->sortRows(sortKey_, sortDescending_);
        syncingSelection_ = false;
        if (selectionInItems_) SyncViewSelectionFromItems();
    } else {
        SortShellItems(store_.ViewItems, sortKey_, sortDescending_);
    }
    listView_->viewport()->update();
}

void TfrmMain::SetSortKey(int key) {
    // A new key sorts ascending, and the same key again flips the direction. Example: column 2
    // clicked twice gives ascending, then descending. Keys outside [0, kSortKeyCount) are ignored.
    if (key < 0 || key >= kSortKeyCount) return;
    if (key != sortKey_)
        sortDescending_ = false;
    else
        sortDescending_ = !sortDescending_;
    WaitCursor wait;
    sortKey_ = key;
    SortItems();
    RefreshSortMarks();
}

void TfrmMain::RefreshSortMarks() {
    QHeaderView* header = listView_->header();
    // Keys beyond the list's columns have no header to mark, so the indicator is hidden. The
    // menu's sort items are still checked by their data.
    if (sortKey_ < FileListModel::kColumnCount) {
        header->setSortIndicatorShown(true);
        header->setSortIndicator(sortKey_, sortDescending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
    } else {
        header->setSortIndicatorShown(false);
    }
    for (QAction* item : sortGroup_->actions()) item->setChecked(item->data().toInt() == sortKey_);
}

QList<int> TfrmMain::SelectedRows() const {
    QList<int> rows;
    // selectedIndexes yields one index per cell, so rows repeat and are sorted and made unique.
    // Example: 2 rows across 10 columns give 20 indexes and 2 rows.
    const QModelIndexList indexes = listView_->selectionModel()->selectedIndexes();
    rows.reserve(indexes.size());
    for (const QModelIndex& index : indexes) rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void TfrmMain::SyncViewSelectionFromItems() {
    // Shows the records' flags as the list's selection, in runs of rows.
    QItemSelection selection;
    const int count = int(store_.ViewItems.size());
    int runStart = -1;
    // The loop runs one step past the end, so a run that reaches the last record is closed too.
    // Example: flags T,T,F,T give runs 0–1 and 3–3. rowOfItem converts each record position into
    // its model row.
    for (int i = 0; i <= count; ++i) {
        const bool selected = i < count && store_.ViewItems[size_t(i)]->Selected;
        if (selected && runStart < 0) runStart = i;
        if (!selected && runStart >= 0) {
            selection.select(listModel_->index(listModel_->rowOfItem(runStart), 0),
                             listModel_->index(listModel_->rowOfItem(i - 1), FileListModel::kColumnCount - 1));
            runStart = -1;
        }
    }
    syncingSelection_ = true;
    listView_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    syncingSelection_ = false;
}

void TfrmMain::SelectAllItems() {
    // The selection now lives in the records' Selected flags, not in the list's selection.
    selectionInItems_ = true;
    for (TShellItem* item : store_.ViewItems) item->Selected = true;
    SyncViewSelectionFromItems();
    selectionInItems_ = true;
    listView_->setFocus();
    UpdateStatusBar();
}

void TfrmMain::UnselectAllItems() {
    selectionInItems_ = true;
    for (TShellItem* item : store_.ViewItems) item->Selected = false;
    SyncViewSelectionFromItems();
    selectionInItems_ = true;
    listView_->setFocus();
    UpdateStatusBar();
}

void TfrmMain::InvertSelection() {
    // In list mode the inversion starts from the list's selection: all records are marked, then
    // the selected rows are cleared. Example: 5 records with rows 1 and 3 selected leave 0, 2 and
    // 4 marked. A row with no record is skipped.
    if (selectionInItems_) {
        for (TShellItem* item : store_.ViewItems) item->Selected = !item->Selected;
    } else {
        for (TShellItem* item : store_.ViewItems) item->Selected = true;
        for (int row : SelectedRows())
            if (TShellItem* item = listModel_->itemAt(row)) item->Selected = false;
    }
    selectionInItems_ = true;
    SyncViewSelectionFromItems();
    selectionInItems_ = true;
    listView_->setFocus();
    UpdateStatusBar();
}

void TfrmMain::ListViewClick() {
    // A click hands the selection back to the list view.
    selectionInItems_ = false;
    UpdateStatusBar();
}

void TfrmMain::ListViewDblClick(const QModelIndex& index) {
    const QList<QTreeWidgetItem*> selectedNodes = TreeView1->selectedItems();
    QTreeWidgetItem* node = selectedNodes.isEmpty() ? nullptr : selectedNodes.first();
    if (!node || !index.isValid() || SelectedRows().isEmpty()) return;
    const int row = index.row();
    // The parent row collapses the current node and selects its parent node.
    if (listModel_->isParentRow(row)) {
        node->setExpanded(false);
        if (QTreeWidgetItem* parent = node->parent()) TreeView1->setCurrentItem(parent);
        return;
    }
    const TShellItem* item = listModel_->itemAt(row);
    // A folder row fills the current node, then selects the child node of the same name. That node
    // is filled and expanded first, so the tree is ready when its change handler shows the folder.
    if (item && item->isFolderRow()) {
        ExpandFolderNode(node);
        if (node->childCount() > 0) node->setExpanded(true);
        for (int i = 0; i < node->childCount(); ++i) {
            QTreeWidgetItem* child = node->child(i);
            if (child->text(0) != item->Name || NodeState(child) < 0) continue;
            ExpandFolderNode(child);
            if (child->childCount() > 0) child->setExpanded(true);
            TreeView1->setCurrentItem(child);  // its selection handler shows the folder
            return;
        }
        return;
    }
    // A file row: viewing an entry is the view command's work.
    if (QAction* view = qobject_cast<QAction*>(Command(QStringLiteral("AtViewFile")))) view->trigger();
}

QStringList TfrmMain::SelectedArchivePaths() const {
    QStringList paths;
    // With the selection in the records, a folder row becomes its Path plus Name plus "\\*.*", and
    // a file its Path plus Name.
    if (selectionInItems_) {
        for (const TShellItem* item : store_.ViewItems) {
            if (!item->Selected) continue;
            if (item->isFolderRow())
                paths.append(item->Path + item->Name + QStringLiteral("\\*.*"));
            else
                paths.append(item->Path + item->Name);
        }
        return paths;
    }
    const bool own = ownFormatOpen_ && !ownArchivePath_.isEmpty();
    for (int row : SelectedRows()) {
        const QString caption = listModel_->cellText(row, FileListModel::colName);
        // The parent row, by flag or by its ".." caption, is never returned.
        if (listModel_->isParentRow(row) || caption == QLatin1String("..")) continue;
        // The stored path (the list shows it with '/', the archive keeps its own separators).
        const TShellItem* item = listModel_->itemAt(row);
        const QString path = item ? item->Path : listModel_->cellText(row, FileListModel::colPath);
        // A row with a packed-size text counts as a file.
        const bool file = !listModel_->cellText(row, FileListModel::colPacked).isEmpty();
        if (own) {
            // Own-format folders get a trailing backslash. Other archives get "\\*.*" after a
            // folder and, for an encrypted file, drop the caption's last character: a 7-character
            // caption keeps its first 6.
            paths.append(file ? path + caption : path + caption + u'\\');
        } else if (file) {
            const bool marked = listModel_->cellText(row, FileListModel::colEncrypted) == listModel_->cellTexts().encrypted;
            paths.append(path + (marked ? caption.chopped(1) : caption));
        } else {
            paths.append(path + caption + QStringLiteral("\\*.*"));
        }
    }
    return paths;
}

std::vector<std::string> TfrmMain::SelectedStoredPaths() const {
    std::vector<std::string> stored;
    const bool own = ownFormatOpen_ && !ownArchivePath_.isEmpty();
    for (const QString& path : SelectedArchivePaths())
        stored.push_back(own ? store_.StoredBytes(path).toStdString() : path.toStdString());
    return stored;
}

QString TfrmMain::ShownFolderPath() const {
    // A negative index, such as the root or the all-files node, gives an empty path.
    return shownFolderIndex_ >= 0 ? NodeFolderPath(nodeRegistry_, shownFolderIndex_) : QString();
}

void TfrmMain::UpdateStatusBar() {
    // An empty list leaves the panels as they were.
    if (listModel_->rowCount() == 0) return;
    SelectionCounts selected, total;
    const QString folderType = Msg("M57");
    auto countItem = [](SelectionCounts& counts, const TShellItem& item) {
        if (item.isFolderRow()) {
            ++counts.folders;
        } else {
            ++counts.files;
            counts.bytes += item.PackedSize;
        }
    };
    if (selectionInItems_) {
        for (const TShellItem* item : store_.ViewItems)
            if (item->Selected) countItem(selected, *item);
    } else {
        for (int row : SelectedRows()) {
            const TShellItem* item = listModel_->itemAt(row);
            if (!item) continue;
            // In list mode a row is a folder when its type text is the folder text ShowFolder
            // gives folder rows. Bytes are summed from packed sizes.
            if (listModel_->cellText(row, FileListModel::colType) == folderType) {
                ++selected.folders;
            } else {
                ++selected.files;
                selected.bytes += item->PackedSize;
            }
        }
    }
    // The totals always cover every shown record, whatever the selection mode.
    for (const TShellItem* item : store_.ViewItems) countItem(total, *item);

    const StatusWords words{Msg("M05"), Msg("M237"), Msg("M238"), folderType, Msg("M43"), Msg("M06"), Msg("M236")};
    statusPanels_[0]->setText(StatusPanelText(words.selectedStart, selected, words));
    statusPanels_[1]->setText(StatusPanelText(words.totalStart, total, words));
    statusBar()->repaint();
}

void TfrmMain::LoadColumnCaptions() {
    // Holds one caption id per column, in column order.
    static const char* const kCaptionIds[FileListModel::kColumnCount] = {"M91", "M99", "M92", "M93", "M94",
                                                                         "M95", "M97", "M98", "M100", "M102"};
    QStringList captions;
    for (const char* id : kCaptionIds) captions.append(Msg(id));
    listModel_->setCaptions(captions);
}

// ---- View styles and the folder pane ----

void TfrmMain::SetViewStyle(ViewStyle style) {
    viewStyle_ = style;
    // Indexed by int(style), so the order must follow ViewStyle.
    static const char* const kActions[] = {"AtIcon", "AtSmallIcon", "AtList", "AtReport"};
    if (auto* action = qobject_cast<QAction*>(Command(QString::fromLatin1(kActions[int(style)]))))
        action->setChecked(true);
    // Report uses the header list. The other styles share iconView_ and differ only in its
    // settings.
    if (style == ViewStyle::Report) {
        listStack_->setCurrentWidget(listView_);
        return;
    }
    // Icon shows 32-pixel icons on a 96×64 grid. SmallIcon lays rows out left to right, and List
    // lays columns top to bottom, both at 16 pixels.
    iconView_->setViewMode(style == ViewStyle::Icon ? QListView::IconMode : QListView::ListMode);
    iconView_->setFlow(style == ViewStyle::List ? QListView::TopToBottom : QListView::LeftToRight);
    iconView_->setWrapping(true);
    iconView_->setResizeMode(QListView::Adjust);
    iconView_->setIconSize(style == ViewStyle::Icon ? QSize(32, 32) : QSize(16, 16));
    iconView_->setGridSize(style == ViewStyle::Icon ? QSize(96, 64) : QSize());
    listStack_->setCurrentWidget(iconView_);
}

void TfrmMain::StepViewStyle() {
    // Gives each style's successor, indexed by int(viewStyle_), so the styles cycle in a closed
    // loop.
    static const ViewStyle kNext[] = {ViewStyle::SmallIcon, ViewStyle::List, ViewStyle::Report, ViewStyle::Icon};
    SetViewStyle(kNext[int(viewStyle_)]);
}

bool TfrmMain::FolderPaneVisible() const { return !Panel1->isHidden(); }

void TfrmMain::ToggleFolderPane() {
    // The pane's visibility is flipped first. The tool button and menu check are then read from
    // the result, so they cannot drift from it.
    Panel1->setVisible(Panel1->isHidden());
    const bool visible = FolderPaneVisible();
    TBSubTree->setChecked(visible);
    if (auto* item = qobject_cast<QAction*>(Command(QStringLiteral("MMShowHideDir")))) item->setChecked(visible);
}
