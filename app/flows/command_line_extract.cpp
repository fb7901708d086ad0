/*
 * Runs the extract jobs started from the command line. ".1" takes the destination, the scope and
 * the overwrite choice from an extract dialog centred on the screen. ".2" and ".10" refuse an
 * archive on CD-ROM and derive the destination from the archive path. The archive is opened
 * through the caller's open callback only once the destination is settled, and the extraction then
 * runs with a centred progress window.
 */
#include "flows/command_line_extract.h"

#include "core/message_boxes.h"
#include "dialogs/extract_dialog.h"
#include "flows/extract_context.h"
#include "flows/extract_flow.h"
#include "platform/long_path.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

namespace CommandLineExtract {

bool IsExtractJob(const QString& p1) {
    return p1 == QLatin1String(".1") || p1 == QLatin1String(".2") || p1 == QLatin1String(".10");
}

void Run(ExtractFlowContext& context, const QString& p1, const QString& p2,
         const std::function<bool(const QString&)>& open) {
    const QString archive = QFileInfo(p2).absoluteFilePath();
    QString destination;
    // Defaults used by ".2" and ".10": all entries (scope 1), asking before each overwrite.
    int scope = 1;
    OverwriteChoice choice = OverwriteChoice::Ask;
    if (p1 == QLatin1String(".1")) {
        norvane::TfrmExtract dialog;
        dialog.EExtractTo->setText(TExtractFlow::ProposedDestination(archive));
        dialog.SetSelectionAvailable(false);
        if (QGuiApplication::primaryScreen())
            dialog.move(QGuiApplication::primaryScreen()->availableGeometry().center() - dialog.rect().center());
        if (dialog.exec() != QDialog::Accepted) return;
        destination = dialog.EExtractTo->text();
        scope = dialog.Scope();
        choice = OverwriteChoice(dialog.OverwriteChoice());
    } else {
        if (IsOnCdRom(archive)) {
            ShowInformation(nullptr, Msg("M248"));
            return;
        }
        // For "/data/a.vqz", ".2" gives the ProposedDestination result for "/data/a", and ".10"
        // gives "/data".
        destination = p1 == QLatin1String(".2") ? TExtractFlow::ProposedDestination(archive)
                                                : QFileInfo(archive).absolutePath();
    }
    if (!open(archive)) return;
    TExtractFlow flow(context);
    flow.centred = true;
    flow.ExtractEntries(destination, scope, false, choice);
}

}  // namespace CommandLineExtract
