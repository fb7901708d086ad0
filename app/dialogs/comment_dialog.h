// The comment window (TfrmComment): shows and edits the comment of the open archive. For an
// archive of the program's own format it is only an editor: the caller fills meComment, and
// after Save (result Accepted) writes the text itself. For a ZIP archive opened through the
// engine the window reads and writes the comment on its own through a TArchiveCommentAccess.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace norvane {

// Reading and replacing an archive's comment, as the engine offers it for ZIP archives.
class TArchiveCommentAccess {
public:
    virtual ~TArchiveCommentAccess() = default;
    // The stored comment bytes (empty when there is none), or nothing when it cannot be read.
    virtual std::optional<QByteArray> ReadComment() = 0;
    // Replaces the comment; false when the archive could not be rewritten (it is then unchanged).
    virtual bool WriteComment(const QByteArray &comment) = 0;
    // Abandons any operation under way (Close).
    virtual void Cancel() {}
};

class TfrmComment : public QDialog {
    Q_OBJECT
public:
    explicit TfrmComment(QWidget *parent = nullptr);
    ~TfrmComment() override;

    QLabel *Label1 = nullptr;
    QPlainTextEdit *meComment = nullptr;
    QPushButton *bbClose = nullptr;  // default and cancel button: result Rejected
    QPushButton *bbSave = nullptr;   // result Accepted
    QPushButton *bbClear = nullptr;  // empties the text; nothing is written until Save
    QPushButton *bbHelp = nullptr;

    // Makes the window read and write the comment itself. Use only while no own-format archive
    // is open and the engine's archive is a ZIP archive.
    void SetCommentAccess(std::unique_ptr<TArchiveCommentAccess> access);

public slots:
    void reject() override;  // Close and Escape: abandons the engine's work, result Rejected

signals:
    void helpRequested(const QString &keyword);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Save();

    std::unique_ptr<TArchiveCommentAccess> access_;
    QByteArray readComment_;  // the comment as read from the archive
};

// Comment bytes as text: UTF-8 when they are valid UTF-8, otherwise GBK. Written back as UTF-8.
QString CommentBytesToText(const QByteArray &bytes);

}  // namespace norvane
