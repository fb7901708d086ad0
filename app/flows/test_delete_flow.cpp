/*
 * Runs Test and Delete on the open session through WindowJob, with the progress window shown and
 * the archive commands disabled meanwhile. Test's observer writes the entry lines; Delete's
 * observer counts the entries removed. After a delete, that count decides whether a fresh session
 * reads the file again. The fresh reading decides whether the archive file is removed or the
 * changed archive is shown again.
 */
#include "flows/test_delete_flow.h"

#include "core/message_boxes.h"
#include "dialogs/output_window.h"
#include "dialogs/progress_window.h"
#include "flows/extract_context.h"
#include "flows/extract_observer.h"
#include "flows/window_job.h"

#include <QFile>
#include <QFileInfo>

namespace session = norvane::session;

namespace {

// Counts the entries a listing holds.
struct CountingSink : session::ListingSink {
    // Folders are not counted, so an archive left with only empty folders counts 0 files.
    int files = 0;
    void entry(const session::ArchiveEntry& e) override {
        if (!e.isFolder) ++files;
    }
};

// Counts the entries a delete removed.
class TDeleteObserver : public TProgressObserver {
public:
    using TProgressObserver::TProgressObserver;
    int removed = 0;
    // The base class still sees every item; only Deleting steps add to the count.
    void itemDone(session::Step step, const std::string& name, int64_t size, int64_t packed) override {
        TProgressObserver::itemDone(step, name, size, packed);
        if (step == session::Step::Deleting) ++removed;
    }
};

}  // namespace

void TTestDeleteFlow::Test() {
    session::ArchiveSession* archive = context_.OpenSession();
    if (!archive) return;
    norvane::TfrmViewOutput* output = context_.OutputWindow();
    if (output) output->Clear();
    // The password is handed to the session only when the context knows one.
    if (!context_.ArchivePassword().isEmpty()) archive->setPassword(context_.ArchivePassword().toStdString());
    norvane::TfrmProgress progress(context_.FlowParent());
    progress.setWindowTitle(Msg("M233"));
    TTestObserver observer(context_.FlowParent(), &progress, output);
    // Disabled before the job and enabled again after it, whatever the outcome, including Cancel.
    context_.DisableArchiveCommands();
    session::TestReport report;
    const session::Result result = WindowJob::Run(progress, observer, [&](session::SessionObserver& o) {
        return archive->test(o, report);
    });
    context_.EnableArchiveCommands();
    // Called before ReportResult, which itself adds nothing for a cancelled result.
    if (result.outcome == session::Outcome::Cancelled) observer.Cancelled();
    // Every entry has its line; a test that could not run at all says why.
    if (result.outcome != session::Outcome::ArchiveDamaged || observer.LinesWritten() == 0) observer.ReportResult(result);
    if (output) output->exec();
}

void TTestDeleteFlow::Delete() {
    session::ArchiveSession* archive = context_.OpenSession();
    if (!archive) return;
    // With nothing selected the user only gets the message, and no confirmation is asked.
    const std::vector<std::string> patterns = context_.SelectedStoredPaths();
    if (patterns.empty()) {
        ShowInformation(context_.FlowParent(), Msg("M235"));
        return;
    }
    if (!AskConfirmation(context_.FlowParent(), Msg("M44"))) return;
    // Decoded from the local 8-bit file name form, so the name matches what QFile and QFileInfo
    // use below.
    const QString path = QFile::decodeName(archive->path().c_str());
    norvane::TfrmViewOutput* output = context_.OutputWindow();
    if (output) output->Clear();
    norvane::TfrmProgress progress(context_.FlowParent());
    progress.setWindowTitle(Msg("M165"));
    TDeleteObserver observer(context_.FlowParent(), &progress, output);
    context_.DisableArchiveCommands();
    const session::Result result = WindowJob::Run(progress, observer, [&](session::SessionObserver& o) {
        return archive->remove(patterns, o);
    });
    // Called for every outcome; ReportResult writes nothing for success or Cancel.
    observer.ReportResult(result);

    // The archive file goes only when the delete succeeded and a fresh look finds nothing in it.
    bool empty = false;
    // The file is read again only when every listed file may be gone. With 5 listed and 5 removed
    // it is checked; with 3 removed it is kept without another reading.
    if (result.ok() && observer.removed > 0 && observer.removed >= context_.ListedFileCount()) {
        CountingSink left;
        session::ListingSummary summary;
        // A new session on the same path reads the file as it now is on disk, apart from the state
        // of the open session.
        std::unique_ptr<session::ArchiveSession> check = session::MakeSession(archive->path());
        empty = check->list(left, summary).ok() && left.files == 0;
    }
    // If the archive is empty but removing the file fails, the next branch shows the archive again
    // instead.
    if (empty && QFile::remove(path)) {
        context_.CloseShownArchive();
    } else if (QFileInfo::exists(path)) {
        context_.ShowChangedArchive(path);
    } else {
        context_.CloseShownArchive();
    }
    // The output window opens only when this observer wrote a line.
    if (observer.LinesWritten() > 0 && output) output->exec();
}
