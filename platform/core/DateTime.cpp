/*
 * Converts between the day-count double and a linear millisecond count, which every other
 * conversion goes through: Qt dates and times, field-wise encoding, splitting into date and time
 * of day, and the fixed database text in both directions. Rounding to whole milliseconds happens
 * in toMSecs.
 */
#include "DateTime.h"

#include <cmath>

using namespace DateTimeConst;

QDate baseDate() { return QDate(1899, 12, 30); }

// The original keeps days before the base date negative with a positive time fraction
// (-1.25 is 1899-12-29 06:00); the millisecond form used here is linear, so convert with care.
std::int64_t TDateTime::toMSecs() const
{
    double whole = std::trunc(m_value);
    double frac = std::fabs(m_value - whole);
    std::int64_t day = static_cast<std::int64_t>(whole);
    // The fraction is taken as an absolute value, so a negative day adds its time of day: for
    // -2.5, whole is -2, frac 0.5 and the result is -172800000 + 43200000 = -129600000.
    std::int64_t ms = static_cast<std::int64_t>(std::llround(frac * MSecsPerDay));
    return day * MSecsPerDay + ms; // a negative day still counts its time forward
}

TDateTime TDateTime::fromMSecs(std::int64_t msecs)
{
    // Floor division, so a negative count lands on the day before: -129600000 gives day -2 and ms
    // 43200000, rebuilt below as -2 - 0.5 = -2.5, the inverse of toMSecs.
    std::int64_t day = msecs >= 0 ? msecs / MSecsPerDay : -((-msecs + MSecsPerDay - 1) / MSecsPerDay);
    std::int64_t ms = msecs - day * MSecsPerDay;
    double frac = static_cast<double>(ms) / MSecsPerDay;
    if (day < 0)
        return TDateTime(static_cast<double>(day) - frac);
    return TDateTime(static_cast<double>(day) + frac);
}

TDateTime TDateTime::fromQDateTime(const QDateTime& dt)
{
    if (!dt.isValid())
        return TDateTime();
    // Takes dt's own date and clock fields without any time zone conversion; an invalid dt becomes
    // 0.0.
    std::int64_t days = baseDate().daysTo(dt.date());
    std::int64_t ms = dt.time().msecsSinceStartOfDay();
    return fromMSecs(days * MSecsPerDay + ms);
}

TDateTime TDateTime::fromDate(const QDate& d)
{
    if (!d.isValid())
        return TDateTime();
    return TDateTime(static_cast<double>(baseDate().daysTo(d)));
}

TDateTime TDateTime::fromTime(const QTime& t)
{
    if (!t.isValid())
        return TDateTime();
    return fromMSecs(t.msecsSinceStartOfDay());
}

TDateTime TDateTime::encode(int year, int month, int day, int hour, int minute, int second, int msec)
{
    return fromMSecs(baseDate().daysTo(QDate(year, month, day)) * MSecsPerDay
                     + ((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + msec);
}

TDateTime TDateTime::encodeTime(int hour, int minute, int second, int msec)
{
    return fromMSecs(((static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + msec);
}

// Rounds toward minus infinity, unlike C++ integer division, so msecOfDay stays within 0 ..
// 86399999 for days before the base date.
static std::int64_t floorDay(std::int64_t ms)
{
    return ms >= 0 ? ms / MSecsPerDay : -((-ms + MSecsPerDay - 1) / MSecsPerDay);
}

QDate TDateTime::date() const { return baseDate().addDays(floorDay(toMSecs())); }

int TDateTime::msecOfDay() const
{
    std::int64_t ms = toMSecs();
    return static_cast<int>(ms - floorDay(ms) * MSecsPerDay);
}

QTime TDateTime::time() const { return QTime::fromMSecsSinceStartOfDay(msecOfDay()); }

QDateTime TDateTime::toQDateTime() const { return QDateTime(date(), time()); }

TDateTime TDateTime::dateOnly() const { return fromMSecs(floorDay(toMSecs()) * MSecsPerDay); }

TDateTime TDateTime::timeOnly() const { return fromMSecs(msecOfDay()); }

QString TDateTime::toDbText() const
{
    const QDate d = date();
    const int ms = msecOfDay();
    // Example: 0.75 gives "1899-12-30 18:00:00.000"; the hour stays below 24 because ms is less
    // than one day.
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year(), d.month(), d.day(),
                             ms / 3600000, (ms / 60000) % 60, (ms / 1000) % 60, ms % 1000);
}

std::optional<TDateTime> TDateTime::fromDbText(const QString& textIn)
{
    const QString text = textIn.trimmed();
    // Reads exactly len digits at pos; false when the text ends first or a character there is not
    // a digit.
    auto num = [&](int pos, int len, int& out) {
        if (pos + len > text.size())
            return false;
        int v = 0;
        for (int i = pos; i < pos + len; ++i) {
            const QChar c = text.at(i);
            if (!c.isDigit())
                return false;
            v = v * 10 + c.digitValue();
        }
        out = v;
        return true;
    };
    int y, mo, d, h = 0, mi = 0, s = 0, z = 0;
    if (text.size() < 10 || !num(0, 4, y) || text.at(4) != '-' || !num(5, 2, mo) || text.at(7) != '-' || !num(8, 2, d))
        return std::nullopt;
    if (text.size() > 10) {
        if (text.size() < 19 || (text.at(10) != ' ' && text.at(10) != 'T') || !num(11, 2, h) || text.at(13) != ':'
            || !num(14, 2, mi) || text.at(16) != ':' || !num(17, 2, s))
            return std::nullopt;
        if (text.size() > 19) {
            if (text.at(19) != '.' && text.at(19) != ',')
                return std::nullopt;
            int digits = int(text.size()) - 20;
            if (digits < 1 || digits > 9 || !num(20, digits, z))
                return std::nullopt;
            // Scales the fraction to milliseconds without rounding: one digit 5 becomes 500, six
            // digits 123456 are cut to 123.
            while (digits > 3) { z /= 10; --digits; }
            while (digits < 3) { z *= 10; ++digits; }
        }
    }
    // Parsed fields are never negative, so only upper bounds are checked; the date check refuses
    // days such as February 30.
    if (!QDate::isValid(y, mo, d) || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    return encode(y, mo, d, h, mi, s, z);
}
