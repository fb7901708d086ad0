// The main window's life: creation (start-up settings, language, recent list, command state),
// the first show, shutdown (window state, "first", temporary files), the command line, and the
// commands that only open another window (settings, output, help, home page, about).
#include "core/main_window.h"

#include "core/about_box.h"
#include "core/file_list_view.h"
#include "core/grid_delegate.h"
#include "core/message_boxes.h"
#include "dialogs/file_associate_dialog.h"
#include "dialogs/language_choice.h"
#include "dialogs/message_catalogue.h"
#include "dialogs/output_window.h"
#include "dialogs/recent_files.h"
#include "flows/command_line_extract.h"
#include "flows/extract_flow.h"
#include "dialogs/settings_store.h"
#include "dialogs/file_dialog_texts.h"
#include "platform/associations.h"
#include "flows/command_line_add.h"
#include "platform/desktop_services.h"
#include "platform/temp_cleanup.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
    TempCleanup::ProcessStartTime();
    BuildWidgets();
    setAcceptDrops(true);
    BuildActions();
    BuildMenus();
    BuildToolBar();
    BuildPopupMenu();
    OpenDialog1 = new norvane::TFileDialogTexts(QStringLiteral("OpenDialog1"), this);
    SaveDialog1 = new norvane::TFileDialogTexts(QStringLiteral("SaveDialog1"), this);
    listView_->setItemDelegate(new GridDelegate(listView_));

    // Handlers of the list, the tree and the folder pane.
    connect(TreeView1, &QTreeWidget::itemSelectionChanged, this, &TfrmMain::TreeView1Change);
    connect(TreeView1, &QTreeWidget::itemExpanded, this, &TfrmMain::ExpandFolderNode);
    connect(listView_->header(), &QHeaderView::sectionClicked, this, &TfrmMain::SetSortKey);
    connect(listView_, &QAbstractItemView::doubleClicked, this, &TfrmMain::ListViewDblClick);
    connect(iconView_, &QAbstractItemView::doubleClicked, this, &TfrmMain::ListViewDblClick);
    connect(listView_, &FileListView::selectAllRequested, this, &TfrmMain::SelectAllItems);
    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(listView_), static_cast<QAbstractItemView*>(iconView_)}) {
        view->viewport()->installEventFilter(this);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& pos) {
            PopupMenuOpening();
            PMListView->popup(view->viewport()->mapToGlobal(pos));
        });
    }
    connect(listView_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // Whatever the user selects in the list is the selection from then on; the records'
        // flags only count while the window itself drew the selection from them.
        if (!syncingSelection_) selectionInItems_ = false;
    });
    connect(SBClose, &QToolButton::clicked, this, &TfrmMain::ToggleFolderPane);

    // OnCreate.
    norvane::TfrmConfig::ApplyStartupSettings(*this);
    recentFiles_ = std::make_unique<norvane::TRecentFiles>(MMFile, QStringLiteral("\\RecentFiles"),
                                                           [this](const QString& path) { OpenRecentFile(path); });
    DisableArchiveCommands();
    SetCommandsEnabled({QStringLiteral("MMOpenArc"), QStringLiteral("TBOpenArc"), QStringLiteral("MMNewArc"),
                        QStringLiteral("TBNewArc")},
                       true);
    WireArchiveFileCommands();
    Language1.Properties = norvane::MainWindowTranslationPaths();
    ApplyLanguage(norvane::SelectLanguageFile());
    statusPanels_[0]->setText(Msg("M02"));
    SetTitle(QString());
}

TfrmMain::~TfrmMain() {
    // OnDestroy.
    SaveWindowState();
    recentFiles_.reset();
    TempCleanup::RemoveLeftovers(QDir::tempPath(), TempCleanup::ProcessStartTime());
    // The views outlive this object's members (they are destroyed with the widget); they must not
    // draw from the item store once it is gone.
    listModel_->setRows(nullptr, false);
}

