#pragma once
// The date-time value of the client: days since 1899-12-30 as a double, local wall time.
// The integer part counts days, the fraction is the time of day. A time of day alone is dated
// 1899-12-30 (value 0.x); 24:00 is 1899-12-31 00:00 (value 1.0).

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <cstdint>
#include <optional>

class TDateTime {
public:
    constexpr TDateTime() = default;
    constexpr explicit TDateTime(double days) : m_value(days) {}

    constexpr double value() const { return m_value; }
    constexpr operator double() const { return m_value; }

    static TDateTime fromQDateTime(const QDateTime& dt);
    static TDateTime fromDate(const QDate& d);
    static TDateTime fromTime(const QTime& t);
    static TDateTime encode(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0);
    static TDateTime encodeTime(int hour, int minute, int second = 0, int msec = 0);
    // Whole milliseconds since 1899-12-30 00:00; the conversion rounds to the nearest millisecond.
    static TDateTime fromMSecs(std::int64_t msecs);
    // Whole minutes since 1899-12-30 00:00 (a time of day for 0 to 1440).
    static TDateTime fromMinutes(std::int64_t minutes) { return fromMSecs(minutes * 60000); }

    std::int64_t toMSecs() const;
    QDateTime toQDateTime() const;
    QDate date() const;
    QTime time() const;          // 24:00 cannot be told apart from 00:00 here: use msecOfDay()
    int msecOfDay() const;       // 0 .. 86399999

    TDateTime dateOnly() const;  // the day at 00:00
    TDateTime timeOnly() const;  // the time of day dated 1899-12-30

    // The one stored and bound form: "yyyy-MM-dd hh:mm:ss.zzz" with literal separators.
    QString toDbText() const;
    // Reads the stored form (also without milliseconds, or a date alone); nullopt if it is not one.
    static std::optional<TDateTime> fromDbText(const QString& text);

    TDateTime addDays(double days) const { return TDateTime(m_value + days); }
    TDateTime addMSecs(std::int64_t ms) const { return fromMSecs(toMSecs() + ms); }

private:
    double m_value = 0.0;
};

namespace DateTimeConst {
constexpr double OneHour = 1.0 / 24.0;
constexpr double OneMinute = 1.0 / 1440.0;
constexpr double OneSecond = 1.0 / 86400.0;
constexpr double OneMSec = 1.0 / 86400000.0;
constexpr std::int64_t MSecsPerDay = 86400000;
}

QDate baseDate(); // 1899-12-30
