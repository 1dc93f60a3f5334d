// The check loop's tests and the run's bookkeeping against the reference remote service.

#include "SyncTestBase.h"

#include "sync/SyncStatements.h"

#include "DbError.h"
#include "InstallSettings.h"

#include <sqlite3.h>

#include <algorithm>

namespace {

class CheckRunTest : public SyncTestBase {
protected:
    void useUnreachableServer()
    {
        IniFile ini;
        ini.setValue("Remote", "Host", "127.0.0.1:1");
        ini.setValue("Remote", "User", RemoteServiceFixture::User);
        ini.setValue("Remote", "Password", RemoteServiceFixture::Password);
        InstallSettings::setForTesting(ini);
    }
};

}

TEST(TextZuDatum, ReadsTheStampByPositionOnly)
{
    const TDateTime d = TDateTime(1.0);
    EXPECT_EQ(TDatenAusCloudThread::TextZuDatum(QStringLiteral("2018-03-05 07:08:09.010"), d).toMSecs(),
              TDateTime::encode(2018, 3, 5, 7, 8, 9, 10).toMSecs());
    EXPECT_EQ(TDatenAusCloudThread::TextZuDatum(QStringLiteral("2018-03-05 07:08:09"), d).value(), 1.0);
    EXPECT_EQ(TDatenAusCloudThread::TextZuDatum(QStringLiteral("2018-02-30 07:08:09.010"), d).value(), 1.0);
    EXPECT_EQ(TDatenAusCloudThread::TextZuDatum(QStringLiteral("abcd-03-05 07:08:09.010"), d).value(), 1.0);
}

TEST_F(CheckRunTest, StaleLocksAreReleasedAfterTwoHoursByTheInjectedClock)
{
    Clock::setInstance(new FixedClock(QDateTime(QDate(2026, 3, 10), QTime(12, 0))));
    insertZeit(-1000, -1000);
    insertZeit(-2000, -2000);
    const TDateTime now = Clock::now();
    exec("update Z_ERFASSUNG set Owner = 0, gesperrt = 1, ZER_MUTDAT = '" + now.addMSecs(-121LL * 60000).toDbText() + "' where ZER_ID = -1000");
    exec("update Z_ERFASSUNG set Owner = 0, gesperrt = 1, ZER_MUTDAT = '" + now.addMSecs(-119LL * 60000).toDbText() + "' where ZER_ID = -2000");
    const QString mutuser = rows("select ZER_MUTUSER from Z_ERFASSUNG where ZER_ID = -1000").front().front().asString();
    // The release runs range by range of row numbers: a row far past the first ranges is found too.
    exec("update Z_ERFASSUNG set rowid = 250000 where ZER_ID = -1000");

    auto t = steps(TSyncThreadType::sttCheckUpdate);
    EXPECT_TRUE(t->ZeitenZuUebertragen());
    EXPECT_EQ(localInt("select gesperrt + komplett * 10 + Owner * 100 from Z_ERFASSUNG where ZER_ID = -1000"), 100);
    EXPECT_EQ(localInt("select gesperrt from Z_ERFASSUNG where ZER_ID = -2000"), 1);
    // The release is bookkeeping: the audit columns stay.
    EXPECT_EQ(rows("select ZER_MUTUSER from Z_ERFASSUNG where ZER_ID = -1000").front().front().asString(), mutuser);

    // Tenant status 2 uploads nothing and releases nothing.
    exec("update Z_ERFASSUNG set gesperrt = 1, Owner = 0 where ZER_ID = -1000");
    EXPECT_FALSE(steps(TSyncThreadType::sttCheckUpdate, 2)->ZeitenZuUebertragen());
    EXPECT_EQ(localInt("select gesperrt from Z_ERFASSUNG where ZER_ID = -1000"), 1);
}

TEST_F(CheckRunTest, TheScansOverAllEntriesGoRangeByRangeAndMissNoRow)
{
    // The check, the purge of old entries and the purge of drafts go through the entries in
    // ranges of row numbers; each finds rows far past the first ranges, and only those it is for.
    Clock::setInstance(new FixedClock(QDateTime(QDate(2026, 3, 10), QTime(12, 0))));
    insertZeit(-1000, -1000);
    exec("update Z_ERFASSUNG set rowid = 250000 where ZER_ID = -1000");
    for (int i = 1; i <= 30; ++i)
        insertZeit(-2000 - i, -2000 - i);
    exec("update Z_ERFASSUNG set Owner = 0, CloudStatus = 2 where ZER_ID <> -1000");
    EXPECT_TRUE(steps(TSyncThreadType::sttCheckUpdate)->ZeitenZuUebertragen());
    exec("update Z_ERFASSUNG set Owner = 0, CloudStatus = 2 where ZER_ID = -1000");
    EXPECT_FALSE(steps(TSyncThreadType::sttCheckUpdate)->ZeitenZuUebertragen());

    // Old: sent (goes), not sent yet (stays), still owned (stays); a draft goes at any age.
    const QString old = Clock::now().addDays(-90).dateOnly().toDbText();
    exec("update Z_ERFASSUNG set ZER_Datum = '" + old + "' where ZER_ID in (-1000, -2001, -2002, -2003)");
    exec("update Z_ERFASSUNG set CloudStatus = 0 where ZER_ID = -2002");
    exec("update Z_ERFASSUNG set Owner = 1 where ZER_ID = -2003");
    exec("update Z_ERFASSUNG set rowid = 260000 where ZER_ID = -2001");
    insertZeit(-3000, -3000);
    exec("update Z_ERFASSUNG set Owner = 0, CloudStatus = 0, rowid = 270000 where ZER_ID = -3000");
    auto t = steps();
    t->LoescheAlteZeiten();
    EXPECT_EQ(localInt("select count(*) from Z_ERFASSUNG where ZER_ID in (-1000, -2001)"), 0);
    EXPECT_EQ(localInt("select count(*) from Z_ERFASSUNG where ZER_ID in (-2002, -2003, -3000)"), 3);
    t->LoescheEntwuerfe();
    EXPECT_EQ(localInt("select count(*) from Z_ERFASSUNG where ZER_ID in (-2002, -3000)"), 0);
    EXPECT_EQ(localInt("select count(*) from Z_ERFASSUNG"), 28);
}

TEST_F(CheckRunTest, AttendanceLocksOlderThanAMinuteAreLifted)
{
    Clock::setInstance(new FixedClock(QDateTime(QDate(2026, 3, 10), QTime(12, 0))));
    insertPraesenz(-1000, -1000);
    insertPraesenz(-2000, -2000);
    const TDateTime now = Clock::now();
    exec("update Z_PRAESENZZEIT set gesperrt = 1, ZPZ_MUTDAT = '" + now.addMSecs(-61000).toDbText() + "' where ZPZ_ID = -1000");
    exec("update Z_PRAESENZZEIT set gesperrt = 1, ZPZ_MUTDAT = '" + now.addMSecs(-59000).toDbText() + "' where ZPZ_ID = -2000");
    steps(TSyncThreadType::sttCheckUpdate)->EntsperrePraesenzzeiten();
    EXPECT_EQ(localInt("select gesperrt from Z_PRAESENZZEIT where ZPZ_ID = -1000"), 0);
    EXPECT_EQ(localInt("select gesperrt from Z_PRAESENZZEIT where ZPZ_ID = -2000"), 1);
}

