/*
 * Pauses a person's running time entries and attendance records, later continues them as new
 * records, and uses the same two steps to split records that run past midnight. Starting a pause
 * closes the open records at the rounded pause time. The pause tables keep, per person, the
 * MobileID of the paused record. Ending the pause finds that record again by its MobileID, starts
 * a continuation no earlier than the record's end, copies its booking columns and deletes both
 * notes. Pause start, pause end and the midnight split each run inside a savepoint, and the
 * midnight split sets MitternachtLaeuft around both steps so they work on yesterday's date.
 */
#include "Tdm.h"
#include "FailureText.h"

#include "DbError.h"
#include "Clock.h"
#include "Rounding.h"
#include "ZerStatements.h"

#include <QLoggingCategory>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

Q_LOGGING_CATEGORY(lcPause, "moravel.store.pause")

namespace {

// The two pause tables, one row a tenant and person.
const QString kPauseZER = QStringLiteral("Moravel_PauseZER");
const QString kPauseZPZ = QStringLiteral("Moravel_PauseZPZ");

// Sets a module flag for the length of one operation, also when it ends early.
class FlagGesetzt {
public:
    // Set on construction and reset to false in the destructor, which runs on a normal return and
    // on an escaping exception alike; the flag always ends false, even if it was already true
    // before, so two nested guards on one flag clear it when the inner one ends.
    explicit FlagGesetzt(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagGesetzt() { m_flag = false; }
    FlagGesetzt(const FlagGesetzt&) = delete;
    FlagGesetzt& operator=(const FlagGesetzt&) = delete;

private:
    bool& m_flag;
};

// One pause step writes many rows: they go to the file as one transaction, so the step costs one
// commit and a failure that escapes leaves the file as before it. A savepoint, because the caller
// may already be inside a transaction; its query object keeps the connection open meanwhile.
class EinSchritt {
public:
    // Counts the exceptions in flight at construction; the destructor compares against this count
    // to tell unwinding from a normal end, which stays right even when a step is created inside a
    // catch handler or another destructor.
    explicit EinSchritt(Tdm& d) : m_q(d.GetQueryInstance()), m_ausnahmen(std::uncaught_exceptions())
    {
        try {
            m_q->setSql(QStringLiteral("SAVEPOINT pause_schritt"));
            m_q->execSql();
            // Set only once the savepoint exists, so the destructor never releases one it did not
            // open; after a failed SAVEPOINT the step runs with no rollback of its own.
            m_offen = true;
        } catch (const std::exception& e) {
            qCWarning(lcPause) << "pause step runs without its own transaction:" << DbError::logText(e);
        }
    }
    ~EinSchritt()
    {
        if (!m_offen)
            return;
        try {
            // More exceptions in flight than at construction means the step is being left by an
            // exception: its writes are undone back to the savepoint, then the savepoint is
            // dropped. Exceptions caught inside the step do not count, so their partial writes are
            // kept.
            m_q->setSql(std::uncaught_exceptions() > m_ausnahmen
                            ? QStringLiteral("ROLLBACK TO pause_schritt; RELEASE pause_schritt")
                            : QStringLiteral("RELEASE pause_schritt"));
            m_q->execSql();
        } catch (const std::exception& e) {
            qCWarning(lcPause) << "pause step not committed:" << DbError::logText(e);
        }
    }
    EinSchritt(const EinSchritt&) = delete;
    EinSchritt& operator=(const EinSchritt&) = delete;

private:
    std::unique_ptr<DbQuery> m_q;
    int m_ausnahmen;
    bool m_offen = false;
};

// Reads the MobileID noted for the person in the given pause table. 0 stands for no pause: it is
// returned both for no row and for any failed read, and pausierterSatz takes it as nothing paused.
std::int32_t leseMobileID(Tdm& d, const QString& tabelle, int LPE_ID)
{
    try {
        auto q = d.GetQueryInstance();
        q->setSql(QStringLiteral("SELECT MobileID FROM ") + tabelle + QStringLiteral(" WHERE LPE_ID = :LPE_ID AND Mandant_ID = ")
                  + QString::number(d.FMandantID));
        q->paramByName(QStringLiteral("LPE_ID")).setAsInteger(LPE_ID);
        q->open();
        return q->eof() ? 0 : q->field(0).asInteger();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("leseMobileID: fehlgeschlagen, es gilt 0"));
        return 0;
    }
}

// INSERT OR REPLACE keeps the one row a tenant and person: a second call for the same person
// replaces the MobileID and timestamp instead of adding a row. Failures are only logged, so the
// caller cannot tell whether the note was written.
void schreibeMobileID(Tdm& d, const QString& tabelle, int LPE_ID, std::int32_t MobileID)
{
    try {
        auto q = d.GetQueryInstance();
        q->setSql(QStringLiteral("INSERT OR REPLACE INTO ") + tabelle
                  + QStringLiteral(" (Mandant_ID, LPE_ID, MobileID, Zeitstempel) VALUES (:Mandant_ID, :LPE_ID, :MobileID, :Zeitstempel)"));
        q->paramByName(QStringLiteral("Mandant_ID")).setAsInteger(d.FMandantID);
        q->paramByName(QStringLiteral("LPE_ID")).setAsInteger(LPE_ID);
        q->paramByName(QStringLiteral("MobileID")).setAsInteger(MobileID);
        q->paramByName(QStringLiteral("Zeitstempel")).setAsDateTime(Clock::now());
        q->execSql();
    } catch (const std::exception& e) {
        qCWarning(lcPause) << "pause not recorded:" << DbError::logText(e);
    }
}

// Deleting a note that is not there changes nothing, so calling this twice in a row is harmless.
void loescheMobileID(Tdm& d, const QString& tabelle, int LPE_ID)
{
    try {
        auto q = d.GetQueryInstance();
        q->setSql(QStringLiteral("DELETE FROM ") + tabelle + QStringLiteral(" WHERE LPE_ID = :LPE_ID AND Mandant_ID = ")
                  + QString::number(d.FMandantID));
        q->paramByName(QStringLiteral("LPE_ID")).setAsInteger(LPE_ID);
        q->execSql();
    } catch (const std::exception& e) {
        qCWarning(lcPause) << "pause not forgotten:" << DbError::logText(e);
    }
}

// The paused record of the person: the pause tables keep its MobileID, which other persons' and
// other days' records may share. Of the person's rows with that MobileID the one still keyed by
// it (made here, not yet re-keyed), else the latest day's. Nothing when the person has none.
std::optional<RecordKey> pausierterSatz(Tdm& d, const ZerStatements::Satztabelle& t, int LPE_ID, std::int32_t MobileID)
{
    // 0 is what leseMobileID gives when there is no note, so no query is run for it.
    if (MobileID == 0)
        return std::nullopt;
    // Any table other than Zeiten is taken as the attendance table and sorted by ZPZ_Datum.
    const QString datum = &t == &ZerStatements::Zeiten ? QStringLiteral("ZER_Datum") : QStringLiteral("ZPZ_Datum");
    auto q = d.GetQueryInstance();
    // The term id = MobileID sorts to 1 for a row whose own id still equals its MobileID, so that
    // row wins; among the others the latest day comes first. Example: rows (id 7, day 3) and (id
    // 42 = MobileID 42, day 1) give the second.
    q->setSql(QStringLiteral("SELECT ") + QLatin1String(t.id) + QStringLiteral(", MobileID, ") + QLatin1String(t.person)
              + QStringLiteral(", ") + QLatin1String(t.erfdat) + QStringLiteral(" FROM ") + QLatin1String(t.tabelle)
              + QStringLiteral(" WHERE Mandant_ID = ") + QString::number(d.FMandantID) + QStringLiteral(" AND MobileID = :MobileID AND ")
              + QLatin1String(t.person) + QStringLiteral(" = :LPE ORDER BY ") + QLatin1String(t.id) + QStringLiteral(" = MobileID DESC, ")
              + datum + QStringLiteral(" DESC LIMIT 1"));
    q->paramByName(QStringLiteral("MobileID")).setAsInteger(MobileID);
    q->paramByName(QStringLiteral("LPE")).setAsInteger(LPE_ID);
    q->open();
    if (q->eof())
        return std::nullopt;
    return ZerStatements::schluesselAusZeile(*q, t);
}

// The day a pause step works on and its end as a time of that day (1.0 = 24:00). The midnight
// split works on yesterday, so its end lies at or past 24:00; a time that rounding carries past
// midnight ends the day at 24:00 instead of at 00:00 of the day itself.
struct PausenZeit {
    TDateTime tag;
    // A fraction of a day counted from tag; 1.0 or more only in the midnight split.
    TDateTime ende;
};

PausenZeit pausenZeit(Tdm& d, TDateTime dtJetzt, int LPE_ID)
{
    const TDateTime gerundet = d.ZeitRunden(dtJetzt, 0, LPE_ID);
    // During the midnight split dtJetzt is today's date at 00:00, so the day worked on is
    // yesterday.
    const TDateTime tag = d.MitternachtLaeuft ? dtJetzt.dateOnly().addDays(-1) : dtJetzt.dateOnly();
    // Example: tag D, rounded D 10:15 gives 0.427; in the midnight split tag D-1, rounded D 00:00
    // gives 1.0, that is 24:00 of D-1.
    const double ende = gerundet.value() - tag.value();
    // Rounding falls back to the clock for a value without a date; that is no end of this day.
    if (ende < 0.0 || ende >= 2.0)
        return { tag, dtJetzt.timeOnly() };
    return { tag, TDateTime(ende) };
}

// Where a continuation starts: at the rounded time, yet never before the interrupted record
// ended, so a clock set back during the pause cannot make the two overlap.
TDateTime fortsetzungAb(TDateTime t, TDateTime tagDesUnterbrochenen, TDateTime endeDesUnterbrochenen)
{
    // The absolute end of the interrupted record: its date plus its end as a fraction of a day.
    // Example: date D, end 1.0 gives D+1 00:00; with the clock set back to D 10:00 and an end of D
    // 10:15, the continuation starts at 10:15.
    const double ende = tagDesUnterbrochenen.dateOnly().value() + endeDesUnterbrochenen.value();
    return t.value() < ende ? TDateTime(ende) : t;
}

}

