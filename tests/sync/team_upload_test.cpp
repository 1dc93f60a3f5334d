// A team group as the business module writes it, uploaded to the reference remote service by the
// synchronisation's upload steps: the records and their link rows reach the server once each, the
// office's numbering gives the links the records' server ids, and a re-save of the group sends
// only what changed.

#include "tests/store/BusinessFixture.h"

#include "support/RemoteServiceFixture.h"
#include "store/TDM_Sqlite.h"
#include "platform/core/FailureNote.h"
#include "store/ZerStatements.h"
#include "sync/TDatenAusCloudThread.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <mutex>
#include <set>
#include <sqlite3.h>

namespace {

class TeamUploadTest : public BusinessFixture {
protected:
    static constexpr int Tenant = 1;   // the service's demo tenant, PIN 4711
    static constexpr int Leader = 101;

    void SetUp() override
    {
        BusinessFixture::SetUp();
        TDatenAusCloudThread::setWarteSchritteForTesting(2);
        TDatenAusCloudThread::WartezeitenZuruecksetzen();
        anmelden();
        for (auto [lpe, name] : {std::pair{Leader, "Daniel"}, {102, "Anna"}, {103, "Bruno"}}) {
            giveGroup(lpe, 1, QString(), Tenant);
            execUi(QString("UPDATE Moravel_User SET USR_UserName = '%1' WHERE USR_UserBO = %2").arg(name).arg(lpe));
        }
        execUi(QString("INSERT INTO Z_KOSTENART (Mandant_ID, ZKA_Nr, ZKA_Bezeichnung) VALUES (%1, 'KA1', 'Montage')").arg(Tenant));
        // The tenant's login with its keys, as the thread finds it on the device.
        execUi("INSERT INTO MandantenLogIn (FirmaPin, UserKurz, FirmaName, MandantID, Crypto1, Crypto2, Crypto3) "
               "VALUES (4711, 'demo', 'Demo Handwerk AG', 1, 0, 0, 0)");
        execUi("INSERT OR REPLACE INTO INTERNAL (KEYVALUE, INTVALUE) VALUES ('Mandant_ID', 1)");
    }
    // The leader logged in on the device.
    void anmelden()
    {
        tdm->FMandantID = Tenant;
        tdm->AngemeldeteLPE = tdm->AktuelleLPE = Leader;
        tdm->AngemeldeterUserKurz = "demo";
        tdm->FBER_Teamerfassung = true;
        tdm->AktuellerZerTyp = 1;
        tdm->Arbeitsdatum = Clock::now();
    }
    // The device's file as it stands, for a second device of the leader that holds the same rows.
    QString zweitesGeraet()
    {
        const QString datei = tmp.filePath("zweites-geraet.sqlite");
        QFile::remove(datei);
        execUi("VACUUM INTO '" + datei + "'");
        return datei;
    }
    // Goes on as the device whose file that is.
    void arbeiteAuf(const QString& datei)
    {
        closeModules();
        for (const char* endung : {"", "-wal", "-shm"})
            QFile::remove(dbPath() + endung);
        ASSERT_TRUE(QFile::copy(datei, dbPath()));
        openModules();
        ASSERT_TRUE(sqlite->isReady());
        anmelden();
    }

    void TearDown() override
    {
        TDatenAusCloudThread::BeendeAlleThreads();
        EXPECT_TRUE(TDatenAusCloudThread::WarteAufAlleThreads(15000));
        BusinessFixture::TearDown();
    }

    // The leader's entry of 08:00 to 10:00 on cost type KA1, as the editor leaves it before the save.
    int leaderEntry(int day = 6)
    {
        setNow(2024, 5, day, 8, 0);
        const int id = tdm->ZER_Neu(Clock::now());
        tdm->ZER_speichernKA(id, "KA1");
        tdm->ZER_speichernZeiten(id, TDateTime::encodeTime(8, 0), TDateTime::encodeTime(10, 0), TDateTime::encodeTime(2, 0), 2.0,
                                 false, false);
        return id;
    }
    // The same, saved for the active team.
    int savedGroup(std::initializer_list<int> team, int day = 6)
    {
        const int id = leaderEntry(day);
        setNow(2024, 5, day, 10, 0);
        for (int p : team)
            tdm->TeamToggleTeamInListView(p, true);
        EXPECT_TRUE(tdm->TeamZerSpeichernFuerAlle(id));
        return id;
    }
    // The leader's attendance of 08:00 to 10:00, saved for the active team.
    int savedAttendanceGroup(std::initializer_list<int> team, int day)
    {
        setNow(2024, 5, day, 8, 0);
        const int id = tdm->ZPZ_Neu(Clock::now(), Leader);
        setNow(2024, 5, day, 10, 0);
        EXPECT_TRUE(tdm->ZPZ_speichernZeiten(id, Clock::now(), TDateTime::encodeTime(8, 0), TDateTime::encodeTime(10, 0),
                                             TDateTime::encodeTime(2, 0), 2.0, false));
        execUi("DELETE FROM Moravel_TeamAktiveLPE");
        for (int p : team)
            tdm->TeamToggleTeamInListView(p, true);
        EXPECT_TRUE(tdm->TeamZPZSpeichernFuerAlle(id));
        return id;
    }

