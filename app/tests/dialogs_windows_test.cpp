// The comment window (own-format editor and engine ZIP comments), the progress window's elapsed
// time and Cancel, and the output window.
#include "flows/comment_flow.h"
#include "session/archive_session.h"
#include "dialogs/comment_dialog.h"
#include "dialogs/message_catalogue.h"
#include "dialogs/output_window.h"
#include "dialogs/progress_window.h"
#include "dialogs_test_support.h"

#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QPushButton>
#include <QTimer>

using namespace norvane;

namespace {

// An archive comment as the engine would keep it.
struct FakeCommentAccess : TArchiveCommentAccess {
    // ReadComment hands back these bytes. WriteComment replaces them only while writable is true,
    // so a failed write leaves the previous comment in place.
    QByteArray stored;
    // Set to false to make every WriteComment fail. The attempt is still counted in writes, which
    // lets a test tell a refused write from no write at all.
    bool writable = true;
    // Counts each WriteComment call, failed or not, so a test can prove that Close or a refused
    // save wrote nothing more.
    int writes = 0;
    // Counts Cancel calls. Closing the window without saving is expected to raise this by one.
    int cancels = 0;
    // Always returns a value, even an empty array, so the window sees an archive without a comment
    // rather than an unreadable one.
    std::optional<QByteArray> ReadComment() override { return stored; }
    bool WriteComment(const QByteArray &comment) override {
        ++writes;
        if (!writable) return false;
        stored = comment;
        return true;
    }
    void Cancel() override { ++cancels; }
};

// Runs a reference tool; its standard output, or nothing when it failed.
std::optional<QByteArray> RunTool(const QString &program, const QStringList &arguments,
                                  const QByteArray &input = {}) {
    // The input is buffered before the tool is running. Closing the write channel then sends end
    // of input, which a tool reading standard input, such as zip -z reading a comment, needs
    // before it finishes.
    QProcess process;
    process.start(program, arguments);
    process.write(input);
    process.closeWriteChannel();
    // A timeout after 30 seconds and a nonzero exit code both give nullopt, so
    // QVERIFY(RunTool(...)) fails on either.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) return std::nullopt;
    return process.readAllStandardOutput();
}

// Shows `dialog` modally and presses `button` once it is up.
int RunAndPress(QDialog &dialog, QPushButton *button, std::function<void()> beforePress = {}) {
    // A zero-delay shot with the dialog as context runs only after exec() below has entered its
    // event loop, so the dialog is already shown when the lambda checks and clicks it.
    QTimer::singleShot(0, &dialog, [&dialog, button, beforePress] {
        QVERIFY(dialog.isVisible());
        // Lets a test read or change the dialog's contents while it is up, before the closing
        // click.
        if (beforePress) beforePress();
        button->click();
    });
    // Blocks until the click closes the dialog, then returns its result code, Accepted or
    // Rejected.
    return dialog.exec();
}

}  // namespace

class WindowsTest : public QObject {
    Q_OBJECT
private slots:
    // Every text check in these tests compares with strings from this language file, so it is
    // loaded once before any test runs.
    void initTestCase() { SetMessageLanguageFile(QStringLiteral(NORVANE_SOURCE_DIR "/app/lang/Chinese.lng")); }

    // Without a comment access the window only edits text: Save accepts and leaves the text for
    // the caller, and nothing is written anywhere.
    void ownFormatCommentIsOnlyEdited() {
        TfrmComment window;
        window.meComment->setPlainText(QStringLiteral("old comment"));
        QCOMPARE(RunAndPress(window, window.bbSave), int(QDialog::Accepted));
        QCOMPARE(window.meComment->toPlainText(), QStringLiteral("old comment"));
        QCOMPARE(window.windowTitle(), QStringLiteral("注释"));
        QCOMPARE(window.bbClose->text(), QStringLiteral("关闭(&C)"));

        // Clear empties the editor before Save is pressed, and the empty text survives the accept.
        QCOMPARE(RunAndPress(window, window.bbSave, [&] { window.bbClear->click(); }), int(QDialog::Accepted));
        QVERIFY(window.meComment->toPlainText().isEmpty());

        window.meComment->setPlainText(QStringLiteral("kept"));
        // Close ends the dialog as Rejected.
        QCOMPARE(RunAndPress(window, window.bbClose), int(QDialog::Rejected));
        // Close is the default button, so Enter in the dialog presses Close rather than Save.
        QVERIFY(window.bbClose->isDefault());
    }