// The six public methods below bind the helpers above to the time-entry (ZER) or attendance (ZPZ)
// pause table.
std::int32_t Tdm::PauseLeseMobileID_ZER(int LPE_ID)
{
    return leseMobileID(*this, kPauseZER, LPE_ID);
}

std::int32_t Tdm::PauseLeseMobileID_ZPZ(int LPE_ID)
{
    return leseMobileID(*this, kPauseZPZ, LPE_ID);
}

void Tdm::PauseSchreibeMobileID_ZER(int LPE_ID, std::int32_t MobileID)
{
    schreibeMobileID(*this, kPauseZER, LPE_ID, MobileID);
}

void Tdm::PauseSchreibeMobileID_ZPZ(int LPE_ID, std::int32_t MobileID)
{
    schreibeMobileID(*this, kPauseZPZ, LPE_ID, MobileID);
}

void Tdm::PauseLoescheMobileID_ZER(int LPE_ID)
{
    loescheMobileID(*this, kPauseZER, LPE_ID);
}

void Tdm::PauseLoescheMobileID_ZPZ(int LPE_ID)
{
    loescheMobileID(*this, kPauseZPZ, LPE_ID);
}

// Forgets both notes of the current person without touching any record: closed records stay closed
// and no continuation is made.
void Tdm::PauseAbbrechen()
{
    PauseLoescheMobileID_ZPZ(AktuelleLPE);
    PauseLoescheMobileID_ZER(AktuelleLPE);
}

