/*
 * Methods of Tdm that create, change, read and close time entries in the Z_ERFASSUNG table. The
 * queries written here are all limited to the tenant FMandantID. Most setters first check their
 * input; when it is out of range they log it through refuse and leave the row alone. Otherwise
 * they pass a SET clause and a callback that binds its parameters to ZerStatements::update, which
 * finds the entry by its RecordKey. ZER_Neu inserts a row under a fresh MobileID for the current
 * AktuelleLPE, and ZER_offeneZeitenAbschliessen reads a day's open entries and gives them an end.
 * Some failed reads are logged and answered with a default, while others let the exception reach
 * the caller.
 */
#include "Tdm.h"
#include "FailureText.h"

#include "DbError.h"
#include "Clock.h"
#include "TDM_Sqlite.h"
#include "Rounding.h"
#include "ZerStatements.h"

#include <QDate>
#include <QLoggingCategory>
#include <cmath>
#include <exception>
#include <vector>

Q_LOGGING_CATEGORY(lcZer, "moravel.store.zer.ops")

namespace {

// Logs the entry's MobileID and the reason. Callers write "return refuse(...)", so the setter ends
// before any update is sent.
void refuse(const RecordKey& satz, const char* what)
{
    qCWarning(lcZer) << "time entry" << satz.MobileID << "left unchanged:" << what;
}

}

// Reads the integer kept under the key "aktuelleZER", the same key that
// ZER_AktuelleMobileIDschreibe writes.
std::int32_t Tdm::Zer_AktuelleMobileIDlese()
{
    return InternalLeseINT(QStringLiteral("aktuelleZER"), 0);
}

void Tdm::ZER_AktuelleMobileIDschreibe(std::int32_t MobileID)
{
    InternalSchreibeINT(QStringLiteral("aktuelleZER"), MobileID);
}

// Returns -1 when there is no current LPE (AktuelleLPE of 0 or less). It returns 0 when the
// timestamp is not a valid point in time or the insert throws. Otherwise it returns the result of
// ZerStatements::einfuegenMitFreierID.
std::int32_t Tdm::ZER_Neu(TDateTime Zeitstempel)
{
    std::int32_t id = GibNeueMobileID();
    if (AktuelleLPE <= 0)
        return -1;
    if (!ZerStatements::istZeitpunkt(Zeitstempel))
        return 0;
    // The start is rounded by ZeitRunden for the current LPE, and only its time of day is kept;
    // the date goes separately into ZER_Datum.
    const TDateTime von = ZeitRunden(Zeitstempel, 0, AktuelleLPE).timeOnly();
    const TDateTime jetzt = Clock::now();
    // ZER_Monat and ZER_Jahr are derived from the same date, so a timestamp in March stores month
    // 3 beside that date.
    const QDate tag = Zeitstempel.date();
    try {
        auto q = GetQueryInstance();
        // The record identity must be the only one of the tenant: every later operation finds the
        // entry by it. A value already taken (the same time of day on another day) moves one
        // millisecond on; the insert and the test are one statement.
        q->setSql(QStringLiteral(
                      "INSERT INTO Z_ERFASSUNG (Mandant_ID, ZER_ID, ZER_ID_WEB, MobileID, ZER_LPE, ZER_Type, ZER_Datum, ZER_Von,"
                      " ZER_Monat, ZER_Jahr, ZER_ERFDAT, ZER_MUTDAT, ZER_ERFUSER, ZER_MUTUSER, Owner, komplett, VonIstNULL,"
                      " BisIstNULL, StdIstNULL, ZER_Verrechnen)"
                      " SELECT ")
                  + QString::number(FMandantID)
                  + QStringLiteral(", :MobileID, :MobileID, :MobileID, :ZER_LPE, 1, :ZER_Datum, :ZER_Von, :ZER_Monat, :ZER_Jahr,"
                                   " :Jetzt, :Jetzt, :MutUser, :MutUser, 1, 1, 0, 1, 1, 'V'"
                                   " WHERE NOT EXISTS (SELECT 1 FROM Z_ERFASSUNG WHERE Mandant_ID = ")
                  + QString::number(FMandantID) + QStringLiteral(" AND MobileID = :MobileID)"));
        // The single :MobileID parameter fills ZER_ID, ZER_ID_WEB and MobileID, so all three carry
        // the same value. The fixed values set ZER_Type 1, Owner 1, komplett 1 and VonIstNULL 0,
        // while BisIstNULL and StdIstNULL are set to 1, so only the start is filled.
        q->paramByName(QStringLiteral("ZER_LPE")).setAsInteger(AktuelleLPE);
        q->paramByName(QStringLiteral("ZER_Datum")).setAsDate(Zeitstempel);
        q->paramByName(QStringLiteral("ZER_Von")).setAsDateTime(von);
        q->paramByName(QStringLiteral("ZER_Monat")).setAsInteger(tag.month());
        q->paramByName(QStringLiteral("ZER_Jahr")).setAsInteger(tag.year());
        q->paramByName(QStringLiteral("Jetzt")).setAsDateTime(jetzt);
        q->paramByName(QStringLiteral("MutUser")).setAsString(ZerStatements::mutUser(*this));
        return ZerStatements::einfuegenMitFreierID(*q, id);
    } catch (const std::exception& e) {
        // Also a collision with the key of a row that came from the server.
        qCWarning(lcZer) << "new time entry not stored:" << DbError::logText(e);
    }
    // Reached only after a caught exception, so a failed insert also yields 0.
    return 0;
}

