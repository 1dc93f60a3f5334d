/*
 * Tests the date-text conversion, the per-tenant sync bookkeeping and the booking-lock rights on a
 * local store. SetUp opens the modules, fixes the clock, selects tenant 1 and adds one user row.
 * setGroup rewrites the single group row that user belongs to, so each rights check sees only the
 * group written just before it. The rights calls pass person 7, the value the user row links in
 * USR_UserBO.
 */
#include "support/LocalStoreFixture.h"

namespace {

class BookkeepingTest : public LocalStoreFixture {
protected:
    void SetUp() override
    {
        LocalStoreFixture::SetUp();
        openModules();
        // A fixed clock makes "today" in the rights test a known day, so days-back results can be
        // compared exactly.
        Clock::setInstance(new FixedClock(QDateTime(QDate(2024, 6, 20), QTime(15, 30))));
        tdm->FMandantID = 1;
        // User 1 sits in group 3, the BER_ID that setGroup writes, and is tied to person 7 through
        // USR_UserBO.
        execUi("insert into Moravel_User (Mandant_ID, USR_UserID, USR_BER_ID, USR_UserBO) values (1, 1, 3, 7)");
    }
    void setGroup(int tage, const QString& sperre)
    {
        // Deleting first keeps exactly one group row, so a later call replaces the earlier rights
        // instead of adding to them.
        execUi("delete from Moravel_Gruppen");
        auto q = tdm->GetQueryInstance();
        q->setSql("insert into Moravel_Gruppen (Mandant_ID, BER_ID, BER_TageVeraenderbar, BER_Buchungssperre) values (1, 3, :t, :s)");
        q->paramByName("t").setAsInteger(tage);
        // A null lock text leaves BER_Buchungssperre out of the insert, so the row takes the
        // column default.
        if (sperre.isNull())
            q->setSql("insert into Moravel_Gruppen (Mandant_ID, BER_ID, BER_TageVeraenderbar) values (1, 3, :t)");
        else
            q->paramByName("s").setAsString(sperre);
        q->execSql();
    }
};

TEST_F(BookkeepingTest, StampTextsAreReadByFixedPositions)
{
    const TDateTime fallback = TDateTime::encode(1999, 1, 1);
    // The text form always carries milliseconds, so a timestamp with 1 ms ends in .001.
    EXPECT_EQ(tdm->DTDatetimeToString(TDateTime::encode(2017, 5, 1, 0, 0, 0, 1)), "2017-05-01 00:00:00.001");
    EXPECT_EQ(tdm->DTstringToDatetime("2017-05-01 00:00:00.001", fallback), TDateTime::encode(2017, 5, 1, 0, 0, 0, 1));
    // Separators are not checked: digits are read at fixed offsets, so slashes, a T, dashes and a
    // comma give the same instant.
    EXPECT_EQ(tdm->DTstringToDatetime("2017/05/01T00-00-00,001", fallback), TDateTime::encode(2017, 5, 1, 0, 0, 0, 1));
    // Each of these gives the fallback: too short, month 13, a day past the month's end, hour 24,
    // and a letter in the year.
    for (const char* bad : {"", "2017-05-01 00:00:00", "2017-13-01 00:00:00.000", "2017-02-30 00:00:00.000", "2017-05-01 24:00:00.000", "20x7-05-01 00:00:00.000"})
        EXPECT_EQ(tdm->DTstringToDatetime(bad, fallback), fallback) << bad;
}

TEST_F(BookkeepingTest, BookmarksOfATenant)
{
    execUi("insert into MandantenLogIn (FirmaPin, UserKurz, MandantID) values (1, 'a', 5)");
    execUi("insert into MandantenLogIn (FirmaPin, UserKurz, MandantID) values (2, 'b', 6)");
    execUi("insert into SyncFortschritt (Mandant_ID, TabellenName, ZeitStempel) values (5, 'A', ''), (6, 'A', '')");
    tdm->LastSyncDateSET(TDateTime::encode(2001, 1, 1), 5);
    EXPECT_EQ(scalarUi("select LastSyncDate from MandantenLogIn where MandantID = 5"), "2001-01-01 00:00:00.000");
    EXPECT_EQ(scalarUi("select count(*) from SyncFortschritt"), "2");
    // The second call, with an earlier date, removes tenant 5's progress rows and leaves tenant
    // 6's.
    tdm->LastSyncDateSET(TDateTime::encode(2000, 1, 1), 5);
    EXPECT_EQ(scalarUi("select group_concat(Mandant_ID) from SyncFortschritt"), "6");
    // With tenant 0 the remaining row of tenant 6 stays.
    tdm->LastSyncDateSET(TDateTime::encode(2000, 1, 1), 0);
    EXPECT_EQ(scalarUi("select count(*) from SyncFortschritt"), "1");
    tdm->LastSyncTimeStampSET(TDateTime::encode(2024, 2, 3, 4, 5, 6, 7), 6);
    EXPECT_EQ(scalarUi("select SyncTimeStamp from MandantenLogIn where MandantID = 6"), "2024-02-03 04:05:06.007");
    // The stamp goes only to the named tenant's row, and tenant 5's stays empty.
    EXPECT_EQ(scalarUi("select SyncTimeStamp from MandantenLogIn where MandantID = 5"), "");
}

TEST_F(BookkeepingTest, FirstChangeableDayIsTheLaterOfLockAndDaysBack)
{
    const TDateTime today = TDateTime::encode(2024, 6, 20);
    // No group row: the lock date 2000-01-01 and 0 days back give today.
    EXPECT_EQ(tdm->GibDatumBuchungssperre(99), today);
    setGroup(14, "2010-01-01 00:00:00.000");
    // 14 days back is later than the old lock, so the days win: today minus 14.
    EXPECT_EQ(tdm->GibDatumBuchungssperre(7), today.addDays(-14));
    setGroup(14, "2024-06-15 10:00:00.000");
    // Here the lock, five days before today, is later than 14 days back, so it wins with its time
    // of day dropped.
    EXPECT_EQ(tdm->GibDatumBuchungssperre(7), TDateTime::encode(2024, 6, 15));
    // The column's own default "1.1.2000" means 2000-01-01.
    setGroup(3, QString());
    EXPECT_EQ(tdm->GibBerechtigungDatum("BER_Buchungssperre", 7), TDateTime::encode(2000, 1, 1));
    EXPECT_EQ(tdm->GibDatumBuchungssperre(7), today.addDays(-3));
    // Another tenant's person has no rights here.
    tdm->FMandantID = 2;
    EXPECT_EQ(tdm->GibBerechtigungInteger("BER_TageVeraenderbar", 7), 0);
    // Only the fixed right names reach the statement.
    tdm->FMandantID = 1;
    // A name that is not one of the fixed right names gives 0 instead of reaching the SQL text.
    EXPECT_EQ(tdm->GibBerechtigungInteger("BER_TageVeraenderbar from Moravel_Gruppen --", 7), 0);
    EXPECT_EQ(tdm->GibBerechtigungInteger("BER_TageVeraenderbar", 7), 3);
}

}
