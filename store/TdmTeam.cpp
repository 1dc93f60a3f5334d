// Team recording: the active team of the device, the lists of the team selection, and the team
// groups that tie a leader's time entry or attendance record to its copies for the members.
//
// Every statement keeps to the logged-in tenant. A save of a group runs inside one savepoint and
// each member's copy inside one of its own, so a member gets the whole copy with its link row and
// its finished state, or nothing, and a save that fails on the way leaves the file as it was.

#include "Tdm.h"

#include "Clock.h"
#include "Guid.h"
#include "LocalSchema.h"
#include "Savepoint.h"
#include "ZerStatements.h"

#include <QLoggingCategory>
#include <QStringList>
#include <exception>
#include <stdexcept>
#include <optional>
#include <vector>

Q_LOGGING_CATEGORY(lcTeam, "moravel.store.team")

namespace {

// What the group operations need to know of the two kinds of record.
struct Satzart {
    const ZerStatements::Satztabelle& satz;
    const char* tabelle;      // the records
    const char* kopie;        // their scratch table, with exactly the same columns
    const char* links;        // the link rows of their groups
    const char* linkId;       // the record's id in a link row
    const char* id;           // the record's key column
    const char* person;       // the person a record belongs to
    const char* weitereId;    // the column a copy sets to its new id beside the key and MobileID
    const char* mutDat;       // audit columns
    const char* mutUser;
};

const Satzart ZER{ZerStatements::Zeiten, "Z_ERFASSUNG", "Z_ERFASSUNG_TEMP", "Moravel_Team", "MVT_ZER_ID", "ZER_ID", "ZER_LPE", "ZER_ID_WEB",
                  "ZER_MUTDAT", "ZER_MUTUSER"};
const Satzart ZPZ{ZerStatements::Praesenz, "Z_PRAESENZZEIT", "Z_PRAESENZZEIT_TEMP", "Moravel_TeamZPZ", "MVT_ZPZ_ID", "ZPZ_ID", "ZPZ_LPE_ID",
                  "ZPZ_Monat", "ZPZ_MUTDAT", "ZPZ_MUTUSER"};

// Attempts a member's copy gets, each with an id 100 above the one before: in an existing group the
// member's former copy still holds the first id tried, and in a new one another record of the
// tenant may carry it; a member is not left without a copy for that.
constexpr int KopieVersuche = 100;

QString L(const char* s)
{
    return QString::fromLatin1(s);
}

QString mandant(const Tdm& d)
{
    return QString::number(d.FMandantID);
}

// The record's row with the given columns, by its own key. eof() when the tenant has none.
// Throws DbError.
std::unique_ptr<DbQuery> oeffneSatz(Tdm& d, const Satzart& a, const RecordKey& satz, const QString& spalten)
{
    return ZerStatements::oeffne(d, a.satz, satz, spalten);
}

// The key the record carries now (the server's id once the download gave it one); the key as
// given when the record is not there. Throws DbError.
RecordKey jetzigerSchluessel(Tdm& d, const Satzart& a, const RecordKey& satz)
{
    return ZerStatements::aktuellerSchluessel(d, a.satz, satz).value_or(satz);
}

bool satzLoeschen(Tdm& d, const Satzart& a, const RecordKey& satz)
{
    return &a == &ZER ? d.ZER_LoescheDatensatz(satz) : d.ZPZ_LoescheDatensatz(satz);
}

// The group of the record: its GUID when a link row names it (an active one before inactive
// ones), else a fresh GUID. A link names its record by MobileID and by the record's id, the one it
// had when linked (its MobileID) or its server id: a link of another person's record with the
// same MobileID names another id. Not guarded.
bool gruppeVon(Tdm& d, const Satzart& a, const RecordKey& satz, QString& GUID)
{
    const RecordKey key = jetzigerSchluessel(d, a, satz);
    auto q = d.GetQueryInstance();
    q->setSql(QStringLiteral("SELECT MVT_GUID FROM ") + L(a.links) + QStringLiteral(" WHERE Mandant_ID = ") + mandant(d)
              + QStringLiteral(" AND MVT_MobileID = :MobileID AND ") + L(a.linkId)
              + QStringLiteral(" IN (:SatzID, :MobileID) ORDER BY MVT_Inaktiv LIMIT 1"));
    ZerStatements::bindeSchluessel(*q, key);
    q->open();
    if (q->eof()) {
        GUID = Guid::newGuidText();
        return false;
    }
    GUID = q->field(0).asGuid();
    return true;
}

// The records the group's link rows (active or not) name, but the one of MobileID `ausser`.
std::vector<RecordKey> gruppenIDs(Tdm& d, const Satzart& a, const QString& GUID, std::int32_t ausser)
{
    std::vector<RecordKey> ids;
    auto q = d.GetQueryInstance();
    q->setSql(QStringLiteral("SELECT ") + L(a.linkId) + QStringLiteral(", MVT_MobileID FROM ") + L(a.links)
              + QStringLiteral(" WHERE Mandant_ID = ") + mandant(d) + QStringLiteral(" AND MVT_GUID = :GUID AND MVT_MobileID <> :Ausser"));
    q->paramByName(QStringLiteral("GUID")).setAsGuid(GUID);
    q->paramByName(QStringLiteral("Ausser")).setAsInteger(ausser);
    for (q->open(); !q->eof(); q->next())
        ids.push_back(RecordKey(q->field(0).asInteger(), q->field(1).asInteger(), 0, TDateTime()));
    return ids;
}

// Deactivates the group's link rows: all but `MobileID` (-2: none is spared), or only the active
// row of `MobileID`. Guarded.
bool linksDeaktivieren(Tdm& d, const Satzart& a, const QString& GUID, std::int32_t MobileID, bool nurDieser = false)
{
    try {
        auto q = d.GetQueryInstance();
        q->setSql(QStringLiteral("UPDATE ") + L(a.links)
                  + QStringLiteral(" SET MVT_Inaktiv = 1, MVT_MUTDAT = :Jetzt, MVT_MUTUSER = :MutUser, Owner = 1"
                                   " WHERE Mandant_ID = ")
                  + mandant(d)
                  + (nurDieser ? QStringLiteral(" AND MVT_GUID = :GUID AND MVT_MobileID = :MobileID AND MVT_Inaktiv = 0")
                               : QStringLiteral(" AND MVT_GUID = :GUID AND MVT_MobileID <> :MobileID")));
        q->paramByName(QStringLiteral("Jetzt")).setAsDateTime(Clock::now());
        q->paramByName(QStringLiteral("MutUser")).setAsString(ZerStatements::mutUser(d));
        q->paramByName(QStringLiteral("GUID")).setAsGuid(GUID);
        q->paramByName(QStringLiteral("MobileID")).setAsInteger(MobileID);
        q->execSql();
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcTeam) << "links of team group" << GUID << "not deactivated:" << e.what();
        return false;
    }
}

