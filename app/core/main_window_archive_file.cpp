// The File menu's commands on the open archive as a file (move, copy, delete, rename, mail,
// properties) and on the shown list (export as text, CSV or HTML; print with a preview). The
// file operations are the program's own (platform/file_operation.h); their questions and the
// save dialog carry object names, so tests and the translation pass find them.
#include "core/main_window.h"

#include "dialogs/file_dialog_texts.h"
#include "dialogs/message_catalogue.h"
#include "dialogs/properties_dialog.h"
#include "dialogs/recent_files.h"
#include "platform/file_operation.h"
#include "platform/list_print.h"
#include "platform/send_mail.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>

namespace {

// Looks a message up by its id, as a string, in the program's message catalogue.
QString Msg(const char* id) { return norvane::GetMessageText(QLatin1String(id)); }

// The path with its extension (from the last dot of the file name) replaced by `extension`
// (with its dot, or empty for none).
QString WithExtension(const QString& path, const QString& extension) {
    // Example: "/a/x.tar.gz" with ".zip" has name "x.tar.gz" and a dot at 5, so the base is
    // "x.tar" and the result is "/a/x.tar.zip". A name whose only dot is its first character keeps
    // that dot: ".cfg" with ".txt" gives ".cfg.txt". The folder is cut from the path itself, so
    // its separators stay as they were.
    const QFileInfo info(path);
    const QString name = info.fileName();
    const int dot = name.lastIndexOf(u'.');
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString folder = path.left(path.size() - name.size());
    return folder + base + extension;
}

// Returns the extension with its dot, taken from the last dot of the file name. "x.tar.gz" gives
// ".gz". "README" and ".cfg" give an empty string.
QString ExtensionOf(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.mid(dot) : QString();
}

}  // namespace

// Each action is found through Command, and an entry missing from the window is skipped. The
// commands are disconnected before they are connected, so calling this again still leaves one
// handler per action.
void TfrmMain::WireArchiveFileCommands() {
    const struct {
        const char* name;
        void (TfrmMain::*handler)();
    } commands[] = {
        {"AtMoveArchive", &TfrmMain::AtMoveArchiveExecute},     {"AtCopyArchive", &TfrmMain::AtCopyArchiveExecute},
        {"AtDelArchive", &TfrmMain::AtDelArchiveExecute},       {"AtRenameArchive", &TfrmMain::AtRenameArchiveExecute},
        {"AtEmailArctive", &TfrmMain::AtEmailArctiveExecute},   {"AtProperties", &TfrmMain::AtPropertiesExecute},
        {"AtPrintFileList", &TfrmMain::AtPrintFileListExecute},
    };
    for (const auto& command : commands) {
        auto* action = qobject_cast<QAction*>(Command(QLatin1String(command.name)));
        if (!action) continue;
        disconnect(action, &QAction::triggered, this, nullptr);
        connect(action, &QAction::triggered, this, command.handler);
    }
    const struct {
        const char* name;
        ListExport::Format format;
    } exports[] = {{"MMExpTxt", ListExport::Format::Text},
                   {"MMExpCsv", ListExport::Format::Csv},
                   {"MMExpHtml", ListExport::Format::Html}};
    for (const auto& entry : exports) {
        auto* item = qobject_cast<QAction*>(Command(QLatin1String(entry.name)));
        if (!item) continue;
        // Removes every connection of this signal, whatever its receiver, before the export lambda
        // is attached.
        disconnect(item, &QAction::triggered, nullptr, nullptr);
        // Copied into a local first, so the lambda captures the format by value and not the table
        // entry.
        const ListExport::Format format = entry.format;
        connect(item, &QAction::triggered, this, [this, format] { ExportShownList(format); });
    }
}

// Returns the session's path when a session exists, else ownArchivePath_. With neither it is
// empty, and each command below then returns at once.
QString TfrmMain::CurrentArchivePath() const {
    if (session_) return QString::fromStdString(session_->path());
    return ownArchivePath_;
}