    // A synchronisation thread whose steps the test runs, on a clone of the UI connection; the UI
    // side hands the file over first.
    std::unique_ptr<TDatenAusCloudThread> steps()
    {
        tdm->SQLiteVerbinden(false);
        auto t = TDatenAusCloudThread::CreateOhneStart(TSyncThreadType::sttSyncData, TMeineFDConnection::getInstance()->clone(), 4711,
                                                       [](TDatenAusCloudThread*, TSyncStatus, int) {}, 0, QStringLiteral("V 1.52.0"));
        t->Vorbereiten();
        return t;
    }
    // The upload steps of a run, in the run's order.
    void upload()
    {
        auto t = steps();
        t->SendeTeamZPZ();
        t->SendePraesenzzeiten();
        t->SendeTeamZER();
        t->SendeZeiten();
    }
    // The download of the records alone (the links' own download has not run yet).
    void download() { steps()->LadeZeiten(); }
    // The key the window reads from the entry's row.
    RecordKey keyOf(int mobileId)
    {
        auto q = tdm->GetQueryInstance();
        q->setSql(QString("SELECT ZER_ID, MobileID, ZER_LPE, ZER_ERFDAT FROM Z_ERFASSUNG WHERE MobileID = %1").arg(mobileId));
        q->open();
        return ZerStatements::schluesselAusZeile(*q, ZerStatements::Zeiten);
    }

    RecordKey attendanceKeyOf(int mobileId)
    {
        auto q = tdm->GetQueryInstance();
        q->setSql(QString("SELECT ZPZ_ID, MobileID, ZPZ_LPE_ID, ZPZ_ERFDAT FROM Z_PRAESENZZEIT WHERE MobileID = %1").arg(mobileId));
        q->open();
        return ZerStatements::schluesselAusZeile(*q, ZerStatements::Praesenz);
    }

    int serverInt(const std::string& sql)
    {
        auto j = service.adminSql(sql);
        return j["rows"].empty() ? -999 : j["rows"][0][0].get<int>();
    }
    std::vector<std::vector<std::string>> serverRows(const std::string& sql)
    {
        std::vector<std::vector<std::string>> out;
        const auto answer = service.adminSql(sql);
        for (const auto& r : answer["rows"]) {
            std::vector<std::string> row;
            for (const auto& v : r)
                row.push_back(v.is_string() ? v.get<std::string>() : v.dump());
            out.push_back(row);
        }
        return out;
    }

    RemoteServiceFixture service;
};

TEST_F(TeamUploadTest, LinkRowsArriveOnceAndTakeTheServersIds)
{
    const int id = savedGroup({Leader, 102, 103});
    const QString guid = scalarUi("SELECT MVT_GUID FROM Moravel_Team LIMIT 1");
    upload();

    // On the device: every link and record booked as known to the server.
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Moravel_Team WHERE Owner = 0"), 3);
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Z_ERFASSUNG WHERE Owner = 0 AND CloudStatus = 1"), 3);
    // On the server: three records and three links of one group, each once.
    const std::string ids = std::to_string(id) + ", " + std::to_string(id + 1) + ", " + std::to_string(id + 2);
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung where Mandant_ID = 1 and MobileID in (" + ids + ")"), 3);
    EXPECT_EQ(serverInt("select count(*) from Moravel_Team where Mandant_ID = 1"), 3);
    EXPECT_EQ(serverInt("select count(distinct MVT_MobileID) from Moravel_Team where Mandant_ID = 1 and MVT_MobileID in (" + ids + ")"), 3);
    EXPECT_EQ(serverRows("select distinct MVT_GUID from Moravel_Team where Mandant_ID = 1"),
              (std::vector<std::vector<std::string>>{{guid.toStdString()}}));
    EXPECT_EQ(serverInt("select count(*) from Moravel_Team where MVT_Inaktiv = 0"), 3);

    // The office numbers the records; each link then names its record's server id.
    service.admin("backoffice");
    EXPECT_EQ(serverInt("select count(*) from Moravel_Team t join Z_Erfassung z on z.Mandant_ID = t.Mandant_ID"
                        " and z.MobileID = t.MVT_MobileID and z.ZER_ID = t.MVT_ZER_ID where t.Mandant_ID = 1 and z.ZER_ID > 0"),
              3);

    // A second run with nothing changed sends no link again.
    upload();
    EXPECT_EQ(serverInt("select count(*) from Moravel_Team where Mandant_ID = 1"), 3);
}

TEST_F(TeamUploadTest, ResavedGroupSendsTheDeactivatedAndTheNewLinksOnce)
{
    const int id = savedGroup({Leader, 102, 103});
    upload();
    // Bruno leaves; the leader saves again: Anna's copy is made afresh, Bruno's goes.
    execUi("DELETE FROM Moravel_TeamAktiveLPE");
    tdm->ZER_SetzeSperre(id, true);
    for (int p : {Leader, 102})
        tdm->TeamToggleTeamInListView(p, true);
    ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(id));
    upload();

    // The inactive links went to the server and left the device, the deleted copies are marked
    // deleted there and gone here; the group's active links are the leader's and Anna's new copy.
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Moravel_Team"), 2);
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Moravel_Team WHERE Owner = 0 AND MVT_Inaktiv = 0"), 2);
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Z_ERFASSUNG"), 2);
    EXPECT_EQ(serverInt("select count(*) from Moravel_Team where Mandant_ID = 1"), 4);
    EXPECT_EQ(serverInt("select count(*) from (select MVT_MobileID from Moravel_Team where Mandant_ID = 1"
                        " group by MVT_MobileID having count(*) > 1)"),
              0);
    EXPECT_EQ(serverRows("select MVT_MobileID, MVT_Inaktiv from Moravel_Team where Mandant_ID = 1 order by MVT_MobileID"),
              (std::vector<std::vector<std::string>>{{std::to_string(id), "false"},
                                                     {std::to_string(id + 1), "true"},
                                                     {std::to_string(id + 2), "true"},
                                                     {std::to_string(id + 101), "false"}}));
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung where Mandant_ID = 1 and geloescht = 1 and MobileID in ("
                        + std::to_string(id + 1) + ", " + std::to_string(id + 2) + ")"),
              2);
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung where Mandant_ID = 1 and geloescht = 0"), 2);
}

