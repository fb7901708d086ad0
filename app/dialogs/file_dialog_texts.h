// The five texts of the main window's open and save dialogs (OpenDialog1, SaveDialog1) as an
// object the translation pass can reach by name, and their use on a QFileDialog.
#pragma once

#include <QObject>
#include <QString>

class QFileDialog;

namespace norvane {

class TFileDialogTexts : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString DriveText MEMBER DriveText)
    Q_PROPERTY(QString FileNameText MEMBER FileNameText)
    Q_PROPERTY(QString FileTypeText MEMBER FileTypeText)
    Q_PROPERTY(QString OKText MEMBER OKText)
    Q_PROPERTY(QString CancelText MEMBER CancelText)
public:
    // `name` is the object name the translation paths use, e.g. "OpenDialog1".
    TFileDialogTexts(const QString &name, QObject *parent);

    QString DriveText;
    QString FileNameText;
    QString FileTypeText;
    QString OKText;
    QString CancelText;

    // Labels of a Qt-drawn file dialog (the desktop's own dialog keeps its texts); empty texts
    // leave Qt's labels.
    void ApplyTo(QFileDialog &dialog) const;
};

}  // namespace norvane
