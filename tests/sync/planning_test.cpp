// The planning step against the reference service: jobs by change stamp and marks, teams and
// members by version and as the device's full list, permissions as a copy, each case checked
// in both databases.

#include "SyncTestBase.h"

#include "PlanningTypes.h"
#include "sync/SyncStatements.h"

#include <set>
#include <tuple>
#include <utility>

namespace {

const char* const G1 = "{00000000-0000-0000-0000-0000000000A1}";
const char* const G2 = "{00000000-0000-0000-0000-0000000000A2}";
const char* const G3 = "{00000000-0000-0000-0000-0000000000A3}";
const char* const T1 = "{00000000-0000-0000-0000-0000000000B1}";
const char* const T2 = "{00000000-0000-0000-0000-0000000000B2}";

class PlanningSyncTest : public SyncTestBase {
protected:
    void SetUp() override
    {
        SyncTestBase::SetUp();
        exec(QStringLiteral("insert into INTERNAL (KEYVALUE, INTVALUE) values ('PlanungAktiv', 1)"));
    }

    void setDeviceVersion(int v)
    {
        exec(QStringLiteral("insert or replace into INTERNAL (KEYVALUE, INTVALUE) values ('SyncVersionPlanung', %1)").arg(v));
    }
    void setServerVersion(int v) { service.adminSql("update SyncVersion set ID_Planung = " + std::to_string(v) + " where Mandant_ID = 1"); }

    void serverJob(const char* guid, const std::string& betreff, int owner = 0, int geloescht = 0, const std::string& team = "",
                   int mandant = 1)
    {
        service.adminSql("insert into Planung (Mandant_ID, MPL_GUID, MPL_Datum, MPL_Betreff, MPL_Text, MPL_MTM_GUID, MPL_von, "
                         "MPL_bis, Owner, geloescht, MPL_Erledigt, FlagGeloescht) values (" + std::to_string(mandant) + ", '" + guid +
                         "', '2026-03-02 00:00:00.000', '" + betreff + "', 'Text', '" + team +
                         "', '2026-03-02 08:00:00.000', '2026-03-02 10:00:00.000', " + std::to_string(owner) + ", " +
                         std::to_string(geloescht) + ", 0, 0)");
    }
    void localJob(const char* guid, const QString& betreff, int owner, int gesperrt = 0, int geloescht = 0, int mandant = 1)
    {
        exec(QStringLiteral("insert into Planung (Mandant_ID, MPL_GUID, MPL_Datum, MPL_Betreff, MPL_Text, MPL_MTM_GUID, MPL_von, MPL_bis, "
                            "MPL_ERFUSER, MPL_MUTUSER, Owner, gesperrt, geloescht) values (%1, '%2', '2026-03-03 00:00:00.000', '%3', "
                            "'Lokal', '%4', '2026-03-03 09:00:00.000', '2026-03-03 11:00:00.000', 'demo', 'demo', %5, %6, %7)")
                 .arg(mandant)
                 .arg(QLatin1String(guid), betreff, OhneTeamGUID)
                 .arg(owner)
                 .arg(gesperrt)
                 .arg(geloescht));
    }
    void serverTeam(const char* guid, const std::string& name, int version)
    {
        service.adminSql(std::string("insert into Planung_Team (Mandant_ID, MTM_GUID, MTM_Bezeichnung, MTM_Farbe, SyncVersion) "
                                     "values (1, '") + guid + "', '" + name + "', 255, " + std::to_string(version) + ")");
    }
    void serverMember(const char* team, int lpe, int version)
    {
        service.adminSql(std::string("insert into Planung_TeamPersonal (Mandant_ID, MTP_GUID_Team, MTP_LPE_ID, MTP_Leader, SyncVersion) "
                                     "values (1, '") + team + "', " + std::to_string(lpe) + ", 0, " + std::to_string(version) + ")");
    }
    void localTeam(const char* guid, const QString& name, int owner)
    {
        exec(QStringLiteral("insert into Planung_Team (Mandant_ID, MTM_GUID, MTM_Bezeichnung, MTM_Farbe, Owner) values (1, '%1', '%2', 7, %3)")
                 .arg(QLatin1String(guid), name)
                 .arg(owner));
    }
    void localMember(const char* team, int lpe, int owner)
    {
        exec(QStringLiteral("insert into Planung_TeamPersonal (Mandant_ID, MTP_GUID_Team, MTP_LPE_ID, MTP_Leader, Owner) values (1, '%1', %2, 1, %3)")
                 .arg(QLatin1String(team))
                 .arg(lpe)
                 .arg(owner));
    }

    QString localText(const QString& sql)
    {
        auto r = rows(sql);
        return r.empty() ? QStringLiteral("<none>") : r.front().front().asString();
    }
    std::string serverBetreff(const char* guid)
    {
        auto j = service.adminSql(std::string("select MPL_Betreff from Planung where MPL_GUID = '") + guid + "'");
        return j["rows"].empty() ? "<none>" : j["rows"][0][0].get<std::string>();
    }
    int serverCount(const std::string& sql) { return serverInt("select count(*) from " + sql); }
    int localCount(const QString& sql) { return localInt(QStringLiteral("select count(*) from ") + sql); }

    // The planning step as the run calls it.
    void runStep(TDatenAusCloudThread& t)
    {
        t.FPlanungAktiv = true;
        ASSERT_NO_THROW(t.SynchronisierePlanung());
    }
};

}

TEST_F(PlanningSyncTest, DownloadTakesNewAndChangedJobsButNeverAPendingLocalChange)
{
    setDeviceVersion(1);
    setServerVersion(2);
    serverJob(G1, "Neu vom Server");
    serverJob(G2, "Server geaendert");
    serverJob(G3, "Server waehrend lokaler Aenderung");
    localJob(G2, QStringLiteral("alt"), 0);
    localJob(G3, QStringLiteral("lokal geaendert"), 1);
    auto t = steps();
    runStep(*t);

    // New and changed jobs arrive; the pending local change is not overwritten and goes up.
    EXPECT_EQ(localText(QStringLiteral("select MPL_Betreff from Planung where MPL_GUID = '%1'").arg(QLatin1String(G1))), "Neu vom Server");
    EXPECT_EQ(localText(QStringLiteral("select MPL_Betreff from Planung where MPL_GUID = '%1'").arg(QLatin1String(G2))), "Server geaendert");
    EXPECT_EQ(localText(QStringLiteral("select MPL_Betreff from Planung where MPL_GUID = '%1'").arg(QLatin1String(G3))), "lokal geaendert");
    EXPECT_EQ(serverBetreff(G3), "lokal geaendert");
    EXPECT_EQ(localInt(QStringLiteral("select Owner from Planung where MPL_GUID = '%1'").arg(QLatin1String(G3))), 0);
    // A job without team is stored with the no-team key.
    EXPECT_EQ(localText(QStringLiteral("select MPL_MTM_GUID from Planung where MPL_GUID = '%1'").arg(QLatin1String(G1))), OhneTeamGUID);
    EXPECT_EQ(localInt(QStringLiteral("select INTVALUE from INTERNAL where KEYVALUE = 'SyncVersionPlanung'")), 2);
    EXPECT_TRUE(t->PlanungGeaendert());
    EXPECT_TRUE(reported(TSyncStatus::SyncPlanung));
}

