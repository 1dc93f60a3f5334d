#include "Tdm.h"

#include "Clock.h"

#include <exception>

void Tdm::PauseSchreibeMobileID_ZER(int LPE_ID, std::int32_t MobileID)
{
    try {
        auto q = GetQueryInstance();
        q->setSql(QStringLiteral("INSERT OR REPLACE INTO Moravel_PauseZER (Mandant_ID, LPE_ID, MobileID, Zeitstempel)"
                                 " VALUES (:Mandant_ID, :LPE_ID, :MobileID, :Zeitstempel)"));
        q->paramByName(QStringLiteral("Mandant_ID")).setAsInteger(FMandantID);
        q->paramByName(QStringLiteral("LPE_ID")).setAsInteger(LPE_ID);
        q->paramByName(QStringLiteral("MobileID")).setAsInteger(MobileID);
        q->paramByName(QStringLiteral("Zeitstempel")).setAsDateTime(Clock::now());
        q->execSql();
    } catch (const std::exception&) {
    }
}
