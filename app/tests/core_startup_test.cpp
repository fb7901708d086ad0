// The window's life around the archive: first start and the settings dialog, the language
// switch, the recent list, the comment window, the command line, the folder pane and view
// styles, the popup menu, and what the window leaves behind when it closes.
#include "core/file_list_view.h"
#include "core/main_window.h"
#include "core/message_boxes.h"
#include "core/program.h"
#include "core_test_support.h"
#include "dialogs/comment_dialog.h"
#include "dialogs/config_dialog.h"
#include "dialogs/recent_files.h"
#include "dialogs/settings_store.h"
#include "norvane/vqz.h"
#include "platform/temp_cleanup.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <utime.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Reads an archive's comment through the library's listing call, so the tests check what was
// really written and not what the window shows.
QByteArray VqzComment(const QString& archive) {
    ArcFileList list;
    VqzInitArcFileList(&list);
    ArcInfo info{};
    VqzListAllFiles(QFile::encodeName(archive).constData(), &list, &info, 0);
    VqzDoneArcFileList(&list);
    // A null comment pointer means the archive has none and gives an empty array.
    return info.comment ? QByteArray(info.comment) : QByteArray();
}

// Looks an object up by name and logs the name when it is missing, so a failing test shows which
// widget could not be found.
template <typename T>
T* Find(QObject* root, const char* name) {
    T* found = root->findChild<T*>(QLatin1String(name));
    if (!found) qWarning("no %s", name);
    return found;
}

// A key of a language file as the file has it.
QString LanguageText(const QString& file, const QString& section, const QString& key) {
    // The language files are read as INI files, with the key at "section/key".
    QSettings ini(file, QSettings::IniFormat);
    return ini.value(section + u'/' + key).toString();
}

}  // namespace

class CoreStartupTest : public QObject {
    Q_OBJECT
private:
    // One folder for the whole test case: initTestCase builds the archives once and later tests
    // reuse them.
    QTemporaryDir work_;
    QString at(const QString& name) const { return work_.filePath(name); }

    // Clears the program's stored settings, so the next window starts as on a first run.
    static void resetSettings() {
        QSettings(QStringLiteral("Brenmoor"), QStringLiteral("Norvane")).clear();
    }

private slots:
    // Two source files, four own-format archives each holding a.txt, and a ZIP with a comment made
    // by the external zip tool.
    void initTestCase() {
        QVERIFY(work_.isValid());
        WriteFile(at("src/a.txt"), "hello a");
        WriteFile(at("src/b.txt"), "hello b");
        for (const char* name : {"one.vqz", "two.vqz", "three.vqz", "four.vqz"})
            QVERIFY(MakeVqz(at(QLatin1String(name)), {at("src/a.txt")}));
        QVERIFY(RunTool(at("src"), "zip", {"-q", at("commented.zip"), "b.txt"}));
        // With -z zip reads the archive comment from standard input.
        QVERIFY(RunTool(at("src"), "zip", {"-q", "-z", at("commented.zip")}, "zip comment text\n"));
    }

    // The first window after a reset must use the built-in defaults.
    void firstStartUsesTheDefaultColumns() {
        resetSettings();
        ProgramWindows windows = CreateProgramWindows();
        windows.main->show();
        QVERIFY(QTest::qWaitForWindowExposed(windows.main.get()));
        // Nine columns; the last three start at width 0 and are hidden.
        static const int kWidths[] = {150, 100, 120, 100, 100, 80, 0, 0, 0};
        for (int column = 0; column < 9; ++column) QCOMPARE(windows.main->ListColumnWidth(column), kWidths[column]);
        QVERIFY(windows.main->ListRowSelect());
        QVERIFY(!windows.main->ListGridLines());
        QCOMPARE(windows.main->StatusText(0), Msg("M02"));
        // The first-start state holds while the first window is open.
        QVERIFY(norvane::IsFirstStart());
        // Destroying the window ends the first start and saves its position and state.
        windows.main.reset();
        QVERIFY(!norvane::IsFirstStart());
        QCOMPARE(norvane::ReadSettingString(u"MainFormPosition"_s, u"WindowState"_s).value_or(QString()), u"Normal"_s);
        QVERIFY(norvane::ReadSettingInt(u"MainFormPosition"_s, u"width"_s).value_or(0) > 0);
    }

