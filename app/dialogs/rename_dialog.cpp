// Rename refuses an empty name (M249) and the unchanged name (M250) and stays open.
#include "dialogs/rename_dialog.h"

#include "dialogs/message_catalogue.h"
#include "dialogs/standard_captions.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvane {

namespace {
QString Text(const char *id) { return GetMessageText(QString::fromLatin1(id)); }

// Shows a modal information box with the standard caption; after it returns, the rename dialog is
// still open.
void Inform(QWidget *parent, const QString &text) {
    QMessageBox box(QMessageBox::Information, StandardCaption(StandardCaptionId::Information), text,
                    QMessageBox::Ok, parent);
    box.exec();
}
}  // namespace

TfrmRenameFile::TfrmRenameFile(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmRenameFile"));
    setWindowTitle(QStringLiteral("重命名文件"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setMinimumWidth(380);
    edFileName = new QLineEdit(this);
    edFileName->setObjectName(QStringLiteral("edFileName"));
    // These English captions and the title are replaced from the catalogue in showEvent.
    buRename = new QPushButton(QStringLiteral("&Rename"), this);
    buRename->setObjectName(QStringLiteral("buRename"));
    buRename->setDefault(true);
    buSkip = new QPushButton(QStringLiteral("&Skip"), this);
    buSkip->setObjectName(QStringLiteral("buSkip"));
    buSkipAll = new QPushButton(QStringLiteral("Skip &All"), this);
    buSkipAll->setObjectName(QStringLiteral("buSkipAll"));
    connect(buRename, &QPushButton::clicked, this, &TfrmRenameFile::RenameClicked);
    connect(buSkip, &QPushButton::clicked, this, &QDialog::reject);
    // Ignore (2) differs from Accepted (1) and Rejected (0), so the caller can tell Skip All apart
    // from Skip and Rename.
    connect(buSkipAll, &QPushButton::clicked, this, [this] { done(Ignore); });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(buRename);
    buttons->addWidget(buSkip);
    buttons->addWidget(buSkipAll);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(edFileName);
    layout->addLayout(buttons);
}

void TfrmRenameFile::showEvent(QShowEvent *event) {
    setWindowTitle(Text("M255"));
    Label1->setText(Text("M251"));
    buRename->setText(Text("M252"));
    buSkip->setText(Text("M253"));
    buSkipAll->setText(Text("M254"));
    // The text put in the field before exec becomes the name RenameClicked compares against.
    original_ = edFileName->text();
    // The question's text arrives only now: the dialog grows to show all of it.
    layout()->activate();
    // The height only grows: it becomes the larger of the current height and what the laid-out
    // content needs at this width.
    resize(width(), qMax(height(), layout()->totalHeightForWidth(width())));
    QDialog::showEvent(event);
}

void TfrmRenameFile::RenameClicked() {
    const QString name = edFileName->text();
    // Both checks show a message and return without closing. The unchanged-name check compares
    // exactly, case included.
    if (name.isEmpty()) return Inform(this, Text("M249"));
    if (name == original_) return Inform(this, Text("M250"));
    accept();
}

RenameAnswer AskRenameExisting(QWidget *parent, QString &name) {
    TfrmRenameFile dialog(parent);
    dialog.edFileName->setText(name);
    // Skip, Escape and closing the window all reject and give raSkip. Any result other than the
    // three handled ones gives raClosed.
    switch (dialog.exec()) {
    // Only Rename overwrites name; every other answer leaves the caller's name as it was.
    case QDialog::Accepted: name = dialog.edFileName->text(); return raRename;
    case QDialog::Rejected: return raSkip;
    case TfrmRenameFile::Ignore: return raSkipAll;
    default: return raClosed;
    }
}

}  // namespace norvane
