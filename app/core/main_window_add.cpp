// The main window's side of the add routes: the New, Add and Password commands, dropped files,
// and what the add flows may ask of the window (AddFlowContext).
#include "core/main_window.h"

#include "dialogs/set_password_dialog.h"
#include "flows/add_flow.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QUrl>

namespace {

// The local paths a drop carries, in order.
QStringList DroppedPaths(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls()) return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) paths << QFileInfo(url.toLocalFile()).absoluteFilePath();
    return paths;
}

}  // namespace

void TfrmMain::NewArchiveCommand() { TAddFlow(*this, addState_).NewArchive(); }

void TfrmMain::AddFilesCommand() { TAddFlow(*this, addState_).AddFiles(); }

void TfrmMain::PasswordCommand() {
    if (setPasswordDialog_) setPasswordDialog_->exec();
}

void TfrmMain::DropFiles(const QStringList& paths) {
    // A running operation has its progress window up; a drop then is ignored.
    TAddFlow(*this, addState_).Drop(paths, QApplication::activeModalWidget() != nullptr);
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedPaths(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event) {
    const QStringList paths = DroppedPaths(event->mimeData());
    if (paths.isEmpty()) return;
    event->acceptProposedAction();
    DropFiles(paths);
}

bool TfrmMain::ConfirmCompress() const { return configDialog_ && configDialog_->ConfirmCompress(); }

void TfrmMain::ClearShownArchive() {
    DisableArchiveCommands();
    ForgetArchive();
    ownArchivePath_.clear();
    ownFormatOpen_ = false;
    SetTitle(QString());
    listModel_->setRows(nullptr, false);
    ClearItemStore();
    {
        const QSignalBlocker blocker(TreeView1);
        TreeView1->clear();
    }
    nodeRegistry_.clear();
}

int TfrmMain::ShowChangedArchive(const QString& path) {
    suppressCommentPopup_ = true;
    OpenAndShowArchive(path);
    suppressCommentPopup_ = false;
    if (!ArchiveIsOpen()) return -1;
    return int(store_.AllItems.size());
}