bool Tdm::PauseGibIstPauseAktiv(int LPE_ID, TDateTime& Zeitstempel)
{
    const TDateTime jetzt = Clock::now();
    const std::int64_t alter = jetzt.toMSecs() - FPauseCache.berechnet.toMSecs();
    // A clock set back makes the kept answer older than it looks: it is read again.
    if (FPauseCache.gefuellt && alter >= 0 && alter <= 1000) {
        Zeitstempel = FPauseCache.zeitstempel;
        return FPauseCache.aktiv;
    }
    // 1900-01-01 is the timestamp reported when neither table holds a note.
    Zeitstempel = TDateTime::encode(1900, 1, 1);
    bool aktiv = false;
    // The time-entry table is asked first; the first note found gives the timestamp and ends the
    // loop. A failed read of one table is logged and the other table is still asked.
    for (const QString& tabelle : { kPauseZER, kPauseZPZ }) {
        try {
            auto q = GetQueryInstance();
            q->setSql(QStringLiteral("SELECT Zeitstempel FROM ") + tabelle
                      + QStringLiteral(" WHERE LPE_ID = :LPE_ID AND Mandant_ID = ") + QString::number(FMandantID));
            q->paramByName(QStringLiteral("LPE_ID")).setAsInteger(LPE_ID);
            q->open();
            if (!q->eof()) {
                Zeitstempel = q->field(0).asDateTime();
                aktiv = true;
                break;
            }
        } catch (const std::exception&) {
            FailureText::logCaught(QStringLiteral("Tdm::PauseGibIstPauseAktiv: fehlgeschlagen, es bleibt beim bisherigen Stand"));
        }
    }
    // Stored even when reads failed, so that answer is also reused for the next second.
    FPauseCache = { true, aktiv, Zeitstempel, jetzt };
    return aktiv;
}

