/*
 * Exercises the attendance-record methods of the business module against a real local file, with
 * the clock moved by hand before each step. The Attendance fixture puts both persons into group 1
 * with the attendance right and a rounding of 15. The tests cover creating a record, who may start
 * one, the automatic start, storing the times, ending the running work entry, the setters, and
 * deleting single and team records. A record's id comes from the clock's time of day, so helpers
 * that create records set the clock first.
 */
#include "BusinessFixture.h"

namespace {

// Adds a second person and group rights to the fixture, plus shortcuts that create open and closed
// records of a day.
class Attendance : public BusinessFixture {
protected:
    // A second person of the tenant besides the logged-in Person.
    static constexpr int Other = 12;

    void SetUp() override
    {
        BusinessFixture::SetUp();
        // One group for both; giving it again replaces its rights.
        giveGroup(Other, 1);
        // Must come after Other's call: INSERT OR REPLACE rewrites the group row and drops rights
        // set before, so the last call's rights are the ones group 1 keeps.
        giveGroup(Person, 1, "BER_Runden = 15, BER_Praesenzzeit = 1");
    }

    // Defaults to day 6, the fixture's today of 2024-05-06.
    TDateTime at(int h, int mi, int day = 6) const { return TDateTime::encode(2024, 5, day, h, mi); }

