// The folder tree shows folders only and follows the file system; clicking a folder puts its
// path into the target field. The texts come from the catalogue each time the dialog is shown.
#include "dialogs/extract_dialog.h"

#include "dialogs/message_catalogue.h"
#include "dialogs/standard_captions.h"
#include "platform/desktop_services.h"
#include "platform/long_path.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace norvane {

namespace {
// Looks up a catalogue text by its id; the ids are plain ASCII, so converting them as Latin-1
// keeps them intact.
QString Text(const char *id) { return GetMessageText(QString::fromLatin1(id)); }

// Registers the new button in `group` under `id`, so `checkedId()` and `button(id)` map back to
// it, and appends it to the group box's layout.
QRadioButton *Radio(QWidget *parent, const char *name, QButtonGroup *group, int id, QLayout *layout) {
    auto *button = new QRadioButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    group->addButton(button, id);
    layout->addWidget(button);
    return button;
}
}  // namespace

TfrmExtract::TfrmExtract(QWidget *parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmExtract"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    EExtractTo = new QLineEdit(this);
    EExtractTo->setObjectName(QStringLiteral("EExtractTo"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));

    folders_ = new QFileSystemModel(this);
    // Lists only folders, with no "." or ".." rows. Files never appear because `QDir::Files` is
    // not in the filter.
    folders_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    // Rooting the model at "/" lets `index(QDir::homePath())` below resolve the home folder, even
    // though its parents are still loading.
    folders_->setRootPath(QStringLiteral("/"));
    ShellTreeView1 = new QTreeView(this);
    ShellTreeView1->setObjectName(QStringLiteral("ShellTreeView1"));
    ShellTreeView1->setModel(folders_);
    // Hides columns 1 and up, which hold the model's other file details, so the tree shows names
    // only.
    for (int column = 1; column < folders_->columnCount(); ++column) ShellTreeView1->hideColumn(column);
    ShellTreeView1->header()->hide();
    ShellTreeView1->setMinimumSize(260, 300);
    const QModelIndex home = folders_->index(QDir::homePath());
    ShellTreeView1->setCurrentIndex(home);
    ShellTreeView1->scrollTo(home);
    ShellTreeView1->expand(home);
    // The folders above home fill in after the dialog is made and push home out of sight: until
    // the user moves to another folder, every folder that fills in brings home back into view.
    const auto keepHomeInView = [this] {
        // Centres home each time a folder fills in, but only while `followHome_` is still set.
        if (followHome_) ShellTreeView1->scrollTo(folders_->index(QDir::homePath()), QAbstractItemView::PositionAtCenter);
    };
    connect(folders_, &QFileSystemModel::directoryLoaded, this, keepHomeInView);
    connect(folders_, &QAbstractItemModel::rowsInserted, this, keepHomeInView);
    connect(folders_, &QAbstractItemModel::layoutChanged, this, keepHomeInView);  // a folder sorted
    connect(ShellTreeView1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                // Any current folder other than home stops the following for good. Returning to
                // home does not turn it back on.
                if (folders_->filePath(current) != QDir::homePath()) followHome_ = false;
            });
    // The tree's `clicked` signal fills the target field, while `currentChanged` only stops the
    // following. Moving through the tree with the keyboard therefore leaves the field unchanged.
    connect(ShellTreeView1, &QTreeView::clicked, this, &TfrmExtract::FolderClicked);

    RadioGroup1 = new QGroupBox(this);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    auto *scopeLayout = new QVBoxLayout(RadioGroup1);
    scopeGroup_ = new QButtonGroup(this);
    // Ids 0 and 1 are the values that `Scope` returns.
    rbSelected = Radio(RadioGroup1, "rbSelected", scopeGroup_, 0, scopeLayout);
    rbAll = Radio(RadioGroup1, "rbAll", scopeGroup_, 1, scopeLayout);
    rbAll->setChecked(true);

    OverWriteMode = new QGroupBox(this);
    OverWriteMode->setObjectName(QStringLiteral("OverWriteMode"));
    auto *modeLayout = new QVBoxLayout(OverWriteMode);
    modeGroup_ = new QButtonGroup(this);
    // Ids 0 to 2 are the values that `OverwriteChoice` returns and `SetOverwriteChoice` accepts.
    rbAsk = Radio(OverWriteMode, "rbAsk", modeGroup_, 0, modeLayout);
    rbOverwrite = Radio(OverWriteMode, "rbOverwrite", modeGroup_, 1, modeLayout);
    rbNever = Radio(OverWriteMode, "rbNever", modeGroup_, 2, modeLayout);
    rbAsk->setChecked(true);

    BitBtn1 = new QPushButton(this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn4 = new QPushButton(this);
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmExtract::AcceptClicked);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
    // Help opens the general help contents; this dialog passes no keyword of its own.
    connect(BitBtn4, &QPushButton::clicked, this, [] { DesktopServices::OpenHelpContents(); });

    auto *left = new QVBoxLayout;
    left->addWidget(Label2);
    left->addWidget(EExtractTo);
    left->addWidget(Label1);
    left->addWidget(ShellTreeView1, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(BitBtn1);
    right->addWidget(BitBtn2);
    right->addWidget(BitBtn4);
    right->addWidget(RadioGroup1);
    right->addWidget(OverWriteMode);
    right->addStretch();
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(left, 1);
    layout->addLayout(right);
}