void Tdm::PauseStartePause(bool MitTeam, TDateTime dtJetzt)
{
    // The savepoint is opened before the flag is set, so on leaving, the flag is cleared first and
    // the savepoint released last.
    EinSchritt schritt(*this);
    FlagGesetzt alle(PauseSchliesstAlle);
    const PausenZeit p = pausenZeit(*this, dtJetzt, AktuelleLPE);
    // Each closing call catches its own failure, so a failure here does not roll back the step:
    // the savepoint is released with whatever was written.
    try {
        ZER_offeneZeitenAbschliessen(p.tag, p.ende, AktuelleLPE, -2, true, FBER_Teamerfassung, true);
    } catch (const std::exception& e) {
        qCWarning(lcPause) << "running time entries not closed:" << DbError::logText(e);
    }
    // Team entries are closed only when the caller asks for it and FBER_Teamerfassung is set.
    if (MitTeam && FBER_Teamerfassung) {
        try {
            TeamOffeneZeitenAbschliessen(true, p.tag, p.ende);
        } catch (const std::exception& e) {
            qCWarning(lcPause) << "team entries not closed:" << DbError::logText(e);
        }
    }
    // Attendance ends with the pause only when the person has both attendance and its automatic
    // handling granted.
    if (GibBerechtigungBoolean(QStringLiteral("BER_Praesenzzeit"), AktuelleLPE)
        && GibBerechtigungBoolean(QStringLiteral("BER_ZPZ_automatik"), AktuelleLPE))
        PauseBeendePraesenzzeit(dtJetzt);
}

