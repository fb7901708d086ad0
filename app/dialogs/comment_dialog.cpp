// For an engine archive the comment is read when the window is shown and written on Save. A
// comment that could not be written keeps the window open with a warning instead of closing as
// if it had been saved.
#include "platform/desktop_services.h"
#include "dialogs/comment_dialog.h"

#include "common/text_encoding.h"
#include "dialogs/message_catalogue.h"
#include "dialogs/standard_captions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvane {

// The bytes are viewed without copying, with an explicit length so embedded zero bytes are kept,
// and are passed to archiveNameToUtf8 before becoming a QString.
QString CommentBytesToText(const QByteArray &bytes) {
    const std::string_view raw(bytes.constData(), size_t(bytes.size()));
    return QString::fromStdString(archiveNameToUtf8(raw));
}

TfrmComment::TfrmComment(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmComment"));
    setWindowTitle(QStringLiteral("frmComment"));
    setSizeGripEnabled(true);
    Label1 = new QLabel(QStringLiteral("注释"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    meComment = new QPlainTextEdit(this);
    meComment->setObjectName(QStringLiteral("meComment"));
    meComment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    bbClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    bbClose->setObjectName(QStringLiteral("bbClose"));
    bbClose->setDefault(true);
    bbSave = new QPushButton(QStringLiteral("保存(&S)"), this);
    bbSave->setObjectName(QStringLiteral("bbSave"));
    bbClear = new QPushButton(QStringLiteral("清除(E)"), this);
    bbClear->setObjectName(QStringLiteral("bbClear"));
    bbHelp = new QPushButton(QStringLiteral("帮助(&H)"), this);
    bbHelp->setObjectName(QStringLiteral("bbHelp"));
    // Without auto-default these buttons never take over Enter when they have focus, so Enter
    // keeps triggering bbClose.
    for (QPushButton *button : {bbSave, bbClear, bbHelp}) button->setAutoDefault(false);

    // Close goes through the overridden reject, so the comment access is cancelled here too.
    connect(bbClose, &QPushButton::clicked, this, &TfrmComment::reject);
    connect(bbSave, &QPushButton::clicked, this, &TfrmComment::Save);
    // Clear only empties the editor; nothing is written to the archive until Save.
    connect(bbClear, &QPushButton::clicked, meComment, &QPlainTextEdit::clear);
    connect(bbHelp, &QPushButton::clicked, this,
            [this] {
        // The manual opens at the dialog's topic; listeners may add their own help.
        DesktopServices::OpenHelpTopic(QStringLiteral("压缩包注释"));
        emit helpRequested(QStringLiteral("压缩包注释"));
    });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(bbClear);
    buttons->addStretch();
    buttons->addWidget(bbSave);
    buttons->addWidget(bbClose);
    buttons->addWidget(bbHelp);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(meComment, 1);
    layout->addLayout(buttons);
    resize(460, 320);
}

TfrmComment::~TfrmComment() = default;

// Takes ownership of the access object. Without one, showEvent reads nothing and Save just closes
// the dialog.
void TfrmComment::SetCommentAccess(std::unique_ptr<TArchiveCommentAccess> access) {
    access_ = std::move(access);
}

void TfrmComment::showEvent(QShowEvent *event) {
    setWindowTitle(GetMessageText(QStringLiteral("M81")));
    Label1->setText(GetMessageText(QStringLiteral("M81")));
    bbClose->setText(GetMessageText(QStringLiteral("M82")));
    bbSave->setText(GetMessageText(QStringLiteral("M83")));
    bbClear->setText(GetMessageText(QStringLiteral("M84")));
    bbHelp->setText(GetMessageText(QStringLiteral("M85")));
    if (access_) {
        // A failed read counts as an empty comment.
        readComment_ = access_->ReadComment().value_or(QByteArray());
        // The editor is filled and focused only for a non-empty comment; otherwise its current
        // text is kept.
        if (!readComment_.isEmpty()) {
            meComment->setPlainText(CommentBytesToText(readComment_));
            meComment->setFocus();
        }
    }
    QDialog::showEvent(event);
}

void TfrmComment::Save() {
    // The editor text is written back as UTF-8 bytes, not passed back through the archive-name
    // conversion used for reading.
    if (access_ && !access_->WriteComment(meComment->toPlainText().toUtf8())) {
        QMessageBox::warning(this, StandardCaption(StandardCaptionId::Error),
                             GetMessageText(QStringLiteral("M272")));
        return;
    }
    accept();
}

void TfrmComment::reject() {
    // Escape and closing the window also reach this method, because QDialog routes them to reject.
    // Cancel therefore runs on every way out except a successful Save.
    if (access_) access_->Cancel();
    QDialog::reject();
}

}  // namespace norvane