bool linkSchreiben(Tdm& d, const Satzart& a, std::int32_t SatzID, std::int32_t MobileID, const QString& GUID)
{
    try {
        auto q = d.GetQueryInstance();
        q->setSql(QStringLiteral("INSERT OR REPLACE INTO ") + L(a.links) + QStringLiteral(" (Mandant_ID, ") + L(a.linkId)
                  + QStringLiteral(", MVT_MobileID, MVT_GUID, MVT_Inaktiv, MVT_ERFDAT, MVT_ERFUSER, MVT_MUTDAT, MVT_MUTUSER,"
                                   " Owner, FlagGeloescht) VALUES (")
                  + mandant(d) + QStringLiteral(", :SatzID, :MobileID, :GUID, 0, :Jetzt, :User, :Jetzt, :User, 1, 0)"));
        q->paramByName(QStringLiteral("SatzID")).setAsInteger(SatzID);
        q->paramByName(QStringLiteral("MobileID")).setAsInteger(MobileID);
        q->paramByName(QStringLiteral("GUID")).setAsGuid(GUID);
        q->paramByName(QStringLiteral("Jetzt")).setAsDateTime(Clock::now());
        q->paramByName(QStringLiteral("User")).setAsString(ZerStatements::mutUser(d));
        return q->execSql() == 1;
    } catch (const std::exception& e) {
        qCWarning(lcTeam) << "team link of" << MobileID << "not written:" << e.what();
        return false;
    }
}

// Four statements through the scratch table: empty it, take the source row, give it the person
// and the new id, insert it. An id that a record of the tenant already carries as MobileID counts
// as a failed copy: every later operation finds a record by it.
bool kopieren(Tdm& d, const Satzart& a, int LPE_ID, std::int32_t NeueID, const RecordKey& quelle)
{
    const TableDef* table = findLocalTable(L(a.tabelle));
    if (!table)
        return false;
    const QString spalten = columnNames(*table).join(QStringLiteral(", "));
    try {
        const RecordKey key = jetzigerSchluessel(d, a, quelle);
        auto q = d.GetQueryInstance();
        q->setSql(QStringLiteral("DELETE FROM ") + L(a.kopie));
        q->execSql();

        q->setSql(QStringLiteral("INSERT INTO ") + L(a.kopie) + QStringLiteral(" (") + spalten + QStringLiteral(") SELECT ")
                  + spalten + QStringLiteral(" FROM ") + L(a.tabelle) + ZerStatements::schluesselWhere(d, a.satz));
        ZerStatements::bindeSchluessel(*q, key);
        if (q->execSql() != 1)
            return false;
        q->clearParams();

        q->setSql(QStringLiteral("UPDATE ") + L(a.kopie) + QStringLiteral(" SET ") + L(a.person) + QStringLiteral(" = :LPE, MobileID = :Neu, ")
                  + L(a.id) + QStringLiteral(" = :Neu, ") + L(a.weitereId) + QStringLiteral(" = :Neu"));
        q->paramByName(QStringLiteral("LPE")).setAsInteger(LPE_ID);
        q->paramByName(QStringLiteral("Neu")).setAsInteger(NeueID);
        if (q->execSql() != 1)
            return false;
        q->clearParams();

        q->setSql(QStringLiteral("INSERT INTO ") + L(a.tabelle) + QStringLiteral(" (") + spalten + QStringLiteral(") SELECT ")
                  + spalten + QStringLiteral(" FROM ") + L(a.kopie) + QStringLiteral(" WHERE NOT EXISTS (SELECT 1 FROM ")
                  + L(a.tabelle) + QStringLiteral(" WHERE Mandant_ID = ") + mandant(d) + QStringLiteral(" AND MobileID = :Neu)"));
        q->paramByName(QStringLiteral("Neu")).setAsInteger(NeueID);
        return q->execSql() == 1;
    } catch (const std::exception& e) {
        // Also an id that collides with the key of a record from the server.
        qCDebug(lcTeam) << "copy of" << quelle.MobileID << "under" << NeueID << "not made:" << e.what();
        return false;
    }
}

