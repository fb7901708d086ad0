// The settings dialog and the start-up settings. Each dialog text comes from the catalogue when
// the dialog is shown, so a language change reaches it without rebuilding. Values that are
// missing from the store are skipped; values that are not numbers are skipped as well, where the
// old program stopped with a conversion error.
#include "platform/desktop_services.h"
#include "dialogs/config_dialog.h"

#include "dialogs/language_choice.h"
#include "dialogs/message_catalogue.h"
#include "dialogs/settings_store.h"
#include "platform/associations.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace norvane {

namespace {

// Group names under which the settings store keeps each value.
const QString kFileList = QStringLiteral("FileList");
const QString kView = QStringLiteral("View");
const QString kFileAssociation = QStringLiteral("FileAssociation");
const QString kMiscellaneous = QStringLiteral("Miscellaneous");

// The list columns in their order, with the value each width is stored under and its width on
// a first start.
struct ColumnSetting {
    const char *valueName;
    const char *firstStartWidth;
};
// A position in this array is the host's list column index and matches the Column enum below. A
// width of "0" hides a column, because LoadSettings counts a column as shown only when its width
// is above 0. Widths are strings because they are written with WriteSettingString.
constexpr std::array<ColumnSetting, 9> kColumns{{
    {"ColFileName", "150"}, {"ColFileType", "100"}, {"ColDate", "120"},
    {"ColPacked", "100"},   {"ColUnpacked", "100"}, {"ColRatio", "80"},
    {"ColAttributes", "0"}, {"ColPath", "0"},       {"ColCRC", "0"},
}};
enum Column { ColName, ColType, ColDate, ColPacked, ColUnpacked, ColRatio, ColAttributes, ColPath, ColCrc };

// The order of the type boxes on the association page.
constexpr std::array<const char *, TfrmConfig::kArchiveTypeCount> kTypeBoxOrder{
    ".ace", ".arc", ".arj", ".gz",  ".lzh", ".tar", ".tgz", ".uue", ".z",   ".zip",
    ".zoo", ".bh",  ".jar", ".uu",  ".cab", ".lha", ".rar", ".xxe", ".vqz"};

// Control helpers: texts are taken as UTF-8 literals and object names as Latin-1. Each widget gets
// a parent at creation, so the parent owns it.
QCheckBox *NewCheckBox(QWidget *parent, const char *name, const char *text) {
    auto *box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

QPushButton *NewButton(QWidget *parent, const char *name, const char *text) {
    auto *button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

QGroupBox *NewGroup(QWidget *parent, const char *name, const char *title) {
    auto *group = new QGroupBox(QString::fromUtf8(title), parent);
    group->setObjectName(QLatin1String(name));
    return group;
}

// Leaves the box as it is when the store has no readable boolean under that name.
void SetBoolFromStore(QCheckBox *box, const QString &group, const char *name) {
    if (const std::optional<bool> value = ReadSettingBool(group, QLatin1String(name))) box->setChecked(*value);
}

}  // namespace

// Tabs are built in the order SetTexts numbers them: 0 file list, 1 associations, 2 miscellaneous.
// LoadSettings runs here and again in every showEvent.
TfrmConfig::TfrmConfig(TSettingsHost &host, QWidget *parent) : QDialog(parent), host_(host) {
    setObjectName(QStringLiteral("frmConfig"));
    setWindowTitle(QStringLiteral("设置"));
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("PageControl1"));
    BuildFileListPage();
    BuildAssociationPage();
    BuildMiscellaneousPage();

    btnOK_ = NewButton(this, "btnOK", "确定(&O)");
    btnOK_->setDefault(true);
    btnCancel_ = NewButton(this, "btnCancel", "取消");
    btnHelp_ = NewButton(this, "btnHelp", "帮助(&H)");
    // OK stores everything and then accepts. Cancel only rejects, and the next show reloads the
    // stored state over any unsaved edits.
    connect(btnOK_, &QPushButton::clicked, this, &TfrmConfig::StoreSettings);
    connect(btnCancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp_, &QPushButton::clicked, this,
            [this] {
        // The manual opens at the dialog's topic; listeners may add their own help.
        DesktopServices::OpenHelpTopic(QStringLiteral("设置对话框"));
        emit helpRequested(QStringLiteral("设置对话框"));
    });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK_);
    buttons->addWidget(btnCancel_);
    buttons->addWidget(btnHelp_);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    layout->addLayout(buttons);
    LoadSettings();
}

