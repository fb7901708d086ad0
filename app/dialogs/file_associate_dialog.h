// TfrmFileAssociate: offers to take back the archive extensions that another program now opens.
// One row per such extension (the extension padded to 14 characters, then the name of the
// program that owns it); "应用" takes the checked ones over and closes with OK.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace norvane {

class TfrmFileAssociate : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFileAssociate(QWidget* parent = nullptr);

    // The list as filled on creation (tests and screenshots read it).
    QListWidget* List() const { return CheckListBox1; }

    // The text of a row for an extension owned by a program with that display name (empty name:
    // the owner could not be named).
    static QString RowText(const QString& extension, const QString& ownerName);

private:
    void Fill();
    void ListClicked();
    void SelectAllToggled(bool checked);
    void Apply();

    QLabel* Label1 = nullptr;
    QListWidget* CheckListBox1 = nullptr;
    QCheckBox* CBSelectAll = nullptr;
    QPushButton* btnApply = nullptr;
    QPushButton* BitBtn2 = nullptr;
};

}  // namespace norvane