void Tdm::ZER_speichernAnzahl(const RecordKey& Satz, double anzahl)
{
    // ZerAnzahlErlaubt decides the allowed range; an accepted quantity is written to ZER_Std100.
    if (!ZerAnzahlErlaubt(anzahl))
        return refuse(Satz, "quantity out of range");
    ZerStatements::update(*this, Satz, QStringLiteral("ZER_Std100 = :Wert"),
                          [&](DbQuery& q) { q.paramByName(QStringLiteral("Wert")).setAsFloat(anzahl); });
}

void Tdm::ZER_speichernBez(const RecordKey& Satz, const QString& Bezeichnung)
{
    // Descriptions are cut to their first 90 characters with left(90); a longer text is shortened
    // without any warning.
    ZerStatements::update(*this, Satz, QStringLiteral("ZER_Bezeichnung = :Wert"),
                          [&](DbQuery& q) { q.paramByName(QStringLiteral("Wert")).setAsString(Bezeichnung.left(90)); });
}

void Tdm::ZER_speichernDatum(const RecordKey& Satz, TDateTime datum)
{
    if (!ZerStatements::istZeitpunkt(datum))
        return refuse(Satz, "no valid date");
    const QDate tag = datum.date();
    // Date, month and year change together so that they stay consistent, and ZER_Tag is reset to
    // an empty string.
    ZerStatements::update(*this, Satz,
                          QStringLiteral("ZER_Datum = :ZER_Datum, ZER_Monat = :ZER_Monat, ZER_Jahr = :ZER_Jahr, ZER_Tag = ''"),
                          [&](DbQuery& q) {
                              q.paramByName(QStringLiteral("ZER_Datum")).setAsDate(datum);
                              q.paramByName(QStringLiteral("ZER_Monat")).setAsInteger(tag.month());
                              q.paramByName(QStringLiteral("ZER_Jahr")).setAsInteger(tag.year());
                          });
}

void Tdm::ZER_speichernFAKT(const RecordKey& Satz, const QString& fakt)
{
    // The billing value is written as given, with no check.
    ZerStatements::update(*this, Satz, QStringLiteral("ZER_Verrechnen = :Wert"),
                          [&](DbQuery& q) { q.paramByName(QStringLiteral("Wert")).setAsString(fakt); });
}

void Tdm::ZER_speichernIstKomplett(const RecordKey& Satz, bool komplett)
{
    ZerStatements::setzeKomplett(*this, Satz, komplett);
}

