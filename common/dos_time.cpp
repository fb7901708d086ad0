// Conversions between DOS date-time values and Unix time through localtime_r / mktime.
#include "common/dos_time.h"

namespace norvane {

bool splitDosDateTime(uint32_t value, DosFields* out) {
    DosFields f;
    // The date holds years since 1980 (7 bits), month (4) and day (5). The time holds hour (5),
    // minute (6) and seconds halved (5), so a seconds field of 29 gives 58.
    const uint32_t date = value >> 16, time = value & 0xFFFF;
    f.year = static_cast<int>((date >> 9) & 0x7F) + 1980;
    f.month = static_cast<int>((date >> 5) & 0x0F);
    f.day = static_cast<int>(date & 0x1F);
    f.hour = static_cast<int>((time >> 11) & 0x1F);
    f.minute = static_cast<int>((time >> 5) & 0x3F);
    f.second = static_cast<int>(time & 0x1F) * 2;
    // February may have 29 days here and is checked for a leap year next. 2100-02-29 fails because
    // 2100 divides by 100 but not by 400.
    static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool ok = f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= kDays[f.month - 1] &&
              f.hour < 24 && f.minute < 60 && f.second < 60;
    if (ok && f.month == 2 && f.day == 29) {
        const bool leap = (f.year % 4 == 0 && f.year % 100 != 0) || f.year % 400 == 0;
        ok = leap;
    }
    // The fields are written even when they are invalid; only the return value tells.
    if (out) *out = f;
    return ok;
}

uint32_t joinDosDateTime(const DosFields& f) {
    const uint32_t date = (static_cast<uint32_t>(f.year - 1980) << 9) | (static_cast<uint32_t>(f.month) << 5) |
                          static_cast<uint32_t>(f.day);
    const uint32_t time = (static_cast<uint32_t>(f.hour) << 11) | (static_cast<uint32_t>(f.minute) << 5) |
                          static_cast<uint32_t>(f.second / 2);
    return (date << 16) | time;
}

uint32_t dosDateTimeFromUnix(time_t t) {
    struct tm tm {};
    // tm_year counts from 1900, so a value below 80 means before 1980. Such a time, or a failed
    // conversion, gives the default fields, 1980-01-01 00:00.
    if (!localtime_r(&t, &tm) || tm.tm_year < 80) return joinDosDateTime(DosFields{});
    // Above 207 means after 2107, the last year the 7-bit field reaches (1980 + 127).
    if (tm.tm_year > 207) return joinDosDateTime(DosFields{2107, 12, 31, 23, 59, 58});
    // A leap second of 60 is clamped to 58, which join stores as 29.
    return joinDosDateTime(DosFields{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                                     tm.tm_sec > 59 ? 58 : tm.tm_sec});
}

time_t unixFromDosDateTime(uint32_t value) {
    DosFields f;
    if (!splitDosDateTime(value, &f)) f = DosFields{};
    return unixFromLocalFields(f);
}

time_t unixFromLocalFields(const DosFields& f) {
    struct tm tm {};
    tm.tm_year = f.year - 1900;
    tm.tm_mon = f.month - 1;
    tm.tm_mday = f.day;
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = f.second;
    // With -1, mktime itself decides whether daylight saving time applies on that date.
    tm.tm_isdst = -1;
    return mktime(&tm);
}

}  // namespace norvane