// The distinct persons of the group's records linked by active rows, ascending; records deleted
// on the device or gone from it do not count.
QString gruppenPersonenSql(const Tdm& d, const Satzart& a)
{
    return QStringLiteral("SELECT DISTINCT s.") + L(a.person) + QStringLiteral(" FROM ") + L(a.links) + QStringLiteral(" l JOIN ")
        + L(a.tabelle) + QStringLiteral(" s ON s.MobileID = l.MVT_MobileID AND s.Mandant_ID = l.Mandant_ID AND s.") + L(a.id)
        + QStringLiteral(" IN (l.") + L(a.linkId) + QStringLiteral(", l.MVT_MobileID) WHERE l.Mandant_ID = ")
        + mandant(d) + QStringLiteral(" AND l.MVT_GUID = :GUID AND l.MVT_Inaktiv = 0 AND s.geloescht = 0 AND s.") + L(a.person)
        + QStringLiteral(" > 0 ORDER BY 1");
}

void aktivesTeamAusGruppe(Tdm& d, const Satzart& a, const QString& GUID, bool mitGruppe)
{
    Savepoint sp(d, "team_aktiv_aus_gruppe");
    auto q = d.GetQueryInstance();
    q->setSql(QStringLiteral("DELETE FROM Moravel_TeamAktiveLPE WHERE Mandant_ID = ") + mandant(d));
    q->execSql();
    if (mitGruppe) {
        q->setSql(QStringLiteral("INSERT OR IGNORE INTO Moravel_TeamAktiveLPE (Mandant_ID, MVA_LPE_ID) SELECT ") + mandant(d)
                  + QStringLiteral(", p.") + L(a.person) + QStringLiteral(" FROM (") + gruppenPersonenSql(d, a) + QStringLiteral(") p"));
        q->paramByName(QStringLiteral("GUID")).setAsGuid(GUID);
        q->execSql();
    }
    sp.release();
}

} // namespace

// ---- the active team ----

bool Tdm::TeamAktiveTeamMitgliederVorhanden()
{
    auto q = GetQueryInstance();
    q->setSql(QStringLiteral("SELECT 1 FROM Moravel_TeamAktiveLPE WHERE Mandant_ID = ") + mandant(*this) + QStringLiteral(" LIMIT 1"));
    q->open();
    return !q->eof();
}

bool Tdm::TeamIstLPEImTeamOrSet(int LPEID)
{
    if (!TeamAktiveTeamMitgliederVorhanden() && AktuelleLPE > 0)
        TeamToggleTeamInListView(AktuelleLPE, true);
    auto q = GetQueryInstance();
    q->setSql(QStringLiteral("SELECT 1 FROM Moravel_TeamAktiveLPE WHERE Mandant_ID = ") + mandant(*this)
              + QStringLiteral(" AND MVA_LPE_ID = :LPE"));
    q->paramByName(QStringLiteral("LPE")).setAsInteger(LPEID);
    q->open();
    return !q->eof();
}

void Tdm::TeamToggleTeamInListView(int LPE_ID, bool Aktiv)
{
    auto q = GetQueryInstance();
    if (Aktiv)
        q->setSql(QStringLiteral("INSERT OR REPLACE INTO Moravel_TeamAktiveLPE (Mandant_ID, MVA_LPE_ID) VALUES (") + mandant(*this)
                  + QStringLiteral(", :LPE)"));
    else
        q->setSql(QStringLiteral("DELETE FROM Moravel_TeamAktiveLPE WHERE Mandant_ID = ") + mandant(*this)
                  + QStringLiteral(" AND MVA_LPE_ID = :LPE"));
    q->paramByName(QStringLiteral("LPE")).setAsInteger(LPE_ID);
    q->execSql();
}