TEST_F(CheckRunTest, EachTestOfACheckingPassReportsWork)
{
    auto pass = [this] { return steps(TSyncThreadType::sttCheckUpdate)->Pruefdurchgang(); };
    EXPECT_FALSE(pass()); // all in step

    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::function<void()> undo;
    };
    const std::vector<Case> cases = {
        {"server changed", [this] { service.adminSql("update SyncVersion set dtServer = '2026-02-01 00:00:00.000'"); },
         [this] { service.adminSql("update SyncVersion set dtServer = '" + ServerStamp + "'"); }},
        {"restart pending", [this] { exec("update SyncFortschritt set IstNeustart = 1"); },
         [this] { exec("update SyncFortschritt set IstNeustart = 0"); }},
        {"run interrupted", [this] { exec("insert into INTERNAL (KEYVALUE, INTVALUE) values ('BinAmSynchen', 1)"); },
         [this] { exec("delete from INTERNAL where KEYVALUE = 'BinAmSynchen'"); }},
        {"finished entry", [this] { insertZeit(-1000, -1000); }, [this] { exec("delete from Z_ERFASSUNG"); }},
        {"ended team link alone",
         [this] {
             exec("insert into Moravel_TeamZPZ (Mandant_ID, MVT_ZPZ_ID, MVT_MobileID, MVT_GUID, MVT_Inaktiv, MVT_ERFUSER, Owner) "
                  "values (1, -1000, -1000, '{11111111-0000-0000-0000-000000000001}', 1, 'demo-mv', 1)");
         },
         [this] { exec("delete from Moravel_TeamZPZ"); }},
        {"photo", [this] { exec("insert into Moravel_Fotos (Mandant_ID, PIC_ID, PIC_Bild, PIC_BildName, Owner, MobileID, PIC_ZER_ID) "
                                         "values (1, 1, x'FFD8FFE000', 'f.jpg', 1, -5, 0)"); },
         [this] { exec("delete from Moravel_Fotos"); }},
        {"day dump", [this] { exec("insert into INTERNAL (KEYVALUE, TXTVALUE) values ('TagesDumpDatum', '10.03.2026')"); },
         [this] { exec("delete from INTERNAL where KEYVALUE = 'TagesDumpDatum'"); }},
        {"planning deleted",
         [this] {
             exec("insert into INTERNAL (KEYVALUE, INTVALUE) values ('PlanungAktiv', 1)");
             exec("insert into INTERNAL (KEYVALUE, INTVALUE) values ('PlanungsDatenGeloescht', 1)");
         },
         [this] { exec("delete from INTERNAL where KEYVALUE in ('PlanungAktiv', 'PlanungsDatenGeloescht')"); }},
        {"30 days without sync", [this] { exec("update MandantenLogIn set LastSyncDate = '" + Clock::now().addDays(-31).toDbText() + "'"); },
         [this] {
             exec("update MandantenLogIn set LastSyncDate = '" + Clock::now().toDbText() + "', SyncTimeStamp = '" + QString::fromStdString(ServerStamp) + "'");
         }},
    };
    for (const Case& c : cases) {
        c.arrange();
        EXPECT_TRUE(pass()) << c.what;
        c.undo();
        EXPECT_FALSE(pass()) << c.what << " (undone)";
    }
}

TEST_F(CheckRunTest, ThirtyDayRuleResetsTheStoredServerStamp)
{
    exec("update MandantenLogIn set LastSyncDate = '" + Clock::now().addDays(-31).toDbText() + "'");
    EXPECT_TRUE(steps(TSyncThreadType::sttCheckUpdate)->Pruefdurchgang());
    EXPECT_EQ(rows("select SyncTimeStamp from MandantenLogIn").front().front().asString(), QStringLiteral("2000-01-01 00:00:00.000"));
}

TEST_F(CheckRunTest, RecordMissingOnTheServerIsMarkedForUploadAgain)
{
    insertZeit(-1000, -1000);
    insertZeit(-2000, -2000);
    insertZeit(-3000, -3000);
    exec("update Z_ERFASSUNG set Owner = 0, CloudStatus = 1");
    auto server = [&](int mobile, const char* erfuser, int lpe) {
        service.adminSql("insert into Z_Erfassung (Mandant_ID, ZER_ID, MobileID, ZER_LPE, ZER_ERFUSER, ZER_ERFDAT) values (1, "
                         + std::to_string(mobile) + ", " + std::to_string(mobile) + ", " + std::to_string(lpe) + ", '" + erfuser
                         + "', '" + Clock::now().toDbText().toStdString() + "')");
    };
    server(-2000, "demo-mv", 77);  // ours, moved to person 77 meanwhile: present
    server(-3000, "anna-mv", 101); // another device's of the same day: ours is missing
    steps(TSyncThreadType::sttCheckUpdate)->MarkiereFehlendeAufServer();
    EXPECT_EQ(localInt("select Owner from Z_ERFASSUNG where ZER_ID = -1000"), 1);
    EXPECT_EQ(localInt("select Owner from Z_ERFASSUNG where ZER_ID = -2000"), 0);
    EXPECT_EQ(localInt("select Owner from Z_ERFASSUNG where ZER_ID = -3000"), 1);
}

TEST_F(CheckRunTest, RecordsAwaitingTheirIdsAreLookedForInBlocksWithTheirCreationDays)
{
    // 1,200 entries over ten days; the server lacks every seventh, and holds the MobileID of the
    // first one only on another day.
    const int count = 1200;
    exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                        "insert into Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_ERFDAT, Owner, CloudStatus, komplett) "
                        "select 1, -i, -100000 - i, strftime('%Y-%m-%d %H:%M:%f', 'now', '-' || (i % 10) || ' days'), 0, 1, 0 "
                        "from n")
             .arg(count));
    std::string values;
    for (const auto& r : rows("select ZER_ID, MobileID, ZER_ERFDAT from Z_ERFASSUNG where -ZER_ID % 7 <> 0")) {
        const bool first = r[0].asInteger() == -1;
        const std::string erfdat = first ? r[2].asDateTime().addDays(-20).toDbText().toStdString() : r[2].asString().toStdString();
        values += (values.empty() ? "" : ", ") + std::string("(1, ") + std::to_string(r[0].asInteger()) + ", "
            + std::to_string(r[1].asInteger()) + ", '" + erfdat + "')";
    }
    service.adminSql("insert into Z_Erfassung (Mandant_ID, ZER_ID, MobileID, ZER_ERFDAT) values " + values);
    service.admin("journal/clear");

    steps(TSyncThreadType::sttCheckUpdate)->MarkiereFehlendeAufServer();

    EXPECT_EQ(journalCount("from z_erfassung"), (count + SyncStatements::AufServerBlock - 1) / SyncStatements::AufServerBlock);
    EXPECT_EQ(localInt("select count(*) from Z_ERFASSUNG where Owner = 1 and (-ZER_ID % 7 = 0 or ZER_ID = -1)"),
              count / 7 + 1);
    EXPECT_EQ(localInt("select count(*) from Z_ERFASSUNG where Owner = 1"), count / 7 + 1);

    // A block the server refuses marks nothing and is asked again at the next pass.
    exec("update Z_ERFASSUNG set Owner = 0");
    service.admin("fault", {{"match", "from z_erfassung  where mandant_id = :mandant_id and mobileid in"}, {"nth", 1}});
    steps(TSyncThreadType::sttCheckUpdate)->MarkiereFehlendeAufServer();
    const int marked = localInt("select count(*) from Z_ERFASSUNG where Owner = 1");
    EXPECT_GT(marked, 0);
    EXPECT_LT(marked, count / 7 + 1);
    steps(TSyncThreadType::sttCheckUpdate)->MarkiereFehlendeAufServer();
    EXPECT_EQ(localInt("select count(*) from Z_ERFASSUNG where Owner = 1"), count / 7 + 1);
}

