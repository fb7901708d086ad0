// The folder view is a QFileSystemModel shown as icons, a list or details (one selection); the
// folder combo lists the shown folder and the folders above it, and takes a typed path.
#include "dialogs/add_dialog.h"

#include "dialogs/compress_options.h"
#include "dialogs/message_catalogue.h"
#include "dialogs/set_password_dialog.h"
#include "platform/desktop_services.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace norvane {

namespace {
// Widens the id as Latin-1 and returns the catalogue text in the current language.
QString Text(const char *id) { return GetMessageText(QString::fromLatin1(id)); }

// The icon comes from the parent's style, so it follows the platform theme; auto-raise keeps the
// button flat until it is hovered.
QToolButton *ToolButton(QWidget *parent, const char *name, QStyle::StandardPixmap icon) {
    auto *button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(parent->style()->standardIcon(icon));
    button->setAutoRaise(true);
    return button;
}
}  // namespace

// The captions set here are overwritten by catalogue texts in showEvent each time the dialog
// opens. Page two's compression options share the set-password dialog that Password reads from.
TFrmCustomOpenDialog::TFrmCustomOpenDialog(TfrmSetPassword *passwordDialog, QWidget *parent)
    : QDialog(parent), passwordDialog_(passwordDialog) {
    setObjectName(QStringLiteral("FrmCustomOpenDialog"));
    setWindowTitle(QStringLiteral("添加文件"));
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet1, QStringLiteral("选择"));
    PageControl1->addTab(TabSheet2, QStringLiteral("选项"));

    // Page one: the folder view.
    ShellComboBox1 = new QComboBox(TabSheet1);
    ShellComboBox1->setObjectName(QStringLiteral("ShellComboBox1"));
    // Editable so a path can be typed; NoInsert keeps typed text out of the list, which
    // FillFolderCombo rebuilds from the shown folder.
    ShellComboBox1->setEditable(true);
    ShellComboBox1->setInsertPolicy(QComboBox::NoInsert);
    tbUpOneLevel = ToolButton(TabSheet1, "tbUpOneLevel", QStyle::SP_FileDialogToParent);
    tbLargeIcons = ToolButton(TabSheet1, "tbLargeIcons", QStyle::SP_FileDialogContentsView);
    tbList = ToolButton(TabSheet1, "tbList", QStyle::SP_FileDialogListView);
    tbDetails = ToolButton(TabSheet1, "tbDetails", QStyle::SP_FileDialogDetailedView);
    model_ = new QFileSystemModel(this);
    // Lists files and folders, system entries included, without "." and "..".
    model_->setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    // The model starts at the file-system root; SetFolder moves its root path to the folder shown.
    model_->setRootPath(QDir::rootPath());
    ShellListView1 = new QListView;
    ShellListView1->setObjectName(QStringLiteral("ShellListView1"));
    ShellListView1->setModel(model_);
    ShellListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // List mode with top-to-bottom flow and wrapping lays the names out in columns; SetStyle
    // switches to icon mode for large icons.
    ShellListView1->setViewMode(QListView::ListMode);
    ShellListView1->setFlow(QListView::TopToBottom);
    ShellListView1->setWrapping(true);
    ShellListView1->setResizeMode(QListView::Adjust);
    ShellListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ShellDetailsView = new QTreeView;
    ShellDetailsView->setObjectName(QStringLiteral("ShellDetailsView"));
    ShellDetailsView->setModel(model_);
    // Both views share one selection model, so switching views keeps the selection and
    // SelectionChanged sees the same selection from either.
    ShellDetailsView->setSelectionModel(ShellListView1->selectionModel());
    ShellDetailsView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ShellDetailsView->setRootIsDecorated(false);
    ShellDetailsView->setItemsExpandable(false);
    ShellDetailsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ShellDetailsView->header()->resizeSection(0, 220);
    views_ = new QStackedWidget(TabSheet1);
    views_->addWidget(ShellListView1);
    views_->addWidget(ShellDetailsView);
    Label1 = new QLabel(QStringLiteral("文件(&F):"), TabSheet1);
    Label1->setObjectName(QStringLiteral("Label1"));
    // Read-only: it only shows the picked names, or "*.*" when nothing is picked.
    Edit1 = new QLineEdit(QStringLiteral("*.*"), TabSheet1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setReadOnly(true);
    Label1->setBuddy(Edit1);
    Label2 = new QLabel(QStringLiteral("压缩包(&A):"), TabSheet1);
    Label2->setObjectName(QStringLiteral("Label2"));
    EArchiveName = new QLineEdit(TabSheet1);
    EArchiveName->setObjectName(QStringLiteral("EArchiveName"));
    Label2->setBuddy(EArchiveName);
    SBSelectFile = new QToolButton(TabSheet1);
    SBSelectFile->setObjectName(QStringLiteral("SBSelectFile"));
    SBSelectFile->setText(QStringLiteral("..."));

    auto *top = new QHBoxLayout;
    top->addWidget(ShellComboBox1, 1);
    for (QToolButton *button : {tbUpOneLevel, tbLargeIcons, tbList, tbDetails}) top->addWidget(button);
    auto *fields = new QGridLayout;
    fields->addWidget(Label1, 0, 0);
    fields->addWidget(Edit1, 0, 1, 1, 2);
    fields->addWidget(Label2, 1, 0);
    fields->addWidget(EArchiveName, 1, 1);
    fields->addWidget(SBSelectFile, 1, 2);
    auto *page1 = new QVBoxLayout(TabSheet1);
    page1->addLayout(top);
    page1->addWidget(views_, 1);
    page1->addLayout(fields);

    // Page two: the options.
    Options = new TCompressOptions(TabSheet2);
    // The options page opens the same password dialog whose result Password returns.
    Options->PasswordDialog = passwordDialog;
    auto *page2 = new QVBoxLayout(TabSheet2);
    page2->addWidget(Options);

    btnAdd = new QPushButton(QStringLiteral("添加"), this);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnAdd->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnHelp = new QPushButton(QStringLiteral("帮助"), this);
    btnHelp->setObjectName(QStringLiteral("btnHelp"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(buttons);
    resize(600, 440);

    // Activating a row in either view goes to Activated, which enters folders only.
    connect(ShellListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TFrmCustomOpenDialog::SelectionChanged);
    connect(ShellListView1, &QAbstractItemView::activated, this, &TFrmCustomOpenDialog::Activated);
    connect(ShellDetailsView, &QAbstractItemView::activated, this, &TFrmCustomOpenDialog::Activated);
    // Fires for a chosen entry or a typed path confirmed with Enter; SetFolder ignores text that
    // is not an existing folder.
    connect(ShellComboBox1, &QComboBox::textActivated, this, &TFrmCustomOpenDialog::SetFolder);
    connect(tbUpOneLevel, &QToolButton::clicked, this, [this] {
        // cdUp fails at the root, and then the folder stays as it is.
        QDir up(folder_);
        if (up.cdUp()) SetFolder(up.absolutePath());
    });
    connect(tbLargeIcons, &QToolButton::clicked, this, [this] { SetStyle(0); });
    connect(tbList, &QToolButton::clicked, this, [this] { SetStyle(1); });
    connect(tbDetails, &QToolButton::clicked, this, [this] { SetStyle(2); });
    // Ctrl+A on page one selects every entry through the list view; the details view shows the
    // same selection because the model is shared.
    auto *selectAll = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_A), TabSheet1);
    connect(selectAll, &QShortcut::activated, ShellListView1, &QAbstractItemView::selectAll);
    connect(SBSelectFile, &QToolButton::clicked, this, &TFrmCustomOpenDialog::Browse);
    connect(btnAdd, &QPushButton::clicked, this, &TFrmCustomOpenDialog::Accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [] { DesktopServices::OpenHelpContents(); });
    // The name field and browse button stay usable only while the format combo is enabled and the
    // gz entry is not chosen. A non-empty name has the part ExtensionOf returns cut off its end,
    // and '.' plus the new format's item text appended.
    connect(Options, &TCompressOptions::FormatChanged, this, [this](int index) {
        const bool gz = index == kGzIndex;
        const bool free = Options->CBCompressFormat->isEnabled();
        EArchiveName->setEnabled(free && !gz);
        SBSelectFile->setEnabled(free && !gz);
        const QString name = EArchiveName->text();
        if (!name.isEmpty()) {
            const QString extension = ExtensionOf(name);
            EArchiveName->setText(name.left(name.size() - extension.size()) + u'.' +
                                  QLatin1String(kCompressFormats[index].item));
        }
    });

    // Opens on the process's current directory.
    SetFolder(QDir::currentPath());
}

