// Building the main window: the folder pane and the file list, the actions, the menus, the tool
// bar and the list's popup menu. Every item carries the object name the translation pass and the
// command state look it up by; the captions here are the built-in Chinese ones, which the
// language file replaces.
#include "core/file_list_view.h"
#include "core/main_window.h"
#include "flows/name_encoding_menu.h"
#include "platform/shell_types.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Tries each theme icon name in order and returns the first one the current theme has; if none is
// found, it falls back to the style's standard pixmap. For example, {"extract-archive",
// "document-save"} uses the second name only when the theme lacks the first.
QIcon ThemeIcon(const QStringList& names, QStyle::StandardPixmap fallback) {
    for (const QString& name : names) {
        const QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull()) return icon;
    }
    return QApplication::style()->standardIcon(fallback);
}

// The sort entries of the View menu: object name, caption, key; the last five are hidden.
struct SortEntry {
    const char* name;
    const char* caption;
    int key;
    bool visible;
};
// The keys do not follow the row order: the encryption entry carries key 9 but comes after keys 10
// and 11. Code reads each item's key from its data or its lambda, never from its position here.
constexpr SortEntry kSortEntries[] = {
    {"MMOrderByName", "名称", 0, true},      {"MMOrderByType", "类型", 1, true},
    {"MMOrderByDate", "修改日期", 2, true},  {"MMOrderBySize", "压缩大小", 3, true},
    {"MMOrderByUnPack", "原始大小", 4, true}, {"MMOrderByRatio", "压缩率", 5, true},
    {"MMOrderByAttr", "属性", 6, true},      {"MMOrderByPath", "路径", 7, true},
    {"MMOrderByCrc", "CRC", 8, true},        {"MMOrderByMethod", "压缩方法", 10, false},
    {"MMOrderByOffSet", "OFFSET", 11, false}, {"MMOrderByEncrypt", "加密", 9, false},
    {"MMOrderByVolumeName", "包名称", 12, false}, {"MMOrderByComment", "注释", 13, false},
};

}  // namespace

// Keys are lowercased, so two objects whose names differ only in case land on the same key. Every
// action, menu, menu item and tool button built in this file goes through here.
void TfrmMain::Register(QObject* object) { commands_.insert(object->objectName().toLower(), object); }

// The action is owned by the window. A shortcut is set only when one is given, so an empty
// sequence leaves the action without one.
QAction* TfrmMain::AddAction(const QString& name, const QString& caption, const QKeySequence& shortcut) {
    auto* action = new QAction(caption, this);
    action->setObjectName(name);
    if (!shortcut.isEmpty()) action->setShortcut(shortcut);
    Register(action);
    return action;
}

// The target is the shared command action. A null target gives a plain item whose caller connects
// triggered itself, as the close, refresh, exit and help items do.
QAction* TfrmMain::AddMenuItem(QMenu* menu, const QString& name, const QString& caption, QAction* target,
                               const QKeySequence& shortcut) {
    // Menu items are objects of their own, so that a menu entry and the tool button of the same
    // command can be enabled apart, as the command state requires.
    auto* item = new QAction(caption, menu);
    item->setObjectName(name);
    if (!shortcut.isEmpty()) {
        item->setShortcut(shortcut);
        item->setShortcutContext(Qt::WindowShortcut);
    }
    // The item copies the target's icon and checkability once, when it is built. Later icon
    // changes on the target are not copied.
    if (target) {
        item->setIcon(target->icon());
        item->setCheckable(target->isCheckable());
        // Clicking the item triggers the target. For a checkable target, the target's toggled
        // signal then sets the item's check to the target's new state. For example, an unchecked
        // item clicked once ends with both the item and the target checked.
        connect(item, &QAction::triggered, target, [target] { target->trigger(); });
        if (target->isCheckable()) {
            item->setChecked(target->isChecked());
            connect(target, &QAction::toggled, item, &QAction::setChecked);
        }
    }
    menu->addAction(item);
    Register(item);
    return item;
}

