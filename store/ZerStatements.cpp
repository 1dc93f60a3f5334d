#include "ZerStatements.h"

#include "Clock.h"
#include "Savepoint.h"
#include "Tdm.h"

#include <QLoggingCategory>
#include <cmath>
#include <exception>
#include <optional>

Q_LOGGING_CATEGORY(lcZerStatements, "moravel.store.zer")

namespace ZerStatements {

QString eigeneZeileWhere(const Tdm& d, const QString& tabelle, const QString& idSpalte, const QString& personSpalte)
{
    const QString mandant = QString::number(d.FMandantID);
    return QStringLiteral(" WHERE Mandant_ID = ") + mandant + QStringLiteral(" AND ") + idSpalte + QStringLiteral(" = (SELECT ")
        + idSpalte + QStringLiteral(" FROM ") + tabelle + QStringLiteral(" WHERE Mandant_ID = ") + mandant
        + QStringLiteral(" AND MobileID = :MobileID ORDER BY ") + idSpalte + QStringLiteral(" = MobileID DESC, gesperrt DESC, ")
        + personSpalte + QStringLiteral(" = ") + QString::number(d.AktuelleLPE) + QStringLiteral(" DESC, Owner DESC, ") + idSpalte
        + QStringLiteral(" LIMIT 1)");
}

namespace {
QString ownKeyWhere(const Tdm& d)
{
    return eigeneZeileWhere(d, QStringLiteral("Z_ERFASSUNG"), QStringLiteral("ZER_ID"), QStringLiteral("ZER_LPE"));
}
}

bool istZeitpunkt(TDateTime t)
{
    return std::isfinite(t.value()) && t.value() >= -693593.0 && t.value() < 2958466.0;
}

bool istTageszeit(TDateTime t)
{
    return std::isfinite(t.value()) && t.value() >= 0.0 && t.value() <= 1.0;
}

std::int32_t einfuegenMitFreierID(DbQuery& q, std::int32_t MobileID)
{
    std::int32_t id = MobileID;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        q.paramByName(QStringLiteral("MobileID")).setAsInteger(id);
        if (q.execSql() == 1)
            return id;
        id = id <= -86399999 ? -3 : id - 1;
    }
    return 0;
}

QString mutUser(const Tdm& d)
{
    return d.AngemeldeterUserKurz + QStringLiteral("-mv");
}

bool update(Tdm& d, std::int32_t MobileID, const QString& setList, const Binder& bind, bool audit,
            const QString& extraCondition)
{
    try {
        auto q = d.GetQueryInstance();
        QString head = QStringLiteral("UPDATE Z_ERFASSUNG SET ") + setList;
        if (audit) {
            head += QStringLiteral(", ZER_MUTDAT = :AuditDat, ZER_MUTUSER = :AuditUser");
            q->paramByName(QStringLiteral("AuditDat")).setAsDateTime(Clock::now());
            q->paramByName(QStringLiteral("AuditUser")).setAsString(mutUser(d));
        }
        q->paramByName(QStringLiteral("MobileID")).setAsInteger(MobileID);
        if (bind)
            bind(*q);
        q->setSql(head + ownKeyWhere(d) + extraCondition);
        q->execSql();
        return true;
    } catch (const std::exception& e) {
        qCWarning(lcZerStatements) << "time entry" << MobileID << "not changed:" << e.what();
        return false;
    }
}

std::unique_ptr<DbQuery> select(Tdm& d, std::int32_t MobileID, const QString& columns)
{
    auto q = d.GetQueryInstance();
    q->paramByName(QStringLiteral("MobileID")).setAsInteger(MobileID);
    const QString head = QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM Z_ERFASSUNG");
    q->setSql(head + ownKeyWhere(d));
    q->open();
    return q;
}

bool speichernZeiten(Tdm& d, std::int32_t MobileID, TDateTime von, TDateTime bis, TDateTime dauer, double std100,
                     bool nurVonZeit, bool VonIstNULL)
{
    if (!istTageszeit(von)) {
        qCWarning(lcZerStatements) << "time entry" << MobileID << "left unchanged: start is no time of day";
        return false;
    }
    if (nurVonZeit) {
        return update(d, MobileID, QStringLiteral("ZER_Von = :Von, VonIstNULL = 0"),
                      [&](DbQuery& q) { q.paramByName(QStringLiteral("Von")).setAsDateTime(von); });
    }
    if (!istTageszeit(dauer) || !std::isfinite(bis.value()) || bis.value() < 0.0 || bis.value() >= 2958466.0
        || !std::isfinite(std100) || std100 < 0.0 || std100 > 24.0) {
        qCWarning(lcZerStatements) << "time entry" << MobileID << "left unchanged: times out of range";
        return false;
    }
    const bool vonNull = von.value() == 0.0 && VonIstNULL;
    const bool bisNull = bis.value() == 0.0;
    const bool stdNull = dauer.value() == 0.0;
    // An end at or past midnight is its time of day on the day after the base date (24:00 = 1.0).
    const TDateTime bisGespeichert = bis.value() >= 1.0 ? bis.timeOnly().addDays(1.0) : bis;
    return update(d, MobileID,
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

bool setzeKomplett(Tdm& d, std::int32_t MobileID, bool komplett)
{
    return update(d, MobileID, QStringLiteral("komplett = :Komplett, CloudStatus = 0, ZER_Tag = ''"),
                  [&](DbQuery& q) { q.paramByName(QStringLiteral("Komplett")).setAsInteger(komplett ? 0 : 1); });
}

bool setzeSperre(Tdm& d, std::int32_t MobileID, bool sperren)
{
    // Written every time, also when the lock state is unchanged: the lock marks the edit for upload.
    return update(d, MobileID, QStringLiteral("Owner = 1, gesperrt = :Gesperrt"),
                  [&](DbQuery& q) { q.paramByName(QStringLiteral("Gesperrt")).setAsInteger(sperren ? 1 : 0); });
}

bool schliesseEintrag(Tdm& d, std::int32_t MobileID, TDateTime von, TDateTime bis, TDateTime dauer, double std100)
{
    std::optional<Savepoint> sp;
    try {
        sp.emplace(d, "zer_schliessen");
    } catch (const std::exception& e) {
        qCWarning(lcZerStatements) << "time entry" << MobileID << "not closed:" << e.what();
        return false;
    }
    // A failing read throws past here; the savepoint then undoes what was written.
    const bool ok = speichernZeiten(d, MobileID, von, bis, dauer, std100, false, false) && speichernKosten(d, MobileID)
        && setzeSperre(d, MobileID, false) && setzeKomplett(d, MobileID, true);
    if (!ok) {
        sp->rollback();
        return false;
    }
    return sp->release();
}

}