TEST_F(CheckRunTest, ImmediateRequestMakesARunningCheckThreadReport)
{
    auto state = TDatenAusCloudThread::CreateCheckUpdatesVerfuegbar(ui.clone(), 4711, QString(), collector(), 0);
    QThread::msleep(1500); // first pass done, nothing found
    EXPECT_FALSE(reported(TSyncStatus::SyncUpdatesVorhanden));
    state->bStarteSyncSofort = true;
    ASSERT_TRUE(spinUntil([&] { return reported(TSyncStatus::SyncUpdatesVorhanden); }, 3000));
    EXPECT_EQ(localInt("select INTVALUE from INTERNAL where KEYVALUE = 'StarteSyncSofort'"), 0);
    EXPECT_TRUE(TDatenAusCloudThread::WarteAufAlleThreads(3000)); // the body ended and freed itself
}

TEST_F(CheckRunTest, SettingTheClockBackDoesNotStopTheChecking)
{
    // The end of summer time: the wall clock goes back an hour between two passes.
    auto* clock = new FixedClock(QDateTime(QDate(2026, 10, 25), QTime(2, 59, 59)));
    Clock::setInstance(clock);
    exec("update MandantenLogIn set LastSyncDate = '" + Clock::now().toDbText() + "'");
    service.admin("journal/clear");
    const std::string passSql = "select dtserver";
    auto state = TDatenAusCloudThread::CreateCheckUpdatesVerfuegbar(ui.clone(), 4711, QString(), collector(), 0);
    ASSERT_TRUE(spinUntil([&] { return journalCount(passSql) >= 1; }));
    const int first = journalCount(passSql);
    clock->set(QDateTime(QDate(2026, 10, 25), QTime(2, 0, 0)));
    clock->advanceMSecs(2000); // two seconds later by the monotonic clock
    EXPECT_TRUE(spinUntil([&] { return journalCount(passSql) > first; }));
    state->Terminate();
    EXPECT_TRUE(TDatenAusCloudThread::WarteAufAlleThreads(5000));
    EXPECT_FALSE(reported(TSyncStatus::SyncUpdatesVorhanden));
}