void Tdm::ZER_speichernKM(const RecordKey& Satz, int km)
{
    // The range 0 to ZerMaxKm includes both limits. A stored distance also sets all three IstNULL
    // flags to 1.
    if (km < 0 || km > ZerMaxKm)
        return refuse(Satz, "kilometres out of range");
    ZerStatements::update(*this, Satz, QStringLiteral("ZER_Km = :Wert, VonIstNULL = 1, BisIstNULL = 1, StdIstNULL = 1"),
                          [&](DbQuery& q) { q.paramByName(QStringLiteral("Wert")).setAsInteger(km); });
}

void Tdm::ZER_speichernKS(const RecordKey& Satz, const QString& KS)
{
    ZerStatements::update(*this, Satz, QStringLiteral("ZER_ZKS = :Wert"),
                          [&](DbQuery& q) { q.paramByName(QStringLiteral("Wert")).setAsString(KS); });
}

void Tdm::ZER_speichernMaterial(const RecordKey& Satz, int MatID)
{
    // Unlike the kilometre setter, this one sets StdIstNULL to 0 while setting VonIstNULL and
    // BisIstNULL to 1.
    ZerStatements::update(*this, Satz, QStringLiteral("ZER_MAT_ID = :Wert, VonIstNULL = 1, BisIstNULL = 1, StdIstNULL = 0"),
                          [&](DbQuery& q) { q.paramByName(QStringLiteral("Wert")).setAsInteger(MatID); });
}

void Tdm::ZER_speichernText(const RecordKey& Satz, const QString& Zusatztext)
{
    // Kept in Unicode: the file and the server both hold it, and a narrower code page would lose
    // the letters it lacks.
    ZerStatements::update(*this, Satz, QStringLiteral("ZER_Text = :Wert"),
                          [&](DbQuery& q) { q.paramByName(QStringLiteral("Wert")).setAsString(Zusatztext); });
}

void Tdm::ZER_speichernType(const RecordKey& Satz, int ZerType)
{
    // Only 0 to 255 inclusive is accepted.
    if (ZerType < 0 || ZerType > 255)
        return refuse(Satz, "no valid entry type");
    ZerStatements::update(*this, Satz, QStringLiteral("ZER_Type = :Wert"),
                          [&](DbQuery& q) { q.paramByName(QStringLiteral("Wert")).setAsInteger(ZerType); });
}

void Tdm::ZER_speichernZerLeistung(const RecordKey& Satz, int MatID)
{
    // The value is written to ZER_Leistung unchecked.
    ZerStatements::update(*this, Satz, QStringLiteral("ZER_Leistung = :Wert"),
                          [&](DbQuery& q) { q.paramByName(QStringLiteral("Wert")).setAsInteger(MatID); });
}