// Buttons are registered as widgets of their own, apart from the actions, so a button and the
// matching menu item can be enabled separately. ToolBar1 must exist before the first call, which
// is why BuildToolBar assigns it first.
QToolButton* TfrmMain::AddToolButton(const QString& name, const QString& caption, const QString& hint,
                                     const QStringList& iconNames, QAction* target) {
    auto* button = new QToolButton(ToolBar1);
    button->setObjectName(name);
    button->setText(caption);
    button->setToolTip(hint);
    button->setStatusTip(hint);
    // SP_FileIcon is the fallback when none of the theme names resolve.
    button->setIcon(ThemeIcon(iconNames, QStyle::SP_FileIcon));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    // A null target leaves the button unconnected; the caller connects clicked itself, as for the
    // style and folder buttons.
    if (target) connect(button, &QToolButton::clicked, target, [target] { target->trigger(); });
    ToolBar1->addWidget(button);
    Register(button);
    return button;
}

// Builds the central splitter with the folder pane and the list stack, then the status bar. It
// only makes widgets; actions and menus come from the other Build methods.
void TfrmMain::BuildWidgets() {
    setObjectName(QStringLiteral("frmMain"));
    resize(860, 560);
    setMinimumSize(480, 320);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    // Neither pane can be dragged down to nothing, so the folder pane is hidden only through the
    // folder toggle.
    Splitter1->setChildrenCollapsible(false);

    // The folder pane: a title bar with its close button over the tree.
    Panel1 = new QWidget(Splitter1);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* paneLayout = new QVBoxLayout(Panel1);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(0);
    auto* titleBar = new QWidget(Panel1);
    titleBar->setObjectName(QStringLiteral("PanelTitle"));
    titleBar->setAutoFillBackground(true);
    titleBar->setBackgroundRole(QPalette::Button);
    auto* titleLayout = new QHBoxLayout(titleBar);
    titleLayout->setContentsMargins(6, 2, 2, 2);
    lbDir = new QLabel(QStringLiteral("文件夹"), titleBar);
    lbDir->setObjectName(QStringLiteral("lbDir"));
    SBClose = new QToolButton(titleBar);
    SBClose->setObjectName(QStringLiteral("SBClose"));
    SBClose->setAutoRaise(true);
    SBClose->setIcon(ThemeIcon({QStringLiteral("window-close")}, QStyle::SP_TitleBarCloseButton));
    SBClose->setIconSize(QSize(12, 12));
    titleLayout->addWidget(lbDir, 1);
    titleLayout->addWidget(SBClose);
    // A single-column, headerless tree with one selected folder at a time. Uniform row heights let
    // Qt skip measuring each row in a deep tree.
    TreeView1 = new QTreeWidget(Panel1);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setColumnCount(1);
    TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeView1->setUniformRowHeights(true);
    paneLayout->addWidget(titleBar);
    paneLayout->addWidget(TreeView1, 1);

    // The file list: the report view, and a view for the icon and list styles; both show the
    // same model and share one selection.
    listStack_ = new QStackedWidget(Splitter1);
    // One model, owned by the window, feeds both the report view and the icon view in the stack.
    listModel_ = new FileListModel(this);
    listModel_->setObjectName(QStringLiteral("ListViewModel"));
    listView_ = new FileListView(listStack_);
    listView_->setObjectName(QStringLiteral("ListView"));
    listView_->setModel(listModel_);
    // With a custom policy, the view emits customContextMenuRequested instead of showing a menu of
    // its own. The icon view below is set up the same way.
    listView_->setContextMenuPolicy(Qt::CustomContextMenu);
    listView_->setIconSize(QSize(16, 16));
    QHeaderView* header = listView_->header();
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    header->setSortIndicatorShown(true);
    // The list starts sorted ascending on column 0, with the indicator shown on that column.
    header->setSortIndicator(0, Qt::AscendingOrder);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The array is sized by kColumnCount, but only ten widths are written. Any further columns
    // would be zero-initialised and therefore hidden, just like the last listed column, whose
    // width of 0 hides it.
    static const int kWidths[FileListModel::kColumnCount] = {150, 100, 150, 80, 80, 80, 60, 100, 80, 0};
    for (int c = 0; c < FileListModel::kColumnCount; ++c) {
        if (kWidths[c] == 0)
            listView_->setColumnHidden(c, true);
        else
            header->resizeSection(c, kWidths[c]);
    }
    iconView_ = new QListView(listStack_);
    iconView_->setObjectName(QStringLiteral("ListViewIcons"));
    iconView_->setModel(listModel_);
    // Sharing the report view's selection model means a selection made in one view is the
    // selection of the other. Switching styles therefore keeps what is selected.
    iconView_->setSelectionModel(listView_->selectionModel());
    iconView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    iconView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    iconView_->setContextMenuPolicy(Qt::CustomContextMenu);
    iconView_->setUniformItemSizes(true);
    listStack_->addWidget(listView_);
    listStack_->addWidget(iconView_);
    listStack_->setCurrentWidget(listView_);

    Splitter1->addWidget(Panel1);
    Splitter1->addWidget(listStack_);
    // Stretch factors 0 and 1 send all extra width to the list when the window grows. The starting
    // sizes of 200 plus 660 add up to the window width of 860 set above.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({200, 660});
    setCentralWidget(Splitter1);

    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar1"));
    bar->setSizeGripEnabled(true);
    // Two plain label panels, named StatusPanel0 and StatusPanel1, which open and close code
    // writes to. Because they are added with addWidget, a temporary status message covers them
    // while it is shown.
    for (int i = 0; i < 2; ++i) {
        statusPanels_[i] = new QLabel(bar);
        statusPanels_[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        statusPanels_[i]->setFrameShape(QFrame::NoFrame);
        statusPanels_[i]->setContentsMargins(4, 0, 4, 0);
        bar->addWidget(statusPanels_[i]);
    }
    setStatusBar(bar);
}

// Creates the command actions that menus, tool buttons and the popup look up by name. It must run
// before BuildMenus, BuildToolBar and BuildPopupMenu, which dereference some of these lookups
// without a check.
void TfrmMain::BuildActions() {
    auto open = AddAction(QStringLiteral("AtOpenArchive"), QStringLiteral("打开压缩包(&O)..."));
    open->setIcon(ThemeIcon({QStringLiteral("document-open")}, QStyle::SP_DialogOpenButton));
    connect(open, &QAction::triggered, this, &TfrmMain::RunOpenCommand);
    auto add = AddAction(QStringLiteral("AtNewArchive"), QStringLiteral("新建压缩包(&N)..."));
    add->setIcon(ThemeIcon({QStringLiteral("document-new")}, QStyle::SP_FileIcon));
    connect(add, &QAction::triggered, this, &TfrmMain::NewArchiveCommand);
    connect(AddAction(QStringLiteral("AtAddFiles"), QStringLiteral("添加文件(&A)...")), &QAction::triggered, this,
            &TfrmMain::AddFilesCommand);
    connect(AddAction(QStringLiteral("AtPassword"), QStringLiteral("密码保护(&P)...")), &QAction::triggered, this,
            &TfrmMain::PasswordCommand);
    connect(AddAction(QStringLiteral("AtExtractTo"), QStringLiteral("解压缩到(&E)...")), &QAction::triggered, this,
            &TfrmMain::ExtractToCommand);
    connect(AddAction(QStringLiteral("AtDeleteFile"), QStringLiteral("删除文件(&D)")), &QAction::triggered, this,
            &TfrmMain::DeleteCommand);
    connect(AddAction(QStringLiteral("AtTestArcFile"), QStringLiteral("测试压缩包(&T)")), &QAction::triggered, this,
            &TfrmMain::TestCommand);
    connect(AddAction(QStringLiteral("AtViewFile"), QStringLiteral("查看文件(&V)")), &QAction::triggered, this,
            &TfrmMain::ViewCommand);

    // Commands whose flows belong to the extract, view, test, delete, conversion, repair,
    // encoding, export, print, mail, properties and file-operation work. They keep their state
    // here and do nothing else yet.
    const QStringList laterActions = {
        QStringLiteral("AtMoveArchive"),  QStringLiteral("AtCopyArchive"),
        QStringLiteral("AtDelArchive"),  QStringLiteral("AtRenameArchive"), QStringLiteral("AtEmailArctive"),
        QStringLiteral("AtProperties"),  QStringLiteral("AtPrintFileList"),
        QStringLiteral("AtMakeSFX"),
        QStringLiteral("AtExportList"),
    };
    // The conversion, repair and encode actions get their own names as placeholder captions. The
    // kCaptions loop below replaces those captions.
    for (const auto& [name, run] : {std::pair{"AtArctoArc", &TfrmMain::RunConvertCommand},
                                    {"AtZipFix", &TfrmMain::RunRepairCommand},
                                    {"AtUUencode", &TfrmMain::RunEncodeCommand}})
        connect(AddAction(QString::fromLatin1(name), QString::fromLatin1(name)), &QAction::triggered, this, run);
    // Reuses an action already registered under the name and creates one only if the lookup finds
    // none. Every name in the list ends up connected to LaterIssueCommand.
    for (const QString& name : laterActions) {
        QAction* action = qobject_cast<QAction*>(Command(name));
        if (!action) action = AddAction(name, name);
        connect(action, &QAction::triggered, this, &TfrmMain::LaterIssueCommand);
    }
    // Built-in captions and theme icon names for actions created above without a final caption. A
    // null icon leaves the action's current icon alone.
    static const struct { const char* name; const char* caption; const char* icon; } kCaptions[] = {
        {"AtMoveArchive", "移动压缩包(&M)", nullptr}, {"AtCopyArchive", "拷贝压缩包", "edit-copy"},
        {"AtDelArchive", "删除压缩包", nullptr},     {"AtRenameArchive", "重命名压缩包", nullptr},
        {"AtEmailArctive", "邮寄压缩包", "mail-send"}, {"AtProperties", "属性", "document-properties"},
        {"AtPrintFileList", "打印文件列表", "document-print"}, {"AtAddFiles", "添加文件(&A)...", "list-add"},
        {"AtExtractTo", "解压缩到(&E)...", "document-save"}, {"AtDeleteFile", "删除文件(&D)", "edit-delete"},
        {"AtTestArcFile", "测试压缩包(&T)", "emblem-default"}, {"AtViewFile", "查看文件(&V)", "document-print-preview"},
        {"AtArctoArc", "压缩包格式转换(&O)...", "view-refresh"}, {"AtZipFix", "修复 ZIP 压缩包(&F)...", nullptr},
        {"AtUUencode", "UUencode 编码(&U)...", nullptr}, {"AtPassword", "密码保护(&P)...", "dialog-password"},
        {"AtMakeSFX", "制作自解压文件(&S)...", nullptr}, {"AtExportList", "导出文件列表", nullptr},
    };
    // Every name in kCaptions is registered by the code above. That is why the cast result is used
    // without a null check; a name added here without a matching action would be dereferenced as
    // null.
    for (const auto& entry : kCaptions) {
        QAction* action = qobject_cast<QAction*>(Command(QString::fromLatin1(entry.name)));
        action->setText(QString::fromUtf8(entry.caption));
        // Unlike ThemeIcon, there is no fallback here. Where the theme has no icon of that name,
        // the action gets an empty icon.
        if (entry.icon) action->setIcon(QIcon::fromTheme(QString::fromLatin1(entry.icon)));
    }

    auto comment = AddAction(QStringLiteral("AtArcComment"), QStringLiteral("压缩包注释(&C)..."));
    connect(comment, &QAction::triggered, this, &TfrmMain::EditArchiveComment);
    auto output = AddAction(QStringLiteral("ATViewOutput"), QStringLiteral("查看最后一次任务的输出"));
    connect(output, &QAction::triggered, this, &TfrmMain::ShowOutputWindow);

    auto selectAll = AddAction(QStringLiteral("AtSelectAll"), QStringLiteral("全部选择(&A)"));
    selectAll->setIcon(QIcon::fromTheme(QStringLiteral("edit-select-all")));
    connect(selectAll, &QAction::triggered, this, &TfrmMain::SelectAllItems);
    auto unselect = AddAction(QStringLiteral("AtUnSelect"), QStringLiteral("取消选择(&U)"));
    connect(unselect, &QAction::triggered, this, &TfrmMain::UnselectAllItems);
    auto invert = AddAction(QStringLiteral("AtInvertSelection"), QStringLiteral("反向选择(&I)"));
    connect(invert, &QAction::triggered, this, &TfrmMain::InvertSelection);

    // The four view-style actions are mutually exclusive. Report starts checked, matching the
    // report view made current in BuildWidgets.
    styleGroup_ = new QActionGroup(this);
    styleGroup_->setExclusive(true);
    const struct { const char* name; const char* caption; ViewStyle style; } kStyles[] = {
        {"AtIcon", "大图标(&G)", ViewStyle::Icon}, {"AtSmallIcon", "小图标(&M)", ViewStyle::SmallIcon},
        {"AtList", "列表(&L)", ViewStyle::List},   {"AtReport", "详细资料(&D)", ViewStyle::Report},
    };
    for (const auto& entry : kStyles) {
        QAction* action = AddAction(QString::fromLatin1(entry.name), QString::fromUtf8(entry.caption));
        action->setCheckable(true);
        action->setChecked(entry.style == ViewStyle::Report);
        styleGroup_->addAction(action);
        const ViewStyle style = entry.style;
        // The style is captured by value, so each lambda keeps its own entry's style after the
        // loop variable moves on.
        connect(action, &QAction::triggered, this, [this, style] { SetViewStyle(style); });
    }
}

// Builds the menu bar from the command actions made in BuildActions, giving each menu entry its
// own registered item. Menus themselves are registered too, so their captions and state can be
// reached by name.
void TfrmMain::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // Looks up a registered object by name; qobject_cast yields null when that object is not a
    // QAction, such as a menu.
    auto command = [this](const char* name) { return qobject_cast<QAction*>(Command(QString::fromLatin1(name))); };

    MMFile = bar->addMenu(QStringLiteral("文件(&F)"));
    MMFile->setObjectName(QStringLiteral("MMFile"));
    AddMenuItem(MMFile, QStringLiteral("MMNewArc"), QStringLiteral("新建压缩包(&N)..."), command("AtNewArchive"),
                QKeySequence(Qt::CTRL | Qt::Key_N));
    AddMenuItem(MMFile, QStringLiteral("MMOpenArc"), QStringLiteral("打开压缩包(&O)..."), command("AtOpenArchive"),
                QKeySequence(Qt::CTRL | Qt::Key_O));
    QAction* close = AddMenuItem(MMFile, QStringLiteral("MMCloseArc"), QStringLiteral("关闭压缩包(&C)"), nullptr);
    connect(close, &QAction::triggered, this, &TfrmMain::CloseArchive);
    MMFile->addSeparator();
    AddMenuItem(MMFile, QStringLiteral("MMMoveArc"), QStringLiteral("移动压缩包(&M)"), command("AtMoveArchive"),
                QKeySequence(Qt::Key_F7));
    AddMenuItem(MMFile, QStringLiteral("MMCopyArc"), QStringLiteral("拷贝压缩包"), command("AtCopyArchive"),
                QKeySequence(Qt::Key_F8));
    AddMenuItem(MMFile, QStringLiteral("MMDelArc"), QStringLiteral("删除压缩包"), command("AtDelArchive"));
    AddMenuItem(MMFile, QStringLiteral("MMRenameArc"), QStringLiteral("重命名压缩包"), command("AtRenameArchive"),
                QKeySequence(Qt::CTRL | Qt::Key_R));
    MMFile->addSeparator();
    AddMenuItem(MMFile, QStringLiteral("MMEmailArc"), QStringLiteral("邮寄压缩包"), command("AtEmailArctive"));
    AddMenuItem(MMFile, QStringLiteral("MMProperties"), QStringLiteral("属性"), command("AtProperties"),
                QKeySequence(Qt::Key_F11));
    MMFile->addSeparator();
    MMExportContent = MMFile->addMenu(QStringLiteral("导出文件列表"));
    MMExportContent->setObjectName(QStringLiteral("MMExportContent"));
    Register(MMExportContent);
    // All three export entries trigger the same AtExportList action.
    AddMenuItem(MMExportContent, QStringLiteral("MMExpTxt"), QStringLiteral("文本文件(*.txt)"), command("AtExportList"));
    AddMenuItem(MMExportContent, QStringLiteral("MMExpCsv"), QStringLiteral("CSV 文件(*.csv)"), command("AtExportList"));
    AddMenuItem(MMExportContent, QStringLiteral("MMExpHtml"), QStringLiteral("HTML文件(*.html)"), command("AtExportList"));
    AddMenuItem(MMFile, QStringLiteral("MMPrintContent"), QStringLiteral("打印文件列表"), command("AtPrintFileList"),
                QKeySequence(Qt::CTRL | Qt::Key_P));
    MMFile->addSeparator();
    QAction* exit = AddMenuItem(MMFile, QStringLiteral("MMExit"), QStringLiteral("退出(&X)"), nullptr,
                                QKeySequence(Qt::ALT | Qt::Key_F4));
    exit->setIcon(QIcon::fromTheme(QStringLiteral("application-exit")));
    connect(exit, &QAction::triggered, this, &QWidget::close);

    MMAction = bar->addMenu(QStringLiteral("操作(&A)"));
    MMAction->setObjectName(QStringLiteral("MMAction"));
    AddMenuItem(MMAction, QStringLiteral("MMAddFile"), QStringLiteral("添加文件(&A)..."), command("AtAddFiles"));
    AddMenuItem(MMAction, QStringLiteral("MMExtractArc"), QStringLiteral("解压缩到(&E)..."), command("AtExtractTo"));
    AddMenuItem(MMAction, QStringLiteral("MMDelFile"), QStringLiteral("删除文件(&D)"), command("AtDeleteFile"));
    AddMenuItem(MMAction, QStringLiteral("MMViewFile"), QStringLiteral("查看文件(&V)"), command("AtViewFile"));
    AddMenuItem(MMAction, QStringLiteral("MMTestArc"), QStringLiteral("测试压缩包(&T)"), command("AtTestArcFile"));
    QAction* refresh = AddMenuItem(MMAction, QStringLiteral("MMRefresh"), QStringLiteral("刷新(&R)"), nullptr);
    refresh->setIcon(QIcon::fromTheme(QStringLiteral("view-refresh")));
    connect(refresh, &QAction::triggered, this, &TfrmMain::RefreshArchive);
    MMAction->addSeparator();
    // The self-extractor entry is built and registered but not shown.
    AddMenuItem(MMAction, QStringLiteral("MMMakeSFX"), QStringLiteral("制作自解压文件(&S)..."), command("AtMakeSFX"))
        ->setVisible(false);
    AddMenuItem(MMAction, QStringLiteral("MMArcComment"), QStringLiteral("压缩包注释(&C)..."), command("AtArcComment"));
    AddMenuItem(MMAction, QStringLiteral("MMPassword"), QStringLiteral("密码保护(&P)..."), command("AtPassword"));
    MMAction->addSeparator();
    AddMenuItem(MMAction, QStringLiteral("MMArctoArc"), QStringLiteral("压缩包格式转换(&O)..."), command("AtArctoArc"));
    AddMenuItem(MMAction, QStringLiteral("MMZipFix"), QStringLiteral("修复 ZIP 压缩包(&F)..."), command("AtZipFix"));
    AddMenuItem(MMAction, QStringLiteral("MMUUencode"), QStringLiteral("UUencode 编码(&U)..."), command("AtUUencode"));

    MMView = bar->addMenu(QStringLiteral("查看(&V)"));
    MMView->setObjectName(QStringLiteral("MMView"));
    QAction* showDir = AddMenuItem(MMView, QStringLiteral("MMShowHideDir"), QStringLiteral("显示文件夹(&F)"), nullptr);
    showDir->setCheckable(true);
    showDir->setChecked(true);
    connect(showDir, &QAction::triggered, this, &TfrmMain::ToggleFolderPane);
    MMView->addSeparator();
    for (const char* name : {"MMIcon", "MMSmallIcon", "MMList", "MMReport"}) {
        // Skipping the first two characters turns the menu name into the action name. For example,
        // "MMSmallIcon" becomes "AtSmallIcon".
        const QString at = QStringLiteral("At") + QString::fromLatin1(name + 2);
        // The style actions must already exist, because the target's text is read without a check.
        QAction* target = command(at.toLatin1().constData());
        // The window stays in report view: the style entries exist but are not shown.
        AddMenuItem(MMView, QString::fromLatin1(name), target->text(), target)->setVisible(false);
    }
    MMOrderIcon = MMView->addMenu(QStringLiteral("排列图标(&I)"));
    MMOrderIcon->setObjectName(QStringLiteral("MMOrderIcon"));
    Register(MMOrderIcon);
    sortGroup_ = new QActionGroup(this);
    sortGroup_->setExclusive(true);
    // The sort items form one exclusive group. Only the entry with key 0 starts checked, and the
    // five entries with visible set to false stay registered but hidden.
    for (const SortEntry& entry : kSortEntries) {
        QAction* item = AddMenuItem(MMOrderIcon, QString::fromLatin1(entry.name), QString::fromUtf8(entry.caption), nullptr);
        item->setCheckable(true);
        item->setChecked(entry.key == 0);
        item->setVisible(entry.visible);
        // The sort key is also stored as the item's data, alongside the copy captured in the
        // lambda.
        item->setData(entry.key);
        sortGroup_->addAction(item);
        const int key = entry.key;
        connect(item, &QAction::triggered, this, [this, key] { SetSortKey(key); });
    }
    MMView->addSeparator();
    AddMenuItem(MMView, QStringLiteral("MMSelectAll"), QStringLiteral("全部选择(&A)"), command("AtSelectAll"),
                QKeySequence(Qt::CTRL | Qt::Key_A))
        ->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    AddMenuItem(MMView, QStringLiteral("MMCancelSelect"), QStringLiteral("取消选择(&U)"), command("AtUnSelect"));
    AddMenuItem(MMView, QStringLiteral("MMInvertSelect"), QStringLiteral("反向选择(&I)"), command("AtInvertSelection"));
    MMView->addSeparator();
    // The encoding menu calls back with the chosen encoding; choosing one while an archive is open
    // reopens it.
    QMenu* encodings = AddNameEncodingMenu(MMView, [this](const std::string& encoding) { ChooseNameEncoding(encoding); });
    Register(encodings);
    // Separators are skipped, so only real encoding entries are registered by their object names.
    for (QAction* action : encodings->actions())
        if (!action->isSeparator()) Register(action);
    AddMenuItem(MMView, QStringLiteral("MMViewOutput"), QStringLiteral("查看最后一次任务的输出"), command("ATViewOutput"))
        ->setVisible(false);
    QAction* config = AddMenuItem(MMView, QStringLiteral("MMConfig"), QStringLiteral("设置(&S)..."), nullptr,
                                  QKeySequence(Qt::CTRL | Qt::Key_S));
    config->setIcon(QIcon::fromTheme(QStringLiteral("preferences-system")));
    connect(config, &QAction::triggered, this, &TfrmMain::ShowSettings);

    MMHelp = bar->addMenu(QStringLiteral("帮助(&H)"));
    MMHelp->setObjectName(QStringLiteral("MMHelp"));
    QAction* topics = AddMenuItem(MMHelp, QStringLiteral("MMHelpTopic"), QStringLiteral("帮助主题(&H)"), nullptr,
                                  QKeySequence(Qt::Key_F1));
    topics->setIcon(QIcon::fromTheme(QStringLiteral("help-contents")));
    connect(topics, &QAction::triggered, this, &TfrmMain::ShowHelpTopics);
    QAction* home = AddMenuItem(MMHelp, QStringLiteral("MMHomePage"), QStringLiteral("Norvane 主页(&W)"), nullptr);
    home->setIcon(QIcon::fromTheme(QStringLiteral("go-home")));
    connect(home, &QAction::triggered, this, &TfrmMain::OpenHomePage);
    MMHelp->addSeparator();
    QAction* about = AddMenuItem(MMHelp, QStringLiteral("MMAbout"), QStringLiteral("关于 Norvane(&A)..."), nullptr);
    about->setIcon(QIcon::fromTheme(QStringLiteral("help-about")));
    connect(about, &QAction::triggered, this, &TfrmMain::ShowAbout);

    // The four top-level menus are registered last, after all their items exist. The export and
    // sort submenus were registered when they were made.
    for (QMenu* menu : {MMFile, MMAction, MMView, MMHelp}) Register(menu);
}

