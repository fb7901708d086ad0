// The comment window on the open archive's session.
#include "flows/comment_flow.h"

#include "flows/window_observer.h"
#include "session/archive_session.h"

#include <QPlainTextEdit>

namespace {

namespace session = norvane::session;

// The comment window's access to a ZIP archive's comment: read as stored, replaced with every
// entry kept byte for byte.
class SessionCommentAccess final : public norvane::TArchiveCommentAccess {
public:
    // Only a reference to the session is kept, so the session must outlive this access. The
    // observer is built once from parent and reused for every write.
    SessionCommentAccess(session::ArchiveSession& archive, QWidget* parent) : archive_(archive), observer_(parent) {}

    // A failed read yields nullopt rather than an empty array, so the window can tell "no comment"
    // from "unreadable".
    std::optional<QByteArray> ReadComment() override {
        std::string comment;
        if (!archive_.readComment(comment).ok()) return std::nullopt;
        return QByteArray::fromStdString(comment);
    }

    // True only when the session reports the replacement as ok.
    bool WriteComment(const QByteArray& comment) override {
        return archive_.setComment(comment.toStdString(), observer_).ok();
    }

private:
    session::ArchiveSession& archive_;
    TWindowObserver observer_;
};

// Null-safe: without a session, or for any kind other than Vqz, the archive counts as not own
// format.
bool OwnFormat(session::ArchiveSession* archive) { return archive && archive->kind() == session::ArchiveKind::Vqz; }

// The window reads and writes the comment itself only for a plain ZIP archive.
void AttachZipAccess(norvane::TfrmComment& window, session::ArchiveSession& archive, const session::Capabilities& caps,
                     QWidget* parent) {
    // Only atZip gets an access. Any other non-own archive gets a window with neither text nor
    // access.
    if (caps.type == norvane::atZip) window.SetCommentAccess(MakeSessionCommentAccess(archive, parent));
}

}  // namespace

std::unique_ptr<norvane::TArchiveCommentAccess> MakeSessionCommentAccess(session::ArchiveSession& archive,
                                                                        QWidget* parent) {
    return std::make_unique<SessionCommentAccess>(archive, parent);
}

void TCommentFlow::ShowOnOpening() {
    session::ArchiveSession* archive = context_.OpenSession();
    if (!archive) return;
    norvane::TfrmComment window(context_.FlowParent());
    const bool own = OwnFormat(archive);
    if (own)
        window.meComment->setPlainText(norvane::CommentBytesToText(context_.OwnArchiveComment()));
    else
        AttachZipAccess(window, *archive, context_.OpenCapabilities(), context_.FlowParent());
    // For a ZIP archive nothing is written here, because the window writes through its access. For
    // own format, the accepted text is saved as UTF-8 and handed to OwnArchiveCommentSaved, so the
    // held copy matches without a reopen.
    if (window.exec() == QDialog::Accepted && own) {
        const QByteArray text = window.meComment->toPlainText().toUtf8();
        TWindowObserver observer(context_.FlowParent());
        archive->setComment(text.toStdString(), observer);
        context_.OwnArchiveCommentSaved(text);
    }
}

void TCommentFlow::Edit() {
    session::ArchiveSession* archive = context_.OpenSession();
    if (!archive) return;
    if (OwnFormat(archive)) {
        {
            norvane::TfrmComment window(context_.FlowParent());
            const QByteArray comment = context_.OwnArchiveComment();
            // An empty held comment leaves the editor at its initial text.
            if (!comment.isEmpty()) window.meComment->setPlainText(norvane::CommentBytesToText(comment));
            if (window.exec() == QDialog::Accepted) {
                TWindowObserver observer(context_.FlowParent());
                archive->setComment(window.meComment->toPlainText().toUtf8().toStdString(), observer);
            }
        }
        // The archive is read again, so what the window shows is what the file holds.
        context_.ReopenArchive();
        return;
    }
    norvane::TfrmComment window(context_.FlowParent());
    AttachZipAccess(window, *archive, context_.OpenCapabilities(), context_.FlowParent());
    window.exec();
}