    // OK must apply and store the changes; Cancel must leave both the window and the settings as
    // they were.
    void settingsOkAppliesAndCancelKeeps() {
        ProgramWindows windows = CreateProgramWindows();
        windows.main->show();
        QVERIFY(QTest::qWaitForWindowExposed(windows.main.get()));
        // Commands are looked up by name and returned as QObject, hence the cast.
        auto* settings = qobject_cast<QAction*>(windows.main->Command(u"MMConfig"_s));
        QVERIFY(settings);

        // The answerer handles each modal dialog the command opens, through onDialog, and counts
        // them.
        ModalAnswerer answerer;
        answerer.onDialog = [](QDialog* dialog) {
            Find<QCheckBox>(dialog, "ckColAttributes")->setChecked(true);
            Find<QCheckBox>(dialog, "ckShowGridLines")->setChecked(true);
            Find<QPushButton>(dialog, "btnOK")->click();
        };
        // Checking the attribute column on OK gives it width 80, the value checked below.
        settings->trigger();
        QCOMPARE(answerer.dialogs, 1);
        QCOMPARE(windows.main->ListColumnWidth(6), 80);
        QVERIFY(windows.main->ListGridLines());
        QCOMPARE(norvane::ReadSettingString(u"FileList"_s, u"ColAttributes"_s).value_or(QString()), u"80"_s);

        // The dialog must open with the applied state, so the attribute box is checked again
        // before it is cleared.
        answerer.onDialog = [](QDialog* dialog) {
            QVERIFY(Find<QCheckBox>(dialog, "ckColAttributes")->isChecked());
            Find<QCheckBox>(dialog, "ckColAttributes")->setChecked(false);
            Find<QCheckBox>(dialog, "ckColRatio")->setChecked(false);
            Find<QPushButton>(dialog, "btnCancel")->click();
        };
        settings->trigger();
        QCOMPARE(answerer.dialogs, 2);
        // Cancel left both columns at 80.
        QCOMPARE(windows.main->ListColumnWidth(6), 80);
        QCOMPARE(windows.main->ListColumnWidth(5), 80);
        QCOMPARE(norvane::ReadSettingString(u"FileList"_s, u"ColAttributes"_s).value_or(QString()), u"80"_s);
    }

    // Needs both language files next to the test program; without them the test is skipped.
    void languageSwitchesToEnglishAndBack() {
        const QString english = QCoreApplication::applicationDirPath() + u"/Language/English.lng"_s;
        const QString chinese = QCoreApplication::applicationDirPath() + u"/Language/Chinese.lng"_s;
        if (!QFile::exists(english) || !QFile::exists(chinese)) QSKIP("the language files are not built");
        // Marks the first start as done, so the window opens without the first-start path.
        norvane::MarkFirstStartDone();
        ProgramWindows windows = CreateProgramWindows();
        auto* fileMenu = Find<QMenu>(windows.main.get(), "MMFile");
        // The window starts in Chinese: the menu title equals the Chinese file's text.
        QCOMPARE(fileMenu->title(), LanguageText(chinese, u"Translations"_s, u"frmMain.MMFile.Caption"_s));

        ModalAnswerer answerer;
        answerer.onDialog = [](QDialog* dialog) {
            // Index 1 of the language list is English, index 0 Chinese, as the two checks below
            // rely on.
            Find<QComboBox>(dialog, "cbLanguage")->setCurrentIndex(1);
            Find<QPushButton>(dialog, "btnOK")->click();
        };
        qobject_cast<QAction*>(windows.main->Command(u"MMConfig"_s))->trigger();
        // Menu, list header and window title all switch at once on OK.
        QCOMPARE(fileMenu->title(), LanguageText(english, u"Translations"_s, u"frmMain.MMFile.Caption"_s));
        QCOMPARE(windows.main->ListModel()->headerData(0, Qt::Horizontal).toString(),
                 LanguageText(english, u"Messages"_s, u"M91"_s));
        QCOMPARE(windows.main->windowTitle(), LanguageText(english, u"Messages"_s, u"M234"_s));

        answerer.onDialog = [](QDialog* dialog) {
            Find<QComboBox>(dialog, "cbLanguage")->setCurrentIndex(0);
            Find<QPushButton>(dialog, "btnOK")->click();
        };
        qobject_cast<QAction*>(windows.main->Command(u"MMConfig"_s))->trigger();
        QCOMPARE(fileMenu->title(), LanguageText(chinese, u"Translations"_s, u"frmMain.MMFile.Caption"_s));
        // Back in Chinese, the header shows the Chinese name of the name column.
        QCOMPARE(windows.main->ListModel()->headerData(0, Qt::Horizontal).toString(), u"名称"_s);
    }