// The page is created without a parent; addTab at the end reparents it to the tab widget. The
// other two page builders do the same.
void TfrmConfig::BuildFileListPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet1"));
    gbColumns_ = NewGroup(page, "gbColumns", "显示项目");
    ckColFilename_ = NewCheckBox(gbColumns_, "ckColFilename", "名称");
    // The name column cannot be hidden. Its box is always checked and disabled, and StoreColumns
    // writes its width unconditionally.
    ckColFilename_->setChecked(true);
    ckColFilename_->setEnabled(false);
    ckColDate_ = NewCheckBox(gbColumns_, "ckColDate", "修改日期(&A)");
    ckColPacked_ = NewCheckBox(gbColumns_, "ckColPacked", "压缩大小(&P)");
    ckColUnpacked_ = NewCheckBox(gbColumns_, "ckColUnpacked", "原始大小(&K)");
    ckColRatio_ = NewCheckBox(gbColumns_, "ckColRatio", "压缩率(&I)");
    ckColMethod_ = NewCheckBox(gbColumns_, "ckColMethod", "方法(&M)");
    ckColAttributes_ = NewCheckBox(gbColumns_, "ckColAttributes", "属性(&B)");
    ckColPath_ = NewCheckBox(gbColumns_, "ckColPath", "路径(&T)");
    ckColFileType_ = NewCheckBox(gbColumns_, "ckColFileType", "类型(&T)");
    ckColCRC_ = NewCheckBox(gbColumns_, "ckColCRC", "C&RC");
    ckColFileOffset_ = NewCheckBox(gbColumns_, "ckColFileOffset", "文件偏移(&F)");
    ckColEncrypted_ = NewCheckBox(gbColumns_, "ckColEncrypted", "加密(&N)");
    ckColVolumeID_ = NewCheckBox(gbColumns_, "ckColVolumeID", "卷标号(&V)");
    ckColFileComment_ = NewCheckBox(gbColumns_, "ckColFileComment", "注释(&L)");
    buColDefaults_ = NewButton(gbColumns_, "buColDefaults", "缺省(&E)");
    connect(buColDefaults_, &QPushButton::clicked, this, &TfrmConfig::SetColumnDefaults);

    auto *columns = new QGridLayout(gbColumns_);
    const QList<QCheckBox *> shown{ckColFilename_, ckColDate_, ckColPacked_, ckColUnpacked_,
                                   ckColRatio_, ckColAttributes_, ckColPath_, ckColFileType_,
                                   ckColCRC_};
    // The nine visible boxes, two per row, fill rows 0-4, so the defaults button goes to row 5.
    for (int i = 0; i < shown.size(); ++i) columns->addWidget(shown[i], i / 2, i % 2);
    // These boxes stay hidden but still get texts and take part in SetColumnDefaults.
    // ckColEncrypted_ is still stored by StoreColumns.
    for (QCheckBox *hidden : {ckColMethod_, ckColFileOffset_, ckColEncrypted_, ckColVolumeID_,
                              ckColFileComment_}) {
        hidden->setVisible(false);
    }
    columns->addWidget(buColDefaults_, 5, 1, Qt::AlignRight);

    gbGeneral_ = NewGroup(page, "gbGeneral", "常规");
    ckRowSelect_ = NewCheckBox(gbGeneral_, "ckRowSelect", "整行选取(&W)");
    ckShowGridLines_ = NewCheckBox(gbGeneral_, "ckShowGridLines", "显示网格线(&G)");
    auto *general = new QVBoxLayout(gbGeneral_);
    general->addWidget(ckRowSelect_);
    general->addWidget(ckShowGridLines_);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(gbColumns_);
    layout->addWidget(gbGeneral_);
    layout->addStretch();
    pages_->addTab(page, QStringLiteral("文件列表"));
}

