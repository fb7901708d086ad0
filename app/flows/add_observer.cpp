// The gzip question: the file's name, M41 and M42 between empty lines; Ignore stops asking for
// the rest of the job and replaces, as the gzip writer does when it no longer confirms.
#include "flows/add_observer.h"

#include "core/message_boxes.h"
#include "dialogs/progress_window.h"
#include "dialogs/rename_dialog.h"
#include "dialogs/standard_captions.h"

#include <QMessageBox>

namespace session = norvane::session;

void TAddObserver::itemDone(session::Step step, const std::string&, int64_t, int64_t) {
    // Only Adding steps are counted, so other steps reported during the job leave `added`
    // unchanged.
    if (step == session::Step::Adding) ++added;
}

session::ConflictAnswer TAddObserver::askConflict(const session::Conflict& c) {
    // Extraction conflicts, and conflicts with no existing path, are answered YesToAll without
    // asking.
    if (c.extracting || c.existingPath.empty()) return {session::Choice::YesToAll, {}};
    QMessageBox box(QMessageBox::Question, norvane::StandardCaption(norvane::StandardCaptionId::Confirm),
                    SessionText(c.existingPath) + QStringLiteral("\n\n") + Msg("M41") + QStringLiteral("\n\n") +
                        Msg("M42"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Ignore,
                    progress_ ? static_cast<QWidget*>(progress_) : nullptr);
    box.setObjectName(QStringLiteral("FileExistsBox"));
    switch (box.exec()) {
    case QMessageBox::Yes: return {session::Choice::Yes, {}};
    case QMessageBox::Cancel: return {session::Choice::Quit, {}};
    case QMessageBox::Ignore: return {session::Choice::YesToAll, {}};
    // No, and any other way the box closes, skips this one file.
    default: return {session::Choice::No, {}};
    }
}

session::ConflictAnswer TAddObserver::askDuplicate(const std::string& name) {
    // A silent run skips every duplicate and records its name in the output window.
    if (silentRenames) {
        AddLine(Msg("M308") + SessionText(name));
        return {session::Choice::No, {}};
    }
    // After Skip All, each later duplicate is skipped with NoToAll without a question.
    if (skipAllRenames && *skipAllRenames) return {session::Choice::NoToAll, {}};
    QString typed = SessionText(name);
    switch (norvane::AskRenameExisting(progress_ ? static_cast<QWidget*>(progress_) : nullptr, typed)) {
    // The Rename answer carries `typed` as it stands after the question.
    case norvane::raRename: return {session::Choice::Rename, typed.toStdString()};
    case norvane::raSkipAll:
        if (skipAllRenames) *skipAllRenames = true;
        return {session::Choice::NoToAll, {}};
    default: return {session::Choice::No, {}};
    }
}