void Tdm::PauseBeendePraesenzzeit(TDateTime dtJetzt)
{
    if (!GibBerechtigungBoolean(QStringLiteral("BER_Praesenzzeit"), AktuelleLPE))
        return;
    const PausenZeit p = pausenZeit(*this, dtJetzt, AktuelleLPE);
    try {
        struct Offen {
            RecordKey satz;
            TDateTime von;
        };
        std::vector<Offen> offene;
        {
            auto q = GetQueryInstance();
            // Open, non-deleted records of the person on the pause day, latest start first.
            q->setSql(QStringLiteral("SELECT ZPZ_ID, MobileID, ZPZ_LPE_ID, ZPZ_ERFDAT, ZPZ_Von FROM Z_Praesenzzeit WHERE Mandant_ID = ")
                      + QString::number(FMandantID)
                      + QStringLiteral(" AND ZPZ_LPE_ID = :LPE AND ZPZ_Datum = :Tag AND BisIstNULL = 1 AND geloescht = 0"
                                       " ORDER BY ZPZ_Von DESC"));
            q->paramByName(QStringLiteral("LPE")).setAsInteger(AktuelleLPE);
            q->paramByName(QStringLiteral("Tag")).setAsDate(p.tag);
            q->open();
            for (; !q->eof(); q->next())
                offene.push_back({ ZerStatements::schluesselAusZeile(*q, ZerStatements::Praesenz),
                                   q->fieldByName(QStringLiteral("ZPZ_Von")).asDateTime().timeOnly() });
        }
        for (const Offen& o : offene) {
            // Each write replaces the person's previous note, so after the loop the note holds the
            // MobileID of the last record handled: the one that started earliest, unless the loop
            // stopped early.
            PauseSchreibeMobileID_ZPZ(AktuelleLPE, o.satz.MobileID);
            // A record that began after the pause time (a clock set back) ends where it began.
            const TDateTime ende = p.ende.value() < o.von.value() ? o.von : p.ende;
            // Example: von 08:00, ende 10:15 gives dauer 2:15, 135 minutes, Std100 2.25; minutes
            // are truncated, so 59 seconds count as 0.
            const TDateTime dauer(ende.value() - o.von.value());
            const int minuten = int(dauer.toMSecs() / 60000);
            const double std100 = Rounding::to2Places(minuten / 60.0);
            // When a record cannot be changed, the loop stops: that record and all earlier-started
            // ones stay open, while the later-started ones are already closed.
            if (!ZPZ_Aendern(o.satz,
                             QStringLiteral("ZPZ_Bis = :Bis, ZPZ_Std = :Std, ZPZ_Std100 = :Std100,"
                                            " VonIstNULL = 0, BisIstNULL = 0, StdIstNULL = 0"),
                             [&](DbQuery& q) {
                                 q.paramByName(QStringLiteral("Bis")).setAsDateTime(ende);
                                 q.paramByName(QStringLiteral("Std")).setAsDateTime(dauer.timeOnly());
                                 q.paramByName(QStringLiteral("Std100")).setAsFloat(std100);
                             }))
                break;
            // Only a record that was closed gets unlocked and marked complete.
            ZPZ_SetzeGeperrt(o.satz, false);
            ZPZ_speichernIstKomplett(o.satz, true);
        }
    } catch (const std::exception& e) {
        qCWarning(lcPause) << "running attendance not closed:" << DbError::logText(e);
    }
}

