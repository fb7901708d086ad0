// TfrmMain, the Norvane window: one archive at a time in a folder tree and a file list, the
// menus, the tool bar and the list's popup menu, the command state that follows the archive's
// type, the status bar, and the start-up and shutdown work of the main window.
#pragma once

#include "core/command_state.h"
#include "core/file_list_model.h"
#include "core/folder_paths.h"
#include "core/item_store.h"
#include "core/type_info_cache.h"
#include "dialogs/choose_task_dialog.h"
#include "dialogs/config_dialog.h"
#include "dialogs/language.h"
#include "dialogs/output_window.h"
#include "dialogs/save_archive_dialog.h"
#include "dialogs/set_password_dialog.h"
#include "flows/add_context.h"
#include "flows/add_flow.h"
#include "flows/extract_context.h"
#include "flows/flow_context.h"
#include "platform/list_export.h"
#include "session/archive_session.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <memory>

class QAction;
class QActionGroup;
class QLabel;
class QListView;
class QMenu;
class QPrinter;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class FileListView;
class AboutBox;

namespace norvane {
class TRecentFiles;
class TFileDialogTexts;
class TfrmUUEncode;
}  // namespace norvane

class TfrmMain : public QMainWindow, public norvane::TSettingsHost, public ExtractFlowContext, public AddFlowContext {
    Q_OBJECT
public:
    // The state index of the two special tree nodes, and of "no folder shown".
    static constexpr int kRootNode = -1;
    static constexpr int kAllFilesNode = -2;
    static constexpr int kNoFolderShown = -3;

    enum class ViewStyle { Icon, SmallIcon, List, Report };

    // OnCreate: builds the window, applies the start-up settings and the language, loads the
    // recent list and leaves only New and Open enabled.
    explicit TfrmMain(QWidget* parent = nullptr);
    // OnDestroy: saves the window state, marks the first start done and removes the view
    // folders and the wave codec's leftovers.
    ~TfrmMain() override;

    // The long-lived windows created after this one; the main window uses them, never owns them.
    void SetConfigDialog(norvane::TfrmConfig* dialog) { configDialog_ = dialog; }
    void SetOutputWindow(norvane::TfrmViewOutput* window) { outputWindow_ = window; }
    void SetSetPasswordDialog(norvane::TfrmSetPassword* dialog) { setPasswordDialog_ = dialog; }
    void SetSaveArchiveDialog(norvane::TfrmSaveArchive* dialog) { saveArchiveDialog_ = dialog; }
    void SetChooseTaskDialog(norvane::TfrmChooseTask* dialog) { chooseTaskDialog_ = dialog; }
    norvane::TfrmConfig* ConfigDialog() const { return configDialog_; }

    // The command line (program name excluded). True when a job ran (or none may run) and the
    // program must end without showing this window.
    bool ProcessCommandLine(const QStringList& params);

    // ---- Open-archive state ----
    bool OpenArchive(const QString& path);
    void OpenAndShowArchive(const QString& path) override;
    void OpenRecentFile(const QString& path);
    void CloseArchive();
    void RefreshArchive();
    // Reads names without a stated code page in `encoding` (empty: chosen per archive) from now
    // on, and lists the open archive again with it.
    void ChooseNameEncoding(const std::string& encoding);
    void ClearItemStore();
    void DisableArchiveCommands() override;
    void EnableArchiveCommands() override;
    void ResetToNoArchive() override;
    static bool IsOwnArchiveFile(const QString& path);
    bool ArchiveIsOpen() const;
    bool OwnFormatOpen() const { return ownFormatOpen_; }
    const QString& OwnArchivePath() const { return ownArchivePath_; }
    bool HasComment() const { return hasComment_; }
    // The engine's display name of the open archive's type, whose substrings decide the commands.
    QString ListerTypeName() const;

    // ---- Folder tree and file list ----
    void BuildFolderTree(const QString& rootText);
    void ExpandFolderNode(QTreeWidgetItem* node);
    void ShowFolder(const QString& path, bool allFiles);
    void SortItems();
    void SetSortKey(int key);
    void UpdateStatusBar();
    QStringList SelectedArchivePaths() const override;
    void LoadColumnCaptions();
    int SortKey() const { return sortKey_; }
    bool SortDescending() const { return sortDescending_; }
    bool SelectionInItems() const { return selectionInItems_; }
    int ShownFolderIndex() const { return shownFolderIndex_; }
    QString StatusText(int panel) const;
    ViewStyle CurrentViewStyle() const { return viewStyle_; }
    void SetViewStyle(ViewStyle style);
    // The hidden style button: large icons -> small icons -> list -> report -> large icons.
    void StepViewStyle();
    bool FolderPaneVisible() const;
    void ToggleFolderPane();

    // The list's selection actions.
    void SelectAllItems();
    void UnselectAllItems();
    void InvertSelection();

