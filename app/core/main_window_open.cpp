// The open archive: deciding between the own format (VqzLib) and the engine by the extension,
// reading either listing into the item store, the messages for missing, unreadable and damaged
// files, closing, refreshing, and the archive comment.
#include "core/main_window.h"

#include "core/engine_comment_access.h"
#include "core/message_boxes.h"
#include "dialogs/comment_dialog.h"
#include "dialogs/recent_files.h"
#include "platform/long_path.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTreeWidget>

namespace {

// The own format is recognised by the extension alone, in any case.
bool HasOwnExtension(const QString& path) {
    return QFileInfo(path).fileName().toUpper().endsWith(QLatin1String(".VQZ"));
}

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

}  // namespace

bool TfrmMain::ArchiveIsOpen() const {
    return !ZipTV1.ArchiveFile().empty() || (ownFormatOpen_ && !ownArchivePath_.isEmpty());
}

QString TfrmMain::OpenArchivePath() const {
    if (ownFormatOpen_ && !ownArchivePath_.isEmpty()) return ownArchivePath_;
    return QString::fromStdString(ZipTV1.ArchiveFile());
}

QString TfrmMain::ListerTypeName() const { return QString::fromLatin1(norvane::ArchiveTypeName(ZipTV1.ArcType())); }

bool TfrmMain::IsOwnArchiveFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    if (file.size() <= 21) return false;
    file.seek(2);
    return file.read(5) == "-ICF-";
}

void TfrmMain::ClearItemStore() {
    listModel_->setRows(nullptr, false);
    store_.clear();
    shownFolderIndex_ = kNoFolderShown;
    typeCache_.reset();
}