bool Tdm::PauseBeendenUndFortsetzen(int LPE_ID, bool MitTeam, TDateTime dtJetzt)
{
    // One savepoint covers both continuations and the deletion of the notes.
    EinSchritt schritt(*this);
    // Rounded once, so the attendance and time-entry continuations start from the same time.
    const TDateTime t = ZeitRunden(dtJetzt, 0, LPE_ID);
    const QString tenant = QString::number(FMandantID);

    if (GibBerechtigungBoolean(QStringLiteral("BER_Praesenzzeit"), LPE_ID)
        && GibBerechtigungBoolean(QStringLiteral("BER_ZPZ_automatik"), LPE_ID)) {
        TDateTime ab = t;
        bool laeuftSchon = false;
        try {
            // The note and the paused record are looked up for AktuelleLPE; the check for a
            // running record and ZPZ_Neu use LPE_ID.
            const std::optional<RecordKey> pausierteZPZ =
                pausierterSatz(*this, ZerStatements::Praesenz, AktuelleLPE, PauseLeseMobileID_ZPZ(AktuelleLPE));
            if (pausierteZPZ)
                TeamSchreibeMoravel_TeamInMoravel_TeamAktiveLPEZPZ(*pausierteZPZ);
            auto q = GetQueryInstance();
            if (pausierteZPZ) {
                // Only a closed paused record moves the start; one still open leaves ab at the
                // rounded time.
                q->setSql(QStringLiteral("SELECT ZPZ_Datum, ZPZ_Bis FROM Z_Praesenzzeit")
                          + ZerStatements::schluesselWhere(*this, ZerStatements::Praesenz) + QStringLiteral(" AND BisIstNULL = 0"));
                ZerStatements::bindeSchluessel(*q, *pausierteZPZ);
                q->open();
                if (!q->eof())
                    ab = fortsetzungAb(t, q->field(0).asDateTime(), q->field(1).asDateTime());
            }
            // A record the person started by hand during the pause is the continuation already.
            q->setSql(QStringLiteral("SELECT 1 FROM Z_Praesenzzeit WHERE ZPZ_LPE_ID = :LPE AND ZPZ_Datum = :Tag AND BisIstNULL = 1"
                                     " AND geloescht = 0 AND Mandant_ID = ")
                      + tenant);
            q->paramByName(QStringLiteral("LPE")).setAsInteger(LPE_ID);
            q->paramByName(QStringLiteral("Tag")).setAsDate(ab);
            q->open();
            // A failed read leaves laeuftSchon false, so a new record is still started at whatever
            // ab held at that point.
            laeuftSchon = !q->eof();
        } catch (const std::exception& e) {
            qCWarning(lcPause) << "paused attendance not read:" << DbError::logText(e);
        }
        if (!laeuftSchon)
            ZPZ_Neu(ab, LPE_ID);
    }

    std::optional<RecordKey> m;
    bool teamEintrag = false;
    try {
        // The team call runs even without a paused entry, then with a key of 0; its result later
        // decides whether the continuation is saved for the team.
        m = pausierterSatz(*this, ZerStatements::Zeiten, LPE_ID, PauseLeseMobileID_ZER(LPE_ID));
        teamEintrag = TeamSchreibeMoravel_TeamInMoravel_TeamAktiveLPE(m ? *m : RecordKey(0));
    } catch (const std::exception& e) {
        qCWarning(lcPause) << "active team not restored:" << DbError::logText(e);
    }
    std::int32_t neu = 0;
    bool mitternachtTeam = false;
    if (m) {
        try {
            // During the midnight split the team is restored only for an entry that already
            // belongs to a team, and that result replaces teamEintrag in the final check.
            if (MitternachtLaeuft && TeamIstBestehenderEintrag(*m)) {
                TeamSchreibeMoravel_TeamInMoravel_TeamAktiveLPE(*m);
                mitternachtTeam = true;
            }
            // A soft-deleted entry counts as gone: the pause ends without a continuation.
            auto q = GetQueryInstance();
            q->setSql(QStringLiteral("SELECT ZER_Datum, ZER_Bis FROM Z_ERFASSUNG") + ZerStatements::schluesselWhere(*this, ZerStatements::Zeiten)
                      + QStringLiteral(" AND geloescht = 0"));
            ZerStatements::bindeSchluessel(*q, *m);
            q->open();
            if (!q->eof()) {
                // Example: a paused entry dated D-1 that ended at 1.0, with t at D 00:00, gives ab
                // D 00:00.
                const TDateTime ab = fortsetzungAb(t, q->field(0).asDateTime(), q->field(1).asDateTime());
                // The read query is released before ZER_Neu writes the new entry.
                q.reset();
                neu = ZER_Neu(ab);
                // -1 from ZER_Neu counts as no continuation, the same as 0.
                if (neu == -1)
                    neu = 0;
            }
        } catch (const std::exception& e) {
            qCWarning(lcPause) << "paused entry not read:" << DbError::logText(e);
        }
        if (neu != 0) {
            // The continuation takes over what the work was booked on. Its own audit columns stay, and
            // so do its month and year: after the midnight split they may differ from the old entry's.
            static const char* spalten = "ZER_PRO, ZER_ZKA, ZER_ZKS, ZER_Type, ZER_Text, ZER_MWSTC, ZER_Leistung, ZER_RKA_ID_A,"
                                         " ZER_RKA_ID_W, ZER_ADR_ID, ZER_Konto, ZER_Eigensch, ZER_MWStExkl,"
                                         " ZER_StdETyp, ZER_Verrechnen, ZER_Bezeichnung, ObjektAdresse, ObjektAuftrag,"
                                         " ObjektWerkAuftrag, ObjektProjekt";
            try {
                auto q = GetQueryInstance();
                // A row-value update copies the listed columns from the old entry into the new one
                // in a single statement. The new entry is matched by ZER_ID and MobileID both
                // equal to neu; the old one by its key, and only if it is not soft-deleted.
                q->setSql(QStringLiteral("UPDATE Z_ERFASSUNG SET (") + QLatin1String(spalten) + QStringLiteral(") = (SELECT ")
                          + QLatin1String(spalten)
                          + QStringLiteral(" FROM Z_ERFASSUNG WHERE ZER_ID = :AltID AND MobileID = :Alt AND geloescht = 0 AND Mandant_ID = ")
                          + tenant + QStringLiteral(") WHERE ZER_ID = :Neu AND MobileID = :Neu AND Mandant_ID = ") + tenant);
                q->paramByName(QStringLiteral("AltID")).setAsInteger(m->id);
                q->paramByName(QStringLiteral("Alt")).setAsInteger(m->MobileID);
                q->paramByName(QStringLiteral("Neu")).setAsInteger(neu);
                q->execSql();
            } catch (const std::exception& e) {
                qCWarning(lcPause) << "continuation" << neu << "not booked like" << m->MobileID << ":" << DbError::logText(e);
            }
            // Unlocked and marked complete even when copying the booking failed, since that
            // failure is only logged.
            ZER_SetzeSperre(neu, false);
            ZER_speichernIstKomplett(neu, true);
        }
    }

    // Both notes are deleted whether or not a continuation was made, so the pause counts as over
    // either way.
    PauseLoescheMobileID_ZPZ(AktuelleLPE);
    PauseLoescheMobileID_ZER(AktuelleLPE);

    // Returns false only when a continuation exists, the team was to be included and saving it for
    // the team failed; a pause that ends with no continuation returns true.
    if (neu != 0 && MitTeam && FBER_Teamerfassung && (MitternachtLaeuft ? mitternachtTeam : teamEintrag)
        && !TeamZerSpeichernFuerAlle(neu)) {
        qCWarning(lcPause) << "continuation" << neu << "kept for the person alone: not saved for the team";
        return false;
    }
    return true;
}

