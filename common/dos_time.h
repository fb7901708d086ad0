// DOS date and time: a 32-bit value with the date in the high and the time in the low 16 bits,
// in local time, as the Vqz, ZIP and LHA headers store it. Seconds have 2 s precision.
#pragma once

#include <cstdint>
#include <ctime>

namespace norvane {

struct DosFields {
    int year = 1980, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// Splits the value into its fields; false when they form no valid date and time.
bool splitDosDateTime(uint32_t value, DosFields* out);
uint32_t joinDosDateTime(const DosFields& f);

// Local time of t as a DOS value; times before 1980 give 1980-01-01 00:00:00, times after 2107
// give 2107-12-31 23:59:58. Odd seconds round down.
uint32_t dosDateTimeFromUnix(time_t t);
// The instant the local DOS value names; an invalid value gives 1980-01-01 00:00:00 local time.
time_t unixFromDosDateTime(uint32_t value);
// The instant local date-time fields name (daylight saving time as the date has it).
time_t unixFromLocalFields(const DosFields& f);

}  // namespace norvane
