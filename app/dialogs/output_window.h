// The output window (TfrmViewOutput): a plain-text log of the last operation. Operations clear it
// and append lines; the main window shows it on demand or when an operation left lines in it.
// Created at start-up and kept; closing only hides it, so the text stays until the next clear.
#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace norvane {

class TfrmViewOutput : public QDialog {
    Q_OBJECT
public:
    explicit TfrmViewOutput(QWidget *parent = nullptr);

    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *btnClose = nullptr;

    void Clear();
    void AppendLine(const QString &line);
    bool HasLines() const;

protected:
    void showEvent(QShowEvent *event) override;
};

}  // namespace norvane