bool Tdm::MitternachtsStempelnNotwendig()
{
    try {
        const QString tenant = QString::number(FMandantID);
        const TDateTime jetzt = Clock::now();
        const TDateTime heute = jetzt.dateOnly();
        auto q = GetQueryInstance();
        // Counts the person's non-deleted attendance records and type 1, 2 and 3 time entries
        // dated today; any record at all means today already has entries and no split is due.
        q->setSql(QStringLiteral("SELECT (SELECT COUNT(*) FROM Z_Praesenzzeit WHERE Mandant_ID = ") + tenant
                  + QStringLiteral(" AND ZPZ_LPE_ID = :LPE AND ZPZ_Datum = :Tag AND geloescht = 0)"
                                   " + (SELECT COUNT(*) FROM Z_ERFASSUNG WHERE Mandant_ID = ")
                  + tenant + QStringLiteral(" AND ZER_LPE = :LPE AND ZER_Datum = :Tag AND ZER_Type IN (1, 2, 3) AND geloescht = 0)"));
        q->paramByName(QStringLiteral("LPE")).setAsInteger(AktuelleLPE);
        q->paramByName(QStringLiteral("Tag")).setAsDate(heute);
        q->open();
        // An empty result also counts as no split needed.
        if (q->eof() || q->field(0).asInteger() != 0)
            return false;

        const int h = GibBerechtigungInteger(QStringLiteral("BER_MitternachtStunden"), AktuelleLPE);
        const int stunde = jetzt.msecOfDay() / 3600000;
        // From hour h of today onward, nothing is checked.
        if (stunde >= h)
            return false;
        // Example: h 6 and now 02:30 give stunde 2, n 4 and Stunde 20, so only yesterday's
        // still-open records begun at 20:00 or later count.
        const int n = h - stunde;
        // The start hour read from the stored time of day (characters 12 and 13 of the stamp).
        q->setSql(QStringLiteral("SELECT (SELECT COUNT(*) FROM Z_Praesenzzeit WHERE Mandant_ID = ") + tenant
                  + QStringLiteral(" AND ZPZ_LPE_ID = :LPE AND ZPZ_Datum = :Tag AND geloescht = 0 AND VonIstNULL = 0 AND BisIstNULL = 1"
                                   " AND CAST(substr(ZPZ_Von, 12, 2) AS INTEGER) >= :Stunde)"
                                   " + (SELECT COUNT(*) FROM Z_ERFASSUNG WHERE Mandant_ID = ")
                  + tenant
                  + QStringLiteral(" AND ZER_LPE = :LPE AND ZER_Datum = :Tag AND ZER_Type IN (1, 2, 3) AND geloescht = 0"
                                   " AND VonIstNULL = 0 AND BisIstNULL = 1 AND CAST(substr(ZER_Von, 12, 2) AS INTEGER) >= :Stunde)"));
        q->paramByName(QStringLiteral("LPE")).setAsInteger(AktuelleLPE);
        q->paramByName(QStringLiteral("Tag")).setAsDate(heute.addDays(-1));
        q->paramByName(QStringLiteral("Stunde")).setAsInteger(24 - n);
        q->open();
        // Any such open record from yesterday means a split is due.
        return !q->eof() && q->field(0).asInteger() > 0;
    } catch (const std::exception& e) {
        qCWarning(lcPause) << "midnight split not checked:" << DbError::logText(e);
        return false;
    }
}

bool Tdm::MitternachtsStempelung()
{
    // The flag test comes first, so the queries run only when splitting is switched on.
    if (!FBER_Mitternacht || !MitternachtsStempelnNotwendig())
        return false;
    // The outer savepoint wraps both steps; each step opens its own savepoint inside it.
    EinSchritt schritt(*this);
    // Set before both steps, so pausenZeit takes yesterday as the day and the continuation takes
    // its midnight branch.
    FlagGesetzt laeuft(MitternachtLaeuft);
    // Both steps get today's date as their time, which pausenZeit turns into yesterday's 24:00.
    const TDateTime mitternacht = Clock::today();
    PauseStartePause(FBER_Teamerfassung, mitternacht);
    // Its result is not checked: a failed team save still counts the split as done.
    PauseBeendenUndFortsetzen(AktuelleLPE, true, mitternacht);
    // Deletes any note still left for AktuelleLPE; after a successful end both notes are already
    // gone and this changes nothing.
    PauseAbbrechen();
    UpdateRestart();
    return true;
}
