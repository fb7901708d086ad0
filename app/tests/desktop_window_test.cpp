// The desktop commands through the window: the six file operations on an open ZIP archive (with
// their questions answered as a user would), and the associations: the start-up claim, the
// association dialog and the settings page, in temporary XDG folders.
#include "core/main_window.h"
#include "core/program.h"
#include "core_test_support.h"
#include "dialogs/config_dialog.h"
#include "dialogs/file_associate_dialog.h"
#include "dialogs/recent_files.h"
#include "dialogs/settings_store.h"
#include "platform/associations.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {

// Drives the main window's archive commands on real ZIP archives built with the zip tool, and
// answers each modal dialog through ModalAnswerer and Answer. It then checks the files on disk,
// the window's current archive and the stored recent list. The XDG data folders are pointed into
// the temporary folder before the one shared set of program windows is created, so association
// reads and writes stay there. The last test writes desktop entries and a mimeapps file, then
// works through Associations, the association dialog and the settings page. ReadText returns an
// empty string for a file it cannot open, and the comparisons then fail on it.
QString ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Answers the save dialog with a file name, and the rename box with a text.
void Answer(QDialog* dialog, const QString& value) {
    if (auto* files = qobject_cast<QFileDialog*>(dialog)) {
        // Typed into the name field, as a user does (the dialog's folder follows an absolute path).
        files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(value);
        // The file is chosen from the name field's text alone.
        QMetaObject::invokeMethod(files, "accept");
    } else if (auto* input = qobject_cast<QInputDialog*>(dialog)) {
        input->setTextValue(value);
        input->accept();
    } else {
        // Any other dialog is cancelled, so a command that opens an unexpected dialog does
        // nothing.
        dialog->reject();
    }
}

}  // namespace

class DesktopWindowTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir work_;
    // Created once in initTestCase and destroyed in cleanupTestCase, so every test works on the
    // same main window and settings page.
    std::unique_ptr<ProgramWindows> windows_;
    TfrmMain& window() { return *windows_->main; }
    QString at(const QString& name) const { return work_.filePath(name); }

    // Rewrites src/a.txt on each call and runs zip inside src, so each archive holds the one entry
    // a.txt. A zip failure ends the whole run through qFatal.
    QString MakeZip(const QString& path) {
        WriteFile(at("src/a.txt"), "alpha alpha alpha");
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!RunTool(at("src"), "zip", {"-q", path, "a.txt"})) qFatal("zip failed");
        return path;
    }
    // Runs a command; `value` answers its dialog, `button` its questions.
    QStringList Run(void (TfrmMain::*command)(), const QString& value = {},
                    QMessageBox::StandardButton button = QMessageBox::Yes) {
        // The button answers message boxes and onDialog handles every other dialog. The returned
        // texts are the messages shown, and callers count them as questions or failures.
        ModalAnswerer answerer(button);
        answerer.onDialog = [value](QDialog* d) { Answer(d, value); };
        (window().*command)();
        return answerer.texts;
    }
    void Open(const QString& path) {
        // With no answer given, any message box shown while opening fails the test, and its texts
        // go into the failure message.
        ModalAnswerer answerer;
        window().OpenAndShowArchive(path);
        QVERIFY2(answerer.texts.isEmpty(), qPrintable(answerer.texts.join(u' ')));
    }
    // Reads RecentFiles Key0 to Key8, skipping keys that are not set, so at most nine paths come
    // back.
    QStringList Recent() const {
        QStringList paths;
        for (int i = 0; i < 9; ++i)
            if (auto v = norvane::ReadSettingString("RecentFiles", QStringLiteral("Key%1").arg(i))) paths << *v;
        return paths;
    }