TEST_F(TeamUploadTest, TwoDevicesOfTheLeaderGroupingTheSameEntryKeepEachCopy)
{
    // The leader's entry, sent, numbered by the office and downloaded: both devices hold it.
    const int id = leaderEntry();
    tdm->ZER_speichernIstKomplett(id, true);
    upload();
    service.admin("backoffice");
    download();
    ASSERT_GT(keyOf(id).id, 0);
    const QString geraetB = zweitesGeraet();

    // This device copies it to Anna, the other one, a few seconds later, to Bruno.
    setNow(2024, 5, 6, 10, 30);
    tdm->TeamToggleTeamInListView(Leader, true);
    tdm->TeamToggleTeamInListView(102, true);
    ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(keyOf(id)));
    upload();
    arbeiteAuf(geraetB);
    setNow(2024, 5, 6, 10, 30, 4, 250);
    tdm->TeamToggleTeamInListView(Leader, true);
    tdm->TeamToggleTeamInListView(103, true);
    ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(keyOf(id)));
    upload();

    // Each copy is a row of its own on the server; neither took the other's place.
    EXPECT_EQ(serverRows("select ZER_LPE from Z_Erfassung where Mandant_ID = 1 and geloescht = 0 order by ZER_LPE"),
              (std::vector<std::vector<std::string>>{{"101"}, {"102"}, {"103"}}));
}

TEST_F(TeamUploadTest, AGroupWhoseRecordsTheDownloadNumberedIsOpenedResavedAndDeletedWhole)
{
    const int id = savedGroup({Leader, 102, 103});
    upload();
    service.admin("backoffice");
    download();
    // Each record took its server id, and its link with it.
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Z_ERFASSUNG WHERE ZER_ID > 0"), 3);
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Moravel_Team t JOIN Z_ERFASSUNG z ON z.Mandant_ID = t.Mandant_ID"
                      " AND z.ZER_ID = t.MVT_ZER_ID AND z.MobileID = t.MVT_MobileID"),
              3);
    const RecordKey leader = keyOf(id);
    ASSERT_GT(leader.id, 0);
    const auto lebende = [&] {
        return scalarUi("SELECT group_concat(ZER_LPE) FROM (SELECT ZER_LPE FROM Z_ERFASSUNG WHERE geloescht = 0 ORDER BY ZER_LPE)");
    };

    // Opening the group takes all its persons.
    execUi("DELETE FROM Moravel_TeamAktiveLPE");
    EXPECT_TRUE(tdm->TeamSchreibeMoravel_TeamInMoravel_TeamAktiveLPE(leader));
    EXPECT_EQ(scalarUi("SELECT group_concat(MVA_LPE_ID) FROM (SELECT MVA_LPE_ID FROM Moravel_TeamAktiveLPE ORDER BY 1)"), "101,102,103");
    EXPECT_FALSE(tdm->TeamTeamZERistAbweichendAktiveTeamLPEs(leader));

    // Saved again after Bruno left: his copy goes, Anna keeps exactly one.
    tdm->TeamToggleTeamInListView(103, false);
    tdm->ZER_SetzeSperre(leader, true);
    ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(leader));
    EXPECT_EQ(lebende(), "101,102");

    // The group's delete reaches every record and ends every link.
    ASSERT_TRUE(tdm->ZER_LoescheDatensatzTeam(leader));
    EXPECT_EQ(lebende(), "");
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Moravel_Team WHERE MVT_Inaktiv = 0"), 0);
}


// Anna recorded an entry on the device; before the server numbers it, the leader saves it for the
// team, and saves it again, before and after the office numbered the group: the links name the
// entry and its copies, so each save rebuilds the one group, on the device and on the server, and
// each member is booked once.
TEST_F(TeamUploadTest, ALeadersTeamSavesOfAnotherUsersUnnumberedEntryKeepOneGroup)
{
    tdm->AngemeldeteLPE = tdm->AktuelleLPE = 102;
    tdm->AngemeldeterUserKurz = "anna";
    const int id = leaderEntry();
    tdm->ZER_SetzeSperre(id, true);
    anmelden();
    setNow(2024, 5, 6, 10, 0);
    for (int p : {Leader, 102, 103})
        tdm->TeamToggleTeamInListView(p, true);
    const auto holen = [&] {
        auto t = steps();
        t->LadeZeiten();
        t->FStartVonTimeStamp = TDatenAusCloudThread::TextZuDatum(QStringLiteral("2000-01-01 00:00:00.000"), TDateTime());
        t->LadeStammdaten();
    };
    const auto gebucht = [&] {
        return serverRows("select ZER_LPE, count(*) from Z_Erfassung where Mandant_ID = 1 and geloescht = 0 group by ZER_LPE"
                          " order by ZER_LPE");
    };
    const std::vector<std::vector<std::string>> jederEinmal{{"101", "1"}, {"102", "1"}, {"103", "1"}};
    const auto eineGruppe = [&] {
        EXPECT_EQ(serverInt("select count(distinct MVT_GUID) from Moravel_Team where Mandant_ID = 1 and MVT_Inaktiv = 0"), 1);
        EXPECT_EQ(serverInt("select count(*) from Moravel_Team where Mandant_ID = 1 and MVT_Inaktiv = 0"), 3);
        EXPECT_EQ(countUi("SELECT COUNT(DISTINCT MVT_GUID) FROM Moravel_Team WHERE MVT_Inaktiv = 0"), 1);
        EXPECT_EQ(scalarUi("SELECT group_concat(ZER_LPE) FROM (SELECT ZER_LPE FROM Z_ERFASSUNG WHERE geloescht = 0 ORDER BY ZER_LPE)"),
                  "101,102,103");
        EXPECT_EQ(gebucht(), jederEinmal);
    };

    ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(keyOf(id)));
    upload();
    EXPECT_EQ(gebucht(), jederEinmal);
    // Saved again before the office has numbered anything.
    setNow(2024, 5, 6, 10, 10);
    tdm->ZER_SetzeSperre(keyOf(id), true);
    EXPECT_FALSE(tdm->TeamTeamZERistAbweichendAktiveTeamLPEs(keyOf(id)));
    ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(keyOf(id)));
    upload();
    eineGruppe();
    // And once the office has numbered the group and it came down.
    service.admin("backoffice");
    holen();
    ASSERT_GT(keyOf(id).id, 0);
    setNow(2024, 5, 6, 10, 20);
    tdm->ZER_SetzeSperre(keyOf(id), true);
    ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(keyOf(id)));
    upload();
    eineGruppe();
}

