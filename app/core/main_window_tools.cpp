// The Tools menu's commands: each opens its dialog over the window, with the output window for
// its log. The conversion dialog is made anew for each use and translated by its own pass; the
// encode dialog is made once and kept.
#include "core/main_window.h"

#include "dialogs/arc_to_arc_dialog.h"
#include "dialogs/fix_zip_dialog.h"
#include "dialogs/output_window.h"
#include "dialogs/uuencode_dialog.h"

#include <QLineEdit>

void TfrmMain::RunConvertCommand() {
    norvane::TfrmArcToArc dialog(this, outputWindow_);
    norvane::TLanguage language;
    language.LanguageFile = Language1.LanguageFile;
    language.Properties = norvane::ArcToArcTranslationPaths();
    language.Translate({&dialog});
    if (ArchiveIsOpen()) dialog.Edit1->setText(OpenArchivePath());
    dialog.exec();
}

void TfrmMain::RunRepairCommand() {
    norvane::TfrmFixZipArc dialog(this, outputWindow_, ArchiveIsOpen() ? OpenArchivePath() : QString());
    dialog.exec();
}

void TfrmMain::RunEncodeCommand() {
    if (!encodeDialog_) encodeDialog_ = new norvane::TfrmUUEncode(this, outputWindow_);
    encodeDialog_->Prepare(ArchiveIsOpen() ? OpenArchivePath() : QString());
    encodeDialog_->exec();
}
