/*
 * Fills a new local file of tenant 1 with planning data in a single transaction, with the data
 * folder pointed at the temporary folder for the object's life. Teams come first, then their
 * members, then the jobs. The jobs refer to the teams by the GUIDs collected in the first loop.
 * dir and dataFolder are declared first, so they exist before the store objects are made in the
 * constructor.
 */
#pragma once
// The planning data of the planner benchmarks: 425 days with 5,000 jobs of 50 teams (5 members
// each) in a local file of tenant 1.
#include "BenchMain.h"
#include "planner/TdmPlanner.h"
#include "store/TDM_Sqlite.h"
#include "store/Tdm.h"

#include "platform/core/DateTime.h"
#include "platform/core/Guid.h"
#include "platform/db/DbTransaction.h"

#include <QTemporaryDir>
#include <memory>

namespace PlanningBench {

constexpr int Tage = 425;
constexpr int Jobs = 5000;
constexpr int Teams = 50;
constexpr int Mitglieder = 5;

struct PlanungsDaten {
    QTemporaryDir dir;
    BenchSupport::DataFolder dataFolder{dir.path()};
    std::unique_ptr<Tdm> dm;
    std::unique_ptr<TDM_Sqlite> sqlite;
    TDateTime erster = TDateTime::encode(2026, 1, 1);

    PlanungsDaten()
    {
        dm = std::make_unique<Tdm>();
        sqlite = std::make_unique<TDM_Sqlite>();
        dm->FMandantID = 1;
        // All rows commit at once through the connection's transaction, or none do if the
        // constructor leaves early.
        DbTransaction tx(*TMeineFDConnection::getInstance());
        QStringList teams;
        auto q = dm->GetQueryInstance();
        q->setSql(QStringLiteral("insert into Planung_Team (Mandant_ID, MTM_GUID, MTM_Bezeichnung, MTM_Farbe) values (1, :g, :n, :f)"));
        for (int t = 0; t < Teams; ++t) {
            teams << Guid::newGuidText();
            q->paramByName(QStringLiteral("g")).setAsString(teams.back());
            q->paramByName(QStringLiteral("n")).setAsString(QStringLiteral("Team %1").arg(t, 2, 10, QLatin1Char('0')));
            // Every third team (t = 0, 3, …) gets colour 0. The others get an opaque value: t = 1
            // gives 0xFF030507, and even t = 49 stays below the alpha byte.
            q->paramByName(QStringLiteral("f")).setAsLargeInt(t % 3 == 0 ? 0 : 0xFF000000u + t * 0x030507u);
            q->execSql();
        }
        q->setSql(QStringLiteral("insert into Planung_TeamPersonal (Mandant_ID, MTP_GUID_Team, MTP_LPE_ID, MTP_Leader) values (1, :g, :p, :l)"));
        for (int t = 0; t < Teams; ++t)
            for (int m = 0; m < Mitglieder; ++m) {
                q->paramByName(QStringLiteral("g")).setAsString(teams.at(t));
                // Person ids run 1 to 250 across the teams, with member 0 as leader; for example t
                // = 2, m = 3 gives person 14.
                q->paramByName(QStringLiteral("p")).setAsInteger(t * Mitglieder + m + 1);
                q->paramByName(QStringLiteral("l")).setAsInteger(m == 0 ? 1 : 0);
                q->execSql();
            }
        q->setSql(QStringLiteral(
            "insert into Planung (Mandant_ID, MPL_GUID, MPL_Datum, MPL_von, MPL_bis, MPL_MTM_GUID, MPL_Betreff, MPL_Text, "
            "  ObjektAdresse, ObjektProjekt, MPL_OrderNr, MPL_TER_Backcolor) "
            "values (1, :g, :d, :v, :b, :t, :s, :x, :oa, :op, :o, :c)"));
        for (int j = 0; j < Jobs; ++j) {
            // Jobs cycle over 425 days starting from erster, about 11 or 12 per day.
            const TDateTime tag = erster.addDays(j % Tage);
            q->paramByName(QStringLiteral("g")).setAsString(Guid::newGuidText());
            q->paramByName(QStringLiteral("d")).setAsDate(tag);
            // Times are fractions of a day. The start hour runs 7 to 11 and the end hour 9 to 15;
            // j = 3 gives 10:00 to 12:00.
            q->paramByName(QStringLiteral("v")).setAsDateTime(tag.addDays((7 + j % 5) / 24.0));
            q->paramByName(QStringLiteral("b")).setAsDateTime(tag.addDays((9 + j % 7) / 24.0));
            // Every 25th job (200 in all) has no team; the rest go round the 50 teams.
            q->paramByName(QStringLiteral("t")).setAsString(j % 25 == 0 ? OhneTeamGUID : teams.at(j % Teams));
            q->paramByName(QStringLiteral("s")).setAsString(QStringLiteral("Montage & Service %1").arg(j));
            q->paramByName(QStringLiteral("x")).setAsString(QStringLiteral("Material mitnehmen, Kunde <vorher> anrufen. Auftrag %1").arg(j));
            q->paramByName(QStringLiteral("oa")).setAsString(QStringLiteral("%1 - Kunde %1").arg(j % 300));
            // Odd jobs get one of 40 projects, even ones an empty value.
            q->paramByName(QStringLiteral("op")).setAsString(j % 2 ? QStringLiteral("P-%1 - Projekt").arg(j % 40) : QString());
            q->paramByName(QStringLiteral("o")).setAsInteger(j % 10);
            // Every 7th job carries a background colour; the others an empty text.
            q->paramByName(QStringLiteral("c")).setAsString(j % 7 == 0 ? QStringLiteral("16711680") : QString());
            q->execSql();
        }
        q.reset();
        tx.commit();
    }
};

}
