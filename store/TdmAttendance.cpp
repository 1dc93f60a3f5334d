/*
 * Stores and changes this tenant's attendance records in Z_Praesenzzeit for Tdm. ZPZ_Neu inserts
 * an open record for a stamp, and ZPZ_PruefeAufOffeneZPZundStarteZPZ reads the person's records
 * for that day to decide whether a stamp should start one. Every later change goes through
 * ZPZ_Aendern, which adds the audit columns and the key condition, and which tells a missing
 * record apart from a failing statement. Saving an end for today can also close running time
 * entries. Deleting only sets geloescht, which the reads here filter out; most failures are logged
 * under lcZpz, but the reads in the start check, the day sum and the komplett check are not caught
 * here.
 */
#include "Tdm.h"

#include "DbError.h"
#include "Clock.h"
#include "FailureNote.h"
#include "ZerStatements.h"

#include <QLoggingCategory>
#include <cmath>
#include <exception>
#include <vector>

// Every warning in this file is logged under this category.
Q_LOGGING_CATEGORY(lcZpz, "moravel.store.zpz")

namespace {

using ZerStatements::istTageszeit;
using ZerStatements::istZeitpunkt;

// Times of day in whole minutes; the stored end of 24:00 (1.0) counts 1440.
int minutenDesTages(TDateTime t)
{
    // For example, a stored end of 24:00 has value 1.0 and msecOfDay 0, so it counts 1440 and
    // sorts after 23:59 (1439).
    if (t.value() >= 1.0 && t.value() < 2.0)
        return 1440 + t.timeOnly().msecOfDay() / 60000;
    return t.timeOnly().msecOfDay() / 60000;
}

}

std::int32_t Tdm::ZPZ_AktuelleMobileIDlese()
{
    // The current attendance identity is kept as an internal integer under the key aktuelleZPZ,
    // and 0 comes back when none is stored.
    return InternalLeseINT(QStringLiteral("aktuelleZPZ"), 0);
}

void Tdm::ZPZ_AktuelleMobileIDschreibe(std::int32_t MobileID)
{
    InternalSchreibeINT(QStringLiteral("aktuelleZPZ"), MobileID);
}

std::int32_t Tdm::ZPZ_Neu(TDateTime Zeitstempel, int LPE_ID)
{
    std::int32_t id = GibNeueMobileID();
    // -1 means not allowed: there is no person, or it is another person's record and team
    // attendance permission is missing. 0 means an invalid stamp or a failed insert.
    if (LPE_ID <= 0 || (LPE_ID != AngemeldeteLPE && !FBER_TeamPraesenzzeit))
        return -1;
    if (!istZeitpunkt(Zeitstempel))
        return 0;
    // The start is rounded by ZeitRunden and keeps only its time of day, because the date goes
    // into ZPZ_Datum on its own.
    const TDateTime von = ZeitRunden(Zeitstempel, 0, LPE_ID).timeOnly();
    const TDateTime jetzt = Clock::now();
    const QString tenant = QString::number(FMandantID);
    try {
        // Both NOT EXISTS clauses make the statement insert nothing when the identity is already
        // used as MobileID or ZPZ_ID for this tenant. A new record starts with no end and no
        // duration (BisIstNULL and StdIstNULL are 1), with Owner 1 and komplett 0.
        auto q = GetQueryInstance();
        // As for time entries: every later operation finds the record by its identity, so one that
        // is taken already (the same time of day on another day) moves one millisecond on.
        q->setSql(QStringLiteral("INSERT INTO Z_Praesenzzeit (Mandant_ID, ZPZ_ID, MobileID, ZPZ_LPE_ID, ZPZ_Datum, ZPZ_Von,"
                                 " ZPZ_Monat, ZPZ_ERFDAT, ZPZ_MUTDAT, ZPZ_ERFUSER, ZPZ_MUTUSER, Owner, komplett, BisIstNULL,"
                                 " StdIstNULL) SELECT ")
                  + tenant
                  + QStringLiteral(", :MobileID, :MobileID, :LPE, :Datum, :Von, :MobileID, :Jetzt, :Jetzt, :MutUser, :MutUser,"
                                   " 1, 0, 1, 1 WHERE NOT EXISTS (SELECT 1 FROM Z_Praesenzzeit WHERE Mandant_ID = ")
                  + tenant + QStringLiteral(" AND MobileID = :MobileID)"
                                   " AND NOT EXISTS (SELECT 1 FROM Z_Praesenzzeit WHERE Mandant_ID = ") + tenant
                  + QStringLiteral(" AND ZPZ_ID = :MobileID)"));
        q->paramByName(QStringLiteral("LPE")).setAsInteger(LPE_ID);
        q->paramByName(QStringLiteral("Datum")).setAsDate(Zeitstempel);
        q->paramByName(QStringLiteral("Von")).setAsDateTime(von);
        q->paramByName(QStringLiteral("Jetzt")).setAsDateTime(jetzt);
        q->paramByName(QStringLiteral("MutUser")).setAsString(ZerStatements::mutUser(*this));
        // The value from einfuegenMitFreierID, run with the identity fetched above, is what the
        // caller receives.
        return ZerStatements::einfuegenMitFreierID(*q, id);
    } catch (const std::exception& e) {
        qCWarning(lcZpz) << "new attendance record not stored:" << DbError::logText(e);
    }
    return 0;
}

