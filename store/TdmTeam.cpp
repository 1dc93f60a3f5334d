// Team recording: the active team of the device, the lists of the team selection, and the team
// groups that tie a leader's time entry or attendance record to its copies for the members.
//
// Every statement keeps to the logged-in tenant. A save of a group runs inside one savepoint and
// each member's copy inside one of its own, so a member gets the whole copy with its link row and
// its finished state, or nothing, and a save that fails on the way leaves the file as it was.

#include "Tdm.h"

#include "Clock.h"
#include "DbError.h"
#include "FailureNote.h"
#include "Guid.h"
#include "LocalSchema.h"
#include "RecordIdentity.h"
#include "Savepoint.h"
#include "ZerStatements.h"

#include <QLoggingCategory>
#include <QStringList>
#include <algorithm>
#include <exception>
#include <functional>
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
    const char* erfUser;
};

const Satzart ZER{ZerStatements::Zeiten, "Z_ERFASSUNG", "Z_ERFASSUNG_TEMP", "Moravel_Team", "MVT_ZER_ID", "ZER_ID", "ZER_LPE", "ZER_ID_WEB",
                  "ZER_MUTDAT", "ZER_MUTUSER", "ZER_ERFUSER"};
const Satzart ZPZ{ZerStatements::Praesenz, "Z_PRAESENZZEIT", "Z_PRAESENZZEIT_TEMP", "Moravel_TeamZPZ", "MVT_ZPZ_ID", "ZPZ_ID", "ZPZ_LPE_ID",
                  "ZPZ_Monat", "ZPZ_MUTDAT", "ZPZ_MUTUSER", "ZPZ_ERFUSER"};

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

// ---- which records a group's links name ----
//
// MobileID is no key: it repeats from day to day and from device to device, and the link rows of
// other devices come down with the master data before their records are numbered, naming those
// devices' local ids. A link names a record by the one rule of RecordIdentity:
//   - by its own key: the record's positive server id, or, while neither is numbered, the local
//     id with the MobileID, from a link that its creating user wrote after it (or that went into
//     a group whose numbered records share its origin): a link of another user's group may name
//     our id, and one of an earlier day is another day's (RecordIdentity::linkNenntUngenummerten);
//   - when link and record are out of step (one numbered, the other not yet), by the MobileID and
//     the creation day and user that every record of a group shares (its copies take them over
//     from the leader's entry), as the records found by their own key show them.
// A link that names no record, or a group whose records cannot be told apart, touches nothing
// that is not certainly the group's own. A group with an active link that names a local id of no
// record here (a copy that another device of the leader made and the server has not numbered, so
// it has not come down) is not changed: ending that link would leave its record booked.

struct Link {
    std::int32_t satzId = 0;   // the id the link names (MVT_ZER_ID or MVT_ZPZ_ID)
    std::int32_t mobileId = 0;
    bool inaktiv = false;
    TDateTime erfdat;
    bool ohneErfdat = true;
};

struct GruppenSatz {
    RecordKey key;
    RecordIdentity::Identitaet herkunft;
    bool geloescht = false;
};

struct Mitgliedsatz {
    Link link;
    GruppenSatz satz;
    bool eigenerSchluessel = false;   // named by its own key, not through the group's origin
};

struct Gruppe {
    QString guid;
    RecordKey selbst;                 // the record it was read for, by the key it carries now
    std::vector<Mitgliedsatz> mitglieder;
    std::vector<Link> ohneSatz;       // links that name no record on the device
    QString unklar;                   // why the group may be read but not changed; empty when it may

    const Mitgliedsatz* von(const RecordKey& satz) const
    {
        for (const Mitgliedsatz& m : mitglieder)
            if (m.satz.key.id == satz.id && m.satz.key.MobileID == satz.MobileID)
                return &m;
        return nullptr;
    }
};

RecordIdentity::LinkNamen linkNamen(const Satzart& a)
{
    return {a.links, a.linkId, a.tabelle, a.id, a.satz.erfdat, a.erfUser};
}

QString satzSpalten(const Satzart& a, const char* alias)
{
    const QString p = QLatin1String(alias) + QLatin1Char('.');
    return p + L(a.id) + QStringLiteral(", ") + p + QStringLiteral("MobileID, ") + p + L(a.person) + QStringLiteral(", ") + p
        + L(a.satz.erfdat) + QStringLiteral(", ") + p + L(a.erfUser) + QStringLiteral(", ") + p + QStringLiteral("geloescht");
}