void Tdm::TeamLoescheAktiveTeamLPEs()
{
    auto q = GetQueryInstance();
    q->setSql(QStringLiteral("DELETE FROM Moravel_TeamAktiveLPE WHERE Mandant_ID = ") + mandant(*this));
    q->execSql();
}

void Tdm::TeamLoescheUngueltigeAktiveTeamLPE()
{
    // Only a group that names the persons it may record for limits the team; the logged-in person
    // stays, since the team selection always offers that person first.
    const int gruppe = GibUserBerID(AngemeldeteLPE);
    auto q = GetQueryInstance();
    q->setSql(QStringLiteral("SELECT 1 FROM Moravel_GruppenTeam WHERE Mandant_ID = ") + mandant(*this)
              + QStringLiteral(" AND GTE_BER_ID = :Gruppe LIMIT 1"));
    q->paramByName(QStringLiteral("Gruppe")).setAsInteger(gruppe);
    q->open();
    if (q->eof())
        return;
    q->setSql(QStringLiteral("DELETE FROM Moravel_TeamAktiveLPE WHERE Mandant_ID = ") + mandant(*this)
              + QStringLiteral(" AND MVA_LPE_ID <> :Angemeldet AND MVA_LPE_ID NOT IN (SELECT GTE_LPE FROM Moravel_GruppenTeam"
                               " WHERE Mandant_ID = ")
              + mandant(*this) + QStringLiteral(" AND GTE_BER_ID = :Gruppe)"));
    q->paramByName(QStringLiteral("Angemeldet")).setAsInteger(AngemeldeteLPE);
    q->paramByName(QStringLiteral("Gruppe")).setAsInteger(gruppe);
    q->execSql();
}

QString Tdm::TeamGibTeamFilterAusBerechtigungen(int iUserLPEID)
{
    const int gruppe = GibUserBerID(iUserLPEID);
    QStringList personen;
    auto q = GetQueryInstance();
    q->setSql(QStringLiteral("SELECT DISTINCT GTE_LPE FROM Moravel_GruppenTeam WHERE Mandant_ID = ") + mandant(*this)
              + QStringLiteral(" AND GTE_BER_ID = :Gruppe ORDER BY GTE_LPE"));
    q->paramByName(QStringLiteral("Gruppe")).setAsInteger(gruppe);
    // Each value goes into the condition as a whole number written by us, never as text from the
    // server.
    for (q->open(); !q->eof(); q->next())
        personen << QString::number(q->field(0).asInteger());
    if (personen.isEmpty())
        return QString();
    return QStringLiteral(" AND Moravel_User.USR_UserBO in (") + personen.join(QLatin1Char(',')) + QStringLiteral(")");
}

namespace {

// The logged-in person first, then every person the team filter allows, each part by user name;
// a person with several user accounts once, under the first name.
void fuelleTeamListe(Tdm& d, TListViewData& LV, bool mitAuswahl)
{
    LV.Rows.clear();
    auto q = d.GetQueryInstance();
    q->setSql(QStringLiteral("SELECT Moravel_User.USR_UserBO, MIN(Moravel_User.USR_UserName) AS Name,"
                             " EXISTS (SELECT 1 FROM Moravel_TeamAktiveLPE WHERE Moravel_TeamAktiveLPE.Mandant_ID = ")
              + mandant(d)
              + QStringLiteral(" AND Moravel_TeamAktiveLPE.MVA_LPE_ID = Moravel_User.USR_UserBO) AS Aktiv"
                               " FROM Moravel_User WHERE Moravel_User.Mandant_ID = ")
              + mandant(d) + QStringLiteral(" AND (Moravel_User.USR_UserBO = :Angemeldet OR (Moravel_User.USR_UserBO > 0")
              + d.TeamGibTeamFilterAusBerechtigungen(d.AngemeldeteLPE)
              + QStringLiteral(")) GROUP BY Moravel_User.USR_UserBO ORDER BY Moravel_User.USR_UserBO <> :Angemeldet, Name,"
                               " Moravel_User.USR_UserBO"));
    q->paramByName(QStringLiteral("Angemeldet")).setAsInteger(d.AngemeldeteLPE);
    for (q->open(); !q->eof(); q->next()) {
        TListViewRow row;
        row.Tag = q->field(0).asInteger();
        row.Height = 50;
        TListViewObject& text = row.object(QStringLiteral("TeamText"));
        text.Text = q->field(1).asString();
        text.Visible = true;
        row.object(QStringLiteral("TeamLPEID")).Text = QString::number(q->field(0).asInteger());
        if (mitAuswahl) {
            row.Checked = q->field(2).asInteger() != 0;
            row.object(QStringLiteral("TeamAccessory")).Visible = row.Checked;
        }
        LV.Rows.push_back(std::move(row));
    }
}

}

void Tdm::TeamFuelleListView(TListViewData& LV)
{
    fuelleTeamListe(*this, LV, true);
}

void Tdm::TeamFuelleListViewEinzel(TListViewData& LV)
{
    fuelleTeamListe(*this, LV, false);
}

