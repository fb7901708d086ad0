// The texts and values the file list shows for an entry: attribute letters, the ratio of space
// saved, dates as day counts, and grouped numbers. Shared by both kinds of listing and the model.
#pragma once

#include <QString>
#include <cstdint>

// "ar_h_" -> "HRA": the '_' placeholders dropped, the rest reversed and upper-cased.
QString FormatAttributes(const QString& attributes);

// Space saved in percent, rounded to the nearest whole number with halves to even; 0 when the
// original size is 0 or the packed size is not smaller.
int ArchiveRatio(int64_t original, int64_t packed);

// The five attribute letters of Windows attributes: 'a' (or 'd' for a folder), 'r', 's', 'h',
// and an unused fifth place; '_' for every absent one.
QString AttributeLetters(uint32_t attributes);

// A DOS date and time (date high, time low) as days since 1899-12-30. 0 counts as
// 1980-01-01 00:01, and so does a value that forms no valid date.
double DosDateTimeToDayCount(uint32_t value);

// Days since 1899-12-30 as "yyyy-MM-dd hh:mm".
QString FormatDayCount(double days);

// Whole number with the locale's thousands separators and no decimals.
QString FormatGrouped(int64_t value);
