// The upload steps against the reference remote service: what reaches the server, what the local
// markers say afterwards, and what happens when the server or the user interferes.

#include "SyncTestBase.h"

#include "InstallSettings.h"

namespace {

class UploadTest : public SyncTestBase {};

}

// Runs the whole path with real threads: a check thread must first report SyncUpdatesVorhanden,
// and only then is a sync thread started that uploads the entry. The last argument given to
// CreateWithSync is the text the server is expected to store in AppVersion.
TEST_F(UploadTest, RoadOfOneRequestFromSavedEntryToTheServer)
{
    // Seeds one finished local entry, passing -36000000 for both ids; the server checks below find
    // it under ZER_ID as well as MobileID.
    insertZeit(-36000000, -36000000);
    // The check thread finds the finished entry ...
    auto check = TDatenAusCloudThread::CreateCheckUpdatesVerfuegbar(ui.clone(), 4711, QString(), collector(), 0);
    // ASSERT ends the test here if the check thread never reports that updates exist, because the
    // upload that follows would then prove nothing.
    ASSERT_TRUE(spinUntil([&] { return reported(TSyncStatus::SyncUpdatesVorhanden); }));
    // The check thread has done its part once it has reported, so it is terminated before the sync
    // thread starts.
    check->Terminate();
    // ... and the sync thread uploads it.
    auto sync = TDatenAusCloudThread::CreateWithSync(ui.clone(), 4711, QString(), 101, collector(), 0, 1, false,
                                                     QStringLiteral("V 1.52.0"));
    ASSERT_TRUE(spinUntil([&] { return reported(TSyncStatus::SyncUpdateFertig); }));
    // Besides the final SyncUpdateFertig, the run must have passed the SyncZeiten stage and must
    // not have reported a crypto error.
    EXPECT_TRUE(reported(TSyncStatus::SyncZeiten));
    EXPECT_FALSE(reported(TSyncStatus::SyncCryptoError));
    // Every thread has to finish within the 5000 limit before the databases are read, so no thread
    // is still writing while the assertions run.
    ASSERT_TRUE(TDatenAusCloudThread::WarteAufAlleThreads(5000));

    // Owner 0 with CloudStatus 1 is how a row looks once it is booked as sent; the later tests
    // treat Owner 1 with CloudStatus 0 as still waiting.
    EXPECT_EQ(localInt("select Owner from Z_ERFASSUNG where ZER_ID = -36000000"), 0);
    EXPECT_EQ(localInt("select CloudStatus from Z_ERFASSUNG where ZER_ID = -36000000"), 1);
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung where Mandant_ID = 1 and ZER_ID = -36000000 and MobileID = -36000000"), 1);
    EXPECT_EQ(serverText("select AppVersion from Z_Erfassung where ZER_ID = -36000000"), "V 1.52.0");
    EXPECT_EQ(serverText("select ZER_Text from Z_Erfassung where ZER_ID = -36000000"), "Montage");
    // The journal holds the statements the service ran; at least one update of syncversion's
    // dtclients column tells the server that clients changed data.
    EXPECT_GE(journalCount("update syncversion  set dtclients"), 1);
}

