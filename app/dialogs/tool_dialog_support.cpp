// The shared pieces of the Tools dialogs.
#include "dialogs/tool_dialog_support.h"

#include "dialogs/message_catalogue.h"
#include "dialogs/progress_window.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QToolButton>

namespace norvane {

NameRow MakeNameRow(QWidget* parent, const QString& labelName, const QString& labelText, const QString& editName,
                    const QString& buttonName) {
    // The three widgets are parented but not placed, so the caller must add them to a layout. The
    // buddy lets the label's mnemonic move focus to the edit.
    NameRow row{new QLabel(labelText, parent), new QLineEdit(parent), new QToolButton(parent)};
    row.label->setObjectName(labelName);
    row.label->setBuddy(row.edit);
    row.edit->setObjectName(editName);
    row.edit->setMinimumWidth(320);
    row.browse->setObjectName(buttonName);
    row.browse->setText(QStringLiteral("..."));
    return row;
}

// Apart from case, the strings are compared exactly, with no path normalisation: "/t/A.uue"
// matches "/t/a.UUE", but "/t/./a.uue" does not match "/t/a.uue".
bool SameFileName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString WithExtension(const QString& path, const QString& ext) {
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot counts only after the last '/': "/d/a.tar.gz" with ".uue" gives "/d/a.tar.uue", and
    // "/d/v1.0/file" gives "/d/v1.0/file.uue".
    return (dot > slash ? path.left(dot) : path) + ext;
}

void ToolWindowObserver::progress(int, int overallPercent) {
    // Negative overall values are skipped; the item percent is not used.
    if (overallPercent >= 0) progress_.SetPercent(overallPercent);
}

session::ConflictAnswer ToolWindowObserver::askConflict(const session::Conflict& conflict) {
    // The progress window is hidden during the question and reappears only if it was visible
    // before; any answer but Yes keeps the existing file.
    const bool shown = progress_.isVisible();
    if (shown) progress_.hide();
    const QString text = QStringLiteral("Filename: ") + QString::fromStdString(conflict.existingPath) +
                         QStringLiteral("\n\n") + GetMessageText(QStringLiteral("M41")) + QStringLiteral(", ") +
                         GetMessageText(QStringLiteral("M69")) + QStringLiteral("?");
    const auto button = QMessageBox::information(parent_, QString(), text, QMessageBox::Yes | QMessageBox::No);
    if (shown) progress_.show();
    session::ConflictAnswer answer;
    answer.choice = button == QMessageBox::Yes ? session::Choice::Yes : session::Choice::No;
    return answer;
}

}  // namespace norvane
