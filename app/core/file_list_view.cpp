// Type-ahead and Ctrl+A of the file list's report view.
#include "core/file_list_view.h"

#include "core/file_list_model.h"

#include <QApplication>
#include <QKeyEvent>

FileListView::FileListView(QWidget* parent) : QTreeView(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);  // the window sorts the records itself
}

void FileListView::keyboardSearch(const QString& search) {
    auto* listModel = qobject_cast<FileListModel*>(model());
    if (!listModel) {
        QTreeView::keyboardSearch(search);
        return;
    }
    // Keys typed in quick succession extend the search; a new search starts below the current
    // row, as does pressing one letter repeatedly (which steps through the names with it).
    bool skipRow = false;
    if (search.isEmpty() || !typedTimer_.isValid() || typedTimer_.elapsed() > QApplication::keyboardInputInterval()) {
        typed_ = search;
        skipRow = currentIndex().isValid();
    } else {
        typed_ += search;
    }
    typedTimer_.start();
    QString text = typed_;
    if (typed_.size() > 1 && typed_.count(typed_.back()) == typed_.size()) {
        text = typed_.right(1);
        skipRow = true;
    }
    const int rows = listModel->rowCount();
    if (rows == 0 || text.isEmpty()) return;
    int start = currentIndex().isValid() ? currentIndex().row() : 0;
    if (skipRow) start = (start + 1) % rows;
    const int row = listModel->findRowByPrefix(text, start, true);
    if (row >= 0) setCurrentIndex(listModel->index(row, 0));
}

void FileListView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::SelectAll)) {
        emit selectAllRequested();
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}
