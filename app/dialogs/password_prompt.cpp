/*
 * Builds the masked password dialog and asks it once per call through AskPassword. AskPassword
 * fills the catalogue texts, shows only the entry's file name and returns the typed password. The
 * dialog lives on the stack for the one exec, so what was typed leaves the call only through the
 * output argument.
 */
#include "dialogs/password_prompt.h"

#include "dialogs/message_catalogue.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvane {

namespace {
QString Text(const char *id) { return GetMessageText(QString::fromLatin1(id)); }
}  // namespace

TfrmGetPassword::TfrmGetPassword(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmGetPassword"));
    // Keeps the question above other windows, including a progress window, which also stays on
    // top.
    setWindowFlag(Qt::WindowStaysOnTopHint);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setEchoMode(QLineEdit::Password);
    Edit1->setMinimumWidth(260);
    btnOK = new QPushButton(this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *file = new QHBoxLayout;
    file->addWidget(Label2);
    file->addWidget(Label3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(file);
    layout->addWidget(Label1);
    layout->addWidget(Edit1);
    layout->addLayout(buttons);
}

bool AskPassword(QWidget *parent, const QString &fileName, QString &password) {
    TfrmGetPassword dialog(parent);
    // Only '/' counts as a separator: "/data/a.zip" shows "a.zip", and a name without '/' is shown
    // whole.
    const int slash = fileName.lastIndexOf(u'/');
    dialog.Label3->setText(slash >= 0 ? fileName.mid(slash + 1) : fileName);
    dialog.Edit1->clear();
    dialog.setWindowTitle(Text("M60") + QStringLiteral("..."));
    dialog.Label1->setText(Text("M31"));
    dialog.Label2->setText(Text("M320"));
    dialog.btnOK->setText(Text("M76"));
    dialog.btnCancel->setText(Text("M77"));
    // Cancel, Escape or closing the window all reject; the password is then cleared, so the caller
    // never receives an earlier value.
    if (dialog.exec() == QDialog::Accepted) {
        password = dialog.Edit1->text();
        return true;
    }
    password.clear();
    return false;
}

}  // namespace norvane