void TfrmMain::SaveWindowState() {
    norvane::MarkFirstStartDone();
    const QRect frame = geometry();
    const QString group = QStringLiteral("MainFormPosition");
    norvane::WriteSettingString(group, QStringLiteral("top"), QString::number(frame.top()));
    norvane::WriteSettingString(group, QStringLiteral("left"), QString::number(frame.left()));
    norvane::WriteSettingString(group, QStringLiteral("height"), QString::number(frame.height()));
    norvane::WriteSettingString(group, QStringLiteral("width"), QString::number(frame.width()));
    norvane::WriteSettingString(group, QStringLiteral("WindowState"),
                                isMaximized() ? QStringLiteral("Maximized") : QStringLiteral("Normal"));
}

void TfrmMain::ApplyLanguage(const QString& languageFile) {
    Language1.LanguageFile = languageFile;
    norvane::SetMessageLanguageFile(languageFile);
    Language1.Translate();
    LoadColumnCaptions();
    listModel_->setCellTexts({Msg("M07"), Msg("M08"), Msg("M56")});
}

void TfrmMain::SetTitle(const QString& archiveFileName) {
    if (archiveFileName.isEmpty())
        setWindowTitle(Msg("M234"));
    else
        setWindowTitle(Msg("M234") + QStringLiteral(" - ") + archiveFileName);
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shownOnce_) return;
    shownOnce_ = true;
    FirstShow();
}

void TfrmMain::FirstShow() {
    // The start-up check of the associations: on a first start whenever an extension needs
    // attention, afterwards only when the settings ask for the check.
    const bool firstStart = norvane::IsFirstStart();
    if (firstStart ? Associations::AssociationsNeedAttention()
                   : Associations::CheckAssociationsAtStart() && Associations::AssociationsNeedAttention()) {
        norvane::TfrmFileAssociate dialog(this);
        dialog.exec();
    }
    norvane::TfrmConfig::ApplyColumnWidths(*this);
    if (!ArchiveIsOpen() && configDialog_ && configDialog_->StartupOpen())
        QTimer::singleShot(0, this, [this] {
            if (!ArchiveIsOpen()) RunOpenCommand();
        });
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    LayoutStatusPanels();
}

void TfrmMain::LayoutStatusPanels() {
    const int half = qMax(0, width() / 2 - 8);
    for (QLabel* panel : statusPanels_) panel->setFixedWidth(half);
}