void TfrmConfig::BuildAssociationPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet2"));
    ckEnableAssociations_ = NewCheckBox(page, "ckEnableAssociations", "使文件关联有效(&E)");
    ckCheckAssociations_ =
        NewCheckBox(page, "ckCheckAssociations", "程序启动时自动检查文件是否关联(&K)");
    ckEnableAssociations_->setChecked(true);  // the stored defaults, shown until a setting exists
    gbArchiveTypes_ = NewGroup(page, "gbArchiveTypes", "压缩包类型");
    auto *types = new QGridLayout(gbArchiveTypes_);
    // Box i in typeBoxes_ belongs to kTypeBoxOrder[i]. The 19 boxes, four per row, fill rows 0-4,
    // so the two buttons go to row 5. The object name drops the dot, so ".zip" gives "ckTypezip".
    for (size_t i = 0; i < kTypeBoxOrder.size(); ++i) {
        const QString extension = QLatin1String(kTypeBoxOrder[i]);
        auto *box = new QCheckBox(extension, gbArchiveTypes_);
        box->setObjectName(QStringLiteral("ckType") + extension.mid(1));
        // Checked only until LoadSettings sets each box from the system associations.
        box->setChecked(true);
        typeBoxes_[i] = box;
        types->addWidget(box, int(i) / 4, int(i) % 4);
    }
    buSelectAllTypes_ = NewButton(gbArchiveTypes_, "buSelectAllTypes", "全部选择(&S)");
    buClearAllTypes_ = NewButton(gbArchiveTypes_, "buClearAllTypes", "全部清除(&U)");
    types->addWidget(buSelectAllTypes_, 5, 2);
    types->addWidget(buClearAllTypes_, 5, 3);
    connect(buSelectAllTypes_, &QPushButton::clicked, this, [this] {
        for (QCheckBox *box : typeBoxes_) box->setChecked(true);
    });
    connect(buClearAllTypes_, &QPushButton::clicked, this, [this] {
        for (QCheckBox *box : typeBoxes_) box->setChecked(false);
    });
    // clicked fires only on a user action, not on setChecked, so LoadSettings enables the group
    // itself after reading the store.
    connect(ckEnableAssociations_, &QCheckBox::clicked, this, &TfrmConfig::EnableTypeGroup);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(ckEnableAssociations_);
    layout->addWidget(ckCheckAssociations_);
    layout->addWidget(gbArchiveTypes_);
    layout->addStretch();
    pages_->addTab(page, QStringLiteral("文件关联"));
}