// The dialog is not native, so its object name and texts take effect. The texts are set on
// SaveDialog1 on every call and passed on through its ApplyTo. The result is empty when the dialog
// is cancelled or no file was chosen.
QString TfrmMain::AskSaveName(const QString& title, const QString& filter, const QString& folder,
                              const QString& proposal) {
    QFileDialog dialog(this, title, folder);
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Replacing is asked by the operation itself, once, with its own question.
    dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilter(filter);
    dialog.selectFile(proposal);
    SaveDialog1->DriveText = Msg("M182");
    SaveDialog1->FileNameText = Msg("M183");
    SaveDialog1->FileTypeText = Msg("M184");
    SaveDialog1->OKText = Msg("M76");
    SaveDialog1->CancelText = Msg("M77");
    SaveDialog1->ApplyTo(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().first();
}

// No is the default button, so pressing Enter declines. The method returns true only for Yes. The
// file operations get it as their question callback.
bool TfrmMain::Confirm(const QString& question) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Norvane"), question, QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("FileOpConfirm"));
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void TfrmMain::AtMoveArchiveExecute() {
    const QString p = CurrentArchivePath();
    if (p.isEmpty()) return;
    const QFileInfo info(p);
    const QString chosen =
        AskSaveName(Msg("M48"), Msg("M46") + QStringLiteral(" (*)"), info.absolutePath(), info.fileName());
    if (chosen.isEmpty()) return;
    // The name typed only picks the folder: the archive keeps its own name.
    const QString destination = QFileInfo(chosen).absolutePath() + u'/' + info.fileName();
    // A positive result shows its error text. Any nonzero result ends the command, and a negative
    // one ends it without a message. Example: archive "/a/x.zip" with "/b/y" typed gives
    // destination "/b/x.zip".
    const int result = FileOperation::Run(FileOperation::Operation::Move, p, destination,
                                          [this](const QString& q) { return Confirm(q); });
    if (result > 0) QMessageBox::warning(this, QStringLiteral("Norvane"), FileOperation::ErrorText(result));
    if (result != 0) return;
    recentFiles_->Touch(p, true);
    OpenAndShowArchive(destination);
}

void TfrmMain::AtCopyArchiveExecute() {
    const QString p = CurrentArchivePath();
    if (p.isEmpty()) return;
    const QFileInfo info(p);
    const QString chosen =
        AskSaveName(Msg("M49"), Msg("M46") + QStringLiteral(" (*)"), info.absolutePath(), info.fileName());
    if (chosen.isEmpty()) return;
    // The copy keeps the typed name but takes the source's extension: "/a/x.zip" with "/b/y.txt"
    // typed gives "/b/y.zip". On success the copy is opened; the recent list is not touched.
    const QString destination = WithExtension(chosen, ExtensionOf(p));
    const int result = FileOperation::Run(FileOperation::Operation::Copy, p, destination,
                                          [this](const QString& q) { return Confirm(q); });
    if (result > 0) QMessageBox::warning(this, QStringLiteral("Norvane"), FileOperation::ErrorText(result));
    if (result == 0) OpenAndShowArchive(destination);
}

void TfrmMain::AtDelArchiveExecute() {
    const QString p = CurrentArchivePath();
    if (p.isEmpty()) return;
    // Delete has no destination. The operation asks its own question through Confirm, and on
    // success the old path is touched in the recent list and the window closes the archive.
    const int result =
        FileOperation::Run(FileOperation::Operation::Delete, p, QString(), [this](const QString& q) { return Confirm(q); });
    if (result > 0) QMessageBox::warning(this, QStringLiteral("Norvane"), FileOperation::ErrorText(result));
    if (result != 0) return;
    recentFiles_->Touch(p, true);
    CloseArchive();
}

void TfrmMain::AtRenameArchiveExecute() {
    const QString p = CurrentArchivePath();
    if (p.isEmpty()) return;
    QInputDialog input(this);
    input.setObjectName(QStringLiteral("RenameInput"));
    input.setWindowTitle(Msg("M50"));
    // The label shows the current file name in lower case, and the text starts empty.
    input.setLabelText(QFileInfo(p).fileName().toLower());
    input.setTextValue(QString());
    if (input.exec() != QDialog::Accepted) return;
    // The archive is closed before the rename, so any failure reopens the original path below.
    CloseArchive();
    // The typed text gets the archive's extension, and any folder part is dropped: "sub/new" for
    // "/a/x.zip" gives "new.zip" in "/a". The name is empty only when the archive has no extension
    // and the text is empty or ends in a separator, and then EINVAL is reported.
    const QString name = QFileInfo(WithExtension(input.textValue(), ExtensionOf(p))).fileName();
    const QString target = QFileInfo(p).absolutePath() + u'/' + name;
    // Rename passes no question callback. Unlike move and copy, a negative result here also shows
    // a warning and reopens the archive.
    const int result = name.isEmpty() ? EINVAL : FileOperation::Run(FileOperation::Operation::Rename, p, target, {});
    if (result != 0) {
        QMessageBox::warning(this, QStringLiteral("Norvane"), FileOperation::ErrorText(result));
        OpenAndShowArchive(p);
        return;
    }
    recentFiles_->Touch(p, true);
    OpenAndShowArchive(target);
}

void TfrmMain::AtEmailArctiveExecute() {
    const QString p = CurrentArchivePath();
    // Runs only for an existing regular file. Its name becomes the first argument and its path the
    // attachment.
    if (p.isEmpty() || !QFileInfo(p).isFile()) return;
    SendMail::SendMailWithAttachment(QFileInfo(p).fileName(), QString(), p, QString(), QString(),
                                     QStringLiteral("SenderEMail"), QStringLiteral("SenderName"));
}

void TfrmMain::AtPropertiesExecute() {
    const QString path = CurrentArchivePath();
    if (path.isEmpty()) return;
    // The totals of the entries the listing read (file entries; folders carry no sizes).
    qint64 original = 0, packed = 0;
    for (const TShellItem& item : store_.AllItems) {
        original += item.OriginalSize;
        packed += item.PackedSize;
    }
    const int count = int(store_.AllItems.size());
    // An own-format archive takes ForOwnArchive. Any other archive also passes the lister's type
    // name.
    const norvane::ArchiveProperties facts =
        ownFormatOpen_ ? norvane::ArchiveProperties::ForOwnArchive(path, original, packed, count)
                       : norvane::ArchiveProperties::ForEngineArchive(path, ListerTypeName(), original, packed, count);
    norvane::TfrmProperties window(facts, this);
    window.exec();
}

ListExport::Table TfrmMain::ShownListTable() const {
    // Builds the one table that both export and print use, from the list model's rows, with each
    // column's width taken from ListColumnWidth.
    return ListExport::TableFromList(*listModel_, [this](int column) { return ListColumnWidth(column); });
}

void TfrmMain::ExportShownList(ListExport::Format format) {
    static const struct {
        const char* extension;
        const char* label;
    } kKinds[] = {{".txt", "M51"}, {".csv", "M52"}, {".html", "M53"}};
    // The table is indexed by int(format), so its order follows the values of ListExport::Format.
    const auto& kind = kKinds[int(format)];
    const QString extension = QLatin1String(kind.extension);
    // An own-format archive proposes the extension alone, as the lister's file is empty then.
    const QString lister = ownFormatOpen_ ? QString() : CurrentArchivePath();
    // Example: lister file "/a/x.zip" when exporting text proposes "x.txt" in "/a".
    const QString proposal = lister.isEmpty() ? extension : WithExtension(QFileInfo(lister).fileName(), extension);
    const QString chosen = AskSaveName(Msg("M54"), Msg(kind.label) + QStringLiteral(" (*%1)").arg(extension),
                                       QFileInfo(lister).absolutePath(), proposal);
    if (chosen.isEmpty()) return;
    // The chosen name is forced to the export's extension: "list" or "list.csv" becomes "list.txt"
    // for text.
    const QString target = WithExtension(chosen, extension);
    // The save dialog does not confirm overwrites, so replacing an existing file is asked here.
    // Declining ends the export.
    if (QFileInfo::exists(target) && !Confirm(FileOperation::ReplaceQuestion(target))) return;
    QString error;
    if (!ListExport::Export(ShownListTable(), format, target, &error)) {
        QMessageBox::critical(this, QStringLiteral("Norvane"), FileOperation::ErrorText(error));
        return;
    }
    QMessageBox::information(this, QStringLiteral("Norvane"), Msg("M55") + u'\r' + target);
}

bool TfrmMain::PrintShownList(QPrinter& printer) const {
    // Passes an empty string and two true flags along with the table. The preview calls this each
    // time it repaints, and the bool result is not used there.
    return ListPrint::PrintListView(printer, QString(), ShownListTable(), true, true);
}

void TfrmMain::AtPrintFileListExecute() {
    // Without any installed printer a warning is shown and no preview is built.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("Norvane"), Msg("PrinterMissing"));
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("PrintPreview"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintShownList(*p); });
    preview.exec();
}