bool Tdm::ZPZ_PruefeAufOffeneZPZundStarteZPZ(int LPE_ID, TDateTime Zeitstempel, bool bIstTerminal)
{
    // The same person rule as in ZPZ_Neu applies, plus the basic attendance permission.
    if (!GibBerechtigungBoolean(QStringLiteral("BER_Praesenzzeit"), LPE_ID)
        || (LPE_ID != AngemeldeteLPE && !FBER_TeamPraesenzzeit))
        return false;
    // Only stamps dated today can start a record.
    if (!istZeitpunkt(Zeitstempel) || Zeitstempel.dateOnly() != Clock::today())
        return false;
    // A stamp starts a record automatically only with BER_ZPZ_automatik, or on a terminal with
    // BER_ZPZ_startstop.
    if (!GibBerechtigungBoolean(QStringLiteral("BER_ZPZ_automatik"), LPE_ID)
        && !(bIstTerminal && GibBerechtigungBoolean(QStringLiteral("BER_ZPZ_startstop"), LPE_ID)))
        return false;

    // offen comes from the BisIstNULL flag and ohneEnde from a NULL ZPZ_Bis, which also gives bis
    // 0. The two can differ, which is why both are kept.
    struct Satz {
        int von;     // minutes of the day
        int bis;     // minutes of the day, 1440 for 24:00
        bool offen;  // BisIstNULL
        bool ohneEnde;
    };
    std::vector<Satz> saetze;
    {
        // Not guarded: a failing read reaches the caller.
        auto q = GetQueryInstance();
        // Records come newest start first, so the loop below picks the latest open record.
        q->setSql(QStringLiteral("SELECT ZPZ_Von, ZPZ_Bis, BisIstNULL FROM Z_Praesenzzeit WHERE Mandant_ID = ")
                  + QString::number(FMandantID)
                  + QStringLiteral(" AND ZPZ_LPE_ID = :LPE AND ZPZ_Datum = :Tag AND geloescht = 0 ORDER BY ZPZ_Von DESC"));
        q->paramByName(QStringLiteral("LPE")).setAsInteger(LPE_ID);
        q->paramByName(QStringLiteral("Tag")).setAsDate(Zeitstempel);
        q->open();
        for (; !q->eof(); q->next()) {
            const DbField& bis = q->field(1);
            saetze.push_back({ minutenDesTages(q->field(0).asDateTime()), bis.isNull() ? 0 : minutenDesTages(bis.asDateTime()),
                               q->field(2).asInteger() == 1, bis.isNull() });
        }
    }
    // The stamp in minutes of the day, for example 10:15 gives 615.
    const int stempel = Zeitstempel.timeOnly().msecOfDay() / 60000;
    // A stamp is covered by a finished record when start <= stamp < end. With 08:00–12:00
    // (480–720), a stamp at 10:00 (600) is covered, but one at 12:00 (720) is not.
    const auto abgedeckt = [&] {
        for (const Satz& s : saetze)
            if (!s.ohneEnde && !s.offen && s.von <= stempel && s.bis > stempel)
                return true;
        return false;
    };
    const Satz* offen = nullptr;
    for (const Satz& s : saetze) {
        if (s.offen) {
            offen = &s;
            break;
        }
    }
    if (offen) {
        // An open record normally has no end yet; one whose end was stored meanwhile lets a
        // stamp at or after that end start the next record.
        const int ende = offen->bis % 1440;
        // With a stored end of 12:30 (750), a stamp at 12:45 (765) goes on to start a record. An
        // end of 24:00 gives 1440 % 1440 = 0 and counts as no end.
        if (ende == 0 || stempel < ende)
            return false;
    }
    if (abgedeckt())
        return false;
    const std::int32_t neu = ZPZ_Neu(Zeitstempel, LPE_ID);
    // True only when ZPZ_Neu reports neither 0 (not stored) nor -1 (not allowed).
    return neu != 0 && neu != -1;
}

