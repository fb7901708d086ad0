// The window is shown without a modal loop: operations run on the GUI thread and let events run
// from their callbacks, which is when the tick and the Cancel button get their turn.
#include "dialogs/progress_window.h"

#include "dialogs/language.h"
#include "dialogs/message_catalogue.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace norvane {

namespace {
// Gives milliseconds since the first call in the process. QElapsedTimer uses a monotonic clock
// where one exists, so a change to the system clock does not make the elapsed time jump.
qint64 MonotonicMilliseconds() {
    static QElapsedTimer clock;
    if (!clock.isValid()) clock.start();
    return clock.elapsed();
}
}  // namespace

// The title hint without the close-button hint gives a title bar with no close button, so the
// window is meant to end through Cancel or Escape.
TfrmProgress::TfrmProgress(QWidget *mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowStaysOnTopHint),
      TickSource(MonotonicMilliseconds) {
    setObjectName(QStringLiteral("frmProgress"));
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setMinimumWidth(360);
    Label2 = new QLabel(QStringLiteral("已用时间  00:00:00"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    BitBtn1 = new QPushButton(QStringLiteral("取  消(&C)"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setToolTip(QStringLiteral("取消当前操作"));
    // Without auto-default, pressing Enter while the window has focus does not press Cancel.
    BitBtn1->setAutoDefault(false);
    BitBtn2 = new QPushButton(QStringLiteral("最小化(&M)"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setAutoDefault(false);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // The timer starts only when the window is shown.
    Timer1->setInterval(1000);

    connect(BitBtn1, &QPushButton::clicked, this, &TfrmProgress::Cancel);
    // Minimizes every visible top-level window of the application, this one included, not just the
    // progress window.
    connect(BitBtn2, &QPushButton::clicked, this, [] {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (window->isVisible()) window->showMinimized();
        }
    });
    connect(Timer1, &QTimer::timeout, this, &TfrmProgress::Tick);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(ProgressBar1);
    layout->addLayout(buttons);

    // The main window's translation pass lists this button but runs before any progress window
    // exists; apply its entry here so the button follows the chosen language.
    TLanguage own;
    own.LanguageFile = MessageLanguageFile();
    own.Properties = {QStringLiteral("frmProgress.Bitbtn1.Caption")};
    own.Translate({this});
}

void TfrmProgress::SetStep(const QString &text) { Label1->setText(text); }

// Out-of-range values are pinned: 150 shows 100 and -5 shows 0.
void TfrmProgress::SetPercent(int percent) { ProgressBar1->setValue(std::clamp(percent, 0, 100)); }

QString TfrmProgress::FormatElapsed(qint64 elapsedMs) {
    // Negative spans count as zero. 3725000 ms is 3725 s, which prints 01:02:05. 360000000 ms
    // prints 100:00:00, because the field width of 2 is only a minimum.
    const qint64 seconds = std::max<qint64>(elapsedMs, 0) / 1000;
    const auto twoDigits = [](qint64 value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    return QStringLiteral("已用时间  ") + twoDigits(seconds / 3600) + u':' +
           twoDigits((seconds % 3600) / 60) + u':' + twoDigits(seconds % 60);
}

void TfrmProgress::showEvent(QShowEvent *event) {
    // Each showing restarts the count from zero and starts the tick. It then centres the window on
    // the main window's frame when there is a parent.
    startTick_ = TickSource();
    Label2->setText(QStringLiteral("已用时间：00:00:00"));
    Timer1->start();
    if (parentWidget()) {
        const QRect area = parentWidget()->window()->frameGeometry();
        move(area.center() - rect().center());
    }
    QDialog::showEvent(event);
}

void TfrmProgress::Tick() { Label2->setText(FormatElapsed(TickSource() - startTick_)); }

void TfrmProgress::Cancel() {
    // The operation's stop handler runs first, while the window is still visible; hiding
    // afterwards does not delete the window.
    if (OnCancel) OnCancel();
    Timer1->stop();
    hide();
}

// Escape and every other reject path end in Cancel, so OnCancel runs instead of a plain dialog
// rejection.
void TfrmProgress::reject() { Cancel(); }

}  // namespace norvane
