// The add dialog (TFrmCustomOpenDialog): a folder view of the file system from which the user picks
// files and folders, the archive name, and an options page. It serves the Add command (name and
// format fixed to the open archive) and the New command (everything free). The picked paths are
// full paths, folders with a trailing '/'.
#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QToolButton;
class QTreeView;

namespace norvane {

class TCompressOptions;
class TfrmSetPassword;

class TFrmCustomOpenDialog : public QDialog {
    Q_OBJECT
public:
    explicit TFrmCustomOpenDialog(TfrmSetPassword *passwordDialog, QWidget *parent = nullptr);

    QTabWidget *PageControl1 = nullptr;
    QWidget *TabSheet1 = nullptr;
    QWidget *TabSheet2 = nullptr;
    QComboBox *ShellComboBox1 = nullptr;
    QToolButton *tbUpOneLevel = nullptr;
    QToolButton *tbLargeIcons = nullptr;
    QToolButton *tbList = nullptr;
    QToolButton *tbDetails = nullptr;
    QListView *ShellListView1 = nullptr;
    QTreeView *ShellDetailsView = nullptr;  // the details style of the same list
    QLabel *Label1 = nullptr;
    QLineEdit *Edit1 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *EArchiveName = nullptr;
    QToolButton *SBSelectFile = nullptr;
    TCompressOptions *Options = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnHelp = nullptr;

    // The picked paths: full paths, folders with a trailing '/'.
    QStringList PickedPaths;

    // The folder the view shows (an existing folder; others are ignored).
    void SetFolder(const QString &folder);
    QString Folder() const { return folder_; }
    // Selects these names of the shown folder, as a user's click does.
    void Pick(const QStringList &names);
    // Presets: New (name free) or Add (name, browse button and format list fixed).
    void SetArchiveName(const QString &name, bool nameEnabled);
    QString ArchiveName() const;
    bool ReplaceExisting() const { return replaceExisting_; }
    QString Password() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void SelectionChanged();
    void Activated(const QModelIndex &index);
    void Browse();
    void Accept();
    void SetStyle(int style);
    void FillFolderCombo();

    TfrmSetPassword *passwordDialog_;
    QFileSystemModel *model_ = nullptr;
    QStackedWidget *views_ = nullptr;
    QString folder_;
    bool replaceExisting_ = false;
};

}  // namespace norvane