// The texts are set on every show, so a language chosen after the dialog was built still takes
// effect. The base handler runs after them.
void TfrmExtract::showEvent(QShowEvent *event) {
    setWindowTitle(Text("M166"));
    Label2->setText(Text("M167"));
    Label1->setText(Text("M168"));
    RadioGroup1->setTitle(Text("M169"));
    rbSelected->setText(Text("M170"));
    rbAll->setText(Text("M171"));
    OverWriteMode->setTitle(Text("M172"));
    rbAsk->setText(Text("M173"));
    rbOverwrite->setText(Text("M174"));
    rbNever->setText(Text("M175"));
    // The extract button reuses the M169 text and adds "(&E)", which gives it the Alt+E shortcut.
    BitBtn1->setText(Text("M169") + QStringLiteral("(&E)"));
    BitBtn2->setText(Text("M77"));
    BitBtn4->setText(Text("M85"));
    QDialog::showEvent(event);
}

void TfrmExtract::SetSelectionAvailable(bool available) {
    rbSelected->setEnabled(available);
    (available ? rbSelected : rbAll)->setChecked(true);
}

int TfrmExtract::Scope() const { return rbSelected->isChecked() ? 0 : 1; }

// `checkedId()` is -1 when no button is checked, and `qMax` maps that to 0 (ask).
int TfrmExtract::OverwriteChoice() const { return qMax(0, modeGroup_->checkedId()); }

void TfrmExtract::SetOverwriteChoice(int choice) {
    // An id with no button, anything outside 0 to 2, leaves the current choice unchanged.
    if (QAbstractButton *button = modeGroup_->button(choice)) button->setChecked(true);
}

void TfrmExtract::FolderClicked(const QModelIndex &index) {
    const QString path = folders_->filePath(index);
    // Paths without a slash, such as the empty path of an invalid index, leave the field as it is.
    // Accepted paths pass through `ExpandLongPath` before they are shown.
    if (path.contains(u'/')) EExtractTo->setText(ExpandLongPath(path));
}

void TfrmExtract::AcceptClicked() {
    const QString target = EExtractTo->text();
    // An empty target skips the drive check and is rejected below.
    if (!target.isEmpty() && IsOnCdRom(target)) {
        QMessageBox box(QMessageBox::Information, StandardCaption(StandardCaptionId::Information), Text("M248"),
                        QMessageBox::Ok, this);
        box.exec();
        // Returning without `accept` or `reject` keeps the dialog open, so the user can pick
        // another folder.
        return;
    }
    // Callers tell an empty target from a real one only by the result. Both an empty target and
    // Cancel give Rejected.
    if (target.isEmpty())
        reject();
    else
        accept();
}

}  // namespace norvane