bool Tdm::ZPZ_Aendern(const RecordKey& Satz, const QString& setList, const std::function<void(DbQuery&)>& bind,
                      bool* fehler)
{
    if (fehler)
        *fehler = false;
    try {
        // The callback sets the audit parameters first and then the caller's own ones, so a
        // caller's bind may leave them out.
        const int n = ZerStatements::aufSatz(
            *this, ZerStatements::Praesenz, Satz,
            QStringLiteral("UPDATE Z_Praesenzzeit SET ") + setList + QStringLiteral(", ZPZ_MUTDAT = :AuditDat, ZPZ_MUTUSER = :AuditUser")
                + ZerStatements::schluesselWhere(*this, ZerStatements::Praesenz),
            [&](DbQuery& q) {
                q.paramByName(QStringLiteral("AuditDat")).setAsDateTime(Clock::now());
                q.paramByName(QStringLiteral("AuditUser")).setAsString(ZerStatements::mutUser(*this));
                if (bind)
                    bind(q);
            });
        // No matching row is not an error: fehler stays false, so callers can tell a vanished
        // record from a failed statement.
        if (n == 0)
            qCWarning(lcZpz) << "attendance record" << Satz.id << Satz.MobileID << "not changed: no such record";
        return n > 0;
    } catch (const std::exception& e) {
        qCWarning(lcZpz) << "attendance record" << Satz.MobileID << "not changed:" << DbError::logText(e);
        if (fehler)
            *fehler = true;
        return false;
    }
}

bool Tdm::ZPZ_speichernZeiten(const RecordKey& Satz, TDateTime datum, TDateTime von, TDateTime bis, TDateTime dauer,
                              double std100, bool nurVonZeit)
{
    bool teamMitglieder = false;
    try {
        // If the team cannot be read, it counts as having no active members, and the save still
        // goes ahead.
        teamMitglieder = TeamAktiveTeamMitgliederVorhanden();
    } catch (const std::exception& e) {
        qCWarning(lcZpz) << "active team not read:" << DbError::logText(e);
    }
    // A start of 24:00 (value 1.0) is refused even though it is a valid time of day.
    if (!istTageszeit(von) || von.value() >= 1.0) {
        qCWarning(lcZpz) << "attendance record" << Satz.MobileID << "left unchanged: start is no time of day";
        return false;
    }
    if (nurVonZeit) {
        bool fehler = false;
        // This saves only the start. A missing record still returns true, because fehler is set
        // only when the statement throws.
        ZPZ_Aendern(Satz, QStringLiteral("ZPZ_Von = :Von, VonIstNULL = 0"),
                    [&](DbQuery& q) { q.paramByName(QStringLiteral("Von")).setAsDateTime(von); }, &fehler);
        return !fehler;
    }
    // An end of 00:00 stands for an end not given; any other end must not lie before the start.
    if (!istTageszeit(bis) || !istTageszeit(dauer) || !std::isfinite(std100) || std100 < 0.0 || std100 > 24.0
        || (bis.value() != 0.0 && minutenDesTages(bis) < minutenDesTages(von))) {
        // For example, a start of 08:00 (480) with an end of 07:30 (450) is refused, while an end
        // of 24:00 counts 1440 and passes.
        qCWarning(lcZpz) << "attendance record" << Satz.MobileID << "left unchanged: times out of range";
        return false;
    }
    // A record that is gone (removed by the download meanwhile) still ends the work that runs;
    // only a failing statement stops here.
    bool fehler = false;
    ZPZ_Aendern(Satz,
                     QStringLiteral("ZPZ_Von = :Von, ZPZ_Bis = :Bis, ZPZ_Std = :Std, ZPZ_Std100 = :Std100,"
                                    " VonIstNULL = 0, BisIstNULL = 0, StdIstNULL = 0"),
                     [&](DbQuery& q) {
                         q.paramByName(QStringLiteral("Von")).setAsDateTime(von);
                         q.paramByName(QStringLiteral("Bis")).setAsDateTime(bis);
                         q.paramByName(QStringLiteral("Std")).setAsDateTime(dauer);
                         q.paramByName(QStringLiteral("Std100")).setAsFloat(std100);
                     }, &fehler);
    if (fehler)
        return false;
    // Running work is closed only when an end was given, the date is today and AktuelleLPE (not
    // the record's person) has automatic permission.
    if (bis.value() == 0.0 || datum.dateOnly() != Clock::today()
        || !GibBerechtigungBoolean(QStringLiteral("BER_ZPZ_automatik"), AktuelleLPE))
        return true;
    // Leaving ends the work that still runs.
    try {
        // Team members' open times are closed together only in full team entry; otherwise only
        // AktuelleLPE's open entries end at bis.
        if (FBER_Teamerfassung && !FBER_TeamLight && teamMitglieder)
            TeamOffeneZeitenAbschliessen(true, datum, bis);
        else
            ZER_offeneZeitenAbschliessen(datum, bis, AktuelleLPE, -2, false, false, true);
    } catch (const std::exception& e) {
        // The record is already saved, so a failure here is only logged and the result stays true.
        qCWarning(lcZpz) << "running time entries not closed:" << DbError::logText(e);
    }
    return true;
}

