// Status-bar texts from counts.
#include "core/status_text.h"

#include "core/entry_text.h"

QString StatusPanelText(const QString& start, const SelectionCounts& counts, const StatusWords& words) {
    QString text = start;
    // Tracks whether any part was added, so all-zero counts give an empty string instead of the
    // bare start text.
    bool appended = false;
    if (counts.folders > 0) {
        text += u' ' + FormatGrouped(counts.folders) + u' ' + words.countWord + words.folderWord;
        appended = true;
    }
    if (counts.bytes > 0) {
        // The bytes and files parts each open with ", " even when no folder part precedes them:
        // bytes 500 alone gives start + ", " + grouped 500 + " " + bytesWord.
        text += QStringLiteral(", ") + FormatGrouped(counts.bytes) + u' ' + words.bytesWord;
        appended = true;
    }
    if (counts.files > 0) {
        text += QStringLiteral(", ") + words.filesLead + u' ' + FormatGrouped(counts.files) + u' ' +
                words.countWord + words.fileWord;
        appended = true;
    }
    return appended ? text : QString();
}
