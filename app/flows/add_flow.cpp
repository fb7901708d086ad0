// The add routes. Engine archives get the writer configuration the dialogs leave behind; the own
// format gets the dialogs' four option values (or the direct ones). Every route that changed the
// open archive shows it again from the file.
#include "flows/add_flow.h"

#include "core/message_boxes.h"
#include "dialogs/add_dialog.h"
#include "dialogs/choose_task_dialog.h"
#include "dialogs/compress_options.h"
#include "dialogs/output_window.h"
#include "dialogs/progress_window.h"
#include "dialogs/save_archive_dialog.h"
#include "dialogs/set_password_dialog.h"
#include "engine/components/ziptv.h"
#include "flows/add_context.h"
#include "flows/add_naming.h"
#include "flows/add_observer.h"
#include "flows/window_job.h"
#include "platform/long_path.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QScreen>
#include <cstdio>

namespace session = norvane::session;
using norvane::kCompressFormats;

namespace {

// Converts a path to the local 8-bit file-name encoding, the form the session and engine calls
// take as std::string.
std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }

bool IsVqzName(const QString& path) { return session::IsVqzPath(Native(path)); }

// A name beside `archive` that nothing uses, with the same extension, for a new archive that is
// to replace the file at `archive` once it is complete.
QString UnusedSibling(const QString& archive) {
    // Loops until it finds a free name: a hidden name (leading '.') in the archive's own folder,
    // made of the complete base name, ".new-", eight zero-padded hex digits of a random 32-bit
    // number and then the extension. Because it stays in the same folder, the later std::rename
    // moves no data across file systems.
    const QFileInfo info(archive);
    const QString extension = norvane::ExtensionOf(archive);
    for (;;) {
        const QString candidate = info.absolutePath() + QStringLiteral("/.") + info.completeBaseName() +
                                  QStringLiteral(".new-%1").arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0')) +
                                  extension;
        if (!QFileInfo::exists(candidate)) return candidate;
    }
}

// NoRecurse() == 0 means folders are recursed, and only ImageMode() 1 selects lossy images. Level
// and path mode are passed through unchanged.
session::AddSettings OwnSettings(const norvane::TCompressOptions& options) {
    session::AddSettings s;
    s.level = options.Level();
    s.recurse = options.NoRecurse() == 0;
    s.pathMode = options.PathMode();
    s.lossyImages = options.ImageMode() == 1;
    return s;
}

// The extension is upper-cased before it is compared, so the entries must be written upper-case
// with their dot, as in ".RAR".
bool OpenedArchiveIs(const QString& path, std::initializer_list<const char*> extensions) {
    const QString upper = norvane::ExtensionOf(path).toUpper();
    for (const char* e : extensions)
        if (upper == QLatin1String(e)) return true;
    return false;
}

// P is an archive when the engine finds a real type in it or its extension is ".vqz".
bool IsArchive(const QString& path) {
    // A ".vqz" name counts as an archive by its name alone, even when no such file exists. Any
    // other path must be a regular file, and the engine has to recognise its type.
    if (IsVqzName(path)) return true;
    if (!QFileInfo(path).isFile()) return false;
    norvane::TZipTV probe;
    probe.SetArchiveFile(Native(path));
    return norvane::IsArchiveType(probe.ArcType());
}

// What the compact new-archive dialog leaves for a job: the own format's four values, or the
// engine writer's configuration and the password.
void TakeCompactDialogSettings(const norvane::TfrmSaveArchive& dialog, AddJob& job) {
    // In this route the own format gets no password. Only the engine writer receives the dialog's
    // password.
    if (IsVqzName(job.archive)) {
        job.settings = OwnSettings(*dialog.Options);
        return;
    }
    job.settings.engineWriter =
        dialog.Options->WriterSettings(job.items, job.archive, dialog.Options->cbIncludeHiddenDirs->isChecked());
    job.password = dialog.Password();
}

}  // namespace

// These are the values Run uses for direct and current-archive adds of the own format when no
// dialog is shown.
session::AddSettings TAddFlow::DirectSettings() {
    session::AddSettings s;
    s.level = 3;
    s.recurse = true;
    s.pathMode = 2;
    s.lossyImages = false;
    return s;
}

