// What the extract, view, drag-out, test and delete flows may use of the main window beyond the
// general flow context: the output window, the password set for the open archive, the settings
// option that confirms extractions, whether the all-files node is shown, and showing the
// archive again (or no archive) after a delete. The window implements it; the flows know none
// of its widgets.
#pragma once

#include "flows/flow_context.h"

namespace norvane {
class TfrmViewOutput;
}

class ExtractFlowContext : public FlowContext {
public:
    virtual norvane::TfrmViewOutput* OutputWindow() = 0;
    // The password of the set-password dialog (empty when none): offered first to every
    // encrypted entry.
    virtual QString ArchivePassword() const = 0;
    // The settings option that reports every extraction with a count (ckConfirmDecompress).
    virtual bool ConfirmDecompress() const = 0;
    // The list shows the all-files node (entries of every folder, flattened on drag-out).
    virtual bool AllFilesShown() const = 0;
    // Commands off and back on around an operation on the open archive.
    virtual void DisableArchiveCommands() = 0;
    virtual void EnableArchiveCommands() = 0;
    // Reads the archive again and shows it; -1 when it could not be opened.
    virtual int ShowChangedArchive(const QString& path) = 0;
    // No archive shown any more (its file is gone).
    virtual void CloseShownArchive() = 0;
    // The number of file records the open archive listed.
    virtual int ListedFileCount() const = 0;
};
