// Command state: which menu items, tool buttons and popup entries are enabled. The rules follow
// the archive's type through substrings of the engine's display name of that type ("RAR", "SFX",
// "GZ", ...), and enable the own format's commands when a Vqz archive is open.
#include "core/main_window.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

namespace {

// Groups of entries, by command: menu item, tool button, popup entry, as far as they exist.
const QStringList kNew = {QStringLiteral("MMNewArc"), QStringLiteral("TBNewArc")};
const QStringList kOpen = {QStringLiteral("MMOpenArc"), QStringLiteral("TBOpenArc")};
const QStringList kFileCommands = {
    QStringLiteral("MMCloseArc"), QStringLiteral("MMMoveArc"),  QStringLiteral("MMCopyArc"),
    QStringLiteral("MMDelArc"),   QStringLiteral("MMRenameArc"), QStringLiteral("MMEmailArc"),
    QStringLiteral("MMProperties"), QStringLiteral("MMExportContent"), QStringLiteral("MMPrintContent"),
};
const QStringList kAdd = {QStringLiteral("MMAddFile"), QStringLiteral("TBAddFiles"), QStringLiteral("PMAddFiles")};
const QStringList kExtract = {QStringLiteral("MMExtractArc"), QStringLiteral("TBExtractArc"), QStringLiteral("PMExtractFile")};
const QStringList kDelete = {QStringLiteral("MMDelFile"), QStringLiteral("TBDelete"), QStringLiteral("PMDeleteFile")};
const QStringList kRefresh = {QStringLiteral("MMRefresh")};
const QStringList kTest = {QStringLiteral("MMTestArc"), QStringLiteral("TBTestFile")};
const QStringList kView = {QStringLiteral("MMViewFile"), QStringLiteral("TBViewFile"), QStringLiteral("PMViewFile")};
// The menu entry is hidden, and a hidden action counts as disabled, so the action holds the state.
const QStringList kMakeSfx = {QStringLiteral("MMMakeSFX"), QStringLiteral("AtMakeSFX")};
const QStringList kComment = {QStringLiteral("MMArcComment")};
const QStringList kPassword = {QStringLiteral("MMPassword")};
const QStringList kSelection = {
    QStringLiteral("MMSelectAll"), QStringLiteral("MMCancelSelect"), QStringLiteral("MMInvertSelect"),
    QStringLiteral("PMSelectAll"), QStringLiteral("PMUnSelect"),     QStringLiteral("PMInvertSelection"),
};

// Every entry the archive commands switch off before a long task or an opening.
const QStringList& ArchiveEntries() {
    static const QStringList all = kNew + kOpen + kFileCommands + kAdd + kExtract + kDelete + kRefresh + kTest +
                                   kView + kMakeSfx + kComment + kPassword + kSelection;
    return all;
}

bool containsAny(const QString& name, std::initializer_list<const char*> parts) {
    for (const char* part : parts)
        if (name.contains(QLatin1String(part), Qt::CaseSensitive)) return true;
    return false;
}

}  // namespace

QObject* TfrmMain::Command(const QString& objectName) const { return commands_.value(objectName.toLower()); }

bool TfrmMain::CommandEnabled(const QString& objectName) const {
    QObject* object = Command(objectName);
    if (auto* action = qobject_cast<QAction*>(object)) return action->isEnabled();
    if (auto* widget = qobject_cast<QWidget*>(object)) return widget->isEnabled();
    return false;
}

void TfrmMain::SetCommandEnabled(const QString& name, bool enabled) {
    QObject* object = Command(name);
    if (auto* menu = qobject_cast<QMenu*>(object)) {
        menu->setEnabled(enabled);
        menu->menuAction()->setEnabled(enabled);
    } else if (auto* action = qobject_cast<QAction*>(object)) {
        action->setEnabled(enabled);
    } else if (auto* widget = qobject_cast<QWidget*>(object)) {
        widget->setEnabled(enabled);
    }
}

void TfrmMain::SetCommandsEnabled(const QStringList& names, bool enabled) {
    for (const QString& name : names) SetCommandEnabled(name, enabled);
}

void TfrmMain::DisableArchiveCommands() { SetCommandsEnabled(ArchiveEntries(), false); }

void TfrmMain::EnableArchiveCommands() {
    SetCommandsEnabled(kNew + kOpen + kFileCommands + kExtract + kRefresh + kView + kSelection + kAdd + kDelete +
                           kPassword + kTest,
                       true);
    const QString type = ListerTypeName();
    if (containsAny(type, {"RAR", "ACE", "SFX", "CAB"})) SetCommandsEnabled(kAdd + kDelete + kTest + kPassword, false);
    SetCommandsEnabled(kMakeSfx, containsAny(type, {"RAR", "ACE", "ZIP", "BH", "LHA"}));
    if (type.contains(QLatin1String("GZ")))
        SetCommandsEnabled({QStringLiteral("MMAddFile"), QStringLiteral("TBAddFiles"), QStringLiteral("MMDelFile"),
                            QStringLiteral("TBDelete"), QStringLiteral("PMDeleteFile")},
                           false);
    if (ownFormatOpen_) {
        SetCommandsEnabled(kAdd + kDelete + kTest + kComment, true);
        SetCommandsEnabled(kPassword + kMakeSfx, false);
    } else {
        SetCommandsEnabled(kComment, type.contains(QLatin1String("ZIP")));
    }
}

void TfrmMain::ResetToNoArchive() {
    DisableArchiveCommands();
    SetCommandsEnabled(kNew + kOpen, true);
}

void TfrmMain::PopupMenuOpening() {
    SetCommandsEnabled({QStringLiteral("PMAddFiles"), QStringLiteral("PMDeleteFile"), QStringLiteral("PMViewFile")}, true);
    if (containsAny(ListerTypeName(), {"RAR", "ACE", "SFX", "CAB"}))
        SetCommandsEnabled({QStringLiteral("PMAddFiles"), QStringLiteral("PMDeleteFile")}, false);
    if (listModel_->rowCount() == 0 || SelectedRows().isEmpty())
        SetCommandsEnabled({QStringLiteral("PMViewFile"), QStringLiteral("PMDeleteFile")}, false);
    if (!ArchiveIsOpen()) SetCommandEnabled(QStringLiteral("PMAddFiles"), false);
}