// Creates a fixed tool bar with large icons. Its buttons trigger the same actions the menus use,
// and its two view buttons call window slots directly.
void TfrmMain::BuildToolBar() {
    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(32, 32));
    // The tool bar's own toggle action is hidden, and the window's context menu is turned off on
    // the next line. Together they leave no built-in way to hide the tool bar.
    ToolBar1->toggleViewAction()->setVisible(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    auto command = [this](const char* name) { return qobject_cast<QAction*>(Command(QString::fromLatin1(name))); };

    AddToolButton(QStringLiteral("TBNewArc"), QStringLiteral("新建"), QStringLiteral("新建一个压缩包"),
                  {QStringLiteral("document-new")}, command("AtNewArchive"));
    AddToolButton(QStringLiteral("TBOpenArc"), QStringLiteral("打开"), QStringLiteral("打开一个压缩包"),
                  {QStringLiteral("document-open")}, command("AtOpenArchive"));
    ToolBar1->addSeparator();
    AddToolButton(QStringLiteral("TBAddFiles"), QStringLiteral("添加"), QStringLiteral("向压缩包中添加文件"),
                  {QStringLiteral("list-add")}, command("AtAddFiles"));
    AddToolButton(QStringLiteral("TBExtractArc"), QStringLiteral("解压"), QStringLiteral("从压缩包中解压文件"),
                  {QStringLiteral("extract-archive"), QStringLiteral("document-save")}, command("AtExtractTo"));
    AddToolButton(QStringLiteral("TBDelete"), QStringLiteral("删除"), QStringLiteral("从压缩包中删除文件"),
                  {QStringLiteral("edit-delete")}, command("AtDeleteFile"));
    AddToolButton(QStringLiteral("TBTestFile"), QStringLiteral("测试"), QStringLiteral("测试压缩包的完整性"),
                  {QStringLiteral("emblem-default"), QStringLiteral("dialog-ok")}, command("AtTestArcFile"));
    AddToolButton(QStringLiteral("TBViewFile"), QStringLiteral("查看"), QStringLiteral("查看选中的文件"),
                  {QStringLiteral("document-print-preview"), QStringLiteral("zoom-in")}, command("AtViewFile"));
    ToolBar1->addSeparator();
    QToolButton* style = AddToolButton(QStringLiteral("TBLVStyle"), QStringLiteral("查看方式"),
                                       QStringLiteral("改变文件列表的查看方式"), {QStringLiteral("view-list")}, nullptr);
    // Each click steps to the next view style instead of triggering a single action.
    connect(style, &QToolButton::clicked, this, &TfrmMain::StepViewStyle);
    // The window stays in report view: the style button exists but is not shown.
    for (QAction* action : ToolBar1->actions())
        if (ToolBar1->widgetForAction(action) == style) action->setVisible(false);
    // The folder button starts checked, like the View menu's folder item, and both call
    // ToggleFolderPane. Nothing here links their checked states to each other.
    TBSubTree = AddToolButton(QStringLiteral("TBSubTree"), QStringLiteral("文件夹"),
                              QStringLiteral("显示或隐藏文件夹窗口"),
                              {QStringLiteral("view-list-tree"), QStringLiteral("folder")}, nullptr);
    TBSubTree->setCheckable(true);
    TBSubTree->setChecked(true);
    connect(TBSubTree, &QToolButton::clicked, this, &TfrmMain::ToggleFolderPane);
}

