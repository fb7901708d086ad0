// The settings dialog (TfrmConfig) and the start-up side of the settings store. The dialog lives
// for the whole run; its check boxes are the settings as the add, extract and open flows see
// them. It reaches the main window only through TSettingsHost, which the main window implements.
#pragma once

#include <QDialog>
#include <QString>
#include <array>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace norvane {

// What the settings reach in the main window. List columns are numbered 0 to 8: name, type,
// date, packed size, unpacked size, ratio, attributes, path, CRC; a width of 0 hides a column.
class TSettingsHost {
public:
    virtual ~TSettingsHost() = default;
    virtual int ListColumnWidth(int column) const = 0;
    virtual void SetListColumnWidth(int column, int width) = 0;
    virtual bool ListRowSelect() const = 0;
    virtual void SetListRowSelect(bool on) = 0;
    virtual bool ListGridLines() const = 0;
    virtual void SetListGridLines(bool on) = 0;
    virtual void SetStayOnTop(bool on) = 0;
    // The language was chosen anew (the path may be empty): translate the window's own texts with
    // this file, reset the column captions, rename the tree's second node to "<" + M46 + ">",
    // retitle an open archive (M234 + " - " + file name) and clear the first status panel.
    virtual void LanguageChanged(const QString &languageFile) = 0;
};

class TfrmConfig : public QDialog {
    Q_OBJECT
public:
    // `host` must outlive the dialog.
    explicit TfrmConfig(TSettingsHost &host, QWidget *parent = nullptr);

    // While the main window is created, before this dialog exists: on a first start write the
    // "FileList" and "View" defaults (and apply the view defaults), otherwise apply "View"
    // where present; after a first start apply "StayOnTop" when present.
    static void ApplyStartupSettings(TSettingsHost &host);
    // Widths of list columns 0 to 8 from "FileList", each only where its value exists.
    static void ApplyColumnWidths(TSettingsHost &host);

    // Controls from the list and the store; runs each time the dialog is shown.
    void LoadSettings();
    // The OK button: store and apply everything, refresh the language, close with Accepted.
    void StoreSettings();

    // The options the flows read.
    bool CommentsOpen() const;
    bool ConfirmCompress() const;
    bool ConfirmDecompress() const;
    bool StartupOpen() const;
    bool AssociationsEnabled() const;

    // The association page's type box for an extension such as ".zip", or nullptr.
    static constexpr int kArchiveTypeCount = 19;
    QCheckBox *ArchiveTypeBox(const QString &extension) const;

signals:
    // The Help button, with the help keyword of this dialog.
    void helpRequested(const QString &keyword);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void BuildFileListPage();
    void BuildAssociationPage();
    void BuildMiscellaneousPage();
    void SetTexts();
    void SetColumnDefaults();
    void EnableTypeGroup(bool enabled);
    void StoreColumns();
    void StoreView();
    void StoreAssociations();
    void StoreMiscellaneous();
    void RefreshLanguage();

    TSettingsHost &host_;
    QTabWidget *pages_ = nullptr;
    QPushButton *btnOK_ = nullptr;
    QPushButton *btnCancel_ = nullptr;
    QPushButton *btnHelp_ = nullptr;

    // "文件列表"
    QGroupBox *gbColumns_ = nullptr;
    QCheckBox *ckColFilename_ = nullptr, *ckColDate_ = nullptr, *ckColPacked_ = nullptr,
              *ckColUnpacked_ = nullptr, *ckColRatio_ = nullptr, *ckColMethod_ = nullptr,
              *ckColAttributes_ = nullptr, *ckColPath_ = nullptr, *ckColFileType_ = nullptr,
              *ckColCRC_ = nullptr, *ckColFileOffset_ = nullptr, *ckColEncrypted_ = nullptr,
              *ckColVolumeID_ = nullptr, *ckColFileComment_ = nullptr;
    QPushButton *buColDefaults_ = nullptr;
    QGroupBox *gbGeneral_ = nullptr;
    QCheckBox *ckRowSelect_ = nullptr, *ckShowGridLines_ = nullptr;

    // "文件关联"
    QCheckBox *ckEnableAssociations_ = nullptr, *ckCheckAssociations_ = nullptr;
    QGroupBox *gbArchiveTypes_ = nullptr;
    std::array<QCheckBox *, kArchiveTypeCount> typeBoxes_{};
    QPushButton *buSelectAllTypes_ = nullptr, *buClearAllTypes_ = nullptr;

    // "综合"
    QGroupBox *gbOther_ = nullptr;
    QCheckBox *ckCommentsOpen_ = nullptr, *ckConfirmCompress_ = nullptr,
              *ckConfirmDecompress_ = nullptr, *ckStartupOpen_ = nullptr, *ckStayOnTop_ = nullptr;
    QLabel *laMRU_ = nullptr;
    QSpinBox *udMRUList_ = nullptr;
    QLineEdit *edMRUList_ = nullptr;
    QLabel *laLanguage_ = nullptr;
    QComboBox *cbLanguage_ = nullptr;
    QGroupBox *gbShortcuts_ = nullptr;
    QCheckBox *ckShortcutStartMenu_ = nullptr, *ckShortcutDesktop_ = nullptr;
};

}  // namespace norvane