// MobileIDs come from the time of day: a group saved at 08:00 on a later day, once the device has
// purged the first day's records, gets the same ones. Each group keeps its own link rows on
// the server, through the office's numbering and the link download, for both kinds of record.
TEST_F(TeamUploadTest, TwoGroupsWithTheSameMobileIdsOnTwoDaysKeepTheirOwnLinks)
{
    const struct {
        const char* kind;
        const char* table;
        const char* idColumn;
        const char* dateColumn;
        const char* links;
        const char* linkId;
    } cases[] = {
        {"time entries", "Z_Erfassung", "ZER_ID", "ZER_Datum", "Moravel_Team", "MVT_ZER_ID"},
        {"attendance", "Z_PRAESENZZEIT", "ZPZ_ID", "ZPZ_Datum", "Moravel_TeamZPZ", "MVT_ZPZ_ID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const bool zer = QString(c.table) == "Z_Erfassung";
        execUi(QString("DELETE FROM %1").arg(c.table));
        execUi(QString("DELETE FROM %1").arg(c.links));
        const auto save = [&](int day) { return zer ? savedGroup({Leader, 102}, day) : savedAttendanceGroup({Leader, 102}, day); };
        const auto down = [&] {
            auto t = steps();
            zer ? t->LadeZeiten() : t->LadePraesenzzeiten();
            t->FStartVonTimeStamp = TDatenAusCloudThread::TextZuDatum(QStringLiteral("2000-01-01 00:00:00.000"), TDateTime());
            t->LadeStammdaten();
        };

        // 6 May: saved, uploaded, numbered by the office and taken back; later purged on the device.
        const int first = save(6);
        const QString guid1 = scalarUi(QString("SELECT MVT_GUID FROM %1 LIMIT 1").arg(c.links));
        upload();
        service.admin("backoffice");
        down();
        setNow(2024, 5, 8, 7, 0);
        tdm->InternalSchreibeINT("MaxAlterDerZeiten", 1);
        steps()->LoescheAlteZeiten();
        ASSERT_EQ(countUi(QString("SELECT COUNT(*) FROM %1").arg(c.table)), 0);

        // 8 May at 08:00: the same MobileIDs, a new group.
        const int second = save(8);
        ASSERT_EQ(second, first);
        const QString guid2 = scalarUi(QString("SELECT MVT_GUID FROM %1 WHERE MVT_GUID <> '%2' LIMIT 1").arg(c.links, guid1));
        ASSERT_FALSE(guid2.isEmpty());
        upload();
        service.admin("backoffice");
        down();

        // On the server: two links per group, each naming a record of its own day.
        const std::string links = c.links, table = c.table, linkId = c.linkId, id = c.idColumn, date = c.dateColumn;
        EXPECT_EQ(serverRows("select l.MVT_GUID, count(*), min(substr(z." + date + ", 1, 10)), max(substr(z." + date + ", 1, 10)) from " +
                             links + " l join " + table + " z on z.Mandant_ID = l.Mandant_ID and z." + id + " = l." + linkId +
                             " where l.Mandant_ID = 1 group by l.MVT_GUID order by 3"),
                  (std::vector<std::vector<std::string>>{{guid1.toStdString(), "2", "2024-05-06", "2024-05-06"},
                                                         {guid2.toStdString(), "2", "2024-05-08", "2024-05-08"}}));
        EXPECT_EQ(serverInt("select count(*) from " + links + " where Mandant_ID = 1"), 4);

        // On the device, after the link download: the second group still finds both its records.
        execUi("DELETE FROM Moravel_TeamAktiveLPE");
        const RecordKey leader = zer ? keyOf(second) : attendanceKeyOf(second);
        ASSERT_GT(leader.id, 0);
        if (zer) {
            EXPECT_TRUE(tdm->TeamSchreibeMoravel_TeamInMoravel_TeamAktiveLPE(leader));
        } else {
            tdm->TeamSchreibeMoravel_TeamInMoravel_TeamAktiveLPEZPZ(leader);
        }
        EXPECT_EQ(scalarUi("SELECT group_concat(MVA_LPE_ID) FROM (SELECT MVA_LPE_ID FROM Moravel_TeamAktiveLPE ORDER BY 1)"), "101,102");
        EXPECT_EQ(countUi(QString("SELECT COUNT(*) FROM %1 l JOIN %2 z ON z.Mandant_ID = l.Mandant_ID AND z.%3 = l.%4"
                                  " WHERE l.MVT_GUID = '%5'").arg(c.links, c.table, c.idColumn, c.linkId, guid2)),
                  2);
    }
}

// Two devices of the leader hold the same numbered group. One saves it again: the member's former
// copy goes, a new one is made there and sent, and its link comes down to the other device before
// the office numbers the copy. The other device cannot end that copy, which it does not hold: its
// save or delete of the group is refused with the reason and changes nothing; once the copy has
// come down with its server id, the save or delete ends it with the group, and the member is
// booked once (or not at all) on the server.
TEST_F(TeamUploadTest, ADeviceEndsTheCopiesAnotherDeviceMadeOrRefuses)
{
    for (const bool loeschen : {false, true}) {
        SCOPED_TRACE(loeschen ? "deleted" : "saved again");
        service.adminSql("delete from Z_Erfassung; delete from Moravel_Team");
        for (const char* t : {"Z_ERFASSUNG", "Moravel_Team", "Moravel_TeamAktiveLPE"})
            execUi(QString("DELETE FROM %1").arg(t));
        execUi("DELETE FROM INTERNAL WHERE KEYVALUE LIKE 'Zeitstempel%'");
        const auto holen = [&] {
            auto t = steps();
            t->LadeZeiten();
            t->FStartVonTimeStamp = TDatenAusCloudThread::TextZuDatum(QStringLiteral("2000-01-01 00:00:00.000"), TDateTime());
            t->LadeStammdaten();
        };
        const int id = savedGroup({Leader, 102});
        upload();
        service.admin("backoffice");
        holen();
        const RecordKey leader = keyOf(id);
        ASSERT_GT(leader.id, 0);
        const QString geraetB = zweitesGeraet();

        setNow(2024, 5, 6, 10, 30);
        tdm->ZER_SetzeSperre(leader, true);
        ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(leader));
        upload();
        arbeiteAuf(geraetB);
        holen();
        tdm->TeamToggleTeamInListView(Leader, true);
        tdm->TeamToggleTeamInListView(102, true);
        const auto stand = [&] {
            return (scalarUi("SELECT group_concat(ZER_ID || ':' || geloescht || ':' || Owner) FROM Z_ERFASSUNG") + " / "
                    + scalarUi("SELECT group_concat(MVT_ZER_ID || ':' || MVT_Inaktiv || ':' || Owner) FROM Moravel_Team"))
                .toStdString();
        };
        const auto aufB = [&]() -> int {
            tdm->ZER_SetzeSperre(keyOf(id), true);
            // 1 done, -1 refused because of the other device's copy, 0 refused for another reason.
            QString grund;
            try {
                const FailureWatch watch;
                if (loeschen ? tdm->ZER_LoescheDatensatzTeam(keyOf(id)) : tdm->TeamZerSpeichernFuerAlle(keyOf(id)))
                    return 1;
                grund = watch.reason();
            } catch (const std::exception& e) {
                grund = QString::fromUtf8(e.what());
            }
            return grund.contains("auf einem anderen Gerät gespeichert") ? -1 : 0;
        };
        // Opened in the editor, as a save or delete finds it.
        tdm->ZER_SetzeSperre(keyOf(id), true);
        const std::string vorher = stand();
        EXPECT_EQ(aufB(), -1);
        EXPECT_EQ(stand(), vorher);
        const auto gebucht = [&] {
            return serverRows("select ZER_LPE, count(*) from Z_Erfassung where Mandant_ID = 1 and geloescht = 0 group by ZER_LPE"
                              " order by ZER_LPE");
        };
        upload();
        EXPECT_EQ(gebucht(), (std::vector<std::vector<std::string>>{{"101", "1"}, {"102", "1"}}));

        // The office numbers the copy; it comes down, and the same step goes through.
        service.admin("backoffice");
        holen();
        EXPECT_EQ(aufB(), 1);
        upload();
        EXPECT_EQ(gebucht(),
                  (loeschen ? std::vector<std::vector<std::string>>{}
                            : std::vector<std::vector<std::string>>{{"101", "1"}, {"102", "1"}}));
    }
}