void TFrmCustomOpenDialog::SetStyle(int style) {
    // Style 2 shows the details view; 0 and 1 share the list view, 0 as icon mode at 32 pixels, 1
    // as list mode at 16 pixels.
    if (style == 2) {
        views_->setCurrentWidget(ShellDetailsView);
        return;
    }
    views_->setCurrentWidget(ShellListView1);
    ShellListView1->setViewMode(style == 0 ? QListView::IconMode : QListView::ListMode);
    ShellListView1->setIconSize(style == 0 ? QSize(32, 32) : QSize(16, 16));
    // Wrapping is turned on again after the view mode is changed.
    ShellListView1->setWrapping(true);
}

void TFrmCustomOpenDialog::SetFolder(const QString &folder) {
    const QFileInfo info(folder);
    // A path that is not an existing folder leaves folder_ unchanged; refilling the combo puts the
    // shown folder back in place of the typed text.
    if (!info.isDir()) {
        FillFolderCombo();
        return;
    }
    folder_ = info.absoluteFilePath();
    // setRootPath returns the new folder's index, which both views take as their root.
    // SelectionChanged is run explicitly so that PickedPaths and Edit1 reset to "*.*" even when
    // nothing was selected before.
    const QModelIndex root = model_->setRootPath(folder_);
    ShellListView1->setRootIndex(root);
    ShellDetailsView->setRootIndex(root);
    ShellListView1->clearSelection();
    FillFolderCombo();
    SelectionChanged();
}