QString Tdm::TeamGibTeamMitgliederAlsString()
{
    auto q = GetQueryInstance();
    q->setSql(QStringLiteral("SELECT MIN(Moravel_User.USR_UserName) FROM Moravel_TeamAktiveLPE LEFT JOIN Moravel_User"
                             " ON Moravel_User.USR_UserBO = Moravel_TeamAktiveLPE.MVA_LPE_ID"
                             " AND Moravel_User.Mandant_ID = Moravel_TeamAktiveLPE.Mandant_ID"
                             " WHERE Moravel_TeamAktiveLPE.Mandant_ID = ")
              + mandant(*this)
              + QStringLiteral(" GROUP BY Moravel_TeamAktiveLPE.MVA_LPE_ID ORDER BY MIN(Moravel_TeamAktiveLPE.rowid)"));
    q->open();
    if (q->eof())
        return AktuelleLPEName;
    QStringList namen;
    for (; !q->eof(); q->next())
        if (!q->field(0).isNull())
            namen << q->field(0).asString();
    return namen.join(QStringLiteral(" | "));
}

// ---- groups ----

bool Tdm::TeamIstBestehenderEintrag(const RecordKey& Satz)
{
    QString guid;
    return TeamIstBestehenderEintragGibGUIDZER(Satz, guid);
}

bool Tdm::TeamIstBestehenderEintragZPZ(const RecordKey& Satz)
{
    QString guid;
    return TeamIstBestehenderEintragGibGUIDZPZ(Satz, guid);
}

bool Tdm::TeamIstBestehenderEintragGibGUIDZER(const RecordKey& Satz, QString& GUID)
{
    return gruppeVon(*this, ZER, Satz, GUID);
}

bool Tdm::TeamIstBestehenderEintragGibGUIDZPZ(const RecordKey& Satz, QString& GUID)
{
    return gruppeVon(*this, ZPZ, Satz, GUID);
}

namespace {
bool aktivesTeamAusSatz(Tdm& d, const Satzart& a, const RecordKey& satz)
{
    try {
        QString guid;
        const bool gruppe = gruppeVon(d, a, satz, guid);
        aktivesTeamAusGruppe(d, a, guid, gruppe);
        return gruppe;
    } catch (const std::exception& e) {
        qCWarning(lcTeam) << "active team not taken from" << satz.MobileID << ":" << e.what();
        return false;
    }
}
}

bool Tdm::TeamSchreibeMoravel_TeamInMoravel_TeamAktiveLPE(const RecordKey& Satz)
{
    return aktivesTeamAusSatz(*this, ZER, Satz);
}

void Tdm::TeamSchreibeMoravel_TeamInMoravel_TeamAktiveLPEZPZ(const RecordKey& Satz)
{
    aktivesTeamAusSatz(*this, ZPZ, Satz);
}

bool Tdm::TeamTeamZERistAbweichendAktiveTeamLPEs(const RecordKey& Satz)
{
    QString guid;
    QStringList gruppe;
    if (gruppeVon(*this, ZER, Satz, guid)) {
        auto q = GetQueryInstance();
        q->setSql(gruppenPersonenSql(*this, ZER));
        q->paramByName(QStringLiteral("GUID")).setAsGuid(guid);
        for (q->open(); !q->eof(); q->next())
            gruppe << QString::number(q->field(0).asInteger());
    }
    QStringList aktiv;
    auto q = GetQueryInstance();
    q->setSql(QStringLiteral("SELECT MVA_LPE_ID FROM Moravel_TeamAktiveLPE WHERE Mandant_ID = ") + mandant(*this)
              + QStringLiteral(" ORDER BY MVA_LPE_ID"));
    for (q->open(); !q->eof(); q->next())
        aktiv << QString::number(q->field(0).asInteger());
    return gruppe.join(QLatin1Char(',')) != aktiv.join(QLatin1Char(','));
}

bool Tdm::TeamSchreibeMoravel_Team(std::int32_t ZerID, std::int32_t MobileID, const QString& GUID)
{
    return linkSchreiben(*this, ZER, ZerID, MobileID, GUID);
}

bool Tdm::TeamSchreibeMoravel_TeamZPZ(std::int32_t ZPZID, std::int32_t MobileID, const QString& GUID)
{
    return linkSchreiben(*this, ZPZ, ZPZID, MobileID, GUID);
}

bool Tdm::ZERKopieFuerMitglied(int LPE_ID, std::int32_t NeueID, const RecordKey& Quelle)
{
    return kopieren(*this, ZER, LPE_ID, NeueID, Quelle);
}

bool Tdm::ZPZKopieFuerMitglied(int LPE_ID, std::int32_t NeueID, const RecordKey& Quelle)
{
    return kopieren(*this, ZPZ, LPE_ID, NeueID, Quelle);
}