void TfrmConfig::BuildMiscellaneousPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet3"));
    gbOther_ = NewGroup(page, "gbOther", "其他");
    ckCommentsOpen_ = NewCheckBox(gbOther_, "ckCommentsOpen", "当打开压缩包时显示注释(&S)");
    ckConfirmCompress_ = NewCheckBox(gbOther_, "ckConfirmCompress", "压缩后显示确认信息");
    ckConfirmDecompress_ = NewCheckBox(gbOther_, "ckConfirmDecompress", "解压后显示确认信息");
    ckStartupOpen_ = NewCheckBox(gbOther_, "ckStartupOpen", "程序启动时自动显示打开对话框(&A)");
    ckStayOnTop_ = NewCheckBox(gbOther_, "ckStayOnTop", "总在最前(&T)");
    ckStayOnTop_->setVisible(false);
    auto *other = new QVBoxLayout(gbOther_);
    for (QCheckBox *box : {ckCommentsOpen_, ckConfirmCompress_, ckConfirmDecompress_, ckStartupOpen_})
        other->addWidget(box);

    // The count is typed only through the arrows: the field itself is read-only.
    laMRU_ = new QLabel(QStringLiteral("在最近使用文件列表中的文件数(&R)"), page);
    laMRU_->setObjectName(QStringLiteral("laMRU"));
    udMRUList_ = new QSpinBox(page);
    udMRUList_->setObjectName(QStringLiteral("udMRUList"));
    udMRUList_->setRange(1, 9);
    udMRUList_->setWrapping(false);
    udMRUList_->setValue(8);
    // This is the spin box's own line edit, found as its child. StoreMiscellaneous saves its text,
    // which is always a number in the 1-9 range set above, with 8 shown until the store says
    // otherwise.
    edMRUList_ = udMRUList_->findChild<QLineEdit *>();
    edMRUList_->setObjectName(QStringLiteral("edMRUList"));
    edMRUList_->setReadOnly(true);
    laMRU_->setBuddy(udMRUList_);
    auto *mru = new QHBoxLayout;
    mru->addWidget(laMRU_);
    mru->addWidget(udMRUList_);
    mru->addStretch();

    laLanguage_ = new QLabel(QStringLiteral("请选择程序语言(&L)"), page);
    laLanguage_->setObjectName(QStringLiteral("laLanguage"));
    cbLanguage_ = new QComboBox(page);
    cbLanguage_->setObjectName(QStringLiteral("cbLanguage"));
    // The item index is what gets stored: "0" for the first item, "1" for the second.
    cbLanguage_->addItems({QStringLiteral("Chinese"), QStringLiteral("EngLish")});
    laLanguage_->setBuddy(cbLanguage_);

    gbShortcuts_ = NewGroup(page, "gbShortcuts", "快捷方式");
    ckShortcutStartMenu_ = NewCheckBox(gbShortcuts_, "ckShortcutStartMenu", "开始菜单");
    ckShortcutDesktop_ = NewCheckBox(gbShortcuts_, "ckShortcutDesktop", "桌面");
    auto *shortcuts = new QVBoxLayout(gbShortcuts_);
    shortcuts->addWidget(ckShortcutStartMenu_);
    shortcuts->addWidget(ckShortcutDesktop_);
    // The shortcut group and the stay-on-top box are hidden, yet they are still loaded and stored
    // like the visible boxes.
    gbShortcuts_->setVisible(false);

    // The language list is shown, so that a reader of either language can switch without
    // editing the settings file; it is stored and applied exactly as before.
    auto *language = new QHBoxLayout;
    language->addWidget(laLanguage_);
    language->addWidget(cbLanguage_);
    language->addStretch();

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(gbOther_);
    layout->addLayout(mru);
    layout->addLayout(language);
    layout->addWidget(gbShortcuts_);
    layout->addStretch();
    pages_->addTab(page, QStringLiteral("综合"));
}

