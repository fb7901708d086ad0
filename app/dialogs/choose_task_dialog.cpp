// Texts from the catalogue each time it is shown: M74 (title), M75 (group), M78-M80, M76, M77.
#include "dialogs/choose_task_dialog.h"

#include "dialogs/message_catalogue.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace norvane {

namespace {
// Catalogue text for a message id given as a Latin-1 literal.
QString Text(const char *id) { return GetMessageText(QString::fromLatin1(id)); }
}  // namespace

TfrmChooseTask::TfrmChooseTask(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmChooseTask"));
    setWindowTitle(QStringLiteral("选择操作方式"));
    RadioGroup1 = new QGroupBox(QStringLiteral("操作"), this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto *group = new QVBoxLayout(RadioGroup1);
    // These starting captions are replaced by showEvent, along with the group and button texts.
    const char *captions[] = {"添加到新的压缩包", "添加到当前压缩包", "用Norvane打开"};
    for (int i = 0; i < 3; ++i) {
        Items[i] = new QRadioButton(QString::fromUtf8(captions[i]), RadioGroup1);
        Items[i]->setObjectName(QStringLiteral("RadioItem%1").arg(i));
        group->addWidget(Items[i]);
    }
    // New archive is the preset choice until the caller calls Choose.
    Items[0]->setChecked(true);
    btnOK = new QPushButton(QStringLiteral("确定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(RadioGroup1);
    layout->addLayout(buttons);
    setMinimumWidth(300);
}

void TfrmChooseTask::EnableAll() {
    for (QRadioButton *item : Items) item->setEnabled(true);
}

// Task values 0 to 2 index Items directly, matching the order in which the buttons were created.
void TfrmChooseTask::SetEnabled(Task task, bool enabled) { Items[task]->setEnabled(enabled); }

bool TfrmChooseTask::IsEnabled(Task task) const { return Items[task]->isEnabled(); }

// Checking one radio button unchecks the others because they share the group box. A disabled item
// can still be checked this way.
void TfrmChooseTask::Choose(Task task) { Items[task]->setChecked(true); }

TfrmChooseTask::Task TfrmChooseTask::Chosen() const {
    for (int i = 0; i < 3; ++i)
        if (Items[i]->isChecked()) return static_cast<Task>(i);
    // Falls back to NewArchive when no button is checked.
    return NewArchive;
}

void TfrmChooseTask::showEvent(QShowEvent *event) {
    setWindowTitle(Text("M74"));
    RadioGroup1->setTitle(Text("M75"));
    Items[0]->setText(Text("M78"));
    Items[1]->setText(Text("M79"));
    Items[2]->setText(Text("M80"));
    btnOK->setText(Text("M76"));
    btnCancel->setText(Text("M77"));
    QDialog::showEvent(event);
}

}  // namespace norvane