// The list's popup menu reuses the shared actions, so its entries run the same commands as the
// menus and tool bar. Its four style entries mirror the View menu and stay hidden.
void TfrmMain::BuildPopupMenu() {
    PMListView = new QMenu(this);
    PMListView->setObjectName(QStringLiteral("PMListView"));
    Register(PMListView);
    auto command = [this](const char* name) { return qobject_cast<QAction*>(Command(QString::fromLatin1(name))); };
    for (const auto& [name, at] : {std::pair{"PMIcon", "AtIcon"}, {"PMSmallIcon", "AtSmallIcon"},
                                   {"PMList", "AtList"}, {"PMReport", "AtReport"}}) {
        // Each style entry takes its caption from its action, so the action must already exist;
        // its text is read without a check.
        AddMenuItem(PMListView, QString::fromLatin1(name), command(at)->text(), command(at))->setVisible(false);
    }
    AddMenuItem(PMListView, QStringLiteral("PMAddFiles"), QStringLiteral("添加文件(&A)..."), command("AtAddFiles"));
    AddMenuItem(PMListView, QStringLiteral("PMExtractFile"), QStringLiteral("解压文件(&E)..."), command("AtExtractTo"));
    AddMenuItem(PMListView, QStringLiteral("PMViewFile"), QStringLiteral("查看(&V)"), command("AtViewFile"));
    AddMenuItem(PMListView, QStringLiteral("PMDeleteFile"), QStringLiteral("删除(&D)"), command("AtDeleteFile"));
    PMListView->addSeparator();
    AddMenuItem(PMListView, QStringLiteral("PMSelectAll"), QStringLiteral("全部选择(&S)"), command("AtSelectAll"));
    AddMenuItem(PMListView, QStringLiteral("PMUnSelect"), QStringLiteral("取消选择(&U)"), command("AtUnSelect"));
    AddMenuItem(PMListView, QStringLiteral("PMInvertSelection"), QStringLiteral("反向选择(&I)"),
                command("AtInvertSelection"));
}