session::Result TAddFlow::Run(const AddJob& job, int* added) {
    // When the job replaces an existing file, the archive is first written under an unused sibling
    // name and the original stays untouched.
    const QString target = job.replaceExisting ? UnusedSibling(job.archive) : job.archive;
    std::unique_ptr<session::ArchiveSession> archive = session::MakeSession(Native(target));
    // An empty password means none is set.
    if (!job.password.isEmpty()) archive->setPassword(job.password.toStdString());
    std::vector<std::string> items;
    for (const QString& item : job.items) items.push_back(Native(item));

    // A centred job has no parent, because there may be no main window. The window is then moved
    // to the centre of the primary screen by hand.
    norvane::TfrmProgress progress(job.centred ? nullptr : context_.AddParent());
    progress.setWindowTitle(Msg("M165"));
    if (job.centred && QGuiApplication::primaryScreen())
        progress.move(QGuiApplication::primaryScreen()->availableGeometry().center() - progress.rect().center());
    TAddObserver observer(context_.AddParent(), &progress, context_.OutputWindow());
    observer.silentRenames = state_.SilentRenames;
    observer.skipAllRenames = &state_.SkipAllRenames;
    session::Result result = WindowJob::Run(progress, observer, [&](session::SessionObserver& o) {
        return archive->add(items, job.settings, o);
    });
    // The session is destroyed before the file is renamed or removed, so it is done with the new
    // archive by then.
    archive.reset();
    if (job.replaceExisting) {
        // Only a complete new archive takes the old one's place.
        if (result.ok() && QFileInfo::exists(target)) {
            // A rename that fails turns a successful result into Failed. The file at job.archive
            // is then the old one.
            if (std::rename(QFile::encodeName(target).constData(), QFile::encodeName(job.archive).constData()) != 0)
                result = {session::Outcome::Failed, "cannot replace " + Native(job.archive)};
        }
        // After a successful rename the sibling name no longer exists. After a failure or cancel,
        // this removes the partial file.
        QFile::remove(target);
    }
    observer.ReportResult(result);
    // `added` counts only Adding steps reported to the observer, not the items that were passed
    // in.
    if (added) *added = observer.added;
    return result;
}

void TAddFlow::ShowOutputIfAny() {
    // The output window opens modally only when the add left lines in it.
    if (context_.OutputWindow() && context_.OutputWindow()->HasLines()) context_.OutputWindow()->exec();
}

bool TAddFlow::EngineWriterChosen() {
    const session::Capabilities& caps = context_.OpenArchiveCapabilities();
    // gzip holds one file: adding to one does nothing, and says nothing.
    if (caps.type == norvane::atGZip) return false;
    // The type must be writable by the engine, and the open archive must also allow adding.
    // Otherwise M01 is shown and nothing is added.
    if (!norvane::engine::IsWritableType(caps.type) || !caps.add) {
        ShowPlainMessage(context_.AddParent(), Msg("M01"));
        return false;
    }
    return true;
}

void TAddFlow::ShowNewArchive(const QString& name) {
    // A gzip file is not shown after it is made.
    if (name.contains(QLatin1String(".gz"))) {
        context_.ResetToNoArchive();
        return;
    }
    // A result of 0 (an empty archive) and -1 (missing or unreadable) both leave no archive shown.
    const int records = QFileInfo::exists(name) ? context_.ShowChangedArchive(name) : -1;
    if (records <= 0) {
        context_.ResetToNoArchive();
        return;
    }
    // The M12 count shown here is the number of records read back from the file, not the number of
    // files added.
    if (context_.ConfirmCompress()) ShowPlainMessage(context_.AddParent(), Msg("M12") + u' ' + QString::number(records));
}

void TAddFlow::NewArchive() {
    if (context_.OutputWindow()) context_.OutputWindow()->Clear();
    // The password dialog is cleared after the add dialog is built and before it is shown, so a
    // new archive never inherits an earlier password.
    norvane::TFrmCustomOpenDialog dialog(context_.SetPasswordDialog(), context_.AddParent());
    dialog.SetArchiveName(QStringLiteral("Archive.vqz"), true);
    if (context_.SetPasswordDialog()) context_.SetPasswordDialog()->ClearPasswords();
    if (dialog.exec() != QDialog::Accepted) return;

    // The shown archive is cleared only once the dialog is accepted, so Cancel leaves the window
    // as it was.
    context_.ClearShownArchive();
    AddJob job;
    job.archive = AddNaming::CompleteArchiveName(dialog.ArchiveName(), dialog.Folder());
    job.items = dialog.PickedPaths;
    job.replaceExisting = dialog.ReplaceExisting();
    if (IsVqzName(job.archive)) {
        job.settings = OwnSettings(*dialog.Options);
    } else {
        // For a new engine archive, hidden folders are always included (true). The compact-dialog
        // routes read the checkbox instead.
        job.settings.engineWriter = dialog.Options->WriterSettings(job.items, job.archive, true);
        job.password = dialog.Password();
    }
    Run(job);
    // Run's result is ignored here. ShowNewArchive decides from the file on disk whether anything
    // is shown.
    ShowNewArchive(job.archive);
    ShowOutputIfAny();
}

