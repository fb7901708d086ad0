// The about box: the program's name, version and maker, shown modally from the Help menu.
#pragma once

#include <QDialog>

class QLabel;

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetTexts();
    QLabel* title_ = nullptr;
    QLabel* version_ = nullptr;
    QLabel* notice_ = nullptr;
    QLabel* homePage_ = nullptr;
};