TEST_F(PlanningSyncTest, AFullResynchronisationAsksForTheJobsAsAnyRun)
{
    // The jobs are asked for by their marks (Owner 0, geloescht 0) in every run. A job the
    // server flags deleted is not in its key list, so the cleanup of the same step removes it.
    for (const bool voll : {false, true}) {
        SCOPED_TRACE(voll);
        exec(QStringLiteral("delete from Planung"));
        service.adminSql("delete from Planung");
        setDeviceVersion(1);
        setServerVersion(2);
        serverJob(G1, "Server markiert");
        service.adminSql(std::string("update Planung set FlagGeloescht = 1 where MPL_GUID = '") + G1 + "'");
        serverJob(G2, "Server");
        service.admin("journal/clear");
        auto t = steps();
        t->FIstFullsync = voll;
        runStep(*t);
        const std::set<std::string> sent = sentCataloguedStatements();
        EXPECT_TRUE(sent.count(SyncStatements::Planung::Jobs));
        EXPECT_EQ(localCount(QStringLiteral("Planung where MPL_GUID = '%1'").arg(QLatin1String(G1))), 0);
        EXPECT_EQ(localText(QStringLiteral("select MPL_Betreff from Planung where MPL_GUID = '%1'").arg(QLatin1String(G2))), "Server");
    }
}

TEST_F(PlanningSyncTest, VersionsDecideWhetherTheServerIsRead)
{
    struct Case {
        int device, server;
        bool downloads;
    };
    for (const Case c : {Case{2, 2, false}, Case{3, 2, false}, Case{1, 2, true}}) {
        SCOPED_TRACE(testing::Message() << "device " << c.device << " server " << c.server);
        exec(QStringLiteral("delete from Planung"));
        exec(QStringLiteral("delete from SyncFortschritt where TabellenName = 'Planung'"));
        service.adminSql("delete from Planung");
        setDeviceVersion(c.device);
        setServerVersion(c.server);
        serverJob(G1, "Server");
        localJob(G2, QStringLiteral("lokal neu"), 1);
        auto t = steps();
        runStep(*t);
        EXPECT_EQ(localCount(QStringLiteral("Planung where MPL_GUID = '%1'").arg(QLatin1String(G1))), c.downloads ? 1 : 0);
        // Upload and cleanup run in every case: the local job reaches the server.
        EXPECT_EQ(serverBetreff(G2), "lokal neu");
        // A device ahead of the server keeps its version: it is never lowered.
        EXPECT_EQ(localInt(QStringLiteral("select INTVALUE from INTERNAL where KEYVALUE = 'SyncVersionPlanung'")),
                  c.downloads ? c.server : c.device);
        EXPECT_EQ(serverInt("select ID_Planung from SyncVersion where Mandant_ID = 1"), c.server);
    }
}

TEST_F(PlanningSyncTest, DeletedOnEitherSide)
{
    setDeviceVersion(5);
    setServerVersion(5);
    // On the server: G1 exists, G2 was deleted there (gone from the key list).
    serverJob(G1, "bleibt");
    localJob(G1, QStringLiteral("bleibt"), 0);
    localJob(G2, QStringLiteral("auf Server geloescht"), 0);
    // On the device: G3 deleted and not yet sent; a locked new job survives the cleanup.
    serverJob(G3, "auf Geraet geloescht");
    localJob(G3, QStringLiteral("auf Geraet geloescht"), 1, 0, 1);
    exec(QStringLiteral("insert into Planung (Mandant_ID, MPL_GUID, MPL_Betreff, gesperrt, Owner) values (1, '{00000000-0000-0000-0000-0000000000C1}', 'NEU', 1, 0)"));
    auto t = steps();
    runStep(*t);

    EXPECT_EQ(localCount(QStringLiteral("Planung where MPL_GUID = '%1'").arg(QLatin1String(G1))), 1);
    EXPECT_EQ(localCount(QStringLiteral("Planung where MPL_GUID = '%1'").arg(QLatin1String(G2))), 0);
    EXPECT_EQ(localCount(QStringLiteral("Planung where MPL_GUID = '%1'").arg(QLatin1String(G3))), 0);
    EXPECT_EQ(serverInt(std::string("select geloescht from Planung where MPL_GUID = '") + G3 + "'"), 1);
    EXPECT_EQ(localCount(QStringLiteral("Planung where MPL_GUID = '{00000000-0000-0000-0000-0000000000C1}'")), 1);
    // A job deleted by cleanup counts as a change of the planning.
    EXPECT_TRUE(t->PlanungGeaendert());
}

TEST_F(PlanningSyncTest, ServerListingNoJobRemovesEveryUnmarkedJobOfTheTenantOnly)
{
    setDeviceVersion(1);
    setServerVersion(1);
    localJob(G1, QStringLiteral("weg"), 0);
    localJob(G2, QStringLiteral("anderer Mandant"), 0, 0, 0, 2);
    auto t = steps();
    runStep(*t);
    EXPECT_EQ(localCount(QStringLiteral("Planung where Mandant_ID = 1")), 0);
    EXPECT_EQ(localCount(QStringLiteral("Planung where Mandant_ID = 2")), 1);
}

TEST_F(PlanningSyncTest, TeamsAreSentWithANewVersionAndTheDeviceListIsEnforced)
{
    setDeviceVersion(3);
    setServerVersion(3);
    // Server: T1 and a team the device deleted (T2) with a member each.
    serverTeam(T1, "Alt", 3);
    serverMember(T1, 101, 3);
    serverTeam(T2, "Geloescht", 3);
    serverMember(T2, 102, 3);
    // Device: T1 renamed (marked) with its member, and a new team the server does not know.
    localTeam(T1, QStringLiteral("Montage Nord"), 1);
    localMember(T1, 101, 1);
    const char* neu = "{00000000-0000-0000-0000-0000000000B3}";
    localTeam(neu, QStringLiteral("Neu"), 1);
    auto t = steps();
    runStep(*t);

    EXPECT_EQ(serverText(std::string("select MTM_Bezeichnung from Planung_Team where MTM_GUID = '") + T1 + "'"), "Montage Nord");
    EXPECT_EQ(serverInt(std::string("select SyncVersion from Planung_Team where MTM_GUID = '") + T1 + "'"), 4);
    EXPECT_EQ(serverCount(std::string("Planung_Team where MTM_GUID = '") + neu + "'"), 1);
    EXPECT_EQ(serverCount(std::string("Planung_Team where MTM_GUID = '") + T2 + "'"), 0);
    EXPECT_EQ(serverCount(std::string("Planung_TeamPersonal where MTP_GUID_Team = '") + T2 + "'"), 0);
    EXPECT_EQ(serverCount(std::string("Planung_TeamPersonal where MTP_GUID_Team = '") + T1 + "'"), 1);
    EXPECT_EQ(serverInt("select ID_Planung from SyncVersion where Mandant_ID = 1"), 4);
    EXPECT_EQ(localCount(QStringLiteral("Planung_Team where Owner = 1")), 0);
    EXPECT_EQ(localCount(QStringLiteral("Planung_TeamPersonal where Owner = 1")), 0);
    // The device's new team survives the cleanup of the same run.
    EXPECT_EQ(localCount(QStringLiteral("Planung_Team where MTM_GUID = '%1'").arg(QLatin1String(neu))), 1);
}

