/*
 * Reads entries of the open session out for Extract to, the command line, View and drag-out. Every
 * path ends in RunExtraction, which applies the password, builds the session settings and runs the
 * session's extract as a window job under a progress window, with a TExtractObserver gathering
 * answers and output lines. ExtractEntries checks the destination and picks the patterns. View and
 * ExtractForDrag first create a fresh view folder, then map the selected names to the files
 * written there. The centred flag decides whether the progress window has no parent and is
 * centred, and whether the output window is skipped afterwards.
 */
#include "flows/extract_flow.h"

#include "core/message_boxes.h"
#include "dialogs/extract_dialog.h"
#include "dialogs/output_window.h"
#include "dialogs/progress_window.h"
#include "flows/extract_context.h"
#include "flows/extract_observer.h"
#include "flows/window_job.h"
#include "platform/long_path.h"
#include "platform/temp_cleanup.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QScreen>
#include <QUrl>

namespace session = norvane::session;

namespace {

// The session takes paths as bytes, so the QString is converted with Qt's local file-name
// encoding.
std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Overwrite maps to YesToAll, Never to NoToAll, and Ask (or any other value) to Rename.
session::Choice PolicyFor(OverwriteChoice choice) {
    switch (choice) {
    case OverwriteChoice::Overwrite: return session::Choice::YesToAll;
    case OverwriteChoice::Never: return session::Choice::NoToAll;
    case OverwriteChoice::Ask: break;
    }
    return session::Choice::Rename;  // ask
}

// The folder part of a selected path ("docs\a.txt" -> "docs/"), as the extraction writes it.
QString WithSlashes(const QString& path) { return QString(path).replace(u'\\', u'/'); }

}  // namespace

