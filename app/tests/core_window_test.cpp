// The Norvane window with real archives: Vqz archives made by VqzLib, the common formats made by
// their own tools and read through the engine. Opening, the folder tree, the file list, sorting,
// selection, the status bar, the command state per type, closing and the failure messages.
#include "core/file_list_view.h"
#include "core/main_window.h"
#include "core/message_boxes.h"
#include "core/program.h"
#include "core_test_support.h"
#include "norvane/vqz.h"
#include "session/archive_session.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTreeWidget>
#include <fstream>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Collects one column's display text for every row of the list model, top to bottom, so a whole
// listing can be compared with a single QStringList; an empty model gives an empty list.
QStringList ColumnTexts(const TfrmMain& window, int column) {
    QStringList texts;
    for (int row = 0; row < window.ListModel()->rowCount(); ++row) texts.append(window.ListModel()->cellText(row, column));
    return texts;
}

// Searches only the node's direct children, not deeper, and returns the first whose column-0
// caption matches exactly, or null when none does, so callers QVERIFY the result before using it.
QTreeWidgetItem* ChildByText(QTreeWidgetItem* node, const QString& text) {
    for (int i = 0; i < node->childCount(); ++i)
        if (node->child(i)->text(0) == text) return node->child(i);
    return nullptr;
}

// A double click on a row as a user makes it: press, release, then the second press.
void DoubleClickRow(FileListView* list, int row) {
    // The click point is the centre of the row's name cell in viewport coordinates, because item
    // views take mouse events on their viewport; the row must exist, or the index is invalid and
    // the rectangle empty.
    const QPoint point = list->visualRect(list->model()->index(row, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, point);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, point);
}

// The row whose Name cell equals `caption` exactly, or -1; shown names can carry markers such as
// the "+" on encrypted entries, so the caption must match the display text.
int RowOf(const TfrmMain& window, const QString& caption) {
    return ColumnTexts(window, FileListModel::colName).indexOf(caption);
}

}  // namespace

// Every slot drives the one main window built in initTestCase; each test opens its own archive
// through open(), but settings changed on the window, such as the sort key or name encoding, carry
// into later slots unless a test restores them.
class CoreWindowTest : public QObject {
    Q_OBJECT
private:
    // All fixtures and outputs live in this temporary folder, which is removed with the test
    // object.
    QTemporaryDir work_;
    QString vqz_, nestedZip_, dirZip_, secretZip_, tar_, gz_, cab_, sevenZip_;
    std::unique_ptr<ProgramWindows> windows_;
    // Checks every signal and answer of the list model while it lives and reports any
    // inconsistency as a test failure.
    std::unique_ptr<QAbstractItemModelTester> tester_;

    TfrmMain& window() { return *windows_->main; }
    QString at(const QString& name) const { return work_.filePath(name); }

