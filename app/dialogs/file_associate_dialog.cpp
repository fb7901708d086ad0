// The association dialog. It has no minimize, maximize or resize controls and is centred on the
// screen, like the original fixed dialog.
#include "dialogs/file_associate_dialog.h"

#include "dialogs/message_catalogue.h"
#include "platform/associations.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace norvane {

TfrmFileAssociate::TfrmFileAssociate(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmFileAssociate"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(GetMessageText(QStringLiteral("M160")));

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // The three catalogue texts are joined, one per line.
    Label1->setText(GetMessageText(QStringLiteral("M161")) + u'\n' + GetMessageText(QStringLiteral("M162")) + u'\n' +
                    GetMessageText(QStringLiteral("M163")));
    CheckListBox1 = new QListWidget(this);
    CheckListBox1->setObjectName(QStringLiteral("CheckListBox1"));
    CheckListBox1->setFont(QFont(QStringLiteral("monospace")));  // the padded extensions line up
    CheckListBox1->setMinimumSize(360, 200);
    CBSelectAll = new QCheckBox(QStringLiteral("全选"), this);
    CBSelectAll->setObjectName(QStringLiteral("CBSelectAll"));
    btnApply = new QPushButton(GetMessageText(QStringLiteral("M164")), this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    // Apply starts disabled until a row is ticked or the select-all box is clicked.
    btnApply->setEnabled(false);
    btnApply->setDefault(true);
    BitBtn2 = new QPushButton(GetMessageText(QStringLiteral("M77")), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(CBSelectAll);
    buttons->addStretch();
    buttons->addWidget(btnApply);
    buttons->addWidget(BitBtn2);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(CheckListBox1, 1);
    layout->addLayout(buttons);

    connect(CheckListBox1, &QListWidget::itemChanged, this, &TfrmFileAssociate::ListClicked);
    connect(CBSelectAll, &QCheckBox::clicked, this, &TfrmFileAssociate::SelectAllToggled);
    connect(btnApply, &QPushButton::clicked, this, &TfrmFileAssociate::Apply);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // The list is filled before `adjustSize`, so the fixed size below is measured with the rows in
    // place.
    Fill();

    adjustSize();
    setFixedSize(size());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Pads the extension to 14 characters; for example ".zip" (4 characters) gets 10 spaces before the
// owner's name. Longer extensions are kept whole, not cut. `Apply` reads the extension back as the
// text before the first space.
QString TfrmFileAssociate::RowText(const QString& extension, const QString& ownerName) {
    return extension.leftJustified(14, u' ') +
           (ownerName.isEmpty() ? QStringLiteral("no associatefile archive") : ownerName);
}

void TfrmFileAssociate::Fill() {
    for (const Associations::HandledType& type : Associations::HandledTypes()) {
        const QString owner = Associations::DefaultApplication(type.mimeType);
        // Types with no default application, or whose default is already
        // `Associations::kDesktopId`, are not listed. Only types that another application holds
        // appear.
        if (owner.isEmpty() || owner == QLatin1String(Associations::kDesktopId)) continue;
        auto* item = new QListWidgetItem(RowText(type.extension, Associations::ApplicationName(owner)), CheckListBox1);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void TfrmFileAssociate::ListClicked() {
    bool any = false;
    // Apply is enabled while at least one row is ticked, and disabled again once the last tick is
    // removed.
    for (int i = 0; i < CheckListBox1->count(); ++i) any = any || CheckListBox1->item(i)->checkState() == Qt::Checked;
    btnApply->setEnabled(any);
}

void TfrmFileAssociate::SelectAllToggled(bool checked) {
    // Blocking `itemChanged` keeps `ListClicked` from running once per row. Apply is then enabled
    // directly, whether the box was ticked or cleared.
    const QSignalBlocker quiet(CheckListBox1);
    for (int i = 0; i < CheckListBox1->count(); ++i)
        CheckListBox1->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    btnApply->setEnabled(true);
}

void TfrmFileAssociate::Apply() {
    for (int i = 0; i < CheckListBox1->count(); ++i) {
        const QListWidgetItem* item = CheckListBox1->item(i);
        // `section(u' ', 0, 0)` takes the text before the first space, which is the extension that
        // `RowText` padded.
        if (item->checkState() == Qt::Checked) Associations::RegisterFileType(item->text().section(u' ', 0, 0));
    }
    // The shell is notified once, after every ticked type is registered. The dialog then closes as
    // Accepted.
    Associations::NotifyShell();
    accept();
}

}  // namespace norvane