    // The comment command (own format and ZIP).
    void EditArchiveComment();

    // ---- The archive as a file; the list exported and printed (main_window_archive_file.cpp) ----
    void AtMoveArchiveExecute();
    void AtCopyArchiveExecute();
    void AtDelArchiveExecute();
    void AtRenameArchiveExecute();
    void AtEmailArctiveExecute();
    void AtPropertiesExecute();
    void ExportShownList(ListExport::Format format);
    void AtPrintFileListExecute();
    // The shown list as the exports and the printout see it.
    ListExport::Table ShownListTable() const;
    // Lays the shown list out on a printer (no title, column and row lines), as the print command
    // does after its preview.
    bool PrintShownList(QPrinter& printer) const;
    // The lister's archive when one is open, else the own-format archive's path.
    QString CurrentArchivePath() const;

    ItemStore& Store() { return store_; }
    const NodeRegistry& Nodes() const { return nodeRegistry_; }
    FileListModel* ListModel() const { return listModel_; }
    FileListView* ListView() const { return listView_; }
    QTreeWidget* FolderTree() const { return TreeView1; }
    TypeInfoCache& TypeCache() { return typeCache_; }
    norvane::TRecentFiles* RecentFiles() const { return recentFiles_.get(); }
    // The menu item, tool button, popup entry or action of that object name, or null.
    QObject* Command(const QString& objectName) const;
    bool CommandEnabled(const QString& objectName) const;

    // ---- FlowContext ----
    QWidget* FlowParent() override { return this; }
    norvane::session::ArchiveSession* OpenSession() override;
    const norvane::session::Capabilities& OpenCapabilities() const override { return caps_; }
    std::vector<std::string> SelectedStoredPaths() const override;
    QString ShownFolderPath() const override;
    QByteArray OwnArchiveComment() const override;
    void OwnArchiveCommentSaved(const QByteArray& comment) override;
    void ReopenArchive() override;

    // ---- The extract, view, test, delete and drag-out flows (flows/extract_flow.h) ----
    void ExtractToCommand();
    void ViewCommand();
    void TestCommand();
    void DeleteCommand();
    // Starts a drag of the selected entries out of the list (their files extracted first).
    void StartDragOut();
    bool DamagedListing() const { return damagedListing_; }

    // ---- ExtractFlowContext ----
    QString ArchivePassword() const override;
    bool ConfirmDecompress() const override;
    bool AllFilesShown() const override { return shownFolderIndex_ == kAllFilesNode; }
    void CloseShownArchive() override { CloseArchive(); }
    int ListedFileCount() const override { return int(store_.AllItems.size()); }

    // ---- The add routes (flows/add_flow.h) ----
    void NewArchiveCommand();
    void AddFilesCommand();
    void PasswordCommand();
    // Files dropped on the window.
    void DropFiles(const QStringList& paths);
    AddFlowState& AddState() { return addState_; }

    // ---- AddFlowContext ----
    QWidget* AddParent() override { return isVisible() ? this : nullptr; }
    norvane::TfrmViewOutput* OutputWindow() override { return outputWindow_; }
    norvane::TfrmSetPassword* SetPasswordDialog() override { return setPasswordDialog_; }
    norvane::TfrmSaveArchive* SaveArchiveDialog() override { return saveArchiveDialog_; }
    norvane::TfrmChooseTask* ChooseTaskDialog() override { return chooseTaskDialog_; }
    bool ConfirmCompress() const override;
    norvane::session::ArchiveSession* OpenArchiveSession() override { return session_.get(); }
    const norvane::session::Capabilities& OpenArchiveCapabilities() const override { return caps_; }
    QString OpenArchiveFile() const override { return OpenArchivePath(); }
    bool OwnArchiveOpen() const override { return session_ && ownFormatOpen_; }
    void ClearShownArchive() override;
    int ShowChangedArchive(const QString& path) override;

    // ---- norvane::TSettingsHost ----
    int ListColumnWidth(int column) const override;
    void SetListColumnWidth(int column, int width) override;
    bool ListRowSelect() const override;
    void SetListRowSelect(bool on) override;
    bool ListGridLines() const override;
    void SetListGridLines(bool on) override;
    void SetStayOnTop(bool on) override;
    void LanguageChanged(const QString& languageFile) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Window construction (main_window_ui.cpp).
    void BuildWidgets();
    void BuildActions();
    void BuildMenus();
    void BuildToolBar();
    void BuildPopupMenu();
    QAction* AddAction(const QString& name, const QString& caption, const QKeySequence& shortcut = {});
    QAction* AddMenuItem(QMenu* menu, const QString& name, const QString& caption, QAction* target,
                         const QKeySequence& shortcut = {});
    QToolButton* AddToolButton(const QString& name, const QString& caption, const QString& hint,
                               const QStringList& iconNames, QAction* target);
    void Register(QObject* object);
    void SetCommandEnabled(const QString& name, bool enabled);
    void SetCommandsEnabled(const QStringList& names, bool enabled);

