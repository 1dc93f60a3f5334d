#include "Tdm.h"

#include "Guid.h"

#include <exception>
#include <vector>

bool Tdm::TeamIstBestehenderEintrag(std::int32_t MobileID)
{
    QString guid;
    return TeamIstBestehenderEintragGibGUIDZER(MobileID, guid);
}

namespace {
// The team group of a record in a link table (fixed names only).
bool gruppeVon(Tdm& d, const char* linkTabelle, std::int32_t MobileID, QString& GUID)
{
    auto q = d.GetQueryInstance();
    q->setSql(QStringLiteral("SELECT MVT_GUID FROM ") + QLatin1String(linkTabelle)
              + QStringLiteral(" WHERE MVT_MobileID = :MobileID AND Mandant_ID = ") + QString::number(d.FMandantID));
    q->paramByName(QStringLiteral("MobileID")).setAsInteger(MobileID);
    q->open();
    if (q->eof()) {
        GUID = Guid::newGuidText();
        return false;
    }
    GUID = q->field(0).asGuid();
    return true;
}

// Replaces the active team by the persons of the group's active links.
bool aktivesTeamAusGruppe(Tdm& d, const char* linkTabelle, const char* recordTabelle, const char* lpeSpalte,
                          std::int32_t MobileID)
{
    QString guid;
    const bool gruppe = gruppeVon(d, linkTabelle, MobileID, guid);
    const QString tenant = QString::number(d.FMandantID);
    auto q = d.GetQueryInstance();
    q->setSql(QStringLiteral("DELETE FROM Moravel_TeamAktiveLPE WHERE Mandant_ID = ") + tenant);
    q->execSql();
    if (!gruppe)
        return false;
    q->setSql(QStringLiteral("INSERT OR REPLACE INTO Moravel_TeamAktiveLPE (Mandant_ID, MVA_LPE_ID) SELECT DISTINCT ") + tenant
              + QStringLiteral(", r.") + QLatin1String(lpeSpalte) + QStringLiteral(" FROM ") + QLatin1String(linkTabelle)
              + QStringLiteral(" t JOIN ") + QLatin1String(recordTabelle)
              + QStringLiteral(" r ON r.MobileID = t.MVT_MobileID AND r.Mandant_ID = t.Mandant_ID"
                               " WHERE t.MVT_GUID = :GUID AND t.MVT_Inaktiv = 0 AND t.Mandant_ID = ")
              + tenant);
    q->paramByName(QStringLiteral("GUID")).setAsGuid(guid);
    q->execSql();
    return true;
}
}

bool Tdm::TeamIstBestehenderEintragGibGUIDZER(std::int32_t MobileID, QString& GUID)
{
    return gruppeVon(*this, "Moravel_Team", MobileID, GUID);
}

bool Tdm::TeamIstBestehenderEintragZPZ(std::int32_t MobileID)
{
    QString guid;
    return TeamIstBestehenderEintragGibGUIDZPZ(MobileID, guid);
}

bool Tdm::TeamIstBestehenderEintragGibGUIDZPZ(std::int32_t MobileID, QString& GUID)
{
    return gruppeVon(*this, "Moravel_TeamZPZ", MobileID, GUID);
}

bool Tdm::TeamAktiveTeamMitgliederVorhanden()
{
    auto q = GetQueryInstance();
    q->setSql(QStringLiteral("SELECT 1 FROM Moravel_TeamAktiveLPE WHERE Mandant_ID = ") + QString::number(FMandantID)
              + QStringLiteral(" LIMIT 1"));
    q->open();
    return !q->eof();
}

void Tdm::TeamOffeneZeitenAbschliessen(bool bZER, TDateTime datum, TDateTime AktuellesVon)
{
    if (!bZER)
        return;
    std::vector<int> mitglieder;
    {
        auto q = GetQueryInstance();
        q->setSql(QStringLiteral("SELECT MVA_LPE_ID FROM Moravel_TeamAktiveLPE WHERE Mandant_ID = ") + QString::number(FMandantID));
        q->open();
        for (; !q->eof(); q->next())
            mitglieder.push_back(q->field(0).asInteger());
    }
    for (int mitglied : mitglieder)
        ZER_offeneZeitenAbschliessen(datum, AktuellesVon, mitglied, -2, false, false, true);
}

bool Tdm::TeamSchreibeMoravel_TeamInMoravel_TeamAktiveLPE(std::int32_t MobileID)
{
    return aktivesTeamAusGruppe(*this, "Moravel_Team", "Z_ERFASSUNG", "ZER_LPE", MobileID);
}

void Tdm::TeamSchreibeMoravel_TeamInMoravel_TeamAktiveLPEZPZ(std::int32_t MobileID)
{
    aktivesTeamAusGruppe(*this, "Moravel_TeamZPZ", "Z_Praesenzzeit", "ZPZ_LPE_ID", MobileID);
}

// Copying an entry to the members is the work of team recording; until it is part of the module a
// continued entry stays the person's own.
void Tdm::TeamZerSpeichernFuerAlle(std::int32_t) {}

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
