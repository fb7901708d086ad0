// The progress window (TfrmProgress) shared by every long operation: the current step, a bar,
// the elapsed time, Cancel and Minimize. It stays on top; each operation creates its own, sets
// the title, the step and the bar, and says through OnCancel what Cancel stops.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace norvane {

class TfrmProgress : public QDialog {
    Q_OBJECT
public:
    explicit TfrmProgress(QWidget *mainWindow = nullptr);

    QLabel *Label1 = nullptr;               // current step and file
    QLabel *Label2 = nullptr;               // elapsed time
    QProgressBar *ProgressBar1 = nullptr;   // 0 to 100
    QPushButton *BitBtn1 = nullptr;         // Cancel (also the Escape key)
    QPushButton *BitBtn2 = nullptr;         // Minimize the application
    QTimer *Timer1 = nullptr;               // one-second tick

    // What Cancel stops: the running operation sets this (e.g. answer "stop" to the library's
    // callback, or cancel the engine component at work). The window hides itself afterwards.
    std::function<void()> OnCancel;
    // Milliseconds of a monotonic clock; replaceable so that the elapsed time can be checked.
    std::function<qint64()> TickSource;

    void SetStep(const QString &text);
    void SetPercent(int percent);

    // "已用时间  HH:MM:SS" for whole seconds of `elapsedMs`; hours above 99 keep all digits.
    static QString FormatElapsed(qint64 elapsedMs);

public slots:
    void Cancel();
    void reject() override;  // Escape cancels

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Tick();

    qint64 startTick_ = 0;
};

}  // namespace norvane