private slots:
    void initTestCase() {
        QVERIFY(work_.isValid());
        // Set before CreateProgramWindows so association files are read and written under the
        // temporary folder. The system data folder points at a folder nothing fills, so no
        // system-wide entries are seen.
        qputenv("XDG_DATA_HOME", at("data").toUtf8());
        qputenv("XDG_DATA_DIRS", at("nodata").toUtf8());
        windows_ = std::make_unique<ProgramWindows>(CreateProgramWindows());
    }
    void cleanupTestCase() { windows_.reset(); }

    void moveKeepsTheNameInTheChosenFolder() {
        const QString zip = MakeZip(at("a/x.zip"));
        QDir().mkpath(at("b"));
        Open(zip);
        QVERIFY(Recent().contains(zip));
        // The chosen name y.zip is ignored: only its folder b is used, and the archive keeps the
        // name x.zip.
        Run(&TfrmMain::AtMoveArchiveExecute, at("b/y.zip"));
        QVERIFY(!QFile::exists(zip));
        QVERIFY(QFile::exists(at("b/x.zip")));
        QCOMPARE(window().CurrentArchivePath(), at("b/x.zip"));
        // The old path is dropped from the recent list.
        QVERIFY(!Recent().contains(zip));
    }

    void copyTakesTheArchivesExtension() {
        const QString zip = MakeZip(at("c/x.zip"));
        Open(zip);
        // backup.rar is written as backup.zip, unzip -tq confirms that the copy tests clean, and
        // the window switches to the copy.
        Run(&TfrmMain::AtCopyArchiveExecute, at("c/backup.rar"));
        QVERIFY(QFile::exists(zip));
        QVERIFY(RunTool(at("c"), "unzip", {"-tq", "backup.zip"}));
        QCOMPARE(window().CurrentArchivePath(), at("c/backup.zip"));
        // Copying onto an existing file asks; a no leaves that file as it was.
        WriteFile(at("c/keep.zip"), "precious");
        Open(zip);
        // Exactly one question is asked. Answering No leaves keep.zip untouched and the window on
        // the original archive.
        const QStringList asked = Run(&TfrmMain::AtCopyArchiveExecute, at("c/keep.zip"), QMessageBox::No);
        QCOMPARE(asked.size(), 1);
        QCOMPARE(ReadText(at("c/keep.zip")), QStringLiteral("precious"));
        QCOMPARE(window().CurrentArchivePath(), zip);
    }

    void renameKeepsTheExtensionAndFailsOntoAnExistingName() {
        const QString zip = MakeZip(at("r/old.zip"));
        Open(zip);
        // The typed .txt is replaced, so the archive becomes new.zip.
        Run(&TfrmMain::AtRenameArchiveExecute, QStringLiteral("new.txt"));
        QVERIFY(QFile::exists(at("r/new.zip")));
        QVERIFY(!QFile::exists(zip));
        QCOMPARE(window().CurrentArchivePath(), at("r/new.zip"));
        QVERIFY(!Recent().contains(zip));

        WriteFile(at("r/taken.zip"), "someone else's");
        // "taken" becomes taken.zip, which exists. One message is shown and the other file is left
        // as it was.
        const QStringList texts = Run(&TfrmMain::AtRenameArchiveExecute, QStringLiteral("taken"));
        QCOMPARE(texts.size(), 1);  // the failure is shown
        QCOMPARE(ReadText(at("r/taken.zip")), QStringLiteral("someone else's"));
        QVERIFY(QFile::exists(at("r/new.zip")));
        QCOMPARE(window().CurrentArchivePath(), at("r/new.zip"));  // opened again under its old name
    }

    void deleteAsksThenClosesTheArchive() {
        const QString zip = MakeZip(at("d/x.zip"));
        Open(zip);
        // No keeps both the file and the open archive, while Yes below removes both and drops the
        // path from the recent list.
        Run(&TfrmMain::AtDelArchiveExecute, {}, QMessageBox::No);
        QVERIFY(QFile::exists(zip));
        QVERIFY(window().ArchiveIsOpen());
        Run(&TfrmMain::AtDelArchiveExecute, {}, QMessageBox::Yes);
        QVERIFY(!QFile::exists(zip));
        QVERIFY(!window().ArchiveIsOpen());
        QVERIFY(!Recent().contains(zip));
    }

    void mailHandsTheArchiveToTheMailProgram() {
        // A stand-in xdg-email that records its arguments.
        QDir().mkpath(at("bin"));
        // A link named xdg-email to the argument recorder, placed first on PATH, gets the mail
        // command's arguments. NORVANE_ARGV_LOG names the log it writes.
        QVERIFY(QFile::link(QStringLiteral(NORVANE_BIN_DIR "/arcmenu_argv_recorder"), at("bin/xdg-email")));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", at("bin").toUtf8() + ':' + path);
        qputenv("NORVANE_ARGV_LOG", at("mail.log").toUtf8());
        const QString zip = MakeZip(at("m/x.zip"));
        Open(zip);
        Run(&TfrmMain::AtEmailArctiveExecute);
        // PATH is restored once the command returns. NORVANE_ARGV_LOG stays set.
        qputenv("PATH", path);
        // The log is split on NUL characters. It must hold exactly the UTF-8 flag, the file name
        // as subject and the archive path as attachment.
        QCOMPARE(ReadText(at("mail.log")).split(QChar(0), Qt::SkipEmptyParts),
                 QStringList({"--utf8", "--subject", "x.zip", "--attach", zip}));
    }

    void associationsAreClaimedShownAndGivenBack() {
        // Writes a desktop entry under data/applications, inside the XDG_DATA_HOME set in
        // initTestCase, that lists the given MIME types.
        const auto entry = [this](const QString& id, const QString& name, const QString& types) {
            WriteFile(at("data/applications/") + id,
                      ("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true %f\nMimeType=" + types + "\n").toUtf8());
        };
        entry("norvane.desktop", "Norvane", "application/zip;application/x-vqz;");
        entry("other.desktop", "Other Archiver", "application/zip;");
        const QString mimeapps = Associations::UserMimeAppsPath();
        // The user's default for application/zip is other.desktop. The text/plain line must
        // survive every change below.
        WriteFile(mimeapps, "[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
                            "application/zip=other.desktop;\n");

        // Types nobody opens are taken silently; .zip belongs to another program.
        QVERIFY(Associations::AssociationsNeedAttention());
        QVERIFY(Associations::BelongsToProgram(".vqz"));
        QVERIFY(Associations::BelongsToProgram(".lzh") && Associations::BelongsToProgram(".lha"));
        QVERIFY(!Associations::BelongsToProgram(".zip"));
        QVERIFY(ReadText(mimeapps).contains("text/plain=editor.desktop;"));  // the user's own lines stay

        norvane::TfrmFileAssociate dialog;
        QListWidget* list = dialog.List();
        // Only .zip is listed, padded to a fixed width and followed by the name of the program
        // that owns it now.
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QStringLiteral(".zip          Other Archiver"));
        auto* apply = dialog.findChild<QPushButton*>("btnApply");
        auto* all = dialog.findChild<QCheckBox*>("CBSelectAll");
        // Apply starts disabled. Any click on select-all enables it, even when nothing ends up
        // checked.
        QVERIFY(!apply->isEnabled());
        all->click();
        all->click();  // checked and unchecked again: Apply stays enabled with nothing to apply
        QVERIFY(apply->isEnabled());
        QCOMPARE(list->item(0)->checkState(), Qt::Unchecked);
        list->item(0)->setCheckState(Qt::Checked);
        apply->click();
        // Apply accepts the dialog and takes .zip.
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(Associations::BelongsToProgram(".zip"));
        // The previous owner's desktop id is stored under FileAssociation/VqzSave, key zip, so it
        // can be given back later.
        QCOMPARE(norvane::ReadSettingString("FileAssociation/VqzSave", "zip").value_or(""), QStringLiteral("other.desktop"));

        // The settings page shows it and gives it back when unchecked.
        norvane::MarkFirstStartDone();
        norvane::TfrmConfig* config = windows_->config;
        auto* enable = config->findChild<QCheckBox*>("ckEnableAssociations");
        // LoadSettings fills the boxes from the associations as they now are.
        config->LoadSettings();
        QVERIFY(config->ArchiveTypeBox(".zip")->isChecked());
        QVERIFY(config->ArchiveTypeBox(".vqz")->isChecked());
        QVERIFY(config->ArchiveTypeBox(".rar")->isChecked());  // nobody opened it: taken at start-up
        enable->setChecked(false);  // disabled: OK changes no association
        config->ArchiveTypeBox(".zip")->setChecked(false);
        // With associations disabled, storing leaves .zip with the program even though its box is
        // unchecked.
        config->StoreSettings();
        QVERIFY(Associations::BelongsToProgram(".zip"));
        // Reloads the boxes before enabling associations, so only .zip is changed by the next
        // store.
        config->LoadSettings();
        enable->setChecked(true);
        config->ArchiveTypeBox(".zip")->setChecked(false);
        config->StoreSettings();
        // Unchecking .zip hands it back to the saved other.desktop and removes the saved id. .vqz,
        // still checked, stays with the program.
        QCOMPARE(Associations::DefaultApplication("application/zip"), QStringLiteral("other.desktop"));
        QVERIFY(!norvane::ReadSettingString("FileAssociation/VqzSave", "zip"));
        QVERIFY(Associations::BelongsToProgram(".vqz"));
    }
};

NORVANE_TEST_MAIN(DesktopWindowTest)
#include "desktop_window_test.moc"