// One run of both upload steps over rows that differ only in the keys that decide whether and how
// they are sent. Each inline comment names the outcome the assertions below expect.
TEST_F(UploadTest, SelectionKeysAndDeletedRows)
{
    insertZeit(-1000, -1000);                                     // new: inserted by MobileID
    insertZeit(-2000, -2000, QString(), 9);                       // material article without cost type: sent
    insertZeit(-3000, -3000, QString(), 1);                       // no cost type, type 1: never sent
    insertZeit(-4000, -4000, QStringLiteral("KA1"), 1, 1, QStringLiteral("weg"), 1); // deleted on the device
    insertZeit(555, 77);                                          // known id, positive MobileID
    // The server already has row 555 with MobileID 0 and the text 'alt'. The upload has to
    // overwrite that row rather than add one: the count stays at one and the text becomes the
    // local 'Montage'.
    service.adminSql("insert into Z_Erfassung (Mandant_ID, ZER_ID, MobileID, ZER_Text) values (1, 555, 0, 'alt')");
    insertPraesenz(-5000, -5000, 0, 0);                           // unchanged but never sent: sent
    // Makes the text 5000 characters long; the server ends up with only 4000 of them.
    exec("update Z_ERFASSUNG set ZER_Text = '" + QString(5000, QLatin1Char('x')) + "' where ZER_ID = -1000");

    // The steps are called directly on a step object, with no thread running, and presence times
    // go first.
    auto t = steps();
    t->SendePraesenzzeiten();
    t->SendeZeiten();

    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung where ZER_ID = -1000 and MobileID = -1000"), 1);
    EXPECT_EQ(serverInt("select length(ZER_Text) from Z_Erfassung where ZER_ID = -1000"), 4000);
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung where ZER_ID = -2000"), 1);
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung where ZER_ID = -3000"), 0);
    // A row deleted on the device reaches the server as a row flagged geloescht = 1, and only
    // after that is it removed from the local table.
    EXPECT_EQ(serverInt("select geloescht from Z_Erfassung where ZER_ID = -4000"), 1);
    EXPECT_EQ(localInt("select count(*) from Z_ERFASSUNG where ZER_ID = -4000"), 0);
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung where ZER_ID = 555"), 1);
    EXPECT_EQ(serverText("select ZER_Text from Z_Erfassung where ZER_ID = 555"), "Montage");
    EXPECT_EQ(serverInt("select count(*) from Z_PRAESENZZEIT where ZPZ_ID = -5000"), 1);
    // The skipped type-1 row keeps Owner 1. It is not booked as sent, even though it will never
    // go.
    EXPECT_EQ(localInt("select Owner from Z_ERFASSUNG where ZER_ID = -3000"), 1);
    EXPECT_EQ(localInt("select CloudStatus from Z_PRAESENZZEIT where ZPZ_ID = -5000"), 1);
}

TEST_F(UploadTest, SameMobileIdOfAnotherDayIsANewRecord)
{
    // Yesterday's record with the same time of day is on the server already.
    const TDateTime yesterday = Clock::now().addDays(-1);
    // Seeds a server row from yesterday with the same ZER_ID and MobileID and the text 'gestern'.
    // Because the day differs, the upload has to add a second row instead of overwriting this one.
    service.adminSql("insert into Z_Erfassung (Mandant_ID, ZER_ID, MobileID, ZER_Text, ZER_ERFDAT) values (1, -1000, -1000, 'gestern', '"
                     + yesterday.toDbText().toStdString() + "')");
    insertZeit(-1000, -1000);
    steps()->SendeZeiten();
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung where MobileID = -1000"), 2);
    EXPECT_EQ(serverText("select ZER_Text from Z_Erfassung where MobileID = -1000 and ZER_Text <> 'Montage'"), "gestern");
}

TEST_F(UploadTest, SameMobileIdAndDayOfAnotherPersonIsANewRecord)
{
    // Another device recorded for person 77 at the same millisecond of the same day.
    const TDateTime now = Clock::now();
    // Seeds the same kind of row in both tables for person 77. zer picks the Z_Erfassung column
    // names, and the other table gets the matching ZPZ_ names in the same slots.
    for (const char* table : {"Z_Erfassung", "Z_PRAESENZZEIT"}) {
        const bool zer = QLatin1String(table) == QLatin1String("Z_Erfassung");
        service.adminSql(QStringLiteral("insert into %1 (Mandant_ID, %2, MobileID, %3, %4) values (1, -1000, -1000, 77, '%5')")
                             .arg(table, zer ? "ZER_ID" : "ZPZ_ID", zer ? "ZER_LPE" : "ZPZ_LPE_ID", zer ? "ZER_ERFDAT" : "ZPZ_ERFDAT",
                                  now.toDbText())
                             .toStdString());
    }
    insertZeit(-1000, -1000);
    insertPraesenz(-1000, -1000);
    auto t = steps();
    t->SendePraesenzzeiten();
    t->SendeZeiten();
    // Each person keeps a row of their own.
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung where MobileID = -1000 and ZER_LPE = 77 and coalesce(ZER_Text, '') = ''"), 1);
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung where MobileID = -1000 and ZER_LPE = 101"), 1);
    EXPECT_EQ(serverInt("select count(*) from Z_PRAESENZZEIT where MobileID = -1000 and ZPZ_LPE_ID = 77"), 1);
    EXPECT_EQ(serverInt("select count(*) from Z_PRAESENZZEIT where MobileID = -1000 and ZPZ_LPE_ID = 101"), 1);
}

