// Command state: which menu items, tool buttons and popup entries are enabled. Which commands the
// open archive allows is decided in command_state.cpp; this file switches the widgets.
#include "core/main_window.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

namespace {

// Groups of entries, by command: menu item, tool button, popup entry, as far as they exist.
const QStringList kNew = {QStringLiteral("MMNewArc"), QStringLiteral("TBNewArc")};
// Each list holds the object names of one command's menu item, tool button and popup entry, as far
// as each exists. Names go through Command, so an absent one is ignored.
const QStringList kOpen = {QStringLiteral("MMOpenArc"), QStringLiteral("TBOpenArc")};
const QStringList kFileCommands = {
    QStringLiteral("MMCloseArc"), QStringLiteral("MMMoveArc"),  QStringLiteral("MMCopyArc"),
    QStringLiteral("MMDelArc"),   QStringLiteral("MMRenameArc"), QStringLiteral("MMEmailArc"),
    QStringLiteral("MMProperties"), QStringLiteral("MMExportContent"), QStringLiteral("MMPrintContent"),
};
// The menu item and tool button of add and delete are switched apart from their popup entries.
// That is why kAdd and kDelete are left out of the first call in EnableArchiveCommands.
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
    // Built once, at the first call, as a local static. Its order does not matter, since every
    // entry is set to the same value.
    static const QStringList all = kNew + kOpen + kFileCommands + kAdd + kExtract + kDelete + kRefresh + kTest +
                                   kView + kMakeSfx + kComment + kPassword + kSelection;
    return all;
}

}  // namespace

// The name is lowercased before lookup in commands_, so callers may use any case. An unknown name
// gives null.
QObject* TfrmMain::Command(const QString& objectName) const { return commands_.value(objectName.toLower()); }

bool TfrmMain::CommandEnabled(const QString& objectName) const {
    QObject* object = Command(objectName);
    if (auto* action = qobject_cast<QAction*>(object)) return action->isEnabled();
    if (auto* widget = qobject_cast<QWidget*>(object)) return widget->isEnabled();
    // Anything that is neither an action nor a widget, including a missing name, counts as
    // disabled.
    return false;
}

void TfrmMain::SetCommandEnabled(const QString& name, bool enabled) {
    QObject* object = Command(name);
    // QMenu is tested before QWidget because a menu is also a widget. Its menuAction is switched
    // too, so its entry in the parent menu follows.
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
    // These groups depend on nothing else and are switched on first. Then the command state
    // derived from the format and caps_ switches the rest. Menu item and tool button share s.add
    // and s.remove, while the popup entries take their own flags.
    SetCommandsEnabled(kNew + kOpen + kFileCommands + kExtract + kRefresh + kView + kSelection, true);
    commandState_ = DeriveCommandState(ownFormatOpen_, caps_);
    const ArchiveCommandState& s = commandState_;
    SetCommandsEnabled({QStringLiteral("MMAddFile"), QStringLiteral("TBAddFiles")}, s.add);
    SetCommandEnabled(QStringLiteral("PMAddFiles"), s.addPopup);
    SetCommandsEnabled({QStringLiteral("MMDelFile"), QStringLiteral("TBDelete")}, s.remove);
    SetCommandEnabled(QStringLiteral("PMDeleteFile"), s.removePopup);
    SetCommandsEnabled(kTest, s.test);
    SetCommandsEnabled(kPassword, s.password);
    SetCommandsEnabled(kMakeSfx, s.makeSelfExtracting);
    SetCommandsEnabled(kComment, s.comment);
}

void TfrmMain::ResetToNoArchive() {
    DisableArchiveCommands();
    // With no archive, only New and Open stay usable.
    SetCommandsEnabled(kNew + kOpen, true);
}

void TfrmMain::PopupMenuOpening() {
    // The order matters: the flags from the state come first, then View is forced on. With an
    // empty list or no selected row, View and Delete go off, and without an open archive Add goes
    // off. Example: archive open and nothing selected gives View and Delete off, with Add
    // following popupAddOnOpen.
    SetCommandEnabled(QStringLiteral("PMAddFiles"), commandState_.popupAddOnOpen);
    SetCommandEnabled(QStringLiteral("PMDeleteFile"), commandState_.popupDeleteOnOpen);
    SetCommandEnabled(QStringLiteral("PMViewFile"), true);
    if (listModel_->rowCount() == 0 || SelectedRows().isEmpty())
        SetCommandsEnabled({QStringLiteral("PMViewFile"), QStringLiteral("PMDeleteFile")}, false);
    if (!ArchiveIsOpen()) SetCommandEnabled(QStringLiteral("PMAddFiles"), false);
}
