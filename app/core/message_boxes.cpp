// Message boxes with the program's standard captions.
#include "core/message_boxes.h"

#include "dialogs/message_catalogue.h"
#include "dialogs/standard_captions.h"

#include <QApplication>
#include <QMessageBox>

// The id is widened as Latin-1 before the catalogue lookup, so ids such as "M05" must be plain
// ASCII.
QString Msg(const char* id) { return norvane::GetMessageText(QString::fromLatin1(id)); }

void ShowInformation(QWidget* parent, const QString& text) {
    // The box lives on the stack and runs modally through exec, so the call returns only once the
    // box is closed.
    QMessageBox box(QMessageBox::Information,
                    norvane::StandardCaption(norvane::StandardCaptionId::Information), text, QMessageBox::Ok, parent);
    box.exec();
}

void ShowPlainMessage(QWidget* parent, const QString& text) {
    // The title is the application name set at start-up, not a standard caption.
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok, parent);
    box.exec();
}

bool AskConfirmation(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Question, norvane::StandardCaption(norvane::StandardCaptionId::Confirm), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    // Any other result, No included, gives false.
    return box.exec() == QMessageBox::Yes;
}