TEST_F(UploadTest, EntryMovedToAnotherPersonBeforeTheServerNumberedItStaysOneRow)
{
    insertZeit(-1000, -1000);
    steps()->SendeZeiten();
    // The leader's save moves the entry to person 77 (the audit columns stay) and marks it again.
    exec("update Z_ERFASSUNG set ZER_LPE = 77, ZER_Text = 'umgebucht', Owner = 1 where ZER_ID = -1000");
    steps()->SendeZeiten();
    // Still one server row: the second upload finds the row it sent before even though the person
    // changed, unlike the case of a foreign person's row seeded on the server.
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung where MobileID = -1000"), 1);
    EXPECT_EQ(serverInt("select ZER_LPE from Z_Erfassung where MobileID = -1000 and ZER_Text = 'umgebucht'"), 77);
    EXPECT_EQ(localInt("select Owner from Z_ERFASSUNG where ZER_ID = -1000"), 0);
}

TEST_F(UploadTest, RowWithoutChangeDateIsBookedAsSent)
{
    insertZeit(-1000, -1000);
    insertPraesenz(-2000, -2000);
    // With no change date on either table, the rows still have to be sent and then booked.
    exec("update Z_ERFASSUNG set ZER_MUTDAT = NULL");
    exec("update Z_PRAESENZZEIT set ZPZ_MUTDAT = NULL");
    auto t = steps();
    t->SendePraesenzzeiten();
    t->SendeZeiten();
    // Owner * 10 + CloudStatus packs both markers into one number. 1 means Owner 0 and CloudStatus
    // 1, which is sent; a row still waiting would give 10.
    EXPECT_EQ(localInt("select Owner * 10 + CloudStatus from Z_ERFASSUNG where ZER_ID = -1000"), 1);
    EXPECT_EQ(localInt("select Owner * 10 + CloudStatus from Z_PRAESENZZEIT where ZPZ_ID = -2000"), 1);
    // The next run has nothing to send.
    const int geschrieben = journalCount("insert into z_");
    t->SendePraesenzzeiten();
    t->SendeZeiten();
    EXPECT_EQ(journalCount("insert into z_"), geschrieben);
    EXPECT_EQ(journalCount("update z_"), 0);
}

TEST_F(UploadTest, ChangeDuringUploadKeepsTheRowMarked)
{
    insertZeit(-1000, -1000);
    // EditingThread runs the given action while SendeZeiten works. Here the action changes the
    // text and sets a change date far later than the one that was read.
    EditingThread t(ui.clone(), [this] {
        exec("update Z_ERFASSUNG set ZER_Text = 'geändert', ZER_MUTDAT = '2099-01-01 00:00:00.000' where ZER_ID = -1000");
    });
    // Vorbereiten has to run before the step, as the other EditingThread tests also do.
    t.Vorbereiten();
    t.SendeZeiten();
    // The row changed after it was read, so its markers stay at Owner 1 and CloudStatus 0 and the
    // change is not lost.
    EXPECT_EQ(localInt("select Owner from Z_ERFASSUNG where ZER_ID = -1000"), 1);
    EXPECT_EQ(localInt("select CloudStatus from Z_ERFASSUNG where ZER_ID = -1000"), 0);

    // The next run sends the change as an update of the same server row.
    steps()->SendeZeiten();
    // The follow-up run updates the same server row: there is still one row, and it now carries
    // the changed text.
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung where MobileID = -1000"), 1);
    EXPECT_EQ(serverText("select ZER_Text from Z_Erfassung where MobileID = -1000"), "geändert");
    EXPECT_EQ(localInt("select Owner from Z_ERFASSUNG where ZER_ID = -1000"), 0);
}