    // Opens through the window and returns the message boxes it showed.
    QStringList open(const QString& path) {
        // The answerer lives only for this call, so only boxes raised while opening are recorded
        // and closed; an empty result means the archive opened without any message.
        ModalAnswerer answerer;
        window().OpenAndShowArchive(path);
        return answerer.texts;
    }

private slots:
    void initTestCase() {
        QVERIFY(work_.isValid());
        // a.txt at the top, b.txt one folder down and c.txt two down; a.txt holds 7 bytes, which
        // later shows as the Original size "7".
        WriteFile(at("src/a.txt"), "hello a");
        WriteFile(at("src/docs/b.txt"), "bee bee bee");
        WriteFile(at("src/docs/deep/c.txt"), "sea");
        vqz_ = at("own.vqz");
        // Paths are stored relative to each item, so a.txt and the docs folder land at the archive
        // root.
        QVERIFY(MakeVqz(vqz_, {at("src/a.txt"), at("src/docs")}));

        // a/b/c.txt alone, without folder entries.
        WriteFile(at("nest/a/b/c.txt"), "c");
        nestedZip_ = at("nested.zip");
        // -D keeps zip from storing folder entries, so the folders a and a/b exist only through
        // the path of c.txt.
        QVERIFY(RunTool(at("nest"), "zip", {"-q", "-r", "-D", nestedZip_, "a"}));
        // The folder entry dir/ and the file dir/a.txt, and a second file at the top.
        WriteFile(at("dirs/dir/a.txt"), "alpha");
        WriteFile(at("dirs/top.txt"), "top top");
        dirZip_ = at("dirs.zip");
        // Without -D, zip records dir/ as an entry of its own beside dir/a.txt.
        QVERIFY(RunTool(at("dirs"), "zip", {"-q", "-r", dirZip_, "dir", "top.txt"}));
        // -z reads the archive comment from standard input, here the text passed as input.
        QVERIFY(RunTool(at("dirs"), "zip", {"-q", "-z", dirZip_}, "a comment\n"));
        secretZip_ = at("secret.zip");
        // -P encrypts top.txt with a password, giving the encrypted entry checked later.
        QVERIFY(RunTool(at("dirs"), "zip", {"-q", "-P", "pw", secretZip_, "top.txt"}));
        tar_ = at("plain.tar");
        QVERIFY(RunTool(at("src"), "tar", {"-cf", tar_, "a.txt", "docs"}));
        gz_ = at("single.txt.gz");
        // gzip writes to standard output, so a shell does the redirect into a single-member file.
        QVERIFY(RunTool(work_.path(), "sh", {"-c", "gzip -c src/a.txt > single.txt.gz"}));
        cab_ = at("files.cab");
        QVERIFY(RunTool(at("src"), "gcab", {"-c", cab_, "a.txt", "docs/b.txt"}));
        sevenZip_ = at("seven.7z");
        // -bd and -bso0 silence 7z's progress and output.
        QVERIFY(RunTool(at("src"), "7z", {"a", "-bd", "-bso0", sevenZip_, "a.txt"}));
        QVERIFY(RunTool(at("src"), "tar", {"-cJf", at("seven.tar.xz"), "a.txt"}));

        // Created only after every fixture exists; the same windows serve all slots.
        windows_ = std::make_unique<ProgramWindows>(CreateProgramWindows());
        // Attached before any archive opens, so every reset and row change of the list model is
        // checked.
        tester_ = std::make_unique<QAbstractItemModelTester>(window().ListModel(),
                                                             QAbstractItemModelTester::FailureReportingMode::QtTest);
        window().show();
        // Waiting until the window is exposed lets the view lay out rows, so visualRect and clicks
        // hit real positions.
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
    }

    void cleanupTestCase() {
        // The tester goes first, so it never outlives the model it watches.
        tester_.reset();
        windows_.reset();
    }

    void startsWithOnlyNewAndOpen() {
        // Nothing is open yet, so CloseArchive must accept having no archive.
        window().CloseArchive();
        for (const char* name : {"MMNewArc", "TBNewArc", "MMOpenArc", "TBOpenArc"})
            QVERIFY2(window().CommandEnabled(QLatin1String(name)), name);
        for (const char* name : {"MMCloseArc", "MMAddFile", "TBAddFiles", "PMAddFiles", "MMExtractArc", "TBExtractArc",
                                 "MMDelFile", "TBDelete", "MMTestArc", "TBTestFile", "MMViewFile", "MMArcComment",
                                 "MMPassword", "MMSelectAll", "PMInvertSelection", "MMRefresh", "MMExportContent"})
            QVERIFY2(!window().CommandEnabled(QLatin1String(name)), name);
        // With no archive the title is the bare Msg("M234") text; an open archive adds " - " and
        // its file name.
        QCOMPARE(window().windowTitle(), Msg("M234"));
        QCOMPARE(window().StatusText(0), QString());
        QCOMPARE(window().StatusText(1), QString());
        // Header captions come from messages even before an archive opens.
        QCOMPARE(window().ListModel()->headerData(0, Qt::Horizontal).toString(), Msg("M91"));
        QCOMPARE(window().ListModel()->headerData(8, Qt::Horizontal).toString(), Msg("M100"));
    }

