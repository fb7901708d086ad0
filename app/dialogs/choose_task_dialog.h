// The task-choice dialog (TfrmChooseTask) asked when files are dropped on the main window: add
// them to a new archive, add them to the current archive, or open the dropped archive. The caller
// enables single choices and presets one before showing it, and reads the choice afterwards.
#pragma once

#include <QDialog>

class QGroupBox;
class QPushButton;
class QRadioButton;

namespace norvane {

class TfrmChooseTask : public QDialog {
    Q_OBJECT
public:
    enum Task { NewArchive = 0, CurrentArchive = 1, OpenArchive = 2 };

    explicit TfrmChooseTask(QWidget *parent = nullptr);

    QGroupBox *RadioGroup1 = nullptr;
    QRadioButton *Items[3] = {nullptr, nullptr, nullptr};
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    void EnableAll();
    void SetEnabled(Task task, bool enabled);
    bool IsEnabled(Task task) const;
    void Choose(Task task);
    Task Chosen() const;

protected:
    void showEvent(QShowEvent *event) override;
};

}  // namespace norvane