// The same with whole runs, as the window starts them one after another on each device: the
// download first (records, then the links with the master data), then the uploads. The second
// device's re-save is refused until the other device's copy has come down; then it ends that copy
// and its link on the device and, with its next run, on the server: the member is booked once.
TEST_F(TeamUploadTest, TwoDevicesOfTheLeaderInWholeRunsEndTheCopiesAReSaveEndsOnTheServer)
{
    // Both devices start in step with the server: their runs download what changed since.
    const std::string stand = serverRows("select dtServer from SyncVersion where Mandant_ID = 1").at(0).at(0);
    setNow(2024, 5, 6, 7, 0);
    execUi(QString("UPDATE MandantenLogIn SET SyncTimeStamp = '%1', LastSyncDate = '%2'")
               .arg(QString::fromStdString(stand), Clock::now().toDbText()));
    execUi(QString("INSERT INTO SyncFortschritt (Mandant_ID, TabellenName, ZeitStempel, IstNeustart) VALUES (1, 'Z_ERFASSUNG', '%1', 0)")
               .arg(QString::fromStdString(stand)));
    const auto lauf = [&] {
        auto t = steps();
        t->Synchronisiere();
    };
    const QString dateiA = tmp.filePath("geraet-a.sqlite");
    const auto wechsle = [&](const QString& sichern, const QString& laden) {
        QFile::remove(sichern);
        execUi("VACUUM INTO '" + sichern + "'");
        arbeiteAuf(laden);
    };
    const auto offenFuer102 = [&] {
        return serverInt("select count(*) from Z_Erfassung where Mandant_ID = 1 and ZER_LPE = 102 and geloescht = 0");
    };
    int gruppe = 0;
    const auto resave = [&] {
        tdm->TeamLoescheAktiveTeamLPEs();
        tdm->TeamToggleTeamInListView(Leader, true);
        tdm->TeamToggleTeamInListView(102, true);
        tdm->ZER_SetzeSperre(keyOf(gruppe), true);
        return tdm->TeamZerSpeichernFuerAlle(keyOf(gruppe));
    };

    // Device A saves the group; it goes up, the office numbers it, A takes the numbers back.
    gruppe = savedGroup({Leader, 102});
    lauf();
    service.admin("backoffice");
    lauf();
    ASSERT_GT(keyOf(gruppe).id, 0);
    const QString dateiB = zweitesGeraet();

    // A saves it again: Anna's copy is made afresh and goes up, not yet numbered.
    setNow(2024, 5, 6, 10, 30);
    ASSERT_TRUE(resave());
    lauf();
    EXPECT_EQ(offenFuer102(), 1);

    // B has the group as it was; A's new link comes down, its copy does not yet: refused.
    wechsle(dateiA, dateiB);
    setNow(2024, 5, 6, 10, 40);
    lauf();
    {
        const FailureWatch watch;
        EXPECT_FALSE(resave());
        EXPECT_TRUE(watch.reason().contains("Bitte nach der nächsten Synchronisation erneut versuchen")) << watch.reason().toStdString();
    }
    tdm->ZER_SetzeSperre(keyOf(gruppe), false);

    // Numbered by the office, the copy comes down with B's next run; the re-save goes through and
    // ends A's copy and its link, and B's next run ends them on the server, though the office
    // touched the group's links meanwhile (the download brings them before the upload).
    service.admin("backoffice");
    setNow(2024, 5, 6, 10, 50);
    lauf();
    ASSERT_TRUE(resave());
    service.adminSql("update Moravel_Team set MVT_MUTUSER = MVT_MUTUSER where Mandant_ID = 1");
    lauf();
    EXPECT_EQ(offenFuer102(), 1);
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Z_ERFASSUNG WHERE ZER_LPE = 102 AND geloescht = 0"), 1);
    // A second run changes nothing: the ended copies and links stay ended on both sides.
    lauf();
    EXPECT_EQ(offenFuer102(), 1);
    EXPECT_EQ(serverInt("select count(*) from Moravel_Team t where t.Mandant_ID = 1 and t.MVT_Inaktiv = 0"), 2);

    // A's runs take B's word: one open entry of Anna there as well.
    wechsle(dateiB, dateiA);
    lauf();
    service.admin("backoffice");
    lauf();
    EXPECT_EQ(offenFuer102(), 1);
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Z_ERFASSUNG WHERE ZER_LPE = 102 AND geloescht = 0"), 1);
}