    // Settings are reset, so only the archives opened here appear in the list.
    void recentListOrderAndCount() {
        resetSettings();
        norvane::MarkFirstStartDone();
        // The recent list keeps at most three entries.
        norvane::WriteSettingString(u"Miscellaneous"_s, u"RecentFileNum"_s, u"3"_s);
        ProgramWindows windows = CreateProgramWindows();
        ModalAnswerer answerer;
        // Opening one.vqz again moves it to the front instead of adding it twice.
        for (const char* name : {"one.vqz", "two.vqz", "one.vqz"}) windows.main->OpenAndShowArchive(at(QLatin1String(name)));
        // [one, two]: the reopened archive leads and there is no duplicate.
        QCOMPARE(windows.main->RecentFiles()->Files(), (QStringList{at("one.vqz"), at("two.vqz")}));
        for (const char* name : {"three.vqz", "four.vqz"}) windows.main->OpenAndShowArchive(at(QLatin1String(name)));
        // two.vqz, the oldest, drops out once a fourth archive opens.
        QCOMPARE(windows.main->RecentFiles()->Files(), (QStringList{at("four.vqz"), at("three.vqz"), at("one.vqz")}));
        // An entry whose file is gone: its message, the entry removed, no archive left open.
        QFile::copy(at("two.vqz"), at("gone.vqz"));
        // Opening the copy puts it on the recent list before the file is deleted.
        windows.main->OpenAndShowArchive(at("gone.vqz"));
        QFile::remove(at("gone.vqz"));
        windows.main->OpenRecentFile(at("gone.vqz"));
        // The message comes in the default language with the path inside it.
        QCOMPARE(answerer.texts.last(), u"不能打开文件"_s + at("gone.vqz") + u",文件被删除或移动！"_s);
        QVERIFY(!windows.main->RecentFiles()->Files().contains(at("gone.vqz")));
        QVERIFY(!windows.main->ArchiveIsOpen());
        // Opening from the list.
        windows.main->OpenRecentFile(at("three.vqz"));
        // Opening from the list opens the own-format archive by that path.
        QCOMPARE(windows.main->OwnArchivePath(), at("three.vqz"));
        // One row only: a.txt, with no parent row at the archive's root.
        QCOMPARE(windows.main->ListModel()->rowCount(), 1);
    }

    // The comment option is set on the settings dialog's checkbox directly, without opening the
    // dialog.
    void ownCommentShownOnOpeningAndEdited() {
        const QString archive = at("commented.vqz");
        QVERIFY(MakeVqz(archive, {at("src/a.txt")}));
        // The library call returns 0 on success.
        QCOMPARE(VqzAddArchiveComment(QFile::encodeName(archive).constData(), "first words", 0), 0);
        ProgramWindows windows = CreateProgramWindows();
        Find<QCheckBox>(windows.config, "ckCommentsOpen")->setChecked(true);

        ModalAnswerer answerer;
        QString shown;
        answerer.onDialog = [&shown](QDialog* dialog) {
            auto* window = qobject_cast<norvane::TfrmComment*>(dialog);
            QVERIFY(window);
            shown = window->meComment->toPlainText();
            // Editing and saving on opening must write through to the archive, as VqzComment shows
            // below.
            window->meComment->setPlainText(u"edited on opening"_s);
            window->bbSave->click();
        };
        windows.main->OpenAndShowArchive(archive);
        QCOMPARE(shown, u"first words"_s);
        QCOMPARE(VqzComment(archive), QByteArray("edited on opening"));

        // The comment command: shows the saved text, Clear + Save removes the comment, and the
        // archive is reopened without the comment popping up again.
        answerer.onDialog = [&shown](QDialog* dialog) {
            auto* window = qobject_cast<norvane::TfrmComment*>(dialog);
            shown = window->meComment->toPlainText();
            // Clear and then Save stores an empty comment, which removes it.
            window->bbClear->click();
            window->bbSave->click();
        };
        qobject_cast<QAction*>(windows.main->Command(u"AtArcComment"_s))->trigger();
        QCOMPARE(shown, u"edited on opening"_s);
        QCOMPARE(answerer.dialogs, 2);
        QCOMPARE(VqzComment(archive), QByteArray());
        QVERIFY(!windows.main->HasComment());
        // The archive stays open in the own format after the comment is removed.
        QVERIFY(windows.main->OwnFormatOpen());
    }