// Runs on every show, so texts follow the catalogue's current language. The 14 column boxes
// include the hidden ones.
void TfrmConfig::SetTexts() {
    setWindowTitle(GetMessageText(QStringLiteral("M86")));
    pages_->setTabText(0, GetMessageText(QStringLiteral("M87")));
    pages_->setTabText(1, GetMessageText(QStringLiteral("M88")));
    pages_->setTabText(2, GetMessageText(QStringLiteral("M89")));
    gbColumns_->setTitle(GetMessageText(QStringLiteral("M90")));
    const std::array<std::pair<QCheckBox *, const char *>, 14> columnBoxes{{
        {ckColFilename_, "M91"}, {ckColDate_, "M92"}, {ckColPacked_, "M93"},
        {ckColUnpacked_, "M94"}, {ckColRatio_, "M95"}, {ckColMethod_, "M96"},
        {ckColAttributes_, "M97"}, {ckColPath_, "M98"}, {ckColFileType_, "M99"},
        {ckColCRC_, "M100"}, {ckColFileOffset_, "M101"}, {ckColEncrypted_, "M102"},
        {ckColVolumeID_, "M103"}, {ckColFileComment_, "M104"}}};
    for (const auto &[box, id] : columnBoxes) box->setText(GetMessageText(QLatin1String(id)));
    buColDefaults_->setText(GetMessageText(QStringLiteral("M105")));
    gbGeneral_->setTitle(GetMessageText(QStringLiteral("M106")));
    ckRowSelect_->setText(GetMessageText(QStringLiteral("M107")));
    ckShowGridLines_->setText(GetMessageText(QStringLiteral("M108")));
    ckEnableAssociations_->setText(GetMessageText(QStringLiteral("M109")));
    ckCheckAssociations_->setText(GetMessageText(QStringLiteral("M110")));
    gbArchiveTypes_->setTitle(GetMessageText(QStringLiteral("M111")));
    buSelectAllTypes_->setText(GetMessageText(QStringLiteral("M246")));
    buClearAllTypes_->setText(GetMessageText(QStringLiteral("M247")));
    gbShortcuts_->setTitle(GetMessageText(QStringLiteral("M112")));
    ckShortcutDesktop_->setText(GetMessageText(QStringLiteral("M113")));
    ckShortcutStartMenu_->setText(GetMessageText(QStringLiteral("M114")));
    gbOther_->setTitle(GetMessageText(QStringLiteral("M115")));
    ckCommentsOpen_->setText(GetMessageText(QStringLiteral("M116")));
    ckStayOnTop_->setText(GetMessageText(QStringLiteral("M117")));
    ckConfirmCompress_->setText(GetMessageText(QStringLiteral("M118")));
    ckConfirmDecompress_->setText(GetMessageText(QStringLiteral("M119")));
    ckStartupOpen_->setText(GetMessageText(QStringLiteral("M120")));
    laMRU_->setText(GetMessageText(QStringLiteral("M121")));
    laLanguage_->setText(GetMessageText(QStringLiteral("M122")));
    // Only the item texts change; the selected index, which is what gets stored, stays.
    cbLanguage_->setItemText(0, GetMessageText(QStringLiteral("M270")));
    cbLanguage_->setItemText(1, GetMessageText(QStringLiteral("M271")));
    btnOK_->setText(GetMessageText(QStringLiteral("M76")));
    btnCancel_->setText(GetMessageText(QStringLiteral("M77")));
    btnHelp_->setText(GetMessageText(QStringLiteral("M85")));
}

// Texts come first, then a fresh load, so edits left by a cancelled session are replaced by the
// stored and current state. The dialog always opens on the first tab.
void TfrmConfig::showEvent(QShowEvent *event) {
    SetTexts();
    LoadSettings();
    pages_->setCurrentIndex(0);
    QDialog::showEvent(event);
}

// On a first start, the column widths and view flags are written with their defaults before they
// are read, so the reads below find values. Stay-on-top is applied only on later starts.
void TfrmConfig::ApplyStartupSettings(TSettingsHost &host) {
    const bool firstStart = IsFirstStart();
    if (firstStart) {
        for (const ColumnSetting &column : kColumns)
            WriteSettingString(kFileList, QLatin1String(column.valueName), QLatin1String(column.firstStartWidth));
        // ColEncrypted has no list column. It is written here but is not in kColumns, so it is
        // never applied as a width.
        WriteSettingString(kFileList, QStringLiteral("ColEncrypted"), QStringLiteral("0"));
        WriteSettingBool(kView, QStringLiteral("RowSelect"), true);
        WriteSettingBool(kView, QStringLiteral("GridLines"), false);
    }
    // A missing or unreadable value leaves the host's current setting.
    if (const std::optional<bool> rowSelect = ReadSettingBool(kView, QStringLiteral("RowSelect")))
        host.SetListRowSelect(*rowSelect);
    if (const std::optional<bool> gridLines = ReadSettingBool(kView, QStringLiteral("GridLines")))
        host.SetListGridLines(*gridLines);
    if (!firstStart) {
        if (const std::optional<bool> onTop = ReadSettingBool(kMiscellaneous, QStringLiteral("StayOnTop")))
            host.SetStayOnTop(*onTop);
    }
}