// Another user's group came down before its records were numbered; one of its links names the
// local id of our leader's record (the same time of day on another device). When the download
// gives our records the server's ids, our links take them with them, the other group's link
// keeps its id.
TEST_F(TeamUploadTest, TheDownloadRenumbersOnlyTheLinksOfTheRecordItNumbers)
{
    for (const bool zer : {true, false}) {
        SCOPED_TRACE(zer ? "time entries" : "attendance");
        const QString links = zer ? "Moravel_Team" : "Moravel_TeamZPZ", linkId = zer ? "MVT_ZER_ID" : "MVT_ZPZ_ID";
        const int id = zer ? savedGroup({Leader, 102}) : savedAttendanceGroup({Leader, 102}, 6);
        execUi(QString("INSERT INTO %1 (Mandant_ID, %2, MVT_MobileID, MVT_GUID, MVT_Inaktiv, MVT_ERFDAT, MVT_ERFUSER, MVT_MUTDAT,"
                       " MVT_MUTUSER, Owner) VALUES (1, %3, %3, '{0A1B2C3D-0000-4000-8000-0000000000F1}', 0, '2024-05-06 09:00:00.000',"
                       " 'xyz-mv', '2024-05-06 09:00:00.000', 'xyz-mv', 0)").arg(links, linkId).arg(id));
        upload();
        service.admin("backoffice");
        auto t = steps();
        zer ? t->LadeZeiten() : t->LadePraesenzzeiten();
        t.reset();
        EXPECT_EQ(countUi(QString("SELECT COUNT(*) FROM %1 WHERE MVT_ERFUSER = 'demo-mv' AND %2 > 0").arg(links, linkId)), 2);
        EXPECT_EQ(scalarUi(QString("SELECT group_concat(%1) FROM %2 WHERE MVT_ERFUSER = 'xyz-mv'").arg(linkId, links)), QString::number(id));
    }
}

