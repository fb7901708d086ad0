// The overwrite question (TfrmOverWrite), asked for each file that exists already: the file on
// disk and the incoming one with their sizes and times, the name to write to (editable), "Don't
// ask again", and Yes, No, Cancel. Created for each question; no border icons.
#pragma once

#include <QDialog>
#include <cstdint>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace norvane {

class TfrmOverWrite : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOverWrite(QWidget *parent = nullptr);

    QLabel *Label6 = nullptr;   // "Replace file:"
    QLabel *Label8 = nullptr;   // the existing file's full path
    QLabel *Label9 = nullptr;   // its size and time
    QLabel *Label7 = nullptr;   // "With file:"
    QLabel *Label10 = nullptr;  // the incoming file's name
    QLabel *Label11 = nullptr;  // its size and time
    QLabel *Label2 = nullptr;   // "Output filename:"
    QLineEdit *Edit1 = nullptr;
    QCheckBox *CheckBox1 = nullptr;  // don't ask again
    QPushButton *btnYes = nullptr;
    QPushButton *btnNo = nullptr;
    QPushButton *btnCancel = nullptr;

    // Results besides Rejected (Cancel and Escape).
    static constexpr int Yes = 10;
    static constexpr int No = 11;

    // "<size> bytes, <date time>" of a file; dosTime 0 reads as 1980-01-01 00:00.
    static QString SizeAndTime(int64_t size, uint32_t dosTime);

protected:
    void showEvent(QShowEvent *event) override;
};

}  // namespace norvane
