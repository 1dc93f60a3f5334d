#include "dm1.h"

#include <QDate>
#include <QTime>
#include <exception>

QString Tdm::DTDatetimeToString(TDateTime dt)
{
    return dt.toDbText();
}

TDateTime Tdm::DTstringToDatetime(const QString& s, TDateTime StandartDT)
{
    if (s.size() != 23)
        return StandartDT;
    // Fixed positions; the separators between them are not looked at.
    auto part = [&](int pos, int len, bool& ok) {
        int v = 0;
        for (int i = pos; i < pos + len; ++i) {
            const QChar c = s.at(i);
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                ok = false;
                return 0;
            }
            v = v * 10 + (c.unicode() - '0');
        }
        return v;
    };
    bool ok = true;
    const int year = part(0, 4, ok);
    const int month = part(5, 2, ok);
    const int day = part(8, 2, ok);
    const int hour = part(11, 2, ok);
    const int minute = part(14, 2, ok);
    const int second = part(17, 2, ok);
    const int msec = part(20, 3, ok);
    if (!ok || !QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second, msec))
        return StandartDT;
    return TDateTime::encode(year, month, day, hour, minute, second, msec);
}

void Tdm::LastSyncDateSET(TDateTime dt, int MandantID)
{
    if (MandantID <= 0)
        return;
    try {
        auto q = GetQueryInstance();
        q->setSql(QStringLiteral(" Update Mandantenlogin  SET LastSyncDate = :LastSyncDate  where mandantid = :mandantid "));
        q->paramByName(QStringLiteral("LastSyncDate")).setAsString(DTDatetimeToString(dt));
        q->paramByName(QStringLiteral("mandantid")).setAsInteger(MandantID);
        q->execSql();
    } catch (const std::exception&) {
    }
    if (dt.date().year() <= 2000) {
        // A bookmark this old means a full download of the tenant: its progress goes too.
        try {
            auto q = GetQueryInstance();
            q->setSql(QStringLiteral(" delete from SyncFortschritt  Where Mandant_ID = ") + QString::number(MandantID));
            q->execSql();
        } catch (const std::exception&) {
        }
    }
}

void Tdm::LastSyncTimeStampSET(TDateTime dt, int MandantID)
{
    try {
        auto q = GetQueryInstance();
        q->setSql(QStringLiteral(" Update Mandantenlogin  SET SyncTimeStamp = :SyncTimeStamp  where mandantid = :mandantid "));
        q->paramByName(QStringLiteral("SyncTimeStamp")).setAsString(DTDatetimeToString(dt));
        q->paramByName(QStringLiteral("mandantid")).setAsInteger(MandantID);
        q->execSql();
    } catch (const std::exception&) {
    }
}