// The record of the columns satzSpalten names, from column `erste` on.
GruppenSatz satzAus(const DbQuery& q, int erste)
{
    GruppenSatz s;
    s.key = RecordKey(q.field(erste).asInteger(), q.field(erste + 1).asInteger(), q.field(erste + 2).asInteger(),
                      q.field(erste + 3).asDateTime());
    s.herkunft = RecordIdentity::Identitaet{s.key.id, s.key.MobileID, s.key.erfasst,
                                            q.field(erste + 4).isNull() ? QString() : q.field(erste + 4).asString()};
    s.geloescht = q.field(erste + 5).asInteger() != 0;
    return s;
}

// A record without a creation stamp (written before the audit columns were kept) has no origin
// to tell, and contradicts none.
bool ohneHerkunft(const GruppenSatz& s)
{
    return s.herkunft.erfdat.value() == 0.0;
}

// The one origin (creation day and user) of the given records; nothing when there is none or they
// differ.
std::optional<RecordIdentity::Identitaet> gemeinsameHerkunft(const std::vector<const GruppenSatz*>& saetze)
{
    std::optional<RecordIdentity::Identitaet> h;
    for (const GruppenSatz* s : saetze) {
        if (ohneHerkunft(*s))
            continue;
        if (!h)
            h = s->herkunft;
        else if (!RecordIdentity::gleicheHerkunft(s->herkunft, *h))
            return std::nullopt;
    }
    return h;
}

