// Display texts of the file list: attributes, dates and grouped numbers.
#include "core/entry_text.h"

#include "common/dos_time.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <cmath>

namespace {
constexpr qint64 kEpochJulianDay = 2415019;  // QDate(1899, 12, 30).toJulianDay()
}

QString FormatAttributes(const QString& attributes) {
    QString result;
    result.reserve(attributes.size());
    for (qsizetype i = attributes.size() - 1; i >= 0; --i) {
        const QChar c = attributes.at(i);
        if (c != u'_') result.append(c.toUpper());
    }
    return result;
}

double DosDateTimeToDayCount(uint32_t value) {
    if (value == 0) value = 0x00210020;
    norvane::DosFields f;
    // The fallback is the header's rule written as a day count: 29221 days after 1899-12-30 is
    // 1980-01-01, plus 1/1440 day, one minute.
    if (!norvane::splitDosDateTime(value, &f)) return 29221.0 + 1.0 / 1440.0;
    const qint64 day = QDate(f.year, f.month, f.day).toJulianDay() - kEpochJulianDay;
    // The time of day becomes a fraction of 86400 seconds; 12:00:00 adds 0.5.
    return double(day) + (f.hour * 3600 + f.minute * 60 + f.second) / 86400.0;
}

QString FormatDayCount(double days) {
    if (!std::isfinite(days)) return QString();
    const double whole = std::floor(days);
    // The fraction is rounded to whole milliseconds; floor keeps negative counts on the correct
    // day, so -0.25 gives 1899-12-29 18:00.
    const qint64 msecs = qint64(std::llround((days - whole) * 86400000.0));
    const QDate date = QDate::fromJulianDay(qint64(whole) + kEpochJulianDay);
    const QDateTime stamp = QDateTime(date, QTime(0, 0), Qt::UTC).addMSecs(msecs);
    return stamp.toString(QStringLiteral("yyyy-MM-dd hh:mm"));
}

QString FormatGrouped(int64_t value) {
    // Built once, on the first call, from the default locale of that moment; later locale changes
    // do not reach it.
    static const QLocale locale = [] {
        QLocale l;
        l.setNumberOptions(l.numberOptions() & ~QLocale::OmitGroupSeparator);
        return l;
    }();
    return locale.toString(qlonglong(value));
}