void TAddFlow::AddFiles() {
    // The Skip All flag is reset at the start of each Add. A Skip All from an earlier operation
    // must not silence this one.
    state_.SkipAllRenames = false;
    if (context_.OutputWindow()) context_.OutputWindow()->Clear();
    norvane::TFrmCustomOpenDialog dialog(context_.SetPasswordDialog(), context_.AddParent());
    dialog.SetArchiveName(context_.OpenArchiveFile(), false);
    if (dialog.exec() != QDialog::Accepted) return;

    // The open archive is read again after the modal dialog rather than taken from before it.
    const QString path = context_.OpenArchiveFile();
    AddJob job;
    job.archive = path;
    job.items = dialog.PickedPaths;
    if (!context_.OwnArchiveOpen()) {
        if (path.isEmpty()) {
            ShowPlainMessage(context_.AddParent(), Msg("M11"));
            return;
        }
        if (!EngineWriterChosen()) return;
        job.settings.engineWriter = dialog.Options->WriterSettings(job.items, path, true);
        job.password = dialog.Password();
    } else {
        job.settings = OwnSettings(*dialog.Options);
    }
    context_.DisableArchiveCommands();
    int added = 0;
    // With no picked items nothing is written, but the archive is still shown again below and the
    // count is 0.
    if (!job.items.isEmpty()) Run(job, &added);
    // The count confirmation is shown only for engine archives. The own format gets none here.
    if (!context_.OwnArchiveOpen() && context_.ConfirmCompress())
        ShowPlainMessage(context_.AddParent(), Msg("M10") + u' ' + QString::number(added));
    if (context_.ShowChangedArchive(path) < 0) context_.ResetToNoArchive();
    ShowOutputIfAny();
}

void TAddFlow::Drop(const QStringList& paths, bool progressShowing) {
    if (context_.OutputWindow()) context_.OutputWindow()->Clear();
    // The output window is cleared even when the drop is ignored.
    if (progressShowing || paths.isEmpty()) return;
    state_.FilesToAdd.clear();
    state_.SkipAllRenames = false;
    norvane::TfrmChooseTask* task = context_.ChooseTaskDialog();
    task->EnableAll();
    // Folders get a trailing '/' here. For example "/data/pics" becomes "/data/pics/" when it is a
    // folder.
    for (const QString& path : paths) state_.FilesToAdd << AddNaming::PendingItem(path);

    const QString open = context_.OpenArchiveFile();
    // An open CAB, RAR or ACE archive cannot take the files, so Current Archive is greyed out.
    if (!context_.OwnArchiveOpen() && OpenedArchiveIs(open, {".CAB", ".RAR", ".ACE"}))
        task->SetEnabled(norvane::TfrmChooseTask::CurrentArchive, false);
    const bool archiveOpen = !open.isEmpty();

    QString proposal;
    if (paths.size() == 1) {
        const QString dropped = paths.first();
        const bool droppedArchive = IsArchive(dropped);
        // When no archive is open, no task question is asked: a dropped archive is opened, and
        // anything else goes straight to the new-archive dialog.
        if (!archiveOpen) {
            if (droppedArchive) {
                context_.OpenAndShowArchive(dropped);
            } else {
                NewArchiveFromPending(AddNaming::ProposalForItem(dropped));
                ShowOutputIfAny();
            }
            return;
        }
        if (droppedArchive) {
            task->Choose(norvane::TfrmChooseTask::OpenArchive);
            proposal = AddNaming::ProposalForArchive(dropped);
        } else {
            task->SetEnabled(norvane::TfrmChooseTask::OpenArchive, false);
            task->Choose(norvane::TfrmChooseTask::CurrentArchive);
            proposal = AddNaming::ProposalForItem(dropped);
        }
    } else {
        // For several items the proposal is named after the folder of the last path, for example
        // "/data/pics/x" gives "/data/pics/pics.vqz".
        proposal = AddNaming::ProposalForSeveral(paths.last());
        if (!archiveOpen) {
            NewArchiveFromPending(proposal);
            ShowOutputIfAny();
            return;
        }
        task->SetEnabled(norvane::TfrmChooseTask::OpenArchive, false);
        task->Choose(norvane::TfrmChooseTask::CurrentArchive);
    }
    if (task->exec() != QDialog::Accepted) return;
    switch (task->Chosen()) {
    case norvane::TfrmChooseTask::NewArchive:
        NewArchiveFromPending(proposal);
        ShowOutputIfAny();
        break;
    case norvane::TfrmChooseTask::CurrentArchive:
        // If Current Archive was chosen while disabled, nothing is added.
        if (!task->IsEnabled(norvane::TfrmChooseTask::CurrentArchive)) break;
        AddPendingToCurrent(open);
        ShowOutputIfAny();
        break;
    case norvane::TfrmChooseTask::OpenArchive:
        // Only a single dropped item can be opened. With several items this choice does nothing.
        if (paths.size() == 1) context_.OpenAndShowArchive(paths.first());
        break;
    }
}

