/*
 * Runs the statements on one time or presence record, always through schluesselWhere and
 * bindeSchluessel. When a write touches no row, or a read finds none, and the key may have been
 * re-keyed, aktuellerSchluessel looks up the id the record carries now. The statement then runs
 * once more on the same query with that key. update wraps aufSatz for Z_ERFASSUNG, adds audit
 * columns and turns exceptions into a logged false. speichernZeiten, setzeKomplett and setzeSperre
 * build on update. schliesseEintrag runs them with speichernKosten inside one savepoint.
 */
#include "ZerStatements.h"

#include "DbError.h"
#include "Clock.h"
#include "Savepoint.h"
#include "Tdm.h"

#include <QLoggingCategory>
#include <cmath>
#include <exception>
#include <optional>

Q_LOGGING_CATEGORY(lcZerStatements, "moravel.store.zer")

namespace ZerStatements {

const Satztabelle Zeiten{"Z_ERFASSUNG", "ZER_ID", "ZER_LPE", "ZER_ERFDAT"};
const Satztabelle Praesenz{"Z_PRAESENZZEIT", "ZPZ_ID", "ZPZ_LPE_ID", "ZPZ_ERFDAT"};

// Only the tenant is written into the text; id, MobileID and person are parameters, so one
// statement text serves any key.
QString schluesselWhere(const Tdm& d, const Satztabelle& t)
{
    return QStringLiteral(" WHERE Mandant_ID = ") + QString::number(d.FMandantID) + QStringLiteral(" AND ")
        + QLatin1String(t.id) + QStringLiteral(" = :SatzID AND MobileID = :MobileID AND (:SatzLPE = 0 OR ")
        + QLatin1String(t.person) + QStringLiteral(" = :SatzLPE)");
}

void bindeSchluessel(DbQuery& q, const RecordKey& key)
{
    q.paramByName(QStringLiteral("SatzID")).setAsInteger(key.id);
    // Example: for id 5, MobileID 5 and person 12, SatzLPE is 12, so another person's row with id
    // 5 does not match. For id 900 and MobileID 5, SatzLPE is 0, which switches the person test
    // off.
    q.paramByName(QStringLiteral("MobileID")).setAsInteger(key.MobileID);
    // A record keyed by its MobileID may have been given its server id meanwhile, and another
    // person's row of that MobileID come down under the id it left: the person tells them apart.
    q.paramByName(QStringLiteral("SatzLPE")).setAsInteger(key.id == key.MobileID ? key.person : 0);
}

std::optional<RecordKey> aktuellerSchluessel(Tdm& d, const Satztabelle& t, const RecordKey& key)
{
    auto q = d.GetQueryInstance();
    q->setSql(QStringLiteral("SELECT 1 FROM ") + QLatin1String(t.tabelle) + schluesselWhere(d, t));
    bindeSchluessel(*q, key);
    q->open();
    // The row is still under the given key, so that key is returned unchanged.
    if (!q->eof())
        return key;
    if (!key.findableAfterRekey())
        return std::nullopt;
    // Re-keyed by the download: the one row of the same MobileID, person and creation day that
    // no longer carries the MobileID as its id. Two such rows cannot be told apart: none is taken.
    const TDateTime tag = key.erfasst.dateOnly();
    // The creation day is the half-open range from midnight of erfasst to the next midnight. LIMIT
    // 2 is enough to see whether the match is ambiguous.
    q->setSql(QStringLiteral("SELECT ") + QLatin1String(t.id) + QStringLiteral(" FROM ") + QLatin1String(t.tabelle)
              + QStringLiteral(" WHERE Mandant_ID = ") + QString::number(d.FMandantID) + QStringLiteral(" AND MobileID = :MobileID AND ")
              + QLatin1String(t.id) + QStringLiteral(" <> :MobileID AND ") + QLatin1String(t.person) + QStringLiteral(" = :Person AND ")
              + QLatin1String(t.erfdat) + QStringLiteral(" >= :Tag AND ") + QLatin1String(t.erfdat)
              + QStringLiteral(" < :TagEnde LIMIT 2"));
    q->paramByName(QStringLiteral("MobileID")).setAsInteger(key.MobileID);
    q->paramByName(QStringLiteral("Person")).setAsInteger(key.person);
    q->paramByName(QStringLiteral("Tag")).setAsDateTime(tag);
    q->paramByName(QStringLiteral("TagEnde")).setAsDateTime(tag.addDays(1));
    q->open();
    if (q->eof())
        return std::nullopt;
    RecordKey neu = key;
    // Only the id is replaced; MobileID, person and creation stamp stay those of the given key.
    neu.id = q->field(0).asInteger();
    q->next();
    // A second row means the match is ambiguous, so no key is returned.
    if (!q->eof())
        return std::nullopt;
    return neu;
}

int aufSatz(Tdm& d, const Satztabelle& t, const RecordKey& key, const QString& sql, const Binder& bind)
{
    auto q = d.GetQueryInstance();
    q->setSql(sql);
    if (bind)
        bind(*q);
    bindeSchluessel(*q, key);
    const int n = q->execSql();
    // A zero result is returned as is when the key cannot have been re-keyed, without looking
    // further.
    if (n > 0 || !key.findableAfterRekey())
        return n;
    const std::optional<RecordKey> neu = aktuellerSchluessel(d, t, key);
    // A record found under its own key was excluded by the statement's own conditions, so running
    // it again would change nothing.
    if (!neu || neu->id == key.id)
        return 0;
    // Only the key parameters are rebound; the caller's bindings on the same query stay in place
    // for the second run.
    bindeSchluessel(*q, *neu);
    return q->execSql();
}

RecordKey schluesselAusZeile(const DbQuery& q, const Satztabelle& t)
{
    // The row must carry the id, MobileID, person and creation columns of the table, or
    // fieldByName fails.
    return RecordKey(q.fieldByName(QLatin1String(t.id)).asInteger(), q.fieldByName(QStringLiteral("MobileID")).asInteger(),
                     q.fieldByName(QLatin1String(t.person)).asInteger(), q.fieldByName(QLatin1String(t.erfdat)).asDateTime());
}

bool istZeitpunkt(TDateTime t)
{
    return std::isfinite(t.value()) && t.value() >= -693593.0 && t.value() < 2958466.0;
}

bool istTageszeit(TDateTime t)
{
    // Both ends are included; for example 0.75 passes, while 1.5, meaning a time past the next
    // midnight, does not.
    return std::isfinite(t.value()) && t.value() >= 0.0 && t.value() <= 1.0;
}

std::int32_t einfuegenMitFreierID(DbQuery& q, std::int32_t MobileID)
{
    std::int32_t id = MobileID;
    // Any parameters other than :MobileID must already be bound by the caller. A result of 1 means
    // the row was inserted, and any other count tries the next identity.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        q.paramByName(QStringLiteral("MobileID")).setAsInteger(id);
        if (q.execSql() == 1)
            return id;
        // Example: from -86399999 the next try is -3, then -4. After 1000 tries without an insert
        // the result is 0.
        id = id <= -86399999 ? -3 : id - 1;
    }
    return 0;
}