    // A ZIP comment goes through the engine instead of the own library.
    void zipCommentShownOnOpening() {
        ProgramWindows windows = CreateProgramWindows();
        Find<QCheckBox>(windows.config, "ckCommentsOpen")->setChecked(true);
        ModalAnswerer answerer;
        QString shown;
        answerer.onDialog = [&shown](QDialog* dialog) {
            auto* window = qobject_cast<norvane::TfrmComment*>(dialog);
            QVERIFY(window);
            shown = window->meComment->toPlainText();
            window->bbClose->click();
        };
        windows.main->OpenAndShowArchive(at("commented.zip"));
        QCOMPARE(answerer.dialogs, 1);
        // zip stored the newline from standard input as well, hence trimmed().
        QCOMPARE(shown.trimmed(), u"zip comment text"_s);
        // Without the option, nothing pops up.
        Find<QCheckBox>(windows.config, "ckCommentsOpen")->setChecked(false);
        // The option is off, so opening again shows no dialog and the count stays 1.
        windows.main->OpenAndShowArchive(at("commented.zip"));
        QCOMPARE(answerer.dialogs, 1);

        // The comment command writes through the engine; the ZIP tool reads the new comment.
        answerer.onDialog = [](QDialog* dialog) {
            auto* window = qobject_cast<norvane::TfrmComment*>(dialog);
            window->meComment->setPlainText(u"replaced by Norvane"_s);
            window->bbSave->click();
        };
        // The new text is saved into the ZIP through the engine.
        qobject_cast<QAction*>(windows.main->Command(u"AtArcComment"_s))->trigger();
        QCOMPARE(answerer.dialogs, 2);
        QProcess unzip;
        // unzip -z prints only the archive comment.
        unzip.start(u"unzip"_s, {u"-z"_s, at("commented.zip")});
        QVERIFY(unzip.waitForFinished(20000));
        QVERIFY(QString::fromUtf8(unzip.readAllStandardOutput()).contains(u"replaced by Norvane"_s));
        // unzip -tq tests every entry, so writing the comment has left the archive readable.
        QVERIFY(RunTool(at("src"), "unzip", {"-tq", at("commented.zip")}));
    }

    // The startup open dialog appears only when the command line named no archive.
    void startupOpenDialogOnlyWithoutAnArchive() {
        ModalAnswerer answerer;
        {
            ProgramWindows windows = CreateProgramWindows();
            Find<QCheckBox>(windows.config, "ckStartupOpen")->setChecked(true);
            // false: the run goes on with the window, and the named archive is open.
            QVERIFY(!windows.main->ProcessCommandLine({at("one.vqz")}));
            windows.main->show();
            // Gives a dialog that would come after show() the time to appear.
            QTest::qWait(100);
            QCOMPARE(answerer.dialogs, 0);
            QCOMPARE(windows.main->OwnArchivePath(), at("one.vqz"));
        }
        {
            ProgramWindows windows = CreateProgramWindows();
            Find<QCheckBox>(windows.config, "ckStartupOpen")->setChecked(true);
            windows.main->show();
            // The dialog comes after show() returns, so the count is polled until it reaches 1.
            QTRY_COMPARE(answerer.dialogs, 1);
            // No archive was opened, so the title stays the empty-window title.
            QCOMPARE(windows.main->windowTitle(), Msg("M234"));
        }
    }

