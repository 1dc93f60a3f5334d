/*
 * Sets up a store on a temporary folder, with a fixed clock and a logged-in user, and gives
 * helpers that write planning rows with plain SQL. The constructor points APPDATA at the folder
 * and installs the clock before it creates the store objects. The destructor tears them down in
 * reverse order and restores APPDATA.
 */
#pragma once
// A real local database file in a temporary folder with the business module on it, logged in as
// one tenant, for the tests of the planning operations. Header only: it is used by the test
// executables that link the store.
#include "store/TDM_Sqlite.h"
#include "store/Tdm.h"

#include "platform/core/Clock.h"
#include "platform/core/DateTime.h"
#include "platform/db/DbQuery.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

class PlanningTestDb {
public:
    static constexpr int Mandant = 7;
    static constexpr int FremderMandant = 8;
    static constexpr int UserLPE = 100;
    static constexpr int UserID = 500;

    PlanningTestDb()
    {
        // The old value is kept so the destructor can restore it. APPDATA changes before the store
        // objects exist, so they see the temporary folder.
        m_oldAppData = qgetenv("APPDATA");
        qputenv("APPDATA", m_dir.path().toLocal8Bit());
        // A fixed time makes anything computed from the current day repeat across runs.
        Clock::setInstance(new FixedClock(QDateTime(QDate(2026, 3, 10), QTime(9, 30))));
        dm = std::make_unique<Tdm>();
        sqlite = std::make_unique<TDM_Sqlite>();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(sqlite->isReady());
        dm->FMandantID = Mandant;
        dm->AngemeldeteLPE = UserLPE;
        dm->AktuelleLPE = UserLPE;
        dm->AngemeldeterUserID = UserID;
        dm->AngemeldeterUserKurz = QStringLiteral("abc");
        dm->InternalSchreibeTXT(QStringLiteral("User_Kurz"), QStringLiteral("abc"));
        setPlanungLevel(UserLPE, 3);
    }

    ~PlanningTestDb()
    {
        // Released in the reverse order of creation, before the clock and APPDATA are restored.
        sqlite.reset();
        dm.reset();
        Clock::resetInstance();
        // A null value means APPDATA was unset before, so it is removed rather than set to an
        // empty value.
        if (m_oldAppData.isNull())
            qunsetenv("APPDATA");
        else
            qputenv("APPDATA", m_oldAppData);
    }

    void exec(const QString& sql)
    {
        auto q = dm->GetQueryInstance();
        q->setSql(sql);
        q->execSql();
    }

    QString text(const QString& sql)
    {
        auto q = dm->GetQueryInstance();
        q->setSql(sql);
        q->open();
        return q->eof() ? QStringLiteral("<none>") : q->field(0).asString();
    }

    int integer(const QString& sql)
    {
        auto q = dm->GetQueryInstance();
        q->setSql(sql);
        q->open();
        // -999 marks a query without a row.
        return q->eof() ? -999 : q->field(0).asInteger();
    }

    // The planning level of a person: a user row and a permission group of its own.
    void setPlanungLevel(int lpe, int level)
    {
        // For lpe 100 and level 3 this writes a user row with USR_UserID 10100, with USR_UserBO
        // and USR_BER_ID both 100, and a group 100 with BER_Planung 3. Because of "insert or
        // replace", a later call can change the level.
        exec(QStringLiteral("insert or replace into Moravel_User (Mandant_ID, USR_UserID, USR_UserBO, USR_BER_ID) values (%1, %2, %3, %3)")
                 .arg(Mandant)
                 .arg(lpe + 10000)
                 .arg(lpe));
        exec(QStringLiteral("insert or replace into Moravel_Gruppen (Mandant_ID, BER_ID, BER_Planung) values (%1, %2, %3)")
                 .arg(Mandant)
                 .arg(lpe)
                 .arg(level));
    }

    void team(const QString& guid, const QString& name, quint32 farbe = 0, int mandant = Mandant)
    {
        // Passing FremderMandant as mandant puts the row under a second tenant.
        exec(QStringLiteral("insert into Planung_Team (Mandant_ID, MTM_GUID, MTM_Bezeichnung, MTM_Farbe) values (%1, '%2', '%3', %4)")
                 .arg(mandant)
                 .arg(guid, name)
                 .arg(farbe));
    }

    void member(const QString& team, int lpe, int leader = 0, int mandant = Mandant)
    {
        exec(QStringLiteral("insert into Planung_TeamPersonal (Mandant_ID, MTP_GUID_Team, MTP_LPE_ID, MTP_Leader) values (%1, '%2', %3, %4)")
                 .arg(mandant)
                 .arg(team)
                 .arg(lpe)
                 .arg(leader));
    }

    void person(int lpe, const QString& suchBez)
    {
        exec(QStringLiteral("insert into A_Personal (Mandant_ID, LPE_ID, LPE_Suchbez) values (%1, %2, '%3')").arg(Mandant).arg(lpe).arg(suchBez));
    }

    // A job of one day from 08:00 to 12:00; the further columns as "column = value" pairs.
    void job(const QString& guid, const QDate& day, const QString& team, const QString& betreff,
             const QString& weitere = QString(), int mandant = Mandant)
    {
        // Fractions of a day give the times: 8/24 is 08:00 and 12/24 is 12:00 of that day. An
        // empty team is written as an unquoted NULL, and any other team as a quoted text.
        const TDateTime d = TDateTime::fromDate(day);
        QString sql = QStringLiteral(
                          "insert into Planung (Mandant_ID, MPL_GUID, MPL_Datum, MPL_von, MPL_bis, MPL_MTM_GUID, MPL_Betreff) "
                          "values (%1, '%2', '%3', '%4', '%5', %6, '%7')")
                          .arg(mandant)
                          .arg(guid, d.toDbText(), d.addDays(8.0 / 24).toDbText(), d.addDays(12.0 / 24).toDbText(),
                               team.isEmpty() ? QStringLiteral("NULL") : QLatin1Char('\'') + team + QLatin1Char('\''), betreff);
        exec(sql);
        // The extra columns are set by a separate update after the insert, spliced as given into
        // its set clause.
        if (!weitere.isEmpty())
            exec(QStringLiteral("update Planung set %1 where MPL_GUID = '%2' and Mandant_ID = %3").arg(weitere, guid).arg(mandant));
    }

    std::unique_ptr<Tdm> dm;
    std::unique_ptr<TDM_Sqlite> sqlite;

private:
    QTemporaryDir m_dir;
    QByteArray m_oldAppData;
};

// GUID texts for the tests, upper case as the file holds them.
namespace TestGuid {
// n(42) gives {00000000-0000-0000-0000-000000000042}: the number in decimal, padded with zeros to
// 12 digits.
inline QString n(int i) { return QStringLiteral("{00000000-0000-0000-0000-%1}").arg(i, 12, 10, QLatin1Char('0')); }
}
