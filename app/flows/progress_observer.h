// The window side of a running job: the progress window's step label and bar, and the output
// window's lines for every item that failed and for a job that did not finish. Flows derive from
// it to answer the questions of their jobs; the read-only question is TWindowObserver's.
#pragma once

#include "flows/window_observer.h"
#include "session/archive_session.h"

#include <QString>

namespace norvane {
class TfrmProgress;
class TfrmViewOutput;
}  // namespace norvane

class TProgressObserver : public TWindowObserver {
public:
    TProgressObserver(QWidget* parent, norvane::TfrmProgress* progress, norvane::TfrmViewOutput* output);

    void itemStarted(norvane::session::Step step, const std::string& name) override;
    void archiveStage(norvane::session::ArchiveStage stage) override;
    void progress(int itemPercent, int overallPercent) override;
    void itemFailed(norvane::session::Step step, const std::string& name, const std::string& reason) override;
    // Insert a disk: the M27 question, OK goes on.
    bool askDisk(norvane::session::DiskRequest request, const std::string& volume) override;

    // A line in the output window for a job that ended other than Ok or Cancelled.
    void ReportResult(const norvane::session::Result& result);
    // Lines added to the output window by this observer.
    int LinesWritten() const { return lines_; }

protected:
    void AddLine(const QString& line);
    // "prefix" + name, the name shortened in the middle to fit the progress label.
    void SetStep(const QString& prefix, const QString& name);

    norvane::TfrmProgress* progress_;
    norvane::TfrmViewOutput* output_;

private:
    int lines_ = 0;
};

// A name the session reports (UTF-8, '/' separators) as the window shows it.
QString SessionText(const std::string& text);