// A team the device changed and has not sent is not replaced by a newer one of the server: the
// device's change goes up with the next version, and the server's members arrive.
TEST_F(PlanningSyncTest, ANewerServerTeamLeavesTheDevicesWaitingChangeAndMembersArrive)
{
    setDeviceVersion(1);
    setServerVersion(4);
    serverTeam(T1, "Server neuer", 4);
    serverMember(T1, 101, 4);
    localTeam(T1, QStringLiteral("Geraet"), 1);
    auto t = steps();
    runStep(*t);
    EXPECT_EQ(localText(QStringLiteral("select MTM_Bezeichnung from Planung_Team where MTM_GUID = '%1'").arg(QLatin1String(T1))), "Geraet");
    EXPECT_EQ(localCount(QStringLiteral("Planung_TeamPersonal where MTP_GUID_Team = '%1' and MTP_LPE_ID = 101").arg(QLatin1String(T1))), 1);
    EXPECT_EQ(serverText(std::string("select MTM_Bezeichnung from Planung_Team where MTM_GUID = '") + T1 + "'"), "Geraet");
    EXPECT_EQ(serverInt(std::string("select SyncVersion from Planung_Team where MTM_GUID = '") + T1 + "'"), 5);
    EXPECT_EQ(localCount(QStringLiteral("Planung_Team where Owner = 1")), 0);
}

TEST_F(PlanningSyncTest, AfterAnIncompleteDownloadTheServerTeamsAreNotCleanedUp)
{
    setDeviceVersion(1);
    setServerVersion(4);
    const char* T3 = "{00000000-0000-0000-0000-0000000000B3}";
    serverTeam(T1, "kommt an", 4);
    serverTeam(T3, "wird lokal abgelehnt", 4);
    // The device refuses to store T3 (as a full disk or a constraint would).
    exec(QStringLiteral("create trigger refuse_t3 before insert on Planung_Team when upper(NEW.MTM_GUID) = '%1' "
                        "begin select raise(abort, 'refused'); end").arg(QLatin1String(T3)));
    auto t = steps();
    runStep(*t);
    EXPECT_EQ(localCount(QStringLiteral("Planung_Team")), 1);
    // The device's version stays, and the server keeps the team the device does not have.
    EXPECT_EQ(localInt(QStringLiteral("select INTVALUE from INTERNAL where KEYVALUE = 'SyncVersionPlanung'")), 1);
    EXPECT_EQ(serverCount(std::string("Planung_Team where MTM_GUID = '") + T3 + "'"), 1);
    // Once the download is complete, the device's list is enforced again.
    exec(QStringLiteral("drop trigger refuse_t3"));
    auto t2 = steps();
    runStep(*t2);
    EXPECT_EQ(localCount(QStringLiteral("Planung_Team")), 2);
    EXPECT_EQ(serverCount(std::string("Planung_Team where MTM_GUID = '") + T3 + "'"), 1);
}

TEST_F(PlanningSyncTest, PermissionsAreACopyUnlessTheServerHasNone)
{
    exec(QStringLiteral("insert into Planung_TeamErlaubnis (Mandant_ID, PTE_UserID, PTE_TeamGuid) values (1, 9, '%1')").arg(QLatin1String(T2)));
    auto t = steps();
    t->LadeTeamErlaubnis();
    EXPECT_EQ(localCount(QStringLiteral("Planung_TeamErlaubnis")), 1); // none on the server: kept

    service.adminSql(std::string("insert into Planung_TeamErlaubnis (Mandant_ID, PTE_UserID, PTE_TeamGuid) values (1, 7, '") + T1 + "')");
    t->LadeTeamErlaubnis();
    EXPECT_EQ(localCount(QStringLiteral("Planung_TeamErlaubnis")), 1);
    EXPECT_EQ(localInt(QStringLiteral("select PTE_UserID from Planung_TeamErlaubnis")), 7);
}