// Links the entry to exactly one object and clears the other three links. Example: Art 2 with ID
// 17 reads Pro_NR and PRO_Bezeichnung from P_Projekt, then sets ZER_PRO to 17 and ObjektProjekt to
// that text, and writes 0 and an empty text into the other links.
void Tdm::ZER_speichernBeleg(const RecordKey& Satz, int Art, int ID)
{
    struct Beleg {
        const char* table;
        const char* idColumn;
        const char* textSql;
    };
    // Per kind: the master table, its id column and the display text; the link and text columns
    // of the entry stand in the same order below.
    static const Beleg belege[4] = {
        { "R_Kauftrag", "RKA_ID", "RKA_ExtAufNr || ' - ' || RKA_Bezeichnung" },
        { "R_KWerkAuftrag", "RKA_ID", "RKA_ExtAufNr || ' - ' || RKA_Bezeichnung" },
        { "P_Projekt", "PRO_ID", "Pro_NR || ' - ' || PRO_Bezeichnung" },
        { "A_Adressen", "ADR_ID", "CAST(ADR_Nr AS TEXT) || ' - ' || adr_sortierung" },
    };
    // Art 4 passes this check but has no table, so it stores no link and no text at all, which
    // clears all four links.
    if (Art < 0 || Art > 4)
        return refuse(Satz, "unknown object kind");

    // The text stays empty when the master row is missing or its read fails; the update below is
    // sent in either case.
    QString text;
    if (Art < 4) {
        // A master row that has not arrived yet leaves the display text empty; the link is what counts.
        try {
            const Beleg& b = belege[Art];
            auto q = GetQueryInstance();
            // Table and column names come only from the static array; the caller's ID is bound as
            // a parameter.
            q->setSql(QStringLiteral("SELECT ") + QLatin1String(b.textSql) + QStringLiteral(" FROM ") + QLatin1String(b.table)
                      + QStringLiteral(" WHERE ") + QLatin1String(b.idColumn) + QStringLiteral(" = :ID AND Mandant_ID = ")
                      + QString::number(FMandantID));
            q->paramByName(QStringLiteral("ID")).setAsInteger(ID);
            q->open();
            if (!q->eof())
                text = q->field(0).asString();
        } catch (const std::exception& e) {
            qCWarning(lcZer) << "display text of object not read:" << DbError::logText(e);
        }
    }
    ZerStatements::update(*this, Satz,
                          QStringLiteral("ZER_RKA_ID_A = :A, ZER_RKA_ID_W = :W, ZER_PRO = :P, ZER_ADR_ID = :R,"
                                         " ObjektAuftrag = :TA, ObjektWerkAuftrag = :TW, ObjektProjekt = :TP, ObjektAdresse = :TR"),
                          [&](DbQuery& q) {
                              // The parameter names follow the order of the belege array, so index
                              // Art matches the kind that was chosen.
                              const char* ids[4] = { "A", "W", "P", "R" };
                              const char* texts[4] = { "TA", "TW", "TP", "TR" };
                              for (int i = 0; i < 4; ++i) {
                                  q.paramByName(QLatin1String(ids[i])).setAsInteger(i == Art ? ID : 0);
                                  q.paramByName(QLatin1String(texts[i])).setAsString(i == Art ? text : QString());
                              }
                          });
}

void Tdm::ZER_speichernZeiten(const RecordKey& Satz, TDateTime von, TDateTime bis, TDateTime dauer, double std100,
                              bool nurVonZeit, bool VonIstNULL)
{
    ZerStatements::speichernZeiten(*this, Satz, von, bis, dauer, std100, nurVonZeit, VonIstNULL);
}

void Tdm::ZER_speichernKA(const RecordKey& Satz, const QString& KA)
{
    // These defaults are stored when no cost kind with that number exists for the tenant.
    int mwstExkl = 1;
    int mwstc = 1;
    QString konto;
    int stdETyp = 0;
    {
        // Not guarded: a failing read reaches the caller.
        auto q = GetQueryInstance();
        q->setSql(QStringLiteral("SELECT ZKA_MWSTexcl, ZKA_MWSTC, ZKA_Konto, ZKA_StdETyp, ZKA_Type FROM Z_Kostenart"
                                 " WHERE ZKA_Nr = :KA AND Mandant_ID = ")
                  + QString::number(FMandantID));
        q->paramByName(QStringLiteral("KA")).setAsString(KA);
        q->open();
        if (!q->eof()) {
            mwstExkl = q->fieldByName(QStringLiteral("ZKA_MWSTexcl")).asInteger();
            mwstc = q->fieldByName(QStringLiteral("ZKA_MWSTC")).asInteger();
            konto = q->fieldByName(QStringLiteral("ZKA_Konto")).asString();
            stdETyp = q->fieldByName(QStringLiteral("ZKA_StdETyp")).asInteger();
            // A cost kind of type 3 always forces MWStExkl to 1, whatever its own column holds.
            if (q->fieldByName(QStringLiteral("ZKA_Type")).asInteger() == 3)
                mwstExkl = 1;
        }
    }
    ZerStatements::update(*this, Satz,
                          QStringLiteral("ZER_ZKA = :KA, ZER_MWStExkl = :MWStExkl, ZER_Konto = :Konto, ZER_MWSTC = :MWSTC,"
                                         " ZER_StdETyp = :StdETyp"),
                          [&](DbQuery& q) {
                              q.paramByName(QStringLiteral("KA")).setAsString(KA);
                              q.paramByName(QStringLiteral("MWStExkl")).setAsInteger(mwstExkl);
                              q.paramByName(QStringLiteral("Konto")).setAsString(konto);
                              q.paramByName(QStringLiteral("MWSTC")).setAsInteger(mwstc);
                              q.paramByName(QStringLiteral("StdETyp")).setAsInteger(stdETyp);
                          });
}

