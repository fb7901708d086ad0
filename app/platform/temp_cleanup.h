// Temporary files the program leaves behind: the folders entries are extracted to for viewing,
// and the wave codec's work files. Both are removed when the main window closes. Only what this
// process made is removed: several Norvane windows may run at once, each with its own folders.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace TempCleanup {

// A new, empty view folder in the system temporary folder (name "VQZ" + a unique part),
// remembered for removal at shutdown. Empty on failure.
QString CreateViewFolder();
// Every view folder made so far in this process.
QStringList ViewFolders();

// Removes the view folders with their contents (links inside are removed, never followed), then
// the wave codec's leftovers in `tempFolder`: regular files (not links) of this user whose names
// contain "wav" and that were written since `since`, this process's start.
void RemoveLeftovers(const QString& tempFolder, const QDateTime& since);

// When this process started.
QDateTime ProcessStartTime();

}  // namespace TempCleanup
