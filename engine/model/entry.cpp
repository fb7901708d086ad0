// The rules of the per-entry record: its name from stored bytes, ratio, attribute text and
// date-time conversions.
#include "engine/model/entry.h"

#include "common/dos_time.h"
#include "common/name_encoding.h"
#include "common/text_encoding.h"

#include <algorithm>
#include <cmath>

namespace norvane {
namespace {

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

constexpr int64_t kDaysFrom1899To1970 = 25569;

TDateTime fromFields(int year, int month, int day, int hour, int minute, int second) {
    const int64_t days = daysFromCivil(year, month, day) + kDaysFrom1899To1970;
    return static_cast<double>(days) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

bool isUnixAttributeType(TArcType type) { return type == atAce || type == atRar || type == atRarExe; }

char sxS(uint32_t attr, uint32_t execBit, uint32_t specialBit, char fill) {
    const bool x = attr & execBit, s = attr & specialBit;
    if (x && s) return 's';
    if (x) return 'x';
    if (s) return 'S';
    return fill;
}

}  // namespace

void SetStoredName(TArcEntry* entry, std::string_view stored, const std::string& encoding) {
    entry->FileName = DecodeStoredName(stored, encoding);
    if (isValidUtf8(stored)) entry->RawName.clear();
    else entry->RawName.assign(stored);
}

std::string DecodeStoredPath(std::string_view stored, const std::string& encoding) {
    std::string name = DecodeStoredName(stored, encoding);
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

void SetStoredPath(TArcEntry* entry, std::string_view stored, const std::string& encoding) {
    SetStoredName(entry, stored, encoding);
    std::replace(entry->FileName.begin(), entry->FileName.end(), '\\', '/');
}

TDateTime DateTimeFromUnix(time_t t) {
    struct tm lt {};
    if (!localtime_r(&t, &lt)) return 0;
    return fromFields(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
}

TDateTime DateTimeFromDos(uint32_t dosDateTime) {
    DosFields f;
    if (!splitDosDateTime(dosDateTime, &f)) return fromFields(1980, 1, 1, 0, 0, 0);
    return fromFields(f.year, f.month, f.day, f.hour, f.minute, f.second);
}

// The civil fields of a date-time (seconds rounded).
DosFields fieldsOf(TDateTime value) {
    const double whole = std::floor(value);
    int64_t days = static_cast<int64_t>(whole) - kDaysFrom1899To1970;
    int64_t secs = std::llround((value - whole) * 86400.0);
    if (secs >= 86400) {
        secs -= 86400;
        ++days;
    }
    // Civil date from days since 1970 (inverse of daysFromCivil).
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    DosFields f;
    f.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    f.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    f.year = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (f.month <= 2));
    f.hour = static_cast<int>(secs / 3600);
    f.minute = static_cast<int>(secs / 60 % 60);
    f.second = static_cast<int>(secs % 60);
    return f;
}

time_t UnixFromDateTime(TDateTime value) {
    return unixFromLocalFields(fieldsOf(value));
}

uint32_t DosFromDateTime(TDateTime value) {
    DosFields f = fieldsOf(value);
    if (f.year < 1980) return joinDosDateTime(DosFields{});
    if (f.year > 2107) f = DosFields{2107, 12, 31, 23, 59, 58};
    return joinDosDateTime(f);
}

int ArchiveRatio(uint64_t unpacked, uint64_t packed) {
    if (unpacked == 0 || packed >= unpacked) return 0;
    const unsigned __int128 saved = static_cast<unsigned __int128>(unpacked - packed) * 100;
    uint64_t q = static_cast<uint64_t>(saved / unpacked);
    const unsigned __int128 twiceRest = (saved % unpacked) * 2;
    if (twiceRest > unpacked || (twiceRest == unpacked && (q & 1))) ++q;
    return static_cast<int>(q);
}

int TArcEntry::Ratio() const { return ArchiveRatio(UnpackedSize, PackedSize); }

std::string AttributeText(TArcType type, uint32_t attr, uint8_t hostOS, char fill) {
    if (type == atNA || type == atUnsupported || type == atFileOpenErr || type == atUnknown) return {};
    if (isUnixAttributeType(type) && hostOS == kHostUnix) {
        std::string t(10, fill);
        if (attr & 0x4000) t[0] = 'd';
        if (attr & 0x100) t[1] = 'r';
        if (attr & 0x80) t[2] = 'w';
        t[3] = sxS(attr, 0x40, 0x800, fill);
        if (attr & 0x20) t[4] = 'r';
        if (attr & 0x10) t[5] = 'w';
        t[6] = sxS(attr, 0x08, 0x400, fill);
        if (attr & 0x04) t[7] = 'r';
        if (attr & 0x02) t[8] = 'w';
        if (attr & 0x01) t[9] = 'x';
        return t;
    }
    std::string t(5, fill);
    if (attr & 0x20) t[0] = 'a';
    if (attr & 0x10) t[0] = 'd';
    if (attr & 0x01) t[1] = 'r';
    if (attr & 0x04) t[2] = 's';
    if (attr & 0x02) t[3] = 'h';
    if (attr & 0x4000) t[3] = 'e';
    return t;
}

}  // namespace norvane
