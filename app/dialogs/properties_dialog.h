// TfrmProperties: the open archive's file facts (path, type, date, packed and original size, file
// count, ratio with a vertical bar, attributes). Filled from ArchiveProperties, which the main
// window makes from the engine's listing or the own format's totals.
#pragma once

#include <QDateTime>
#include <QDialog>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace norvane {

struct ArchiveProperties {
    QString path;
    QString typeName;
    QDateTime modified;
    qint64 packedSize = 0;
    qint64 originalSize = 0;
    int fileCount = 0;
    int ratio = 0;
    bool readOnly = false, hidden = false;

    // Space saved in percent: (original - packed) * 100 / original, 0 unless packed < original.
    static int Ratio(qint64 original, qint64 packed);
    // Facts of an engine archive: the totals of its entries, except that for a path containing
    // "CAB" (any case) the packed size is the archive file's size.
    static ArchiveProperties ForEngineArchive(const QString& path, const QString& typeName, qint64 originalTotal,
                                              qint64 packedTotal, int entryCount);
    // Facts of an own-format archive from its listing's totals.
    static ArchiveProperties ForOwnArchive(const QString& path, qint64 originalTotal, qint64 packedTotal, int fileCount);

private:
    void ReadFileFacts();
};

class TfrmProperties : public QDialog {
    Q_OBJECT
public:
    TfrmProperties(const ArchiveProperties& facts, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* NewValue(const char* name);
    void ShowPath();

    QString path_;
    QTabWidget* PageControl1 = nullptr;
    QProgressBar* ALProgressBar1 = nullptr;
    QLabel *Label1 = nullptr, *Label4 = nullptr, *Label6 = nullptr, *Label12 = nullptr, *Label13 = nullptr,
           *Label14 = nullptr, *Label15 = nullptr;
    QCheckBox *cbReadOnly = nullptr, *cbHide = nullptr, *cbArc = nullptr, *cbSystem = nullptr;
    QPushButton* BitBtn1 = nullptr;
};

}  // namespace norvane