std::int32_t Tdm::TeamNaechsteKopieID(std::int32_t id, std::int32_t schritt)
{
    // Local ids run from -86399999 to -3 (minus the millisecond of the day); the copies of a
    // recording late in the range wrap round to its far end.
    constexpr std::int64_t unten = -86399999;
    constexpr std::int64_t anzahl = 86399997;
    std::int64_t n = std::int64_t(id) + schritt;
    if (n > -3 || n < unten)
        n = unten + (((n - unten) % anzahl) + anzahl) % anzahl;
    return static_cast<std::int32_t>(n);
}

// ---- saving a group ----

namespace {

struct Mitglied {
    int person;
    QString name;
};

// The members a record of `ausser` is copied to: the active team, less that person, limited to
// users of the tenant whom the logged-in user may record for; each person once, by user name.
std::vector<Mitglied> mitglieder(Tdm& d, int ausser)
{
    std::vector<Mitglied> m;
    auto q = d.GetQueryInstance();
    q->setSql(QStringLiteral("SELECT Moravel_User.USR_UserBO, MIN(Moravel_User.USR_UserName) AS Name FROM Moravel_TeamAktiveLPE"
                             " JOIN Moravel_User ON Moravel_User.USR_UserBO = Moravel_TeamAktiveLPE.MVA_LPE_ID"
                             " AND Moravel_User.Mandant_ID = Moravel_TeamAktiveLPE.Mandant_ID"
                             " WHERE Moravel_TeamAktiveLPE.Mandant_ID = ")
              + mandant(d)
              + QStringLiteral(" AND Moravel_User.USR_UserBO <> :Ausser AND Moravel_User.USR_UserBO > 0"
                               " AND (Moravel_User.USR_UserBO = :Angemeldet OR (1 = 1")
              + d.TeamGibTeamFilterAusBerechtigungen(d.AngemeldeteLPE)
              + QStringLiteral(")) GROUP BY Moravel_User.USR_UserBO ORDER BY Name, Moravel_User.USR_UserBO"));
    q->paramByName(QStringLiteral("Ausser")).setAsInteger(ausser);
    q->paramByName(QStringLiteral("Angemeldet")).setAsInteger(d.AngemeldeteLPE);
    for (q->open(); !q->eof(); q->next())
        m.push_back({q->field(0).asInteger(), q->field(1).asString()});
    return m;
}

// The source of a save as it was read before anything changed.
struct Quelle {
    std::int32_t satzId = 0;
    int person = 0;
    TDateTime datum;
    TDateTime von;
    TDateTime bis;
};

std::optional<Quelle> leseQuelle(Tdm& d, const Satzart& a, const RecordKey& MobileID)
{
    const bool zer = &a == &ZER;
    auto q = oeffneSatz(d, a, MobileID,
                        zer ? QStringLiteral("ZER_ID, ZER_LPE, ZER_Datum, ZER_Von, ZER_Bis")
                            : QStringLiteral("ZPZ_ID, ZPZ_LPE_ID, ZPZ_Datum, ZPZ_Von, ZPZ_Bis"));
    if (q->eof())
        return std::nullopt;
    return Quelle{q->field(0).asInteger(), q->field(1).asInteger(), q->field(2).asDateTime(), q->field(3).asDateTime(),
                  q->field(4).asDateTime()};
}

// The steps of one save of a group that differ between time entries and attendance records.
class Gruppenspeicherung {
public:
    Gruppenspeicherung(Tdm& d, const Satzart& a, const RecordKey& ORIGMobileID) : m_d(d), m_a(a), m_orig(ORIGMobileID) {}
    virtual ~Gruppenspeicherung() = default;

    bool ausfuehren();

protected:
    // After the copy and its link: the member's running records, attendance and finished state.
    // False when the copy cannot be finished; it is then undone.
    virtual bool mitgliedNachKopie(int person, std::int32_t id) = 0;
    virtual bool quelleAbschliessen() = 0;
    bool unlockAndFinish(const RecordKey& id)
    {
        return &m_a == &ZER ? ZerStatements::setzeSperre(m_d, id, false) && ZerStatements::setzeKomplett(m_d, id, true)
                            : m_d.ZPZ_SetzeGeperrt(id, false) && m_d.ZPZ_speichernIstKomplett(id, true);
    }

