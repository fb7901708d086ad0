// Lines are kept unwrapped with both scroll bars, as a log reads best.
#include "dialogs/output_window.h"

#include "dialogs/message_catalogue.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvane {

// The window stays above other windows and has close and maximize buttons; it is a dialog but
// returns no result anyone reads.
TfrmViewOutput::TfrmViewOutput(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint |
                          Qt::WindowMaximizeButtonHint) {
    setObjectName(QStringLiteral("frmViewOutput"));
    setSizeGripEnabled(true);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);  // reject hides the window

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Memo1);
    layout->addLayout(buttons);
    // The window starts at 520 by 360, and the size grip lets the user change that.
    resize(520, 360);
}

void TfrmViewOutput::Clear() { Memo1->clear(); }

void TfrmViewOutput::AppendLine(const QString &line) { Memo1->appendPlainText(line); }

bool TfrmViewOutput::HasLines() const { return !Memo1->document()->isEmpty(); }

// The title and button text are fetched on every show, so a language change made while the window
// exists appears the next time it opens. The constructor's fixed close caption is replaced at the
// first show.
void TfrmViewOutput::showEvent(QShowEvent *event) {
    setWindowTitle(GetMessageText(QStringLiteral("M210")));
    btnClose->setText(GetMessageText(QStringLiteral("M82")));
    QDialog::showEvent(event);
}

}  // namespace norvane