TEST_F(UploadTest, TerminationAfterARowKeepsItsBookkeepingAndLeavesTheRestUntouched)
{
    for (int id : {-1000, -2000, -3000})
        insertZeit(id, id);
    // self is assigned after construction because the action must call Terminate on the very
    // thread that runs it. It is captured by reference so the lambda sees the later assignment.
    TDatenAusCloudThread* self = nullptr;
    EditingThread t(ui.clone(), [&self] { self->Terminate(); });
    self = &t;
    t.Vorbereiten();
    t.SendeZeiten();
    // The row the server took is marked sent; the others were neither sent nor changed.
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung where MobileID in (-1000, -2000, -3000)"), 1);
    EXPECT_EQ(localInt("select count(*) from Z_ERFASSUNG where Owner = 0 and CloudStatus = 1"), 1);
    EXPECT_EQ(localInt("select count(*) from Z_ERFASSUNG where Owner = 1 and CloudStatus = 0"), 2);
}

TEST_F(UploadTest, RowLockedInTheEditorIsNotSent)
{
    insertZeit(-1000, -1000);
    // gesperrt = 1 keeps the row from being sent, and its Owner marker stays at 1.
    exec("update Z_ERFASSUNG set gesperrt = 1 where ZER_ID = -1000");
    steps()->SendeZeiten();
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung where MobileID = -1000"), 0);
    EXPECT_EQ(localInt("select Owner from Z_ERFASSUNG where ZER_ID = -1000"), 1);
}