void Tdm::ZER_SetzeSperre(const RecordKey& Satz, bool sperren)
{
    ZerStatements::setzeSperre(*this, Satz, sperren);
}

void Tdm::ZER_SetzeIntern(const RecordKey& Satz)
{
    // Clears all four object links but leaves the Objekt display texts untouched.
    ZerStatements::update(*this, Satz, QStringLiteral("ZER_PRO = 0, ZER_RKA_ID_A = 0, ZER_RKA_ID_W = 0, ZER_ADR_ID = 0"),
                          nullptr, false);
}

void Tdm::ZER_TauscheLPEID(const RecordKey& Satz, int NeueLPEID)
{
    // The extra condition skips the write when the entry already has that LPE.
    ZerStatements::update(*this, Satz, QStringLiteral("ZER_LPE = :Neu"),
                          [&](DbQuery& q) { q.paramByName(QStringLiteral("Neu")).setAsInteger(NeueLPEID); }, false,
                          QStringLiteral(" AND ZER_LPE <> :Neu"));
}

bool Tdm::ZER_gibIstKomplett(const RecordKey& Satz)
{
    try {
        auto q = ZerStatements::select(*this, Satz, QStringLiteral("komplett"));
        // Returns true only when the entry is found and its komplett column holds 0. A missing
        // entry or a failed read gives false.
        return !q->eof() && q->field(0).asInteger() == 0;
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Tdm::ZER_gibIstKomplett: fehlgeschlagen, es gilt false"));
        return false;
    }
}

double Tdm::ZER_GibStundenZuTag(TDateTime datum, int LPEID)
{
    try {
        auto q = GetQueryInstance();
        // Sums the hours of one day for one LPE, counting only types up to 3 and rows not marked
        // deleted.
        q->setSql(QStringLiteral("SELECT SUM(ZER_Std100) FROM Z_ERFASSUNG WHERE Mandant_ID = ") + QString::number(FMandantID)
                  + QStringLiteral(" AND ZER_Datum = :Tag AND ZER_LPE = :LPE AND ZER_Type <= 3 AND geloescht = 0"));
        q->paramByName(QStringLiteral("Tag")).setAsDate(datum);
        q->paramByName(QStringLiteral("LPE")).setAsInteger(LPEID);
        q->open();
        return q->eof() ? 0.0 : q->field(0).asFloat();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Tdm::ZER_GibStundenZuTag: fehlgeschlagen, es gilt 0.0"));
        return 0.0;
    }
}