// The position in kColumns is the host column index. Widths that are missing or not numbers are
// skipped, so those columns keep their current widths.
void TfrmConfig::ApplyColumnWidths(TSettingsHost &host) {
    for (size_t column = 0; column < kColumns.size(); ++column) {
        if (const std::optional<int> width = ReadSettingInt(kFileList, QLatin1String(kColumns[column].valueName)))
            host.SetListColumnWidth(int(column), *width);
    }
}

void TfrmConfig::LoadSettings() {
    // Column boxes reflect the host's live widths, not the store: a column counts as shown when
    // its width is above 0. Row select and grid lines also come from the host.
    const auto shown = [this](int column) { return host_.ListColumnWidth(column) > 0; };
    ckColDate_->setChecked(shown(ColDate));
    ckColPacked_->setChecked(shown(ColPacked));
    ckColUnpacked_->setChecked(shown(ColUnpacked));
    ckColRatio_->setChecked(shown(ColRatio));
    ckColAttributes_->setChecked(shown(ColAttributes));
    ckColPath_->setChecked(shown(ColPath));
    ckColFileType_->setChecked(shown(ColType));
    ckColCRC_->setChecked(shown(ColCrc));
    ckRowSelect_->setChecked(host_.ListRowSelect());
    ckShowGridLines_->setChecked(host_.ListGridLines());

    // Type boxes show whether each extension currently belongs to the program in the system,
    // whatever the store holds.
    for (size_t i = 0; i < kTypeBoxOrder.size(); ++i)
        typeBoxes_[i]->setChecked(Associations::BelongsToProgram(QLatin1String(kTypeBoxOrder[i])));
    const bool firstStart = IsFirstStart();
    // On a first start, the association defaults are written and the two boxes keep their built
    // state, with enable on and check off. The type group's enabled state is left as it is.
    if (firstStart) {
        WriteSettingBool(kFileAssociation, QStringLiteral("EnableFileAssociation"), true);
        WriteSettingBool(kFileAssociation, QStringLiteral("CheckFileAssociation"), false);
    } else {
        SetBoolFromStore(ckEnableAssociations_, kFileAssociation, "EnableFileAssociation");
        SetBoolFromStore(ckCheckAssociations_, kFileAssociation, "CheckFileAssociation");
        // Needed because setChecked does not raise clicked, which is the signal the group follows.
        EnableTypeGroup(ckEnableAssociations_->isChecked());
    }

    if (firstStart) return;  // the other controls keep the state they were built with
    SetBoolFromStore(ckShortcutStartMenu_, kMiscellaneous, "ShortcutStartMenu");
    SetBoolFromStore(ckShortcutDesktop_, kMiscellaneous, "ShortcutDesktop");
    SetBoolFromStore(ckCommentsOpen_, kMiscellaneous, "CommentsOpen");
    SetBoolFromStore(ckStayOnTop_, kMiscellaneous, "StayOnTop");
    SetBoolFromStore(ckConfirmCompress_, kMiscellaneous, "ConfirmCompress");
    SetBoolFromStore(ckConfirmDecompress_, kMiscellaneous, "ConfirmDecompress");
    SetBoolFromStore(ckStartupOpen_, kMiscellaneous, "StartupOpen");
    if (const std::optional<int> count = ReadSettingInt(kMiscellaneous, QStringLiteral("RecentFileNum")))
        udMRUList_->setValue(*count);
    // Only "0" and "1" select an item. Any other stored text leaves the list with no selection,
    // which StoreMiscellaneous saves as "0".
    if (const std::optional<QString> language = ReadSettingString(kMiscellaneous, QStringLiteral("Language"))) {
        const int index = *language == u"0" ? 0 : *language == u"1" ? 1 : -1;
        cbLanguage_->setCurrentIndex(index);
    }
}

