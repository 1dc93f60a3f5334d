#include "Tdm.h"

#include "Guid.h"

#include <exception>
#include <vector>

bool Tdm::TeamIstBestehenderEintrag(std::int32_t MobileID)
{
    QString guid;
    return TeamIstBestehenderEintragGibGUIDZER(MobileID, guid);
}

bool Tdm::TeamIstBestehenderEintragGibGUIDZER(std::int32_t MobileID, QString& GUID)
{
    auto q = GetQueryInstance();
    q->setSql(QStringLiteral("SELECT MVT_GUID FROM Moravel_Team WHERE MVT_MobileID = :MobileID AND Mandant_ID = ")
              + QString::number(FMandantID));
    q->paramByName(QStringLiteral("MobileID")).setAsInteger(MobileID);
    q->open();
    if (q->eof()) {
        GUID = Guid::newGuidText();
        return false;
    }
    GUID = q->field(0).asGuid();
    return true;
}

void Tdm::TeamSchliesseMehrereOffeneZERs(TDateTime datum, TDateTime AktuellesVon, std::int32_t MobileID,
                                         std::int32_t EigeneMobileID)
{
    std::vector<int> personen;
    try {
        QString guid;
        if (!TeamIstBestehenderEintragGibGUIDZER(MobileID, guid))
            return;
        const QString tenant = QString::number(FMandantID);
        auto q = GetQueryInstance();
        q->setSql(QStringLiteral("SELECT DISTINCT Z_ERFASSUNG.ZER_LPE FROM Moravel_Team JOIN Z_ERFASSUNG"
                                 " ON Z_ERFASSUNG.MobileID = Moravel_Team.MVT_MobileID AND Z_ERFASSUNG.Mandant_ID = Moravel_Team.Mandant_ID"
                                 " WHERE Moravel_Team.MVT_GUID = :GUID AND Moravel_Team.Mandant_ID = ")
                  + tenant
                  + QStringLiteral(" AND Z_ERFASSUNG.ZER_LPE NOT IN (SELECT MVA_LPE_ID FROM Moravel_TeamAktiveLPE WHERE Mandant_ID = ")
                  + tenant + QStringLiteral(")"));
        q->paramByName(QStringLiteral("GUID")).setAsGuid(guid);
        q->open();
        for (; !q->eof(); q->next())
            personen.push_back(q->field(0).asInteger());
    } catch (const std::exception&) {
        return;
    }
    for (int person : personen)
        ZER_offeneZeitenAbschliessen(datum, AktuellesVon, person, EigeneMobileID, false, false, true);
}
