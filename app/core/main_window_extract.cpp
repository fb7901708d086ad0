// The main window's side of the extract, view, test, delete and drag-out flows: the commands, the
// drag that starts from the list, and what those flows may ask of the window.
#include "core/main_window.h"

#include "core/file_list_view.h"
#include "dialogs/set_password_dialog.h"
#include "flows/extract_flow.h"
#include "flows/test_delete_flow.h"

#include <QDrag>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

void TfrmMain::ExtractToCommand() { TExtractFlow(*this).ExtractTo(); }

void TfrmMain::ViewCommand() { TExtractFlow(*this).View(); }

void TfrmMain::TestCommand() { TTestDeleteFlow(*this).Test(); }

void TfrmMain::DeleteCommand() {
    shownFolderIndex_ = kNoFolderShown;
    TTestDeleteFlow(*this).Delete();
}

QString TfrmMain::ArchivePassword() const {
    return setPasswordDialog_ ? setPasswordDialog_->edPwd->text() : QString();
}

bool TfrmMain::ConfirmDecompress() const { return configDialog_ && configDialog_->ConfirmDecompress(); }

void TfrmMain::StartDragOut() {
    if (!session_ || SelectedArchivePaths().isEmpty()) return;
    // The files are written before the drag starts, so that any drop target finds them.
    const QStringList files = TExtractFlow(*this).ExtractForDrag();
    if (files.isEmpty()) return;
    QList<QUrl> urls;
    for (const QString& file : files) urls << QUrl::fromLocalFile(file);
    auto* data = new QMimeData;
    data->setUrls(urls);
    // Entries dragged out of the window are not dropped back into it.
    setAcceptDrops(false);
    QDrag drag(this);
    drag.setMimeData(data);
    drag.exec(Qt::CopyAction);
    setAcceptDrops(true);
}
