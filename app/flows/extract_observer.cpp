/*
 * Turns session callbacks during extraction and testing into dialogs and output lines.
 * TExtractObserver counts files written and answers overwrite, password and next-volume questions
 * with dialogs parented to the progress window when there is one. For damaged headers it writes a
 * fixed block of lines. TTestObserver remembers the entry under test: a verdict clears it, and a
 * later Cancelled names the entry still left without one.
 */
#include "flows/extract_observer.h"

#include "core/message_boxes.h"
#include "dialogs/overwrite_dialog.h"
#include "dialogs/password_prompt.h"
#include "dialogs/progress_window.h"

#include <QCheckBox>
#include <QLabel>

#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>

namespace session = norvane::session;

namespace {

// The name typed into the overwrite question as the session takes it: relative to the folder of
// the file in the way. A typed path that repeats the preset's folder loses it.
std::string NameBesideExisting(const QString& preset, const QString& typed) {
    // For preset "docs/a.txt" and typed "docs/b.txt", folder is "docs/" and the result is "b.txt".
    // A typed "other/b.txt", or any preset without a slash, leaves the typed text whole.
    const int slash = preset.lastIndexOf(u'/');
    const QString folder = slash >= 0 ? preset.left(slash + 1) : QString();
    const QString rest = !folder.isEmpty() && typed.startsWith(folder) ? typed.mid(folder.size()) : typed;
    return rest.toStdString();
}

}  // namespace

void TExtractObserver::itemDone(session::Step step, const std::string& name, int64_t size, int64_t packed) {
    // The base call keeps the progress handling; only Extracting steps count as files written.
    TProgressObserver::itemDone(step, name, size, packed);
    if (step == session::Step::Extracting) ++extracted;
}

session::ConflictAnswer TExtractObserver::askConflict(const session::Conflict& c) {
    norvane::TfrmOverWrite dialog(progress_ ? static_cast<QWidget*>(progress_) : nullptr);
    const QString preset = SessionText(c.name);
    dialog.Edit1->setText(preset);
    dialog.Label8->setText(SessionText(c.existingPath));
    dialog.Label9->setText(norvane::TfrmOverWrite::SizeAndTime(c.existingSize, c.existingTime));
    dialog.Label10->setText(QFileInfo(SessionText(c.existingPath)).fileName());
    dialog.Label11->setText(norvane::TfrmOverWrite::SizeAndTime(c.incomingSize, c.incomingTime));
    const int result = dialog.exec();
    const bool always = dialog.CheckBox1->isChecked();
    const QString typed = dialog.Edit1->text().trimmed();
    session::ConflictAnswer answer;
    if (result == norvane::TfrmOverWrite::Yes) {
        // Yes with a different, non-empty (trimmed) name renames, and the "always" box is ignored.
        // An unchanged or emptied name overwrites, for this file or for all.
        if (!typed.isEmpty() && typed != preset) {
            answer.choice = session::Choice::Rename;
            answer.newName = NameBesideExisting(preset, typed);
        } else {
            answer.choice = always ? session::Choice::YesToAll : session::Choice::Yes;
        }
    } else if (result == norvane::TfrmOverWrite::No) {
        answer.choice = always ? session::Choice::NoToAll : session::Choice::No;
    } else {
        // Any other dialog result, including closing it, stops the whole job.
        answer.choice = session::Choice::Quit;
    }
    return answer;
}

bool TExtractObserver::askPassword(const std::string& entryName, std::string& password) {
    QString typed;
    const bool ok = norvane::AskPassword(progress_ ? static_cast<QWidget*>(progress_) : nullptr,
                                         SessionText(entryName), typed);
    // The typed text is passed back even when the prompt was declined; the return value says
    // which.
    password = typed.toStdString();
    return ok;
}

bool TExtractObserver::askNextVolume(std::string& volumePath, bool exists) {
    // A volume that already exists is taken without asking.
    if (exists) return true;
    const QString current = SessionText(volumePath);
    QInputDialog input(progress_ ? static_cast<QWidget*>(progress_) : nullptr);
    input.setObjectName(QStringLiteral("NextVolumeBox"));
    input.setWindowTitle(QFileInfo(current).fileName());
    input.setLabelText(Msg("M37"));
    input.setTextValue(current);
    // Cancel returns false and leaves volumePath unchanged.
    if (input.exec() != QDialog::Accepted) return false;
    volumePath = input.textValue().toStdString();
    return true;
}

void TExtractObserver::headersDamaged(bool localMissing, bool centralMissing, bool endingMissing) {
    const QString separator(36, u'=');
    AddLine(separator);
    AddLine(QStringLiteral("OnCorruptZipHeader Event (start)"));
    AddLine(separator);
    if (localMissing) AddLine(QStringLiteral("*Local* header missing or corrupt..."));
    if (centralMissing) AddLine(QStringLiteral("*Central* header missing or corrupt..."));
    if (endingMissing) AddLine(QStringLiteral("*Ending* header missing or corrupt..."));
    AddLine(QString());
    AddLine(QStringLiteral("\"Cancel\" parameter set to false, continuing..."));
    AddLine(separator);
    AddLine(QStringLiteral("OnCorruptZipHeader Event (end)"));
    AddLine(separator);
}

void TTestObserver::itemStarted(session::Step step, const std::string& name) {
    // Only Testing steps are recorded as pending and shown with their own caption; every other
    // step goes to the extract handling.
    if (step == session::Step::Testing) {
        current_ = name;
        SetStep(Msg("M71") + QStringLiteral(": "), SessionText(name));
        return;
    }
    TExtractObserver::itemStarted(step, name);
}

void TTestObserver::tested(const std::string& name, bool ok) {
    // A verdict clears the pending entry only when it names that entry.
    if (name == current_) current_.clear();
    AddLine(SessionText(name) + QStringLiteral(" ...") + Msg(ok ? "M72" : "M73"));
}

void TTestObserver::Cancelled() {
    // With no entry pending no line is written, so repeated calls add at most one line.
    if (current_.empty()) return;
    AddLine(SessionText(current_) + Msg("M322"));
    current_.clear();
}