    void engineCommentIsReadAndWritten() {
        // The window takes ownership of the fake. The reference keeps access to the same object
        // for the checks, and it stays valid because the window is destroyed before owned's former
        // contents could be.
        auto owned = std::make_unique<FakeCommentAccess>();
        FakeCommentAccess &access = *owned;
        // The stored bytes are not UTF-8; the check inside the first RunAndPress shows the window
        // turns them into readable text.
        access.stored = QByteArray("\xD6\xD0\xCE\xC4 note");  // GBK, as older archives hold it
        TfrmComment window;
        window.SetCommentAccess(std::move(owned));
        QCOMPARE(RunAndPress(window, window.bbSave, [&] {
                     QCOMPARE(window.meComment->toPlainText(), QStringLiteral("中文 note"));
                     window.meComment->setPlainText(QStringLiteral("新的 comment"));
                 }),
                 int(QDialog::Accepted));
        // A save writes the edited text as UTF-8 bytes, not in the encoding the old comment was
        // read in.
        QCOMPARE(access.stored, QStringLiteral("新的 comment").toUtf8());

        // Clear then Save writes an empty comment.
        QCOMPARE(RunAndPress(window, window.bbSave, [&] { window.bbClear->click(); }), int(QDialog::Accepted));
        // Clearing stores an empty comment, which is a real write, not a skipped one.
        QCOMPARE(access.stored, QByteArray());
        // One write for each of the two saves so far.
        QCOMPARE(access.writes, 2);

        // A ZIP archive without a comment opens with an empty text; Close writes nothing.
        window.meComment->clear();
        QCOMPARE(RunAndPress(window, window.bbClose, [&] { QVERIFY(window.meComment->toPlainText().isEmpty()); }),
                 int(QDialog::Rejected));
        // The write count is unchanged, so Close wrote nothing.
        QCOMPARE(access.writes, 2);
        // Close instead calls Cancel on the access once.
        QCOMPARE(access.cancels, 1);
    }

    // A real ZIP archive made and judged by zip/unzip, commented through its session (the engine).
    void zipCommentThroughTheEngine() {
        // The test needs both reference tools on PATH; without them it is skipped rather than
        // failed.
        if (QStandardPaths::findExecutable(QStringLiteral("zip")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
            QSKIP("zip and unzip are needed");
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("a.zip"));
        QFile entry(dir.filePath(QStringLiteral("f.txt")));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("payload\n");
        entry.close();
        // -q is quiet and -j drops folder paths, so the entry is stored as f.txt, the name unzip
        // -p asks for at the end.
        QVERIFY(RunTool(QStringLiteral("zip"), {QStringLiteral("-qj"), archive, entry.fileName()}));
        // zip -z reads the archive comment from standard input, which RunTool supplies.
        QVERIFY(RunTool(QStringLiteral("zip"), {QStringLiteral("-qz"), archive}, "old comment\n"));

        TfrmComment window;
        const auto session = norvane::session::MakeSession(QFile::encodeName(archive).toStdString());
        // From here the window reads and writes the comment through the real archive session
        // instead of a fake.
        window.SetCommentAccess(MakeSessionCommentAccess(*session, &window));
        QCOMPARE(RunAndPress(window, window.bbSave, [&] {
                     // zip stored the comment with the trailing newline it was given, so the text
                     // is trimmed before comparing.
                     QCOMPARE(window.meComment->toPlainText().trimmed(), QStringLiteral("old comment"));
                     window.meComment->setPlainText(QStringLiteral("新的注释 new"));
                 }),
                 int(QDialog::Accepted));
        // unzip -z prints the archive comment.
        const std::optional<QByteArray> listed = RunTool(QStringLiteral("unzip"), {QStringLiteral("-z"), archive});
        QVERIFY(listed);
        // The comment must be stored as UTF-8 bytes. On failure the whole listing is printed.
        QVERIFY2(listed->contains(QStringLiteral("新的注释 new").toUtf8()), listed->constData());
        // unzip -tq checks every entry, so rewriting the comment must not have damaged the
        // archive's structure.
        QVERIFY(RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}));