TEST_F(CheckRunTest, ThreadToldToEndWhileItsReportWaitsForTheWindowEndsWithoutIt)
{
    // The window is busy (here: the test does not deliver events) when the thread reports; then
    // the window tells it to end. The thread must not wait for the window to deliver a report
    // that nobody wants any more, and the report must never arrive after the thread ended.
    exec("insert into INTERNAL (KEYVALUE, INTVALUE) values ('StarteSyncSofort', 1)");
    auto state = TDatenAusCloudThread::CreateCheckUpdatesVerfuegbar(ui.clone(), 4711, QString(), collector(), 0);
    state->bStarteSyncSofort = true;
    // The flag is cleared just before the report.
    QElapsedTimer waited;
    waited.start();
    while (localInt("select INTVALUE from INTERNAL where KEYVALUE = 'StarteSyncSofort'") != 0 && waited.elapsed() < 15000)
        QThread::msleep(10);
    ASSERT_EQ(localInt("select INTVALUE from INTERNAL where KEYVALUE = 'StarteSyncSofort'"), 0);
    state->Terminate();
    EXPECT_TRUE(TDatenAusCloudThread::WarteAufAlleThreads(5000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(reported(TSyncStatus::SyncUpdatesVorhanden));
}

TEST_F(CheckRunTest, TerminatedThreadWaitingForTheNetworkEndsAtOnceWithoutReport)
{
    useUnreachableServer();
    TDatenAusCloudThread::setWarteSchritteForTesting(51);
    auto state = TDatenAusCloudThread::CreateCheckUpdatesVerfuegbar(ui.clone(), 4711, QString(), collector(), 0);
    QThread::msleep(400);
    EXPECT_EQ(TDatenAusCloudThread::LaufendeThreads(), 1);
    QElapsedTimer t;
    t.start();
    state->Terminate();
    EXPECT_TRUE(TDatenAusCloudThread::WarteAufAlleThreads(3000));
    EXPECT_LT(t.elapsed(), 1500);
    QCoreApplication::processEvents();
    EXPECT_TRUE(statuses().empty());
    service.installSettings();
}

TEST_F(CheckRunTest, WrongKeysStopTheRunBeforeAnything)
{
    exec("update MandantenLogIn set Crypto1 = 1, Crypto2 = 2, Crypto3 = 3");
    insertZeit(-1000, -1000);
    steps()->Synchronisiere();
    ASSERT_EQ(statuses().size(), 1u);
    EXPECT_EQ(statuses().front(), TSyncStatus::SyncCryptoError);
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung"), 0);
    EXPECT_EQ(localInt("select Owner from Z_ERFASSUNG where ZER_ID = -1000"), 1);

    // The check value enciphered with the tenant's keys passes.
    const TVerschluesseln keys(1, 2, 3, false);
    service.adminSql("update Mandant set Mandant_CryptoCheck = '" + keys.Verschluesseln(QStringLiteral("Demo Handwerk AG")).toStdString() + "'");
    reports.clear();
    steps()->Synchronisiere();
    EXPECT_EQ(statuses().back(), TSyncStatus::SyncUpdateFertig);
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung"), 1);
}

// A key check whose statement fails ends the run before anything is downloaded or sent; the end
// is reported, so the window checks again.
TEST_F(CheckRunTest, AFailingKeyCheckEndsTheRun)
{
    insertZeit(-1000, -1000);
    service.admin("fault", {{"match", "select  mandant_firma, mandant_cryptocheck from mandant"}, {"nth", 1}});
    steps()->Synchronisiere();
    ASSERT_EQ(statuses().size(), 1u);
    EXPECT_EQ(statuses().front(), TSyncStatus::SyncUpdateFertig);
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung"), 0);
    EXPECT_EQ(localInt("select Owner from Z_ERFASSUNG where ZER_ID = -1000"), 1);
}

// The notice that the synchronisation waits for space is each tenant's own: a step of another
// tenant that goes through meanwhile does not take it down while the first tenant's step waits.
TEST_F(CheckRunTest, TheFullDiskNoticeIsKeptPerTenant)
{
    auto voll = [&] { return valuesOf(TSyncStatus::SyncSpeicherVoll); };
    auto ersterMandant = steps();
    auto zweiterMandant = steps();
    zweiterMandant->FmandantID = 2;
    auto fuerPlatz = [] { throw DbError(SQLITE_FULL, QStringLiteral("database or disk is full")); };
    EXPECT_FALSE(ersterMandant->FuehreSchrittAus(TDatenAusCloudThread::SyncSchritt::Download, fuerPlatz));
    EXPECT_EQ(voll(), std::vector<int>{1});
    EXPECT_TRUE(zweiterMandant->FuehreSchrittAus(TDatenAusCloudThread::SyncSchritt::Upload, [] {}));
    EXPECT_EQ(voll(), std::vector<int>{1});
    EXPECT_TRUE(TDatenAusCloudThread::SchrittWartet(1, TDatenAusCloudThread::SyncSchritt::Download));
    // The first tenant's step goes through again: now the notice goes.
    TDatenAusCloudThread::WartezeitenZuruecksetzen();
    EXPECT_TRUE(ersterMandant->FuehreSchrittAus(TDatenAusCloudThread::SyncSchritt::Download, [] {}));
    EXPECT_EQ(voll(), (std::vector<int>{1, 0}));
}

TEST_F(CheckRunTest, RunWithServerChangesReportsInOrderAndPurgesKeepUnsentRows)
{
    // Without the demo tenant's materials, whose download reports progress of its own.
    service.adminSql("delete from M_MaterialPreise");
    service.adminSql("delete from M_Material");
    service.adminSql("update SyncVersion set dtServer = '2026-02-01 00:00:00.000'");
    insertZeit(-1000, -1000);
    // Old rows: one known to the server, one not yet sent.
    insertZeit(-2000, -2000);
    insertZeit(-3000, -3000, QString(), 1);
    exec("update Z_ERFASSUNG set ZER_Datum = '2020-01-01 00:00:00.000' where ZER_ID in (-2000, -3000)");
    exec("update Z_ERFASSUNG set Owner = 0, CloudStatus = 1 where ZER_ID = -2000");

    auto t = steps();
    t->Synchronisiere();
    const auto s = statuses();
    ASSERT_GE(s.size(), 5u);
    EXPECT_EQ(s[0], TSyncStatus::SyncFortschritt);
    EXPECT_EQ(s[1], TSyncStatus::SyncEinstellungen);
    EXPECT_EQ(s[2], TSyncStatus::SyncZeiten);
    EXPECT_EQ(s[3], TSyncStatus::SyncZeiten);
    EXPECT_EQ(s.back(), TSyncStatus::SyncUpdateFertig);
    EXPECT_EQ(rows("select SyncTimeStamp from MandantenLogIn").front().front().asString(), QStringLiteral("2026-02-01 00:00:00.000"));
    EXPECT_EQ(localInt("select INTVALUE from INTERNAL where KEYVALUE = 'BinAmSynchen'"), 0);
    EXPECT_EQ(localInt("select INTVALUE from INTERNAL where KEYVALUE = 'ServerVersion'"), 25);
    EXPECT_EQ(localInt("select count(*) from Z_ERFASSUNG where ZER_ID = -2000"), 0);
    EXPECT_EQ(localInt("select count(*) from Z_ERFASSUNG where ZER_ID = -3000"), 1);
}

TEST_F(CheckRunTest, FullResynchronisationMarksAndPurgesButKeepsUnsentRecords)
{
    exec("delete from SyncFortschritt");
    exec("insert into Z_KOSTENSTELLE (Mandant_ID, ZKS_Nr, ZKS_Bezeichnung) values (1, 'KS1', 'alt')");
    insertZeit(-1000, -1000);                // waiting for upload: survives, and is sent
    insertZeit(-2000, -2000, QString(), 1);  // known to the server, not delivered again: purged
    exec("update Z_ERFASSUNG set Owner = 0, CloudStatus = 1 where ZER_ID = -2000");
    auto t = steps();
    t->Synchronisiere();
    EXPECT_TRUE(t->FIstFullsync);
    EXPECT_EQ(statuses().back(), TSyncStatus::SyncUpdateFertig);
    // The local cost centre the server does not have is gone; the server's four came down.
    EXPECT_EQ(localInt("select count(*) from Z_KOSTENSTELLE where ZKS_Nr = 'KS1'"), 0);
    EXPECT_EQ(localInt("select count(*) from Z_KOSTENSTELLE where FlagGeloescht = 0"), 4);
    EXPECT_EQ(localInt("select count(*) from Z_ERFASSUNG where ZER_ID = -2000"), 0);
    EXPECT_EQ(localInt("select CloudStatus from Z_ERFASSUNG where ZER_ID = -1000"), 1);
}

TEST_F(CheckRunTest, FullResynchronisationKeepsPhotosNotYetSent)
{
    // No FTP server configured: the photo cannot go in this run and must wait for a later one.
    exec("delete from SyncFortschritt");
    exec("insert into Moravel_Fotos (Mandant_ID, PIC_ID, PIC_Bild, PIC_BildName, Owner, MobileID, PIC_ZER_ID) "
         "values (1, -7, x'FFD8FFE000', 'f.jpg', 1, -7, 0)");
    auto t = steps();
    t->Synchronisiere();
    ASSERT_TRUE(t->FIstFullsync);
    EXPECT_EQ(localInt("select count(*) from Moravel_Fotos where PIC_ID = -7 and Owner = 1 and FlagGeloescht = 0"), 1);
}

TEST_F(CheckRunTest, ThreadSideQueryWaitsWhileTheUiHoldsTheFile)
{
    auto t = steps(TSyncThreadType::sttCheckUpdate);
    t->State()->bSQLiteGesperrt = true;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        t->InternalSchreibeINT(QStringLiteral("Probe"), 7);
        done = true;
    });
    QThread::msleep(300);
    EXPECT_FALSE(done.load());
    EXPECT_FALSE(t->State()->bSQLiteInVerwendung.load());
    t->State()->bSQLiteGesperrt = false;
    worker.join();
    EXPECT_TRUE(done.load());
    // The last query freed: the clone is closed and the flag clear, so the UI can take the file.
    EXPECT_FALSE(t->State()->bSQLiteInVerwendung.load());
    EXPECT_EQ(localInt("select INTVALUE from INTERNAL where KEYVALUE = 'Probe'"), 7);
}

