// The rename question (TfrmRenameFile), asked when a file being added meets another of the same
// name: a new name (Rename), Skip, or Skip All for the rest of the operation. Created for each
// question; its texts come from the catalogue when it is shown.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace norvane {

class TfrmRenameFile : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRenameFile(QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QLineEdit *edFileName = nullptr;
    QPushButton *buRename = nullptr;
    QPushButton *buSkip = nullptr;
    QPushButton *buSkipAll = nullptr;

    // Skip All closes the dialog with this result.
    static constexpr int Ignore = 2;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void RenameClicked();
    QString original_;
};

// The answers of AskRenameExisting.
enum RenameAnswer { raClosed = 0, raRename = 1, raSkip = 2, raSkipAll = 3 };

// Shows the rename question with `name` in the field; after Rename, `name` holds the new name.
RenameAnswer AskRenameExisting(QWidget *parent, QString &name);

}  // namespace norvane