QString mutUser(const Tdm& d)
{
    return d.AngemeldeterUserKurz + QStringLiteral("-mv");
}

bool update(Tdm& d, const RecordKey& satz, const QString& setList, const Binder& bind, bool audit,
            const QString& extraCondition)
{
    try {
        // The audit columns follow setList after a comma, so setList must not end in one.
        QString sql = QStringLiteral("UPDATE Z_ERFASSUNG SET ") + setList;
        if (audit)
            sql += QStringLiteral(", ZER_MUTDAT = :AuditDat, ZER_MUTUSER = :AuditUser");
        // The audit values are bound before the caller's binder runs.
        const auto binden = [&](DbQuery& q) {
            if (audit) {
                q.paramByName(QStringLiteral("AuditDat")).setAsDateTime(Clock::now());
                q.paramByName(QStringLiteral("AuditUser")).setAsString(mutUser(d));
            }
            if (bind)
                bind(q);
        };
        // extraCondition is appended directly after the key condition, so it has to start with its
        // own connector, for example " AND ...".
        if (aufSatz(d, Zeiten, satz, sql + schluesselWhere(d, Zeiten) + extraCondition, binden) > 0)
            return true;
        // A condition of the caller may leave the row as it is; a record that is not there is a failure.
        if (!extraCondition.isEmpty() && aktuellerSchluessel(d, Zeiten, satz))
            return true;
        // Reached when no row was written and either no extra condition was given or the record
        // could not be found.
        qCWarning(lcZerStatements) << "time entry" << satz.id << satz.MobileID << "not changed: no such entry";
        return false;
    } catch (const std::exception& e) {
        qCWarning(lcZerStatements) << "time entry" << satz.id << satz.MobileID << "not changed:" << DbError::logText(e);
        return false;
    }
}