TEST_F(UploadTest, FailingRemoteWriteKeepsMarkersAndALaterRunFinishes)
{
    // The fixed clock moves only when advanceMSecs is called, which makes the wait after a refused
    // write testable.
    auto* clock = new FixedClock(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
    Clock::setInstance(clock);
    insertZeit(-1000, -1000);
    // The service answers statements matching an insert into z_erfassung with status 500.
    service.admin("fault", {{"match", "insert into z_erfassung"}, {"action", "fail"}, {"status", 500}});
    steps()->SendeZeiten();
    EXPECT_EQ(localInt("select Owner from Z_ERFASSUNG where ZER_ID = -1000"), 1);
    EXPECT_EQ(localInt("select CloudStatus from Z_ERFASSUNG where ZER_ID = -1000"), 0);
    EXPECT_EQ(journalCount("update syncversion"), 0); // nothing was sent: no client change reported

    // The refused row waits for its own pause; the first run after it finishes.
    steps()->SendeZeiten();
    // The run right after the failure still leaves the server without the row.
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung where MobileID = -1000"), 0);
    // 61000 ms moves the clock past the refused row's pause, so the next run sends it.
    clock->advanceMSecs(61000);
    steps()->SendeZeiten();
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung where MobileID = -1000"), 1);
    EXPECT_EQ(localInt("select Owner from Z_ERFASSUNG where ZER_ID = -1000"), 0);
}

TEST_F(UploadTest, ConnectionDroppedAfterTheServerWroteSendsNoSecondCopy)
{
    insertZeit(-1000, -1000);
    // The drop happens after the insert, so the server holds the row while the device never gets
    // an answer.
    service.admin("fault", {{"match", "insert into z_erfassung"}, {"action", "drop"}, {"when", "after"}});
    steps()->SendeZeiten();
    // With no answer, the row stays marked.
    EXPECT_EQ(localInt("select Owner from Z_ERFASSUNG where ZER_ID = -1000"), 1);

    steps()->SendeZeiten();
    // The second run must find the server's copy and only book the row as sent: one server row and
    // CloudStatus 1, not a duplicate.
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung where MobileID = -1000"), 1);
    EXPECT_EQ(localInt("select CloudStatus from Z_ERFASSUNG where ZER_ID = -1000"), 1);
}

TEST_F(UploadTest, ConnectionDroppedInALookupEndsTheRunWithItsReport)
{
    insertZeit(-1000, -1000);
    insertZeit(-2000, -2000);
    // With nth 2, only the second matching look-up loses its connection, so one row's look-up
    // succeeds and the other's fails. The match text has to equal the client's statement, double
    // space included.
    service.admin("fault", {{"match", "select count(*) as anzahl from  z_erfassung"}, {"action", "drop"}, {"nth", 2}});
    auto t = steps();
    t->Synchronisiere();
    // Even when the connection drops, the full run ends with its closing SyncUpdateFertig report.
    EXPECT_EQ(statuses().back(), TSyncStatus::SyncUpdateFertig);
    // One row went, the other waits with its markers.
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung where MobileID in (-1000, -2000)"), 1);
    EXPECT_EQ(localInt("select sum(Owner) from Z_ERFASSUNG"), 1);
    // A plain later run sends the waiting row and clears the last marker.
    steps()->SendeZeiten();
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung where MobileID in (-1000, -2000)"), 2);
    EXPECT_EQ(localInt("select sum(Owner) from Z_ERFASSUNG"), 0);
}

// A look-up the server refuses is its record's alone: that record waits its pause, the next one goes.
TEST_F(UploadTest, ALookupTheServerRefusesMakesItsRecordWaitAlone)
{
    insertZeit(-1000, -1000);
    insertZeit(-2000, -2000);
    service.admin("fault", {{"match", "select count(*) as anzahl from  z_erfassung"}, {"action", "fail"}, {"status", 500}});
    auto t = steps();
    // The Upload step still counts as carried out. Only the record whose look-up was refused
    // waits; the other is sent.
    EXPECT_TRUE(t->FuehreSchrittAus(TDatenAusCloudThread::SyncSchritt::Upload, [&] { t->SendeZeiten(); }));
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung where MobileID in (-1000, -2000)"), 1);
    EXPECT_EQ(localInt("select sum(Owner) from Z_ERFASSUNG"), 1);
}

TEST_F(UploadTest, RowsAreEncipheredWithTheirOwnTenantsKeysOrWait)
{
    // Gives every existing login row the key triple 1234, 5678, 999.
    exec("update MandantenLogIn set Crypto1 = 1234, Crypto2 = 5678, Crypto3 = 999");
    // Adds a login for tenant 2 with keys of its own, so rows of tenant 2 must be enciphered with
    // those keys and not with tenant 1's.
    exec("insert into MandantenLogIn (FirmaPin, UserKurz, MandantID, Crypto1, Crypto2, Crypto3) values (815, 'x', 2, 11, 22, 33)");
    insertZeit(-1000, -1000);
    insertZeit(-2000, -2000, QStringLiteral("KA1"), 1, 2);
    insertZeit(-3000, -3000, QStringLiteral("KA1"), 1, 3); // tenant 3: keys unknown on this device
    steps()->SendeZeiten();

    // The expected texts come from TVerschluesseln built with the same key triples, so the test
    // compares against the client's own encryption instead of fixed strings.
    const TVerschluesseln own(1234, 5678, 999, false);
    const TVerschluesseln other(11, 22, 33, false);
    EXPECT_EQ(QString::fromStdString(serverText("select ZER_Text from Z_Erfassung where ZER_ID = -1000")),
              own.Verschluesseln(QStringLiteral("Montage")));
    EXPECT_EQ(QString::fromStdString(serverText("select ZER_ZKA from Z_Erfassung where ZER_ID = -2000 and Mandant_ID = 2")),
              other.Verschluesseln(QStringLiteral("KA1")));
    // No login holds tenant 3's keys, so its row is neither sent nor booked and stays marked.
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung where ZER_ID = -3000"), 0);
    EXPECT_EQ(localInt("select Owner from Z_ERFASSUNG where ZER_ID = -3000"), 1);
}

TEST_F(UploadTest, TeamLinksAreMarkedSentOrStayMarkedWhenTheServerFails)
{
    exec("insert into Moravel_Team (Mandant_ID, MVT_ZER_ID, MVT_MobileID, MVT_GUID, MVT_Inaktiv, MVT_ERFUSER, MVT_MUTUSER, Owner) "
         "values (1, -1000, -1000, '{11111111-0000-0000-0000-000000000001}', 0, 'demo-mv', 'demo-mv', 1), "
         "(1, -2000, -2000, '{11111111-0000-0000-0000-000000000002}', 1, 'demo-mv', 'demo-mv', 1), "
         "(1, -3000, -3000, '{11111111-0000-0000-0000-000000000003}', 1, 'demo-mv', 'demo-mv', 1)");
    // The third matching insert into moravel_team fails; as the expectations show, that is the
    // write of the -3000 link.
    service.admin("fault", {{"match", "insert into moravel_team"}, {"action", "fail"}, {"nth", 3}});
    steps()->SendeTeamZER();
    // Once sent, an active link stays on the device with Owner 0, while an inactive one is removed
    // locally.
    EXPECT_EQ(localInt("select Owner from Moravel_Team where MVT_GUID = '{11111111-0000-0000-0000-000000000001}'"), 0);
    EXPECT_EQ(localInt("select count(*) from Moravel_Team where MVT_GUID = '{11111111-0000-0000-0000-000000000002}'"), 0);
    // The inactive link whose write failed stays on the device, marked for the next run.
    EXPECT_EQ(localInt("select Owner from Moravel_Team where MVT_GUID = '{11111111-0000-0000-0000-000000000003}'"), 1);
    EXPECT_EQ(serverInt("select count(*) from Moravel_Team where MVT_MobileID in (-1000, -2000)"), 2);
    EXPECT_EQ(serverInt("select count(*) from Moravel_Team where MVT_MobileID = -3000"), 0);
}

// A link the user writes again while it travels (a group saved once more ends an active link or
// makes an ended one active) keeps its mark and its row; the next upload sends that state.
TEST_F(UploadTest, ALinkChangedWhileItTravelsStaysMarkedAndGoesNextTime)
{
    // Runs the same path in both directions: an active link ended during the upload, and an ended
    // link made active again.
    for (const bool wirdBeendet : {true, false}) {
        SCOPED_TRACE(wirdBeendet ? "ended while it travels" : "made active again while it travels");
        // Both sides are emptied so each pass starts from the single seeded link.
        exec("delete from Moravel_Team");
        service.adminSql("delete from Moravel_Team");
        exec(QStringLiteral("insert into Moravel_Team (Mandant_ID, MVT_ZER_ID, MVT_MobileID, MVT_GUID, MVT_Inaktiv, MVT_ERFUSER, "
                            "MVT_MUTDAT, MVT_MUTUSER, Owner) values (1, -1000, -1000, '{11111111-0000-0000-0000-000000000001}', %1, "
                            "'demo-mv', '2026-03-01 08:00:00.000', 'demo-mv', 1)").arg(wirdBeendet ? 0 : 1));
        // While the link is being sent, the action flips MVT_Inaktiv, sets a later MUTDAT and
        // marks the row again.
        EditingThread t(ui.clone(), [&] {
            exec(QStringLiteral("update Moravel_Team set MVT_Inaktiv = %1, MVT_MUTDAT = '2026-03-01 08:05:00.000', Owner = 1")
                     .arg(wirdBeendet ? 1 : 0));
        });
        t.Vorbereiten();
        t.SendeTeamZER();
        EXPECT_EQ(localInt("select Owner from Moravel_Team"), 1);
        // The next run sends the flipped state, after which no row is marked any more.
        steps()->SendeTeamZER();
        EXPECT_EQ(serverText("select case when MVT_Inaktiv then 'beendet' else 'aktiv' end from Moravel_Team"),
                  wirdBeendet ? "beendet" : "aktiv");
        EXPECT_EQ(localInt("select count(*) from Moravel_Team where Owner = 1"), 0);
        // An ended link is removed once it is sent, while an active one stays on the device.
        EXPECT_EQ(localInt("select count(*) from Moravel_Team"), wirdBeendet ? 0 : 1);
    }
}

TEST_F(UploadTest, ServerUnreachableLeavesEverythingMarked)
{
    insertZeit(-1000, -1000);
    IniFile ini;
    // Points the remote host at port 1 on the local machine, so the step cannot connect.
    ini.setValue("Remote", "Host", "127.0.0.1:1");
    ini.setValue("Remote", "User", RemoteServiceFixture::User);
    ini.setValue("Remote", "Password", RemoteServiceFixture::Password);
    InstallSettings::setForTesting(ini);
    steps()->SendeZeiten();
    // Puts the service's own settings back after the failed run, before the checks.
    service.installSettings();
    EXPECT_EQ(localInt("select Owner from Z_ERFASSUNG where ZER_ID = -1000"), 1);
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung where MobileID = -1000"), 0);
}