bool Tdm::ZPZ_speichernIstKomplett(const RecordKey& Satz, bool komplett)
{
    // komplett is stored inverted: 0 means complete and 1 incomplete, the same way
    // ZPZ_gibIstKomplett reads it. Changing it also resets CloudStatus and ZPZ_Tag to 0.
    return ZPZ_Aendern(Satz, QStringLiteral("komplett = :Komplett, CloudStatus = 0, ZPZ_Tag = 0"),
                [&](DbQuery& q) { q.paramByName(QStringLiteral("Komplett")).setAsInteger(komplett ? 0 : 1); });
}

bool Tdm::ZPZ_SetzeGeperrt(const RecordKey& Satz, bool sperren)
{
    // Locking or unlocking also sets Owner to 1.
    return ZPZ_Aendern(Satz, QStringLiteral("Owner = 1, gesperrt = :Gesperrt"),
                [&](DbQuery& q) { q.paramByName(QStringLiteral("Gesperrt")).setAsInteger(sperren ? 1 : 0); });
}

void Tdm::ZPZ_speichernDatum(const RecordKey& Satz, TDateTime datum)
{
    if (!istZeitpunkt(datum)) {
        qCWarning(lcZpz) << "attendance record" << Satz.MobileID << "left unchanged: no valid date";
        return;
    }
    // Whether a row was changed is not passed on; only the log shows it.
    ZPZ_Aendern(Satz, QStringLiteral("ZPZ_Datum = :Datum"),
                [&](DbQuery& q) { q.paramByName(QStringLiteral("Datum")).setAsDate(datum); });
}

bool Tdm::ZPZ_gibIstKomplett(const RecordKey& Satz)
{
    auto q = ZerStatements::oeffne(*this, ZerStatements::Praesenz, Satz, QStringLiteral("komplett"));
    // A record that is not found reads as not complete.
    return !q->eof() && q->field(0).asInteger() == 0;
}

double Tdm::ZPZ_GibStundenZuTag(TDateTime datum, int LPEID)
{
    auto q = GetQueryInstance();
    q->setSql(QStringLiteral("SELECT SUM(ZPZ_Std100) FROM Z_Praesenzzeit WHERE Mandant_ID = ") + QString::number(FMandantID)
              + QStringLiteral(" AND ZPZ_Datum = :Tag AND ZPZ_LPE_ID = :LPE AND geloescht = 0"));
    q->paramByName(QStringLiteral("Tag")).setAsDate(datum);
    q->paramByName(QStringLiteral("LPE")).setAsInteger(LPEID);
    q->open();
    // A day with no records gives a NULL sum, which comes back as 0.0.
    return q->eof() || q->field(0).isNull() ? 0.0 : q->field(0).asFloat();
}

bool Tdm::ZPZ_LoescheDatensatz(const RecordKey& Satz)
{
    // Deleting only marks the record, so the reads here that filter on geloescht = 0 stop seeing
    // it. It is also unlocked and set to Owner 1.
    return ZPZ_Aendern(Satz, QStringLiteral("geloescht = 1, gesperrt = 0, komplett = 0, Owner = 1"), nullptr);
}

bool Tdm::ZPZ_LoescheDatensatzTeam(const RecordKey& Satz)
{
    // A delete that reaches no record, or that the file refuses, deletes nothing and says so.
    try {
        // When the key no longer names a current record, nothing is deleted and false comes back.
        if (!ZerStatements::aktuellerSchluessel(*this, ZerStatements::Praesenz, Satz))
            return false;
        // When the team group delete succeeds, the single delete is skipped; otherwise only this
        // record is marked.
        if (TeamLoescheGruppeZPZ(Satz))
            return true;
        return ZPZ_LoescheDatensatz(Satz);
    } catch (const std::exception& e) {
        // The group could not be read or deleted as a whole: nothing of it is deleted.
        qCWarning(lcZpz) << "attendance record" << Satz.MobileID << "not deleted:" << DbError::logText(e);
        // The error text is also passed to FailureNote besides the log.
        FailureNote::note(QString::fromUtf8(e.what()));
        return false;
    }
}
