// DriveText labels the folder chooser ("look in"), the nearest thing to a drive box here.
#include "dialogs/file_dialog_texts.h"

#include <QFileDialog>

namespace norvane {

TFileDialogTexts::TFileDialogTexts(const QString &name, QObject *parent) : QObject(parent) {
    setObjectName(name);
}

void TFileDialogTexts::ApplyTo(QFileDialog &dialog) const {
    const auto set = [&dialog](QFileDialog::DialogLabel label, const QString &text) {
        if (!text.isEmpty()) dialog.setLabelText(label, text);
    };
    set(QFileDialog::LookIn, DriveText);
    set(QFileDialog::FileName, FileNameText);
    set(QFileDialog::FileType, FileTypeText);
    set(QFileDialog::Accept, OKText);
    set(QFileDialog::Reject, CancelText);
}

}  // namespace norvane
