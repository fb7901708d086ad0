// The set-password dialog (TfrmSetPassword): the password the add dialogs hand to the engine,
// with an optional confirmation. The check box switches two layouts: masked with a confirmation
// field, or shown in clear without one. Created at start-up and kept, so the fields keep their
// text until a flow empties them.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace norvane {

class TfrmSetPassword : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSetPassword(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;  // over edPwd
    QLineEdit *edPwd = nullptr;
    QLabel *Label2 = nullptr;  // over edConfirmPwd
    QLineEdit *edConfirmPwd = nullptr;
    QLabel *laExplanation = nullptr;
    QCheckBox *cbShowPwd = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnHelp = nullptr;

    // Empties both fields (the new-archive flow does so before its dialog opens).
    void ClearPasswords();
    QString Password() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void ApplyLayout(bool confirming);
    void OkClicked();
};

}  // namespace norvane