    Tdm& m_d;
    const Satzart& m_a;
    RecordKey m_orig;   // the key the record carries now, once read
    Quelle m_quelle;
    QString m_guid;
    bool m_bestehend = false;

private:
    bool mitgliedKopieren(int person, std::int32_t id);
};

bool Gruppenspeicherung::ausfuehren()
{
    try {
        const std::optional<Quelle> quelle = leseQuelle(m_d, m_a, m_orig);
        if (!quelle)
            return false;
        m_quelle = *quelle;
        m_orig.id = m_quelle.satzId;
        Savepoint alles(m_d, "team_speichern");
        m_bestehend = gruppeVon(m_d, m_a, m_orig, m_guid);
        const bool quelleImTeam = m_d.TeamIstLPEImTeamOrSet(m_quelle.person);

        // The group is rebuilt from the current active team: the former copies go.
        if (m_bestehend) {
            const std::vector<RecordKey> alte = gruppenIDs(m_d, m_a, m_guid, m_orig.MobileID);
            if (!linksDeaktivieren(m_d, m_a, m_guid, m_orig.MobileID))
                return false;
            for (const RecordKey& alt : alte)
                satzLoeschen(m_d, m_a, alt);
        }

        int kopien = 0;
        // The copies' ids follow the record's own while it is this device's alone (not yet
        // numbered by the server). A record the server numbered may be on another device of the
        // same user as well, whose copies of it would then get the same ids, the same creation day
        // and user, and so become one row on the server: its copies take their ids from the
        // moment of this save, as new records do.
        std::int32_t id = m_orig.id > 0 ? Tdm::MobileIDZuZeitpunkt(Clock::now()) : m_orig.MobileID;
        for (const Mitglied& m : mitglieder(m_d, m_quelle.person)) {
            // A failed attempt leaves its id used; the next member goes on from there.
            for (int versuch = 0; versuch < KopieVersuche; ++versuch) {
                id = Tdm::TeamNaechsteKopieID(id, versuch == 0 ? 1 : 100);
                if (mitgliedKopieren(m.person, id)) {
                    ++kopien;
                    break;
                }
            }
        }

        if (quelleImTeam) {
            if (!linkSchreiben(m_d, m_a, m_quelle.satzId, m_orig.MobileID, m_guid) || !quelleAbschliessen())
                return false;
        } else if (kopien > 0) {
            // Only the members' copies remain.
            if (!satzLoeschen(m_d, m_a, m_orig) || !linksDeaktivieren(m_d, m_a, m_guid, m_orig.MobileID, true))
                return false;
        } else {
            // No member could be given a copy: the record stays the person's own instead of
            // being deleted with nothing to take its place.
            if (!linksDeaktivieren(m_d, m_a, m_guid, m_orig.MobileID, true) || !quelleAbschliessen())
                return false;
        }
        return alles.release();
    } catch (const std::exception& e) {
        qCWarning(lcTeam) << "team save of" << m_orig.MobileID << "undone:" << e.what();
        return false;
    }
}

bool Gruppenspeicherung::mitgliedKopieren(int person, std::int32_t id)
{
    Savepoint sp(m_d, "team_mitglied");
    if (!kopieren(m_d, m_a, person, id, m_orig) || !linkSchreiben(m_d, m_a, id, id, m_guid) || !mitgliedNachKopie(person, id)) {
        sp.rollback();
        return false;
    }
    return sp.release();
}

class ZerGruppe : public Gruppenspeicherung {
public:
    using Gruppenspeicherung::Gruppenspeicherung;

protected:
    // The person's running entries end at this entry's start, and work time starts the person's
    // attendance there where the rights ask for it.
    void offeneSchliessen(int person, const RecordKey& sparen, bool teamBerechtigung)
    {
        if (m_d.AktuellerZerTyp >= 4)
            return;
        const TDateTime von = m_quelle.von.timeOnly();
        try {
            m_d.ZER_offeneZeitenAbschliessen(m_d.Arbeitsdatum, von, person, sparen.MobileID, false, teamBerechtigung, true);
            if (m_d.AktuellerZerTyp >= 1)
                m_d.ZPZ_PruefeAufOffeneZPZundStarteZPZ(person, TDateTime(m_d.Arbeitsdatum.dateOnly().value() + von.value()), false);
        } catch (const std::exception& e) {
            qCWarning(lcTeam) << "running records of" << person << "not closed or started:" << e.what();
        }
    }

    bool abschliessen(const RecordKey& id)
    {
        try {
            m_d.ZER_speichernKosten(id);
        } catch (const std::exception& e) {
            qCWarning(lcTeam) << "costs of" << id.MobileID << "not computed:" << e.what();
        }
        return unlockAndFinish(id);
    }

    bool mitgliedNachKopie(int person, std::int32_t id) override
    {
        offeneSchliessen(person, id, !m_bestehend);
        return abschliessen(id);
    }

    bool quelleAbschliessen() override
    {
        offeneSchliessen(m_d.AktuelleLPE, m_orig, false);
        return abschliessen(m_orig);
    }
};

class ZpzGruppe : public Gruppenspeicherung {
public:
    using Gruppenspeicherung::Gruppenspeicherung;

protected:
    // A record of today that has an end closes the person's running time entries at that end,
    // when the person's attendance is recorded automatically.
    void offeneSchliessen(int person)
    {
        if (m_quelle.bis.value() == 0 || m_quelle.datum.dateOnly() != Clock::today()
            || !m_d.GibBerechtigungBoolean(QStringLiteral("BER_ZPZ_automatik"), person))
            return;
        try {
            m_d.ZER_offeneZeitenAbschliessen(m_quelle.datum, m_quelle.bis, person, -2, false, false, true);
        } catch (const std::exception& e) {
            qCWarning(lcTeam) << "running entries of" << person << "not closed:" << e.what();
        }
    }

