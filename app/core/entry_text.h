// The texts and values the file list shows for an entry: attribute letters, dates as day counts,
// and grouped numbers. (The ratio and the attribute letters themselves follow the engine's rules.) Shared by both kinds of listing and the model.
#pragma once

#include <QString>
#include <cstdint>

// "ar_h_" -> "HRA": the '_' placeholders dropped, the rest reversed and upper-cased.
QString FormatAttributes(const QString& attributes);

// A DOS date and time (date high, time low) as days since 1899-12-30. 0 counts as
// 1980-01-01 00:01, and so does a value that forms no valid date.
double DosDateTimeToDayCount(uint32_t value);

// Days since 1899-12-30 as "yyyy-MM-dd hh:mm".
QString FormatDayCount(double days);

// Whole number with the locale's thousands separators and no decimals.
QString FormatGrouped(int64_t value);