        // Clear then Save removes it; the entry is still intact.
        window.meComment->clear();
        // Clear runs inside the dialog before Save, so the session writes an empty comment.
        QCOMPARE(RunAndPress(window, window.bbSave, [&] { window.bbClear->click(); }), int(QDialog::Accepted));
        const std::optional<QByteArray> cleared = RunTool(QStringLiteral("unzip"), {QStringLiteral("-z"), archive});
        QVERIFY(cleared);
        // The new comment text is gone from unzip's listing.
        QVERIFY(!cleared->contains("new"));
        // unzip -p prints the entry's bytes, which must still be exactly what zip stored.
        QCOMPARE(RunTool(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, QStringLiteral("f.txt")}),
                 std::optional<QByteArray>("payload\n"));
    }

    // With writable false, the fake refuses the write, and the window must warn and stay open
    // instead of accepting.
    void failedCommentWriteIsNotReportedAsSaved() {
        auto owned = std::make_unique<FakeCommentAccess>();
        FakeCommentAccess &access = *owned;
        access.writable = false;
        TfrmComment window;
        window.SetCommentAccess(std::move(owned));
        bool warned = false;
        // The outer shot runs once exec() is up. It queues the inner shot before pressing Save,
        // and the inner shot then runs inside the warning's own modal loop.
        QTimer::singleShot(0, &window, [&] {
            // The warning is modal: answer it, then give up with Close.
            QTimer::singleShot(0, &window, [&] {
                // While the warning is up, it is the active modal widget.
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                QVERIFY(box);
                // The warning's text must be message M272 of the loaded language file.
                warned = box->text() == GetMessageText(QStringLiteral("M272"));
                box->accept();
                // After the warning the comment window is still shown, so the failed save did not
                // accept it.
                QVERIFY(window.isVisible());
                window.bbClose->click();
            });
            window.bbSave->click();
        });
        // The result is Rejected because Close, not Save, ended the dialog.
        QCOMPARE(window.exec(), int(QDialog::Rejected));
        QVERIFY(warned);
        // Exactly one write was attempted; the window did not retry.
        QCOMPARE(access.writes, 1);
    }

    void elapsedTimeFormat_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "已用时间  00:00:00";
        // 59999 ms shows as 59 seconds, so partial seconds are dropped, not rounded up.
        QTest::newRow("rounds down") << qint64(59999) << "已用时间  00:00:59";
        // 3725000 ms is 3725 s, that is 1 h 2 min 5 s.
        QTest::newRow("3725 s") << qint64(3725000) << "已用时间  01:02:05";
        QTest::newRow("99 hours") << qint64(359999000) << "已用时间  99:59:59";
        // The hours field grows past two digits instead of wrapping: 360000000 ms is 100 hours.
        QTest::newRow("100 hours") << qint64(360000000) << "已用时间  100:00:00";
    }

    void elapsedTimeFormat() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(TfrmProgress::FormatElapsed(ms), text);
    }

    void progressShowsElapsedTimeAndCancels() {
        QWidget mainWindow;
        TfrmProgress progress(&mainWindow);
        // A fake clock in milliseconds, so elapsed time is moved by hand instead of waiting.
        qint64 now = 1000000;
        // TickSource replaces the window's clock; the elapsed time is measured from the value it
        // gave when the window was shown.
        progress.TickSource = [&now] { return now; };
        int cancels = 0;
        progress.OnCancel = [&cancels] { ++cancels; };
        QVERIFY(progress.windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(progress.BitBtn1->text(), QStringLiteral("取  消(&C)"));

        progress.show();
        // Right after show, the label holds its starting text, written with a different separator
        // from FormatElapsed's form; the first tick replaces it.
        QCOMPARE(progress.Label2->text(), QStringLiteral("已用时间：00:00:00"));
        QVERIFY(progress.Timer1->isActive());
        QCOMPARE(progress.Timer1->interval(), 1000);
        now += 3725000;
        // Emitting timeout directly runs one tick without a real second passing. 3725 s advanced
        // shows 01:02:05.
        QVERIFY(QMetaObject::invokeMethod(progress.Timer1, "timeout"));  // one tick
        QCOMPARE(progress.Label2->text(), QStringLiteral("已用时间  01:02:05"));

        // A percent above 100 leaves the bar at its maximum of 100.
        progress.SetPercent(140);
        QCOMPARE(progress.ProgressBar1->value(), 100);
        // Cancel calls OnCancel, hides the window and stops the timer.
        progress.BitBtn1->click();
        QCOMPARE(cancels, 1);
        QVERIFY(progress.isHidden());
        QVERIFY(!progress.Timer1->isActive());

        progress.show();  // a new run starts from zero; Escape cancels as well
        QCOMPARE(progress.Label2->text(), QStringLiteral("已用时间：00:00:00"));
        // Escape takes the same path as the button: OnCancel runs a second time and the window
        // hides.
        QTest::keyClick(&progress, Qt::Key_Escape);
        QCOMPARE(cancels, 2);
        QVERIFY(progress.isHidden());
    }

    void progressCancelFollowsTheLanguage() {
        // The language is switched before the window is built, since the button text is checked
        // right after construction.
        SetMessageLanguageFile(QStringLiteral(NORVANE_SOURCE_DIR "/app/lang/English.lng"));
        TfrmProgress progress;
        QCOMPARE(progress.BitBtn1->text(), QStringLiteral("&Cancel"));
        // Chinese is restored so the tests that follow still see their expected strings.
        SetMessageLanguageFile(QStringLiteral(NORVANE_SOURCE_DIR "/app/lang/Chinese.lng"));
    }

    void outputWindowHidesAndKeepsItsText() {
        TfrmViewOutput output;
        // A new output window holds no lines.
        QVERIFY(!output.HasLines());
        output.AppendLine(QStringLiteral("(1) 压缩：a.txt"));
        output.AppendLine(QStringLiteral("(2) 压缩：b.txt"));
        QVERIFY(output.HasLines());
        output.show();
        QCOMPARE(output.windowTitle(), QStringLiteral("最后一次任务的输出"));
        QVERIFY(output.windowFlags() & Qt::WindowStaysOnTopHint);
        // Close only hides the window; the text stays for the next time it is shown.
        output.btnClose->click();
        QVERIFY(output.isHidden());
        // The lines are joined by newlines, with no trailing newline.
        QCOMPARE(output.Memo1->toPlainText(), QStringLiteral("(1) 压缩：a.txt\n(2) 压缩：b.txt"));
        // Clear empties the text, and HasLines reports that.
        output.Clear();
        QVERIFY(!output.HasLines());
    }
};

// Builds the test's main function for this class.
NORVANE_DIALOGS_TEST_MAIN(WindowsTest)
#include "dialogs_windows_test.moc"
