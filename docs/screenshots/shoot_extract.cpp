// Takes the screenshots of the extract half under docs/screenshots: the extract dialog, the
// overwrite question, the password question and the output window after a test of a damaged
// archive, each as the window's own commands show it, in the language the settings store names.
// Built as gui_extract_screenshots and run by make.sh under Xvfb.
#include "core/main_window.h"
#include "core/program.h"
#include "dialogs/extract_dialog.h"
#include "dialogs/output_window.h"
#include "dialogs/overwrite_dialog.h"
#include "dialogs/password_prompt.h"
#include "dialogs/settings_store.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <cstdio>

namespace {

QString g_outputFolder, g_suffix;
int g_failures = 0;
QSet<QString> g_taken;

// Lets `widget` lay out and paint, and saves it once as NAME-SUFFIX.png.
void Shoot(QWidget* widget, const char* name) {
    if (g_taken.contains(QLatin1String(name))) return;
    g_taken.insert(QLatin1String(name));
    widget->raise();
    QTest::qWait(500);
    const QString path = g_outputFolder + u'/' + QLatin1String(name) + u'-' + g_suffix + QStringLiteral(".png");
    const bool saved = widget->grab().save(path);
    if (!saved) ++g_failures;
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
}

// A copy of `zip` with bytes in the middle of its data changed, so that a test finds errors.
QString DamagedCopy(const QString& zip, const QString& target) {
    QFile in(zip);
    if (!in.open(QIODevice::ReadOnly)) return QString();
    QByteArray bytes = in.readAll();
    for (qsizetype i = bytes.size() / 3; i < bytes.size() / 3 + 64; ++i) bytes[i] = char(bytes[i] ^ 0x5a);
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) return QString();
    return target;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 7) {
        std::fprintf(stderr,
                     "usage: gui_extract_screenshots LANGUAGE(0|1) SUFFIX ZIP ENCRYPTED-ZIP PASSWORD OUTPUT-FOLDER\n");
        return 2;
    }
    norvane::MarkFirstStartDone();
    norvane::WriteSettingString(QStringLiteral("Miscellaneous"), QStringLiteral("Language"), args[1]);
    InitApplication(app);
    g_suffix = args[2];
    const QString zip = args[3], secret = args[4], password = args[5];
    g_outputFolder = args[6];
    const QString work = zip.left(zip.lastIndexOf(u'/')) + QStringLiteral("/extract-") + g_suffix;
    QDir(work).removeRecursively();
    QDir().mkpath(work + QStringLiteral("/out"));
    // A file the extraction meets, so that the overwrite question comes up.
    QFile mine(work + QStringLiteral("/out/README.txt"));
    if (mine.open(QIODevice::WriteOnly)) mine.write("my own notes\n");
    mine.close();

    ProgramWindows windows = CreateProgramWindows();
    TfrmMain& window = *windows.main;
    window.resize(900, 560);
    window.show();
    QTest::qWait(300);

    // Answers every modal window the commands open, taking each kind once.
    QString destination;
    bool takeOutput = false;
    QPointer<QWidget> answered;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == answered) return;
        // The progress window runs its job and is left alone.
        if (modal->inherits("norvane::TfrmProgress")) return;
        // A dialog shown again (one overwrite question per file) is answered again once closed.
        answered = modal;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            QObject::connect(dialog, &QDialog::finished, &app, [&] { answered = nullptr; }, Qt::SingleShotConnection);
        if (auto* extract = qobject_cast<norvane::TfrmExtract*>(modal)) {
            Shoot(extract, "extract");
            extract->EExtractTo->setText(destination);
            extract->rbAsk->setChecked(true);
            extract->BitBtn1->click();
        } else if (auto* overwrite = qobject_cast<norvane::TfrmOverWrite*>(modal)) {
            Shoot(overwrite, "overwrite");
            overwrite->btnNo->click();
        } else if (auto* prompt = qobject_cast<norvane::TfrmGetPassword*>(modal)) {
            prompt->Edit1->setText(password);
            Shoot(prompt, "password-prompt");
            prompt->btnOK->click();
        } else if (auto* output = qobject_cast<norvane::TfrmViewOutput*>(modal)) {
            if (takeOutput) Shoot(output, "test-output");
            output->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            std::printf("message: %s\n", qPrintable(box->text()));
            QAbstractButton* button = box->defaultButton();
            if (!button && !box->buttons().isEmpty()) button = box->buttons().first();
            if (button) QTimer::singleShot(0, button, [button] { button->click(); });
        }
    });
    poll.start(20);

    destination = work + QStringLiteral("/out");
    window.OpenAndShowArchive(zip);
    window.ExtractToCommand();

    destination = work + QStringLiteral("/secret");
    window.OpenAndShowArchive(secret);
    window.ExtractToCommand();

    const QString damaged = DamagedCopy(zip, work + QStringLiteral("/damaged.zip"));
    takeOutput = true;
    window.OpenAndShowArchive(damaged);
    window.TestCommand();

    for (const char* name : {"extract", "overwrite", "password-prompt", "test-output"})
        if (!g_taken.contains(QLatin1String(name))) {
            ++g_failures;
            std::printf("no %s window came up\n", name);
        }
    poll.stop();
    windows.main.reset();
    QDir(work).removeRecursively();
    return g_failures == 0 ? 0 : 1;
}
