// The two status-bar texts: what is selected, and what the shown folder holds.
#pragma once

#include <QString>
#include <cstdint>

struct SelectionCounts {
    int64_t folders = 0;
    int64_t files = 0;
    int64_t bytes = 0;  // packed bytes of the files
};

// The words the texts are built from, taken from the message catalogue by the caller.
struct StatusWords {
    QString selectedStart;  // M05
    QString totalStart;     // M237
    QString countWord;      // M238, written between a count and what is counted
    QString folderWord;     // M57
    QString bytesWord;      // M43
    QString filesLead;      // M06
    QString fileWord;       // M236
};

// start + " N <count><folder>" + ", B <bytes>" + ", <files> N <count><file>", each part only when its
// number is positive; empty when no part applies.
QString StatusPanelText(const QString& start, const SelectionCounts& counts, const StatusWords& words);
