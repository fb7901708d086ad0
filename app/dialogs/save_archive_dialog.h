// The compact new-archive dialog (TfrmSaveArchive): archive name, format and options for files
// chosen elsewhere (dropped on the window, named on the command line). Created at start-up and
// reused; its texts and the path mode are reset each time it is shown.
#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace norvane {

class TCompressOptions;
class TfrmSetPassword;

class TfrmSaveArchive : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSaveArchive(TfrmSetPassword *passwordDialog, QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QLineEdit *eArchiveName = nullptr;
    QToolButton *SBSelectFile = nullptr;
    TCompressOptions *Options = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

    // The files the writer gets (the main window's list of files to add).
    QStringList FilesToAdd;

    // Presets before showing: the proposed name and whether it may be changed.
    void SetArchiveName(const QString &name, bool nameEnabled);
    QString ArchiveName() const;
    // The user agreed to replace the existing file of that name.
    bool ReplaceExisting() const { return replaceExisting_; }
    // What is done on activation: the writer follows the name's extension (an empty or unknown one
    // is ZIP), and the strength list is offered only for a deflating writer.
    void ChooseWriterForName();
    // The password for the writer: the set-password dialog's, for an engine format that takes one.
    QString Password() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Browse();
    void Accept();

    TfrmSetPassword *passwordDialog_;
    bool replaceExisting_ = false;
    bool nameEnabled_ = true;
};

}  // namespace norvane