// An entry the office made has no MobileID on the server (0), and the device knows it by its id.
// Its link goes up with MobileID 0 and comes down so: it is the same link as the device's, not a
// second one of the record (MobileID 0 is every such record's), and a re-save keeps it active.
TEST_F(TeamUploadTest, TheLinkOfAnEntryTheOfficeMadeStaysOneLink)
{
    service.adminSql("insert into Z_Erfassung (Mandant_ID, ZER_ID, MobileID, ZER_LPE, ZER_ZKA, ZER_Type, ZER_Datum, ZER_Von, ZER_Bis,"
                     " ZER_ERFUSER, ZER_ERFDAT, ZER_MUTDAT, Owner) values (1, 900, 0, 101, 'KA1', 1, '2024-05-06 00:00:00.000',"
                     " '1899-12-30 08:00:00.000', '1899-12-30 10:00:00.000', 'buero-mv', '2024-05-06 07:00:00.000',"
                     " '2024-05-06 07:00:00.000', 0)");
    setNow(2024, 5, 6, 10, 0);
    download();
    ASSERT_EQ(keyOf(900).id, 900);
    for (int p : {Leader, 102, 103})
        tdm->TeamToggleTeamInListView(p, true);
    ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(keyOf(900)));
    const auto linksHolen = [&] {
        upload();
        service.admin("backoffice");
        auto t = steps();
        t->LadeZeiten();
        t->FStartVonTimeStamp = TDatenAusCloudThread::TextZuDatum(QStringLiteral("2000-01-01 00:00:00.000"), TDateTime());
        t->LadeStammdaten();
    };
    linksHolen();
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Moravel_Team WHERE MVT_ZER_ID = 900"), 1);
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Moravel_Team"), 3);

    // Bruno leaves; the re-save ends his copy's link and keeps the entry's own.
    tdm->TeamToggleTeamInListView(103, false);
    tdm->ZER_SetzeSperre(keyOf(900), true);
    ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(keyOf(900)));
    linksHolen();
    EXPECT_EQ(serverRows("select MVT_MobileID, MVT_Inaktiv from Moravel_Team where Mandant_ID = 1 and MVT_ZER_ID = 900"),
              (std::vector<std::vector<std::string>>{{"0", "false"}}));
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Moravel_Team WHERE MVT_ZER_ID = 900 AND MVT_Inaktiv = 0"), 1);
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Moravel_Team WHERE MVT_ZER_ID = 900"), 1);
}

// The texts of the statements every connection of the process runs meanwhile (the window's and
// the synchronisation thread's), as compiled, with their parameters.
class StatementTexts {
public:
    StatementTexts()
    {
        s_self = this;
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&StatementTexts::registriere));
    }
    ~StatementTexts()
    {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&StatementTexts::registriere));
        for (sqlite3* db : m_handles)
            sqlite3_trace_v2(db, 0, nullptr, nullptr);
        s_self = nullptr;
    }
    // A connection opened before.
    void verfolge(sqlite3* db) { registriere(db, nullptr, nullptr); }
    std::set<std::string> texte()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_texte;
    }

private:
    static int registriere(sqlite3* db, char**, const void*)
    {
        if (!s_self)
            return SQLITE_OK;
        {
            std::lock_guard<std::mutex> lock(s_self->m_mutex);
            s_self->m_handles.insert(db);
        }
        sqlite3_trace_v2(db, SQLITE_TRACE_STMT | SQLITE_TRACE_CLOSE, [](unsigned art, void*, void* p, void* x) {
            if (!s_self)
                return 0;
            std::lock_guard<std::mutex> lock(s_self->m_mutex);
            if (art == SQLITE_TRACE_CLOSE) {
                s_self->m_handles.erase(static_cast<sqlite3*>(p));
            } else if (qstrncmp(static_cast<const char*>(x), "--", 2) != 0) {
                if (const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(p)))
                    s_self->m_texte.insert(sql);
            }
            return 0;
        }, nullptr);
        return SQLITE_OK;
    }
    static inline StatementTexts* s_self = nullptr;
    std::mutex m_mutex;
    std::set<std::string> m_texte;
    std::set<sqlite3*> m_handles;
};