bool Tdm::ZER_offeneZeitenAbschliessen(TDateTime datum, TDateTime AktuellesVon, int LPEID, std::int32_t MobileID,
                                       bool PauseSchreibeMobileID, bool IstTeamBerechtigung, bool IstTeamStempelung)
{
    struct Offen {
        RecordKey satz;
        TDateTime von;
        bool bisIstNull;
    };
    std::vector<Offen> offene;
    {
        // Not guarded: a failing read reaches the caller.
        auto q = GetQueryInstance();
        // The candidates are that day's entries for the LPE with no hours yet, excluding the given
        // MobileID, ordered by start so that they are closed in time order.
        q->setSql(QStringLiteral("SELECT ZER_ID, MobileID, ZER_LPE, ZER_ERFDAT, ZER_Von, BisIstNULL FROM Z_ERFASSUNG WHERE Mandant_ID = ")
                  + QString::number(FMandantID)
                  + QStringLiteral(" AND MobileID <> :MobileID AND ZER_LPE = :LPE AND ZER_Datum = :Tag AND ZER_Type <= 3"
                                   " AND ZER_Std100 = 0 AND geloescht = 0 ORDER BY ZER_Von"));
        q->paramByName(QStringLiteral("MobileID")).setAsInteger(MobileID);
        q->paramByName(QStringLiteral("LPE")).setAsInteger(LPEID);
        q->paramByName(QStringLiteral("Tag")).setAsDate(datum);
        q->open();
        // The rows are collected in full before any update runs, so no write happens while this
        // query is still open.
        for (; !q->eof(); q->next())
            offene.push_back({ ZerStatements::schluesselAusZeile(*q, ZerStatements::Zeiten),
                               q->fieldByName(QStringLiteral("ZER_Von")).asDateTime(),
                               q->fieldByName(QStringLiteral("BisIstNULL")).asInteger() == 1 });
    }

    bool geschlossen = false;
    RecordKey letzteGeschlossene;
    for (const Offen& o : offene) {
        // Without team rights of either kind, entries that belong to a team are left open.
        if (!IstTeamBerechtigung && !FBER_Teamerfassung && TeamIstBestehenderEintrag(o.satz))
            continue;
        const TDateTime von = o.von.timeOnly();
        // The start's time of day against the whole end value: an end of 24:00 or later (the
        // midnight split) lies after every start of the day.
        if (!o.bisIstNull || !(PauseSchliesstAlle || von.value() <= AktuellesVon.value()))
            continue;
        // A pause closes even entries begun after its time (a clock set back): they end where they began.
        const TDateTime ende = von.value() > AktuellesVon.value() ? von : AktuellesVon;
        const TDateTime differenz(ende.value() - von.value());
        const TDateTime dauer = differenz.timeOnly();
        // Hours come from whole minutes: a start of 08:15 and an end of 10:45 give 150 minutes,
        // 150 / 60.0 = 2.5, stored as 2.50.
        const double std100 = Rounding::to2Places(dauer.msecOfDay() / 60000 / 60.0);
        // An entry that cannot be closed is skipped and does not count toward the result.
        if (!ZerStatements::schliesseEintrag(*this, o.satz, von, ende, dauer, std100))
            continue;
        geschlossen = true;
        // The pause's MobileID is written only for the LPE that is current.
        if (PauseSchreibeMobileID && LPEID == AktuelleLPE)
            PauseSchreibeMobileID_ZER(LPEID, o.satz.MobileID);
        if (IstTeamBerechtigung)
            letzteGeschlossene = o.satz;
    }
    // Team entries are closed after the loop, with the last entry closed here as the reference;
    // team stamping passes -2 in place of MobileID.
    if (IstTeamBerechtigung && geschlossen)
        TeamSchliesseMehrereOffeneZERs(datum, AktuellesVon, letzteGeschlossene, IstTeamStempelung ? -2 : MobileID);
    return geschlossen;
}

bool Tdm::ZER_LoescheDatensatz(const RecordKey& Satz)
{
    // Deletion only marks the row: geloescht 1 removes it from the sums and open-entry searches in
    // this file, and the row stays in the table.
    return ZerStatements::update(*this, Satz, QStringLiteral("geloescht = 1, gesperrt = 0, komplett = 0, Owner = 1"),
                                 nullptr);
}

bool Tdm::ZER_LoescheDatensatzTeam(const RecordKey& Satz)
{
    // A delete that reaches no entry deletes nothing, of its group neither: false. A group that
    // cannot be read or deleted as a whole is not deleted at all, and the error reaches the
    // caller, who says so; a single entry's failed delete is reported as false.
    if (!ZerStatements::aktuellerSchluessel(*this, ZerStatements::Zeiten, Satz))
        return false;
    // The group delete is tried first; a single entry is deleted only when the group call returns
    // false.
    if (TeamLoescheGruppeZER(Satz))
        return true;
    return ZER_LoescheDatensatz(Satz);
}
