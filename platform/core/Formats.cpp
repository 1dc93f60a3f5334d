/*
 * Formats TDateTime values and numbers with German names and separators, and parses German decimal
 * text. formatDateTime walks the format once, taking each run of one letter in either case as a
 * field, while a flag remembers whether the last field was an hour so that a following m run gives
 * minutes.
 */
#include "Formats.h"

#include <cmath>
#include <optional>

namespace Formats {

QString germanDayName(int dow, bool shortName)
{
    static const char* longNames[] = {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag", "Sonntag"};
    static const char* shortNames[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
    // Out-of-range numbers give an empty text instead of indexing outside the tables.
    if (dow < 1 || dow > 7)
        return QString();
    return QString::fromUtf8(shortName ? shortNames[dow - 1] : longNames[dow - 1]);
}

QString germanMonthName(int month, bool shortName)
{
    static const char* longNames[] = {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli",
                                      "August", "September", "Oktober", "November", "Dezember"};
    static const char* shortNames[] = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    if (month < 1 || month > 12)
        return QString();
    return QString::fromUtf8(shortName ? shortNames[month - 1] : longNames[month - 1]);
}

QString formatDateTime(const QString& format, TDateTime value)
{
    const QDate d = value.date();
    const int ms = value.msecOfDay();
    const int hour = ms / 3600000, minute = (ms / 60000) % 60, second = (ms / 1000) % 60, milli = ms % 1000;
    QString out;
    bool lastWasHour = false;
    int i = 0;
    const int n = int(format.size());
    // Length of the run of letter c starting at i, compared case-insensitively; c must be lower
    // case.
    auto run = [&](QChar c) {
        int k = i;
        while (k < n && format.at(k).toLower() == c)
            ++k;
        return k - i;
    };
    while (i < n) {
        const QChar c = format.at(i);
        const QChar lc = c.toLower();
        // Quoted text is copied without its quotes; an unclosed quote copies the rest of the
        // format.
        if (c == '"' || c == '\'') {
            int k = i + 1;
            while (k < n && format.at(k) != c)
                out += format.at(k++);
            i = k + 1;
            continue;
        }
        if (lc == 'd') {
            const int len = run('d');
            if (len == 1) out += QString::number(d.day());
            else if (len == 2) out += QString::asprintf("%02d", d.day());
            else if (len == 3) out += germanDayName(d.dayOfWeek(), true);
            else out += germanDayName(d.dayOfWeek(), false);
            i += len;
            lastWasHour = false;
        } else if (lc == 'm') {
            const int len = run('m');
            // In "hh:mm" the ':' keeps the hour flag, so mm gives minutes; in "dd/mm" it gives the
            // month. Runs of three or more are month names.
            if (lastWasHour && len <= 2) {
                out += len == 1 ? QString::number(minute) : QString::asprintf("%02d", minute);
            } else if (len == 1) out += QString::number(d.month());
            else if (len == 2) out += QString::asprintf("%02d", d.month());
            else if (len == 3) out += germanMonthName(d.month(), true);
            else out += germanMonthName(d.month(), false);
            i += len;
            lastWasHour = false;
        } else if (lc == 'y') {
            const int len = run('y');
            // A single y or yy gives two digits, any longer run four.
            out += len <= 2 ? QString::asprintf("%02d", d.year() % 100) : QString::asprintf("%04d", d.year());
            i += len;
            lastWasHour = false;
        } else if (lc == 'h') {
            const int len = run('h');
            out += len == 1 ? QString::number(hour) : QString::asprintf("%02d", hour);
            i += len;
            lastWasHour = true;
        } else if (lc == 'n') {
            const int len = run('n');
            out += len == 1 ? QString::number(minute) : QString::asprintf("%02d", minute);
            i += len;
            lastWasHour = false;
        } else if (lc == 's') {
            const int len = run('s');
            out += len == 1 ? QString::number(second) : QString::asprintf("%02d", second);
            i += len;
            lastWasHour = false;
        } else if (lc == 'z') {
            const int len = run('z');
            // Only three or more z pad to three digits; z and zz give 5 rather than 005.
            out += len >= 3 ? QString::asprintf("%03d", milli) : QString::number(milli);
            i += len;
            lastWasHour = false;
        } else if (c == '/') {
            out += '.';
            ++i;
        } else {
            out += c; // ':' and other characters stand for themselves; they keep a pending hour
            ++i;
        }
    }
    return out;
}

QString formatFloat(const QString& format, double value)
{
    const int dot = format.indexOf('.');
    // Places are all characters after the first dot, so "#,##0.00" gives 2; a comma anywhere turns
    // on thousands dots.
    const int places = dot < 0 ? 0 : int(format.size()) - dot - 1;
    const bool thousands = format.contains(',');
    const double scale = std::pow(10.0, places);
    // nearbyint follows the current rounding mode, by default ties to even: 0.125 with two places
    // becomes 12.5, rounded to 12, giving "0,12".
    const double rounded = std::nearbyint(value * scale) / scale;
    QString digits = QString::number(std::fabs(rounded), 'f', places);
    QString intPart = digits, fracPart;
    if (places > 0) {
        intPart = digits.section('.', 0, 0);
        fracPart = digits.section('.', 1, 1);
    }
    if (thousands) {
        // Dots go in from the right every three digits: 1234567 becomes 1.234.567.
        for (int pos = int(intPart.size()) - 3; pos > 0; pos -= 3)
            intPart.insert(pos, '.');
    }
    QString out = intPart;
    if (places > 0)
        out += ',' + fracPart;
    // The sign comes from the rounded value, so -0.001 with two places rounds to -0.0 and prints
    // "0,00" without a minus.
    const bool negative = rounded < 0;
    return negative ? '-' + out : out;
}

std::optional<double> parseGermanFloat(const QString& textIn)
{
    QString text = textIn.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // With a comma present, dots are thousands separators and the comma the decimal point:
    // "1.234,50" becomes 1234.5; without a comma "1.5" is read as 1.5.
    if (text.contains(','))
        text = text.remove('.').replace(',', '.');
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

}