void TfrmMain::WireLister() {
    ZipTV1.OnActivate = [this](norvane::TArcComponent&) {
        hasComment_ = false;
        switch (ZipTV1.ArcType()) {
        case norvane::atJar: case norvane::atJarExe: case norvane::atZip: case norvane::atZipExe:
        case norvane::atZipDS: case norvane::atZipMV:
            hasComment_ = ZipTV1.ZipCmntBufSize() > 0 && ZipTV1.ZipCmntOffset() > 0 &&
                          ZipTV1.ZipCmntOffset() < ZipTV1.ArchiveSize();
            break;
        default:
            break;
        }
        statusPanels_[0]->setText(Msg("M04"));
        statusPanels_[1]->clear();
        statusBar()->repaint();
    };
    ZipTV1.OnRead = [this](norvane::TArcComponent&, int, int filenum) {
        const norvane::TArcEntry& entry = ZipTV1.CurrentEntry();
        EngineEntryFacts facts;
        facts.storedName = QString::fromStdString(entry.FileName);
        facts.attributeText = QString::fromStdString(ZipTV1.AttributeString('_'));
        facts.dateTime = entry.DateTime;
        facts.packedSize = int64_t(entry.PackedSize);
        facts.originalSize = int64_t(entry.UnpackedSize);
        facts.ratio = entry.Ratio();
        facts.crc = entry.CRC;
        facts.encrypted = entry.Encrypted;
        store_.AddEngineEntry(facts);
        // Keep the window painted while a long directory is read; input waits until it is done.
        if (filenum % kEntriesBetweenRepaints == 0) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    ZipTV1.OnDeactivate = [this](norvane::TArcComponent&) {
        SortItems();
        listModel_->setRows(&store_.ViewItems, false);
    };
    ZipTV1.OnCorruptZipHeader = [](norvane::TArcComponent&, norvane::THeaderTypeState, bool& cancel) {
        cancel = false;
    };
    // Engine errors are not shown one by one; a directory that cannot be read as a whole fails
    // the opening (ReadEngineListing), which the window reports.
    ZipTV1.OnError = [](norvane::TArcComponent&, const std::string&, const std::string&, const std::string&, int) {};
}

bool TfrmMain::ReadEngineListing(const QString& path) {
    if (path.isEmpty()) return false;
    BusyCursor busy;
    ZipTV1.SetArchiveFile(path.toStdString());
    if (!norvane::IsArchiveType(ZipTV1.ArcType())) return false;
    if (ZipTV1.FileSpec.empty()) ZipTV1.FileSpec = {"*.*"};
    ZipTV1.TranslateOemChar = true;
    // A directory that cannot be read to its end is a damaged archive: it is not shown as if it
    // were complete (nor as an empty archive).
    return ZipTV1.Activate() >= 0;
}

void TfrmMain::ListOwnArchive(const QString& path) {
    ownFormatOpen_ = true;
    hasComment_ = false;
    ownComment_.clear();
    ownListingFailed_ = false;
    if (!QFileInfo::exists(path)) return;
    ArcFileList list;
    VqzInitArcFileList(&list);
    const QByteArray encoded = QFile::encodeName(path);
    const int32_t result = VqzListAllFiles(encoded.constData(), &list, &ArchiveInfo, 0);
    ownListingFailed_ = result != 0;
    for (const ArcFileItem* item = list.head; item; item = item->next) store_.AddOwnEntry(*item);
    VqzDoneArcFileList(&list);
    if (ArchiveInfo.comment) {
        hasComment_ = true;
        ownComment_ = QByteArray(ArchiveInfo.comment);
    }
}

bool TfrmMain::OpenArchive(const QString& requested) {
    QString path = requested;
    SetCommandsEnabled({QStringLiteral("MMOpenArc"), QStringLiteral("TBOpenArc")}, false);
    listModel_->setRows(nullptr, false);
    {
        const QSignalBlocker blocker(TreeView1);
        TreeView1->clear();
    }
    nodeRegistry_.clear();
    ClearItemStore();
    ZipTV1.SetArchiveFile(std::string());
    ownFormatOpen_ = false;
    hasComment_ = false;

    if (!HasOwnExtension(path)) {
        ownArchivePath_.clear();
        const QString folder = QFileInfo(path).absolutePath();
        if (!path.isEmpty() && QFileInfo(folder).isDir()) QDir::setCurrent(folder);
        ZipTV1.FileSpec = {"*.*"};
        ZipTV1.ShowEmptyDirs = true;
        ZipTV1.RecurseDirs = true;
        path = ExpandLongPath(path);
        ZipTV1.SetArchiveFile(path.toStdString());
        bool result = false;
        if (norvane::IsArchiveType(ZipTV1.ArcType()) && !ZipTV1.FileSpec.empty() && ReadEngineListing(path)) {
            result = true;
            SetTitle(QFileInfo(QString::fromStdString(ZipTV1.ArchiveFile())).fileName());
            recentFiles_->Touch(path, false);
        } else {
            ZipTV1.SetArchiveFile(std::string());
            ClearItemStore();
            ShowInformation(this, Msg("M03"));
            recentFiles_->Touch(path, true);
        }
        SetCommandsEnabled({QStringLiteral("MMOpenArc"), QStringLiteral("TBOpenArc")}, true);
        return result;
    }

    if (!QFileInfo::exists(path)) {
        recentFiles_->Touch(path, true);
        ShowInformation(this, Msg("M155"));
        return false;
    }
    ownFormatOpen_ = true;
    if (!IsOwnArchiveFile(path)) {
        ShowInformation(this, QStringLiteral("压缩包格式错误或已经损坏！"));
        return false;
    }
    {
        BusyCursor busy;
        ownArchivePath_ = path;
        ListOwnArchive(path);
    }
    if (ownListingFailed_) {
        // The signature is right but a header is damaged or the file ends early.
        ClearItemStore();
        ownArchivePath_.clear();
        ShowInformation(this, QStringLiteral("压缩包格式错误或已经损坏！"));
        return false;
    }
    SetTitle(QFileInfo(path).fileName());
    SetCommandsEnabled({QStringLiteral("MMOpenArc"), QStringLiteral("TBOpenArc")}, true);
    recentFiles_->Touch(path, false);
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
    if (hasComment_ && configDialog_ && configDialog_->CommentsOpen() && !suppressCommentPopup_) ShowArchiveComment();
}

void TfrmMain::OpenRecentFile(const QString& path) {
    if (!QFileInfo::exists(path)) {
        ShowInformation(this, QStringLiteral("不能打开文件") + path + QStringLiteral(",文件被删除或移动！"));
        recentFiles_->Touch(path, true);
        CloseArchive();
        return;
    }
    repaint();
    DisableArchiveCommands();
    if (OpenArchive(path)) ShowOpenedArchive(OpenArchivePath());
    EnableArchiveCommands();
}

void TfrmMain::CloseArchive() {
    ZipTV1.SetArchiveFile(std::string());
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

void TfrmMain::ShowArchiveComment() {
    norvane::TfrmComment window(this);
    const bool own = ownFormatOpen_ && !ownArchivePath_.isEmpty();
    if (own)
        window.meComment->setPlainText(norvane::CommentBytesToText(ownComment_));
    else if (ZipTV1.ArcType() == norvane::atZip)
        window.SetCommentAccess(MakeEngineCommentAccess(QString::fromStdString(ZipTV1.ArchiveFile())));
    if (window.exec() == QDialog::Accepted && own) {
        const QByteArray text = window.meComment->toPlainText().toUtf8();
        VqzAddArchiveComment(QFile::encodeName(ownArchivePath_).constData(), text.constData(), 0);
        ownComment_ = text;
    }
}

void TfrmMain::EditArchiveComment() {
    if (ownFormatOpen_ && !ownArchivePath_.isEmpty()) {
        {
            norvane::TfrmComment window(this);
            if (!ownComment_.isEmpty()) window.meComment->setPlainText(norvane::CommentBytesToText(ownComment_));
            if (window.exec() == QDialog::Accepted) {
                const QByteArray text = window.meComment->toPlainText().toUtf8();
                VqzAddArchiveComment(QFile::encodeName(ownArchivePath_).constData(), text.constData(), 0);
            }
        }
        suppressCommentPopup_ = true;
        OpenAndShowArchive(ownArchivePath_);
        suppressCommentPopup_ = false;
        return;
    }
    if (ZipTV1.ArchiveFile().empty()) return;
    norvane::TfrmComment window(this);
    if (ZipTV1.ArcType() == norvane::atZip)
        window.SetCommentAccess(MakeEngineCommentAccess(QString::fromStdString(ZipTV1.ArchiveFile())));
    window.exec();
}
