// The open archive: deciding between the own format (VqzLib) and the engine by the extension,
// reading either listing into the item store through the archive's session, the messages for
// missing, unreadable and damaged files, closing and refreshing.
#include "core/main_window.h"

#include "core/message_boxes.h"
#include "dialogs/recent_files.h"
#include "flows/comment_flow.h"
#include "platform/long_path.h"
#include "session/vqz_session.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStatusBar>
#include <QTreeWidget>

namespace {

namespace session = norvane::session;

// Busy cursor while an archive is read; restored on every way out.
class BusyCursor {
public:
    BusyCursor() {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

constexpr int kEntriesBetweenRepaints = 4096;

// Fills the item store from a listing.
class StoreFiller final : public session::ListingSink {
public:
    StoreFiller(ItemStore& store, bool own) : store_(store), own_(own) {}
    void entry(const session::ArchiveEntry& entry) override {
        if (own_) {
            store_.AddOwnEntry(entry);
            return;
        }
        store_.AddEngineEntry(entry);
        // Keep the window painted while a long directory is read; input waits until it is done.
        if (++count_ % kEntriesBetweenRepaints == 0) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }

private:
    ItemStore& store_;
    bool own_;
    int count_ = 0;
};

std::string NativePath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// The recent list keeps absolute paths, so an entry opens from any current folder.
QString AbsolutePath(const QString& path) { return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath(); }

}  // namespace

bool TfrmMain::ArchiveIsOpen() const { return session_ != nullptr; }

QString TfrmMain::OpenArchivePath() const {
    return session_ ? QFile::decodeName(QByteArray::fromStdString(session_->path())) : QString();
}

QString TfrmMain::ListerTypeName() const { return QString::fromLatin1(norvane::ArchiveTypeName(caps_.type)); }

bool TfrmMain::IsOwnArchiveFile(const QString& path) { return session::HasVqzSignature(NativePath(path)); }

void TfrmMain::ClearItemStore() {
    listModel_->setRows(nullptr, false);
    store_.clear();
    shownFolderIndex_ = kNoFolderShown;
    typeCache_.reset();
}

bool TfrmMain::ReadEngineListing(norvane::session::ArchiveSession& archive) {
    BusyCursor busy;
    hasComment_ = false;
    statusPanels_[0]->setText(Msg("M04"));
    statusPanels_[1]->clear();
    statusBar()->repaint();
    StoreFiller filler(store_, false);
    session::ListingSummary summary;
    // A directory that cannot be read to its end is a damaged archive: it is not shown as if it
    // were complete (nor as an empty archive).
    const bool listed = archive.list(filler, summary).ok();
    // Damaged headers or a directory that ends early: what could be read is shown, and the
    // status bar and the output window say that the archive is damaged.
    const bool ok = listed || (summary.damagedHeaders && !store_.AllItems.empty());
    damagedListing_ = ok && (!listed || summary.damagedHeaders);
    hasComment_ = summary.hasComment;
    SortItems();
    listModel_->setRows(&store_.ViewItems, false);
    return ok;
}

bool TfrmMain::ListOwnArchive(norvane::session::ArchiveSession& archive) {
    ownFormatOpen_ = true;
    hasComment_ = false;
    ownComment_.clear();
    StoreFiller filler(store_, true);
    session::ListingSummary summary;
    const bool ok = archive.list(filler, summary).ok();
    if (summary.hasComment) {
        hasComment_ = true;
        ownComment_ = QByteArray::fromStdString(summary.comment);
    }
    return ok;
}

void TfrmMain::ForgetArchive() {
    session_.reset();
    caps_ = {};
    commandState_ = {};
    damagedListing_ = false;
}

bool TfrmMain::OpenArchive(const QString& requested) {
    // Relative to the folder the program was in, before opening changes it.
    QString path = requested.isEmpty() || requested.startsWith(u'~') ? requested : AbsolutePath(requested);
    SetCommandsEnabled({QStringLiteral("MMOpenArc"), QStringLiteral("TBOpenArc")}, false);
    listModel_->setRows(nullptr, false);
    {
        const QSignalBlocker blocker(TreeView1);
        TreeView1->clear();
    }
    nodeRegistry_.clear();
    ClearItemStore();
    ForgetArchive();
    ownFormatOpen_ = false;
    hasComment_ = false;

    if (!session::IsVqzPath(NativePath(path))) {
        ownArchivePath_.clear();
        const QString folder = QFileInfo(path).absolutePath();
        if (!path.isEmpty() && QFileInfo(folder).isDir()) QDir::setCurrent(folder);
        path = ExpandLongPath(path);
        std::unique_ptr<session::ArchiveSession> archive = session::MakeSession(NativePath(path));
        archive->setNameEncoding(nameEncoding_);
        bool result = false;
        if (!path.isEmpty() && archive->open().ok()) {
            caps_ = archive->capabilities();
            result = ReadEngineListing(*archive);
        }
        if (result) {
            session_ = std::move(archive);
            SetTitle(QFileInfo(path).fileName());
            recentFiles_->Touch(AbsolutePath(path), false);
        } else {
            caps_ = {};
            ClearItemStore();
            ShowInformation(this, Msg("M03"));
            recentFiles_->Touch(AbsolutePath(path), true);
        }
        SetCommandsEnabled({QStringLiteral("MMOpenArc"), QStringLiteral("TBOpenArc")}, true);
        return result;
    }

    if (!QFileInfo::exists(path)) {
        recentFiles_->Touch(AbsolutePath(path), true);
        ShowInformation(this, Msg("M155"));
        return false;
    }
    ownFormatOpen_ = true;
    if (!IsOwnArchiveFile(path)) {
        ShowInformation(this, QStringLiteral("压缩包格式错误或已经损坏！"));
        return false;
    }
    std::unique_ptr<session::ArchiveSession> archive = session::MakeSession(NativePath(path));
    bool listed = false;
    {
        BusyCursor busy;
        ownArchivePath_ = path;
        listed = ListOwnArchive(*archive);
    }
    if (!listed) {
        // The signature is right but a header is damaged or the file ends early.
        ClearItemStore();
        ownArchivePath_.clear();
        ShowInformation(this, QStringLiteral("压缩包格式错误或已经损坏！"));
        return false;
    }
    caps_ = archive->capabilities();
    session_ = std::move(archive);
    SetTitle(QFileInfo(path).fileName());
    SetCommandsEnabled({QStringLiteral("MMOpenArc"), QStringLiteral("TBOpenArc")}, true);
    recentFiles_->Touch(AbsolutePath(path), false);
    return true;
}

void TfrmMain::ShowOpenedArchive(const QString& rootPath) {
    BuildFolderTree(QFileInfo(rootPath).fileName());
    ShowListRows();
    UpdateStatusBar();
}

void TfrmMain::OpenAndShowArchive(const QString& requested) {
    DisableArchiveCommands();
    const QString path = ExpandLongPath(requested);
    if (!OpenArchive(path)) {
        ResetToNoArchive();
        return;
    }
    EnableArchiveCommands();
    ShowOpenedArchive(OpenArchivePath());
    if (damagedListing_ && outputWindow_) {
        outputWindow_->Clear();
        outputWindow_->AppendLine(Msg("M324") + OpenArchivePath());
        if (isVisible()) outputWindow_->exec();
    }
    if (hasComment_ && configDialog_ && configDialog_->CommentsOpen() && !suppressCommentPopup_) ShowArchiveComment();
}

void TfrmMain::OpenRecentFile(const QString& path) {
    if (!QFileInfo::exists(path)) {
        ShowInformation(this, QStringLiteral("不能打开文件") + path + QStringLiteral(",文件被删除或移动！"));
        recentFiles_->Touch(AbsolutePath(path), true);
        CloseArchive();
        return;
    }
    repaint();
    DisableArchiveCommands();
    if (OpenArchive(path)) ShowOpenedArchive(OpenArchivePath());
    EnableArchiveCommands();
}

void TfrmMain::CloseArchive() {
    ForgetArchive();
    ownArchivePath_.clear();
    listModel_->setRows(nullptr, false);
    ClearItemStore();
    {
        const QSignalBlocker blocker(TreeView1);
        TreeView1->clear();
    }
    nodeRegistry_.clear();
    SetTitle(QString());
    statusPanels_[0]->clear();
    statusPanels_[1]->clear();
    DisableArchiveCommands();
    SetCommandsEnabled({QStringLiteral("MMOpenArc"), QStringLiteral("TBOpenArc"), QStringLiteral("MMNewArc"),
                        QStringLiteral("TBNewArc")},
                       true);
}

void TfrmMain::RefreshArchive() { ShowOpenedArchive(OpenArchivePath()); }

void TfrmMain::ChooseNameEncoding(const std::string& encoding) {
    nameEncoding_ = encoding;
    if (session_) ReopenArchive();
}

void TfrmMain::ShowArchiveComment() { TCommentFlow(*this).ShowOnOpening(); }

void TfrmMain::EditArchiveComment() { TCommentFlow(*this).Edit(); }

// ---- FlowContext ----

norvane::session::ArchiveSession* TfrmMain::OpenSession() { return session_.get(); }

QByteArray TfrmMain::OwnArchiveComment() const { return ownComment_; }

void TfrmMain::OwnArchiveCommentSaved(const QByteArray& comment) { ownComment_ = comment; }

void TfrmMain::ReopenArchive() {
    suppressCommentPopup_ = true;
    OpenAndShowArchive(OpenArchivePath());
    suppressCommentPopup_ = false;
}