void TFrmCustomOpenDialog::FillFolderCombo() {
    // The blocker keeps the clear-and-refill from emitting the combo's signals while the list is
    // rebuilt.
    const QSignalBlocker blocker(ShellComboBox1);
    ShellComboBox1->clear();
    QStringList chain;
    // Walks up until cdUp fails at the root, prepending each folder: "/home/user/docs" yields "/",
    // "/home", "/home/user", "/home/user/docs", and the last entry, the shown folder, becomes
    // current.
    for (QDir dir(folder_);; ) {
        chain.prepend(dir.absolutePath());
        if (!dir.cdUp()) break;
    }
    ShellComboBox1->addItems(chain);
    ShellComboBox1->setCurrentIndex(int(chain.size()) - 1);
}

// Each name is resolved inside the shown folder; names the model has no index for are skipped. The
// rest replace the selection, and that change in turn runs SelectionChanged.
void TFrmCustomOpenDialog::Pick(const QStringList &names) {
    QItemSelection selection;
    for (const QString &name : names) {
        const QModelIndex index = model_->index(QDir(folder_).filePath(name));
        if (index.isValid()) selection.select(index, index);
    }
    ShellListView1->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void TFrmCustomOpenDialog::SelectionChanged() {
    PickedPaths.clear();
    QString shown;
    // The list view selects names (column 0) only, the details view whole rows: the names count.
    for (const QModelIndex &index : ShellListView1->selectionModel()->selectedIndexes()) {
        // Each details row also selects its other columns; keeping column 0 only avoids counting a
        // name once per column.
        if (index.column() != 0) continue;
        const QString path = model_->filePath(index);
        // Model paths use '/' separators; an empty name, as for a root path ending in '/', is
        // skipped.
        const QString name = path.mid(path.lastIndexOf(u'/') + 1);
        if (name.isEmpty()) continue;
        shown += u'"' + name + QStringLiteral("\" ");
        // Names are shown quoted and space-separated, for example "a.txt" "docs" . Folders enter
        // PickedPaths with a trailing '/' so they can be told apart from files.
        PickedPaths << (model_->isDir(index) ? path + u'/' : path);
    }
    Edit1->setText(PickedPaths.isEmpty() ? QStringLiteral("*.*") : shown);
}

void TFrmCustomOpenDialog::Activated(const QModelIndex &index) {
    // Activating a file does nothing; only folders are entered.
    if (model_->isDir(index)) SetFolder(model_->filePath(index));
}

// nameEnabled false locks the name, the browse button and the format combo together; showEvent
// checks the name's and the combo's enabled states to choose the title.
void TFrmCustomOpenDialog::SetArchiveName(const QString &name, bool nameEnabled) {
    EArchiveName->setText(name);
    EArchiveName->setEnabled(nameEnabled);
    SBSelectFile->setEnabled(nameEnabled);
    Options->CBCompressFormat->setEnabled(nameEnabled);
}

QString TFrmCustomOpenDialog::ArchiveName() const { return EArchiveName->text(); }

QString TFrmCustomOpenDialog::Password() const {
    // Empty when there is no password dialog, when the own format is chosen, or when the options
    // page has disabled the password button.
    if (!passwordDialog_ || Options->FormatIndex() == kOwnFormatIndex || !Options->btnPassword->isEnabled())
        return QString();
    return passwordDialog_->Password();
}

void TFrmCustomOpenDialog::showEvent(QShowEvent *event) {
    // All texts are reloaded from the catalogue on each show, so a language change reaches the
    // dialog the next time it opens.
    setWindowTitle(EArchiveName->isEnabled() || Options->CBCompressFormat->isEnabled() ? Text("M221") : Text("M126"));
    PageControl1->setTabText(0, Text("M127"));
    PageControl1->setTabText(1, Text("M128"));
    Label1->setText(Text("M130"));
    Label2->setText(Text("M131"));
    tbUpOneLevel->setToolTip(Text("M132"));
    tbLargeIcons->setToolTip(Text("M133"));
    tbList->setToolTip(Text("M134"));
    tbDetails->setToolTip(Text("M135"));
    btnAdd->setText(Text("M219"));
    btnCancel->setText(Text("M77"));
    btnHelp->setText(Text("M85"));
    Options->ReloadTexts();
    // Each show resets the stored-folders combo to its second entry and clears replaceExisting_
    // before AcceptArchiveName next sees it.
    Options->cbStoredDirs->setCurrentIndex(1);
    replaceExisting_ = false;
    // ".vqz" in any letter case selects the own format, any other extension goes to
    // DefineCompressor, and a name without one leaves the format as it was.
    const QString extension = ExtensionOf(EArchiveName->text());
    if (extension.compare(QLatin1String(".vqz"), Qt::CaseInsensitive) == 0)
        Options->SelectFormat(kOwnFormatIndex);
    else if (!extension.isEmpty())
        Options->DefineCompressor(extension);
    QDialog::showEvent(event);
}

void TFrmCustomOpenDialog::Browse() {
    QFileDialog dialog(this, Text("M221") + QStringLiteral("..."), folder_);
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    const QStringList filters = FormatFilters();
    dialog.setNameFilters(filters);
    // One index serves the filter list, kCompressFormats and SelectFormat. The typed name's
    // extension chooses the filter first; failing that, the current format does.
    const int named = FormatIndexOfExtension(ExtensionOf(EArchiveName->text()));
    dialog.selectNameFilter(filters.value(named >= 0 ? named : Options->FormatIndex()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    // A filter not found in the list counts as index 0.
    const int filter = qMax(0, filters.indexOf(dialog.selectedNameFilter()));
    QString chosen = dialog.selectedFiles().first();
    const QString extension = ExtensionOf(chosen);
    // The picked file's extension is replaced by the chosen filter's format item, so the name
    // always agrees with the format selected next.
    chosen = chosen.left(chosen.size() - extension.size()) + u'.' + QLatin1String(kCompressFormats[filter].item);
    EArchiveName->setText(chosen);
    Options->SelectFormat(filter);
}

void TFrmCustomOpenDialog::Accept() {
    QString name = EArchiveName->text();
    // With nothing picked, the whole shown folder is added, carrying a trailing '/' like any other
    // picked folder.
    if (PickedPaths.isEmpty()) PickedPaths = {folder_.endsWith(u'/') ? folder_ : folder_ + u'/'};
    // Builds the prompt text from the target's file name and three catalogue texts;
    // AcceptArchiveName decides whether it is shown.
    const auto question = [](const QString &target) {
        return QFileInfo(target).fileName() + u':' + Text("M41") + QStringLiteral("\n\n") + Text("M69") +
               QStringLiteral("?\n") + Text("M224");
    };
    // When AcceptArchiveName returns false, the dialog stays open. Otherwise the name, as
    // AcceptArchiveName leaves it, is written back before accept, so ArchiveName returns it.
    if (!AcceptArchiveName(this, name, *Options, EArchiveName->isEnabled(), UnknownExtension::ReplaceWithItem,
                           question, replaceExisting_))
        return;
    EArchiveName->setText(name);
    accept();
}

}  // namespace norvane
