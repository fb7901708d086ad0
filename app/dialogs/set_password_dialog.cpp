// Fixed geometry as designed: the checked layout puts the explanation 5 pixels below the
// confirmation field and the check box 5 below that, the window's height the box's top plus 65;
// the unchecked one hides the confirmation and is 150 high. Showing the dialog places the
// explanation and the box as in the checked layout, whatever the box's state.
#include "dialogs/set_password_dialog.h"

#include "dialogs/message_catalogue.h"
#include "dialogs/standard_captions.h"
#include "platform/desktop_services.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace norvane {

namespace {
// Looks up a message-catalogue text by its Latin-1 id; these texts replace the constructor's fixed
// captions each time the dialog is shown.
QString Text(const char *id) { return GetMessageText(QString::fromLatin1(id)); }
constexpr int kMargin = 12;
constexpr int kFieldWidth = 260;
// The button column starts 16 pixels right of the fields, at 12 + 260 + 16 = 288, so ApplyLayout
// makes the window 288 + 96 + 12 = 396 wide.
constexpr int kButtonLeft = kMargin + kFieldWidth + 16;
}  // namespace

TfrmSetPassword::TfrmSetPassword(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmSetPassword"));
    setWindowTitle(QStringLiteral("密码保护"));
    Label1 = new QLabel(QStringLiteral("输入密码(&E)"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    edPwd = new QLineEdit(this);
    edPwd->setObjectName(QStringLiteral("edPwd"));
    Label1->setBuddy(edPwd);
    Label2 = new QLabel(QStringLiteral("输入确认密码(R)"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    edConfirmPwd = new QLineEdit(this);
    edConfirmPwd->setObjectName(QStringLiteral("edConfirmPwd"));
    Label2->setBuddy(edConfirmPwd);
    laExplanation = new QLabel(this);
    laExplanation->setObjectName(QStringLiteral("laExplanation"));
    laExplanation->setWordWrap(true);
    cbShowPwd = new QCheckBox(QStringLiteral("确认密码(&M)"), this);
    cbShowPwd->setObjectName(QStringLiteral("cbShowPwd"));
    cbShowPwd->setChecked(true);
    btnOK = new QPushButton(QStringLiteral("确定(&O)"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnHelp = new QPushButton(QStringLiteral("帮助(&H)"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));

    // Rows are stacked by hand from the font's line height and the edit's preferred height: with a
    // 16-pixel line and 24-pixel fields, edPwd starts at 34 and edConfirmPwd at 34 + 24 + 8 + 22 =
    // 88.
    const int line = QFontMetrics(font()).height();
    const int fieldHeight = edPwd->sizeHint().height();
    int y = kMargin;
    Label1->setGeometry(kMargin, y, kFieldWidth, line + 4);
    y += line + 6;
    edPwd->setGeometry(kMargin, y, kFieldWidth, fieldHeight);
    y += fieldHeight + 8;
    Label2->setGeometry(kMargin, y, kFieldWidth, line + 4);
    y += line + 6;
    edConfirmPwd->setGeometry(kMargin, y, kFieldWidth, fieldHeight);
    const int buttonHeight = btnOK->sizeHint().height();
    // OK's top equals edPwd's top, and Cancel and Help each sit 6 pixels below the button above;
    // with 30-pixel buttons and a 16-pixel line they start at 34, 70 and 106.
    btnOK->setGeometry(kButtonLeft, kMargin + line + 6, 96, buttonHeight);
    btnCancel->setGeometry(kButtonLeft, kMargin + line + 12 + buttonHeight, 96, buttonHeight);
    btnHelp->setGeometry(kButtonLeft, kMargin + line + 18 + 2 * buttonHeight, 96, buttonHeight);

    // Each toggle of the box re-runs ApplyLayout, so checking or clearing it at once changes the
    // masking and moves the explanation, the box and the window's bottom.
    connect(cbShowPwd, &QCheckBox::toggled, this, &TfrmSetPassword::ApplyLayout);
    connect(btnOK, &QPushButton::clicked, this, &TfrmSetPassword::OkClicked);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [] { DesktopServices::OpenHelpContents(); });
    // setChecked(true) ran before this connection, so no toggled signal laid anything out; this
    // call does. The explanation is still empty here, so its height is the 20-pixel floor until
    // showEvent gives it text.
    ApplyLayout(true);
}

void TfrmSetPassword::ApplyLayout(bool confirming) {
    const QLineEdit::EchoMode echo = confirming ? QLineEdit::Password : QLineEdit::Normal;
    edPwd->setEchoMode(echo);
    edConfirmPwd->setEchoMode(echo);
    edConfirmPwd->setVisible(confirming);
    Label2->setVisible(confirming);
    const QWidget *above = confirming ? edConfirmPwd : edPwd;
    const int explanationHeight = laExplanation->heightForWidth(kFieldWidth + 110);
    // The note runs under the buttons too, so it starts below them where they reach further down.
    const int explanationTop = qMax(above->geometry().bottom(), btnHelp->geometry().bottom()) + 1 + 5;
    laExplanation->setGeometry(kMargin, explanationTop, kFieldWidth + 110,
                               qMax(explanationHeight, 20));
    // geometry().bottom() is top + height - 1, so adding 1 + 5 leaves a 5-pixel gap, the same gap
    // the explanation keeps below the lower of the field and Help.
    cbShowPwd->setGeometry(kMargin, laExplanation->geometry().bottom() + 1 + 5, kFieldWidth,
                           cbShowPwd->sizeHint().height());
    const int width = kButtonLeft + 96 + kMargin;
    // When checked, the height is the box's top plus 65. When unchecked, it is 12 pixels below the
    // box's bottom, but never less than 150.
    setFixedSize(width, confirming ? cbShowPwd->y() + 65 : qMax(150, cbShowPwd->geometry().bottom() + 12));
}

void TfrmSetPassword::showEvent(QShowEvent *event) {
    // The texts are set before the layout because the explanation's height depends on its text;
    // they are re-read on every show.
    setWindowTitle(Text("M226"));
    Label1->setText(Text("M227"));
    Label2->setText(Text("M228"));
    laExplanation->setText(Text("M243"));
    cbShowPwd->setText(Text("M229") + QStringLiteral("(&M)"));
    btnOK->setText(Text("M76"));
    btnCancel->setText(Text("M77"));
    btnHelp->setText(Text("M85"));
    // Placed as in the checked layout, whatever the box says; masking and visibility stay.
    const bool confirming = cbShowPwd->isChecked();
    ApplyLayout(true);
    if (!confirming) {
        edPwd->setEchoMode(QLineEdit::Normal);
        edConfirmPwd->setEchoMode(QLineEdit::Normal);
        edConfirmPwd->setVisible(false);
        Label2->setVisible(false);
    }
    QDialog::showEvent(event);
}

void TfrmSetPassword::OkClicked() {
    // An empty password neither closes the dialog nor says why; the user must type one or cancel.
    if (edPwd->text().isEmpty()) return;
    // The fields are compared only while the box is checked; a mismatch shows a two-line catalogue
    // message and keeps the dialog open with both fields as typed.
    if (cbShowPwd->isChecked() && edPwd->text() != edConfirmPwd->text()) {
        QMessageBox box(QMessageBox::Information, StandardCaption(StandardCaptionId::Information),
                        Text("M230") + u'\n' + Text("M231"), QMessageBox::Ok, this);
        box.exec();
        return;
    }
    accept();
}

void TfrmSetPassword::ClearPasswords() {
    edPwd->clear();
    edConfirmPwd->clear();
}

// Reads the field as it stands. Cancelling leaves the text in place, so the last typed value is
// returned until ClearPasswords empties it.
QString TfrmSetPassword::Password() const { return edPwd->text(); }

}  // namespace norvane