std::unique_ptr<DbQuery> oeffne(Tdm& d, const Satztabelle& t, const RecordKey& satz, const QString& columns)
{
    auto q = d.GetQueryInstance();
    q->setSql(QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM ") + QLatin1String(t.tabelle) + schluesselWhere(d, t));
    bindeSchluessel(*q, satz);
    q->open();
    // The query is opened again only when the first open found nothing and the key may have been
    // re-keyed. A key found unchanged on the second look is not reopened, so the caller gets
    // eof().
    if (q->eof() && satz.findableAfterRekey()) {
        if (const std::optional<RecordKey> neu = aktuellerSchluessel(d, t, satz); neu && neu->id != satz.id) {
            bindeSchluessel(*q, *neu);
            q->open();
        }
    }
    return q;
}

std::unique_ptr<DbQuery> select(Tdm& d, const RecordKey& satz, const QString& columns)
{
    return oeffne(d, Zeiten, satz, columns);
}

bool speichernZeiten(Tdm& d, const RecordKey& satz, TDateTime von, TDateTime bis, TDateTime dauer, double std100,
                     bool nurVonZeit, bool VonIstNULL)
{
    // The start is checked on both paths, including the nurVonZeit one.
    if (!istTageszeit(von)) {
        qCWarning(lcZerStatements) << "time entry" << satz.MobileID << "left unchanged: start is no time of day";
        return false;
    }
    // Only the start is written here, and it is always marked as not null; end, duration and hours
    // stay as they were.
    if (nurVonZeit) {
        return update(d, satz, QStringLiteral("ZER_Von = :Von, VonIstNULL = 0"),
                      [&](DbQuery& q) { q.paramByName(QStringLiteral("Von")).setAsDateTime(von); });
    }
    // The end may lie past 1.0, for times after midnight. The hours must lie within 0 to 24.
    if (!istTageszeit(dauer) || !std::isfinite(bis.value()) || bis.value() < 0.0 || bis.value() >= 2958466.0
        || !std::isfinite(std100) || std100 < 0.0 || std100 > 24.0) {
        qCWarning(lcZerStatements) << "time entry" << satz.MobileID << "left unchanged: times out of range";
        return false;
    }
    // A start of 0 counts as null only when the caller says so, because 0 is also a real midnight
    // start. An end or duration of 0 is always stored as null.
    const bool vonNull = von.value() == 0.0 && VonIstNULL;
    const bool bisNull = bis.value() == 0.0;
    const bool stdNull = dauer.value() == 0.0;
    // An end at or past midnight is its time of day on the day after the base date (24:00 = 1.0).
    const TDateTime bisGespeichert = bis.value() >= 1.0 ? bis.timeOnly().addDays(1.0) : bis;
    // Example for bisGespeichert: 1.0 stays 1.0 and 1.25 stays 1.25. A dated 45000.25 loses its
    // date and becomes 1.25, while an end below 1.0 is stored as given.
    return update(d, satz,
                  QStringLiteral("ZER_Von = :Von, ZER_Bis = :Bis, ZER_Std = :Std, ZER_Std100 = :Std100,"
                                 " VonIstNULL = :VonNull, BisIstNULL = :BisNull, StdIstNULL = :StdNull"),
                  [&](DbQuery& q) {
                      q.paramByName(QStringLiteral("Von")).setAsDateTime(von);
                      q.paramByName(QStringLiteral("Bis")).setAsDateTime(bisGespeichert);
                      q.paramByName(QStringLiteral("Std")).setAsDateTime(dauer);
                      q.paramByName(QStringLiteral("Std100")).setAsFloat(std100);
                      q.paramByName(QStringLiteral("VonNull")).setAsInteger(vonNull ? 1 : 0);
                      q.paramByName(QStringLiteral("BisNull")).setAsInteger(bisNull ? 1 : 0);
                      q.paramByName(QStringLiteral("StdNull")).setAsInteger(stdNull ? 1 : 0);
                  });
}

bool setzeKomplett(Tdm& d, const RecordKey& satz, bool komplett)
{
    // Each call also resets CloudStatus to 0 and empties ZER_Tag, whatever the previous state.
    return update(d, satz, QStringLiteral("komplett = :Komplett, CloudStatus = 0, ZER_Tag = ''"),
                  [&](DbQuery& q) { q.paramByName(QStringLiteral("Komplett")).setAsInteger(komplett ? 0 : 1); });
}

bool setzeSperre(Tdm& d, const RecordKey& satz, bool sperren)
{
    // Written every time, also when the lock state is unchanged: the lock marks the edit for upload.
    return update(d, satz, QStringLiteral("Owner = 1, gesperrt = :Gesperrt"),
                  [&](DbQuery& q) { q.paramByName(QStringLiteral("Gesperrt")).setAsInteger(sperren ? 1 : 0); });
}

bool schliesseEintrag(Tdm& d, const RecordKey& satz, TDateTime von, TDateTime bis, TDateTime dauer, double std100)
{
    // The savepoint is held in an optional so that a constructor that throws can be caught here
    // before anything is written.
    std::optional<Savepoint> sp;
    try {
        sp.emplace(d, "zer_schliessen");
    } catch (const std::exception& e) {
        qCWarning(lcZerStatements) << "time entry" << satz.MobileID << "not closed:" << DbError::logText(e);
        return false;
    }
    // A failing read throws past here; the savepoint then undoes what was written.
    const bool ok = speichernZeiten(d, satz, von, bis, dauer, std100, false, false) && speichernKosten(d, satz)
        && setzeSperre(d, satz, false) && setzeKomplett(d, satz, true);
    if (!ok) {
        // Rolling back undoes whatever the earlier steps already wrote.
        sp->rollback();
        return false;
    }
    // The result of release is returned, so a failing release reports false even though every step
    // succeeded.
    return sp->release();
}

}