// Every link of the group (active or not) with the record it names. Not guarded.
Gruppe gruppeLesen(Tdm& d, const Satzart& a, const QString& GUID)
{
    Gruppe g;
    g.guid = GUID;
    struct Zeile {
        Link link;
        std::optional<GruppenSatz> satz;
    };
    std::vector<Zeile> zeilen;
    {
        // Through the group's index; the order is made here, an ORDER BY would walk the table's
        // key instead.
        auto q = d.GetQueryInstance();
        q->setSql(QStringLiteral("SELECT l.") + L(a.linkId) + QStringLiteral(", l.MVT_MobileID, l.MVT_Inaktiv, l.MVT_ERFDAT, ")
                  + satzSpalten(a, "s") + QStringLiteral(" FROM ") + L(a.links) + QStringLiteral(" l LEFT JOIN ") + L(a.tabelle)
                  + QStringLiteral(" s ON s.Mandant_ID = l.Mandant_ID AND s.") + L(a.id) + QStringLiteral(" = l.") + L(a.linkId)
                  + QStringLiteral(" AND (l.") + L(a.linkId) + QStringLiteral(" > 0 OR (s.MobileID = l.MVT_MobileID AND ")
                  + RecordIdentity::linkNenntUngenummerten(linkNamen(a), QStringLiteral("s.") + L(a.satz.erfdat),
                                                           QStringLiteral("coalesce(s.") + L(a.erfUser) + QStringLiteral(", '')"))
                  + QStringLiteral(")) WHERE l.Mandant_ID = ") + mandant(d) + QStringLiteral(" AND l.MVT_GUID = :GUID"));
        q->paramByName(QStringLiteral("GUID")).setAsGuid(GUID);
        for (q->open(); !q->eof(); q->next()) {
            Zeile z;
            z.link.satzId = q->field(0).asInteger();
            z.link.mobileId = q->field(1).asInteger();
            z.link.inaktiv = q->field(2).asInteger() != 0;
            z.link.ohneErfdat = q->field(3).isNull();
            if (!z.link.ohneErfdat)
                z.link.erfdat = q->field(3).asDateTime();
            if (!q->field(4).isNull())
                z.satz = satzAus(*q, 4);
            zeilen.push_back(std::move(z));
        }
    }
    std::sort(zeilen.begin(), zeilen.end(), [](const Zeile& x, const Zeile& y) { return x.link.mobileId < y.link.mobileId; });

    // The group's origin: that of its numbered records (found by their server ids), else that of
    // the records its links name by their local ids, when they agree.
    std::vector<const GruppenSatz*> nummeriert, lokal;
    for (const Zeile& z : zeilen)
        if (z.satz)
            (z.link.satzId > 0 ? nummeriert : lokal).push_back(&*z.satz);
    const auto mitHerkunft = [](const std::vector<const GruppenSatz*>& v) {
        return std::any_of(v.begin(), v.end(), [](const GruppenSatz* s) { return !ohneHerkunft(*s); });
    };
    std::optional<RecordIdentity::Identitaet> herkunft = gemeinsameHerkunft(nummeriert);
    if (!herkunft && !mitHerkunft(nummeriert))
        herkunft = gemeinsameHerkunft(lokal);
    // Records it names by their own keys that differ in origin: which of them are the group's
    // cannot be told; the group is read, but not changed.
    const bool uneinig = !herkunft && (mitHerkunft(nummeriert) || mitHerkunft(lokal));
    if (uneinig)
        g.unklar = QStringLiteral("Die Einträge der Teamgruppe stammen nicht vom selben Tag und Benutzer.");

    const auto schonDabei = [&](const RecordKey& k) {
        return std::any_of(g.mitglieder.begin(), g.mitglieder.end(),
                           [&](const Mitgliedsatz& m) { return m.satz.key.id == k.id && m.satz.key.MobileID == k.MobileID; });
    };
    std::vector<const Zeile*> offen;
    for (const Zeile& z : zeilen) {
        if (z.satz
            && (z.link.satzId > 0 || uneinig || !herkunft || ohneHerkunft(*z.satz)
                || RecordIdentity::gleicheHerkunft(z.satz->herkunft, *herkunft)))
            g.mitglieder.push_back({z.link, *z.satz, true});
        else
            offen.push_back(&z);
    }
    for (const Zeile* z : offen) {
        if (!herkunft) {
            g.ohneSatz.push_back(z->link);
            continue;
        }
        // Out of step: the one record of the link's MobileID and the group's origin.
        auto q = d.GetQueryInstance();
        q->setSql(QStringLiteral("SELECT ") + satzSpalten(a, a.tabelle) + QStringLiteral(" FROM ") + L(a.tabelle)
                  + QStringLiteral(" WHERE Mandant_ID = ") + mandant(d)
                  + RecordIdentity::beidseitig(a.id, a.satz.erfdat, a.erfUser) + QStringLiteral(" LIMIT 2"));
        RecordIdentity::bindeLokal(*q, RecordIdentity::Identitaet{z->link.satzId, z->link.mobileId, herkunft->erfdat, herkunft->erfuser});
        q->open();
        if (q->eof()) {
            g.ohneSatz.push_back(z->link);
            continue;
        }
        const GruppenSatz s = satzAus(*q, 0);
        q->next();
        if (!q->eof()) {
            g.unklar = QStringLiteral("Zu einem Eintrag der Teamgruppe gibt es mehrere Einträge gleicher Herkunft.");
            continue;
        }
        if (schonDabei(s.key)) {
            g.ohneSatz.push_back(z->link);
            continue;
        }
        g.mitglieder.push_back({z->link, s, false});
    }
    for (const Link& l : g.ohneSatz) {
        qCInfo(lcTeam) << "team link" << l.satzId << l.mobileId << "of group" << GUID << "names no record of its origin here";
        if (!l.inaktiv && l.satzId <= 0 && g.unklar.isEmpty())
            g.unklar = QStringLiteral("Eine Kopie der Teamgruppe wurde auf einem anderen Gerät gespeichert und ist noch nicht auf diesem "
                                      "Gerät angekommen. Bitte nach der nächsten Synchronisation erneut versuchen.");
    }
    return g;
}

