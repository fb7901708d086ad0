// The extract dialog (TfrmExtract): where to extract (free text, or a folder picked in the file
// system's folder tree, which opens at the home folder), which entries (the selected ones or all)
// and what to do with files that exist already (ask, overwrite, never). Created for one use.
#pragma once

#include <QDialog>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QGroupBox;
class QTreeView;
class QFileSystemModel;

namespace norvane {

class TfrmExtract : public QDialog {
    Q_OBJECT
public:
    explicit TfrmExtract(QWidget *parent = nullptr);

    QLineEdit *EExtractTo = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QTreeView *ShellTreeView1 = nullptr;
    QGroupBox *RadioGroup1 = nullptr;
    QRadioButton *rbSelected = nullptr;   // RadioGroup1 item 0
    QRadioButton *rbAll = nullptr;        // RadioGroup1 item 1
    QGroupBox *OverWriteMode = nullptr;
    QRadioButton *rbAsk = nullptr;        // OverWriteMode item 0
    QRadioButton *rbOverwrite = nullptr;  // item 1
    QRadioButton *rbNever = nullptr;      // item 2
    QPushButton *BitBtn1 = nullptr;       // extract
    QPushButton *BitBtn2 = nullptr;       // cancel
    QPushButton *BitBtn4 = nullptr;       // help

    // The scope choice: with entries selected, "selected" is offered and chosen; otherwise it is
    // disabled and "all" is chosen.
    void SetSelectionAvailable(bool available);
    // 0 the selected entries, 1 all entries.
    int Scope() const;
    // 0 ask, 1 overwrite silently, 2 never overwrite.
    int OverwriteChoice() const;
    void SetOverwriteChoice(int choice);

    // Accept: a target on an optical drive is refused (M248) and the dialog stays; an empty
    // target closes it as cancelled.
    void AcceptClicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FolderClicked(const QModelIndex &index);

    QFileSystemModel *folders_ = nullptr;
    QButtonGroup *scopeGroup_ = nullptr;
    QButtonGroup *modeGroup_ = nullptr;
    bool followHome_ = true;  // keep home in view while the tree loads, until another folder is chosen
};

}  // namespace norvane