    // Moves the clock to that minute before ZPZ_Neu, because the new id is derived from the time
    // of day. For example, 8:00 gives -(8*3600)*1000 = -28800000.
    int newRecord(int h, int mi, int day = 6)
    {
        setNow(2024, 5, day, h, mi);
        return tdm->ZPZ_Neu(Clock::now(), Person);
    }
    // A closed record of the day from..to (minutes of the day).
    int closedRecord(int von, int bis, int day = 6)
    {
        const int id = newRecord(von / 60, von % 60, day);
        // Times are milliseconds from day zero, so minutes are multiplied by 60000. For von 480
        // and bis 720 this stores 08:00 to 12:00, a length of 4 hours and hours 4.0; false means
        // not start only.
        tdm->ZPZ_speichernZeiten(id, at(0, 0, day), TDateTime::fromMSecs(von * 60000LL), TDateTime::fromMSecs(bis * 60000LL),
                                 TDateTime::fromMSecs((bis - von) * 60000LL), (bis - von) / 60.0, false);
        return id;
    }
    // Counts every row, including rows only flagged as deleted.
    int records() { return countUi("SELECT COUNT(*) FROM Z_Praesenzzeit"); }
};

TEST_F(Attendance, NewRecordIsRunningAndReadyForUpload)
{
    setNow(2024, 5, 6, 8, 7, 30);
    const int id = tdm->ZPZ_Neu(Clock::now(), Person);
    // The id is minus the milliseconds since midnight: 8:07:30 is 29250 s, so the id is -29250000.
    EXPECT_EQ(id, -(8 * 3600 + 7 * 60 + 30) * 1000);
    const auto r = zpz(id);
    ASSERT_FALSE(r.isEmpty());
    EXPECT_EQ(r["ZPZ_ID"], QString::number(id));
    EXPECT_EQ(r["ZPZ_Monat"], QString::number(id));
    EXPECT_EQ(r["ZPZ_LPE_ID"], "11");
    EXPECT_EQ(r["ZPZ_Datum"], "2024-05-06 00:00:00.000");
    // The start is stored as 08:00 although the clock shows 08:07:30; group 1 was given BER_Runden
    // = 15 in SetUp.
    EXPECT_EQ(r["ZPZ_Von"], "1899-12-30 08:00:00.000");
    EXPECT_EQ(r["ZPZ_Bis"], "<null>");
    EXPECT_EQ(r["ZPZ_ERFDAT"], "2024-05-06 08:07:30.000");
    // The creating and changing user is the logged-in short name "ABC" with "-mv" appended.
    EXPECT_EQ(r["ZPZ_ERFUSER"], "ABC-mv");
    EXPECT_EQ(r["ZPZ_MUTUSER"], "ABC-mv");
    EXPECT_EQ(r["Owner"], "1");
    EXPECT_EQ(r["komplett"], "0");   // a running attendance is uploaded while it runs
    EXPECT_EQ(r["gesperrt"], "0");
    EXPECT_EQ(r["BisIstNULL"], "1");
    EXPECT_EQ(r["StdIstNULL"], "1");
    EXPECT_EQ(r["VonIstNULL"], "0");
    // The same time of day on another day gets an identity of its own.
    setNow(2024, 5, 7, 8, 7, 30);
    // The time of day is the same but the day is later, and the id is one lower, so it cannot
    // collide with the first.
    EXPECT_EQ(tdm->ZPZ_Neu(Clock::now(), Person), id - 1);
}

TEST_F(Attendance, WhoMayStartARecord)
{
    // Person always succeeds; Other succeeds only while FBER_TeamPraesenzzeit is set; 0 and
    // negative persons fail even with that right.
    const struct {
        int person;
        bool teamPraesenzzeit;
        int expected;   // 1 = a new id
    } cases[] = {
        {Person, false, 1}, {Other, false, -1}, {Other, true, 1}, {0, true, -1}, {-3, true, -1},
    };
    for (const auto& c : cases) {
        tdm->FBER_TeamPraesenzzeit = c.teamPraesenzzeit;
        const int before = records();
        const int id = tdm->ZPZ_Neu(at(9, 0), c.person);
        // A refusal returns -1 and must write no row.
        if (c.expected == -1) {
            EXPECT_EQ(id, -1) << c.person;
            EXPECT_EQ(records(), before);
        } else {
            // Valid ids lie below -1, so -1 stays free as the refusal value.
            EXPECT_LT(id, -1) << c.person;
            EXPECT_EQ(zpz(id)["ZPZ_LPE_ID"], QString::number(c.person));
        }
    }
}

TEST_F(Attendance, AutomaticStartWhenWorkBegins)
{
    // Today is 2024-05-06; stamps are minutes of a day.
    const struct {
        const char* name;
        int automatik, startstop;
        bool terminal;
        int day;
        int stamp;
        int openFrom;          // an open record of the day from then, -1 none
        int closedFrom, closedTo;
        bool started;
    } cases[] = {
        {"automatic", 1, 0, false, 6, 9 * 60, -1, -1, -1, true},
        {"no right", 0, 0, false, 6, 9 * 60, -1, -1, -1, false},
        {"yesterday", 1, 1, true, 5, 9 * 60, -1, -1, -1, false},
        {"terminal with start/stop", 0, 1, true, 6, 9 * 60, -1, -1, -1, true},
        {"start/stop outside terminal", 0, 1, false, 6, 9 * 60, -1, -1, -1, false},
        {"one runs already", 1, 0, false, 6, 9 * 60, 8 * 60, -1, -1, false},
        {"inside a closed record", 1, 0, false, 6, 10 * 60 + 15, -1, 8 * 60, 12 * 60, false},
        {"at the end of a closed record", 1, 0, false, 6, 12 * 60, -1, 8 * 60, 12 * 60, true},
        {"before a closed record", 1, 0, false, 6, 7 * 60, -1, 8 * 60, 12 * 60, true},
    };
    // Each case starts from an empty table and rewrites both group flags, so cases do not leak
    // into each other.
    for (const auto& c : cases) {
        execUi("DELETE FROM Z_Praesenzzeit");
        execUi(QString("UPDATE Moravel_Gruppen SET BER_ZPZ_automatik = %1, BER_ZPZ_startstop = %2 WHERE BER_ID = 1")
                   .arg(c.automatik).arg(c.startstop));
        if (c.openFrom >= 0)
            newRecord(c.openFrom / 60, c.openFrom % 60, c.day);
        if (c.closedFrom >= 0)
            closedRecord(c.closedFrom, c.closedTo, c.day);
        // The helpers above moved the clock, so it is put back to 13:00 today; the "yesterday"
        // stamp then lies in the past.
        setNow(2024, 5, 6, 13, 0);
        const int before = records();
        const TDateTime stamp = TDateTime::encode(2024, 5, c.day, c.stamp / 60, c.stamp % 60, 30);
        // A stamp at 12:00 exactly at the end of the 8–12 record starts a record, 10:15 inside it
        // does not, and 7:00 before it does.
        EXPECT_EQ(tdm->ZPZ_PruefeAufOffeneZPZundStarteZPZ(Person, stamp, c.terminal), c.started) << c.name;
        EXPECT_EQ(records(), before + (c.started ? 1 : 0)) << c.name;
        if (c.started) {
            // The started record must be open (BisIstNULL = 1) and dated on the stamp's day; the
            // single-digit day fits the '0%1' pattern.
            EXPECT_EQ(countUi(QString("SELECT COUNT(*) FROM Z_Praesenzzeit WHERE BisIstNULL = 1 AND ZPZ_Datum = '2024-05-0%1 00:00:00.000'")
                                  .arg(c.day)),
                      1)
                << c.name;
        }
    }
}

TEST_F(Attendance, AutomaticStartNeedsTheAttendanceRight)
{
    // The automatic flag alone is not enough while BER_Praesenzzeit is 0.
    execUi("UPDATE Moravel_Gruppen SET BER_Praesenzzeit = 0, BER_ZPZ_automatik = 1 WHERE BER_ID = 1");
    EXPECT_FALSE(tdm->ZPZ_PruefeAufOffeneZPZundStarteZPZ(Person, at(9, 0), false));
    execUi("UPDATE Moravel_Gruppen SET BER_Praesenzzeit = 1 WHERE BER_ID = 1");
    // Another person only with the team attendance right.
    EXPECT_FALSE(tdm->ZPZ_PruefeAufOffeneZPZundStarteZPZ(Other, at(9, 0), false));
    EXPECT_EQ(records(), 0);
}

TEST_F(Attendance, StoringTheTimes)
{
    const struct {
        const char* name;
        // Minutes of the day; 1440 stands for 24:00 and is stored on the next day, 1899-12-31.
        int von, bis;          // minutes; bis 1440 = 24:00
        bool nurVon;
        bool stored;
        const char* bisText;
        const char* bisNull;
        // Hours as a decimal, e.g. 8:00 to 16:30 is 8.5.
        double std100;
    } cases[] = {
        {"ended", 8 * 60, 16 * 60 + 30, false, true, "1899-12-30 16:30:00.000", "0", 8.5},
        {"ended at 24:00", 22 * 60, 1440, false, true, "1899-12-31 00:00:00.000", "0", 2.0},
        {"end 0 still clears the flag", 8 * 60, 0, false, true, "1899-12-30 00:00:00.000", "0", 0.0},
        {"start only", 7 * 60 + 45, 0, true, true, "<null>", "1", 0.0},
        {"end before start", 10 * 60, 9 * 60, false, false, "<null>", "1", 0.0},
    };
    for (const auto& c : cases) {
        // Each case deletes its row at the end, so this call at 8:00 can produce the same id again
        // without a clash.
        const int id = newRecord(8, 0);
        const auto before = zpz(id);
        setNow(2024, 5, 6, 17, 0);
        // The length passed is max(0, bis - von) % 1440 minutes: 22:00 to 24:00 gives 120, and
        // 10:00 to 9:00 gives 0.
        tdm->ZPZ_speichernZeiten(id, at(0, 0), TDateTime::fromMSecs(c.von * 60000LL), TDateTime::fromMSecs(c.bis * 60000LL),
                                 TDateTime::fromMSecs(std::max(0, c.bis - c.von) % 1440 * 60000LL), c.std100, c.nurVon);
        const auto r = zpz(id);
        if (!c.stored) {
            // A refused store must leave every column as it was, including ZPZ_MUTDAT, although
            // the clock has moved to 17:00.
            EXPECT_EQ(r, before) << c.name;
            continue;
        }
        EXPECT_EQ(r["ZPZ_Von"], TDateTime::fromMSecs(c.von * 60000LL).toDbText()) << c.name;
        EXPECT_EQ(r["ZPZ_Bis"], c.bisText) << c.name;
        EXPECT_EQ(r["BisIstNULL"], c.bisNull) << c.name;
        EXPECT_EQ(r["VonIstNULL"], "0") << c.name;
        EXPECT_EQ(r["ZPZ_Std100"].toDouble(), c.std100) << c.name;
        EXPECT_EQ(r["ZPZ_MUTDAT"], "2024-05-06 17:00:00.000") << c.name;
        execUi(QString("DELETE FROM Z_Praesenzzeit WHERE MobileID = %1").arg(id));
    }
}

TEST_F(Attendance, LeavingARecordThatIsGoneStillEndsTheRunningWork)
{
    execUi("UPDATE Moravel_Gruppen SET BER_ZPZ_automatik = 1 WHERE BER_ID = 1");
    setNow(2024, 5, 6, 8, 0);
    // A running work entry begins at the same moment as the attendance record.
    const int arbeit = tdm->ZER_Neu(Clock::now());
    const int heute = newRecord(8, 0);
    // The download removed the record while its editor was open.
    execUi(QString("DELETE FROM Z_Praesenzzeit WHERE MobileID = %1").arg(heute));
    setNow(2024, 5, 6, 17, 0);
    // The store reports success although the row no longer exists, and it still closes the work
    // entry at 16:30.
    EXPECT_TRUE(tdm->ZPZ_speichernZeiten(heute, at(0, 0), TDateTime::encodeTime(8, 0), TDateTime::encodeTime(16, 30),
                                         TDateTime::encodeTime(8, 30), 8.5, false));
    EXPECT_EQ(zer(arbeit)["ZER_Bis"], "1899-12-30 16:30:00.000");
    EXPECT_EQ(zer(arbeit)["BisIstNULL"], "0");
    // No attendance row is recreated for the deleted id.
    EXPECT_EQ(records(), 0);
    // An end before the start is refused and says so to the caller.
    const int neu = newRecord(9, 0);
    EXPECT_FALSE(tdm->ZPZ_speichernZeiten(neu, at(0, 0), TDateTime::encodeTime(9, 0), TDateTime::encodeTime(8, 0),
                                          TDateTime::encodeTime(1, 0), 1.0, false));
    EXPECT_EQ(zpz(neu)["BisIstNULL"], "1");
}

TEST_F(Attendance, LeavingTodayEndsTheRunningWork)
{
    execUi("UPDATE Moravel_Gruppen SET BER_ZPZ_automatik = 1 WHERE BER_ID = 1");
    setNow(2024, 5, 6, 8, 0);
    const int arbeit = tdm->ZER_Neu(Clock::now());
    const int heute = newRecord(8, 0);
    setNow(2024, 5, 6, 17, 0);
    // With the automatic right, ending today's attendance at 16:30 also closes the open work entry
    // with the same end and 8.5 hours.
    tdm->ZPZ_speichernZeiten(heute, at(0, 0), TDateTime::encodeTime(8, 0), TDateTime::encodeTime(16, 30),
                             TDateTime::encodeTime(8, 30), 8.5, false);
    EXPECT_EQ(zer(arbeit)["ZER_Bis"], "1899-12-30 16:30:00.000");
    EXPECT_EQ(zer(arbeit)["BisIstNULL"], "0");
    EXPECT_EQ(zer(arbeit)["ZER_Std100"].toDouble(), 8.5);

    // Ending yesterday's attendance leaves yesterday's work as it is.
    setNow(2024, 5, 5, 8, 0);
    const int gestern = tdm->ZER_Neu(Clock::now());
    const int zpzGestern = tdm->ZPZ_Neu(Clock::now(), Person);
    setNow(2024, 5, 6, 9, 0);
    tdm->ZPZ_speichernZeiten(zpzGestern, at(0, 0, 5), TDateTime::encodeTime(8, 0), TDateTime::encodeTime(16, 0),
                             TDateTime::encodeTime(8, 0), 8.0, false);
    EXPECT_EQ(zpz(zpzGestern)["BisIstNULL"], "0");
    EXPECT_EQ(zer(gestern)["BisIstNULL"], "1");
}

TEST_F(Attendance, SettersHoursAndDelete)
{
    // Day 6 holds 4 h plus 3.5 h, which gives 7.5; the 1 h record on day 5 is not counted for day
    // 6.
    const int id = closedRecord(8 * 60, 12 * 60);
    closedRecord(13 * 60, 16 * 60 + 30);
    closedRecord(8 * 60, 9 * 60, 5);
    EXPECT_DOUBLE_EQ(tdm->ZPZ_GibStundenZuTag(at(15, 0), Person), 7.5);
    EXPECT_DOUBLE_EQ(tdm->ZPZ_GibStundenZuTag(at(15, 0), Other), 0.0);

    // Forces the komplett column to 1 so the following checks can tell that column apart from what
    // ZPZ_gibIstKomplett reports.
    execUi(QString("UPDATE Z_Praesenzzeit SET komplett = 1, CloudStatus = 1, ZPZ_Tag = 6 WHERE MobileID = %1").arg(id));
    // A 1 in the komplett column reads as not complete. Storing true writes 0 there, resets
    // CloudStatus and ZPZ_Tag to 0, and only then reads as complete.
    EXPECT_FALSE(tdm->ZPZ_gibIstKomplett(id));
    tdm->ZPZ_speichernIstKomplett(id, true);
    auto r = zpz(id);
    EXPECT_EQ(r["komplett"], "0");
    EXPECT_EQ(r["CloudStatus"], "0");
    EXPECT_EQ(r["ZPZ_Tag"], "0");
    EXPECT_TRUE(tdm->ZPZ_gibIstKomplett(id));
    EXPECT_FALSE(tdm->ZPZ_gibIstKomplett(-999));

    // Owner 0 mimics a downloaded row; locking it must claim it back, setting Owner to 1.
    execUi(QString("UPDATE Z_Praesenzzeit SET Owner = 0 WHERE MobileID = %1").arg(id));
    tdm->ZPZ_SetzeGeperrt(id, true);
    EXPECT_EQ(zpz(id)["gesperrt"], "1");
    EXPECT_EQ(zpz(id)["Owner"], "1");
    // Only the date part is kept: 10:30 on the 3rd is stored as midnight of the 3rd.
    tdm->ZPZ_speichernDatum(id, at(10, 30, 3));
    EXPECT_EQ(zpz(id)["ZPZ_Datum"], "2024-05-03 00:00:00.000");

    // Deleting only sets the geloescht flag and clears gesperrt and komplett; flagged rows drop
    // out of the day's hours, which fall from 7.5 to 3.5.
    EXPECT_TRUE(tdm->ZPZ_LoescheDatensatz(id));
    r = zpz(id);
    EXPECT_EQ(r["geloescht"], "1");
    EXPECT_EQ(r["gesperrt"], "0");
    EXPECT_EQ(r["komplett"], "0");
    EXPECT_DOUBLE_EQ(tdm->ZPZ_GibStundenZuTag(at(15, 0), Person), 3.5);
    EXPECT_FALSE(tdm->ZPZ_LoescheDatensatz(-999));

    tdm->ZPZ_AktuelleMobileIDschreibe(id);
    EXPECT_EQ(tdm->ZPZ_AktuelleMobileIDlese(), id);
}

TEST_F(Attendance, DeletingATeamRecordDeletesEveryCopy)
{
    const int a = newRecord(8, 0);
    // Ids are negative milliseconds, so a + 1 cannot belong to another record created at a
    // different minute.
    const int b = a + 1;
    // A member's copy: it takes the creation over from its source.
    execUi(QString("INSERT INTO Z_Praesenzzeit (Mandant_ID, ZPZ_ID, MobileID, ZPZ_LPE_ID, ZPZ_Datum, ZPZ_ERFDAT, ZPZ_ERFUSER)"
                   " SELECT 7, %1, %1, 12, '2024-05-06 00:00:00.000', ZPZ_ERFDAT, ZPZ_ERFUSER FROM Z_Praesenzzeit WHERE ZPZ_ID = %2")
               .arg(b).arg(a));
    const int allein = newRecord(9, 0);
    const QString guid = "{11111111-2222-3333-4444-555555555555}";
    // Both records are linked under the same GUID, which makes them one team group; allein has no
    // link.
    for (int id : {a, b})
        execUi(QString("INSERT INTO Moravel_TeamZPZ (Mandant_ID, MVT_ZPZ_ID, MVT_MobileID, MVT_GUID, MVT_ERFUSER) VALUES (7, %1, %1, '%2', 'ABC-mv')").arg(id).arg(guid));
    EXPECT_TRUE(tdm->TeamIstBestehenderEintragZPZ(b));
    EXPECT_FALSE(tdm->TeamIstBestehenderEintragZPZ(allein));

    // Deleting a flags every record sharing its GUID and marks each link inactive, owned and
    // changed by "ABC-mv".
    EXPECT_TRUE(tdm->ZPZ_LoescheDatensatzTeam(a));
    EXPECT_EQ(zpz(a)["geloescht"], "1");
    EXPECT_EQ(zpz(b)["geloescht"], "1");
    EXPECT_EQ(zpz(allein)["geloescht"], "0");
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Moravel_TeamZPZ WHERE MVT_Inaktiv = 1 AND Owner = 1 AND MVT_MUTUSER = 'ABC-mv'"), 2);

    // A record without a team link is deleted on its own.
    EXPECT_TRUE(tdm->ZPZ_LoescheDatensatzTeam(allein));
    EXPECT_EQ(zpz(allein)["geloescht"], "1");
}

TEST_F(Attendance, ADeleteThatReachesNoRecordOrIsRefusedSaysSoAndChangesNothing)
{
    struct Case {
        const char* what;
        // Builds the situation and returns the key of the record to delete.
        std::function<RecordKey()> arrange;
    };
    const std::vector<Case> cases = {
        {"gone from the device", [&] {
             const int id = newRecord(8, 0);
             execUi(QString("DELETE FROM Z_Praesenzzeit WHERE ZPZ_ID = %1").arg(id));
             return RecordKey(id);
         }},
        {"refused by the file", [&] {
             const int id = newRecord(9, 0);
             // The trigger makes the file refuse any change of geloescht for this one record.
             execUi(QString("CREATE TRIGGER nein BEFORE UPDATE OF geloescht ON Z_Praesenzzeit WHEN OLD.ZPZ_ID = %1"
                            " BEGIN SELECT RAISE(ABORT, 'nein'); END").arg(id));
             return RecordKey(id);
         }},
        {"of a group whose other record is refused", [&] {
             const int a = newRecord(10, 0);
             const int b = newRecord(11, 0);
             for (int id : {a, b})
                 execUi(QString("INSERT INTO Moravel_TeamZPZ (Mandant_ID, MVT_ZPZ_ID, MVT_MobileID, MVT_GUID, MVT_ERFUSER) VALUES (7, %1, %1,"
                                " '{11111111-2222-3333-4444-555555555555}', 'ABC-mv')").arg(id));
             // Only b is refused, yet the delete is aimed at a, its team partner.
             execUi(QString("CREATE TRIGGER auch_nein BEFORE UPDATE OF geloescht ON Z_Praesenzzeit WHEN OLD.ZPZ_ID = %1"
                            " BEGIN SELECT RAISE(ABORT, 'nein'); END").arg(b));
             return RecordKey(a);
         }},
    };
    for (const Case& c : cases) {
        const RecordKey satz = c.arrange();
        // Snapshots the id, delete flag, owner and change time of every record, and the state of
        // every link, to compare after the failed delete.
        const QString vorher = scalarUi("SELECT group_concat(ZPZ_ID || ':' || geloescht || ':' || Owner || ':' || ZPZ_MUTDAT) FROM Z_Praesenzzeit");
        const QString linksVorher = scalarUi("SELECT group_concat(MVT_Inaktiv || ':' || Owner) FROM Moravel_TeamZPZ");
        // In the group case, a must stay undeleted too, so a team delete either flags the whole
        // group or nothing. Triggers and rows from earlier cases remain in place across the loop.
        EXPECT_FALSE(tdm->ZPZ_LoescheDatensatzTeam(satz)) << c.what;
        EXPECT_EQ(scalarUi("SELECT group_concat(ZPZ_ID || ':' || geloescht || ':' || Owner || ':' || ZPZ_MUTDAT) FROM Z_Praesenzzeit"), vorher)
            << c.what;
        EXPECT_EQ(scalarUi("SELECT group_concat(MVT_Inaktiv || ':' || Owner) FROM Moravel_TeamZPZ"), linksVorher) << c.what;
    }
}

} // namespace