// The group of the record, read whole: the one whose link names it, an active link before an
// inactive one and its own key before the group's origin. Nothing when no link names it (also
// when the record is not there). Not guarded.
std::optional<Gruppe> gruppeDes(Tdm& d, const Satzart& a, const RecordKey& satz)
{
    auto s = oeffneSatz(d, a, satz, satzSpalten(a, a.tabelle));
    if (s->eof())
        return std::nullopt;
    const RecordKey key = satzAus(*s, 0).key;
    s.reset();

    QStringList guids;
    {
        auto q = d.GetQueryInstance();
        // Two look-ups, each through its index: the links of the record's MobileID, and those of
        // its server id.
        q->setSql(QStringLiteral("SELECT MVT_GUID FROM ") + L(a.links) + QStringLiteral(" WHERE Mandant_ID = ") + mandant(d)
                  + QStringLiteral(" AND MVT_MobileID = :MobileID UNION SELECT MVT_GUID FROM ") + L(a.links)
                  + QStringLiteral(" WHERE Mandant_ID = ") + mandant(d) + QStringLiteral(" AND ") + L(a.linkId)
                  + QStringLiteral(" = :SatzID AND :SatzID > 0"));
        q->paramByName(QStringLiteral("MobileID")).setAsInteger(key.MobileID);
        q->paramByName(QStringLiteral("SatzID")).setAsInteger(key.id);
        for (q->open(); !q->eof(); q->next())
            guids << q->field(0).asGuid();
    }
    std::optional<Gruppe> beste;
    int besterRang = -1;
    for (const QString& guid : guids) {
        Gruppe g = gruppeLesen(d, a, guid);
        g.selbst = key;
        const Mitgliedsatz* m = g.von(key);
        if (!m)
            continue;
        const int rang = (m->link.inaktiv ? 0 : 2) + (m->eigenerSchluessel ? 1 : 0);
        if (rang > besterRang) {
            besterRang = rang;
            beste = std::move(g);
        }
    }
    return beste;
}

// The group of the record: its GUID when a link names it, else a fresh GUID. Not guarded.
bool gruppeVon(Tdm& d, const Satzart& a, const RecordKey& satz, QString& GUID)
{
    const std::optional<Gruppe> g = gruppeDes(d, a, satz);
    GUID = g ? g->guid : Guid::newGuidText();
    return g.has_value();
}

// Soft-deletes the group's records but `ausser`. A record that is there and refuses its delete
// throws: the caller's savepoint then leaves the group as it was. Not guarded.
void alteKopienLoeschen(Tdm& d, const Satzart& a, const Gruppe& g, const RecordKey* ausser)
{
    for (const Mitgliedsatz& m : g.mitglieder) {
        const RecordKey& k = m.satz.key;
        if (ausser && k.id == ausser->id && k.MobileID == ausser->MobileID)
            continue;
        if (!satzLoeschen(d, a, k) && ZerStatements::aktuellerSchluessel(d, a.satz, k))
            throw std::runtime_error("Ein Eintrag der Teamgruppe lässt sich nicht löschen.");
    }
}

// The distinct persons of the group's records linked by active rows, ascending; records deleted on
// the device or gone from it do not count.
std::vector<int> gruppenPersonen(const Gruppe& g, bool nurAktive = true)
{
    std::vector<int> personen;
    for (const Mitgliedsatz& m : g.mitglieder)
        if ((!nurAktive || (!m.link.inaktiv && !m.satz.geloescht)) && m.satz.key.person > 0)
            personen.push_back(m.satz.key.person);
    std::sort(personen.begin(), personen.end());
    personen.erase(std::unique(personen.begin(), personen.end()), personen.end());
    return personen;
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
        qCWarning(lcTeam) << "links of team group" << GUID << "not deactivated:" << DbError::logText(e);
        return false;
    }
}

// The link names its record, before the server numbers it, by the record's MobileID, creation day
// and creating user: it carries the creating user of the record it links (whoever saves the group,
// a leader saving another user's entry too; the saver is its change user), else it would name
// nothing and the next save would build a second group beside it.
bool linkSchreiben(Tdm& d, const Satzart& a, std::int32_t SatzID, std::int32_t MobileID, const QString& GUID)
{
    try {
        auto q = d.GetQueryInstance();
        q->setSql(QStringLiteral("INSERT OR REPLACE INTO ") + L(a.links) + QStringLiteral(" (Mandant_ID, ") + L(a.linkId)
                  + QStringLiteral(", MVT_MobileID, MVT_GUID, MVT_Inaktiv, MVT_ERFDAT, MVT_ERFUSER, MVT_MUTDAT, MVT_MUTUSER,"
                                   " Owner, FlagGeloescht) VALUES (")
                  + mandant(d) + QStringLiteral(", :SatzID, :MobileID, :GUID, 0, :Jetzt, coalesce((SELECT nullif(") + L(a.erfUser)
                  + QStringLiteral(", '') FROM ") + L(a.tabelle) + QStringLiteral(" WHERE Mandant_ID = ") + mandant(d)
                  + QStringLiteral(" AND ") + L(a.id) + QStringLiteral(" = :SatzID), :User), :Jetzt, :User, 1, 0)"));
        q->paramByName(QStringLiteral("SatzID")).setAsInteger(SatzID);
        q->paramByName(QStringLiteral("MobileID")).setAsInteger(MobileID);
        q->paramByName(QStringLiteral("GUID")).setAsGuid(GUID);
        q->paramByName(QStringLiteral("Jetzt")).setAsDateTime(Clock::now());
        q->paramByName(QStringLiteral("User")).setAsString(ZerStatements::mutUser(d));
        return q->execSql() == 1;
    } catch (const std::exception& e) {
        qCWarning(lcTeam) << "team link of" << MobileID << "not written:" << DbError::logText(e);
        return false;
    }
}