// Every statement on the team link tables that a save, re-save, the group's reads, a delete, the
// upload, the download's re-key and the link download run finds its link rows through an index on
// what it looks for, in a file with a history of links: none reads the table, or all of the
// tenant's rows (an index used for the tenant alone), and so neither does it read the records.
TEST_F(TeamUploadTest, EveryStatementOnTheTeamTablesFindsItsRowsByAnIndex)
{
    StatementTexts texte;
    for (const char* links : {"Moravel_Team", "Moravel_TeamZPZ"})
        execUi(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
                       " INSERT INTO %1 (Mandant_ID, %2, MVT_MobileID, MVT_GUID, MVT_Inaktiv, MVT_ERFDAT, MVT_ERFUSER, Owner)"
                       " SELECT 1, 5000 + i, -50000000 - i, printf('{%08X-0000-4000-8000-000000000000}', i / 4), 0,"
                       " '2024-04-01 08:00:00.000', 'demo-mv', 0 FROM n")
                   .arg(links, QString(links) == "Moravel_Team" ? "MVT_ZER_ID" : "MVT_ZPZ_ID"));
    {
        auto offen = tdm->GetQueryInstance();
        offen->setSql("SELECT 1");
        offen->open();
        texte.verfolge(TMeineFDConnection::getInstance()->handle());
    }

    const int id = savedGroup({Leader, 102, 103});
    const int zpz = savedAttendanceGroup({Leader, 102, 103}, 6);
    tdm->TeamToggleTeamInListView(103, false);
    tdm->ZER_SetzeSperre(id, true);
    ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(id));
    ASSERT_TRUE(tdm->TeamZPZSpeichernFuerAlle(zpz));
    upload();
    service.admin("backoffice");
    auto t = steps();
    t->LadeZeiten();
    t->LadePraesenzzeiten();
    t->FStartVonTimeStamp = TDatenAusCloudThread::TextZuDatum(QStringLiteral("2000-01-01 00:00:00.000"), TDateTime());
    t->LadeStammdaten();
    t.reset();
    const RecordKey zer = keyOf(id), praesenz = attendanceKeyOf(zpz);
    ASSERT_GT(zer.id, 0);
    EXPECT_TRUE(tdm->TeamIstBestehenderEintrag(zer));
    EXPECT_TRUE(tdm->TeamIstBestehenderEintragZPZ(praesenz));
    EXPECT_TRUE(tdm->TeamSchreibeMoravel_TeamInMoravel_TeamAktiveLPE(zer));
    tdm->TeamSchreibeMoravel_TeamInMoravel_TeamAktiveLPEZPZ(praesenz);
    EXPECT_FALSE(tdm->TeamTeamZERistAbweichendAktiveTeamLPEs(zer));
    tdm->TeamSchliesseMehrereOffeneZERs(Clock::now(), TDateTime::encodeTime(11, 0), zer, -2);
    tdm->TeamZPZLoescheTeamZurodnung(praesenz);
    EXPECT_TRUE(tdm->ZER_LoescheDatensatzTeam(zer));
    EXPECT_TRUE(tdm->ZPZ_LoescheDatensatzTeam(praesenz));
    upload();

    const QRegularExpression tabelle("\\b(Moravel_Team(?:ZPZ)?|Z_ERFASSUNG|Z_PRAESENZZEIT)\\b(?:\\s+(?:AS\\s+)?(\\w+))?",
                                     QRegularExpression::CaseInsensitiveOption);
    const QSet<QString> keineAliase{"WHERE", "SET", "ON", "LEFT", "JOIN", "INNER", "USING", "VALUES", "SELECT", "ORDER", "GROUP",
                                    "UNION", "AND", "OR", "LIMIT", "WHEN", "DEFAULT", "AS"};
    auto offen = tdm->GetQueryInstance();
    offen->setSql("SELECT 1");
    offen->open();
    sqlite3* db = TMeineFDConnection::getInstance()->handle();
    ASSERT_NE(db, nullptr);
    int geprueft = 0;
    for (const std::string& text : texte.texte()) {
        const QString sql = QString::fromStdString(text);
        if (!sql.contains(QRegularExpression("\\bMoravel_Team(ZPZ)?\\b", QRegularExpression::CaseInsensitiveOption)))
            continue;
        // The names the statement gives the link and record tables.
        QSet<QString> namen;
        for (auto m = tabelle.globalMatch(sql); m.hasNext();) {
            const auto treffer = m.next();
            namen.insert(treffer.captured(1).toLower());
            if (!treffer.captured(2).isEmpty() && !keineAliase.contains(treffer.captured(2).toUpper()))
                namen.insert(treffer.captured(2).toLower());
        }
        sqlite3_stmt* plan = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + text).c_str(), -1, &plan, nullptr), SQLITE_OK)
            << text << ": " << sqlite3_errmsg(db);
        ++geprueft;
        while (sqlite3_step(plan) == SQLITE_ROW) {
            const QString schritt = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(plan, 3)));
            const QStringList w = schritt.split(' ');
            if (w.size() < 2 || !namen.contains(w[1].toLower()))
                continue;
            // A look-up names a column it seeks by equality beside the tenant (or the row's number).
            const QString nach = schritt.section('(', 1);
            const bool gezielt = w[0] == "SEARCH" && nach.contains(QRegularExpression("\\b(?!Mandant_ID\\b)\\w+=\\?"));
            EXPECT_TRUE(gezielt) << schritt.toStdString() << "\n  in " << text;
        }
        sqlite3_finalize(plan);
    }
    EXPECT_GE(geprueft, 16);
}

} // namespace

TEST_F(TeamUploadTest, ALinkTheServerRefusesWaitsAloneAndGoesOnceItIsTaken)
{
    const int id = savedGroup({Leader, 102, 103});
    // The server refuses the link of one member's record until the trigger goes.
    service.adminSql("create trigger ablehnen before insert on Moravel_Team when new.MVT_MobileID = " + std::to_string(id + 1) +
                     " begin select raise(abort, 'abgelehnt'); end");
    upload();
    EXPECT_EQ(serverInt("select count(*) from Moravel_Team where Mandant_ID = 1"), 2);
    EXPECT_EQ(countUi(QString("SELECT COUNT(*) FROM Moravel_Team WHERE Owner = 1 AND MVT_MobileID = %1").arg(id + 1)), 1);
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Moravel_Team WHERE Owner = 0"), 2);
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Z_ERFASSUNG WHERE Owner = 0 AND CloudStatus = 1"), 3);
    // While it waits for its pause it is no work for the check; once the pause is over it is.
    EXPECT_FALSE(steps()->ZeitenZuUebertragen());
    // Taken by the server, it goes with the first run after its pause.
    service.adminSql("drop trigger ablehnen");
    upload();
    EXPECT_EQ(serverInt("select count(*) from Moravel_Team where Mandant_ID = 1"), 2);
    clock->advanceMSecs(61000);
    EXPECT_TRUE(steps()->ZeitenZuUebertragen());
    upload();
    EXPECT_EQ(serverInt("select count(*) from Moravel_Team where Mandant_ID = 1"), 3);
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Moravel_Team WHERE Owner = 0"), 3);
}
