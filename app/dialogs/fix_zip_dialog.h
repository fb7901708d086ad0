// The ZIP repair dialog (TfrmFixZipArc): the damaged archive and the new one; Repair rebuilds the
// entries found into the new file on a worker thread and lists every candidate and the summary in
// the output window.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace norvane {

class TfrmViewOutput;

class TfrmFixZipArc : public QDialog {
    Q_OBJECT
public:
    // openArchive: the archive the window shows (proposed when it is a ZIP), or empty.
    TfrmFixZipArc(QWidget* parent, TfrmViewOutput* output, const QString& openArchive);

    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* BitBtn2 = nullptr;

    // Runs the repair as the Repair button does; false when the names were refused.
    bool Repair();

private:
    TfrmViewOutput* output_;
};

// "a/b.zip" -> "a/b_fixed.zip".
QString FixedZipName(const QString& damaged);

}  // namespace norvane
