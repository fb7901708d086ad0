/*
 * Builds the prompt shown before an existing file is replaced: seven labels, an edit line, a check
 * box and three buttons stacked in one column. Yes and No end the dialog with done(Yes) and
 * done(No), and Cancel rejects, so the result of exec tells the three apart. The fixed texts come
 * from the message catalogue each time the dialog is shown. SizeAndTime turns a size and a DOS
 * date-time into one line of text.
 */
#include "dialogs/overwrite_dialog.h"

#include "common/dos_time.h"
#include "dialogs/message_catalogue.h"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvane {

namespace {
QString Text(const char *id) { return GetMessageText(QString::fromLatin1(id)); }

QLabel *NamedLabel(QWidget *parent, const char *name) {
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}
}  // namespace

TfrmOverWrite::TfrmOverWrite(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmOverWrite"));
    // The title bar has no system buttons, so the choice is made through the three buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    Label6 = NamedLabel(this, "Label6");
    Label8 = NamedLabel(this, "Label8");
    Label9 = NamedLabel(this, "Label9");
    Label7 = NamedLabel(this, "Label7");
    Label10 = NamedLabel(this, "Label10");
    Label11 = NamedLabel(this, "Label11");
    Label2 = NamedLabel(this, "Label2");
    // Label8 and Label10 wrap and keep at least 380 pixels, so long text grows downward instead of
    // widening the window.
    for (QLabel *label : {Label8, Label10}) {
        label->setWordWrap(true);
        label->setMinimumWidth(380);
    }
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    btnYes = new QPushButton(this);
    btnYes->setObjectName(QStringLiteral("btnYes"));
    btnYes->setDefault(true);
    btnNo = new QPushButton(this);
    btnNo->setObjectName(QStringLiteral("btnNo"));
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnYes, &QPushButton::clicked, this, [this] { done(Yes); });
    connect(btnNo, &QPushButton::clicked, this, [this] { done(No); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    for (QWidget *w : {static_cast<QWidget *>(Label6), static_cast<QWidget *>(Label8), static_cast<QWidget *>(Label9),
                       static_cast<QWidget *>(Label7), static_cast<QWidget *>(Label10), static_cast<QWidget *>(Label11),
                       static_cast<QWidget *>(Label2), static_cast<QWidget *>(Edit1), static_cast<QWidget *>(CheckBox1)})
        layout->addWidget(w);
    // Inserts an 8-pixel gap at index 3, which falls between Label9 and Label7.
    layout->insertSpacing(3, 8);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnYes);
    buttons->addWidget(btnNo);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
}

QString TfrmOverWrite::SizeAndTime(int64_t size, uint32_t dosTime) {
    DosFields f{};
    // A zero time, or one that splitDosDateTime rejects, shows as the midnight default set here.
    QDateTime when(QDate(1980, 1, 1), QTime(0, 0));
    if (dosTime != 0 && splitDosDateTime(dosTime, &f))
        when = QDateTime(QDate(f.year, f.month, f.day), QTime(f.hour, f.minute, f.second));
    // For example, size 2048 reads as "2048", a space, the text of M43, a comma, then the date and
    // time with seconds on a 24-hour clock.
    return QString::number(size) + u' ' + Text("M43") + QStringLiteral(", ") +
           when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void TfrmOverWrite::showEvent(QShowEvent *event) {
    setWindowTitle(Text("M190"));
    Label6->setText(Text("M191") + u':');
    Label7->setText(Text("M192") + u':');
    Label2->setText(Text("M193"));
    CheckBox1->setText(Text("M194"));
    btnYes->setText(Text("M195"));
    btnNo->setText(Text("M196"));
    btnCancel->setText(Text("M77"));
    QDialog::showEvent(event);
}

}  // namespace norvane
