// What a flow (a user action carried out on the open archive: comment, and later add, extract,
// view, test, delete, ...) may use of the main window: its parent window, the open archive's
// session, the selection, the folder shown, the own-format comment the window holds, and
// reopening the archive after a change. Flows know no widgets of the window.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

class QWidget;

namespace norvane::session {
class ArchiveSession;
struct Capabilities;
}  // namespace norvane::session

class FlowContext {
public:
    virtual ~FlowContext() = default;

    virtual QWidget* FlowParent() = 0;
    // The open archive's session, or null when no archive is open.
    virtual norvane::session::ArchiveSession* OpenSession() = 0;
    virtual const norvane::session::Capabilities& OpenCapabilities() const = 0;
    // The selected entries as the window shows them ("docs\a.txt", "docs\*.*"), and as the
    // session selects them (stored bytes for own-format archives).
    virtual QStringList SelectedArchivePaths() const = 0;
    virtual std::vector<std::string> SelectedStoredPaths() const = 0;
    // The folder the list shows ("a\b\", empty at the root and for all files).
    virtual QString ShownFolderPath() const = 0;
    // The own-format archive's comment as last listed or saved.
    virtual QByteArray OwnArchiveComment() const = 0;
    virtual void OwnArchiveCommentSaved(const QByteArray& comment) = 0;
    // Reads the archive again and shows it, without the comment window of opening.
    virtual void ReopenArchive() = 0;
};
