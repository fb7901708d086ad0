// The window's extract half on real archives (ZIP made by zip, Vqz made by VqzLib): Extract to
// with every overwrite choice and every answer of the overwrite question, the extract dialog's
// scope, View through a stand-in xdg-open, drag out, Test of good and damaged archives, Delete,
// a ZIP password asked again after a wrong one, Cancel during an extraction, a damaged ZIP
// directory, and the command-line extract jobs in a subprocess. Results are compared with the
// source tree byte for byte; archives the window changed are judged by unzip.
#include "core/file_list_view.h"
#include "core/main_window.h"
#include "core/message_boxes.h"
#include "core/program.h"
#include "core_test_support.h"
#include "dialogs/extract_dialog.h"
#include "dialogs/output_window.h"
#include "dialogs/overwrite_dialog.h"
#include "dialogs/password_prompt.h"
#include "dialogs/progress_window.h"
#include "flows/extract_flow.h"

#include <QCheckBox>
#include <QFileSystemModel>
#include <QTreeView>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTreeWidget>

namespace {

// Every file below `root` with its bytes, by relative path.
QMap<QString, QByteArray> Tree(const QString& root) {
    QMap<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(root).relativeFilePath(path), ReadFile(path));
    }
    return files;
}

QString OutputText(TfrmMain& window) { return window.OutputWindow()->Memo1->toPlainText(); }

}  // namespace

class FlowsExtractTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir work_;
    std::unique_ptr<ProgramWindows> windows_;
    QString src_, zip_, vqz_;

    TfrmMain& window() { return *windows_->main; }
    QString at(const QString& name) const { return work_.filePath(name); }

    // The tree's all-files node, chosen as a user chooses it.
    void showAllFiles() {
        QTreeWidgetItem* root = window().FolderTree()->topLevelItem(0);
        QVERIFY(root && root->childCount() > 0);
        window().FolderTree()->setCurrentItem(root->child(0));
        QCOMPARE(window().ShownFolderIndex(), int(TfrmMain::kAllFilesNode));
    }

    void open(const QString& path) {
        ModalAnswerer quiet;
        window().OpenAndShowArchive(path);
        QVERIFY2(window().ArchiveIsOpen(), qPrintable(path));
    }

    // Extracts everything from the open archive into `dest`; overwrite questions go to `answer`.
    void extractAll(const QString& dest, OverwriteChoice choice, const std::function<void(norvane::TfrmOverWrite*)>& answer,
                    int* questions = nullptr) {
        ModalAnswerer answerer;
        int asked = 0;
        answerer.onDialog = [&](QDialog* dialog) {
            if (auto* question = qobject_cast<norvane::TfrmOverWrite*>(dialog)) {
                ++asked;
                answer(question);
            } else if (!qobject_cast<norvane::TfrmProgress*>(dialog)) {
                dialog->reject();
            }
        };
        QVERIFY(TExtractFlow(window()).ExtractEntries(dest, 1, false, choice));
        if (questions) *questions = asked;
    }