    // OnShow, help, about.
    void FirstShow();
    void RunOpenCommand();
    void ShowSettings();
    void ShowHelpTopics();
    void OpenHomePage();
    void ShowAbout();
    void ShowOutputWindow();
    // The Tools menu: conversion, ZIP repair and encoding (main_window_tools.cpp).
    void RunConvertCommand();
    void RunRepairCommand();
    void RunEncodeCommand();
    void LaterIssueCommand();
    void SetTitle(const QString& archiveFileName);
    void SaveWindowState();
    void ApplyLanguage(const QString& languageFile);
    void WireArchiveFileCommands();
    QString AskSaveName(const QString& title, const QString& filter, const QString& folder, const QString& proposal);
    bool Confirm(const QString& question);

    // Listings (main_window_open.cpp). Both fill the item store; false when the archive could
    // not be read to its end.
    bool ReadEngineListing(norvane::session::ArchiveSession& archive);
    bool ListOwnArchive(norvane::session::ArchiveSession& archive);
    void ForgetArchive();
    void ShowArchiveComment();
    void ShowOpenedArchive(const QString& rootPath);
    QString OpenArchivePath() const;

    // Tree and list handlers (main_window_list.cpp).
    void TreeView1Change();
    void ListViewDblClick(const QModelIndex& index);
    void ListViewClick();
    void PopupMenuOpening();
    bool TopItem() const;
    void ShowListRows();
    void SyncViewSelectionFromItems();
    void RefreshSortMarks();
    QList<int> SelectedRows() const;
    void LayoutStatusPanels();

    // Widgets and commands.
    QSplitter* Splitter1 = nullptr;
    QWidget* Panel1 = nullptr;
    QLabel* lbDir = nullptr;
    QToolButton* SBClose = nullptr;
    QTreeWidget* TreeView1 = nullptr;
    QStackedWidget* listStack_ = nullptr;
    FileListView* listView_ = nullptr;
    QListView* iconView_ = nullptr;
    FileListModel* listModel_ = nullptr;
    QLabel* statusPanels_[2] = {nullptr, nullptr};
    QToolBar* ToolBar1 = nullptr;
    QMenu* MMFile = nullptr;
    QMenu* MMAction = nullptr;
    QMenu* MMView = nullptr;
    QMenu* MMHelp = nullptr;
    QMenu* MMExportContent = nullptr;
    QMenu* MMOrderIcon = nullptr;
    QMenu* PMListView = nullptr;
    QToolButton* TBSubTree = nullptr;
    QActionGroup* sortGroup_ = nullptr;
    QActionGroup* styleGroup_ = nullptr;
    QHash<QString, QObject*> commands_;  // object name -> menu item, tool button or action
    norvane::TFileDialogTexts* OpenDialog1 = nullptr;
    norvane::TFileDialogTexts* SaveDialog1 = nullptr;
    QPointer<AboutBox> aboutBox_;

    // Long-lived companions.
    norvane::TLanguage Language1;
    QPointer<norvane::TfrmConfig> configDialog_;
    QPointer<norvane::TfrmViewOutput> outputWindow_;
    QPointer<norvane::TfrmUUEncode> encodeDialog_;  // created on first use and kept
    QPointer<norvane::TfrmSetPassword> setPasswordDialog_;
    QPointer<norvane::TfrmSaveArchive> saveArchiveDialog_;
    QPointer<norvane::TfrmChooseTask> chooseTaskDialog_;
    std::unique_ptr<norvane::TRecentFiles> recentFiles_;

    // Open-archive state: the session of the open archive (null when none), what it allows and
    // the commands that follow from that.
    std::unique_ptr<norvane::session::ArchiveSession> session_;
    norvane::session::Capabilities caps_;
    ArchiveCommandState commandState_;
    bool ownFormatOpen_ = false;
    QString ownArchivePath_;
    bool hasComment_ = false;
    QByteArray ownComment_;  // the own-format archive's comment as last listed or saved
    bool suppressCommentPopup_ = false;
    bool damagedListing_ = false;  // the open archive's headers are damaged; the list is partial
    std::string nameEncoding_;  // the View menu's choice, given to every session
    ItemStore store_;
    TypeInfoCache typeCache_;
    AddFlowState addState_;  // FilesToAdd and the rename flags of the add routes

    // Tree, list, sort and selection state.
    NodeRegistry nodeRegistry_;
    int shownFolderIndex_ = kNoFolderShown;
    bool parentRowShown_ = false;
    bool selectionInItems_ = false;
    bool syncingSelection_ = false;  // the window, not the user, is changing the list's selection
    int sortKey_ = 0;
    bool sortDescending_ = false;
    ViewStyle viewStyle_ = ViewStyle::Report;
    QPoint DragStart{-1, -1};
    bool shownOnce_ = false;
};
