// The add routes end to end on real archives: New from the add dialog in every format the engine
// writes, Add to an open archive, drops with the task choice, the rename question for two files
// stored under one name, a ZIP password from the set-password dialog, Cancel while adding, and the
// command-line add jobs in a subprocess. The reference tools (unzip, 7z, bsdtar, gzip) read what the
// window wrote, and the extracted tree is compared with the source byte for byte, with its file
// times and read-only bits.
#include "core_test_support.h"

#include "core/main_window.h"
#include "core/message_boxes.h"
#include "core/program.h"
#include "dialogs/add_dialog.h"
#include "dialogs/choose_task_dialog.h"
#include "dialogs/compress_options.h"
#include "dialogs/output_window.h"
#include "dialogs/progress_window.h"
#include "dialogs/rename_dialog.h"
#include "dialogs/save_archive_dialog.h"
#include "dialogs/set_password_dialog.h"
#include "flows/command_line_add.h"
#include "session/archive_session.h"

#include <QComboBox>
#include <QDirIterator>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QToolButton>

#include <sys/stat.h>
#include <utime.h>

using norvane::TfrmChooseTask;

namespace {

// A DOS-representable time (even seconds) for every source file.
const QDateTime kFileTime(QDate(2021, 3, 4), QTime(5, 6, 8));

// A fixed seed gives the same bytes on every run. Only size/4 whole words are filled, so callers
// pass multiples of four: 70000 and 64 MiB here.
QByteArray RandomBytes(int size, quint32 seed) {
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

void SetTime(const QString& path, const QDateTime& time) {
    // Access and modification times are both set to the same whole second.
    utimbuf times{time.toSecsSinceEpoch(), time.toSecsSinceEpoch()};
    // On failure QVERIFY returns only from this helper; the calling test goes on.
    QVERIFY(::utime(QFile::encodeName(path).constData(), &times) == 0);
}

// Files and folders below `root`, relative, folders with a trailing '/'.
QStringList TreeOf(const QString& root) {
    QStringList names;
    // Hidden entries are included, so no file or folder in the tree escapes the comparison.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        // A folder gets a trailing slash, for example "sub/deeper/", so an empty folder still
        // shows up and differs from a file of the same name.
        names << QDir(root).relativeFilePath(info.filePath()) + (info.isDir() ? QStringLiteral("/") : QString());
    }
    // Sorted, so two trees compare equal whatever order the iterator walked them in.
    names.sort();
    return names;
}

// Only the files of a tree, for formats that store no folders (a cabinet).
QStringList FilesOnly(QStringList names) {
    names.removeIf([](const QString& name) { return name.endsWith(u'/'); });
    return names;
}

// The extracted tree equals the source: the same names, and each file with the same bytes, time
// (to the two seconds the DOS time keeps) and read-only bit. `folders` false compares files only.
bool SameTree(const QString& source, const QString& extracted, bool folders = true) {
    // With folders false both sides drop their folder names, so a format that stores no folders is
    // judged on its files alone.
    const QStringList expected = folders ? TreeOf(source) : FilesOnly(TreeOf(source));
    const QStringList actual = folders ? TreeOf(extracted) : FilesOnly(TreeOf(extracted));
    if (expected != actual) {
        qWarning("names differ:\n  source    %s\n  extracted %s", qPrintable(expected.join(u' ')),
                 qPrintable(actual.join(u' ')));
        return false;
    }
    for (const QString& name : expected) {
        // Folders are compared by name only, which the name list above has already done.
        if (name.endsWith(u'/')) continue;
        const QFileInfo a(source + u'/' + name), b(extracted + u'/' + name);
        QFile fa(a.filePath()), fb(b.filePath());
        // A file that cannot be opened on either side counts as a difference.
        if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.readAll() != fb.readAll()) {
            qWarning("%s: bytes differ", qPrintable(name));
            return false;
        }
        // DOS times keep only even seconds, so up to two seconds of difference is accepted.
        if (qAbs(a.lastModified().secsTo(b.lastModified())) > 2) {
            qWarning("%s: time %s, extracted %s", qPrintable(name), qPrintable(a.lastModified().toString(Qt::ISODate)),
                     qPrintable(b.lastModified().toString(Qt::ISODate)));
            return false;
        }
        // The writable flag stands in for the read-only bit: ro.txt is read-only in the source and
        // must come back that way.
        if (a.isWritable() != b.isWritable()) {
            qWarning("%s: read-only bit differs", qPrintable(name));
            return false;
        }
    }
    return true;
}

