// The Tools dialogs driven through their buttons on real files, judged by the outside tools:
// a ZIP with its directory cut off repaired (unzip -t, the summary line), a file encoded into
// UU volumes (uudeview, the volume size, the Ignore answer to the overwrite question) and a ZIP
// converted to tar (tar, the log lines).
#include "dialogs/arc_to_arc_dialog.h"
#include "dialogs/fix_zip_dialog.h"
#include "dialogs/message_catalogue.h"
#include "dialogs/output_window.h"
#include "dialogs/uuencode_dialog.h"
#include "dialogs_test_support.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace norvane;

namespace {

// Runs the command through sh, waits up to two minutes and returns its exit code, or -1 when the
// process did not exit normally. When out is given, stdout is decoded with the local 8-bit codec.
int Run(const QString& command, QString* out = nullptr) {
    QProcess p;
    p.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    p.waitForFinished(120000);
    if (out) *out = QString::fromLocal8Bit(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The same seed always gives the same bytes, so a failure can be repeated. Each step is a linear
// congruential update, and the byte kept is bits 16 to 23 of the state: seed 1 becomes 1103527590,
// which shifted right by 16 gives 16838, whose low byte is 198.
QByteArray Pseudo(int size, unsigned seed) {
    QByteArray data(size, 0);
    for (int i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        data[i] = char(seed >> 16);
    }
    return data;
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Returns an empty array for an unreadable file, so missing output compares unequal to real data.
QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Presses `button` of the next message box that opens (the question of a running job).
void AnswerNextBox(QMessageBox::StandardButton button, int* asked) {
    // Polls every 20 ms until a message box is the active modal widget, then counts it and clicks
    // the button. It must be armed before the call that opens the box, because that call blocks in
    // the box's event loop, which then runs this timer.
    QTimer::singleShot(20, [button, asked] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return AnswerNextBox(button, asked);
        ++*asked;
        box->button(button)->click();
    });
}

QStringList Lines(TfrmViewOutput& output) { return output.Memo1->toPlainText().split(QLatin1Char('\n')); }

}  // namespace

class ToolsDialogsTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // All tests share one temporary folder that lives as long as the test object, so later tests
    // can use the good.zip built in initTestCase.
    QString Path(const QString& name) const { return dir_.filePath(name); }

private slots:
    void initTestCase() {
        // English messages let the log lines below be compared with fixed English text.
        SetMessageLanguageFile(QStringLiteral(NORVANE_SOURCE_DIR "/app/lang/English.lng"));
        QDir(dir_.path()).mkdir(QStringLiteral("src"));
        Write(Path("src/a.txt"), QByteArray("hello, tools\n").repeated(500));
        // 70000 pseudo-random bytes barely compress, unlike the repeated text in a.txt.
        Write(Path("src/b.bin"), Pseudo(70000, 1));
        Write(Path("src/c.txt"), QByteArray("third entry\n"));
        // -X leaves out extra file attributes, and the archive is built from inside src, so
        // entries carry bare names.
        QCOMPARE(Run(QStringLiteral("cd '%1/src' && zip -q -X ../good.zip a.txt b.bin c.txt").arg(dir_.path())), 0);
    }

    void repairRebuildsAZipWithoutItsDirectory() {
        // Cut the file where its central directory begins (the end record's offset field).
        const QByteArray whole = Read(Path("good.zip"));
        // lastIndexOf finds the final end record signature. Bytes 16 to 19 after it hold the
        // central directory's offset, read little-endian.
        const int end = whole.lastIndexOf(QByteArray("PK\x05\x06", 4));
        QVERIFY(end > 0);
        const quint32 directory = quint8(whole[end + 16]) | quint8(whole[end + 17]) << 8 |
                                  quint8(whole[end + 18]) << 16 | quint32(quint8(whole[end + 19])) << 24;
        // Keeping only the bytes before that offset leaves the local entries with their data and
        // drops the directory and the end record.
        Write(Path("cut.zip"), whole.left(int(directory)));

        TfrmViewOutput output;
        TfrmFixZipArc dialog(nullptr, &output, Path("cut.zip"));
        // The proposed output name adds _fixed before the extension.
        QCOMPARE(dialog.Edit2->text(), Path("cut_fixed.zip"));
        QVERIFY(dialog.btnOK->isEnabled());
        dialog.btnOK->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        QString listing;
        QCOMPARE(Run(QStringLiteral("unzip -t '%1'").arg(Path("cut_fixed.zip")), &listing), 0);
        for (const char* name : {"a.txt", "b.bin", "c.txt"}) QVERIFY2(listing.contains(QLatin1String(name)), name);
        const QStringList lines = Lines(output);
        QVERIFY(lines.contains(QStringLiteral("a.txt\t OK")));
        // The summary line counts entries found and entries recovered.
        QCOMPARE(lines.last(), QStringLiteral("3 entries found, 3 recovered."));

        // The same name in other letters is refused and nothing is written.
        dialog.Edit1->setText(Path("cut.zip"));
        dialog.Edit2->setText(Path("CUT.ZIP"));
        int asked = 0;
        AnswerNextBox(QMessageBox::Ok, &asked);
        // Names that differ only in case count as the same file, so Repair refuses, shows one box
        // and returns false.
        QVERIFY(!dialog.Repair());
        QCOMPARE(asked, 1);
        QVERIFY(!QFile::exists(Path("CUT.ZIP")));
    }

    void encodeWritesVolumesAndIgnoreReplacesTheRest() {
        const QByteArray data = Pseudo(250000, 7);
        Write(Path("big.bin"), data);
        TfrmViewOutput output;
        TfrmUUEncode dialog(nullptr, &output);
        // Prepare with an empty name starts from blank fields; called later with a path, it fills
        // the input.
        dialog.Prepare(QString());
        dialog.EncodeEdit1->setText(Path("big.bin"));
        dialog.EncodeEdit2->setText(Path("big.uue"));
        dialog.XXencodeItem->click();
        // Switching the encoding changes the output extension, both ways.
        QCOMPARE(dialog.EncodeEdit2->text(), Path("big.xxe"));
        dialog.UUencodeItem->click();
        QCOMPARE(dialog.EncodeEdit2->text(), Path("big.uue"));
        dialog.ComboBox1->setCurrentIndex(1);  // 100K
        dialog.EncodeBitBtnOK->click();

        const QStringList volumes = QDir(dir_.path()).entryList({QStringLiteral("big.0*")}, QDir::Files, QDir::Name);
        // 250000 bytes in standard UU lines, 45 input bytes per 62 output bytes, make about 344
        // thousand bytes. At 102400 bytes per volume that needs four volumes.
        QVERIFY2(volumes.size() >= 4, qPrintable(volumes.join(QLatin1Char(' '))));
        for (const QString& v : volumes) QVERIFY(QFileInfo(Path(v)).size() <= 100 * 1024);
        // uudeview joins all the volumes into uv, and the decoded file must equal the original
        // bytes.
        QCOMPARE(Run(QStringLiteral("mkdir -p '%1/uv' && uudeview -i -q -p '%1/uv' '%1'/big.0*").arg(dir_.path())), 0);
        QCOMPARE(Read(Path("uv/big.bin")), data);

        // Again over the volumes: Ignore on the first question replaces every volume unasked.
        const QDateTime before = QFileInfo(Path(volumes.last())).lastModified();
        // File times may have one-second resolution, so waiting over a second lets a rewritten
        // volume show a later time.
        QTest::qWait(1100);
        dialog.Prepare(Path("big.bin"));
        dialog.EncodeEdit2->setText(Path("big.uue"));
        dialog.ComboBox1->setCurrentIndex(1);
        int asked = 0;
        // Ignore on the first overwrite question covers every remaining volume: exactly one
        // question is asked, and the last volume is still rewritten.
        AnswerNextBox(QMessageBox::Ignore, &asked);
        dialog.EncodeBitBtnOK->click();
        QCOMPARE(asked, 1);
        QVERIFY(QFileInfo(Path(volumes.last())).lastModified() > before);
    }

    void convertZipToTarLogsEachStep() {
        TfrmViewOutput output;
        TfrmArcToArc dialog(nullptr, &output);
        // OK starts disabled while both names are empty.
        QVERIFY(!dialog.btnOK->isEnabled());
        dialog.Edit1->setText(Path("good.zip"));
        dialog.Edit2->setText(Path("good.ZIP"));
        int asked = 0;
        AnswerNextBox(QMessageBox::Ok, &asked);
        QVERIFY(!dialog.Convert());  // same name, other letters
        QCOMPARE(asked, 1);

        dialog.Edit2->setText(Path("good.tar.gz"));
        dialog.CBArcType->setCurrentIndex(3);  // Zip: a small ".tar.gz" keeps its ".tar"
        QCOMPARE(dialog.Edit2->text(), Path("good.tar.ZIP"));
        dialog.Edit2->setText(Path("good.TAR.GZ"));
        dialog.CBArcType->setCurrentIndex(1);  // Cabinet: no integrity test; capitals lose both parts
        QCOMPARE(dialog.Edit2->text(), Path("good.CAB"));
        QVERIFY(!dialog.CheckBox1->isEnabled());
        dialog.CBArcType->setCurrentIndex(4);  // Tar
        QCOMPARE(dialog.Edit2->text(), Path("good.TAR"));
        // Tar enables the integrity-test box again, and it comes back checked.
        QVERIFY(dialog.CheckBox1->isEnabled() && dialog.CheckBox1->isChecked());
        dialog.btnOK->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        // The system tar judges the output, and each extracted file must equal its source byte for
        // byte.
        QCOMPARE(Run(QStringLiteral("mkdir -p '%1/t' && tar -xf '%1/good.TAR' -C '%1/t'").arg(dir_.path())), 0);
        for (const char* name : {"a.txt", "b.bin", "c.txt"})
            QCOMPARE(Read(Path(QStringLiteral("t/") + QLatin1String(name))), Read(Path(QStringLiteral("src/") + QLatin1String(name))));
        const QStringList lines = Lines(output);
        // The first log line starts with the M61 message text followed by " --> ".
        QVERIFY2(lines.first().startsWith(GetMessageText(QStringLiteral("M61")) + QStringLiteral(" --> ")),
                 qPrintable(lines.join(QLatin1Char('|'))));
        QVERIFY(lines.contains(QStringLiteral("(2) b.bin ...OK")));
        // Every file has its numbered line, and the converter's phase lines fall between them in
        // the order they happened, however quickly the job ran.
        const QStringList adding = lines.filter(QStringLiteral(") Adding: "));
        QCOMPARE(adding.size(), 3);
        for (int i = 0; i < adding.size(); ++i) QVERIFY(adding[i].startsWith(QStringLiteral("(%1) ").arg(i + 1)));
        // The test phase line must follow the last adding line and precede the first per-file
        // result, so the log keeps the order of the phases.
        const int testing = lines.indexOf(GetMessageText(QStringLiteral("M71")) + QStringLiteral(" --> ") + Path("good.TAR"));
        QVERIFY2(testing > lines.indexOf(adding.last()), qPrintable(lines.join(QLatin1Char('|'))));
        QVERIFY(testing < lines.indexOf(QStringLiteral("(1) a.txt ...OK")));
        QVERIFY(lines.contains(QStringLiteral("--> Done <--")));
        QVERIFY(lines.filter(QStringLiteral("FAILED")).isEmpty());
    }
};

NORVANE_DIALOGS_TEST_MAIN(ToolsDialogsTest)
#include "dialogs_tools_test.moc"
