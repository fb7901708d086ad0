// The encode dialog (TfrmUUEncode): a file, the text file to write, UUencode or XXencode, and the
// volume size; OK encodes on a worker thread with the progress window in front.
#pragma once

#include <QDialog>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace norvane {

class TfrmViewOutput;

// KBytesPerVolume by the index of the volume list: no split, 100K, 720K, 1.2M, 1.4M, 2.8M.
int KBytesPerVolumeAt(int index);

class TfrmUUEncode : public QDialog {
    Q_OBJECT
public:
    TfrmUUEncode(QWidget* parent, TfrmViewOutput* output);

    QLineEdit* EncodeEdit1 = nullptr;
    QLineEdit* EncodeEdit2 = nullptr;
    QGroupBox* EncodeMethod1 = nullptr;
    QRadioButton* UUencodeItem = nullptr;
    QRadioButton* XXencodeItem = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QPushButton* EncodeBitBtnOK = nullptr;
    QPushButton* btnClose = nullptr;

    // Clears the fields and proposes the open archive (empty: none).
    void Prepare(const QString& openArchive);
    // Encodes as OK does; false when the names were refused.
    bool Encode();

private:
    QString DefaultExt() const;
    TfrmViewOutput* output_;
};

}  // namespace norvane