QByteArray Slurp(const QString& path) {
    QFile file(path);
    // An unreadable or missing file gives an empty array, so it compares equal to an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The exit code and a timeout after 60 s are ignored; whatever was printed is returned.
QString ToolOutput(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// Names stored in an archive, as 7z lists them.
QStringList StoredNames(const QString& archive) {
    QStringList names;
    // 7z -slt prints one "Path = " line per entry, plus one for the archive itself, which is
    // skipped by comparing with the archive path.
    for (const QString& line : ToolOutput(QStringLiteral("7z"), {QStringLiteral("l"), QStringLiteral("-slt"), archive})
                                   .split(u'\n'))
        if (line.startsWith(QLatin1String("Path = ")) && line.mid(7) != archive) names << line.mid(7);
    names.sort();
    return names;
}

// Our own reader tests `archive` and extracts it into `out`.
bool ExtractWithOurReader(const QString& archive, const QString& out) {
    auto session = norvane::session::MakeSession(QFile::encodeName(archive).toStdString());
    norvane::session::SessionObserver quiet;
    norvane::session::TestReport report;
    norvane::session::ExtractSettings settings;
    settings.destination = QFile::encodeName(out).toStdString();
    // The archive is tested first; extraction runs only if the test passed. The callers' tree
    // checks show that the empty first argument gets the whole archive back.
    return session->test(quiet, report).ok() && session->extract({}, settings, quiet).ok();
}

// A list file for the list jobs: one line per name of `names` (comma-separated), below `base`.
void WriteListFile(const QString& list, const QString& base, const QString& names) {
    QByteArray lines;
    // Each name becomes base/name in the file-system encoding, one per line. "sub/b.bin,a.txt"
    // gives two lines.
    for (const QString& line : names.split(u',')) lines += QFile::encodeName(base + u'/' + line) + '\n';
    WriteFile(list, lines);
}

// Waits (with events running) until the add dialog's view lists the names of its folder.
bool ViewLoaded(norvane::TFrmCustomOpenDialog* dialog, int rows) {
    // The file-system model fills its rows in the background, so the view starts empty.
    auto* model = qobject_cast<QFileSystemModel*>(dialog->ShellListView1->model());
    // Events run while waiting, for up to 10 s. The row count is only a lower bound: at least
    // `rows` entries must be listed.
    return QTest::qWaitFor([&] { return model->rowCount(dialog->ShellListView1->rootIndex()) >= rows; }, 10000);
}

}  // namespace

class FlowsAddTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Built in initTestCase and shared by every test, so an archive opened by one test stays open
    // for the next until it opens another.
    ProgramWindows windows_;
    QString src_;  // the source tree

    // Valid only after initTestCase has built the windows.
    TfrmMain& Main() { return *windows_.main; }
    QString Path(const QString& name) const { return dir_.filePath(name); }

    // Answers the dialogs of one flow: the progress window is left alone (unless onProgress),
    // the output window is recorded and closed, everything else goes to `handler`.
    struct Driver {
        // Receives every dialog except the progress and output windows. Left empty, each such
        // dialog is rejected.
        std::function<void(QDialog*)> handler;
        // Runs each time a progress window appears, for example to press its Cancel.
        std::function<void(norvane::TfrmProgress*)> onProgress;
        // The lines of each output window shown during the flow; empty means the flow reported
        // nothing.
        QStringList outputLines;
        // How many times a progress window appeared.
        int progressShown = 0;
    };
    // The hooks capture the driver by reference, so the driver must live as long as the answerer
    // is in use; in every test both are locals of the same scope.
    void Install(ModalAnswerer& answerer, Driver& driver) {
        answerer.onProgress = [&driver](QDialog* dialog) {
            ++driver.progressShown;
            if (driver.onProgress) driver.onProgress(qobject_cast<norvane::TfrmProgress*>(dialog));
        };
        answerer.onDialog = [&driver](QDialog* dialog) {
            if (auto* output = qobject_cast<norvane::TfrmViewOutput*>(dialog)) {
                // Empty lines are dropped, so an output window with nothing in it adds nothing.
                driver.outputLines << output->Memo1->toPlainText().split(u'\n', Qt::SkipEmptyParts);
                output->accept();
                return;
            }
            // A dialog seen again after a question it raised has closed is still being driven.
            if (dialog->property("driven").toBool()) return;
            // Without a handler the dialog is rejected, so the flow cannot block on it.
            if (!driver.handler) return dialog->reject();
            // The mark is set before the handler runs because the handler's clicks can raise
            // nested questions, during which this same dialog is offered again.
            dialog->setProperty("driven", true);
            driver.handler(dialog);
            // A handler that stopped early (a failed check) must not leave the flow waiting.
            if (dialog->isVisible()) dialog->reject();
            // Cleared afterwards, so a later showing of the same dialog object is driven again.
            dialog->setProperty("driven", false);
        };
    }

    // A handler for the add dialog of the Add command: `pick` from `folder`, then Add.
    static std::function<void(QDialog*)> PickAndAdd(const QString& folder, const QStringList& pick) {
        // Captured by value, so the handler still holds the folder and names after this function
        // returns.
        return [=](QDialog* dialog) {
            auto* add = qobject_cast<norvane::TFrmCustomOpenDialog*>(dialog);
            QVERIFY(add);
            add->SetFolder(folder);
            // The view must list at least as many entries as are picked before Pick can find them.
            QVERIFY(ViewLoaded(add, int(pick.size())));
            add->Pick(pick);
            add->btnAdd->click();
        };
    }

    // The New command with the add dialog: `pick` from `folder`, written to `archive` in the
    // format of list index `format`; `options` may change the option page before Add is pressed.
    void NewFromDialog(const QString& folder, const QStringList& pick, const QString& archive, int format,
                       Driver& driver, const std::function<void(norvane::TFrmCustomOpenDialog*)>& options = {}) {
        // The previous handler is chained: this one takes the add dialog and hands any other
        // dialog, such as a rename or password question, to what the test had set.
        const auto previous = driver.handler;
        driver.handler = [=](QDialog* dialog) {
            auto* add = qobject_cast<norvane::TFrmCustomOpenDialog*>(dialog);
            // Other dialogs go to the earlier handler, or are rejected when there is none.
            if (!add) return previous ? previous(dialog) : dialog->reject();
            add->SetFolder(folder);
            QVERIFY(ViewLoaded(add, int(pick.size())));
            add->Pick(pick);
            add->Options->SelectFormat(format);
            // An empty archive name keeps the name the dialog proposes, as the gzip row needs.
            if (!archive.isEmpty()) add->EArchiveName->setText(archive);
            if (options) options(add);
            add->btnAdd->click();
        };
        // Message boxes are answered Yes, so a question about replacing an existing file is
        // accepted.
        ModalAnswerer answerer(QMessageBox::Yes);
        Install(answerer, driver);
        // Runs the whole New flow; every dialog it shows is answered by the hooks installed above.
        Main().NewArchiveCommand();
    }

    // Reference tools unpack `archive` into a fresh folder, which is returned.
    QString Unpack(const QString& archive, int format) {
        // One output folder per archive name, emptied first so files left by an earlier run cannot
        // make a failed unpack look right.
        const QString out = Path(QStringLiteral("out-") + QFileInfo(archive).fileName());
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        bool ok = false;
        switch (format) {
        case norvane::kOwnFormatIndex:
        case norvane::kBhIndex:  // no outside tool reads BlakHole; our own reader does
            ok = ExtractWithOurReader(archive, out);
            break;
        case norvane::kZipIndex:
        case norvane::kZipIndex + 2:  // jar
            // Each tool runs with out as its first argument, and the extracted tree is then looked
            // for there. Each tool first tests the archive, and extraction runs only after a
            // passing test.
            ok = RunTool(out, QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}) &&
                 RunTool(out, QStringLiteral("unzip"), {QStringLiteral("-q"), archive});
            break;
        case norvane::kZipIndex + 1:  // tar
            ok = RunTool(out, QStringLiteral("bsdtar"), {QStringLiteral("-tf"), archive}) &&
                 RunTool(out, QStringLiteral("bsdtar"), {QStringLiteral("-xpf"), archive});
            break;
        case norvane::kBhIndex + 1:  // cab
            ok = RunTool(out, QStringLiteral("cabextract"), {QStringLiteral("-tq"), archive}) &&
                 RunTool(out, QStringLiteral("cabextract"), {QStringLiteral("-q"), archive});
            break;
        case norvane::kBhIndex + 2:  // lha
            ok = RunTool(out, QStringLiteral("lha"), {QStringLiteral("tq"), archive}) &&
                 RunTool(out, QStringLiteral("lha"), {QStringLiteral("xq"), archive});
            break;
        case norvane::kGzIndex:
            // gzip -d replaces the .gz it unpacks, so a copy inside out is unpacked and the
            // original stays. -N restores the stored name and time.
            ok = RunTool(out, QStringLiteral("gzip"), {QStringLiteral("-t"), archive}) &&
                 QFile::copy(archive, out + QStringLiteral("/copy.gz")) &&
                 RunTool(out, QStringLiteral("gzip"), {QStringLiteral("-dN"), QStringLiteral("copy.gz")});
            break;
        }
        // An empty string means failure, including a format index none of the cases covers, since
        // ok stays false.
        return ok ? out : QString();
    }

    // An archive of src/sub: Vqz through VqzLib, anything else through zip.
    bool MakeArchiveOfSub(const QString& target) {
        if (target.endsWith(QLatin1String(".vqz"))) return MakeVqz(target, {src_ + QStringLiteral("/sub")});
        // zip runs inside src, so the stored names start with "sub/", as the add tests expect.
        return RunTool(src_, QStringLiteral("zip"), {QStringLiteral("-qr"), target, QStringLiteral("sub")});
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // Relative paths used by the flows resolve inside the temporary folder.
        QDir::setCurrent(dir_.path());
        windows_ = CreateProgramWindows();
        Main().show();
        QVERIFY(QTest::qWaitForWindowExposed(&Main()));

        src_ = Path(QStringLiteral("src"));
        // The repeated text compresses well and the random bytes do not, so both kinds of data go
        // through each format.
        WriteFile(src_ + QStringLiteral("/a.txt"), QByteArray("a line of text that repeats\n").repeated(4000));
        WriteFile(src_ + QStringLiteral("/sub/b.bin"), RandomBytes(70000, 1));
        WriteFile(src_ + QStringLiteral("/sub/deeper/c.txt"), "c");
        WriteFile(src_ + QStringLiteral("/ro.txt"), "read only");
        // An empty folder checks that formats keep folders that hold no files.
        QDir().mkpath(src_ + QStringLiteral("/empty"));
        // Only file times are set, because SameTree compares times of files, not folders.
        for (const QString& name : TreeOf(src_))
            if (!name.endsWith(u'/')) SetTime(src_ + u'/' + name, kFileTime);
        // Without a write bit ro.txt is read-only, and SameTree checks that the bit survives the
        // round trip.
        QFile::setPermissions(src_ + QStringLiteral("/ro.txt"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    }

    void cleanupTestCase() {
        // Gives ro.txt its owner write bit back before the temporary folder is removed.
        QFile::setPermissions(src_ + QStringLiteral("/ro.txt"), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        windows_.main.reset();
    }

    // New from the add dialog: a folder in each of the eight formats, read back by the reference
    // tool. gzip holds one file, so it gets one file; a cabinet keeps no folders, so its empty
    // folder is not looked for.
    void newArchiveInEachFormat_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("archive");
        QTest::newRow("vqz") << int(norvane::kOwnFormatIndex) << QStringLiteral("new.vqz");
        QTest::newRow("bh") << int(norvane::kBhIndex) << QStringLiteral("new.bh");
        // The list indices of the other formats are counted from kBhIndex and kZipIndex.
        QTest::newRow("cab") << norvane::kBhIndex + 1 << QStringLiteral("new.cab");
        QTest::newRow("lha") << norvane::kBhIndex + 2 << QStringLiteral("new.lha");
        QTest::newRow("zip") << int(norvane::kZipIndex) << QStringLiteral("new.zip");
        QTest::newRow("tar") << norvane::kZipIndex + 1 << QStringLiteral("new.tar");
        QTest::newRow("jar") << norvane::kZipIndex + 2 << QStringLiteral("new.jar");
        // No archive name: gzip keeps the name the dialog proposes.
        QTest::newRow("gz") << int(norvane::kGzIndex) << QString();
    }
    void newArchiveInEachFormat() {
        QFETCH(int, format);
        QFETCH(QString, archive);
        const QString target = archive.isEmpty() ? QString() : Path(archive);
        const bool gz = format == norvane::kGzIndex;
        Driver driver;
        // gzip gets the single file a.txt from inside src; every other format gets the whole src
        // folder from the temporary folder.
        NewFromDialog(gz ? src_ : dir_.path(), {gz ? QStringLiteral("a.txt") : QStringLiteral("src")}, target,
                      format, driver, [&](norvane::TFrmCustomOpenDialog* add) {
                          // gzip keeps the proposed name in the shown folder; the name field is off.
                          if (gz) QVERIFY(!add->EArchiveName->isEnabled());
                      });
        QVERIFY2(driver.outputLines.isEmpty(), qPrintable(driver.outputLines.join(u'\n')));
        // The name the dialog proposes for gzip, in the folder it shows.
        const QString gzTarget = src_ + QStringLiteral("/Archive.gz");
        const QString made = gz ? gzTarget : target;
        QVERIFY2(QFileInfo::exists(made), qPrintable(made));
        const QString out = Unpack(made, format);
        QVERIFY(!out.isEmpty());
        if (gz) {
            // gzip -N restores the stored name and time.
            QFile::remove(gzTarget);
            QCOMPARE(TreeOf(out), QStringList{QStringLiteral("a.txt")});
            QCOMPARE(Slurp(out + QStringLiteral("/a.txt")), Slurp(src_ + QStringLiteral("/a.txt")));
            // gzip keeps whole seconds, so the time must match exactly.
            QCOMPARE(QFileInfo(out + QStringLiteral("/a.txt")).lastModified(), kFileTime);
            return;
        }
        // The picked folder itself is stored, so the tree lies under out/src. The cabinet row
        // compares files only.
        QVERIFY(SameTree(src_, out + QStringLiteral("/src"), format != norvane::kBhIndex + 1));
        // The window shows the new archive.
        QCOMPARE(Main().OpenArchiveFile(), target);
    }

    // gzip writes whole files: one that is in the way is asked about, and only Yes replaces it.
    void gzipAsksBeforeReplacingAFile_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("no") << int(QMessageBox::No) << false;
        QTest::newRow("yes") << int(QMessageBox::Yes) << true;
    }
    void gzipAsksBeforeReplacingAFile() {
        QFETCH(int, answer);
        QFETCH(bool, replaced);
        const QString folder = Path(QStringLiteral("gzq"));
        WriteFile(folder + QStringLiteral("/note.txt"), "new text");
        const QString gz = folder + QStringLiteral("/Archive.gz");  // the name the dialog proposes
        WriteFile(folder + QStringLiteral("/Archive"), "the file in the way");
        // gzip -f turns Archive into Archive.gz and removes Archive, so the .gz is the file in the
        // way.
        QVERIFY(RunTool(folder, QStringLiteral("gzip"), {QStringLiteral("-f"), QStringLiteral("Archive")}));
        const QByteArray before = Slurp(gz);
        Driver driver;
        driver.handler = [&](QDialog* dialog) {
            auto* add = qobject_cast<norvane::TFrmCustomOpenDialog*>(dialog);
            QVERIFY(add);
            add->SetFolder(folder);
            // The folder lists two entries: note.txt and Archive.gz.
            QVERIFY(ViewLoaded(add, 2));
            add->Pick({QStringLiteral("note.txt")});
            add->Options->SelectFormat(norvane::kGzIndex);
            add->btnAdd->click();
        };
        // The chosen answer goes to the question about replacing Archive.gz.
        ModalAnswerer answerer{QMessageBox::StandardButton(answer)};
        Install(answerer, driver);
        Main().NewArchiveCommand();
        // Exactly one message names the .gz path, so the question was asked once.
        QVERIFY2(answerer.texts.filter(gz).size() == 1, qPrintable(answerer.texts.join(u'|')));
        if (replaced) {
            QVERIFY(RunTool(folder, QStringLiteral("gzip"), {QStringLiteral("-t"), gz}));
            // The replaced file holds the new text, as gzip -dc shows.
            QCOMPARE(ToolOutput(QStringLiteral("gzip"), {QStringLiteral("-dc"), gz}), QStringLiteral("new text"));
        } else {
            // With No, the old .gz is left byte for byte as it was.
            QCOMPARE(Slurp(gz), before);
        }
    }

    // A new archive over an existing file replaces it only once it is complete: a refused name
    // keeps the old file, a yes replaces it.
    void newArchiveOverAnExistingFile() {
        const QString target = Path(QStringLiteral("existing.zip"));
        // A plain file that is not an archive sits where the new archive is to go.
        WriteFile(target, "not yet an archive");
        Driver driver;
        {
            // The No answerer lives only in this block; the second attempt below installs its own
            // answerer with Yes.
            ModalAnswerer no(QMessageBox::No);
            Install(no, driver);
            driver.handler = [&](QDialog* dialog) {
                auto* add = qobject_cast<norvane::TFrmCustomOpenDialog*>(dialog);
                QVERIFY(add);
                add->SetFolder(src_);
                QVERIFY(ViewLoaded(add, 1));
                add->Pick({QStringLiteral("a.txt")});
                add->EArchiveName->setText(target);
                add->btnAdd->click();  // asks, No leaves the dialog open
                // While the dialog is still open after No, the old file is untouched.
                QCOMPARE(Slurp(target), QByteArray("not yet an archive"));
                // Rejecting the add dialog ends the flow without an archive.
                add->reject();
            };
            Main().NewArchiveCommand();
        }
        QCOMPARE(Slurp(target), QByteArray("not yet an archive"));
        Driver yes;
        // This time the question is answered Yes and the file is replaced by a ZIP of a.txt.
        NewFromDialog(src_, {QStringLiteral("a.txt")}, target, norvane::kZipIndex, yes);
        QCOMPARE(StoredNames(target), QStringList{QStringLiteral("a.txt")});
        // No temporary file with ".new-" in its name is left in the working folder.
        QCOMPARE(TreeOf(dir_.path()).filter(QStringLiteral(".new-")), QStringList());
    }

    // Add to the open archive of each kind: the new file is in it and what it held is still there.
    void addToOpenArchive_data() {
        QTest::addColumn<QString>("archive");
        QTest::newRow("vqz") << QStringLiteral("add.vqz");
        QTest::newRow("zip") << QStringLiteral("add.zip");
    }
    void addToOpenArchive() {
        QFETCH(QString, archive);
        const QString target = Path(archive);
        // The archive starts with the sub tree, so the old entries can be checked after the add.
        QVERIFY(MakeArchiveOfSub(target));
        Main().OpenAndShowArchive(target);
        QVERIFY(Main().ArchiveIsOpen());
        Driver driver;
        driver.handler = [&](QDialog* dialog) {
            auto* add = qobject_cast<norvane::TFrmCustomOpenDialog*>(dialog);
            QVERIFY(add);
            // With an archive open, the name field and the format choice are off: files go into
            // the open archive.
            QVERIFY(!add->EArchiveName->isEnabled());
            QVERIFY(!add->Options->CBCompressFormat->isEnabled());
            add->SetFolder(src_);
            QVERIFY(ViewLoaded(add, 1));
            add->Pick({QStringLiteral("a.txt")});
            add->btnAdd->click();
        };
        ModalAnswerer answerer(QMessageBox::Ok);
        Install(answerer, driver);
        Main().AddFilesCommand();
        QVERIFY2(driver.outputLines.isEmpty(), qPrintable(driver.outputLines.join(u'\n')));
        const QString out = Path(QStringLiteral("added-") + archive);
        QVERIFY(ExtractWithOurReader(target, out));
        // The added file is in the archive with the source's bytes.
        QCOMPARE(Slurp(out + QStringLiteral("/a.txt")), Slurp(src_ + QStringLiteral("/a.txt")));
        // An entry the archive held before the add is still there, unchanged.
        QCOMPARE(Slurp(out + QStringLiteral("/sub/b.bin")), Slurp(src_ + QStringLiteral("/sub/b.bin")));
        // The same archive stays open in the window.
        QCOMPARE(Main().OpenArchiveFile(), target);
    }

    // Drops: which task choices the dialog offers and what each does.
    void dropWithoutArchiveMakesANewOne() {
        // With no archive open, the drop goes straight to the save dialog and makes a new one.
        Main().CloseArchive();
        Driver driver;
        QString proposed;
        driver.handler = [&](QDialog* dialog) {
            auto* save = qobject_cast<norvane::TfrmSaveArchive*>(dialog);
            QVERIFY(save);
            proposed = save->eArchiveName->text();
            save->btnOK->click();
        };
        ModalAnswerer answerer(QMessageBox::Ok);
        Install(answerer, driver);
        Main().DropFiles({src_ + QStringLiteral("/sub")});
        // The proposal is the dropped folder's name with .vqz, placed beside it.
        QCOMPARE(proposed, src_ + QStringLiteral("/sub.vqz"));
        QVERIFY(QFileInfo::exists(proposed));
        QCOMPARE(Main().OpenArchiveFile(), proposed);
        // Removed so that later comparisons of the src tree do not see it.
        QVERIFY(QFile::remove(proposed));
    }

    void dropOnOpenArchive_data() {
        QTest::addColumn<QStringList>("dropped");
        // The three flags follow the task indices 0 to 2 in the order new, current, open.
        QTest::addColumn<QList<bool>>("enabled");  // new, current, open
        QTest::addColumn<int>("preset");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("proposal");
        // Dropped files that are not archives cannot be opened, so the open choice is off.
        const QList<bool> noOpen{true, true, false};
        QTest::newRow("one file, to the current archive")
            << QStringList{QStringLiteral("a.txt")} << noOpen << int(TfrmChooseTask::CurrentArchive)
            << int(TfrmChooseTask::CurrentArchive) << QString();
        QTest::newRow("several, to a new archive")
            << QStringList{QStringLiteral("a.txt"), QStringLiteral("ro.txt")} << noOpen
            << int(TfrmChooseTask::CurrentArchive) << int(TfrmChooseTask::NewArchive) << QStringLiteral("src.vqz");
        QTest::newRow("an archive, opened") << QStringList{QStringLiteral("other.zip")} << QList<bool>{true, true, true}
                                            << int(TfrmChooseTask::OpenArchive) << int(TfrmChooseTask::OpenArchive)
                                            << QString();
        QTest::newRow("an archive, to a new archive")
            << QStringList{QStringLiteral("other.zip")} << QList<bool>{true, true, true} << int(TfrmChooseTask::OpenArchive)
            << int(TfrmChooseTask::NewArchive) << QStringLiteral("other(2).zip");
    }
    void dropOnOpenArchive() {
        QFETCH(QStringList, dropped);
        QFETCH(QList<bool>, enabled);
        QFETCH(int, preset);
        QFETCH(int, choice);
        QFETCH(QString, proposal);
        const QString current = Path(QStringLiteral("drop-target.zip"));
        QFile::remove(current);
        // A fresh current archive holding sub/deeper/c.txt for each row.
        QVERIFY(RunTool(src_, QStringLiteral("zip"), {QStringLiteral("-q"), current, QStringLiteral("sub/deeper/c.txt")}));
        const QString other = src_ + QStringLiteral("/other.zip");
        // other.zip is made once and kept for the later rows that drop it.
        if (!QFileInfo::exists(other))
            QVERIFY(RunTool(src_, QStringLiteral("zip"), {QStringLiteral("-q"), other, QStringLiteral("ro.txt")}));
        Main().OpenAndShowArchive(current);
        QVERIFY(Main().ArchiveIsOpen());

        QStringList paths;
        for (const QString& name : dropped) paths << src_ + u'/' + name;
        Driver driver;
        QList<bool> seenEnabled;
        int seenPreset = -1;
        QString seenProposal;
        driver.handler = [&](QDialog* dialog) {
            if (auto* task = qobject_cast<TfrmChooseTask*>(dialog)) {
                // Records the enabled state of each of the three tasks by index.
                for (int i = 0; i < 3; ++i) seenEnabled << task->IsEnabled(TfrmChooseTask::Task(i));
                seenPreset = task->Chosen();
                // Items is indexed by task, so choice selects the matching radio button before OK.
                task->Items[choice]->click();
                task->btnOK->click();
                return;
            }
            auto* save = qobject_cast<norvane::TfrmSaveArchive*>(dialog);
            QVERIFY(save);
            seenProposal = save->eArchiveName->text();
            // The save dialog is only read for its proposal and then rejected, so no new archive
            // is made.
            save->reject();
        };
        ModalAnswerer answerer(QMessageBox::Ok);
        Install(answerer, driver);
        Main().DropFiles(paths);

        QCOMPARE(seenEnabled, enabled);
        QCOMPARE(seenPreset, preset);
        // Rows without a proposal expect that no save dialog appeared at all.
        QCOMPARE(seenProposal, proposal.isEmpty() ? QString() : src_ + u'/' + proposal);
        QVERIFY2(driver.outputLines.isEmpty(), qPrintable(driver.outputLines.join(u'\n')));
        if (choice == TfrmChooseTask::OpenArchive) {
            QCOMPARE(Main().OpenArchiveFile(), other);
        } else if (choice == TfrmChooseTask::CurrentArchive) {
            // Adding to the current archive stores a.txt next to what it held.
            QCOMPARE(StoredNames(current),
                     (QStringList{QStringLiteral("a.txt"), QStringLiteral("sub/deeper/c.txt")}));
            QCOMPARE(Main().OpenArchiveFile(), current);
        } else {
            // A new archive, rejected at the save dialog, leaves the current one as it was.
            QCOMPARE(StoredNames(current), QStringList{QStringLiteral("sub/deeper/c.txt")});
        }
    }

    // A cabinet cannot take files: the current-archive choice is off.
    void dropOnCabinetOffersNoCurrentArchive() {
        const QString cab = Path(QStringLiteral("open.cab"));
        // gcab -c writes a cabinet holding a.txt.
        QVERIFY(RunTool(src_, QStringLiteral("gcab"), {QStringLiteral("-c"), cab, QStringLiteral("a.txt")}));
        Main().OpenAndShowArchive(cab);
        QVERIFY(Main().ArchiveIsOpen());
        Driver driver;
        bool currentEnabled = true;
        driver.handler = [&](QDialog* dialog) {
            auto* task = qobject_cast<TfrmChooseTask*>(dialog);
            QVERIFY(task);
            currentEnabled = task->IsEnabled(TfrmChooseTask::CurrentArchive);
            // Only the flag is recorded; rejecting the dialog drops the files.
            task->reject();
        };
        ModalAnswerer answerer(QMessageBox::Ok);
        Install(answerer, driver);
        Main().DropFiles({src_ + QStringLiteral("/ro.txt")});
        QVERIFY(!currentEnabled);
    }

    // Five files stored under one name (paths not kept): Rename keeps the second under a new name,
    // Skip leaves the third out, Skip All the fourth and, without asking, the fifth.
    void renamePromptRenameSkipSkipAll() {
        const QString dupes = Path(QStringLiteral("dupes"));
        // Five files all called x.txt, each holding its own number, so the stored bytes show which
        // file kept which name.
        for (int i = 1; i <= 5; ++i) WriteFile(dupes + QStringLiteral("/d%1/x.txt").arg(i), QByteArray::number(i));
        const QString target = Path(QStringLiteral("dupes.zip"));
        Driver driver;
        QStringList asked;
        const QStringList answers{QStringLiteral("rename"), QStringLiteral("skip"), QStringLiteral("skipall")};
        driver.handler = [&](QDialog* dialog) {
            auto* rename = qobject_cast<norvane::TfrmRenameFile*>(dialog);
            QVERIFY(rename);
            asked << rename->edFileName->text();
            // Questions are answered in order: the first renames, the second skips, the third
            // chooses Skip All. A fourth question would get an empty answer and land on the Skip
            // All branch.
            const QString answer = answers.value(int(asked.size()) - 1);
            if (answer == QLatin1String("rename")) {
                rename->edFileName->setText(QStringLiteral("x2.txt"));
                rename->buRename->click();
            } else if (answer == QLatin1String("skip")) {
                rename->buSkip->click();
            } else {
                rename->buSkipAll->click();
            }
        };
        QStringList folders;
        for (int i = 1; i <= 5; ++i) folders << QStringLiteral("d%1").arg(i);
        NewFromDialog(dupes, folders, target, norvane::kZipIndex, driver, [](norvane::TFrmCustomOpenDialog* add) {
            add->Options->cbStoredDirs->setCurrentIndex(0);  // no paths
        });
        // Three questions: the first x.txt has no clash, and after Skip All the fifth is left out
        // without asking.
        QCOMPARE(asked.size(), 3);
        QCOMPARE(StoredNames(target), (QStringList{QStringLiteral("x.txt"), QStringLiteral("x2.txt")}));
        const QString out = Unpack(target, norvane::kZipIndex);
        QVERIFY(!out.isEmpty());
        // x.txt holds file 1 and the renamed x2.txt holds file 2, so the rename applied to the
        // second file.
        QCOMPARE(Slurp(out + QStringLiteral("/x.txt")), QByteArray("1"));
        QCOMPARE(Slurp(out + QStringLiteral("/x2.txt")), QByteArray("2"));
    }

    // The password button's dialog gives a new ZIP AES entries that only the password opens.
    void zipPasswordFromTheSetPasswordDialog() {
        const QString target = Path(QStringLiteral("secret.zip"));
        Driver driver;
        driver.handler = [&](QDialog* dialog) {
            auto* password = qobject_cast<norvane::TfrmSetPassword*>(dialog);
            QVERIFY(password);
            // Both fields carry the same password so the dialog accepts it.
            password->edPwd->setText(QStringLiteral("s3cret"));
            password->edConfirmPwd->setText(QStringLiteral("s3cret"));
            password->btnOK->click();
        };
        NewFromDialog(src_, {QStringLiteral("a.txt")}, target, norvane::kZipIndex, driver,
                      [](norvane::TFrmCustomOpenDialog* add) {
                          QVERIFY(add->Options->btnPassword->isEnabled());
                          // The click opens the set-password dialog, which NewFromDialog passes on
                          // to the handler set above.
                          add->Options->btnPassword->click();
                      });
        QVERIFY2(driver.outputLines.isEmpty(), qPrintable(driver.outputLines.join(u'\n')));
        const QString listing = ToolOutput(QStringLiteral("7z"), {QStringLiteral("l"), QStringLiteral("-slt"), target});
        // 7z's technical listing must mark the entry encrypted and name an AES method.
        QVERIFY2(listing.contains(QLatin1String("Encrypted = +")) && listing.contains(QLatin1String("AES")),
                 qPrintable(listing));
        // With the wrong password, 7z's test fails.
        QVERIFY(!RunToolQuietly({QStringLiteral("t"), QStringLiteral("-pwrong"), target}));
        // The right password tests cleanly.
        QVERIFY(RunTool(dir_.path(), QStringLiteral("7z"), {QStringLiteral("t"), QStringLiteral("-ps3cret"), target}));
    }
    static bool RunToolQuietly(const QStringList& arguments) {
        QProcess process;
        process.start(QStringLiteral("7z"), arguments);
        // Standard input is closed, so any prompt from 7z meets end of input instead of waiting.
        process.closeWriteChannel();
        return process.waitForFinished(60000) && process.exitCode() == 0;
    }

    // Cancel while adding a large file leaves the archive byte for byte as it was, for both kinds.
    void cancelDuringAdd_data() {
        QTest::addColumn<QString>("archive");
        QTest::newRow("vqz") << QStringLiteral("cancel.vqz");
        QTest::newRow("zip") << QStringLiteral("cancel.zip");
    }
    void cancelDuringAdd() {
        QFETCH(QString, archive);
        const QString big = Path(QStringLiteral("big/big.bin"));
        // A 64 MiB random file is made once and shared by both rows. It hardly compresses, so the
        // add lasts long enough to be cancelled.
        if (!QFileInfo::exists(big)) WriteFile(big, RandomBytes(64 << 20, 7));
        const QString target = Path(archive);
        QVERIFY(MakeArchiveOfSub(target));
        const QByteArray before = Slurp(target);
        Main().OpenAndShowArchive(target);
        QVERIFY(Main().ArchiveIsOpen());
        Driver driver;
        driver.handler = PickAndAdd(Path(QStringLiteral("big")), {QStringLiteral("big.bin")});
        // Cancel is pressed as soon as the progress window appears.
        driver.onProgress = [](norvane::TfrmProgress* progress) { progress->BitBtn1->click(); };
        ModalAnswerer answerer(QMessageBox::Ok);
        Install(answerer, driver);
        Main().AddFilesCommand();
        QCOMPARE(driver.progressShown, 1);
        // The archive is byte for byte what it was before the add began.
        QVERIFY(Slurp(target) == before);
        QCOMPARE(TreeOf(dir_.path()).filter(QStringLiteral(".new-")), QStringList());
    }

    // An archive without write permission is asked about before it is changed: No leaves it as it
    // was, Yes adds to it.
    void readOnlyArchiveIsAskedAbout_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("added");
        QTest::newRow("no") << int(QMessageBox::No) << false;
        QTest::newRow("yes") << int(QMessageBox::Yes) << true;
    }
    void readOnlyArchiveIsAskedAbout() {
        QFETCH(int, answer);
        QFETCH(bool, added);
        const QString target = Path(QStringLiteral("readonly.zip"));
        // A file left read-only by an earlier row gets its owner write bit back before it is
        // removed.
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QFile::remove(target);
        QVERIFY(RunTool(src_, QStringLiteral("zip"), {QStringLiteral("-q"), target, QStringLiteral("sub/deeper/c.txt")}));
        // Now the archive has no write permission for anyone.
        QVERIFY(QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        const QByteArray before = Slurp(target);
        Main().SetPasswordDialog()->ClearPasswords();  // a password an earlier test set stays otherwise
        Main().OpenAndShowArchive(target);
        QVERIFY(Main().ArchiveIsOpen());
        Driver driver;
        driver.handler = PickAndAdd(src_, {QStringLiteral("a.txt")});
        ModalAnswerer answerer{QMessageBox::StandardButton(answer)};
        Install(answerer, driver);
        Main().AddFilesCommand();
        // Exactly one message contains the text of M28, so the question was asked once.
        QCOMPARE(answerer.texts.filter(Msg("M28")).size(), 1);
        // The first message starts with the archive's path.
        QVERIFY(answerer.texts.first().startsWith(target));
        if (added) {
            QVERIFY2(driver.outputLines.isEmpty(), qPrintable(driver.outputLines.join(u'\n')));
            QCOMPARE(StoredNames(target), (QStringList{QStringLiteral("a.txt"), QStringLiteral("sub/deeper/c.txt")}));
            QVERIFY(RunTool(dir_.path(), QStringLiteral("unzip"), {QStringLiteral("-tq"), target}));
        } else {
            // With No, the archive is unchanged.
            QVERIFY(Slurp(target) == before);
        }
        // Neither answer leaves a ".new-" file behind.
        QCOMPARE(TreeOf(dir_.path()).filter(QStringLiteral(".new-")), QStringList());
    }

    // The add jobs that ask with the compact dialog, run as the command line runs them: ".3" for
    // a file or a folder, ".6" for a list file. The dialog proposes the job's name and the archive
    // holds what was named.
    void commandLineJobsWithDialog_data() {
        QTest::addColumn<QString>("job");
        QTest::addColumn<QString>("input");  // "list:" names a list file with these lines
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QStringList>("stored");
        QTest::newRow(".3 folder") << ".3" << "sub" << "sub.vqz"
                                   << QStringList{"sub/", "sub/b.bin", "sub/deeper/", "sub/deeper/c.txt"};
        QTest::newRow(".3 file") << ".3" << "a.txt" << "a.vqz" << QStringList{"a.txt"};
        // As the row shows, a list job's archive is placed in, and named after, the folder of the
        // first listed file; names are stored without paths.
        QTest::newRow(".6 list") << ".6" << "list:sub/b.bin,a.txt" << "sub/sub.vqz" << QStringList{"a.txt", "b.bin"};
    }
    void commandLineJobsWithDialog() {
        QFETCH(QString, job);
        QFETCH(QString, input);
        QFETCH(QString, archive);
        QFETCH(QStringList, stored);
        const QString made = src_ + u'/' + archive;
        QString argument = src_ + u'/' + input;
        if (input.startsWith(QLatin1String("list:"))) {
            argument = Path(QStringLiteral("dialog-job.lst"));
            // mid(5) drops the "list:" prefix, leaving the comma-separated names.
            WriteListFile(argument, src_, input.mid(5));
        }
        Driver driver;
        QString proposed;
        driver.handler = [&](QDialog* dialog) {
            auto* save = qobject_cast<norvane::TfrmSaveArchive*>(dialog);
            QVERIFY(save);
            proposed = save->eArchiveName->text();
            save->btnOK->click();
        };
        ModalAnswerer answerer(QMessageBox::Ok);
        Install(answerer, driver);
        // The job runs in this process, so the save dialog is answered by the driver.
        QVERIFY(Main().ProcessCommandLine({job, argument}));
        // The proposal is the full path from the row.
        QCOMPARE(proposed, made);
        QVERIFY2(driver.outputLines.isEmpty(), qPrintable(driver.outputLines.join(u'\n')));
        const QString out = Path(QStringLiteral("dialog-job-out"));
        QDir(out).removeRecursively();
        QVERIFY(ExtractWithOurReader(made, out));
        QStringList expected = stored;
        expected.sort();
        QCOMPARE(TreeOf(out), expected);
        for (const QString& name : stored)
            if (!name.endsWith(u'/')) QCOMPARE(Slurp(out + u'/' + name), Slurp(src_ + u'/' + (name == "b.bin" ? "sub/b.bin" : name)));
        // Removed so that later tests see src without it.
        QVERIFY(QFile::remove(made));
    }

    // Mail that cannot be started says so in the output window; the archive is still made.
    void mailThatCannotStartIsReported() {
        const QString bin = Path(QStringLiteral("nomail"));
        WriteFile(bin + QStringLiteral("/xdg-email"), "#!/bin/sh\nexit 3\n");
        QFile::setPermissions(bin + QStringLiteral("/xdg-email"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        const QByteArray path = qgetenv("PATH");
        // Prepended to PATH so this script is found before any installed xdg-email.
        qputenv("PATH", QFile::encodeName(bin) + ':' + path);
        Main().OutputWindow()->Clear();
        const QString file = Path(QStringLiteral("mail/note.txt"));
        WriteFile(file, "note");
        // Job .12 makes the archive and then hands it to mail.
        CommandLineAdd::Run(Main(), Main().AddState(), QStringLiteral(".12"), file);
        // PATH is restored right after the job, before any check can return early.
        qputenv("PATH", path);
        QVERIFY(QFileInfo::exists(Path(QStringLiteral("mail/note.vqz"))));
        const QString lines = Main().OutputWindow()->Memo1->toPlainText();
        // The output window's report names the archive that could not be mailed.
        QVERIFY2(lines.contains(Path(QStringLiteral("mail/note.vqz"))), qPrintable(lines));
    }

    // The command-line add jobs in a subprocess, as the file manager starts them: the archive's
    // name, its format and its contents; mail jobs hand the archive to xdg-email.
    void commandLineJobs_data() {
        QTest::addColumn<QString>("job");
        QTest::addColumn<QString>("input");     // "list:" names a list file with these lines
        QTest::addColumn<QString>("archive");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<bool>("mailed");
        const QStringList tree{QStringLiteral("sub/"), QStringLiteral("sub/b.bin"), QStringLiteral("sub/deeper/"),
                               QStringLiteral("sub/deeper/c.txt")};
        QTest::newRow(".11 folder") << ".11" << "src/sub" << "src/sub.vqz" << tree << false;
        QTest::newRow(".4 file") << ".4" << "src/a.txt" << "src/a.zip" << QStringList{"a.txt"} << false;
        QTest::newRow(".5 file, mailed") << ".5" << "src/ro.txt" << "src/ro.zip" << QStringList{"ro.txt"} << true;
        QTest::newRow(".12 folder, mailed") << ".12" << "src/sub" << "src/sub.vqz" << tree << true;
        QTest::newRow(".7 list") << ".7" << "list:src/a.txt,src/ro.txt" << "src/src.zip"
                                 << QStringList{"a.txt", "ro.txt"} << false;
        QTest::newRow(".13 list") << ".13" << "list:src/sub/b.bin,src/a.txt" << "src/sub/sub.vqz"
                                  << QStringList{"a.txt", "b.bin"} << false;
        QTest::newRow(".8 list, mailed") << ".8" << "list:src/a.txt" << "src/src.zip" << QStringList{"a.txt"} << true;
        QTest::newRow(".14 list, mailed") << ".14" << "list:src/ro.txt" << "src/src.vqz" << QStringList{"ro.txt"} << true;
    }
    void commandLineJobs() {
        QFETCH(QString, job);
        QFETCH(QString, input);
        QFETCH(QString, archive);
        QFETCH(QStringList, stored);
        QFETCH(bool, mailed);
        const QString work = Path(QStringLiteral("job"));
        // A fresh working folder for each row.
        QDir(work).removeRecursively();
        QVERIFY(QDir().mkpath(work));
        // cp -a keeps times and permissions, so the copy's files still carry kFileTime and ro.txt
        // stays read-only.
        QVERIFY(RunTool(dir_.path(), QStringLiteral("cp"), {QStringLiteral("-a"), src_, work + QStringLiteral("/src")}));
        QString argument = work + u'/' + input;
        if (input.startsWith(QLatin1String("list:"))) {
            argument = work + QStringLiteral("/files.lst");
            WriteListFile(argument, work, input.mid(5));
        }
        const QString mailLog = work + QStringLiteral("/mail.log");
        const QString bin = work + QStringLiteral("/bin");
        // This xdg-email writes each argument on its own line to the file named by MAIL_LOG.
        WriteFile(bin + QStringLiteral("/xdg-email"), "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$MAIL_LOG\"\n");
        QFile::setPermissions(bin + QStringLiteral("/xdg-email"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);

        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), bin + u':' + environment.value(QStringLiteral("PATH")));
        environment.insert(QStringLiteral("MAIL_LOG"), mailLog);
        // The offscreen platform lets the subprocess run its windows without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QTemporaryDir config;
        // An empty configuration folder of its own, so the subprocess starts from default
        // settings.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(NORVANE_BIN_DIR "/norvane"), {job, argument});
        QVERIFY(program.waitForFinished(60000));
        // The job must exit with code 0.
        QCOMPARE(program.exitCode(), 0);

        const QString made = work + u'/' + archive;
        QVERIFY2(QFileInfo::exists(made), qPrintable(TreeOf(work).join(u' ')));
        if (archive.endsWith(QLatin1String(".zip")))
            QVERIFY(RunTool(work, QStringLiteral("unzip"), {QStringLiteral("-tq"), made}));
        const QString out = work + QStringLiteral("/out");
        QVERIFY(ExtractWithOurReader(made, out));
        QStringList expected = stored;
        expected.sort();
        QCOMPARE(TreeOf(out), expected);
        for (const QString& name : stored)
            if (!name.endsWith(u'/'))
                QCOMPARE(QFileInfo(out + u'/' + name).lastModified(), kFileTime);
        if (mailed) {
            const QStringList arguments = QString::fromUtf8(Slurp(mailLog)).split(u'\n', Qt::SkipEmptyParts);
            // The mail tool must have been given --attach and the archive's full path.
            QVERIFY2(arguments.contains(QStringLiteral("--attach")) && arguments.contains(made),
                     qPrintable(arguments.join(u' ')));
        } else {
            // Jobs that do not mail never run xdg-email, so no log exists.
            QVERIFY(!QFileInfo::exists(mailLog));
        }
    }
};

// Builds the test's main function for this class.
NORVANE_TEST_MAIN(FlowsAddTest)
#include "flows_add_test.moc"
