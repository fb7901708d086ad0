// What the three Tools dialogs share: the row of a label, a name field and its browse button,
// the "same file" check, and the observer that writes a job's lines into the output window and
// its progress into the progress window.
#pragma once

#include "session/session_observer.h"

#include <QString>
#include <functional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;

namespace norvane {

class TfrmProgress;
class TfrmViewOutput;

struct NameRow {
    QLabel* label;
    QLineEdit* edit;
    QToolButton* browse;
};
NameRow MakeNameRow(QWidget* parent, const QString& labelName, const QString& labelText, const QString& editName,
                    const QString& buttonName);

// Names that are equal without regard to case, as the tools refuse them.
bool SameFileName(const QString& a, const QString& b);

// path with its last extension replaced by ext (ext keeps its dot).
QString WithExtension(const QString& path, const QString& ext);

// Writes the progress into a progress window and answers the replace question for a tool's
// output file with a Yes/No box (No keeps the file). Lines go through `log` when set.
class ToolWindowObserver : public session::SessionObserver {
public:
    ToolWindowObserver(QWidget* parent, TfrmProgress& progress) : parent_(parent), progress_(progress) {}
    void progress(int itemPercent, int overallPercent) override;
    session::ConflictAnswer askConflict(const session::Conflict& conflict) override;

protected:
    QWidget* parent_;
    TfrmProgress& progress_;
};

}  // namespace norvane
