// The report view of the file list (ListView). A tree view without branches, so that the
// columns, the header and keyboard navigation behave as in a desktop file manager; type-ahead
// goes through the model's own search, which never stops on the parent row.
#pragma once

#include <QElapsedTimer>
#include <QTreeView>

class FileListView : public QTreeView {
    Q_OBJECT
public:
    explicit FileListView(QWidget* parent = nullptr);
    void keyboardSearch(const QString& search) override;

signals:
    // A key press or a mouse press the window wants to see before the view acts on it.
    void selectAllRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString typed_;
    QElapsedTimer typedTimer_;
};