// Four statements through the scratch table: empty it, take the source row, give it the person
// and the new id, insert it. An id that a record of the tenant already carries as MobileID counts
// as a failed copy: every later operation finds a record by it; so does one that a link row names,
// of another device's group that came down before its records were numbered: the copy would be
// that group's record as well.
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
                  + L(a.tabelle) + QStringLiteral(" WHERE Mandant_ID = ") + mandant(d)
                  + QStringLiteral(" AND MobileID = :Neu) AND NOT EXISTS (SELECT 1 FROM ") + L(a.links)
                  + QStringLiteral(" WHERE Mandant_ID = ") + mandant(d) + QStringLiteral(" AND MVT_MobileID = :Neu)"));
        q->paramByName(QStringLiteral("Neu")).setAsInteger(NeueID);
        return q->execSql() == 1;
    } catch (const std::exception& e) {
        // Also an id that collides with the key of a record from the server.
        qCDebug(lcTeam) << "copy of" << quelle.MobileID << "under" << NeueID << "not made:" << DbError::logText(e);
        return false;
    }
}

void aktivesTeamAusGruppe(Tdm& d, const std::optional<Gruppe>& gruppe)
{
    Savepoint sp(d, "team_aktiv_aus_gruppe");
    auto q = d.GetQueryInstance();
    q->setSql(QStringLiteral("DELETE FROM Moravel_TeamAktiveLPE WHERE Mandant_ID = ") + mandant(d));
    q->execSql();
    if (gruppe) {
        q->setSql(QStringLiteral("INSERT OR IGNORE INTO Moravel_TeamAktiveLPE (Mandant_ID, MVA_LPE_ID) VALUES (") + mandant(d)
                  + QStringLiteral(", :LPE)"));
        for (int person : gruppenPersonen(*gruppe)) {
            q->paramByName(QStringLiteral("LPE")).setAsInteger(person);
            q->execSql();
        }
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

// Asked for every row of the day overview: without the fresh GUID that a record outside any
// group would get for nothing.
bool Tdm::TeamIstBestehenderEintrag(const RecordKey& Satz)
{
    return gruppeDes(*this, ZER, Satz).has_value();
}

bool Tdm::TeamIstBestehenderEintragZPZ(const RecordKey& Satz)
{
    return gruppeDes(*this, ZPZ, Satz).has_value();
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
        const std::optional<Gruppe> gruppe = gruppeDes(d, a, satz);
        aktivesTeamAusGruppe(d, gruppe);
        return gruppe.has_value();
    } catch (const std::exception& e) {
        qCWarning(lcTeam) << "active team not taken from" << satz.MobileID << ":" << DbError::logText(e);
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
    QStringList gruppe;
    if (const std::optional<Gruppe> g = gruppeDes(*this, ZER, Satz))
        for (int person : gruppenPersonen(*g))
            gruppe << QString::number(person);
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
    Gruppenspeicherung(Tdm& d, const Satzart& a, const RecordKey& ORIGMobileID)
        : m_d(d), m_a(a), m_orig(ORIGMobileID)
    {
    }
    virtual ~Gruppenspeicherung() = default;

    bool ausfuehren();

protected:
    // After the copy and its link: the member's running records, attendance and finished state.
    // False when the copy cannot be finished; it is then undone. A step beside the copy that
    // fails (closing the member's running records, starting her attendance, the costs) throws
    // with its reason: the whole save is then undone and says why.
    virtual bool mitgliedNachKopie(const Mitglied& m, std::int32_t id) = 0;
    virtual bool quelleAbschliessen() = 0;
    // Runs one such step for the person `name`; `nichtGetan` says in German what was not done,
    // with %1 for the name.
    void nebenschritt(const QString& nichtGetan, const QString& name, const std::function<void()>& schritt);
    QString nameDer(int person);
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
    bool mitgliedKopieren(const Mitglied& m, std::int32_t id);
};

void Gruppenspeicherung::nebenschritt(const QString& nichtGetan, const QString& name, const std::function<void()>& schritt)
{
    // The steps catch and note what fails in them (every database error is noted), or throw.
    const FailureWatch fehler;
    QString grund;
    QString protokoll;   // the log's line: with the library's text of an error thrown
    try {
        schritt();
        grund = protokoll = fehler.reason();
    } catch (const std::exception& e) {
        grund = QString::fromUtf8(e.what());
        protokoll = DbError::logText(e);
    }
    if (grund.isEmpty())
        return;
    const QString text = nichtGetan.arg(name);
    qCWarning(lcTeam) << "team save of" << m_orig.MobileID << "undone:" << text << protokoll;
    throw std::runtime_error((text + QStringLiteral(" (") + grund
                              + QStringLiteral("). Nichts davon wurde gespeichert, der Eintrag bleibt zum Speichern offen."))
                                 .toStdString());
}

QString Gruppenspeicherung::nameDer(int person)
{
    try {
        auto q = m_d.GetQueryInstance();
        q->setSql(QStringLiteral("SELECT MIN(USR_UserName) FROM Moravel_User WHERE Mandant_ID = ") + mandant(m_d)
                  + QStringLiteral(" AND USR_UserBO = :LPE"));
        q->paramByName(QStringLiteral("LPE")).setAsInteger(person);
        q->open();
        if (!q->eof() && !q->field(0).isNull() && !q->field(0).asString().isEmpty())
            return q->field(0).asString();
    } catch (const std::exception&) {
    }
    return QString::number(person);
}

bool Gruppenspeicherung::ausfuehren()
{
    try {
        const std::optional<Quelle> quelle = leseQuelle(m_d, m_a, m_orig);
        if (!quelle)
            return false;
        m_quelle = *quelle;
        m_orig.id = m_quelle.satzId;
        Savepoint alles(m_d, "team_speichern");
        const std::optional<Gruppe> gruppe = gruppeDes(m_d, m_a, m_orig);
        m_bestehend = gruppe.has_value();
        m_guid = gruppe ? gruppe->guid : Guid::newGuidText();
        const bool quelleImTeam = m_d.TeamIstLPEImTeamOrSet(m_quelle.person);

        // The group is rebuilt from the current active team: the former copies go, all of them,
        // or the group stays as it was.
        if (gruppe) {
            if (!gruppe->unklar.isEmpty())
                throw std::runtime_error(gruppe->unklar.toStdString());
            if (!linksDeaktivieren(m_d, m_a, m_guid, m_orig.MobileID))
                return false;
            alteKopienLoeschen(m_d, m_a, *gruppe, &m_orig);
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
                if (mitgliedKopieren(m, id)) {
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
        qCWarning(lcTeam) << "team save of" << m_orig.MobileID << "undone:" << DbError::logText(e);
        FailureNote::note(QString::fromUtf8(e.what()));
        return false;
    }
}

bool Gruppenspeicherung::mitgliedKopieren(const Mitglied& m, std::int32_t id)
{
    Savepoint sp(m_d, "team_mitglied");
    if (!kopieren(m_d, m_a, m.person, id, m_orig) || !linkSchreiben(m_d, m_a, id, id, m_guid) || !mitgliedNachKopie(m, id)) {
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
    void offeneSchliessen(int person, const QString& name, const RecordKey& sparen, bool teamBerechtigung)
    {
        if (m_d.AktuellerZerTyp >= 4)
            return;
        const TDateTime von = m_quelle.von.timeOnly();
        nebenschritt(QStringLiteral("Die laufenden Einträge von %1 konnten nicht beendet werden"), name, [&] {
            m_d.ZER_offeneZeitenAbschliessen(m_d.Arbeitsdatum, von, person, sparen.MobileID, false, teamBerechtigung, true);
        });
        if (m_d.AktuellerZerTyp >= 1)
            nebenschritt(QStringLiteral("Die Präsenzzeit von %1 konnte nicht gestartet werden"), name, [&] {
                m_d.ZPZ_PruefeAufOffeneZPZundStarteZPZ(person, TDateTime(m_d.Arbeitsdatum.dateOnly().value() + von.value()), false);
            });
    }

    bool abschliessen(const RecordKey& id, const QString& name)
    {
        nebenschritt(QStringLiteral("Die Kosten des Eintrags von %1 konnten nicht berechnet werden"), name, [&] { m_d.ZER_speichernKosten(id); });
        return unlockAndFinish(id);
    }

    bool mitgliedNachKopie(const Mitglied& m, std::int32_t id) override
    {
        offeneSchliessen(m.person, m.name, id, !m_bestehend);
        return abschliessen(id, m.name);
    }

    bool quelleAbschliessen() override
    {
        const QString name = nameDer(m_d.AktuelleLPE);
        offeneSchliessen(m_d.AktuelleLPE, name, m_orig, false);
        return abschliessen(m_orig, name);
    }
};

class ZpzGruppe : public Gruppenspeicherung {
public:
    using Gruppenspeicherung::Gruppenspeicherung;

protected:
    // A record of today that has an end closes the person's running time entries at that end,
    // when the person's attendance is recorded automatically.
    void offeneSchliessen(int person, const QString& name)
    {
        if (m_quelle.bis.value() == 0 || m_quelle.datum.dateOnly() != Clock::today())
            return;
        nebenschritt(QStringLiteral("Die laufenden Einträge von %1 konnten nicht beendet werden"), name, [&] {
            if (m_d.GibBerechtigungBoolean(QStringLiteral("BER_ZPZ_automatik"), person))
                m_d.ZER_offeneZeitenAbschliessen(m_quelle.datum, m_quelle.bis, person, -2, false, false, true);
        });
    }

    bool mitgliedNachKopie(const Mitglied& m, std::int32_t id) override
    {
        offeneSchliessen(m.person, m.name);
        return unlockAndFinish(id);
    }

    bool quelleAbschliessen() override
    {
        offeneSchliessen(m_quelle.person, nameDer(m_quelle.person));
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
// deactivates every link row of it, as one change. False when the record has no group. A group
// whose records cannot be told apart, a record of it that is there but cannot be deleted, or links
// that cannot be ended, undo all of it and throw with the reason; a copy already gone from the
// device (deleted and sent before) is no failure.
bool gruppeAufloesen(Tdm& d, const Satzart& a, const RecordKey& satz, bool auchSelbst)
{
    const std::optional<Gruppe> gruppe = gruppeDes(d, a, satz);
    if (!gruppe)
        return false;
    if (!gruppe->unklar.isEmpty())
        throw std::runtime_error(gruppe->unklar.toStdString());
    Savepoint sp(d, "team_aufloesen");
    alteKopienLoeschen(d, a, *gruppe, auchSelbst ? nullptr : &gruppe->selbst);
    if (!linksDeaktivieren(d, a, gruppe->guid, -2) || !sp.release())
        throw std::runtime_error("Die Teamgruppe lässt sich nicht auflösen.");
    return true;
}

}

void Tdm::TeamZERLoescheAlleTeameintraege(const RecordKey& Satz)
{
    // A group that cannot be dissolved as a whole stays as it was, and the caller says so.
    gruppeAufloesen(*this, ZER, Satz, false);
}

void Tdm::TeamZPZLoescheTeamZurodnung(const RecordKey& Satz)
{
    try {
        QString guid;
        if (gruppeVon(*this, ZPZ, Satz, guid))
            linksDeaktivieren(*this, ZPZ, guid, -2);
    } catch (const std::exception& e) {
        qCWarning(lcTeam) << "team links of" << Satz.MobileID << "not deactivated:" << DbError::logText(e);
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
        const std::optional<Gruppe> gruppe = gruppeDes(*this, ZER, Satz);
        if (!gruppe)
            return;
        std::vector<int> aktiv;
        auto q = GetQueryInstance();
        q->setSql(QStringLiteral("SELECT MVA_LPE_ID FROM Moravel_TeamAktiveLPE WHERE Mandant_ID = ") + mandant(*this));
        for (q->open(); !q->eof(); q->next())
            aktiv.push_back(q->field(0).asInteger());
        for (int person : gruppenPersonen(*gruppe, false))
            if (std::find(aktiv.begin(), aktiv.end(), person) == aktiv.end())
                personen.push_back(person);
    } catch (const std::exception&) {
        return;
    }
    for (int person : personen)
        ZER_offeneZeitenAbschliessen(datum, AktuellesVon, person, EigeneMobileID, false, false, true);
}