TEST_F(CheckRunTest, ThreadSideQueryInsideAHoldGoesOnWhenTheUiAsksForTheFile)
{
    // The thread holds the file for a group of statements; the window asks for it in between.
    // Waiting for the window with the file held would keep both waiting: the group goes on and
    // the window gets the file when it ends.
    auto t = steps(TSyncThreadType::sttCheckUpdate);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        auto haelt = t->NeueLokaleQuery();
        haelt->setSql(QStringLiteral("select KEYVALUE from INTERNAL"));
        haelt->open();
        t->State()->bSQLiteGesperrt = true;
        auto q = t->NeueLokaleQuery();
        q->setSql(QStringLiteral("INSERT OR REPLACE INTO INTERNAL (KEYVALUE,INTVALUE) VALUES ('Probe', 8)"));
        q->execSql();
        done = true;
    });
    QElapsedTimer waited;
    waited.start();
    while (!done.load() && waited.elapsed() < 8000)
        QThread::msleep(10);
    EXPECT_TRUE(done.load());
    t->State()->bSQLiteGesperrt = false;
    worker.join();
    EXPECT_FALSE(t->State()->bSQLiteInVerwendung.load());
    EXPECT_EQ(localInt("select INTVALUE from INTERNAL where KEYVALUE = 'Probe'"), 8);
}

TEST_F(CheckRunTest, ThreadFlagsTheFileInUseOnlyOnceItHoldsIt)
{
    // A thread started while the window holds the file (before the window could flag it for that
    // thread) waits for the file's lease; the window must not see the file as the thread's then,
    // or its next statement would wait for a thread that waits for the window.
    auto t = steps(TSyncThreadType::sttCheckUpdate);
    ui.exec(QStringLiteral("select count(*) from INTERNAL"));
    ASSERT_TRUE(ui.isOpen());
    std::atomic<bool> done{false};
    std::thread worker([&] {
        t->InternalSchreibeINT(QStringLiteral("Probe"), 9);
        done = true;
    });
    QThread::msleep(300);
    EXPECT_FALSE(done.load());
    EXPECT_FALSE(t->State()->bSQLiteInVerwendung.load());
    ui.releaseFile();
    worker.join();
    EXPECT_TRUE(done.load());
    EXPECT_FALSE(t->State()->bSQLiteInVerwendung.load());
    EXPECT_EQ(localInt("select INTVALUE from INTERNAL where KEYVALUE = 'Probe'"), 9);
}

namespace {

// One step of the run fails every time; the other steps have work.
class FailingStepTest : public CheckRunTest {
protected:
    static constexpr const char* Job = "{00000000-0000-0000-0000-0000000000A1}";
    static constexpr const char* ServerJob = "{00000000-0000-0000-0000-0000000000C1}";

