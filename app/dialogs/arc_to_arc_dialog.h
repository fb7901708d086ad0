// The conversion dialog (TfrmArcToArc): the source archive, the new archive and its format, and
// the integrity check; Convert runs the conversion on a worker thread and logs every step in the
// output window.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace norvane {

class TfrmViewOutput;

// The new name after the format changed to one with extension ext: a name holding "TAR.GZ"
// (in capitals) loses that last extension first, then the last extension is replaced.
QString ConvertTargetName(const QString& name, const QString& ext);

class TfrmArcToArc : public QDialog {
    Q_OBJECT
public:
    TfrmArcToArc(QWidget* parent, TfrmViewOutput* output);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QComboBox* CBArcType = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QPushButton* BitBtn3 = nullptr;

    // Converts as Convert does; false when the names were refused.
    bool Convert();

private:
    TfrmViewOutput* output_;
};

}  // namespace norvane