private slots:
    void initTestCase() {
        QVERIFY(work_.isValid());
        src_ = at("src");
        WriteFile(at("src/a.txt"), "hello a");
        WriteFile(at("src/docs/b.txt"), QByteArray(50000, 'b'));
        WriteFile(at("src/docs/deep/c.bin"), QByteArray::fromHex("00ff10ee7f80"));
        zip_ = at("tree.zip");
        QVERIFY(RunTool(src_, "zip", {"-q", "-r", zip_, "a.txt", "docs"}));
        vqz_ = at("tree.vqz");
        QVERIFY(MakeVqz(vqz_, {at("src/a.txt"), at("src/docs")}));
        windows_ = std::make_unique<ProgramWindows>(CreateProgramWindows());
        window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&window()));
    }

    void cleanupTestCase() { windows_.reset(); }

    void extractTo_data() {
        QTest::addColumn<QString>("archive");
        QTest::newRow("zip") << QStringLiteral("tree.zip");
        QTest::newRow("vqz") << QStringLiteral("tree.vqz");
    }
    // Each overwrite choice and each answer of the question, on a destination where a.txt was
    // changed by the user.
    void extractTo() {
        QFETCH(QString, archive);
        open(at(archive));
        const QString dest = at("out-" + archive);
        extractAll(dest, OverwriteChoice::Ask, [](auto*) { QFAIL("nothing exists yet"); });
        QCOMPARE(Tree(dest), Tree(src_));
        QVERIFY(!window().OutputWindow()->HasLines());

        const QString local = dest + "/a.txt";
        const auto changeLocal = [&] { WriteFile(local, "mine"); };
        int questions = 0;
        changeLocal();
        extractAll(dest, OverwriteChoice::Never, [](auto*) { QFAIL("never asks"); });
        QCOMPARE(ReadFile(local), QByteArray("mine"));
        extractAll(dest, OverwriteChoice::Overwrite, [](auto*) { QFAIL("never asks"); });
        QCOMPARE(Tree(dest), Tree(src_));

        struct Case { const char* name; std::function<void(norvane::TfrmOverWrite*)> press; QByteArray expected; };
        const Case cases[] = {
            {"yes", [](norvane::TfrmOverWrite* d) { d->btnYes->click(); }, "hello a"},
            {"no", [](norvane::TfrmOverWrite* d) { d->btnNo->click(); }, "mine"},
            {"cancel", [](norvane::TfrmOverWrite* d) { d->btnCancel->click(); }, "mine"},
            {"yes to all", [](norvane::TfrmOverWrite* d) { d->CheckBox1->setChecked(true); d->btnYes->click(); }, "hello a"},
        };
        for (const Case& c : cases) {
            changeLocal();
            WriteFile(dest + "/docs/b.txt", "mine too");
            extractAll(dest, OverwriteChoice::Ask, c.press, &questions);
            QVERIFY2(ReadFile(local) == c.expected, c.name);
            // Don't ask again answers the second file too; a plain Yes or No asks for it.
            const bool always = QByteArray(c.name) == "yes to all";
            const bool stopped = QByteArray(c.name) == "cancel";
            QCOMPARE(questions, always || stopped ? 1 : 3);  // every file exists
        }
        // A typed output name: the entry is written beside the file in the way, which stays.
        changeLocal();
        extractAll(dest, OverwriteChoice::Ask, [](norvane::TfrmOverWrite* d) {
            if (d->Edit1->text().endsWith("a.txt")) d->Edit1->setText("a-from-archive.txt");
            d->btnNo->click();
        });
        QCOMPARE(ReadFile(local), QByteArray("mine"));
        QVERIFY(!QFileInfo::exists(dest + "/a-from-archive.txt"));  // No writes nothing
        extractAll(dest, OverwriteChoice::Ask, [](norvane::TfrmOverWrite* d) {
            if (d->Edit1->text().endsWith("a.txt")) d->Edit1->setText("a-from-archive.txt");
            d->btnYes->click();
        });
        QCOMPARE(ReadFile(local), QByteArray("mine"));
        QCOMPARE(ReadFile(dest + "/a-from-archive.txt"), QByteArray("hello a"));
    }

    void extractDialogScopeAndRefusals() {
        open(zip_);
        window().UnselectAllItems();
        const QString dest = at("dialog-out");
        ModalAnswerer answerer;
        bool sawAllOnly = false;
        answerer.onDialog = [&](QDialog* dialog) {
            auto* extract = qobject_cast<norvane::TfrmExtract*>(dialog);
            if (!extract) return;
            sawAllOnly = extract->rbAll->isChecked() && !extract->rbSelected->isEnabled();
            extract->EExtractTo->clear();  // an empty target closes as cancelled
            extract->BitBtn1->click();
        };
        window().ExtractToCommand();
        QVERIFY(sawAllOnly);
        QVERIFY(!QFileInfo::exists(dest));

        answerer.onDialog = [&](QDialog* dialog) {
            if (auto* extract = qobject_cast<norvane::TfrmExtract*>(dialog)) {
                extract->EExtractTo->setText(dest);
                extract->BitBtn1->click();
            }
        };
        window().ExtractToCommand();
        QCOMPARE(Tree(dest), Tree(src_));

        // A destination that is a file: said, nothing extracted.
        WriteFile(at("a-file"), "x");
        QVERIFY(!TExtractFlow(window()).ExtractEntries(at("a-file"), 1, false, OverwriteChoice::Overwrite));
        QCOMPARE(answerer.texts.last(), Msg("M321") + at("a-file"));
        QCOMPARE(ReadFile(at("a-file")), QByteArray("x"));
    }

    // The viewer is replaced at the process boundary: an xdg-open on PATH that records its argument.
    void viewOpensTheExtractedEntry() {
        const QString bin = at("bin"), record = at("viewed.txt");
        WriteFile(bin + "/xdg-open", QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.part' && mv '%1.part' '%1'\n").arg(record).toUtf8());
        QFile::setPermissions(bin + "/xdg-open", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.toUtf8() + ':' + path);
        for (const QString& archive : {zip_, vqz_}) {
            QFile::remove(record);
            open(archive);
            showAllFiles();
            window().UnselectAllItems();
            ModalAnswerer answerer;
            window().ViewCommand();  // nothing selected
            QCOMPARE(answerer.texts.value(0), Msg("M235"));
            const int row = [&] {
                for (int r = 0; r < window().ListModel()->rowCount(); ++r)
                    if (window().ListModel()->cellText(r, FileListModel::colName) == "c.bin") return r;
                return -1;
            }();
            QVERIFY(row >= 0);
            window().ListView()->selectionModel()->select(window().ListModel()->index(row, 0),
                                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            window().ViewCommand();
            QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record), 30000);
            const QString viewed = QString::fromUtf8(ReadFile(record));
            QCOMPARE(QFileInfo(viewed).fileName(), QStringLiteral("c.bin"));
            QCOMPARE(ReadFile(viewed), ReadFile(src_ + "/docs/deep/c.bin"));
        }
        qputenv("PATH", path);
    }

    void dragOutCarriesExtractedFiles() {
        QVERIFY(!DragDistanceReached(9, -9));
        QVERIFY(DragDistanceReached(10, 0));
        QVERIFY(DragDistanceReached(0, -10));
        for (const QString& archive : {zip_, vqz_}) {
            open(archive);
            showAllFiles();  // written without their folders
            window().SelectAllItems();
            ModalAnswerer answerer;
            const QStringList files = TExtractFlow(window()).ExtractForDrag();
            QCOMPARE(files.size(), 3);
            QMap<QString, QByteArray> got;
            for (const QString& file : files) got.insert(QFileInfo(file).fileName(), ReadFile(file));
            QCOMPARE(got.value("a.txt"), ReadFile(src_ + "/a.txt"));
            QCOMPARE(got.value("b.txt"), ReadFile(src_ + "/docs/b.txt"));
            QCOMPARE(got.value("c.bin"), ReadFile(src_ + "/docs/deep/c.bin"));
            for (const QString& file : files) QCOMPARE(QFileInfo(file).dir(), QFileInfo(files.first()).dir());
        }
    }

    void testGoodAndDamaged_data() {
        QTest::addColumn<QString>("archive");
        QTest::newRow("zip") << QStringLiteral("zip");
        QTest::newRow("vqz") << QStringLiteral("vqz");
    }
    void testGoodAndDamaged() {
        QFETCH(QString, archive);
        const QString good = archive == "zip" ? zip_ : vqz_;
        const QString bad = at("damaged." + archive);
        QFile::remove(bad);
        QVERIFY(QFile::copy(good, bad));
        // Damage the middle of b.txt's data (50000 bytes of 'b' in the source).
        QByteArray bytes = ReadFile(bad);
        qsizetype spot;
        if (archive == "zip") {  // inside b.txt's compressed data, past its local header
            const qsizetype name = bytes.indexOf("docs/b.txt");
            const int extra = uchar(bytes[name - 2]) | uchar(bytes[name - 1]) << 8;
            spot = name + 10 + extra + 4;
        } else {  // the stored bytes follow the entry's name
            spot = bytes.indexOf("docs\\b.txt") + 10 + 8;
        }
        QVERIFY(spot > 20 && spot < bytes.size());
        bytes[spot] = char(bytes[spot] ^ 0x55);
        WriteFile(bad, bytes);
        if (archive == "zip") QVERIFY(!RunTool(work_.path(), "unzip", {"-tq", bad}));  // the reference sees it too

        for (const QString& path : {good, bad}) {
            open(path);
            ModalAnswerer answerer;
            window().TestCommand();
            QVERIFY(answerer.dialogs >= 1);  // the output window was shown
            const QStringList lines = OutputText(window()).split('\n');
            const int passed = lines.filter(" ..." + Msg("M72")).size();
            const int failed = lines.filter(" ..." + Msg("M73")).size() + lines.filter(Msg("M302")).size();
            if (path == good) {
                QVERIFY(passed >= 3);  // Vqz also reports its folder entries
                QCOMPARE(failed, 0);
                for (const char* name : {"a.txt", "b.txt", "c.bin"}) QVERIFY(lines.filter(name).size() == 1);
            } else {
                QVERIFY2(failed >= 1, qPrintable(OutputText(window())));
                QVERIFY(lines.filter("b.txt").size() >= 1);
            }
        }
        // Extracting the damaged archive: the failure is a line in the output window, shown.
        ModalAnswerer answerer;
        QVERIFY(TExtractFlow(window()).ExtractEntries(at("damaged-out-" + archive), 1, false, OverwriteChoice::Overwrite));
        QVERIFY(answerer.dialogs >= 1);
        QVERIFY2(OutputText(window()).contains("b.txt"), qPrintable(OutputText(window())));
    }

    void deleteEntries() {
        const QString zip = at("del.zip");
        QFile::remove(zip);
        QVERIFY(QFile::copy(zip_, zip));
        QFile::setPermissions(zip, QFile::ReadOwner | QFile::WriteOwner);
        open(zip);
        const int row = [&] {
            for (int r = 0; r < window().ListModel()->rowCount(); ++r)
                if (window().ListModel()->cellText(r, FileListModel::colName) == "a.txt") return r;
            return -1;
        }();
        window().ListView()->selectionModel()->select(window().ListModel()->index(row, 0),
                                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        {
            ModalAnswerer answerer(QMessageBox::Yes);
            window().DeleteCommand();
            QCOMPARE(answerer.texts.value(0), Msg("M44"));
        }
        QVERIFY(RunTool(work_.path(), "unzip", {"-tq", zip}));
        QVERIFY(window().ArchiveIsOpen());
        const QString left = at("del-left");
        QVERIFY(RunTool(work_.path(), "unzip", {"-q", zip, "-d", left}));
        QMap<QString, QByteArray> expected = Tree(src_);
        expected.remove("a.txt");
        QCOMPARE(Tree(left), expected);

        // Every entry: the archive file goes and the window shows no archive.
        window().SelectAllItems();
        {
            ModalAnswerer answerer(QMessageBox::Yes);
            window().DeleteCommand();
        }
        QVERIFY(!QFileInfo::exists(zip));
        QVERIFY(!window().ArchiveIsOpen());

        // Vqz: answering No changes nothing.
        const QString vqz = at("del.vqz");
        QFile::remove(vqz);
        QVERIFY(QFile::copy(vqz_, vqz));
        const QByteArray before = ReadFile(vqz);
        open(vqz);
        window().SelectAllItems();
        {
            ModalAnswerer answerer(QMessageBox::No);
            window().DeleteCommand();
        }
        QCOMPARE(ReadFile(vqz), before);
    }

    // A wrong password is asked again; the right one extracts the entry.
    void zipPasswordAskedAgain() {
        const QString secret = at("secret.zip");
        QVERIFY(RunTool(src_, "zip", {"-q", "-P", "pw", secret, "a.txt"}));
        open(secret);
        ModalAnswerer answerer;
        QStringList files;
        answerer.onDialog = [&](QDialog* dialog) {
            auto* prompt = qobject_cast<norvane::TfrmGetPassword*>(dialog);
            if (!prompt) return;
            files << prompt->Label3->text();
            prompt->Edit1->setText(files.size() == 1 ? "wrong" : "pw");
            prompt->btnOK->click();
        };
        const QString dest = at("secret-out");
        QVERIFY(TExtractFlow(window()).ExtractEntries(dest, 1, false, OverwriteChoice::Overwrite));
        QCOMPARE(files, QStringList({"a.txt", "a.txt"}));
        QCOMPARE(ReadFile(dest + "/a.txt"), QByteArray("hello a"));
    }

    // Cancel pressed while the big first entry is about to be written over a file the user agreed to
    // replace: the extraction stops before the second entry, and the file in the way is either as
    // it was or the whole new one, never cut short. The question holds the job, so the Cancel lands
    // while it runs however loaded the machine is.
    void cancelLeavesNothingHalfWritten() {
        const QString big = at("big");
        QByteArray noise(48 << 20, Qt::Uninitialized);
        QRandomGenerator gen(7);
        gen.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        WriteFile(big + "/noise1.bin", noise);
        WriteFile(big + "/noise2.bin", noise.left(1 << 20));
        const QString zip = at("big.zip");
        QVERIFY(RunTool(big, "zip", {"-q", "-0", zip, "noise1.bin", "noise2.bin"}));
        open(zip);
        const QString dest = at("big-out");
        WriteFile(dest + "/noise1.bin", "the file in the way");
        ModalAnswerer answerer;
        answerer.onDialog = [](QDialog* dialog) {
            auto* question = qobject_cast<norvane::TfrmOverWrite*>(dialog);
            if (!question) return;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* progress = qobject_cast<norvane::TfrmProgress*>(w); progress && progress->isVisible())
                    progress->BitBtn1->click();
            question->btnYes->click();
        };
        TExtractFlow(window()).ExtractEntries(dest, 1, false, OverwriteChoice::Ask);
        QCOMPARE(answerer.dialogs, 1);
        const QMap<QString, QByteArray> got = Tree(dest);
        QCOMPARE(got.keys(), QStringList({"noise1.bin"}));  // stopped before the second entry
        QVERIFY(got["noise1.bin"] == "the file in the way" || got["noise1.bin"] == noise);
    }

    // The extract dialog's folder tree opens with the home folder in view, also when home lies
    // below a crowded folder whose rows fill in after the dialog is made.
    void extractDialogShowsHome() {
        const QString home = at("deep/er/home");
        for (int i = 0; i < 60; ++i) QDir().mkpath(at("deep/er/%1").arg(i, 2, 10, QLatin1Char('0')));
        QDir().mkpath(home);
        const QByteArray previous = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(home));
        norvane::TfrmExtract dialog;
        auto* model = qobject_cast<QFileSystemModel*>(dialog.ShellTreeView1->model());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Once the crowded folder has filled in, home is in view.
        const bool filled = QTest::qWaitFor([&] { return model->rowCount(model->index(at("deep/er"))) == 61; }, 10000);
        const QRect row = dialog.ShellTreeView1->visualRect(model->index(home));
        qputenv("HOME", previous);
        QVERIFY(filled);
        QVERIFY(row.isValid() && dialog.ShellTreeView1->viewport()->rect().contains(row.center()));
        QCOMPARE(dialog.ShellTreeView1->currentIndex(), model->index(home));
    }

    // A ZIP whose central directory is damaged opens with what can be read and says so.
    void damagedDirectoryIsShownAndSaid() {
        QByteArray bytes = ReadFile(zip_);
        const qsizetype central = bytes.indexOf(QByteArray("PK\x01\x02", 4));
        QVERIFY(central > 0);
        bytes[central + 2] = 'X';
        const QString bad = at("bad-dir.zip");
        WriteFile(bad, bytes);
        ModalAnswerer answerer;
        window().OpenAndShowArchive(bad);
        QVERIFY2(window().ArchiveIsOpen(), qPrintable(answerer.texts.join('|')));
        QVERIFY(window().DamagedListing());
        QVERIFY(window().StatusText(0).startsWith(Msg("M324")));
        QVERIFY(OutputText(window()).contains(Msg("M324")));
    }

    void commandLineJobs() {
        const QString program = QStringLiteral(NORVANE_BIN_DIR "/norvane");
        if (!QFileInfo::exists(program)) QSKIP("the program is not built");
        const QString folder = at("cli");
        QDir().mkpath(folder);
        QVERIFY(QFile::copy(zip_, folder + "/job.zip"));
        QVERIFY(QFile::copy(vqz_, folder + "/own.vqz"));
        const auto run = [&](const QString& job, const QString& archive) {
            QProcess process;
            process.start(program, {job, archive});
            QVERIFY(process.waitForFinished(60000));
            QCOMPARE(process.exitCode(), 0);
        };
        run(".2", folder + "/job.zip");
        QCOMPARE(Tree(folder + "/job"), Tree(src_));
        run(".2", folder + "/own.vqz");
        QCOMPARE(Tree(folder + "/own"), Tree(src_));
        const QString beside = at("cli10");
        QDir().mkpath(beside);
        QVERIFY(QFile::copy(zip_, beside + "/job.zip"));
        run(".10", beside + "/job.zip");
        QMap<QString, QByteArray> expected = Tree(src_);
        expected.insert("job.zip", ReadFile(zip_));
        QCOMPARE(Tree(beside), expected);

        // ".1" asks where with the extract dialog, here in this process.
        const QString asked = at("cli1-out");
        ModalAnswerer answerer;
        bool proposed = false;
        answerer.onDialog = [&](QDialog* dialog) {
            if (auto* extract = qobject_cast<norvane::TfrmExtract*>(dialog)) {
                proposed = extract->EExtractTo->text() == folder + "/job" && !extract->rbSelected->isEnabled();
                extract->EExtractTo->setText(asked);
                extract->BitBtn1->click();
            }
        };
        TfrmMain job;
        job.SetOutputWindow(window().OutputWindow());
        QVERIFY(job.ProcessCommandLine({".1", folder + "/job.zip"}));
        QVERIFY(proposed);
        QCOMPARE(Tree(asked), Tree(src_));
    }
};

NORVANE_TEST_MAIN(FlowsExtractTest)
#include "flows_extract_test.moc"