    // The return value tells whether the run should end at once.
    void commandLineSwitches() {
        ProgramWindows windows = CreateProgramWindows();
        ModalAnswerer answerer;
        // ".9" followed by an archive opens it and keeps the window.
        QVERIFY(!windows.main->ProcessCommandLine({u".9"_s, at("two.vqz")}));
        QCOMPARE(windows.main->OwnArchivePath(), at("two.vqz"));
        // An unknown switch ends the run.
        QVERIFY(windows.main->ProcessCommandLine({u".x"_s, at("two.vqz")}));
        // A job switch ends the run as well.
        QVERIFY(windows.main->ProcessCommandLine({u".2"_s, at("two.vqz")}));
        // None of the three calls showed a message.
        QVERIFY(answerer.texts.isEmpty());
    }

    // Runs the built program itself, to see that these command lines end the process with exit
    // code 0.
    void programEndsAtOnceForJobsAndUnknownSwitches_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("stderrText");
        QTest::newRow("unknown") << QStringList{u".x"_s} << QString();
        // The extract job reports on standard error that it cannot be run yet.
        QTest::newRow("extract job") << QStringList{u".2"_s, u"/nonexistent/a.zip"_s} << u"not available yet"_s;
    }
    void programEndsAtOnceForJobsAndUnknownSwitches() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, stderrText);
        // NORVANE_BIN_DIR gives the build's binary folder; without the program the test is
        // skipped.
        const QString program = QStringLiteral(NORVANE_BIN_DIR "/norvane");
        if (!QFile::exists(program)) QSKIP("the program is not built");
        QTemporaryDir home;
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Settings go to an empty folder, so the run neither reads nor changes the user's
        // settings.
        environment.insert(u"XDG_CONFIG_HOME"_s, home.path());
        // The offscreen platform lets the program run without a display.
        environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), 0);
        // An empty expected text is contained in any output, so for "unknown" only the exit code
        // counts.
        QVERIFY(QString::fromLocal8Bit(process.readAllStandardError()).contains(stderrText));
    }

    // The pane's tool button and menu item must follow each other whichever of them is used.
    void folderPaneAndViewStyles() {
        ProgramWindows windows = CreateProgramWindows();
        windows.main->show();
        auto* paneButton = Find<QToolButton>(windows.main.get(), "TBSubTree");
        auto* paneItem = qobject_cast<QAction*>(windows.main->Command(u"MMShowHideDir"_s));
        QVERIFY(paneButton->isChecked() && paneItem->isChecked() && windows.main->FolderPaneVisible());
        // The button hides the pane and unchecks the menu item too.
        paneButton->click();
        QVERIFY(!windows.main->FolderPaneVisible());
        QVERIFY(!paneButton->isChecked() && !paneItem->isChecked());
        // The menu item shows the pane again and checks the button.
        paneItem->trigger();
        QVERIFY(windows.main->FolderPaneVisible());
        QVERIFY(paneButton->isChecked() && paneItem->isChecked());
        // The close button in the pane hides it and unchecks the button too.
        Find<QToolButton>(windows.main.get(), "SBClose")->click();
        QVERIFY(!windows.main->FolderPaneVisible());
        QVERIFY(!paneButton->isChecked());

        // A new window starts in report view.
        QCOMPARE(windows.main->CurrentViewStyle(), TfrmMain::ViewStyle::Report);
        qobject_cast<QAction*>(windows.main->Command(u"AtIcon"_s))->trigger();
        QCOMPARE(windows.main->CurrentViewStyle(), TfrmMain::ViewStyle::Icon);
        // Each view style has its own widget in the stack; the icon style shows ListViewIcons.
        auto* stack = windows.main->findChild<QStackedWidget*>();
        QCOMPARE(stack->currentWidget()->objectName(), u"ListViewIcons"_s);
        // The test expects the style tool button to be hidden.
        QVERIFY(Find<QToolButton>(windows.main.get(), "TBLVStyle")->isHidden());
        // StepViewStyle goes round Icon, SmallIcon, List, Report and back to Icon.
        for (TfrmMain::ViewStyle next : {TfrmMain::ViewStyle::SmallIcon, TfrmMain::ViewStyle::List,
                                         TfrmMain::ViewStyle::Report, TfrmMain::ViewStyle::Icon}) {
            windows.main->StepViewStyle();
            QCOMPARE(windows.main->CurrentViewStyle(), next);
        }
        QVERIFY(qobject_cast<QAction*>(windows.main->Command(u"AtIcon"_s))->isChecked());
        // The test expects the report menu item to be hidden.
        QVERIFY(!qobject_cast<QAction*>(windows.main->Command(u"MMReport"_s))->isVisible());
    }

    // The popup's command states are set from the selection each time it opens.
    void popupMenuFollowsTheSelection() {
        ProgramWindows windows = CreateProgramWindows();
        ModalAnswerer answerer;
        windows.main->OpenAndShowArchive(at("one.vqz"));
        auto* popup = Find<QMenu>(windows.main.get(), "PMListView");
        QTreeView* list = windows.main->ListView();
        // Emitting the signal opens the popup as a right-click would, at a fixed point.
        emit list->customContextMenuRequested(QPoint(5, 5));
        // Nothing is selected: adding is on, deleting and viewing are off.
        QVERIFY(windows.main->CommandEnabled(u"PMAddFiles"_s));
        QVERIFY(!windows.main->CommandEnabled(u"PMDeleteFile"_s));
        QVERIFY(!windows.main->CommandEnabled(u"PMViewFile"_s));
        popup->close();
        // Row 0 is a.txt, since the archive's root has no parent row.
        list->selectionModel()->select(windows.main->ListModel()->index(0, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        emit list->customContextMenuRequested(QPoint(5, 5));
        // With a row selected, delete and view are enabled as well.
        QVERIFY(windows.main->CommandEnabled(u"PMDeleteFile"_s));
        QVERIFY(windows.main->CommandEnabled(u"PMViewFile"_s));
        popup->close();
    }

    // Closing the window must remove this run's view folders and wave work files, and leave every
    // other file.
    void closingRemovesWhatThisRunLeftBehind() {
        QTemporaryDir temp;
        // TMPDIR is pointed at a fresh folder, so the system temporary folder the code uses is one
        // the test can inspect.
        const QByteArray previous = qgetenv("TMPDIR");
        qputenv("TMPDIR", temp.path().toLocal8Bit());
        WriteFile(temp.filePath(u"older-wav-file"_s), "left by someone else");
        // A modification time long before this process started: the file is older than the run and
        // must stay.
        struct utimbuf old {1000000000, 1000000000};
        QVERIFY(utime(QFile::encodeName(temp.filePath(u"older-wav-file"_s)).constData(), &old) == 0);
        {
            ProgramWindows windows = CreateProgramWindows();
            // The view folder lands in the redirected temporary folder, with the "VQZ" prefix.
            const QString view = TempCleanup::CreateViewFolder();
            QVERIFY(view.startsWith(temp.path() + u"/VQZ"_s));
            WriteFile(view + u"/inside/entry.txt"_s, "x");
            // A link inside the view folder points at the temporary folder itself; removal must
            // not follow it, or the files checked below would be gone.
            QVERIFY(QFile::link(temp.path(), view + u"/link-out"_s));
            // Contains "wav", belongs to this user and is new: a wave codec leftover to be
            // removed.
            WriteFile(temp.filePath(u"codecwavwork"_s), "wave codec leftover");
            // No "wav" in the name, so it stays.
            WriteFile(temp.filePath(u"unrelated.tmp"_s), "not ours");
            // Destroying the window runs the cleanup.
            windows.main.reset();
            QVERIFY(!QFileInfo::exists(view));
        }
        // Removed: the new file with "wav" in its name.
        QVERIFY(!QFileInfo::exists(temp.filePath(u"codecwavwork"_s)));
        // Kept: the file is older than this process's start.
        QVERIFY(QFileInfo::exists(temp.filePath(u"older-wav-file"_s)));
        // Kept, and the temporary folder survives, so the link was not followed.
        QVERIFY(QFileInfo::exists(temp.filePath(u"unrelated.tmp"_s)));
        // Restores the previous TMPDIR for the tests that follow.
        qputenv("TMPDIR", previous);
    }
};

NORVANE_TEST_MAIN(CoreStartupTest)
#include "core_startup_test.moc"
