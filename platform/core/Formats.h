#pragma once
// Date and number formats in the original's notation, with German names and separators.
// The format letters: d dd ddd dddd, m mm mmm mmmm (minutes when they follow h or hh), yy yyyy,
// h hh, n nn, s ss, z zzz, '/' the date separator ".", ':' the time separator, text in quotes.

#include "DateTime.h"

#include <optional>

#include <QString>

namespace Formats {
QString formatDateTime(const QString& format, TDateTime value);
// Fixed-point number in German form: "0.00" gives two places, "#,##0.00" adds thousands dots,
// "0" none. Rounds ties to even, as the original's two-place rounding does.
QString formatFloat(const QString& format, double value);
QString germanDayName(int dayOfWeek, bool shortName);   // 1 = Monday .. 7 = Sunday
QString germanMonthName(int month, bool shortName);     // 1 .. 12
// Parses a German decimal text ("1,5", "1.234,50"); nullopt when it is not a number.
std::optional<double> parseGermanFloat(const QString& text);
}
