#pragma once
// The business module on a real file with one tenant, one logged-in person and a clock that stands
// still, plus readers that look at the stored rows as texts.

#include "support/LocalStoreFixture.h"
#include "platform/db/DbError.h"

#include <QDateTime>
#include <QMap>

class BusinessFixture : public LocalStoreFixture {
protected:
    static constexpr int Mandant = 7;
    static constexpr int Person = 11;

    void SetUp() override
    {
        LocalStoreFixture::SetUp();
        clock = new FixedClock(QDateTime(QDate(2024, 5, 6), QTime(8, 7, 30)));
        Clock::setInstance(clock);
        openModules();
        ASSERT_TRUE(sqlite->isReady());
        tdm->FMandantID = Mandant;
        tdm->AngemeldeteLPE = Person;
        tdm->AktuelleLPE = Person;
        tdm->AngemeldeterUserKurz = "ABC";
    }

    void setNow(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
    {
        clock->set(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms)));
    }

    // A permission group for a person of the tenant; `rights` is a list of "BER_x = value".
    void giveGroup(int person, int berId, const QString& rights = QString(), int mandant = Mandant)
    {
        execUi(QString("INSERT OR REPLACE INTO Moravel_User (Mandant_ID, USR_UserID, USR_UserName, USR_Kurz, USR_BER_ID, USR_UserBO)"
                       " VALUES (%1, %2, 'User %2', 'U%2', %3, %2)").arg(mandant).arg(person).arg(berId));
        execUi(QString("INSERT OR REPLACE INTO Moravel_Gruppen (Mandant_ID, BER_ID, BER_Bezeichnung) VALUES (%1, %2, 'G%2')")
                   .arg(mandant).arg(berId));
        if (!rights.isEmpty())
            execUi(QString("UPDATE Moravel_Gruppen SET %1 WHERE Mandant_ID = %2 AND BER_ID = %3").arg(rights).arg(mandant).arg(berId));
    }

    // Every column of the entry's row as text; empty when there is none.
    QMap<QString, QString> zer(int mobileId, int mandant = Mandant) { return rowOf("Z_ERFASSUNG", mobileId, mandant); }
    // The same for an attendance record.
    QMap<QString, QString> zpz(int mobileId, int mandant = Mandant) { return rowOf("Z_Praesenzzeit", mobileId, mandant); }
    QMap<QString, QString> rowOf(const char* table, int mobileId, int mandant)
    {
        auto q = tdm->GetQueryInstance();
        q->setSql(QString("SELECT * FROM %1 WHERE MobileID = %2 AND Mandant_ID = %3").arg(table).arg(mobileId).arg(mandant));
        q->open();
        QMap<QString, QString> row;
        if (q->eof())
            return row;
        for (int i = 0; i < q->fieldCount(); ++i)
            row.insert(q->field(i).name(), q->field(i).isNull() ? QString("<null>") : q->field(i).asString());
        return row;
    }

    // The rows of a query, one text each with the columns joined by blanks: NULL as "-", days of
    // 2024 as "mm-dd", times of day as "hh:mm" and an end of the next day (24:00) as "+hh:mm".
    QStringList rowsOf(const QString& sql)
    {
        QStringList out;
        auto q = tdm->GetQueryInstance();
        q->setSql(sql);
        q->open();
        for (; !q->eof(); q->next()) {
            QStringList cols;
            for (int i = 0; i < q->fieldCount(); ++i) {
                QString v = q->field(i).isNull() ? QString("-") : q->field(i).asString();
                if (v.startsWith("1899-12-30 "))
                    v = v.mid(11, 5);
                else if (v.startsWith("1899-12-31 "))
                    v = "+" + v.mid(11, 5);
                else if (v.startsWith("2024-"))
                    v = v.mid(5, 5);
                cols << v;
            }
            out << cols.join(' ');
        }
        return out;
    }

    int countUi(const QString& sql) { return scalarUi(sql).toInt(); }

    // An entry as the download leaves it: known to the server, in step, stamped by someone else.
    void markSynced(int mobileId)
    {
        execUi(QString("UPDATE Z_ERFASSUNG SET Owner = 0, CloudStatus = 1, gesperrt = 0, ZER_MUTDAT = '2024-01-01 00:00:00.000',"
                       " ZER_MUTUSER = 'SRV' WHERE MobileID = %1").arg(mobileId));
    }

    FixedClock* clock = nullptr;
};
