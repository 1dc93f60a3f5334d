/*
 * Rounds times to the step held in the person's BER_Runden setting and sets the time spinner's
 * minute column to the same step. It also reads and writes the three null flags of a time record
 * or a presence record. The flags are addressed by number: 1 for the start, 2 for the end and 3
 * for the hours. ZerStatements picks the table and matches the record by its full key.
 */
#include "Tdm.h"
#include "FailureText.h"

#include "Clock.h"
#include "TimeRounding.h"
#include "TimeSpinnerColumns.h"
#include "ZerStatements.h"

#include <exception>

TDateTime Tdm::ZeitRunden(TDateTime Zeit, int WieRunden, int UserID)
{
    // When roundToGrid yields nothing, the current clock time is returned instead of the given
    // time.
    const int step = GibBerechtigungInteger(QStringLiteral("BER_Runden"), UserID);
    if (const auto rounded = TimeRounding::roundToGrid(Zeit, WieRunden, step))
        return *rounded;
    return Clock::now();
}

void Tdm::setzeSpinnerMinuten(int UserID, TimeSpinnerColumns& spinner)
{
    const auto column = TimeRounding::minuteColumnFor(GibBerechtigungInteger(QStringLiteral("BER_Runden"), UserID));
    // Column 1 is the minute column; both its step and its maximum come from the same rounding
    // setting.
    spinner.setColumnIncrement(1, column.increment);
    spinner.setColumnMaximum(1, column.maximum);
}

namespace {
QString nullFlagColumn(int VonBisStd_123)
{
    switch (VonBisStd_123) {
    case 1: return QStringLiteral("VonIstNULL");
    case 2: return QStringLiteral("BisIstNULL");
    case 3: return QStringLiteral("StdIstNULL");
    // Any other number throws before a query is built, and ZeitenGibIstNull does not catch it.
    default: throw std::invalid_argument("VonBisStd_123 must be 1, 2 or 3");
    }
}

}

bool Tdm::ZeitenGibIstNull(const RecordKey& Satz, bool IstZER, int VonBisStd_123)
{
    const QString column = nullFlagColumn(VonBisStd_123);
    // The record by its own key: MobileID alone may name another person's row.
    auto q = ZerStatements::oeffne(*this, IstZER ? ZerStatements::Zeiten : ZerStatements::Praesenz, Satz, column);
    // True only when the record exists and its flag is exactly 1; a missing record reads as not
    // null.
    return !q->eof() && q->field(0).asInteger() == 1;
}

void Tdm::ZeitenSetzeIstNull(const RecordKey& Satz, bool IstZER, bool von, bool bis, bool Std, bool IstNull)
{
    const bool chosen[] = { von, bis, Std };
    // Each chosen flag gets its own update; index i maps to flag number i + 1. A failing update is
    // logged, and the next flag still runs.
    for (int i = 0; i < 3; ++i) {
        if (!chosen[i])
            continue;
        try {
            const ZerStatements::Satztabelle& t = IstZER ? ZerStatements::Zeiten : ZerStatements::Praesenz;
            ZerStatements::aufSatz(*this, t, Satz,
                                   (IstZER ? QStringLiteral(" Update Z_Erfassung ") : QStringLiteral(" Update Z_Praesenzzeit "))
                                       + QStringLiteral(" SET ") + nullFlagColumn(i + 1) + QStringLiteral(" = ")
                                       + (IstNull ? QStringLiteral("1") : QStringLiteral("0")) + QLatin1Char(' ')
                                       + ZerStatements::schluesselWhere(*this, t),
                                   nullptr);
        } catch (const std::exception&) {
            FailureText::logCaught(QStringLiteral("Tdm::ZeitenSetzeIstNull: fehlgeschlagen, es bleibt beim bisherigen Stand"));
        }
    }
}
