// The message catalogue, the language choice, the standard captions and the translation pass,
// and the shipped language files: every identifier the program looks up, every translated path.
#include "dialogs/language.h"
#include "dialogs/language_choice.h"
#include "dialogs/language_file.h"
#include "dialogs/message_catalogue.h"
#include "dialogs/settings_store.h"
#include "dialogs/standard_captions.h"
#include "dialogs_test_support.h"

#include "core/main_window.h"
#include "dialogs/progress_window.h"

#include <QAction>
#include <QDirIterator>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

using namespace norvane;

namespace {

// Writes content to name inside dir and returns the full path. A failed open stops the whole test
// program through qFatal instead of failing one check, because later steps would read a file that
// isn't there. An existing file is truncated, which the reading test relies on when it rewrites
// t.lng.
QString WriteFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    file.write(content);
    return path;
}

// Builds a path into the source tree's app/lang folder. NORVANE_SOURCE_DIR is pasted into the
// literal at compile time, so the checks read the language files as they are in the sources.
QString ShippedLanguageFile(const char *name) {
    return QStringLiteral(NORVANE_SOURCE_DIR "/app/lang/") + QLatin1String(name);
}

// Identifiers in use, as the catalogue's areas list them (M01-M271), plus the comment window's
// save failure (M272).
QStringList IdentifiersInUse() {
    // Inclusive first-last pairs. The gaps between them are numbers left out of the list, and
    // together the pairs give 242 identifiers.
    const QList<QPair<int, int>> ranges{
        {1, 15},    {17, 29},   {31, 34},   {37, 44},   {46, 57},   {60, 154},  {155, 156},
        {160, 175}, {177, 177}, {178, 184}, {186, 207}, {209, 222}, {224, 239}, {241, 241},
        {243, 255}, {270, 272}};
    QStringList ids;
    for (const auto &[first, last] : ranges) {
        // Numbers below 10 get a leading zero to match the catalogue's keys: 5 gives "M05", 60
        // gives "M60" and 155 gives "M155".
        for (int n = first; n <= last; ++n) ids << (n < 10 ? QStringLiteral("M0%1").arg(n) : QStringLiteral("M%1").arg(n));
    }
    return ids;
}

// Every "Mnn" literal in the program's sources (tests excluded): the identifiers the code can ask
// the catalogue for, directly or through a table.
QSet<QString> IdentifiersInSources() {
    // Only a whole quoted literal counts: "M61" and "M155" match, while "M6", "M061" and an M
    // number inside a longer string do not. The capture drops the quotes.
    static const QRegularExpression literal(QStringLiteral("\"(M(?:0[1-9]|[1-9][0-9]{1,2}))\""));
    QSet<QString> ids;
    QDirIterator it(QStringLiteral(NORVANE_SOURCE_DIR "/app"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Test sources are skipped, so the identifiers written in these checks don't count
        // themselves as used.
        if (path.contains(QStringLiteral("/app/tests/"))) continue;
        QFile file(path);
        // An unreadable file is skipped silently, so its literals simply go unchecked.
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = literal.globalMatch(text); match.hasNext();) ids.insert(match.next().captured(1));
    }
    return ids;
}

}  // namespace

class CatalogueTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function, so every test starts with no stored settings, as on a first
    // start.
    void init() { test::ClearSettingsStore(); }

    void readsLanguageFilesLikeTheProgramAlwaysDid() {
        QTemporaryDir dir;
        // The file starts with a UTF-8 byte order mark, uses CRLF line ends and puts an M01 in
        // another section first. The read must therefore skip the mark, ignore that section, and
        // match "[ messages ]" to "Messages" despite case and blanks.
        const QString path = WriteFile(dir, QStringLiteral("t.lng"),
                                       "\xEF\xBB\xBF; comment\r\n[Other]\r\nM01=wrong section\r\n"
                                       "[ messages ]\r\n  m01 =  first  \r\nM01=second\r\n"
                                       "M02=\"  quoted keeps blanks \"\r\nM03=\r\nM04=a=b\r\n");
        // Every read asks the Messages section with "<default>" as the fallback, so a missing key
        // can be told apart from an empty value.
        const auto read = [&](const char *key) {
            return ReadLanguageValue(path, QStringLiteral("Messages"), QLatin1String(key), QStringLiteral("<default>"));
        };
        QCOMPARE(read("M01"), QStringLiteral("first"));           // keys ignore case, blanks dropped, first wins
        // Surrounding double quotes are removed and the blanks inside them are kept.
        QCOMPARE(read("M02"), QStringLiteral("  quoted keeps blanks "));
        QCOMPARE(read("M03"), QString());                          // present but empty is not missing
        // Only the first '=' splits key from value.
        QCOMPARE(read("M04"), QStringLiteral("a=b"));
        QCOMPARE(read("M05"), QStringLiteral("<default>"));
        // Rewriting the file between reads proves nothing is cached: the new M05 is seen and the
        // old M01 is gone.
        WriteFile(dir, QStringLiteral("t.lng"), "[Messages]\nM05=edited\n");  // picked up at once
        QCOMPARE(read("M05"), QStringLiteral("edited"));
        QCOMPARE(read("M01"), QStringLiteral("<default>"));
        // A file that does not exist yields the default instead of an error.
        QCOMPARE(ReadLanguageValue(dir.filePath(QStringLiteral("none.lng")), QStringLiteral("Messages"),
                                   QStringLiteral("M01"), QStringLiteral("<default>")),
                 QStringLiteral("<default>"));
    }

    void messagesFallBackToTheirIdentifier() {
        // Lookup goes to whichever file was set last, and the identifier's case does not matter.
        SetMessageLanguageFile(ShippedLanguageFile("Chinese.lng"));
        QCOMPARE(GetMessageText(QStringLiteral("M86")), QStringLiteral("设置"));
        QCOMPARE(GetMessageText(QStringLiteral("m86")), QStringLiteral("设置"));
        // An identifier the file lacks comes back as itself, so a missing translation shows as
        // "M999" on screen instead of an empty text.
        QCOMPARE(GetMessageText(QStringLiteral("M999")), QStringLiteral("M999"));
        SetMessageLanguageFile(ShippedLanguageFile("English.lng"));
        QCOMPARE(GetMessageText(QStringLiteral("M86")), QStringLiteral("Settings"));
        QCOMPARE(GetMessageText(QStringLiteral("M17")), QStringLiteral("Adding: "));
        // An unreadable path and an empty path both leave every lookup returning its identifier.
        SetMessageLanguageFile(QStringLiteral("/nonexistent/Language/Chinese.lng"));
        QCOMPARE(GetMessageText(QStringLiteral("M86")), QStringLiteral("M86"));
        SetMessageLanguageFile(QString());
        QCOMPARE(GetMessageText(QStringLiteral("M234")), QStringLiteral("M234"));
    }

    // Each row stores "first" and the Language value only when they are non-empty. It then checks
    // which file was chosen and whether the standard captions turned Chinese.
    void languageChoice_data() {
        QTest::addColumn<QString>("first");     // "" = absent
        QTest::addColumn<QString>("language");  // "" = absent
        QTest::addColumn<QString>("file");      // "" = none
        QTest::addColumn<bool>("chineseCaptions");
        // While "first" is absent, the stored Language is ignored and Chinese is chosen, even for
        // "1", which otherwise means English.
        QTest::newRow("first start ignores English") << "" << "1" << "Chinese.lng" << true;
        QTest::newRow("first start, no value") << "" << "" << "Chinese.lng" << true;
        QTest::newRow("English") << "1" << "1" << "English.lng" << false;
        QTest::newRow("Chinese") << "1" << "0" << "Chinese.lng" << true;
        QTest::newRow("missing value") << "1" << "" << "Chinese.lng" << true;
        // Neither 0 nor 1: no file, and the captions stay as they were (English before the call).
        QTest::newRow("unknown value") << "1" << "7" << "" << false;
    }

    void languageChoice() {
        QFETCH(QString, first);
        QFETCH(QString, language);
        QFETCH(QString, file);
        QFETCH(bool, chineseCaptions);
        // Resets the captions to the library texts first, so a row that chooses no file can show
        // that the captions were left as they were.
        SetStandardCaptions(StandardCaptionsLibrary);
        if (!first.isEmpty()) WriteSettingString(QString(), QStringLiteral("first"), first);
        if (!language.isEmpty()) WriteSettingString(QStringLiteral("Miscellaneous"), QStringLiteral("Language"), language);
        const QString chosen = SelectLanguageFile();
        // The expected path lies in a Language folder beside the test binary. A row with no file
        // expects an empty string.
        QCOMPARE(chosen, file.isEmpty() ? QString() : QCoreApplication::applicationDirPath() + "/Language/" + file);
        QCOMPARE(StandardCaptionsAreChinese(), chineseCaptions);
        // A chosen file must also exist on disk, which catches a build where the language files
        // were not copied beside the binary.
        if (!file.isEmpty()) QVERIFY2(QFileInfo::exists(chosen), qPrintable(chosen));
    }

    void standardCaptionsSwitchBothWays() {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("t"), QStringLiteral("x"),
                        QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::YesToAll);
        // Reads the captions the box shows now, so each comparison sees what a retranslated window
        // displays, not what the caption table holds.
        const auto texts = [&box] {
            return QStringList{box.button(QMessageBox::Ok)->text(), box.button(QMessageBox::Cancel)->text(),
                               box.button(QMessageBox::YesToAll)->text()};
        };
        // Open windows learn of a switch through a posted LanguageChange event.
        const auto switchTo = [](int mode) {
            SetStandardCaptions(mode);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        };
        // The library captions are saved as a baseline before any switch. The later switch back is
        // compared with them, whatever Qt translation is in use.
        switchTo(StandardCaptionsLibrary);
        const QStringList qtTexts = texts();
        switchTo(StandardCaptionsChinese);
        QCOMPARE(texts(), (QStringList{"确定", "取消", "全部是(&E)"}));
        QCOMPARE(StandardCaption(StandardCaptionId::Warning), QStringLiteral("警告"));
        // In Chinese mode some captions keep non-Chinese texts, as NoHelpAvailable and ButtonOk
        // show here.
        QCOMPARE(StandardCaption(StandardCaptionId::NoHelpAvailable), QStringLiteral("Tidak ada bantuan"));
        QCOMPARE(StandardCaption(StandardCaptionId::ButtonOk), QStringLiteral("OK"));
        // Switching to Chinese twice and back once must still restore the baseline. If each switch
        // installed another translator, removing one would leave the other and the buttons would
        // stay Chinese.
        SetStandardCaptions(StandardCaptionsChinese);  // a second switch must not stack translators
        switchTo(StandardCaptionsLibrary);
        QCOMPARE(texts(), qtTexts);
        QCOMPARE(qtTexts.mid(0, 2), (QStringList{"OK", "Cancel"}));
        // With the library captions, every id from 1 to 27 must give its library text, so no
        // Chinese entry is left in the table.
        for (int id = 1; id <= 27; ++id) {
            const auto caption = static_cast<StandardCaptionId>(id);
            QCOMPARE(StandardCaption(caption), StandardCaptionLibraryText(caption));
        }
        // Qt's own button texts must translate to themselves, which shows that no Chinese
        // translator is left for the QPlatformTheme context.
        for (const char *qtText : {"OK", "Cancel", "&Yes", "&No", "Help", "Close", "Abort", "Retry",
                                   "Ignore", "Yes to &All", "N&o to All"})
            QCOMPARE(QCoreApplication::translate("QPlatformTheme", qtText), QString::fromLatin1(qtText));
        switchTo(StandardCaptionsChinese);
        QCOMPARE(texts(), (QStringList{"确定", "取消", "全部是(&E)"}));
        QCOMPARE(StandardCaption(StandardCaptionId::Confirm), QStringLiteral("确认"));
        // Record mode and an unknown mode such as 42 both leave the Chinese captions in place, as
        // the next check shows.
        SetStandardCaptions(StandardCaptionsRecord);  // records nothing, changes nothing
        SetStandardCaptions(42);
        QVERIFY(StandardCaptionsAreChinese());
        SetStandardCaptions(StandardCaptionsLibrary);
    }

    void translationPassResolvesPathsByName() {
        // The tree mixes kinds: a window, a menu, an action, a label, a button below the label,
        // and a plain QObject with a list property and an int property. The pass must map one path
        // syntax onto each of them.
        QMainWindow form;
        form.setObjectName(QStringLiteral("frmMain"));
        auto *fileMenu = new QMenu(QStringLiteral("design file"), &form);
        fileMenu->setObjectName(QStringLiteral("MMFile"));
        auto *subTree = new QAction(QStringLiteral("design"), &form);
        subTree->setObjectName(QStringLiteral("TBSubTree"));
        auto *label = new QLabel(QStringLiteral("design label"), &form);
        label->setObjectName(QStringLiteral("lbDir"));
        auto *nested = new QPushButton(QStringLiteral("design button"), label);  // a grandchild
        nested->setObjectName(QStringLiteral("Button1"));
        auto *lists = new QObject(&form);
        lists->setObjectName(QStringLiteral("Lists"));
        lists->setProperty("Items", QStringList{QStringLiteral("design")});
        lists->setProperty("Count", 3);

        QTemporaryDir dir;
        // The pass looks up each path listed in Properties in the Translations section of
        // LanguageFile and applies the value to the object and property the path names.
        TLanguage language;
        language.LanguageFile = WriteFile(dir, QStringLiteral("t.lng"),
            "[Translations]\n"
            "frmMain.Caption=Window title\n"
            " frmmain . TBSubTree . Hint = Folder pane\n"
            "frmMain.MMFile.Caption=File\n"
            "frmMain.lbDir.Caption=\n"
            "frmMain.Button1.Caption=Nested\n"
            "frmMain.Lists.Items= one ,  two two , three ,\n"
            "frmMain.Lists.Count=x12\n"
            "frmMain.Missing.Caption=nowhere\n"
            "frmMain.lbDir.NoSuchProperty=nothing\n");
        // The paths differ from the file's keys in case and blanks around the dots. This shows
        // that both lookup and resolving ignore them, and that the all-blank path is skipped
        // without harm.
        language.Properties = {QStringLiteral("frmMain.Caption"), QStringLiteral(" frmmain . TBSubTree . Hint "),
                               QStringLiteral("FRMMAIN.mmfile.caption"), QStringLiteral("frmMain.lbDir.Caption"),
                               QStringLiteral("frmMain.Button1.Caption"), QStringLiteral("frmMain.Lists.Items"),
                               QStringLiteral("frmMain.Lists.Count"), QStringLiteral("frmMain.Missing.Caption"),
                               QStringLiteral("frmMain.lbDir.NoSuchProperty"), QStringLiteral("   ")};
        language.Separator = QStringLiteral(" ");  // blank: the pass uses ","
        language.Translate({&form});

        QCOMPARE(form.windowTitle(), QStringLiteral("Window title"));
        // A Hint sets both the tool tip and the status tip and leaves the action's text as
        // designed.
        QCOMPARE(subTree->toolTip(), QStringLiteral("Folder pane"));
        QCOMPARE(subTree->statusTip(), QStringLiteral("Folder pane"));
        QCOMPARE(subTree->text(), QStringLiteral("design"));
        // Caption maps to the menu's title and, on the main window, to the window title.
        QCOMPARE(fileMenu->title(), QStringLiteral("File"));
        QCOMPARE(label->text(), QStringLiteral("design label"));  // empty translation keeps the design text
        // Button1 is found although it sits below lbDir, so a path names an object by its own name
        // at any depth under the form.
        QCOMPARE(nested->text(), QStringLiteral("Nested"));
        // The value is split on the separator, each item is trimmed, and the empty item after the
        // last comma is dropped: " one ,  two two , three ," gives three items.
        QCOMPARE(lists->property("Items").toStringList(), (QStringList{"one", "two two", "three"}));
        QCOMPARE(lists->property("Count").toInt(), 3);  // not a decimal number: left alone

        // IsTranslatable needs the form, the object and the property all to resolve, with case
        // ignored. A missing object, a missing property or an unknown form name each makes it
        // false.
        QVERIFY(IsTranslatable({&form}, QStringLiteral("frmmain.TBSubTree.Hint")));
        QVERIFY(!IsTranslatable({&form}, QStringLiteral("frmMain.Missing.Caption")));
        QVERIFY(!IsTranslatable({&form}, QStringLiteral("frmMain.lbDir.NoSuchProperty")));
        QVERIFY(!IsTranslatable({&form}, QStringLiteral("frmOther.lbDir.Caption")));
    }

    void languageFilesHaveEveryIdentifier() {
        // Takes the union of what the sources mention and what the catalogue lists, so an
        // identifier used only through a table or only in code is still checked.
        QSet<QString> ids(IdentifiersInSources());
        for (const QString &id : IdentifiersInUse()) ids.insert(id);
        // The lower bound catches a scan that found nothing, such as a wrong source folder, which
        // would let the loop below pass with nothing checked.
        QVERIFY(ids.size() > 200);
        for (const char *file : {"Chinese.lng", "English.lng"}) {
            const QString path = ShippedLanguageFile(file);
            QVERIFY(QFileInfo::exists(path));
            for (const QString &id : std::as_const(ids)) {
                // The identifier itself is the fallback, so a missing key fails the check. A value
                // written as exactly its own identifier fails too.
                const QString text = ReadLanguageValue(path, QStringLiteral("Messages"), id, id);
                QVERIFY2(text != id, qPrintable(QStringLiteral("%1 lacks %2").arg(QLatin1String(file), id)));
            }
        }
    }

    void languageFilesTranslateEveryPath() {
        const QStringList mainPaths = MainWindowTranslationPaths();
        // There must be 170 entries and 170 distinct ones, so a duplicated path cannot hide a
        // missing one.
        QCOMPARE(mainPaths.size(), 170);
        QCOMPARE(QSet<QString>(mainPaths.begin(), mainPaths.end()).size(), 170);
        QCOMPARE(ArcToArcTranslationPaths().size(), 8);
        for (const char *file : {"Chinese.lng", "English.lng"}) {
            for (const QString &path : mainPaths + ArcToArcTranslationPaths()) {
                // The fallback is empty, so a missing key and a key with an empty value both fail.
                const QString text = ReadLanguageValue(ShippedLanguageFile(file), QStringLiteral("Translations"), path, QString());
                QVERIFY2(!text.isEmpty(), qPrintable(QStringLiteral("%1 lacks %2").arg(QLatin1String(file), path)));
            }
        }
        // The key's case differs from the button's name used later, which works because lookup
        // ignores case.
        QCOMPARE(ReadLanguageValue(ShippedLanguageFile("Chinese.lng"), QStringLiteral("Translations"),
                                   QStringLiteral("frmProgress.Bitbtn1.Caption"), QString()),
                 QStringLiteral("取  消(&C)"));
    }

    void translationsResolveOnTheMainWindow() {
        TfrmMain mainWindow;
        TfrmProgress progress;  // reached through the application's forms
        // Both windows are searched together, because some main-window paths name controls of the
        // progress window.
        const QList<QObject *> forms{&mainWindow, &progress};
        QCOMPARE(mainWindow.objectName(), QStringLiteral("frmMain"));
        // Every path must resolve to a real object and property, not just appear in the language
        // files.
        for (const QString &path : MainWindowTranslationPaths())
            QVERIFY2(IsTranslatable(forms, path), qPrintable(path));
        TLanguage english;
        english.LanguageFile = ShippedLanguageFile("English.lng");
        english.Properties = MainWindowTranslationPaths();
        // Runs a real pass with the shipped English file. The progress window's button and the
        // folder pane's hint confirm that values reached their targets.
        english.Translate(forms);
        QCOMPARE(progress.BitBtn1->text(), QStringLiteral("&Cancel"));
        // Returns the object the path names, here the TBSubTree action, so its property can be
        // read back.
        auto *subTree = ResolveTranslationTarget(forms, QStringLiteral("frmmain.TBSubTree.Hint"));
        QCOMPARE(subTree->property("toolTip").toString(), QStringLiteral("Show or hide the folder pane"));
    }
};

NORVANE_DIALOGS_TEST_MAIN(CatalogueTest)
#include "dialogs_catalogue_test.moc"