// The name box is not touched, since it is always checked.
void TfrmConfig::SetColumnDefaults() {
    for (QCheckBox *box : {ckColFileType_, ckColDate_, ckColPacked_, ckColUnpacked_, ckColRatio_})
        box->setChecked(true);
    for (QCheckBox *box : {ckColMethod_, ckColAttributes_, ckColPath_, ckColCRC_, ckColFileOffset_,
                           ckColEncrypted_, ckColVolumeID_, ckColFileComment_})
        box->setChecked(false);
}

void TfrmConfig::EnableTypeGroup(bool enabled) {
    gbArchiveTypes_->setEnabled(enabled);
}

// Order matters. StoreColumns writes widths derived from the host's current widths, and
// ApplyColumnWidths reads them back into the host. That is how an unchecked column gets width 0
// and a newly checked one gets its fallback. accept() comes last, after the language switch.
void TfrmConfig::StoreSettings() {
    StoreColumns();
    ApplyColumnWidths(host_);
    StoreView();
    StoreAssociations();
    StoreMiscellaneous();
    RefreshLanguage();
    accept();
}

// The name column's current width is stored whatever its box says. Each checked box keeps its
// column's current width, or its fallback when the column is hidden (width below 1), and each
// unchecked box writes "0". For example, ckColPath_ checked while the path column is 0 wide stores
// "80", and at 200 wide it stores "200". ckColEncrypted_ has no column, so when checked it always
// stores "80".
void TfrmConfig::StoreColumns() {
    WriteSettingString(kFileList, QStringLiteral("ColFileName"),
                       QString::number(host_.ListColumnWidth(ColName)));
    struct BoxColumn {
        QCheckBox *box;
        const char *valueName;
        int column;  // -1: no list column
        const char *fallback;
    };
    const std::array<BoxColumn, 9> boxes{{
        {ckColDate_, "ColDate", ColDate, "120"},
        {ckColPacked_, "ColPacked", ColPacked, "80"},
        {ckColUnpacked_, "ColUnpacked", ColUnpacked, "80"},
        {ckColRatio_, "ColRatio", ColRatio, "80"},
        {ckColAttributes_, "ColAttributes", ColAttributes, "80"},
        {ckColPath_, "ColPath", ColPath, "80"},
        {ckColFileType_, "ColFileType", ColType, "150"},
        {ckColCRC_, "ColCRC", ColCrc, "80"},
        {ckColEncrypted_, "ColEncrypted", -1, "80"},
    }};
    for (const BoxColumn &entry : boxes) {
        QString width = QStringLiteral("0");
        if (entry.box->isChecked()) {
            const int current = entry.column >= 0 ? host_.ListColumnWidth(entry.column) : 0;
            width = current < 1 ? QLatin1String(entry.fallback) : QString::number(current);
        }
        WriteSettingString(kFileList, QLatin1String(entry.valueName), width);
    }
}

// The values are read back from the store before they are applied. If a read fails, row select
// falls back to on and grid lines to off.
void TfrmConfig::StoreView() {
    WriteSettingBool(kView, QStringLiteral("RowSelect"), ckRowSelect_->isChecked());
    WriteSettingBool(kView, QStringLiteral("GridLines"), ckShowGridLines_->isChecked());
    host_.SetListRowSelect(ReadSettingBool(kView, QStringLiteral("RowSelect")).value_or(true));
    host_.SetListGridLines(ReadSettingBool(kView, QStringLiteral("GridLines")).value_or(false));
}