void TAddFlow::NewArchiveFromPending(const QString& name) {
    norvane::TfrmSaveArchive* dialog = context_.SaveArchiveDialog();
    dialog->SetArchiveName(name, true);
    dialog->FilesToAdd = state_.FilesToAdd;
    if (dialog->exec() != QDialog::Accepted) return;
    context_.ClearShownArchive();
    AddJob job;
    // The typed name is completed against the current directory, because this dialog offers no
    // folder of its own.
    job.archive = AddNaming::CompleteArchiveName(dialog->ArchiveName(), QDir::currentPath());
    job.items = state_.FilesToAdd;
    job.replaceExisting = dialog->ReplaceExisting();
    TakeCompactDialogSettings(*dialog, job);
    Run(job);
    ShowNewArchive(job.archive);
}

void TAddFlow::AddPendingToCurrent(const QString& path) {
    AddJob job;
    job.archive = path;
    job.items = state_.FilesToAdd;
    // Only the own-format branch empties the pending list after the add.
    if (context_.OwnArchiveOpen()) {
        context_.DisableArchiveCommands();
        job.settings = DirectSettings();
        Run(job);
        state_.FilesToAdd.clear();
    } else {
        if (!EngineWriterChosen()) return;
        // The compact dialog, unseen, configures the writer from its current settings.
        norvane::TfrmSaveArchive* dialog = context_.SaveArchiveDialog();
        dialog->SetArchiveName(path, false);
        // The hidden dialog's options are set before WriterSettings reads them: empty subfolders
        // stored, the stored-folders list at index 1, and the compressor chosen from the
        // upper-cased extension.
        dialog->Options->cbStoreEmptySubDir->setChecked(true);
        dialog->Options->cbStoredDirs->setCurrentIndex(1);
        dialog->Options->DefineCompressor(norvane::ExtensionOf(path).toUpper());
        job.settings.engineWriter =
            dialog->Options->WriterSettings(job.items, path, dialog->Options->cbIncludeHiddenDirs->isChecked());
        context_.DisableArchiveCommands();
        Run(job);
    }
    // The archive is shown again even when EngineWriterChosen did not return early and Run failed.
    // A result of -1 leaves no archive shown.
    if (context_.ShowChangedArchive(path) < 0) context_.ResetToNoArchive();
}

void TAddFlow::AddPendingWithDialog(const QString& name) {
    norvane::TfrmSaveArchive* dialog = context_.SaveArchiveDialog();
    dialog->SetArchiveName(name, true);
    dialog->FilesToAdd = state_.FilesToAdd;
    // Both the dialog and, through job.centred, the progress window are centred on the primary
    // screen.
    if (QGuiApplication::primaryScreen())
        dialog->move(QGuiApplication::primaryScreen()->availableGeometry().center() - dialog->rect().center());
    if (dialog->exec() != QDialog::Accepted) return;
    AddJob job;
    job.archive = AddNaming::CompleteArchiveName(dialog->ArchiveName(), QDir::currentPath());
    job.items = state_.FilesToAdd;
    job.replaceExisting = dialog->ReplaceExisting();
    job.centred = true;
    TakeCompactDialogSettings(*dialog, job);
    // This route neither clears nor shows an archive in the window.
    Run(job);
}

void TAddFlow::AddPendingDirect(const QString& name) {
    // An archive on a CD-ROM cannot be written, so M248 is shown and nothing runs.
    if (IsOnCdRom(name)) {
        ShowInformation(context_.AddParent(), Msg("M248"));
        return;
    }
    AddJob job;
    job.archive = name;
    job.items = state_.FilesToAdd;
    job.centred = true;
    if (IsVqzName(name)) {
        job.settings = DirectSettings();
    } else {
        norvane::TfrmSaveArchive* dialog = context_.SaveArchiveDialog();
        dialog->SetArchiveName(name, false);
        dialog->Options->DefineCompressor(norvane::ExtensionOf(name).toUpper());
        // SilentRenames stays set in the shared state for the rest of the run. From here on,
        // duplicate names are skipped with an output line instead of a question.
        state_.SilentRenames = true;
        job.settings.engineWriter =
            dialog->Options->WriterSettings(job.items, name, dialog->Options->cbIncludeHiddenDirs->isChecked());
    }
    Run(job);
}