QString TfrmMain::StatusText(int panel) const {
    return panel >= 0 && panel < 2 ? statusPanels_[panel]->text() : QString();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == listView_->viewport() || watched == iconView_->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            DragStart = static_cast<QMouseEvent*>(event)->position().toPoint();
            ListViewClick();
            break;
        case QEvent::MouseMove: {
            const auto* move = static_cast<QMouseEvent*>(event);
            const Qt::MouseButtons buttons = move->buttons();
            const QPoint travel = move->position().toPoint() - DragStart;
            if (DragStart.x() != -1 && (buttons == Qt::LeftButton || buttons == Qt::RightButton) &&
                move->modifiers() == Qt::NoModifier && DragDistanceReached(travel.x(), travel.y())) {
                DragStart = {-1, -1};
                StartDragOut();
                return true;
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            // The selection changes after the press has been handled; count it once it settled.
            QTimer::singleShot(0, this, &TfrmMain::UpdateStatusBar);
            break;
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- Commands that open another window ----

void TfrmMain::RunOpenCommand() {
    // The archive types the engine and the own format read, then self-extracting programs, then
    // any file (the engine recognises archives by their content, whatever their name).
    static const QString kArchivePatterns = QString::fromStdString(OpenDialogArchivePatterns());
    QFileDialog dialog(this, Msg("M15"), QDir::currentPath());
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setNameFilters({QStringLiteral("%1 (%2)").arg(Msg("M13"), kArchivePatterns),
                           QStringLiteral("%1 (*.exe)").arg(Msg("M14")), QStringLiteral("%1 (*)").arg(Msg("M46"))});
    OpenDialog1->DriveText = Msg("M182");
    OpenDialog1->FileNameText = Msg("M183");
    OpenDialog1->FileTypeText = Msg("M184");
    OpenDialog1->OKText = Msg("M76");
    OpenDialog1->CancelText = Msg("M77");
    OpenDialog1->ApplyTo(dialog);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        OpenAndShowArchive(dialog.selectedFiles().first());
    else  // an archive that stays open keeps its name in the title
        SetTitle(ArchiveIsOpen() ? QFileInfo(OpenArchivePath()).fileName() : QString());
}

void TfrmMain::ShowSettings() {
    if (!configDialog_) return;
    configDialog_->exec();
}

void TfrmMain::ShowOutputWindow() {
    if (outputWindow_) outputWindow_->exec();
}

void TfrmMain::ShowHelpTopics() { DesktopServices::OpenHelpContents(); }

void TfrmMain::OpenHomePage() { DesktopServices::OpenHomePage(); }

void TfrmMain::ShowAbout() {
    if (!aboutBox_) aboutBox_ = new AboutBox(this);
    aboutBox_->exec();
}

void TfrmMain::LaterIssueCommand() {
    // The flows of these commands (adding, extracting, viewing, testing, deleting, conversion,
    // repair, encoding, export, printing, mail, properties and the archive file operations) are
    // built on top of this window; until then the commands keep their state and do nothing.
}

// ---- TSettingsHost ----

int TfrmMain::ListColumnWidth(int column) const {
    if (column < 0 || column >= FileListModel::kColumnCount || listView_->isColumnHidden(column)) return 0;
    return listView_->header()->sectionSize(column);
}

void TfrmMain::SetListColumnWidth(int column, int width) {
    if (column < 0 || column >= FileListModel::kColumnCount) return;
    if (width <= 0) {
        listView_->setColumnHidden(column, true);
        return;
    }
    listView_->setColumnHidden(column, false);
    listView_->header()->resizeSection(column, width);
}

bool TfrmMain::ListRowSelect() const { return listView_->selectionBehavior() == QAbstractItemView::SelectRows; }

void TfrmMain::SetListRowSelect(bool on) {
    listView_->setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

bool TfrmMain::ListGridLines() const {
    const auto* delegate = qobject_cast<GridDelegate*>(listView_->itemDelegate());
    return delegate && delegate->gridLines();
}

void TfrmMain::SetListGridLines(bool on) {
    if (auto* delegate = qobject_cast<GridDelegate*>(listView_->itemDelegate())) delegate->setGridLines(on);
    listView_->viewport()->update();
}

void TfrmMain::SetStayOnTop(bool on) {
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible) show();
}

void TfrmMain::LanguageChanged(const QString& languageFile) {
    ApplyLanguage(languageFile);
    if (QTreeWidgetItem* root = TreeView1->topLevelItem(0); root && root->childCount() > 0)
        root->child(0)->setText(0, u'<' + Msg("M46") + u'>');
    if (ArchiveIsOpen())
        SetTitle(QFileInfo(OpenArchivePath()).fileName());
    else
        SetTitle(QString());
    statusPanels_[0]->clear();
}

// ---- Command line ----

bool TfrmMain::ProcessCommandLine(const QStringList& params) {
    const QString p1 = params.value(0);
    const QString p2 = params.value(1);
    if (!p1.startsWith(u'.')) {
        OpenAndShowArchive(p1);
        return false;
    }
    if (p1 == QLatin1String(".9")) {
        OpenAndShowArchive(p2);
        return false;
    }
    // Every job ends the program once it is done; any other command beginning with "." ends it at
    // once.
    if (CommandLineAdd::IsAddJob(p1))
        CommandLineAdd::Run(*this, addState_, p1, p2);
    else if (CommandLineExtract::IsExtractJob(p1))
        CommandLineExtract::Run(*this, p1, p2, [this](const QString& path) { return OpenArchive(path); });
    return true;
}