TEST_F(PlanningSyncTest, AFailedJobWriteKeepsItsMarkAndTheJobsThatArrivedAreBooked)
{
    setDeviceVersion(1);
    setServerVersion(1);
    localJob(G1, QStringLiteral("eins"), 1);
    localJob(G2, QStringLiteral("zwei"), 1, 0, 1);
    localJob(G3, QStringLiteral("drei"), 1);
    auto* clock = new FixedClock(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
    Clock::setInstance(clock);
    service.admin("fault", {{"match", "insert into Planung ("}, {"nth", 1}});
    auto t = steps();
    t->FPlanungAktiv = true;
    t->SendePlanung();
    // The first job's write failed: it alone stays marked; the deletion and the third job arrived.
    EXPECT_EQ(localCount(QStringLiteral("Planung where Owner = 1")), 1);
    EXPECT_EQ(localCount(QStringLiteral("Planung where Owner = 1 and MPL_GUID = '%1'").arg(QLatin1String(G1))), 1);
    EXPECT_EQ(localCount(QStringLiteral("Planung where MPL_GUID = '%1'").arg(QLatin1String(G2))), 0);
    EXPECT_EQ(serverBetreff(G3), "drei");
    // The refused job waits for its own pause; then the next run sends it.
    t->SendePlanung();
    EXPECT_EQ(localCount(QStringLiteral("Planung where Owner = 1")), 1);
    clock->advanceMSecs(61000);
    t->SendePlanung();
    EXPECT_EQ(localCount(QStringLiteral("Planung where Owner = 1")), 0);
    EXPECT_EQ(serverBetreff(G1), "eins");
    EXPECT_EQ(serverCount("Planung"), 3);
}

// A planning statement that the server fails or does not answer fails the planning step, which
// then waits and tries again; what was not on the server keeps its mark, so nothing is booked as
// sent that did not arrive, and no part that went wrong passes as done.
TEST_F(PlanningSyncTest, AStatementTheServerFailsFailsTheStepAndKeepsWhatDidNotArrive)
{
    struct Case {
        const char* what;
        const char* match;
        int nth;
        const char* action;
        bool teamStaysMarked;
        bool jobStaysMarked;
    };
    const Case cases[] = {
        {"the server's planning version is not read", "select id_planung from syncversion", 1, "fail", false, false},
        {"the version for the teams is not read", "select id_planung from syncversion", 2, "fail", true, false},
        {"the raised version is not written", "update syncversion set id_planung", 1, "fail", true, false},
        {"the server's team keys do not come", "typ <> 'p_pl'", 1, "fail", false, false},
        {"the job look-up is not answered", "select count(*) as anzahl from planung", 1, "drop", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TDatenAusCloudThread::WartezeitenZuruecksetzen();
        service.adminSql("delete from Planung_Team");
        service.adminSql("delete from Planung");
        exec("delete from Planung_Team");
        exec("delete from Planung");
        setDeviceVersion(3);
        setServerVersion(3);
        localTeam(T1, QStringLiteral("Team"), 1);
        localJob(G1, QStringLiteral("Auftrag"), 1);
        service.admin("fault", {{"match", c.match}, {"nth", c.nth}, {"action", c.action}});
        auto t = steps();
        t->FPlanungAktiv = true;
        EXPECT_FALSE(t->FuehreSchrittAus(TDatenAusCloudThread::SyncSchritt::Planung, [&] { t->SynchronisierePlanung(); }));
        service.admin("faults/clear");
        EXPECT_TRUE(TDatenAusCloudThread::SchrittWartet(1, TDatenAusCloudThread::SyncSchritt::Planung));
        const bool teamMarked = localCount(QStringLiteral("Planung_Team where Owner = 1")) == 1;
        const bool jobMarked = localCount(QStringLiteral("Planung where Owner = 1")) == 1;
        EXPECT_EQ(teamMarked, c.teamStaysMarked);
        EXPECT_EQ(jobMarked, c.jobStaysMarked);
        // Whatever is no longer marked is on the server, at a version other devices download.
        if (!teamMarked) {
            EXPECT_EQ(serverCount(std::string("Planung_Team where MTM_GUID = '") + T1 + "'"), 1);
            EXPECT_GE(serverInt("select ID_Planung from SyncVersion where Mandant_ID = 1"),
                      serverInt(std::string("select SyncVersion from Planung_Team where MTM_GUID = '") + T1 + "'"));
        }
        if (!jobMarked) {
            EXPECT_EQ(serverCount(std::string("Planung where MPL_GUID = '") + G1 + "'"), 1);
        }
    }
}

TEST_F(PlanningSyncTest, AnEditWhileTheUploadRunsStaysMarkedAndGoesNextTime)
{
    setDeviceVersion(1);
    setServerVersion(1);
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString edit;             // the user's statement while the row travels
        QString stillMarked;      // the row that must keep its mark
        std::function<void(TDatenAusCloudThread&)> upload;
        std::function<bool()> serverHasEdit;
    };
    const QString job = QStringLiteral("Planung where MPL_GUID = '%1'").arg(QLatin1String(G1));
    const QString team = QStringLiteral("Planung_Team where MTM_GUID = '%1'").arg(QLatin1String(T1));
    const QString member = QStringLiteral("Planung_TeamPersonal where MTP_GUID_Team = '%1'").arg(QLatin1String(T1));
    const std::vector<Case> cases = {
        {"a job's text", [&] { localJob(G1, QStringLiteral("alt"), 1); },
         QStringLiteral("update Planung set MPL_Betreff = 'neu', MPL_MUTDAT = '2099-01-01 00:00:00.000', Owner = 1"),
         job, [](TDatenAusCloudThread& t) { t.SendePlanung(); }, [&] { return serverBetreff(G1) == "neu"; }},
        {"a job deleted", [&] { localJob(G1, QStringLiteral("alt"), 1); },
         QStringLiteral("update Planung set Owner = 1, geloescht = 1"), job,
         [](TDatenAusCloudThread& t) { t.SendePlanung(); },
         [&] { return serverInt(std::string("select geloescht from Planung where MPL_GUID = '") + G1 + "'") == 1; }},
        {"a team renamed", [&] { localTeam(T1, QStringLiteral("Alt"), 1); },
         QStringLiteral("update Planung_Team set MTM_Bezeichnung = 'Neu', Owner = 1"), team,
         [](TDatenAusCloudThread& t) { t.SendeTeams(); },
         [&] { return serverText(std::string("select MTM_Bezeichnung from Planung_Team where MTM_GUID = '") + T1 + "'") == "Neu"; }},
        {"a member made leader", [&] { localTeam(T1, QStringLiteral("Alt"), 0); localMember(T1, 101, 1); exec("update Planung_TeamPersonal set MTP_Leader = 0"); },
         QStringLiteral("update Planung_TeamPersonal set MTP_Leader = 1, Owner = 1"), member,
         [](TDatenAusCloudThread& t) { t.SendeTeams(); },
         [&] { return serverInt(std::string("select MTP_Leader from Planung_TeamPersonal where MTP_GUID_Team = '") + T1 + "'") == 1; }},
    };
    for (const Case& c : cases) {
        exec("delete from Planung");
        exec("delete from Planung_Team");
        exec("delete from Planung_TeamPersonal");
        service.adminSql("delete from Planung");
        service.adminSql("delete from Planung_Team");
        service.adminSql("delete from Planung_TeamPersonal");
        c.arrange();
        bool once = true;
        EditingThread t(ui.clone(), [&] {
            if (std::exchange(once, false))
                exec(c.edit);
        });
        t.Vorbereiten();
        t.FPlanungAktiv = true;
        c.upload(t);
        EXPECT_EQ(localCount(c.stillMarked + QStringLiteral(" and Owner = 1")), 1) << c.what;
        EXPECT_FALSE(c.serverHasEdit()) << c.what;
        // The next upload brings the edit to the server and books it.
        auto next = steps();
        next->FPlanungAktiv = true;
        c.upload(*next);
        EXPECT_TRUE(c.serverHasEdit()) << c.what;
        EXPECT_EQ(localCount(c.stillMarked + QStringLiteral(" and Owner = 1")), 0) << c.what;
    }
}

TEST_F(PlanningSyncTest, ANewDeviceTeamTheServerDoesNotListYetIsKept)
{
    // The server's key list lacks the device's new team (sent later): the cleanup keeps it
    // because it is still marked.
    localTeam(T1, QStringLiteral("Neu"), 1);
    localMember(T1, 101, 1);
    auto t = steps();
    t->FPlanungAktiv = true;
    t->BereinigePlanung();
    EXPECT_EQ(localCount(QStringLiteral("Planung_Team")), 1);
    EXPECT_EQ(localCount(QStringLiteral("Planung_TeamPersonal")), 1);
}

TEST_F(PlanningSyncTest, AJobOfAnotherTenantOnTheServerIsNotTaken)
{
    setDeviceVersion(1);
    setServerVersion(2);
    serverJob(G1, "fremd", 0, 0, "", 2);
    auto t = steps();
    runStep(*t);
    EXPECT_EQ(localCount(QStringLiteral("Planung")), 0);
}

TEST_F(PlanningSyncTest, AJobWhoseTeamWasDeletedOnTheServerIsKeptWithItsKey)
{
    setDeviceVersion(1);
    setServerVersion(2);
    serverJob(G1, "Team weg", 0, 0, T2);
    auto t = steps();
    runStep(*t);
    EXPECT_EQ(localText(QStringLiteral("select MPL_MTM_GUID from Planung where MPL_GUID = '%1'").arg(QLatin1String(G1))), T2);
}

TEST_F(PlanningSyncTest, AfterADeletionTheServerVersionIsRaisedAndStored)
{
    setDeviceVersion(2);
    setServerVersion(2);
    auto t = steps();
    t->FPlanungAktiv = true;
    t->FPlanungGeloescht = true;
    t->PlanungVersionNachLoeschung();
    EXPECT_EQ(serverInt("select ID_Planung from SyncVersion where Mandant_ID = 1"), 3);
    EXPECT_EQ(localInt(QStringLiteral("select INTVALUE from INTERNAL where KEYVALUE = 'SyncVersionPlanung'")), 3);
    // Never lowered: a lower value leaves the server's.
    t->SetzeServerSyncVersion(1);
    EXPECT_EQ(serverInt("select ID_Planung from SyncVersion where Mandant_ID = 1"), 3);
}

TEST_F(PlanningSyncTest, ATenantWithoutVersionRowGetsOne)
{
    service.adminSql("delete from SyncVersion where Mandant_ID = 1");
    auto t = steps();
    EXPECT_EQ(t->GibOderErstelleServerSyncVersion(), 1);
    EXPECT_EQ(serverInt("select ID_Planung from SyncVersion where Mandant_ID = 1"), 0);
}

TEST_F(PlanningSyncTest, StepSendsOnlyCataloguedStatements)
{
    setDeviceVersion(1);
    setServerVersion(2);
    serverJob(G1, "Server");
    serverTeam(T2, "weg", 2);
    serverMember(T2, 5, 2);
    // A team of an older version that the device no longer has: the clean-up deletes it.
    serverTeam("{00000000-0000-0000-0000-0000000000B3}", "geloescht", 1);
    serverMember("{00000000-0000-0000-0000-0000000000B3}", 6, 1);
    serverJob(G2, "vorhanden");
    localJob(G2, QStringLiteral("lokal"), 1);
    localJob(G3, QStringLiteral("neu"), 1);
    localTeam(T1, QStringLiteral("T"), 1);
    localMember(T1, 101, 1);
    service.adminSql(std::string("insert into Planung_TeamErlaubnis (Mandant_ID, PTE_UserID, PTE_TeamGuid) values (1, 7, '") + T1 + "')");
    service.admin("journal/clear");
    auto t = steps();
    t->FPlanungGeloescht = true;
    runStep(*t);

    const std::set<std::string> sent = sentCataloguedStatements();
    // Every planning statement took part (the version row exists, so it is not created).
    const std::set<std::string> planningSteps = {"GibOderErstelleServerSyncVersion", "SetzeServerSyncVersion", "SendeTeams",
                                                 "BereinigeServerTeams", "BereinigePlanung", "SendePlanung", "LadeTeamErlaubnis"};
    for (const SyncStatements::Entry& e : SyncStatements::All()) {
        const std::string step = e.step;
        if (!planningSteps.count(step) && step.rfind("LadePlanung", 0) != 0)
            continue;
        if (e.sql == QString::fromLatin1(SyncStatements::Planung::VersionAnlegen))
            continue;
        EXPECT_TRUE(sent.count(e.sql.toStdString())) << step << ": " << e.sql.toStdString();
    }
}

TEST_F(PlanningSyncTest, AMemberOrPermissionWhoseNumberDoesNotFitIsRefusedAndTheRestStored)
{
    setDeviceVersion(0);
    setServerVersion(3);
    serverTeam(T1, "Team", 3);
    serverMember(T1, 101, 3);
    service.adminSql(std::string("insert into Planung_TeamPersonal (Mandant_ID, MTP_GUID_Team, MTP_LPE_ID, MTP_Leader, SyncVersion) "
                                 "values (1, '") + T1 + "', 4294967297, 0, 3)");
    service.adminSql(std::string("insert into Planung_TeamPersonal (Mandant_ID, MTP_GUID_Team, MTP_LPE_ID, MTP_Leader, SyncVersion) "
                                 "values (1, '") + T1 + "', 'abc', 0, 3)");
    for (const std::string user : {"7", "4294967303", "9223372036854775807", "'abc'"})
        service.adminSql(std::string("insert into Planung_TeamErlaubnis (Mandant_ID, PTE_UserID, PTE_TeamGuid) values (1, ") + user + ", '" + T1 + "')");
    auto t = steps();
    t->FPlanungAktiv = true;
    t->LadePlanung();
    EXPECT_EQ(localCount(QStringLiteral("Planung_TeamPersonal")), 1);
    EXPECT_EQ(localInt(QStringLiteral("select MTP_LPE_ID from Planung_TeamPersonal")), 101);
    t->LadeTeamErlaubnis();
    EXPECT_EQ(localCount(QStringLiteral("Planung_TeamErlaubnis")), 1);
    EXPECT_EQ(localInt(QStringLiteral("select PTE_UserID from Planung_TeamErlaubnis")), 7);
}

TEST_F(PlanningSyncTest, CleanUpsSkipAServerMemberWhoseNumberDoesNotFitAndKeepTheRest)
{
    // 4294967297 would wrap onto member 1, 'abc' onto member 0.
    serverTeam(T1, "Team", 3);
    serverMember(T1, 101, 3);
    for (const char* lpe : {"4294967297", "'abc'"})
        service.adminSql(std::string("insert into Planung_TeamPersonal (Mandant_ID, MTP_GUID_Team, MTP_LPE_ID, MTP_Leader, SyncVersion) "
                                     "values (1, '") + T1 + "', " + lpe + ", 0, 3)");
    localTeam(T1, QStringLiteral("Team"), 0);
    for (const int lpe : {0, 1, 101})
        localMember(T1, lpe, 0);
    auto t = steps();
    t->FPlanungAktiv = true;
    // The device's clean-up removes its members the server does not list, and only those.
    t->BereinigePlanung();
    EXPECT_EQ(localInt(QStringLiteral("select group_concat(MTP_LPE_ID) from Planung_TeamPersonal")), 101);
}

TEST_F(PlanningSyncTest, AFullResynchronisationWhosePlanningFailsOrWaitsKeepsTheJobsAndTeamsUntilItsPlanningCompletes)
{
    serverTeam(T1, "Team", 1);
    serverMember(T1, 101, 1);
    serverJob(G1, "Server", 0, 0, T1);
    setServerVersion(1);
    service.adminSql("update SyncVersion set dtServer = '2026-02-01 00:00:00.000'");
    steps()->Synchronisiere();
    auto kept = [this] {
        return std::make_tuple(localCount(QStringLiteral("Planung where MPL_GUID = '%1'").arg(QLatin1String(G1))),
                               localCount(QStringLiteral("Planung_Team where MTM_GUID = '%1'").arg(QLatin1String(T1))),
                               localCount(QStringLiteral("Planung_TeamPersonal where MTP_LPE_ID = 101")));
    };
    ASSERT_EQ(kept(), std::make_tuple(1, 1, 1));
    // The server lists a job no device can read: the planning step fails, and then waits.
    service.adminSql("insert into Planung (Mandant_ID, MPL_GUID, MPL_Datum, MPL_Betreff, MPL_Text, MPL_MTM_GUID, Owner, "
                     "geloescht, MPL_Erledigt, FlagGeloescht) values (1, 'kein Schluessel', '2026-03-02 00:00:00.000', "
                     "'kaputt', 'Text', '', 0, 0, 0, 0)");
    for (const char* lauf : {"the planning fails", "the planning waits"}) {
        SCOPED_TRACE(lauf);
        exec(QStringLiteral("delete from SyncFortschritt"));
        auto t = steps();
        t->Synchronisiere();
        ASSERT_TRUE(t->FIstFullsync);
        EXPECT_EQ(statuses().back(), TSyncStatus::SyncUpdateFertig);
        EXPECT_EQ(kept(), std::make_tuple(1, 1, 1));
    }
    // Mended on the server: the next run completes the planning, and what the server no longer
    // has goes then.
    service.adminSql("delete from Planung where MPL_GUID = 'kein Schluessel'");
    service.adminSql("delete from Planung_TeamPersonal");
    TDatenAusCloudThread::WartezeitenZuruecksetzen();
    steps()->Synchronisiere();
    EXPECT_EQ(kept(), std::make_tuple(1, 1, 0));
}

// A download never replaces a row that waits to go up: for each kind of row the device writes and
// the download also stores, the device's change survives a run that brings an older word of the
// server on the same row, and the server ends with the device's change.
TEST_F(PlanningSyncTest, ARowChangedOnTheDeviceAndNotSentIsKeptByTheDownloadAndReachesTheServer)
{
    const char* L = "{00000000-0000-0000-0000-0000000000D1}";
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<std::string()> server;   // the server's state of the row after the run
        std::string deviceChange;
        QString local;                         // the device's state of the row after the run
        QString deviceState;
    };
    const std::vector<Case> cases = {
        {"team link",
         [&] {
             service.adminSql(std::string("insert into Moravel_Team (Mandant_ID, MVT_ZER_ID, MVT_MobileID, MVT_GUID, MVT_Inaktiv, "
                                          "MVT_ERFUSER, Owner, FlagGeloescht) values (1, -3000, -3000, '") + L + "', 0, 'srv', 0, 0)");
             // The group saved again on the device: its record and its ended link wait.
             insertZeit(-3000, -3000);
             exec(QStringLiteral("insert into Moravel_Team (Mandant_ID, MVT_ZER_ID, MVT_MobileID, MVT_GUID, MVT_Inaktiv, MVT_ERFUSER, Owner) "
                                 "values (1, -3000, -3000, '%1', 1, 'demo-mv', 1)").arg(QLatin1String(L)));
         },
         [&] { return serverText(std::string("select case when MVT_Inaktiv then 'beendet' else 'aktiv' end from Moravel_Team where MVT_GUID = '") + L + "'"); },
         "beendet",
         // An ended link leaves the device once the server has it.
         QStringLiteral("select count(*) || '' from Moravel_Team where MVT_Inaktiv = 0"), QStringLiteral("0")},
        {"planning team",
         [&] {
             serverTeam(T1, "Server", 2);
             localTeam(T1, QStringLiteral("Geraet"), 1);
         },
         [&] { return serverText(std::string("select MTM_Bezeichnung from Planung_Team where MTM_GUID = '") + T1 + "'"); }, "Geraet",
         QStringLiteral("select MTM_Bezeichnung || ':' || Owner from Planung_Team"), QStringLiteral("Geraet:0")},
        {"planning member",
         [&] {
             serverTeam(T1, "Team", 2);
             serverMember(T1, 101, 2);
             localTeam(T1, QStringLiteral("Team"), 0);
             localMember(T1, 101, 1);
         },
         [&] { return std::to_string(serverInt(std::string("select MTP_Leader from Planung_TeamPersonal where MTP_GUID_Team = '") + T1 + "'")); },
         "1", QStringLiteral("select MTP_Leader || ':' || Owner from Planung_TeamPersonal"), QStringLiteral("1:0")},
        {"job",
         [&] {
             serverJob(G1, "Server");
             localJob(G1, QStringLiteral("Geraet"), 1);
         },
         [&] { return serverBetreff(G1); }, "Geraet", QStringLiteral("select MPL_Betreff || ':' || Owner from Planung"), QStringLiteral("Geraet:0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* t : {"Z_Erfassung", "Moravel_Team", "Planung", "Planung_Team", "Planung_TeamPersonal"}) {
            exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
            service.adminSql(std::string("delete from ") + t);
        }
        exec(QStringLiteral("delete from SyncFortschritt where TabellenName <> 'Z_ERFASSUNG'"));
        setDeviceVersion(1);
        setServerVersion(2);
        c.arrange();
        auto t = steps();
        t->Synchronisiere();
        EXPECT_EQ(statuses().back(), TSyncStatus::SyncUpdateFertig);
        EXPECT_EQ(c.server(), c.deviceChange);
        EXPECT_EQ(localText(c.local), c.deviceState);
    }
}

// After its own upload the device counts what it sent as known: a team deleted and one renamed
// between two runs stay so through the second run, and reach the server.
TEST_F(PlanningSyncTest, ATeamDeletedOrChangedOnTheDeviceBetweenTwoRunsStaysSoAndReachesTheServer)
{
    setDeviceVersion(3);
    setServerVersion(3);
    localTeam(T1, QStringLiteral("wird geloescht"), 1);
    localMember(T1, 101, 1);
    localTeam(T2, QStringLiteral("alt"), 1);
    auto t = steps();
    runStep(*t);
    ASSERT_EQ(serverCount("Planung_Team"), 2);
    EXPECT_EQ(serverInt("select ID_Planung from SyncVersion where Mandant_ID = 1"), 4);
    EXPECT_EQ(localInt(QStringLiteral("select INTVALUE from INTERNAL where KEYVALUE = 'SyncVersionPlanung'")), 4);

    // In the planner, between the runs.
    exec(QStringLiteral("delete from Planung_Team where MTM_GUID = '%1'").arg(QLatin1String(T1)));
    exec(QStringLiteral("delete from Planung_TeamPersonal where MTP_GUID_Team = '%1'").arg(QLatin1String(T1)));
    exec(QStringLiteral("update Planung_Team set MTM_Bezeichnung = 'neu', Owner = 1 where MTM_GUID = '%1'").arg(QLatin1String(T2)));
    auto t2 = steps();
    runStep(*t2);
    EXPECT_EQ(localCount(QStringLiteral("Planung_Team where MTM_GUID = '%1'").arg(QLatin1String(T1))), 0);
    EXPECT_EQ(localCount(QStringLiteral("Planung_TeamPersonal")), 0);
    EXPECT_EQ(serverCount(std::string("Planung_Team where MTM_GUID = '") + T1 + "'"), 0);
    EXPECT_EQ(serverCount("Planung_TeamPersonal"), 0);
    EXPECT_EQ(localText(QStringLiteral("select MTM_Bezeichnung || ':' || Owner from Planung_Team")), "neu:0");
    EXPECT_EQ(serverText(std::string("select MTM_Bezeichnung from Planung_Team where MTM_GUID = '") + T2 + "'"), "neu");
    EXPECT_EQ(localInt(QStringLiteral("select INTVALUE from INTERNAL where KEYVALUE = 'SyncVersionPlanung'")), 5);
}

// Another device took the version while this one sent its teams under the same number: the
// version is not this device's own upload, so its rows stay marked and go again under the next
// one, and neither device counts the other's rows as its own.
TEST_F(PlanningSyncTest, TeamsSentUnderAVersionAnotherDeviceTookMeanwhileGoAgainUnderTheNext)
{
    setDeviceVersion(3);
    setServerVersion(3);
    localTeam(T1, QStringLiteral("Team"), 1);
    bool once = true;
    EditingThread t(ui.clone(), [&] {
        if (std::exchange(once, false))
            setServerVersion(4);
    });
    t.Vorbereiten();
    t.FPlanungAktiv = true;
    t.SendeTeams();
    EXPECT_EQ(localCount(QStringLiteral("Planung_Team where Owner = 1")), 1);
    EXPECT_EQ(localInt(QStringLiteral("select INTVALUE from INTERNAL where KEYVALUE = 'SyncVersionPlanung'")), 3);

    // The next run downloads the other device's version, keeps its own waiting team, and sends it
    // under a version of its own.
    auto next = steps();
    runStep(*next);
    EXPECT_EQ(localCount(QStringLiteral("Planung_Team where Owner = 1")), 0);
    EXPECT_EQ(serverInt(std::string("select SyncVersion from Planung_Team where MTM_GUID = '") + T1 + "'"), 5);
    EXPECT_EQ(serverInt("select ID_Planung from SyncVersion where Mandant_ID = 1"), 5);
    EXPECT_EQ(localInt(QStringLiteral("select INTVALUE from INTERNAL where KEYVALUE = 'SyncVersionPlanung'")), 5);
}

// A team the server refuses waits alone with its pause, and its members wait with it; the other
// teams and members go.
TEST_F(PlanningSyncTest, TheMembersOfATeamTheServerRefusedWaitWithIt)
{
    setDeviceVersion(3);
    setServerVersion(3);
    auto* clock = new FixedClock(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
    Clock::setInstance(clock);
    localTeam(T1, QStringLiteral("abgelehnt"), 1);
    localMember(T1, 101, 1);
    localTeam(T2, QStringLiteral("geht"), 1);
    localMember(T2, 102, 1);
    service.adminSql(std::string("create trigger ablehnen before insert on Planung_Team when upper(new.MTM_GUID) = '") + T1 +
                     "' begin select raise(abort, 'abgelehnt'); end");
    auto t = steps();
    t->FPlanungAktiv = true;
    t->SendeTeams();
    EXPECT_EQ(serverCount(std::string("Planung_Team where MTM_GUID = '") + T1 + "'"), 0);
    EXPECT_EQ(serverCount(std::string("Planung_TeamPersonal where MTP_GUID_Team = '") + T1 + "'"), 0);
    EXPECT_EQ(serverCount(std::string("Planung_TeamPersonal where MTP_GUID_Team = '") + T2 + "'"), 1);
    EXPECT_EQ(localText(QStringLiteral("select group_concat(MTP_LPE_ID) from Planung_TeamPersonal where Owner = 1")), "101");
    EXPECT_EQ(localText(QStringLiteral("select group_concat(MTM_Bezeichnung) from Planung_Team where Owner = 1")), "abgelehnt");

    // Taken by the server, the team goes after its pause, and its member with it.
    service.adminSql("drop trigger ablehnen");
    t->SendeTeams();
    EXPECT_EQ(serverCount(std::string("Planung_TeamPersonal where MTP_GUID_Team = '") + T1 + "'"), 0);
    clock->advanceMSecs(61000);
    t->SendeTeams();
    EXPECT_EQ(serverCount(std::string("Planung_Team where MTM_GUID = '") + T1 + "'"), 1);
    EXPECT_EQ(serverCount(std::string("Planung_TeamPersonal where MTP_GUID_Team = '") + T1 + "'"), 1);
    EXPECT_EQ(localCount(QStringLiteral("Planung_TeamPersonal where Owner = 1")), 0);
}

// A job the device refuses does not hold the jobs' stamp nor the planning version: with more jobs
// after it than one run takes, each run gets further, a later one completes, what waits goes up,
// and the refused job is asked for again by itself once its pause is over.
TEST_F(PlanningSyncTest, ARefusedJobFollowedByMoreJobsThanARunTakesHoldsNoRunBack)
{
    setDeviceVersion(1);
    setServerVersion(2);
    serverJob(G1, "abgelehnt");
    const int mehr = TDatenAusCloudThread::MaxSyncZeilenProLauf + 50;
    ASSERT_EQ(service.admin("fill", {{"table", "Planung"},
                                     {"count", mehr},
                                     {"first", 1},
                                     {"values", {{"MPL_GUID", "printf('{%08X-0000-4000-8000-0000000000CC}', 1 + n.i)"},
                                                 {"MPL_MTM_GUID", "''"}}}})["rows"]
                  .get<int>(),
              mehr);
    exec(QStringLiteral("create trigger refuse before insert on Planung when upper(NEW.MPL_GUID) = '%1' "
                        "begin select raise(abort, 'refused'); end").arg(QLatin1String(G1)));
    insertZeit(-36000000, -36000000);                    // a record saved on the device meanwhile
    localJob(G2, QStringLiteral("auf dem Geraet"), 1); // and a job
    EXPECT_EQ(runsUntilComplete(4), 2);
    EXPECT_EQ(count(TSyncStatus::SyncUpdateFertig), 1);
    EXPECT_EQ(localCount(QStringLiteral("Planung where MPL_GUID like '%CC}'")), mehr);
    EXPECT_EQ(localCount(QStringLiteral("Planung where MPL_GUID = '%1'").arg(QLatin1String(G1))), 0);
    EXPECT_EQ(keptApart(QStringLiteral("Planung")), 1);
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung where MobileID = -36000000"), 1);
    EXPECT_EQ(localInt("select Owner from Z_ERFASSUNG where MobileID = -36000000"), 0);
    EXPECT_EQ(serverBetreff(G2), "auf dem Geraet");
    EXPECT_EQ(localInt(QStringLiteral("select Owner from Planung where MPL_GUID = '%1'").arg(QLatin1String(G2))), 0);
    // The refused job holds back no other row: the version is the server's.
    EXPECT_EQ(localInt(QStringLiteral("select INTVALUE from INTERNAL where KEYVALUE = 'SyncVersionPlanung'")), 2);

    // Its pause over, the next run asks for it alone, and it is taken once the device can; a
    // change of the device that waits to go up stays and goes up.
    exec(QStringLiteral("drop trigger refuse"));
    for (const bool wartetLokal : {false, true}) {
        SCOPED_TRACE(wartetLokal ? "changed on the device meanwhile" : "taken");
        exec(QStringLiteral("delete from Planung where MPL_GUID = '%1'").arg(QLatin1String(G1)));
        exec(QStringLiteral("insert or replace into SyncFortschritt (Mandant_ID, TabellenName, ZeitStempel) values (1, '%1', '%2')")
                 .arg(TDatenAusCloudThread::ZurueckgestellteZeileName(QStringLiteral("Planung"), QStringLiteral("1:MPL_GUID=%1").arg(QLatin1String(G1))),
                      QString::fromStdString(serverText(std::string("select MUTTimeStamp from Planung where MPL_GUID = '") + G1 + "'"))));
        if (wartetLokal)
            localJob(G1, QStringLiteral("auf dem Geraet geaendert"), 1);
        TDatenAusCloudThread::WartezeitenZuruecksetzen();
        service.admin("journal/clear");
        steps()->Synchronisiere();
        const std::string betreff = wartetLokal ? "auf dem Geraet geaendert" : "abgelehnt";
        EXPECT_EQ(localText(QStringLiteral("select MPL_Betreff from Planung where MPL_GUID = '%1'").arg(QLatin1String(G1))),
                  QString::fromStdString(betreff));
        EXPECT_EQ(serverBetreff(G1), betreff);
        EXPECT_EQ(keptApart(QStringLiteral("Planung")), 0);
        EXPECT_EQ(journalCount("from planung where mandant_id = :mandant_id and muttimestamp = :muttimestamp"), 1);
    }
}

// Wherever a termination request ends a planning download, the jobs' stamp and the planning
// version never pass a row that was not stored: the next complete run brings every server job,
// team and member.
TEST_F(PlanningSyncTest, ARunEndedAtAnyPointOfAPlanningDownloadLosesNoRow)
{
    setServerVersion(2);
    ASSERT_EQ(service.admin("fill", {{"table", "Planung"},
                                     {"count", 250},
                                     {"first", 1},
                                     {"values", {{"MPL_GUID", "printf('{%08X-0000-4000-8000-0000000000CC}', 1 + n.i)"},
                                                 {"MPL_MTM_GUID", "''"}}}})["rows"]
                  .get<int>(),
              250);
    serverJob(G1, "abgelehnt");
    serverTeam(T1, "Team", 2);
    serverMember(T1, 101, 2);
    serverMember(T1, 102, 2);
    const int jobs = serverCount("Planung where Mandant_ID = 1 and Owner = 0 and geloescht = 0");
    for (const char* table : {"Planung", "Planung_Team", "Planung_TeamPersonal", "SyncFortschritt", "INTERNAL"}) {
        for (int n = 1; n <= 12; ++n) {
            SCOPED_TRACE(std::string(table) + " #" + std::to_string(n));
            for (const char* t : {"Planung", "Planung_Team", "Planung_TeamPersonal"})
                exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
            exec(QStringLiteral("delete from SyncFortschritt where TabellenName like 'Planung%'"));
            setDeviceVersion(0);
            TDatenAusCloudThread::WartezeitenZuruecksetzen();
            // G1 is refused in the first run, so a row kept apart takes part.
            exec(QStringLiteral("create trigger refuse before insert on Planung when upper(NEW.MPL_GUID) = '%1' "
                                "begin select raise(abort, 'refused'); end").arg(QLatin1String(G1)));
            int seen = 0;
            {
                // Ended at the n-th local statement of the step that names the table.
                HookThread t(ui.clone(), [&](HookThread& self, const QString& sql) {
                    if (sql.contains(QLatin1String(table), Qt::CaseInsensitive) && ++seen == n)
                        self.Terminate();
                });
                t.Vorbereiten();
                t.FPlanungAktiv = true;
                t.FIFortschritt = t.FIFortschrittSTART = jobs;
                ASSERT_NO_THROW(t.SynchronisierePlanung());
            }
            exec(QStringLiteral("drop trigger refuse"));
            TDatenAusCloudThread::WartezeitenZuruecksetzen();
            runStep(*steps());
            EXPECT_EQ(localCount(QStringLiteral("Planung")), jobs);
            EXPECT_EQ(localCount(QStringLiteral("Planung_Team")), 1);
            EXPECT_EQ(localCount(QStringLiteral("Planung_TeamPersonal")), 2);
            EXPECT_EQ(keptApart(QStringLiteral("Planung")), 0);
            if (seen < n)
                break; // the step names the table no more often
        }
    }
}

// A job kept apart is asked for again only by the planning step: while planning is off or its
// step waits, the check does not count it as work (or every check would start a run for it).
TEST_F(PlanningSyncTest, AJobKeptApartIsWorkOnlyWhileThePlanningStepCanAskForIt)
{
    exec(QStringLiteral("insert into SyncFortschritt (Mandant_ID, TabellenName, ZeitStempel) values (1, '%1', '2026-03-02 08:00:00.000')")
             .arg(TDatenAusCloudThread::ZurueckgestellteZeileName(QStringLiteral("Planung"), QStringLiteral("1:MPL_GUID=%1").arg(QLatin1String(G1)))));
    EXPECT_TRUE(steps(TSyncThreadType::sttCheckUpdate)->DownloadZeilenFaellig());
    exec(QStringLiteral("update INTERNAL set INTVALUE = 0 where KEYVALUE = 'PlanungAktiv'"));
    EXPECT_FALSE(steps(TSyncThreadType::sttCheckUpdate)->DownloadZeilenFaellig());
    exec(QStringLiteral("update INTERNAL set INTVALUE = 1 where KEYVALUE = 'PlanungAktiv'"));
    // The planning step fails (the server's version does not come) and waits.
    service.admin("fault", {{"match", "select id_planung from syncversion"}, {"nth", 1}});
    steps()->Synchronisiere();
    ASSERT_TRUE(TDatenAusCloudThread::SchrittWartet(1, TDatenAusCloudThread::SyncSchritt::Planung));
    EXPECT_FALSE(steps(TSyncThreadType::sttCheckUpdate)->DownloadZeilenFaellig());
}
