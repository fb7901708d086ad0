// The settings store at start-up, the settings dialog's OK and Cancel, and the recent list.
#include "dialogs/config_dialog.h"
#include "dialogs/language_choice.h"
#include "dialogs/message_catalogue.h"
#include "dialogs/recent_files.h"
#include "dialogs/settings_store.h"
#include "dialogs_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <array>

using namespace norvane;

namespace {

// The main window as the settings see it.
struct FakeHost : TSettingsHost {
    // Nine list columns with the widths a fresh list would have. Index 6 is the attributes column
    // and index 7 the path column, as the stored values in the OK test show.
    std::array<int, 9> widths{150, 100, 150, 80, 80, 80, 64, 100, 80};
    bool rowSelect = false;
    bool gridLines = true;
    // Counts calls, so a test can tell "never applied" from "applied with false".
    int stayOnTopCalls = 0;
    bool stayOnTop = false;
    // Holds each file passed to LanguageChanged, in order, so a test can check there was exactly
    // one refresh.
    QStringList languageFiles;

    // at() throws for a column outside 0-8 instead of reaching past the array.
    int ListColumnWidth(int column) const override { return widths.at(size_t(column)); }
    void SetListColumnWidth(int column, int width) override { widths.at(size_t(column)) = width; }
    bool ListRowSelect() const override { return rowSelect; }
    void SetListRowSelect(bool on) override { rowSelect = on; }
    bool ListGridLines() const override { return gridLines; }
    void SetListGridLines(bool on) override { gridLines = on; }
    void SetStayOnTop(bool on) override { ++stayOnTopCalls; stayOnTop = on; }
    void LanguageChanged(const QString &file) override { languageFiles << file; }
};

// Returns an empty optional when the key is absent. Several checks use this to prove a key was
// never written or was removed.
std::optional<QString> Stored(const char *group, const char *name) {
    return ReadSettingString(QLatin1String(group), QLatin1String(name));
}

// Copies every key and value of the store, so two snapshots compare equal only if nothing was
// added, removed or changed.
QMap<QString, QVariant> StoreSnapshot() {
    auto store = OpenSettingsStore();
    QMap<QString, QVariant> values;
    for (const QString &key : store->allKeys()) values[key] = store->value(key);
    return values;
}

// Looks a child up by object name at any depth. A missing one stops the program with qFatal, so a
// renamed control fails loudly instead of through a null pointer.
template <typename T> T *Child(QWidget &parent, const char *name) {
    T *child = parent.findChild<T *>(QLatin1String(name));
    if (!child) qFatal("no child %s", name);
    return child;
}

}  // namespace

class SettingsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { test::ClearSettingsStore(); }

    void firstStartWritesAndAppliesTheDefaults() {
        FakeHost host;
        // StayOnTop is stored as true, yet the check below shows it is not applied on a first
        // start.
        WriteSettingBool(QStringLiteral("Miscellaneous"), QStringLiteral("StayOnTop"), true);
        TfrmConfig::ApplyStartupSettings(host);
        TfrmConfig::ApplyColumnWidths(host);
        // The defaults replace the fake's own widths, and the last three columns are hidden with
        // width 0.
        QCOMPARE(host.widths, (std::array<int, 9>{150, 100, 120, 100, 100, 80, 0, 0, 0}));
        QVERIFY(host.rowSelect);
        QVERIFY(!host.gridLines);
        QCOMPARE(host.stayOnTopCalls, 0);  // only after a first start
        QCOMPARE(Stored("FileList", "ColEncrypted"), QStringLiteral("0"));
        QCOMPARE(Stored("View", "RowSelect"), QStringLiteral("1"));  // registry booleans as 1 / 0
        QCOMPARE(Stored("View", "GridLines"), QStringLiteral("0"));
        // Applying the defaults does not end the first start; only marking a previous run does.
        QVERIFY(IsFirstStart());
    }

    void laterStartsReadTheStore() {
        // Marks a previous run, so the values below are read instead of being replaced by
        // defaults.
        test::MarkNotFirstStart();
        WriteSettingBool(QStringLiteral("View"), QStringLiteral("GridLines"), true);
        WriteSettingString(QStringLiteral("FileList"), QStringLiteral("ColPath"), QStringLiteral("77"));
        // A width that isn't a number is ignored, and that column keeps the fake's width.
        WriteSettingString(QStringLiteral("FileList"), QStringLiteral("ColCRC"), QStringLiteral("wide"));
        WriteSettingBool(QStringLiteral("Miscellaneous"), QStringLiteral("StayOnTop"), false);
        FakeHost host;
        TfrmConfig::ApplyStartupSettings(host);
        TfrmConfig::ApplyColumnWidths(host);
        QVERIFY(!host.rowSelect);  // absent: left as the list has it
        QVERIFY(host.gridLines);
        // Once the store is marked, StayOnTop is applied at start, even when it is false.
        QCOMPARE(host.stayOnTopCalls, 1);
        QVERIFY(!host.stayOnTop);
        // Only present, numeric widths are applied.
        QCOMPARE(host.widths, (std::array<int, 9>{150, 100, 150, 80, 80, 80, 64, 77, 80}));
        // Reading the store writes nothing back, so an absent width stays absent.
        QVERIFY(!Stored("FileList", "ColFileName"));
    }

    void okStoresAndAppliesColumnsAndView() {
        test::MarkNotFirstStart();
        FakeHost host;
        // The attributes column starts hidden with width 0, so its box is unchecked, and the path
        // column is shown at 90.
        host.widths = {150, 100, 120, 100, 100, 80, 0, 90, 0};
        TfrmConfig dialog(host);
        dialog.show();
        QVERIFY(!Child<QCheckBox>(dialog, "ckColAttributes")->isChecked());
        Child<QCheckBox>(dialog, "ckColAttributes")->setChecked(true);
        Child<QCheckBox>(dialog, "ckColPath")->setChecked(false);
        Child<QCheckBox>(dialog, "ckShowGridLines")->setChecked(true);
        Child<QPushButton>(dialog, "btnOK")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The attributes column, turned on here, gets 80 and that width is applied to the host.
        // The path column, turned off, stores 0 and is hidden in the host at once.
        QCOMPARE(Stored("FileList", "ColAttributes"), QStringLiteral("80"));
        QCOMPARE(Stored("FileList", "ColPath"), QStringLiteral("0"));
        // A column that stays shown stores the width the host reports.
        QCOMPARE(Stored("FileList", "ColFileName"), QStringLiteral("150"));
        QCOMPARE(Stored("FileList", "ColCRC"), QStringLiteral("0"));
        QCOMPARE(Stored("FileList", "ColEncrypted"), QStringLiteral("0"));
        QCOMPARE(host.widths[6], 80);
        QCOMPARE(host.widths[7], 0);  // hidden at once
        QVERIFY(host.gridLines);
        QCOMPARE(Stored("View", "GridLines"), QStringLiteral("1"));

        // The width is taken from the host each time, not from a default, so 95 survives a second
        // OK.
        host.widths[6] = 95;  // the user widened the column; OK again keeps that width
        dialog.show();
        QVERIFY(Child<QCheckBox>(dialog, "ckColAttributes")->isChecked());
        Child<QPushButton>(dialog, "btnOK")->click();
        QCOMPARE(Stored("FileList", "ColAttributes"), QStringLiteral("95"));
        QCOMPARE(host.widths[6], 95);

        // A shown type column of width 0 falls back to 150; the defaults button restores the set.
        host.widths[1] = 0;
        // A type column set to width 0. Showing the dialog again reloads its boxes, so the
        // defaults button acts on fresh state.
        dialog.show();
        Child<QPushButton>(dialog, "buColDefaults")->click();
        QVERIFY(Child<QCheckBox>(dialog, "ckColFileType")->isChecked());
        QVERIFY(!Child<QCheckBox>(dialog, "ckColAttributes")->isChecked());
        Child<QPushButton>(dialog, "btnOK")->click();
        // A shown column of width 0 would be invisible, so 150 is both stored and applied.
        QCOMPARE(Stored("FileList", "ColFileType"), QStringLiteral("150"));
        QCOMPARE(host.widths[1], 150);
        QCOMPARE(host.widths[6], 0);
    }

    void okStoresMiscellaneousAndRefreshesTheLanguage() {
        test::MarkNotFirstStart();
        FakeHost host;
        TfrmConfig dialog(host);
        dialog.show();
        Child<QCheckBox>(dialog, "ckCommentsOpen")->setChecked(true);
        Child<QCheckBox>(dialog, "ckConfirmDecompress")->setChecked(true);
        auto *count = Child<QSpinBox>(dialog, "udMRUList");
        // The spin box is bounded from 1 to 9. A step past either end leaves the value where it
        // was, and the last step up from 1 gives the 2 stored below.
        count->setValue(9);
        count->stepUp();
        QCOMPARE(count->value(), 9);
        count->setValue(1);
        count->stepDown();
        QCOMPARE(count->value(), 1);
        count->stepUp();
        // The edit is read-only, so the count can only be changed through the spin box.
        QVERIFY(Child<QLineEdit>(dialog, "edMRUList")->isReadOnly());
        // Index 1 of the language box is stored as "1", the value the language choice treats as
        // English.
        Child<QComboBox>(dialog, "cbLanguage")->setCurrentIndex(1);
        Child<QPushButton>(dialog, "btnOK")->click();

        QCOMPARE(Stored("Miscellaneous", "CommentsOpen"), QStringLiteral("1"));
        QCOMPARE(Stored("Miscellaneous", "ConfirmDecompress"), QStringLiteral("1"));
        // Boxes left alone are stored too, with their design values, so OK writes the whole group.
        QCOMPARE(Stored("Miscellaneous", "ConfirmCompress"), QStringLiteral("0"));
        QCOMPARE(Stored("Miscellaneous", "StayOnTop"), QStringLiteral("0"));
        QCOMPARE(Stored("Miscellaneous", "RecentFileNum"), QStringLiteral("2"));
        QCOMPARE(Stored("Miscellaneous", "Language"), QStringLiteral("1"));
        QCOMPARE(Stored("FileAssociation", "EnableFileAssociation"), QStringLiteral("1"));
        QVERIFY(dialog.CommentsOpen());
        // The host is told of the new file exactly once, and the message catalogue already reads
        // from that file.
        QCOMPARE(host.languageFiles, QStringList{LanguageFilePath(1)});
        QCOMPARE(MessageLanguageFile(), LanguageFilePath(1));
        QCOMPARE(host.stayOnTopCalls, 0);  // StayOnTop waits for the next start
        // The dialog's own texts follow the new language the next time it is shown.
        dialog.show();
        // "Settings" is the English title, so showing the dialog again retranslated it from the
        // catalogue.
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Settings"));
        // Clears the catalogue's file so the tests that follow see identifiers again.
        SetMessageLanguageFile(QString());
    }

    void cancelLeavesStoreAndListAlone() {
        test::MarkNotFirstStart();
        WriteSettingBool(QStringLiteral("Miscellaneous"), QStringLiteral("StartupOpen"), true);
        WriteSettingString(QStringLiteral("Miscellaneous"), QStringLiteral("RecentFileNum"), QStringLiteral("5"));
        FakeHost host;
        const auto widths = host.widths;
        TfrmConfig dialog(host);
        dialog.show();
        QVERIFY(Child<QCheckBox>(dialog, "ckStartupOpen")->isChecked());
        QCOMPARE(Child<QSpinBox>(dialog, "udMRUList")->value(), 5);
        // Taken after show, so only what Cancel does is compared.
        const auto before = StoreSnapshot();
        Child<QCheckBox>(dialog, "ckStartupOpen")->setChecked(false);
        Child<QCheckBox>(dialog, "ckColCRC")->setChecked(false);
        Child<QSpinBox>(dialog, "udMRUList")->setValue(2);
        Child<QPushButton>(dialog, "btnCancel")->click();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(StoreSnapshot(), before);
        QCOMPARE(host.widths, widths);
        // Showing the dialog again reloads from the store, so the edits made before Cancel are
        // gone.
        dialog.show();
        QVERIFY(Child<QCheckBox>(dialog, "ckStartupOpen")->isChecked());
        QVERIFY(Child<QCheckBox>(dialog, "ckColCRC")->isChecked());
        QCOMPARE(Child<QSpinBox>(dialog, "udMRUList")->value(), 5);
    }

    void firstStartDialogKeepsItsDesignState() {
        // These values are in the store, but no previous run is marked, so the dialog must keep
        // its design state instead of reading them.
        WriteSettingBool(QStringLiteral("Miscellaneous"), QStringLiteral("CommentsOpen"), true);
        WriteSettingBool(QStringLiteral("FileAssociation"), QStringLiteral("EnableFileAssociation"), false);
        FakeHost host;
        TfrmConfig dialog(host);
        dialog.show();
        QVERIFY(!Child<QCheckBox>(dialog, "ckCommentsOpen")->isChecked());
        // The association defaults are written instead of read.
        QCOMPARE(Stored("FileAssociation", "EnableFileAssociation"), QStringLiteral("1"));
        QCOMPARE(Stored("FileAssociation", "CheckFileAssociation"), QStringLiteral("0"));
        test::MarkNotFirstStart();
        // After the mark, the stored false is read on the next show: the master box is unchecked
        // and the type boxes are disabled with it.
        WriteSettingBool(QStringLiteral("FileAssociation"), QStringLiteral("EnableFileAssociation"), false);
        dialog.hide();
        dialog.show();
        QVERIFY(!Child<QCheckBox>(dialog, "ckEnableAssociations")->isChecked());
        QVERIFY(!dialog.ArchiveTypeBox(QStringLiteral(".zip"))->isEnabled());
        Child<QCheckBox>(dialog, "ckEnableAssociations")->click();
        // The extension lookup ignores case, so ".zip" and ".ZIP" find the same box.
        QVERIFY(dialog.ArchiveTypeBox(QStringLiteral(".ZIP"))->isEnabled());
        Child<QPushButton>(dialog, "buClearAllTypes")->click();
        QVERIFY(!dialog.ArchiveTypeBox(QStringLiteral(".vqz"))->isChecked());
    }

    void recentListKeepsOrderAndCount() {
        QMenu fileMenu;
        fileMenu.addAction(QStringLiteral("Exit"));
        QStringList opened;
        // The leading backslash does not become part of the group, since the entries are read back
        // under "RecentFiles". The callback records which path a menu entry opened.
        TRecentFiles recent(&fileMenu, QStringLiteral("\\RecentFiles"), [&](const QString &p) { opened << p; });
        // The list holds eight entries until a previous run is marked.
        QCOMPARE(recent.Count(), 8);
        // Touching a path already listed moves it to the front instead of adding a copy. Four
        // touches therefore leave three entries, newest first, with Key0 holding the newest.
        for (const char *path : {"/a/one.zip", "/a/two.zip", "/a/one.zip", "/b/R&D.vqz"})
            recent.Touch(QLatin1String(path), false);
        QCOMPARE(recent.Files(), (QStringList{"/b/R&D.vqz", "/a/one.zip", "/a/two.zip"}));
        QCOMPARE(Stored("RecentFiles", "Key0"), QStringLiteral("/b/R&D.vqz"));
        QCOMPARE(Stored("RecentFiles", "Key2"), QStringLiteral("/a/two.zip"));
        const QList<QAction *> actions = fileMenu.actions();
        QCOMPARE(actions.size(), 1 + 1 + 3);  // Exit, separator, entries
        QVERIFY(actions[1]->isSeparator());
        // The entry text gets a numbered accelerator, and the '&' in the path is doubled so it
        // shows as itself instead of marking a mnemonic. The tool tip keeps the plain path.
        QCOMPARE(actions[2]->text(), QStringLiteral("&1 /b/R&&D.vqz"));
        QCOMPARE(actions[3]->toolTip(), QStringLiteral("/a/one.zip"));
        actions[3]->trigger();
        QCOMPARE(opened, QStringList{"/a/one.zip"});

        // Passing true removes the path: the list shrinks, the last key is deleted from the store,
        // and the menu loses its entry.
        recent.Touch(QStringLiteral("/a/two.zip"), true);
        QCOMPARE(recent.Files(), (QStringList{"/b/R&D.vqz", "/a/one.zip"}));
        QVERIFY(!Stored("RecentFiles", "Key2"));
        QCOMPARE(fileMenu.actions().size(), 1 + 1 + 2);

        // "RecentFileNum" counts once the program has been closed before.
        WriteSettingString(QStringLiteral("Miscellaneous"), QStringLiteral("RecentFileNum"), QStringLiteral("3"));
        // RecentFileNum is ignored while no previous run is marked and takes effect once one is.
        // Three new paths then push out the older ones, and Key3 is never written.
        QCOMPARE(recent.Count(), 8);
        test::MarkNotFirstStart();
        QCOMPARE(recent.Count(), 3);
        for (const char *path : {"/c/1.zip", "/c/2.zip", "/c/3.zip"}) recent.Touch(QLatin1String(path), false);
        QCOMPARE(recent.Files(), (QStringList{"/c/3.zip", "/c/2.zip", "/c/1.zip"}));
        QCOMPARE(fileMenu.actions().size(), 1 + 1 + 3);
        QVERIFY(!Stored("RecentFiles", "Key3"));
    }

    void recentEntryMayReloadTheListWhileClicked() {
        QMenu fileMenu;
        TRecentFiles *recent = nullptr;
        // The callback removes the entry whose action is being triggered, so the menu is rebuilt
        // from inside that action's own signal. The pointer is set after construction because the
        // lambda captures it by reference.
        TRecentFiles list(&fileMenu, QStringLiteral("RecentFiles"),
                          [&](const QString &p) { recent->Touch(p, true); });  // the file is gone
        recent = &list;
        list.Touch(QStringLiteral("/gone.zip"), false);
        fileMenu.actions().last()->trigger();
        // Flushes deferred deletions so the old actions are really gone before the menu is
        // inspected. With the list empty, no separator remains either.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(list.Files().isEmpty());
        QVERIFY(fileMenu.actions().isEmpty());
    }
};

NORVANE_DIALOGS_TEST_MAIN(SettingsTest)
#include "dialogs_settings_test.moc"
