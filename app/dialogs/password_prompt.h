// The password question (TfrmGetPassword): asked when an encrypted entry is met, with the entry's
// file name, a masked field, OK and Cancel. Stays on top of every window.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace norvane {

class TfrmGetPassword : public QDialog {
    Q_OBJECT
public:
    explicit TfrmGetPassword(QWidget *parent = nullptr);

    QLabel *Label2 = nullptr;  // "文件："
    QLabel *Label3 = nullptr;  // the entry's file name
    QLabel *Label1 = nullptr;  // M31
    QLineEdit *Edit1 = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};

// Shows the question for `fileName` (its folder is left out): true with the typed password after
// OK, false with an empty one otherwise.
bool AskPassword(QWidget *parent, const QString &fileName, QString &password);

}  // namespace norvane