    void opensVqzThroughTheLibrary() {
        // Vqz goes through the library rather than the engine, as OwnFormatOpen and OwnArchivePath
        // confirm.
        QCOMPARE(open(vqz_), QStringList());
        QVERIFY(window().OwnFormatOpen());
        QCOMPARE(window().OwnArchivePath(), vqz_);
        QCOMPARE(window().windowTitle(), Msg("M234") + u" - own.vqz"_s);
        QTreeWidgetItem* root = window().FolderTree()->topLevelItem(0);
        QCOMPARE(root->text(0), u"own.vqz"_s);
        // The root's first child is the all-files node, its caption in angle brackets; other tests
        // reach it as child(0).
        QCOMPARE(root->child(0)->text(0), u'<' + Msg("M46") + u'>');
        QVERIFY(ChildByText(root, u"docs"_s));
        // docs shows an expand indicator because it holds the folder deep.
        QCOMPARE(ChildByText(root, u"docs"_s)->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        // The root shows the folder row first, then the file.
        QCOMPARE(ColumnTexts(window(), FileListModel::colName), (QStringList{u"docs"_s, u"a.txt"_s}));
        QCOMPARE(window().ListModel()->cellText(0, FileListModel::colType), Msg("M57"));
        QCOMPARE(window().ListModel()->cellText(1, FileListModel::colOriginal), u"7"_s);
        // Stored at level 0, a.txt saves nothing, so its ratio reads 0%.
        QCOMPARE(window().ListModel()->cellText(1, FileListModel::colRatio), u"0%"_s);
        QVERIFY(!window().ListModel()->cellText(1, FileListModel::colType).isEmpty());
        // Own format: Add, Delete, Test and Comment on; Password off.
        for (const char* name : {"MMAddFile", "TBAddFiles", "PMAddFiles", "MMDelFile", "TBDelete", "MMTestArc",
                                 "TBTestFile", "MMArcComment", "MMExtractArc", "MMCloseArc", "MMRefresh"})
            QVERIFY2(window().CommandEnabled(QLatin1String(name)), name);
        QVERIFY(!window().CommandEnabled(u"MMPassword"_s));
        QVERIFY(!window().CommandEnabled(u"AtMakeSFX"_s));
        // The archive status field begins with the M237 text.
        QVERIFY(window().StatusText(1).startsWith(Msg("M237")));
    }

    void ownFormatSelectionPaths() {
        QCOMPARE(open(vqz_), QStringList());
        FileListView* list = window().ListView();
        // Rows are selected in list order, docs then a.txt; a folder row is reported with a
        // trailing backslash.
        list->selectionModel()->select(window().ListModel()->index(0, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        list->selectionModel()->select(window().ListModel()->index(1, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(window().SelectedArchivePaths(), (QStringList{u"docs\\"_s, u"a.txt"_s}));
        // After select-all the folder row is reported as the wildcard "docs\*.*" instead of
        // "docs\".
        window().SelectAllItems();
        QCOMPARE(window().SelectedArchivePaths(), (QStringList{u"docs\\*.*"_s, u"a.txt"_s}));
    }

    void ownSelectionReachesTheLibraryAsStoredBytes() {
        // A folder 中文 holding 报告.txt, both named in GBK on disk and so in the archive.
        const std::string gbkFolder = "\xD6\xD0\xCE\xC4", gbkFile = "\xB1\xA8\xB8\xE6.txt";
        // encodeName gives the temporary path's local 8-bit bytes; the GBK parts are appended as
        // raw bytes, so the names on disk do not depend on the locale.
        const std::string base = QFile::encodeName(at("gbk-src")).toStdString();
        ::mkdir(base.c_str(), 0700);
        ::mkdir((base + "/" + gbkFolder).c_str(), 0700);
        std::ofstream(base + "/" + gbkFolder + "/" + gbkFile) << "report";
        std::ofstream(base + "/" + gbkFolder + "/plain.txt") << "plain";
        const QString archive = at("gbk.vqz");
        norvane::session::SessionObserver quiet;
        // The archive is made through a session directly, not through the window, so it exists
        // before the window opens it.
        auto session = norvane::session::MakeSession(QFile::encodeName(archive).toStdString());
        QVERIFY(session->add({base + "/" + gbkFolder}, norvane::session::AddSettings{}, quiet).ok());

        QCOMPARE(open(archive), QStringList());
        // The window decodes the stored GBK bytes and shows the folder as 中文.
        QCOMPARE(ColumnTexts(window(), FileListModel::colName), QStringList{u"中文"_s});
        // Entering the folder puts the parent row first, so the file's row is looked up by
        // caption.
        DoubleClickRow(window().ListView(), 0);
        const int row = RowOf(window(), u"报告.txt"_s);
        QVERIFY(row >= 0);
        window().ListView()->selectionModel()->select(window().ListModel()->index(row, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // SelectedArchivePaths gives decoded names, while SelectedStoredPaths gives the bytes as
        // stored, with a backslash separator; the session calls take the stored form.
        QCOMPARE(window().SelectedArchivePaths(), QStringList{u"中文\\报告.txt"_s});
        const std::vector<std::string> selected = window().SelectedStoredPaths();
        QCOMPARE(selected, std::vector<std::string>{gbkFolder + "\\" + gbkFile});

        // The selection picks exactly that entry out of the archive.
        norvane::session::ExtractSettings settings;
        settings.destination = QFile::encodeName(at("gbk-out")).toStdString();
        QVERIFY(window().OpenSession()->extract(selected, settings, quiet).ok());
        QCOMPARE(ReadFile(at("gbk-out/中文/报告.txt")), QByteArray("report"));
        // plain.txt shares the folder but was not selected, so the extraction must leave it out.
        QVERIFY(!QFileInfo::exists(at("gbk-out/中文/plain.txt")));

        // A folder row too: deleting it leaves nothing of it.
        DoubleClickRow(window().ListView(), 0);  // back to the root
        // At the root, row 0 is the only entry, the folder.
        window().ListView()->selectionModel()->select(window().ListModel()->index(0, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // A folder row picked by plain selection gives its stored bytes plus a backslash, without
        // a wildcard.
        QCOMPARE(window().SelectedStoredPaths(), std::vector<std::string>{gbkFolder + "\\"});
        QVERIFY(window().OpenSession()->remove(window().SelectedStoredPaths(), quiet).ok());
        // Reopening rereads the archive from disk; no rows means the folder and both files are
        // gone.
        QCOMPARE(open(archive), QStringList());
        QCOMPARE(window().ListModel()->rowCount(), 0);
    }

    void vqzFolderNavigation() {
        QCOMPARE(open(vqz_), QStringList());
        // Inside docs the list shows the parent row "..", then the subfolder, then the file.
        DoubleClickRow(window().ListView(), RowOf(window(), u"docs"_s));
        QCOMPARE(ColumnTexts(window(), FileListModel::colName), (QStringList{u".."_s, u"deep"_s, u"b.txt"_s}));
        QCOMPARE(window().ListModel()->cellText(0, FileListModel::colType), Msg("M56"));
        // The Path column separates with "/", unlike the backslashes of the selection paths.
        QCOMPARE(window().ListModel()->cellText(2, FileListModel::colPath), u"docs/"_s);
    }

    void nestedFoldersWithoutEntries() {
        QCOMPARE(open(nestedZip_), QStringList());
        // The root lists only the folder a, inferred from c.txt's path.
        QCOMPARE(ColumnTexts(window(), FileListModel::colName), QStringList{u"a"_s});
        QTreeWidgetItem* root = window().FolderTree()->topLevelItem(0);
        QTreeWidgetItem* a = ChildByText(root, u"a"_s);
        QVERIFY(a);
        QCOMPARE(a->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        QCOMPARE(a->childCount(), 0);  // built when it is first expanded

        // Double-clicking a folder row also moves the tree's current item to that folder's node.
        DoubleClickRow(window().ListView(), 0);
        QCOMPARE(window().FolderTree()->currentItem(), a);
        QCOMPARE(ColumnTexts(window(), FileListModel::colName), (QStringList{u".."_s, u"b"_s}));

        // The parent row leads back to the root.
        DoubleClickRow(window().ListView(), 0);
        QCOMPARE(window().FolderTree()->currentItem(), root);
        QCOMPARE(ColumnTexts(window(), FileListModel::colName), QStringList{u"a"_s});
    }

    void directoryEntryAndFileMakeOneRecord() {
        QCOMPARE(open(dirZip_), QStringList());
        QCOMPARE(int(window().Store().AllItems.size()), 2);
        QCOMPARE(window().Store().AllItems[0].Name, u"a.txt"_s);
        QCOMPARE(window().Store().AllItems[0].Path, u"dir\\"_s);
        QCOMPARE(ColumnTexts(window(), FileListModel::colName), (QStringList{u"dir"_s, u"top.txt"_s}));
        // The comment written with zip -z makes HasComment true and enables the comment command
        // for a non-Vqz archive.
        QVERIFY(window().HasComment());
        QVERIFY(window().CommandEnabled(u"MMArcComment"_s));
        QVERIFY(!window().OwnFormatOpen());
    }

    void allFilesNodeListsEveryFileFlat() {
        QCOMPARE(open(dirZip_), QStringList());
        QTreeWidgetItem* allFiles = window().FolderTree()->topLevelItem(0)->child(0);
        window().FolderTree()->setCurrentItem(allFiles);
        // The all-files node sets the shown folder index to kAllFilesNode instead of a real
        // folder's index.
        QCOMPARE(window().ShownFolderIndex(), int(TfrmMain::kAllFilesNode));
        QStringList names = ColumnTexts(window(), FileListModel::colName);
        // Only files are listed, flat, and no parent row is shown.
        QCOMPARE(names, (QStringList{u"a.txt"_s, u"top.txt"_s}));
        QVERIFY(!window().ListModel()->parentRowShown());
    }

    void sortingByHeader() {
        QCOMPARE(open(vqz_), QStringList());
        QHeaderView* header = window().ListView()->header();
        // Each click lands 5 pixels inside the section's left edge at mid-height, so the section
        // must be visible and wide enough.
        const auto click = [header](int column) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
        };
        // Widening the attributes column first makes sure the click lands inside it.
        window().SetListColumnWidth(FileListModel::colAttributes, 80);
        click(FileListModel::colAttributes);
        // The attributes column maps to sort key 6; a first click sorts ascending, which puts docs
        // first.
        QCOMPARE(window().SortKey(), 6);
        QVERIFY(!window().SortDescending());
        QCOMPARE(ColumnTexts(window(), FileListModel::colName).first(), u"docs"_s);
        // A second click on the same column turns the order to descending, and the header arrow
        // follows.
        click(FileListModel::colAttributes);
        QVERIFY(window().SortDescending());
        QCOMPARE(ColumnTexts(window(), FileListModel::colName).last(), u"docs"_s);
        QCOMPARE(header->sortIndicatorSection(), 6);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        click(FileListModel::colName);  // another column starts ascending
        QCOMPARE(window().SortKey(), 0);
        QVERIFY(!window().SortDescending());
        // The menu's sort-by-name action is checked to follow the header click.
        auto* byName = qobject_cast<QAction*>(window().Command(u"MMOrderByName"_s));
        QVERIFY(byName->isChecked());
        // A key without a column: no arrow.
        window().SetSortKey(10);
        QVERIFY(!header->isSortIndicatorShown());
        // Name order is restored for the later slots, whose expected listings put docs before
        // a.txt.
        window().SetSortKey(0);
    }

    void typeAheadSkipsTheParentRow() {
        QCOMPARE(open(vqz_), QStringList());
        QTreeWidgetItem* docs = ChildByText(window().FolderTree()->topLevelItem(0), u"docs"_s);
        window().FolderTree()->setCurrentItem(docs);
        // Choosing docs in the tree brings the parent row ".." into the list.
        QVERIFY(window().ListModel()->parentRowShown());
        FileListView* list = window().ListView();
        list->setFocus();
        // The search starts from the parent row.
        list->setCurrentIndex(window().ListModel()->index(0, 0));
        QTest::keyClicks(list, u"b."_s);
        QCOMPARE(list->currentIndex().row(), RowOf(window(), u"b.txt"_s));
        // Waiting past the keyboard search interval makes the next keys start a new search instead
        // of extending "b.".
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        QTest::keyClicks(list, u"DE"_s);
        // Upper-case "DE" still lands on deep, so matching ignores case.
        QCOMPARE(list->currentIndex().row(), RowOf(window(), u"deep"_s));
    }

    void selectAllCountsTheFolderAndClickReturnsToTheList() {
        QCOMPARE(open(vqz_), QStringList());
        window().SelectAllItems();
        QVERIFY(window().SelectionInItems());
        const QString counts = window().StatusText(0);
        // One folder and one file are selected at the root: the text starts with the M05 count of
        // 1 and holds an M06 count of 1.
        QVERIFY2(counts.startsWith(Msg("M05") + u" 1 "_s), qPrintable(counts));
        QVERIFY(counts.contains(Msg("M06") + u" 1 "_s));
        QCOMPARE(window().ListView()->selectionModel()->selectedRows().size(), 2);
        // Inverting a full selection leaves nothing selected and clears the counts.
        window().InvertSelection();
        QVERIFY(window().SelectedArchivePaths().isEmpty());
        QCOMPARE(window().StatusText(0), QString());

        FileListView* list = window().ListView();
        const QModelIndex file = window().ListModel()->index(RowOf(window(), u"a.txt"_s), 0);
        // A real click on a row moves the selection from the tree back to the list.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(file).center());
        QVERIFY(!window().SelectionInItems());
        // QTRY_VERIFY keeps retrying until the status text catches up with the click.
        QTRY_VERIFY(window().StatusText(0).contains(Msg("M06") + u" 1 "_s));
        QCOMPARE(window().SelectedArchivePaths(), QStringList{u"a.txt"_s});
    }

    void encryptedEntriesCarryTheMarker() {
        QCOMPARE(open(secretZip_), QStringList());
        // An encrypted entry's name gets a "+" appended, and its encrypted column shows M07.
        QCOMPARE(window().ListModel()->cellText(0, FileListModel::colName), u"top.txt+"_s);
        QCOMPARE(window().ListModel()->cellText(0, FileListModel::colEncrypted), Msg("M07"));
        window().ListView()->selectionModel()->select(window().ListModel()->index(0, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // The selection path drops the marker and gives the stored name.
        QCOMPARE(window().SelectedArchivePaths(), QStringList{u"top.txt"_s});
    }

    void cabinetSizesAreUnknown() {
        QCOMPARE(open(cab_), QStringList());
        const int row = RowOf(window(), u"a.txt"_s);
        QVERIFY(row >= 0);
        QCOMPARE(window().ListModel()->cellText(row, FileListModel::colPacked), u"???"_s);
        QCOMPARE(window().ListModel()->cellText(row, FileListModel::colRatio), u"???"_s);
        QCOMPARE(open(nestedZip_), QStringList());
        QTreeWidgetItem* allFiles = window().FolderTree()->topLevelItem(0)->child(0);
        window().FolderTree()->setCurrentItem(allFiles);
        QVERIFY(window().ListModel()->cellText(0, FileListModel::colPacked) != u"???"_s);
    }

    // Each row is one archive type with the expected state of each command group; QFETCH in
    // commandStatePerType reads the columns by these names.
    void commandStatePerType_data() {
        QTest::addColumn<QString>("archive");
        QTest::addColumn<bool>("add");        // MMAddFile and TBAddFiles
        QTest::addColumn<bool>("popupAdd");   // PMAddFiles
        QTest::addColumn<bool>("remove");     // MMDelFile
        QTest::addColumn<bool>("test");       // MMTestArc
        QTest::addColumn<bool>("comment");
        QTest::addColumn<bool>("password");
        QTest::addColumn<bool>("selfExtracting");
        QTest::newRow("zip") << u"nested.zip"_s << true << true << true << true << true << true << true;
        QTest::newRow("tar") << u"plain.tar"_s << true << true << true << true << false << true << false;
        QTest::newRow("gzip") << u"single.txt.gz"_s << false << true << false << true << false << true << false;
        QTest::newRow("cab") << u"files.cab"_s << false << false << false << false << false << false << false;
        // An engine-only type: what the format can do decides, not rules on its name.
        QTest::newRow("7z") << u"seven.7z"_s << false << false << false << true << false << false << false;
        QTest::newRow("tar.xz") << u"seven.tar.xz"_s << false << false << false << true << false << false << false;
    }
    // PMDeleteFile shares the remove column with MMDelFile, and Extract and Close must be on for
    // every type.
    void commandStatePerType() {
        QFETCH(QString, archive);
        QCOMPARE(open(at(archive)), QStringList());
        QFETCH(bool, add);
        QFETCH(bool, popupAdd);
        QFETCH(bool, remove);
        QFETCH(bool, test);
        QFETCH(bool, comment);
        QFETCH(bool, password);
        QFETCH(bool, selfExtracting);
        QCOMPARE(window().CommandEnabled(u"MMAddFile"_s), add);
        QCOMPARE(window().CommandEnabled(u"TBAddFiles"_s), add);
        QCOMPARE(window().CommandEnabled(u"PMAddFiles"_s), popupAdd);
        QCOMPARE(window().CommandEnabled(u"MMDelFile"_s), remove);
        QCOMPARE(window().CommandEnabled(u"PMDeleteFile"_s), remove);
        QCOMPARE(window().CommandEnabled(u"MMTestArc"_s), test);
        QCOMPARE(window().CommandEnabled(u"MMArcComment"_s), comment);
        QCOMPARE(window().CommandEnabled(u"MMPassword"_s), password);
        QCOMPARE(window().CommandEnabled(u"AtMakeSFX"_s), selfExtracting);
        QVERIFY(window().CommandEnabled(u"MMExtractArc"_s));
        QVERIFY(window().CommandEnabled(u"MMCloseArc"_s));
    }

    void rarFromTheFixtures() {
        const QString fixtures = FixturesFolder();
        if (fixtures.isEmpty()) QSKIP("the shared fixtures are not on this machine");
        QCOMPARE(open(fixtures + u"/rar/sharpcompress/Rar.rar"_s), QStringList());
        // RAR is listed through the engine: every editing, password and comment command is off,
        // yet self-extracting stays on.
        QVERIFY(window().ListerTypeName().contains(u"RAR"_s));
        QVERIFY(window().ListModel()->rowCount() > 0);
        for (const char* name : {"MMAddFile", "TBAddFiles", "PMAddFiles", "MMDelFile", "TBDelete", "MMTestArc",
                                 "TBTestFile", "MMPassword", "MMArcComment"})
            QVERIFY2(!window().CommandEnabled(QLatin1String(name)), name);
        QVERIFY(window().CommandEnabled(u"AtMakeSFX"_s));
    }

    // The View menu's code page relists the open archive in it; automatic reads it as made.
    void nameEncodingMenuRelistsTheArchive() {
        WriteFile(at("ru/тест.txt"), "one");
        const QString ru = at("ru.zip");
        // bsdtar writes the name as CP866 into a zip; the UTF-8 locale lets it read the Cyrillic
        // argument.
        if (!RunTool(at("ru"), "sh", {"-c", "LANG=C.UTF-8 bsdtar -cf ../ru.zip --format zip --options zip:hdrcharset=CP866 тест.txt"}))
            QSKIP("bsdtar is not installed");
        QCOMPARE(open(ru), QStringList());
        // Automatic encoding reads the CP866 name back as тест.txt.
        QCOMPARE(ColumnTexts(window(), FileListModel::colName), QStringList{u"тест.txt"_s});
        // Triggers one code page action under an answerer: no message may appear, and the action
        // must stay checked.
        auto choose = [&](const QString& name) {
            auto* action = qobject_cast<QAction*>(window().Command(name));
            QVERIFY2(action, qPrintable(name));
            ModalAnswerer answerer;
            action->trigger();
            QCOMPARE(answerer.texts, QStringList());
            QVERIFY(action->isChecked());
        };
        choose(u"MMNameEncodingCP1251"_s);  // "тест" in CP866 is E2 A5 E1 E2
        // The same stored bytes read as CP1251 give this text, so choosing a code page relists the
        // open archive.
        QCOMPARE(ColumnTexts(window(), FileListModel::colName), QStringList{u"вҐбв.txt"_s});
        choose(u"MMNameEncodingAuto"_s);
        QCOMPARE(ColumnTexts(window(), FileListModel::colName), QStringList{u"тест.txt"_s});
    }

    void closeLeavesOnlyNewAndOpen() {
        QCOMPARE(open(vqz_), QStringList());
        // Closing an open archive empties the title, both status fields, the list and the tree.
        window().CloseArchive();
        QCOMPARE(window().StatusText(0), QString());
        QCOMPARE(window().StatusText(1), QString());
        QCOMPARE(window().windowTitle(), Msg("M234"));
        QCOMPARE(window().ListModel()->rowCount(), 0);
        QCOMPARE(window().FolderTree()->topLevelItemCount(), 0);
        QVERIFY(!window().ArchiveIsOpen());
        QVERIFY(window().CommandEnabled(u"MMOpenArc"_s));
        QVERIFY(window().CommandEnabled(u"TBNewArc"_s));
        QVERIFY(!window().CommandEnabled(u"MMCloseArc"_s));
        QVERIFY(!window().CommandEnabled(u"MMSelectAll"_s));
    }

    void failuresShowTheirMessages() {
        // A path that does not exist gives the M155 message.
        QCOMPARE(open(at("missing.vqz")), QStringList{Msg("M155")});
        // Seven bytes that form no whole archive give the Vqz failure text.
        WriteFile(at("short.vqz"), QByteArray("\0\0-ICF-", 7));
        QCOMPARE(open(at("short.vqz")), QStringList{u"压缩包格式错误或已经损坏！"_s});
        // The right signature over a damaged header.
        QFile::copy(vqz_, at("damaged.vqz"));
        QFile damaged(at("damaged.vqz"));
        QVERIFY(damaged.open(QIODevice::ReadWrite));
        damaged.seek(30);
        damaged.write("XXXX");
        damaged.close();
        QCOMPARE(open(at("damaged.vqz")), QStringList{u"压缩包格式错误或已经损坏！"_s});
        // A failed open leaves the window with no archive.
        QVERIFY(!window().ArchiveIsOpen());
        WriteFile(at("plain.txt"), "just some text, no archive");
        // Plain text is refused with M03.
        QCOMPARE(open(at("plain.txt")), QStringList{Msg("M03")});
        QVERIFY(!window().ArchiveIsOpen());
        QVERIFY(window().CommandEnabled(u"MMOpenArc"_s));
        QVERIFY(!window().CommandEnabled(u"MMCloseArc"_s));
        // Upper-case extension goes to the library too; ".vqz.zip" goes to the engine.
        QFile::copy(vqz_, at("DATA.VQZ"));
        // The extension test ignores case, so DATA.VQZ also goes to the library.
        QCOMPARE(open(at("DATA.VQZ")), QStringList());
        QVERIFY(window().OwnFormatOpen());
        QFile::copy(vqz_, at("data.vqz.zip"));
        // Only the last extension decides: .vqz.zip goes to the engine, which refuses the Vqz
        // content with M03.
        QCOMPARE(open(at("data.vqz.zip")), QStringList{Msg("M03")});
    }

    void damagedFixturesNeverCrash() {
        const QString fixtures = FixturesFolder();
        if (fixtures.isEmpty()) QSKIP("the shared fixtures are not on this machine");
        // Visits every file under the damaged folder, subfolders included.
        QDirIterator it(fixtures + u"/damaged"_s, QDir::Files, QDirIterator::Subdirectories);
        int opened = 0, refused = 0;
        while (it.hasNext()) {
            const QString path = it.next();
            // A new answerer per sample keeps each file's messages separate.
            ModalAnswerer answerer;
            QElapsedTimer clock;
            clock.start();
            window().OpenAndShowArchive(path);
            // Each open must end within 20 seconds; a longer one fails with the sample's path.
            QVERIFY2(clock.elapsed() < 20000, qPrintable(path));
            if (window().ArchiveIsOpen()) {
                ++opened;
                // A sample that opens must do so silently; a refused one must show exactly one of
                // the two failure messages.
                QVERIFY2(answerer.texts.isEmpty(), qPrintable(path));
            } else {
                ++refused;
                QVERIFY2(answerer.texts.size() == 1, qPrintable(path));
                QVERIFY2(answerer.texts.first() == Msg("M03") || answerer.texts.first() == u"压缩包格式错误或已经损坏！"_s,
                         qPrintable(path));
            }
        }
        qInfo("damaged samples: %d opened, %d refused with the message", opened, refused);
        // At least one sample must be refused.
        QVERIFY(refused > 0);
    }
};

// The settings store points at a fresh temporary folder before the QApplication exists, so these
// runs never touch the user's settings.
NORVANE_TEST_MAIN(CoreWindowTest)
#include "core_window_test.moc"