    void SetUp() override
    {
        CheckRunTest::SetUp();
        exec("insert into INTERNAL (KEYVALUE, INTVALUE) values ('PlanungAktiv', 1)");
        // Something changed on the server: the first run downloads.
        service.adminSql("update SyncVersion set dtServer = '2026-02-01 00:00:00.000'");
    }
    // The server lists a planning job whose key no device can read.
    void failPlanning()
    {
        service.adminSql("insert into Planung (Mandant_ID, MPL_GUID, MPL_Datum, MPL_Betreff, MPL_Text, MPL_MTM_GUID, Owner, "
                         "geloescht, MPL_Erledigt, FlagGeloescht) values (1, 'kein Schluessel', '2026-03-02 00:00:00.000', "
                         "'kaputt', 'Text', '', 0, 0, 0, 0)");
    }
    // The time entries' page never comes.
    void failDownload()
    {
        for (int i = 0; i < 30; ++i)
            service.admin("fault", {{"match", "select top (2000) * from z_erfassung"}, {"nth", 1}});
    }
    void localJob(const char* guid)
    {
        exec(QStringLiteral("insert into Planung (Mandant_ID, MPL_GUID, MPL_Datum, MPL_Betreff, MPL_Text, MPL_MTM_GUID, MPL_von, "
                            "MPL_bis, MPL_ERFUSER, MPL_MUTUSER, Owner, gesperrt, geloescht) values (1, '%1', '2026-03-03 00:00:00.000', "
                            "'lokal', 'Lokal', '', '2026-03-03 09:00:00.000', '2026-03-03 11:00:00.000', 'demo', 'demo', 1, 0, 0)")
                 .arg(QLatin1String(guid)));
    }
    bool check() { return steps(TSyncThreadType::sttCheckUpdate)->Pruefdurchgang(); }
    // The injected clock, and runs until the check finds nothing more to do.
    FixedClock* quietOnAnInjectedClock()
    {
        auto* clock = new FixedClock(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
        Clock::setInstance(clock);
        exec("update MandantenLogIn set LastSyncDate = '" + Clock::now().toDbText() + "'");
        for (int i = 0; i < 3 && check(); ++i)
            steps()->Synchronisiere();
        return clock;
    }

    // Check and run threads as the window starts them (a run when work was found, a check after
    // a run), from the first check until four seconds after the first run finished. Then the
    // work of the other steps is on the server: the entry, the planning upload and the day dump.
    void runLikeTheWindow()
    {
        localJob(Job);
        insertZeit(-1000, -1000);
        exec("insert into INTERNAL (KEYVALUE, TXTVALUE) values ('TagesDumpDatum', '"
             + Clock::now().toQDateTime().toString("dd.MM.yyyy") + "')");
        driveLikeTheWindow();

        EXPECT_EQ(serverInt("select count(*) from Z_Erfassung where ZER_ID = -1000"), 1);
        EXPECT_EQ(serverInt(std::string("select count(*) from Planung where MPL_GUID = '") + Job + "'"), 1);
        EXPECT_EQ(serverInt("select count(*) from Dump_Z_Erfassung"), 1);
    }
    void driveLikeTheWindow()
    {
        int finished = 0;
        std::shared_ptr<SyncThreadState> current;
        TNotifyUpdateThread window = [&](TDatenAusCloudThread*, TSyncStatus s, int) {
            if (s == TSyncStatus::SyncUpdatesVorhanden || s == TSyncStatus::SyncRestart) {
                current->Terminate();
                ++runs;
                current = TDatenAusCloudThread::CreateWithSync(ui.clone(), 4711, QString(), 101, window, 0, 1, false,
                                                               QStringLiteral("V 1.52.0"));
            } else if (s == TSyncStatus::SyncUpdateFertig) {
                current->Terminate();
                ++finished;
                ++checks;
                current = TDatenAusCloudThread::CreateCheckUpdatesVerfuegbar(ui.clone(), 4711, QString(), window, 0);
            }
        };
        ++checks;
        current = TDatenAusCloudThread::CreateCheckUpdatesVerfuegbar(ui.clone(), 4711, QString(), window, 0);
        ASSERT_TRUE(spinUntil([&] { return finished >= 1; }));
        spinUntil([] { return false; }, 4000);
        current->Terminate();
        EXPECT_TRUE(TDatenAusCloudThread::WarteAufAlleThreads(15000));
    }

    // A row the server or the device refuses, and how the test sees it.
    struct Refusal {
        const char* what;
        const char* logged;                 // the log line names the row's table
        std::function<void()> refuse;       // makes the refused row and its refusal
        std::function<bool()> tried;        // the row was tried since the journal was cleared
        std::function<bool()> keptAsItWas;  // what was stored before is still there
        std::function<void()> mend;         // from now on it is taken
        std::function<bool()> arrived;
    };
    std::vector<Refusal> refusals()
    {
        static const std::string team = "{00000000-0000-0000-0000-0000000000B1}";
        auto sql = [this](const std::string& s) { service.adminSql(s); };
        auto onServer = [this](const std::string& where) { return serverInt("select count(*) from " + where); };
        return {
            {"a planning team the server refuses", "Planung_Team",
             [=, this] {
                 sql("insert into Planung_Team (Mandant_ID, MTM_GUID, MTM_Bezeichnung, MTM_Farbe, SyncVersion) values (1, '" + team
                     + "', 'Alt', 7, 0)");
                 for (const char* when : {"insert", "update"})
                     sql(std::string("create trigger team_") + when + " before " + when + " on Planung_Team when new.MTM_GUID = '"
                         + team + "' begin select raise(abort, 'abgelehnt'); end");
                 exec(QStringLiteral("insert into Planung_Team (Mandant_ID, MTM_GUID, MTM_Bezeichnung, MTM_Farbe, Owner) "
                                     "values (1, '%1', 'Montage', 7, 1)").arg(QString::fromStdString(team)));
             },
             [this] { return journalCount("into planung_team (") + journalCount("update planung_team set") > 0; },
             [=] { return onServer("Planung_Team where MTM_GUID = '" + team + "'") == 1; },
             [=] {
                 sql("drop trigger team_insert");
                 sql("drop trigger team_update");
             },
             [=] { return onServer("Planung_Team where MTM_Bezeichnung = 'Montage' and MTM_GUID = '" + team + "'") == 1; }},
            {"a planning member the server refuses", "Planung_TeamPersonal",
             [=, this] {
                 sql("insert into Planung_Team (Mandant_ID, MTM_GUID, MTM_Bezeichnung, MTM_Farbe, SyncVersion) values (1, '" + team
                     + "', 'Alt', 7, 0)");
                 sql("insert into Planung_TeamPersonal (Mandant_ID, MTP_GUID_Team, MTP_LPE_ID, MTP_Leader, SyncVersion) values (1, '" + team
                     + "', 102, 0, 0)");
                 for (const char* when : {"insert", "update"})
                     sql(std::string("create trigger member_") + when + " before " + when
                         + " on Planung_TeamPersonal when new.MTP_LPE_ID = 102 begin select raise(abort, 'abgelehnt'); end");
                 exec(QStringLiteral("insert into Planung_Team (Mandant_ID, MTM_GUID, MTM_Bezeichnung, MTM_Farbe, Owner) "
                                     "values (1, '%1', 'Alt', 7, 0)").arg(QString::fromStdString(team)));
                 exec(QStringLiteral("insert into Planung_TeamPersonal (Mandant_ID, MTP_GUID_Team, MTP_LPE_ID, MTP_Leader, Owner) "
                                     "values (1, '%1', 102, 1, 1)").arg(QString::fromStdString(team)));
             },
             [this] { return journalCount("into planung_teampersonal (") + journalCount("update planung_teampersonal set") > 0; },
             [=] { return onServer("Planung_TeamPersonal where MTP_LPE_ID = 102") == 1; },
             [=] {
                 sql("drop trigger member_insert");
                 sql("drop trigger member_update");
             },
             [=] { return onServer("Planung_TeamPersonal where MTP_LPE_ID = 102 and MTP_Leader = 1") == 1; }},
            {"a planning job whose subject holds a NUL", "Planung (Download)",
             [=, this] {
                 exec(QStringLiteral("insert into Planung (Mandant_ID, MPL_GUID, MPL_Datum, MPL_Betreff, MPL_Text, MPL_MTM_GUID, Owner, "
                                     "gesperrt, geloescht) values (1, '%1', '2026-03-02 00:00:00.000', 'alt', 'Text', '', 0, 0, 0)")
                          .arg(QLatin1String(ServerJob)));
                 sql(std::string("insert into Planung (Mandant_ID, MPL_GUID, MPL_Datum, MPL_Betreff, MPL_Text, MPL_MTM_GUID, Owner, "
                                 "geloescht, MPL_Erledigt, FlagGeloescht) values (1, '") + ServerJob
                     + "', '2026-03-02 00:00:00.000', 'a' || char(0) || 'b', 'Text', '', 0, 0, 0, 0)");
                 sql("update SyncVersion set ID_Planung = ID_Planung + 1 where Mandant_ID = 1");
             },
             [this] { return warnings.lines().filter(QStringLiteral("Planung (Download)")).size() > 0; },
             [this] {
                 return localInt(QStringLiteral("select count(*) from Planung where MPL_Betreff = 'alt' and MPL_GUID = '%1'")
                                     .arg(QLatin1String(ServerJob))) == 1;
             },
             [=] { sql(std::string("update Planung set MPL_Betreff = 'ab' where MPL_GUID = '") + ServerJob + "'"); },
             [this] {
                 return localInt(QStringLiteral("select count(*) from Planung where MPL_Betreff = 'ab' and MPL_GUID = '%1'")
                                     .arg(QLatin1String(ServerJob))) == 1;
             }},
            {"a cost centre whose text holds a NUL", "Z_KOSTENSTELLE",
             [=, this] {
                 exec(QStringLiteral("insert into Z_KOSTENSTELLE (Mandant_ID, ZKS_Nr, ZKS_Bezeichnung) values ('1', 'KS9', 'alt')"));
                 sql("insert into Z_KOSTENSTELLE (Mandant_ID, ZKS_Nr, ZKS_Bezeichnung, FlagGeloescht) values (1, 'KS9', 'a' || char(0) || 'b', 0)");
                 sql("insert into Z_KOSTENSTELLE (Mandant_ID, ZKS_Nr, ZKS_Bezeichnung, FlagGeloescht) values (1, 'KS8', 'gut', 0)");
             },
             // The table's pages may come again with other changes; the row itself is not taken up.
             [this] { return warnings.lines().filter(QStringLiteral("Z_KOSTENSTELLE")).size() > 0; },
             [this] {
                 return localInt(QStringLiteral("select count(*) from Z_KOSTENSTELLE where ZKS_Nr = 'KS9' and ZKS_Bezeichnung = 'alt'")) == 1
                     && localInt(QStringLiteral("select count(*) from Z_KOSTENSTELLE where ZKS_Nr = 'KS8'")) == 1;
             },
             [=] { sql("update Z_KOSTENSTELLE set ZKS_Bezeichnung = 'ab' where ZKS_Nr = 'KS9'"); },
             [this] {
                 return localInt(QStringLiteral("select count(*) from Z_KOSTENSTELLE where ZKS_Nr = 'KS9' and ZKS_Bezeichnung = 'ab'")) == 1;
             }},
        };
    }
    int runs = 0;
    int checks = 0;
    WarningLog warnings;
};

}

TEST_F(FailingStepTest, FailingPlanningNeitherRepeatsTheRunNorKeepsTheOtherStepsFromTheirWork)
{
    failPlanning();
    runLikeTheWindow();
    // One run failed at the planning; one more brought back what it sent; then all is quiet.
    EXPECT_LE(runs, 2);
    EXPECT_LE(checks, 3);
    EXPECT_EQ(localInt("select INTVALUE from INTERNAL where KEYVALUE = 'BinAmSynchen'"), 0);
}

TEST_F(FailingStepTest, FailingDownloadNeitherRepeatsTheRunNorKeepsTheUploadsFromTheirWork)
{
    failDownload();
    runLikeTheWindow();
    // What the uploads changed waits with the download.
    EXPECT_LE(runs, 1);
    EXPECT_LE(checks, 2);
    // The next run that downloads continues as after an interrupted one.
    EXPECT_EQ(localInt("select INTVALUE from INTERNAL where KEYVALUE = 'BinAmSynchen'"), 1);
    service.admin("faults/clear");
}

// A key check whose statement the server fails pauses as a failed step does: check and run no
// longer alternate without pause (34 runs in 4 s), and nothing goes up with unchecked keys.
TEST_F(FailingStepTest, AKeyCheckThatFailsEveryTimeWaitsItsPause)
{
    for (int i = 0; i < 100; ++i)
        service.admin("fault", {{"match", "mandant_cryptocheck from mandant"}, {"nth", 1}});
    insertZeit(-1000, -1000);
    driveLikeTheWindow();
    EXPECT_LE(runs, 2);
    EXPECT_LE(checks, 3);
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung where ZER_ID = -1000"), 0);
    EXPECT_EQ(localInt("select Owner from Z_ERFASSUNG where ZER_ID = -1000"), 1);
    EXPECT_EQ(warnings.lines().filter(QStringLiteral("Schritt Schlüsselprüfung von Mandant 1 fehlgeschlagen")).size(), 1)
        << warnings.lines().join('\n').toStdString();
    EXPECT_TRUE(TDatenAusCloudThread::SchrittWartet(1, TDatenAusCloudThread::SyncSchritt::Schluesselpruefung));
}

TEST_F(FailingStepTest, TheStepIsTriedAgainAfterAPauseThatDoublesUpToAnHour)
{
    failPlanning();
    auto* clock = new FixedClock(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
    Clock::setInstance(clock);
    exec("update MandantenLogIn set LastSyncDate = '" + Clock::now().toDbText() + "'");
    ASSERT_TRUE(check());
    steps()->Synchronisiere();
    // While the planning waits, other work still starts a run, and the run leaves the planning out.
    insertZeit(-1000, -1000);
    ASSERT_TRUE(check());
    service.admin("journal/clear");
    steps()->Synchronisiere();
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung where ZER_ID = -1000"), 1);
    EXPECT_EQ(journalCount("from planung"), 0);
    ASSERT_TRUE(check()); // what the upload changed comes back
    steps()->Synchronisiere();
    for (const int pause : {60, 120, 240, 480, 960, 1920, 3600, 3600}) {
        clock->advanceMSecs((pause - 1) * 1000LL);
        EXPECT_FALSE(check()) << "a second before the pause of " << pause << " s is over";
        clock->advanceMSecs(2000);
        EXPECT_TRUE(check()) << "a second after the pause of " << pause << " s";
        steps()->Synchronisiere();
        EXPECT_EQ(statuses().back(), TSyncStatus::SyncUpdateFertig);
    }
    // Mended on the server: the next attempt succeeds, and nothing waits or repeats any more.
    service.adminSql("delete from Planung where MPL_GUID = 'kein Schluessel'");
    localJob("{00000000-0000-0000-0000-0000000000A2}");
    clock->advanceMSecs(3601 * 1000LL);
    ASSERT_TRUE(check());
    steps()->Synchronisiere();
    EXPECT_EQ(localInt("select Owner from Planung where MPL_GUID = '{00000000-0000-0000-0000-0000000000A2}'"), 0);
    // What the run sent comes back once; then nothing is due, now or later.
    EXPECT_TRUE(check());
    steps()->Synchronisiere();
    EXPECT_FALSE(check());
    clock->advanceMSecs(2 * 3600 * 1000LL);
    EXPECT_FALSE(check());
}

TEST_F(FailingStepTest, ARecordTheServerRefusedOnceWaitsItsPauseInsteadOfStartingARunAtEveryCheck)
{
    FixedClock* clock = quietOnAnInjectedClock();
    ASSERT_FALSE(check());
    insertZeit(-1000, -1000);
    service.admin("fault", {{"match", "insert into z_erfassung ("}, {"nth", 1}});
    ASSERT_TRUE(check());
    steps()->Synchronisiere();
    EXPECT_EQ(localInt("select Owner from Z_ERFASSUNG where ZER_ID = -1000"), 1);
    EXPECT_FALSE(check());
    clock->advanceMSecs(61000);
    ASSERT_TRUE(check());
    steps()->Synchronisiere();
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung where ZER_ID = -1000"), 1);
    EXPECT_EQ(localInt("select Owner from Z_ERFASSUNG where ZER_ID = -1000"), 0);
}

TEST_F(FailingStepTest, ARefusedEntryWaitsAloneWhileTheOtherEntriesGoInTheSameRun)
{
    FixedClock* clock = quietOnAnInjectedClock();
    ASSERT_FALSE(check());
    // The server refuses the entry -2000 every time, until the trigger goes.
    service.adminSql("create trigger ablehnen before insert on Z_Erfassung when new.ZER_ID = -2000 "
                     "begin select raise(abort, 'abgelehnt'); end");
    auto onServer = [this](int id) { return serverInt("select count(*) from Z_Erfassung where ZER_ID = " + std::to_string(id)); };
    insertZeit(-1000, -1000);
    insertZeit(-2000, -2000);
    ASSERT_TRUE(check());
    steps()->Synchronisiere();
    EXPECT_EQ(onServer(-1000), 1);
    EXPECT_EQ(onServer(-2000), 0);
    EXPECT_EQ(localInt("select Owner from Z_ERFASSUNG where ZER_ID = -2000"), 1);
    // An entry saved meanwhile goes up in the next run, and the refused one is not asked again.
    insertZeit(-3000, -3000);
    ASSERT_TRUE(check());
    service.admin("journal/clear");
    steps()->Synchronisiere();
    EXPECT_EQ(onServer(-3000), 1);
    EXPECT_EQ(journalCount("insert into z_erfassung"), 1);
    for (int i = 0; i < 3 && check(); ++i)
        steps()->Synchronisiere();
    // The refused entry alone is tried again after its own pause, which doubles.
    for (const int pause : {60, 120, 240}) {
        clock->advanceMSecs((pause - 1) * 1000LL);
        EXPECT_FALSE(check()) << "a second before the pause of " << pause << " s is over";
        clock->advanceMSecs(2000);
        ASSERT_TRUE(check()) << "a second after the pause of " << pause << " s";
        service.admin("journal/clear");
        steps()->Synchronisiere();
        EXPECT_EQ(journalCount("insert into z_erfassung"), 1);
        EXPECT_EQ(onServer(-2000), 0);
    }
    // Meanwhile the other entries' step does not wait: a new one goes at the next check.
    insertZeit(-4000, -4000);
    ASSERT_TRUE(check());
    steps()->Synchronisiere();
    EXPECT_EQ(onServer(-4000), 1);
    // Accepted by the server: the entry goes once its pause is over, and then nothing waits.
    service.adminSql("drop trigger ablehnen");
    clock->advanceMSecs(481 * 1000LL);
    ASSERT_TRUE(check());
    steps()->Synchronisiere();
    EXPECT_EQ(onServer(-2000), 1);
    EXPECT_EQ(localInt("select Owner from Z_ERFASSUNG where ZER_ID = -2000"), 0);
    for (int i = 0; i < 3 && check(); ++i)
        steps()->Synchronisiere();
    clock->advanceMSecs(2 * 3600 * 1000LL);
    EXPECT_FALSE(check());
}

namespace {
class RefusalTest : public FailingStepTest, public ::testing::WithParamInterface<int> {};
}

// A row that cannot go (or come) waits alone with its own growing pause: the next job goes up in
// the following run, the refused row is not tried again before its pause is over, and then it is.
TEST_P(RefusalTest, ARefusedRowWaitsAloneItsOwnPauseWhileTheNextJobGoesUp)
{
    const Refusal c = refusals().at(size_t(GetParam()));
    SCOPED_TRACE(c.what);
    FixedClock* clock = quietOnAnInjectedClock();
    ASSERT_FALSE(check());
    warnings.clear();
    c.refuse();
    ASSERT_TRUE(check());
    steps()->Synchronisiere();
    EXPECT_FALSE(c.arrived());
    EXPECT_TRUE(c.keptAsItWas());
    // The German log line names the row's table and says why and how long it waits.
    EXPECT_EQ(warnings.lines().filter(QLatin1String(c.logged)).filter(QStringLiteral("Sie wartet 60 Sekunden")).size(), 1)
        << warnings.lines().join('\n').toStdString();
    // The next job goes up in the following run; the refused row is not tried meanwhile.
    localJob(Job);
    ASSERT_TRUE(check());
    service.admin("journal/clear");
    warnings.clear();
    steps()->Synchronisiere();
    EXPECT_EQ(serverInt(std::string("select count(*) from Planung where Owner = 1 and MPL_GUID = '") + Job + "'"), 1);
    EXPECT_FALSE(c.tried()) << warnings.lines().join('\n').toStdString();
    for (int i = 0; i < 3 && check(); ++i)
        steps()->Synchronisiere();
    // It is tried again once its pause is over, and the pause doubles.
    for (const int pause : {60, 120}) {
        clock->advanceMSecs((pause - 1) * 1000LL);
        EXPECT_FALSE(check()) << "a second before the pause of " << pause << " s is over";
        clock->advanceMSecs(2000);
        ASSERT_TRUE(check()) << "a second after the pause of " << pause << " s";
        service.admin("journal/clear");
        warnings.clear();
        steps()->Synchronisiere();
        EXPECT_TRUE(c.tried());
        EXPECT_FALSE(c.arrived());
        EXPECT_TRUE(c.keptAsItWas());
    }
    // Taken once it can be, after its pause; then nothing waits any more.
    c.mend();
    clock->advanceMSecs(241 * 1000LL);
    ASSERT_TRUE(check());
    steps()->Synchronisiere();
    EXPECT_TRUE(c.arrived());
    for (int i = 0; i < 3 && check(); ++i)
        steps()->Synchronisiere();
    clock->advanceMSecs(2 * 3600 * 1000LL);
    EXPECT_FALSE(check());
}

INSTANTIATE_TEST_SUITE_P(Rows, RefusalTest, ::testing::Range(0, 4));

TEST_F(FailingStepTest, ADeletionInThePlannerIsAnnouncedByTheRunWhosePlanningGoesThrough)
{
    auto version = [this] { return serverInt("select ID_Planung from SyncVersion where Mandant_ID = 1"); };
    auto angefragt = [this] { return localInt("select INTVALUE from INTERNAL where KEYVALUE = 'PlanungsDatenGeloescht'"); };
    const int vorher = version();
    failPlanning();
    steps()->Synchronisiere();
    // Asked for while the planning step waits: the runs keep the request until the step runs.
    exec("insert or replace into INTERNAL (KEYVALUE, INTVALUE) values ('PlanungsDatenGeloescht', 1)");
    steps()->Synchronisiere();
    EXPECT_EQ(angefragt(), 1);
    EXPECT_EQ(version(), vorher);
    service.adminSql("delete from Planung where MPL_GUID = 'kein Schluessel'");
    TDatenAusCloudThread::WartezeitenZuruecksetzen();
    ASSERT_TRUE(check());
    EXPECT_EQ(angefragt(), 1);
    steps()->Synchronisiere();
    EXPECT_EQ(angefragt(), 0);
    EXPECT_GT(version(), vorher);
}

// A check that fails at every pass (here: the team links cannot be counted) writes its failure to
// the log once when it starts and once when it ends, not a line per poll.
TEST_F(CheckRunTest, AFailureThatRepeatsAtEveryPassIsWrittenWhenItStartsAndWhenItEnds)
{
    auto pass = [this] { return steps(TSyncThreadType::sttCheckUpdate)->Pruefdurchgang(); };
    EXPECT_FALSE(pass());
    const auto zeilen = [](const WarningLog& log, const QString& teil) {
        return std::count_if(log.lines().begin(), log.lines().end(), [&](const QString& l) { return l.contains(teil); });
    };
    WarningLog log;
    exec("alter table Moravel_TeamZPZ rename to Moravel_TeamZPZ_weg");
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(pass());
    EXPECT_EQ(zeilen(log, "Synchronisationsprüfung: wartende Teamverknüpfungen zählen (Moravel_TeamZPZ) fehlgeschlagen"), 1) << log.lines().join("\n").toStdString();
    EXPECT_EQ(log.lines().size(), 1) << log.lines().join("\n").toStdString();
    exec("alter table Moravel_TeamZPZ_weg rename to Moravel_TeamZPZ");
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE(pass());
    EXPECT_EQ(zeilen(log, "Synchronisationsprüfung: wartende Teamverknüpfungen zählen (Moravel_TeamZPZ) gelingt wieder."), 1) << log.lines().join("\n").toStdString();
    EXPECT_EQ(log.lines().size(), 2) << log.lines().join("\n").toStdString();
}