    bool mitgliedNachKopie(int person, std::int32_t id) override
    {
        offeneSchliessen(person);
        return unlockAndFinish(id);
    }

    bool quelleAbschliessen() override
    {
        offeneSchliessen(m_quelle.person);
        return unlockAndFinish(m_orig);
    }
};

} // namespace

bool Tdm::TeamZerSpeichernFuerAlle(const RecordKey& ORIGMobileID)
{
    ZerGruppe g(*this, ZER, ORIGMobileID);
    return g.ausfuehren();
}

bool Tdm::TeamZPZSpeichernFuerAlle(const RecordKey& ORIGMobileID)
{
    ZpzGruppe g(*this, ZPZ, ORIGMobileID);
    return g.ausfuehren();
}

// ---- dissolving a group ----

namespace {

// Soft-deletes the records of the group (all of them, or all but the record itself) and
// deactivates every link row of it, as one change. False when the record has no group. A record
// of the group that is there but cannot be deleted, or links that cannot be ended, undo all of it
// and throw; a copy already gone from the device (deleted and sent before) is no failure.
bool gruppeAufloesen(Tdm& d, const Satzart& a, const RecordKey& satz, bool auchSelbst)
{
    QString guid;
    if (!gruppeVon(d, a, satz, guid))
        return false;
    Savepoint sp(d, "team_aufloesen");
    for (const RecordKey& id : gruppenIDs(d, a, guid, auchSelbst ? -2 : satz.MobileID))
        if (!satzLoeschen(d, a, id) && ZerStatements::aktuellerSchluessel(d, a.satz, id))
            throw std::runtime_error("Ein Eintrag der Teamgruppe lässt sich nicht löschen.");
    if (!linksDeaktivieren(d, a, guid, -2) || !sp.release())
        throw std::runtime_error("Die Teamgruppe lässt sich nicht auflösen.");
    return true;
}

}

void Tdm::TeamZERLoescheAlleTeameintraege(const RecordKey& Satz)
{
    try {
        gruppeAufloesen(*this, ZER, Satz, false);
    } catch (const std::exception& e) {
        qCWarning(lcTeam) << "team copies of" << Satz.MobileID << "not deleted:" << e.what();
    }
}

void Tdm::TeamZPZLoescheTeamZurodnung(const RecordKey& Satz)
{
    try {
        QString guid;
        if (gruppeVon(*this, ZPZ, Satz, guid))
            linksDeaktivieren(*this, ZPZ, guid, -2);
    } catch (const std::exception& e) {
        qCWarning(lcTeam) << "team links of" << Satz.MobileID << "not deactivated:" << e.what();
    }
}

bool Tdm::TeamLoescheGruppeZER(const RecordKey& Satz)
{
    return gruppeAufloesen(*this, ZER, Satz, true);
}

bool Tdm::TeamLoescheGruppeZPZ(const RecordKey& Satz)
{
    return gruppeAufloesen(*this, ZPZ, Satz, true);
}

// ---- closing the members' running entries ----

void Tdm::TeamOffeneZeitenAbschliessen(bool bZER, TDateTime datum, TDateTime AktuellesVon)
{
    if (!bZER)
        return;
    std::vector<int> personen;
    {
        auto q = GetQueryInstance();
        q->setSql(QStringLiteral("SELECT MVA_LPE_ID FROM Moravel_TeamAktiveLPE WHERE Mandant_ID = ") + mandant(*this)
                  + QStringLiteral(" AND MVA_LPE_ID > 0 ORDER BY MVA_LPE_ID"));
        for (q->open(); !q->eof(); q->next())
            personen.push_back(q->field(0).asInteger());
    }
    for (int person : personen)
        ZER_offeneZeitenAbschliessen(datum, AktuellesVon, person, -2, false, false, true);
}

void Tdm::TeamSchliesseMehrereOffeneZERs(TDateTime datum, TDateTime AktuellesVon, const RecordKey& Satz,
                                         std::int32_t EigeneMobileID)
{
    std::vector<int> personen;
    try {
        QString guid;
        if (!TeamIstBestehenderEintragGibGUIDZER(Satz, guid))
            return;
        const QString tenant = mandant(*this);
        auto q = GetQueryInstance();
        q->setSql(QStringLiteral("SELECT DISTINCT Z_ERFASSUNG.ZER_LPE FROM Moravel_Team JOIN Z_ERFASSUNG"
                                 " ON Z_ERFASSUNG.MobileID = Moravel_Team.MVT_MobileID AND Z_ERFASSUNG.Mandant_ID = Moravel_Team.Mandant_ID"
                                 " AND Z_ERFASSUNG.ZER_ID IN (Moravel_Team.MVT_ZER_ID, Moravel_Team.MVT_MobileID)"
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