void TfrmConfig::StoreAssociations() {
    WriteSettingBool(kFileAssociation, QStringLiteral("EnableFileAssociation"),
                     ckEnableAssociations_->isChecked());
    WriteSettingBool(kFileAssociation, QStringLiteral("CheckFileAssociation"),
                     ckCheckAssociations_->isChecked());
    // With associations disabled, only the two flags are stored and the system associations are
    // left untouched.
    if (!ckEnableAssociations_->isChecked()) return;
    // Extensions of one MIME type share one association: it is the program's while any of
    // their boxes is checked.
    const auto typeChecked = [this](const QString &mimeType) {
        for (size_t i = 0; i < kTypeBoxOrder.size(); ++i)
            if (typeBoxes_[i]->isChecked() && Associations::MimeTypeOf(QLatin1String(kTypeBoxOrder[i])) == mimeType)
                return true;
        return false;
    };
    // Each extension is registered when any box sharing its MIME type is checked, and unregistered
    // otherwise. The shell is notified once, after all of them.
    for (const char *extension : kTypeBoxOrder) {
        const QString ext = QLatin1String(extension);
        if (typeChecked(Associations::MimeTypeOf(ext)))
            Associations::RegisterFileType(ext);
        else
            Associations::UnregisterFileType(ext);
    }
    Associations::NotifyShell();
}

void TfrmConfig::StoreMiscellaneous() {
    WriteSettingBool(kMiscellaneous, QStringLiteral("ShortcutStartMenu"), ckShortcutStartMenu_->isChecked());
    WriteSettingBool(kMiscellaneous, QStringLiteral("ShortcutDesktop"), ckShortcutDesktop_->isChecked());
    WriteSettingBool(kMiscellaneous, QStringLiteral("CommentsOpen"), ckCommentsOpen_->isChecked());
    WriteSettingBool(kMiscellaneous, QStringLiteral("StayOnTop"), ckStayOnTop_->isChecked());
    WriteSettingBool(kMiscellaneous, QStringLiteral("ConfirmCompress"), ckConfirmCompress_->isChecked());
    WriteSettingBool(kMiscellaneous, QStringLiteral("ConfirmDecompress"), ckConfirmDecompress_->isChecked());
    WriteSettingBool(kMiscellaneous, QStringLiteral("StartupOpen"), ckStartupOpen_->isChecked());
    // The spin box's displayed text is stored, which is the same number as its value.
    WriteSettingString(kMiscellaneous, QStringLiteral("RecentFileNum"), edMRUList_->text());
    // No selection (-1) is stored as "0".
    WriteSettingString(kMiscellaneous, QStringLiteral("Language"),
                       QString::number(std::max(cbLanguage_->currentIndex(), 0)));
}

// StoreSettings calls this after StoreMiscellaneous has written the language. The catalogue
// switches to the file SelectLanguageFile returns, and the host is told the same file.
void TfrmConfig::RefreshLanguage() {
    const QString languageFile = SelectLanguageFile();
    SetMessageLanguageFile(languageFile);
    host_.LanguageChanged(languageFile);
}

// These read the boxes, which after construction or a show hold the stored values where present
// and the built state otherwise.
bool TfrmConfig::CommentsOpen() const { return ckCommentsOpen_->isChecked(); }
bool TfrmConfig::ConfirmCompress() const { return ckConfirmCompress_->isChecked(); }
bool TfrmConfig::ConfirmDecompress() const { return ckConfirmDecompress_->isChecked(); }
bool TfrmConfig::StartupOpen() const { return ckStartupOpen_->isChecked(); }
bool TfrmConfig::AssociationsEnabled() const { return ckEnableAssociations_->isChecked(); }

// The match ignores case but needs the dot: ".ZIP" finds the zip box, while "zip" gives nullptr.
QCheckBox *TfrmConfig::ArchiveTypeBox(const QString &extension) const {
    for (size_t i = 0; i < kTypeBoxOrder.size(); ++i) {
        if (extension.compare(QLatin1String(kTypeBoxOrder[i]), Qt::CaseInsensitive) == 0) return typeBoxes_[i];
    }
    return nullptr;
}

}  // namespace norvane
