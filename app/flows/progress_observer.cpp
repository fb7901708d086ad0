// Step texts: "正在搜索，请稍后..." while folders are read, "压缩：" / "删除：" before an item,
// "拷贝文件..." while kept entries are copied, M19 while the new archive takes the old one's
// place; each from the catalogue, so English reads English.
#include "flows/progress_observer.h"

#include "core/message_boxes.h"
#include "dialogs/output_window.h"
#include "dialogs/progress_window.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>

namespace session = norvane::session;

QString SessionText(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

TProgressObserver::TProgressObserver(QWidget* parent, norvane::TfrmProgress* progress,
                                     norvane::TfrmViewOutput* output)
    : TWindowObserver(parent), progress_(progress), output_(output) {}

// Without a progress window the step is dropped; every text change goes through here.
void TProgressObserver::SetStep(const QString& prefix, const QString& name) {
    if (!progress_) return;
    QLabel* label = progress_->Label1;
    const QFontMetrics metrics(label->font());
    // The room in pixels for the name is the label's width minus the prefix's, at least 40: a 300
    // px label with a 60 px prefix leaves 240 px, and a prefix wider than the label still leaves
    // 40.
    const int room = qMax(40, label->width() - metrics.horizontalAdvance(prefix));
    label->setText(prefix + metrics.elidedText(name, Qt::ElideMiddle, room));
}

// Extracting and Testing share one prefix, and the tool steps show only the name.
void TProgressObserver::itemStarted(session::Step step, const std::string& name) {
    switch (step) {
    case session::Step::Scanning: SetStep(Msg("M300"), QString()); break;
    case session::Step::Adding: SetStep(Msg("M17"), SessionText(name)); break;
    case session::Step::Deleting: SetStep(Msg("M18"), SessionText(name)); break;
    case session::Step::Extracting:
    case session::Step::Testing: SetStep(Msg("M32"), SessionText(name)); break;
    case session::Step::Converting:  // the tools' own windows say what these steps do
    case session::Step::Repairing:
    case session::Step::Encoding: SetStep(QString(), SessionText(name)); break;
    }
}

void TProgressObserver::archiveStage(session::ArchiveStage stage) {
    switch (stage) {
    case session::ArchiveStage::CopyingEntries: SetStep(Msg("M301"), QString()); break;
    case session::ArchiveStage::Replacing: SetStep(Msg("M19"), QString()); break;
    // Replaced empties the label, so no earlier step text stays visible.
    case session::ArchiveStage::Replaced: SetStep(QString(), QString()); break;
    }
}

void TProgressObserver::progress(int itemPercent, int overallPercent) {
    // A negative overall figure falls back to the item's: (30, -1) shows 30 and (30, 55) shows 55.
    if (progress_) progress_->SetPercent(overallPercent >= 0 ? overallPercent : itemPercent);
}

void TProgressObserver::AddLine(const QString& line) {
    // Counted even when there is no output window, so LinesWritten tells how many lines were
    // produced, not how many were shown.
    ++lines_;
    if (output_) output_->AppendLine(line);
}

void TProgressObserver::itemFailed(session::Step, const std::string& name, const std::string& reason) {
    // The step is ignored, so every failure reads the same: prefix, name, then the reason in
    // parentheses.
    AddLine(Msg("M302") + SessionText(name) + QStringLiteral(" (") + SessionText(reason) + u')');
}

bool TProgressObserver::askDisk(session::DiskRequest, const std::string& volume) {
    // Parented to the progress window when there is one, so it opens over it. Only OK continues;
    // Cancel or closing the box returns false.
    QMessageBox box(QMessageBox::Information, Msg("M234"), Msg("M27") + u' ' + SessionText(volume),
                    QMessageBox::Ok | QMessageBox::Cancel, progress_ ? static_cast<QWidget*>(progress_) : nullptr);
    box.setObjectName(QStringLiteral("InsertDiskBox"));
    return box.exec() == QMessageBox::Ok;
}

void TProgressObserver::ReportResult(const session::Result& result) {
    // Successes and cancelled jobs add no line; every other outcome adds one line with the
    // result's message.
    if (result.ok() || result.outcome == session::Outcome::Cancelled) return;
    AddLine(Msg("M303") + SessionText(result.message));
}