std::function<bool(const QString&)>& TExtractFlow::Opener() {
    // xdg-open is the desktop's own opener; without it Qt asks the platform.
    static std::function<bool(const QString&)> opener = [](const QString& path) {
        // findExecutable searches PATH; if xdg-open is absent, Qt's own URL opener is used.
        if (!QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
            return QProcess::startDetached(QStringLiteral("xdg-open"), {path});
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    };
    return opener;
}

// Either axis alone counts, e.g. dx 9 and dy -10 reach it because |dy| is 10.
bool DragDistanceReached(int dx, int dy) { return qAbs(dx) >= 10 || qAbs(dy) >= 10; }

QString TExtractFlow::ProposedDestination(const QString& archive) {
    const QFileInfo info(archive);
    const QString name = info.fileName();
    // Only the last dot is cut: "/d/a.tar.vqz" gives "/d/a.tar". A leading dot (".hidden", where
    // dot is 0) or no dot keeps the whole name.
    const int dot = name.lastIndexOf(u'.');
    const QString base = dot > 0 ? name.left(dot) : name;
    return ExpandLongPath(info.absolutePath() + u'/' + base);
}

void TExtractFlow::ExtractTo() {
    session::ArchiveSession* archive = context_.OpenSession();
    if (!archive) return;
    norvane::TfrmExtract dialog(context_.FlowParent());
    dialog.EExtractTo->setText(ProposedDestination(QString::fromStdString(archive->path())));
    // The selection scope is offered only when the list has a selection.
    dialog.SetSelectionAvailable(!context_.SelectedArchivePaths().isEmpty());
    if (dialog.exec() != QDialog::Accepted) return;
    ExtractEntries(dialog.EExtractTo->text(), dialog.Scope(), false, OverwriteChoice(dialog.OverwriteChoice()));
}

bool TExtractFlow::ExtractEntries(const QString& destination, int scope, bool flatten, OverwriteChoice choice,
                                  bool* failed) {
    if (failed) *failed = false;
    QString target = destination;
    while (target.size() > 1 && target.endsWith(u'/')) target.chop(1);
    const QFileInfo info(target);
    // Only an existing non-directory is rejected; a folder that does not exist yet passes. The
    // message quotes the destination as given.
    if (info.exists() && !info.isDir()) {
        ShowPlainMessage(context_.FlowParent(), Msg("M321") + destination);
        return false;
    }
    // With no open session the call returns true without extracting, and *failed stays false.
    if (!context_.OpenSession()) return true;
    std::vector<std::string> patterns;
    // Scope 0 with nothing selected also returns true without a job. Scope 1 passes an empty
    // pattern list for every entry.
    if (scope == 0) {
        patterns = context_.SelectedStoredPaths();
        if (patterns.empty()) return true;
    }
    RunExtraction(patterns, target, flatten, choice, failed, true);
    return true;
}

void TExtractFlow::RunExtraction(const std::vector<std::string>& patterns, const QString& target, bool flatten,
                                 OverwriteChoice choice, bool* failed, bool reportCount) {
    session::ArchiveSession* archive = context_.OpenSession();
    // An empty password leaves the session's password untouched.
    if (!context_.ArchivePassword().isEmpty()) archive->setPassword(context_.ArchivePassword().toStdString());
    session::ExtractSettings settings;
    settings.destination = Native(target);
    settings.flatten = flatten;
    settings.onConflict = PolicyFor(choice);

    norvane::TfrmViewOutput* output = context_.OutputWindow();
    // The output is cleared so that LinesWritten counts only this job's lines.
    if (output) output->Clear();
    // A centred job has no parent window; otherwise the progress window belongs to the flow's
    // parent.
    norvane::TfrmProgress progress(centred ? nullptr : context_.FlowParent());
    progress.setWindowTitle(Msg("M165"));
    if (centred && QGuiApplication::primaryScreen())
        progress.move(QGuiApplication::primaryScreen()->availableGeometry().center() - progress.rect().center());
    TExtractObserver observer(context_.FlowParent(), &progress, output);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const session::Result result = WindowJob::Run(progress, observer, [&](session::SessionObserver& o) {
        return archive->extract(patterns, settings, o);
    });
    QApplication::restoreOverrideCursor();
    observer.ReportResult(result);
    if (failed) *failed = !result.ok();
    // A centred (command-line) job does not show the lines here; they stay in the output window.
    if (observer.LinesWritten() > 0 && output && !centred) output->exec();
    // The count box needs reportCount, the settings option and a successful job. View passes false
    // for reportCount.
    if (reportCount && context_.ConfirmDecompress() && result.ok())
        ShowPlainMessage(context_.FlowParent(), Msg("M09") + u' ' + QString::number(observer.extracted));
}

void TExtractFlow::View() {
    const QStringList selected = context_.SelectedArchivePaths();
    if (selected.isEmpty()) {
        ShowInformation(context_.FlowParent(), Msg("M235"));
        return;
    }
    const QString entry = selected.first();
    // Folder rows end in "*.*" or a backslash and are not viewed.
    if (entry.endsWith(QLatin1String("*.*")) || entry.endsWith(u'\\')) return;  // a folder row
    const QString folder = TempCleanup::CreateViewFolder();
    if (folder.isEmpty()) return;
    context_.DisableArchiveCommands();
    bool failed = false;
    // Only the first selected entry is viewed; it is written without its folders.
    RunExtraction({context_.SelectedStoredPaths().front()}, folder, true, OverwriteChoice::Overwrite, &failed, false);
    context_.EnableArchiveCommands();
    // The written file is named by the entry's last segment, because the extraction flattened it:
    // "docs\a.txt" becomes folder/a.txt.
    const QString file = folder + u'/' + WithSlashes(entry).section(u'/', -1);
    // The file is opened only if the job reported no failure and the file exists.
    if (failed || !QFileInfo(file).isFile()) return;
    if (!Opener()(file)) ShowInformation(context_.FlowParent(), Msg("M323") + file);
}

QStringList TExtractFlow::ExtractForDrag() {
    const QStringList selected = context_.SelectedArchivePaths();
    if (selected.isEmpty()) return {};
    const QString folder = TempCleanup::CreateViewFolder();
    if (folder.isEmpty()) return {};
    const bool flatten = context_.AllFilesShown();
    bool failed = false;
    // The failure flag is not checked here; below, only paths that exist on disk are carried.
    ExtractEntries(folder, 0, flatten, OverwriteChoice::Overwrite, &failed);
    // The drag carries what was written for the selection: with folders kept, the entries sit
    // below the shown folder's path inside the view folder.
    const QString base = flatten ? folder : folder + u'/' + WithSlashes(context_.ShownFolderPath());
    QStringList paths;
    for (const QString& path : selected) {
        QString name = WithSlashes(path);
        // A folder row "docs\sub\*.*" becomes "docs/sub".
        if (name.endsWith(QLatin1String("/*.*"))) name.chop(4);
        while (name.endsWith(u'/')) name.chop(1);
        const QString shown = WithSlashes(context_.ShownFolderPath());
        // With folders kept, the shown folder prefix is removed, since base already holds it. With
        // shown "docs\", "docs/sub" becomes "sub", and the path below becomes folder/docs/sub
        // after cleanPath. Flattened, only the last segment "sub" is used.
        if (!flatten && !shown.isEmpty() && name.startsWith(shown)) name = name.mid(shown.size());
        const QString full = QDir::cleanPath((flatten ? folder : base) + u'/' + (flatten ? name.section(u'/', -1) : name));
        // Entries that were not written, and duplicates, are left out, so the result can be
        // shorter than the selection.
        if (QFileInfo::exists(full) && !paths.contains(full)) paths << full;
    }
    return paths;
}
