/*
 * Tests the pause and midnight-split bookings of tdm against the database, using work entries in
 * Z_ERFASSUNG and attendance rows in Z_Praesenzzeit. Each test moves the clock with setNow and
 * creates running records through the fixture helpers. It then calls a pause or midnight method
 * and compares the remaining rows as compact text built by rowsOf. Between PauseStartePause and
 * PauseBeendenUndFortsetzen the pause is held in the Moravel_PauseZER and Moravel_PauseZPZ tables,
 * and the tests expect both tables to be empty once a pause ends.
 */
#include "BusinessFixture.h"

namespace {

class Pauses : public BusinessFixture {
protected:
    // Every test starts with cost type '100' in tenant 7 and the rights for 15-minute rounding
    // with automatic attendance; tests that need other rights call rights again.
    void SetUp() override
    {
        BusinessFixture::SetUp();
        execUi("INSERT INTO Z_KOSTENART (Mandant_ID, ZKA_Nr, ZKA_Bezeichnung) VALUES (7, '100', 'Montage')");
        rights("BER_Runden = 15, BER_Praesenzzeit = 1, BER_ZPZ_automatik = 1");
    }

    // Writes r as the group rights of Person and then calls FuelleFBERvariablen, in that order,
    // before the test makes its bookings.
    void rights(const QString& r)
    {
        giveGroup(Person, 1, r);
        tdm->FuelleFBERvariablen();
    }

    // A running entry of the day booked on order 55, cost type 100, with a text and billing code.
    int work(int day, int h, int mi, int s = 0, int ms = 0)
    {
        setNow(2024, 5, day, h, mi, s, ms);
        const int id = tdm->ZER_Neu(Clock::now());
        tdm->ZER_speichernKA(id, "100");
        // The order fields are set by SQL after ZER_speichernKA. The tests expect every
        // continuation row to carry order 55, text 'Dach' and billing 'N' as well, which appear in
        // the last columns of zerRows.
        execUi(QString("UPDATE Z_ERFASSUNG SET ZER_RKA_ID_A = 55, ObjektAuftrag = 'A-55', ZER_Text = 'Dach', ZER_Verrechnen = 'N',"
                       " ZER_Bezeichnung = 'Montage' WHERE MobileID = %1").arg(id));
        return id;
    }
    int arrive(int day, int h, int mi)
    {
        setNow(2024, 5, day, h, mi);
        // Returns the id of the new attendance row for Person at the set time.
        return tdm->ZPZ_Neu(Clock::now(), Person);
    }
    QStringList zerRows()
    {
        return rowsOf("SELECT ZER_Datum, ZER_Von, ZER_Bis, ZER_Std100, BisIstNULL, komplett, gesperrt, ZER_ZKA, ZER_RKA_ID_A,"
                      " ZER_Text, ZER_Verrechnen, ZER_Monat FROM Z_ERFASSUNG WHERE geloescht = 0 ORDER BY ZER_Datum, ZER_Von");
    }
    QStringList zpzRows()
    {
        return rowsOf("SELECT ZPZ_Datum, ZPZ_Von, ZPZ_Bis, ZPZ_Std100, BisIstNULL, komplett, gesperrt FROM Z_Praesenzzeit"
                      " WHERE geloescht = 0 ORDER BY ZPZ_Datum, ZPZ_Von");
    }
    QStringList rowsOf(const QString& sql)
    {
        QStringList out;
        auto q = tdm->GetQueryInstance();
        q->setSql(sql);
        q->open();
        // Each row becomes one string with its columns joined by single spaces. NULL fields become
        // "-", so a running entry reads "05-06 12:45 - 0 1 ..." with no end.
        for (; !q->eof(); q->next()) {
            QStringList cols;
            for (int i = 0; i < q->fieldCount(); ++i) {
                QString v = q->field(i).isNull() ? QString("-") : q->field(i).asString();
                // Days as "mm-dd", times as "hh:mm" (a day later as "+hh:mm").
                if (v.startsWith("1899-12-30 "))
                    v = v.mid(11, 5);
                else if (v.startsWith("1899-12-31 "))
                    v = "+" + v.mid(11, 5);
                else if (v.startsWith("2024-"))
                    v = v.mid(5, 5);
                // For example, "1899-12-31 00:00:00.000" becomes "+00:00", an end at the following
                // midnight, while "2024-05-06 08:00:00.000" becomes "05-06".
                cols << v;
            }
            out << cols.join(' ');
        }
        return out;
    }
    // Reads the MobileID stored for LPE_ID 11 in each pause table; the tests compare it with the
    // ids returned by work and arrive.
    int pauseZER() { return scalarUi("SELECT MobileID FROM Moravel_PauseZER WHERE LPE_ID = 11").toInt(); }
    int pauseZPZ() { return scalarUi("SELECT MobileID FROM Moravel_PauseZPZ WHERE LPE_ID = 11").toInt(); }
    // Adds the row counts of both pause tables, so 0 means that no pause record is left for
    // anyone.
    int pauseRows() { return countUi("SELECT (SELECT COUNT(*) FROM Moravel_PauseZER) + (SELECT COUNT(*) FROM Moravel_PauseZPZ)"); }
};

TEST_F(Pauses, StartAndEndCloseAndContinueTheWork)
{
    // Columns: day, from, to, hours, running, komplett, locked, cost type, order, text, billing, month.
    const struct {
        const char* name;
        const char* rights;
        int pauseAt, endAt;   // minutes of 2024-05-06
        QStringList zerAfterStart, zpzAfterStart, zerAfterEnd, zpzAfterEnd;
    } cases[] = {
        {"with attendance", "BER_Runden = 15, BER_Praesenzzeit = 1, BER_ZPZ_automatik = 1", 12 * 60 + 7, 12 * 60 + 38,
         {"05-06 08:00 12:00 4 0 0 0 100 55 Dach N 5"},
         {"05-06 08:00 12:00 4 0 0 0"},
         {"05-06 08:00 12:00 4 0 0 0 100 55 Dach N 5", "05-06 12:45 - 0 1 0 0 100 55 Dach N 5"},
         {"05-06 08:00 12:00 4 0 0 0", "05-06 12:45 - 0 1 0 0"}},
        {"attendance by hand", "BER_Runden = 5, BER_Praesenzzeit = 1, BER_ZPZ_automatik = 0", 12 * 60 + 7, 12 * 60 + 38,
         {"05-06 08:00 12:05 4.08 0 0 0 100 55 Dach N 5"},
         {"05-06 08:00 - 0 1 0 0"},
         {"05-06 08:00 12:05 4.08 0 0 0 100 55 Dach N 5", "05-06 12:40 - 0 1 0 0 100 55 Dach N 5"},
         {"05-06 08:00 - 0 1 0 0"}},
    };
    for (const auto& c : cases) {
        execUi("DELETE FROM Z_ERFASSUNG");
        execUi("DELETE FROM Z_Praesenzzeit");
        rights(c.rights);
        // The running entry and the attendance both begin at 08:00; the pause and end times come
        // from the case.
        const int laufend = work(6, 8, 0);
        arrive(6, 8, 0);
        setNow(2024, 5, 6, c.pauseAt / 60, c.pauseAt % 60);
        // With rounding 15, a pause at 12:07 closes the work at 12:00 (4 hours). With rounding 5
        // it closes at 12:05, which is 245 minutes or 4.08 hours. The attendance is closed as well
        // only when BER_ZPZ_automatik = 1; when attendance is kept by hand it stays running.
        tdm->PauseStartePause(true, Clock::now());
        EXPECT_FALSE(tdm->PauseSchliesstAlle);
        EXPECT_EQ(zerRows(), c.zerAfterStart) << c.name;
        EXPECT_EQ(zpzRows(), c.zpzAfterStart) << c.name;
        EXPECT_EQ(pauseZER(), laufend) << c.name;
        TDateTime seit;
        // The query is made two seconds after the start, which is past the one second for which
        // TheAnswerIsKeptForASecondForWhoeverAsks shows an answer being kept; seit is then the
        // pause start.
        setNow(2024, 5, 6, c.pauseAt / 60, c.pauseAt % 60, 2);
        EXPECT_TRUE(tdm->PauseGibIstPauseAktiv(Person, seit)) << c.name;
        EXPECT_EQ(seit.toDbText(), TDateTime::encode(2024, 5, 6, c.pauseAt / 60, c.pauseAt % 60).toDbText());

        setNow(2024, 5, 6, c.endAt / 60, c.endAt % 60);
        // An end at 12:38 continues at 12:45 with rounding 15 and at 12:40 with rounding 5. The
        // continuation copies cost type, order, text, billing and month, and a new attendance is
        // opened only in the automatic case.
        tdm->PauseBeendenUndFortsetzen(Person, true, Clock::now());
        EXPECT_EQ(zerRows(), c.zerAfterEnd) << c.name;
        EXPECT_EQ(zpzRows(), c.zpzAfterEnd) << c.name;
        EXPECT_EQ(pauseRows(), 0) << c.name;
    }
}

TEST_F(Pauses, ThePauseRecordsTheLatestOfSeveralRunningEntries)
{
    const int frueh = work(6, 8, 0);
    const int spaet = work(6, 10, 0);
    const int zpz = arrive(6, 8, 0);
    setNow(2024, 5, 6, 12, 0);
    // Both running entries are closed at 12:00. The pause table keeps only the entry begun last,
    // and the attendance id goes into its own table.
    tdm->PauseStartePause(false, Clock::now());
    EXPECT_EQ(zer(frueh)["ZER_Bis"], "1899-12-30 12:00:00.000");
    EXPECT_EQ(zer(spaet)["ZER_Bis"], "1899-12-30 12:00:00.000");
    EXPECT_EQ(pauseZER(), spaet);
    EXPECT_EQ(pauseZPZ(), zpz);
}

TEST_F(Pauses, EndingAfterTheEntryWasDeletedContinuesOnlyTheAttendance)
{
    const int laufend = work(6, 8, 0);
    arrive(6, 8, 0);
    setNow(2024, 5, 6, 12, 0);
    tdm->PauseStartePause(false, Clock::now());
    // The recorded entry is deleted while the pause is running.
    tdm->ZER_LoescheDatensatz(laufend);
    setNow(2024, 5, 6, 12, 30);
    // Ending the pause still continues the attendance at 12:30 and clears both pause tables.
    tdm->PauseBeendenUndFortsetzen(Person, true, Clock::now());
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Z_ERFASSUNG"), 1);
    EXPECT_EQ(zpzRows(), (QStringList{"05-06 08:00 12:00 4 0 0 0", "05-06 12:30 - 0 1 0 0"}));
    EXPECT_EQ(pauseRows(), 0);
}

TEST_F(Pauses, ASecondStartWhileOneRunsChangesNothing)
{
    const int laufend = work(6, 8, 0);
    arrive(6, 8, 0);
    setNow(2024, 5, 6, 12, 0);
    tdm->PauseStartePause(false, Clock::now());
    const QStringList zer = zerRows();
    const QStringList zpz = zpzRows();
    const QString seit = scalarUi("SELECT Zeitstempel FROM Moravel_PauseZER");
    setNow(2024, 5, 6, 12, 20);
    // A second start 20 minutes into the running pause neither closes nor opens rows, and it
    // leaves the recorded id and Zeitstempel unchanged.
    tdm->PauseStartePause(false, Clock::now());
    EXPECT_EQ(zerRows(), zer);
    EXPECT_EQ(zpzRows(), zpz);
    EXPECT_EQ(pauseZER(), laufend);
    EXPECT_EQ(scalarUi("SELECT Zeitstempel FROM Moravel_PauseZER"), seit);
    // Ending it once continues once.
    setNow(2024, 5, 6, 12, 30);
    tdm->PauseBeendenUndFortsetzen(Person, true, Clock::now());
    EXPECT_EQ(zerRows().size(), 2);
    EXPECT_EQ(zpzRows().size(), 2);
}

TEST_F(Pauses, AClockSetBackNeitherEndsWorkBeforeItBeganNorContinuesBeforeThePause)
{
    work(6, 10, 0);
    arrive(6, 10, 0);
    // The clock goes back to 09:50 before the pause: the records end where they began.
    setNow(2024, 5, 6, 9, 50);
    // The clock reads 09:50, before both records began at 10:00, so each record is closed at its
    // own start with 0 hours.
    tdm->PauseStartePause(false, Clock::now());
    EXPECT_EQ(zerRows(), QStringList{"05-06 10:00 10:00 0 0 0 0 100 55 Dach N 5"});
    EXPECT_EQ(zpzRows(), QStringList{"05-06 10:00 10:00 0 0 0 0"});
    // Ending at a time before the pause began continues where the work ended.
    setNow(2024, 5, 6, 9, 40);
    tdm->PauseBeendenUndFortsetzen(Person, false, Clock::now());
    EXPECT_EQ(zerRows().last(), "05-06 10:00 - 0 1 0 0 100 55 Dach N 5");
    EXPECT_EQ(zpzRows().last(), "05-06 10:00 - 0 1 0 0");
}

TEST_F(Pauses, AnAttendanceStartedByHandDuringThePauseIsNotDoubled)
{
    work(6, 8, 0);
    arrive(6, 8, 0);
    setNow(2024, 5, 6, 12, 0);
    tdm->PauseStartePause(false, Clock::now());
    // An attendance begun by hand at 12:30 during the pause is still running when the pause ends
    // at 12:45.
    arrive(6, 12, 30);
    setNow(2024, 5, 6, 12, 45);
    tdm->PauseBeendenUndFortsetzen(Person, false, Clock::now());
    // The end adds no second attendance from 12:45; the 12:30 row stays the only running one.
    EXPECT_EQ(zpzRows(), (QStringList{"05-06 08:00 12:00 4 0 0 0", "05-06 12:30 - 0 1 0 0"}));
}

TEST_F(Pauses, TheAnswerIsKeptForASecondForWhoeverAsks)
{
    TDateTime seit;
    setNow(2024, 5, 6, 12, 0, 0, 0);
    // With no pause row the answer is false, and seit is set to 1900-01-01 00:00.
    EXPECT_FALSE(tdm->PauseGibIstPauseAktiv(Person, seit));
    EXPECT_EQ(seit.toDbText(), "1900-01-01 00:00:00.000");
    // The pause row is written while the clock reads 12:00:00.000; the false answer just given is
    // still the kept one.
    tdm->PauseSchreibeMobileID_ZPZ(Person, -5);
    setNow(2024, 5, 6, 12, 0, 1, 0);   // 1000 ms later: still the kept answer
    EXPECT_FALSE(tdm->PauseGibIstPauseAktiv(Person, seit));
    setNow(2024, 5, 6, 12, 0, 1, 1);
    // At 1001 ms the table is read again, giving true with seit at the 12:00 time of the write.
    EXPECT_TRUE(tdm->PauseGibIstPauseAktiv(Person, seit));
    EXPECT_EQ(seit.toDbText(), "2024-05-06 12:00:00.000");
    // Within the same second the kept answer is also returned for person 99, so the kept answer is
    // not held per person.
    EXPECT_TRUE(tdm->PauseGibIstPauseAktiv(99, seit));   // another person within the second
    tdm->PauseAbbrechen();
    setNow(2024, 5, 6, 12, 0, 1, 500);
    // After PauseAbbrechen, and 499 ms after the last read, the kept true is still returned.
    EXPECT_TRUE(tdm->PauseGibIstPauseAktiv(Person, seit));
    // A clock set back reads again.
    setNow(2024, 5, 6, 11, 0);
    EXPECT_FALSE(tdm->PauseGibIstPauseAktiv(Person, seit));
}

TEST_F(Pauses, PauseRowsAreOneAPersonAndTenant)
{
    // The second write for Person replaces -10 rather than adding a row, so Person and person 99
    // together give two rows.
    tdm->PauseSchreibeMobileID_ZER(Person, -10);
    tdm->PauseSchreibeMobileID_ZER(Person, -20);
    tdm->PauseSchreibeMobileID_ZER(99, -30);
    EXPECT_EQ(tdm->PauseLeseMobileID_ZER(Person), -20);
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Moravel_PauseZER"), 2);
    // Under tenant 8 Person has no row, so the read gives 0. Deleting under tenant 8 leaves the
    // row of tenant Mandant, which is read back as -20.
    tdm->FMandantID = 8;
    EXPECT_EQ(tdm->PauseLeseMobileID_ZER(Person), 0);
    tdm->PauseLoescheMobileID_ZER(Person);
    tdm->FMandantID = Mandant;
    EXPECT_EQ(tdm->PauseLeseMobileID_ZER(Person), -20);
    tdm->PauseLoescheMobileID_ZER(Person);
    EXPECT_EQ(tdm->PauseLeseMobileID_ZER(Person), 0);
    // The ZPZ pause table was never written, so its read also gives 0.
    EXPECT_EQ(tdm->PauseLeseMobileID_ZPZ(Person), 0);
}

TEST_F(Pauses, MidnightSplit)
{
    // Yesterday is 2024-05-05; the split runs at `now` today, 2024-05-06.
    const struct {
        const char* name;
        const char* rights;
        int entryH, entryM, entryS, entryMs;
        int nowH, nowM;
        bool split;
        QStringList zer;
    } cases[] = {
        {"open since 23:15", "BER_Runden = 15, BER_Mitternacht = 1, BER_MitternachtStunden = 1", 23, 15, 0, 0, 0, 10, true,
         {"05-05 23:15 +00:00 0.75 0 0 0 100 55 Dach N 5", "05-06 00:00 - 0 1 0 0 100 55 Dach N 5"}},
        {"without the right", "BER_Runden = 15, BER_Mitternacht = 0, BER_MitternachtStunden = 1", 23, 15, 0, 0, 0, 10, false,
         {"05-05 23:15 - 0 1 1 0 100 55 Dach N 5"}},
        {"no hours given", "BER_Runden = 15, BER_Mitternacht = 1, BER_MitternachtStunden = 0", 23, 15, 0, 0, 0, 10, false,
         {"05-05 23:15 - 0 1 1 0 100 55 Dach N 5"}},
        {"two hours, begun at 22:00", "BER_Runden = 15, BER_Mitternacht = 1, BER_MitternachtStunden = 2", 22, 0, 0, 0, 0, 30, true,
         {"05-05 22:00 +00:00 2 0 0 0 100 55 Dach N 5", "05-06 00:00 - 0 1 0 0 100 55 Dach N 5"}},
        {"two hours, begun before 22:00", "BER_Runden = 15, BER_Mitternacht = 1, BER_MitternachtStunden = 2", 21, 45, 0, 0, 0, 30,
         false, {"05-05 21:45 - 0 1 1 0 100 55 Dach N 5"}},
        {"too late at 02:00", "BER_Runden = 15, BER_Mitternacht = 1, BER_MitternachtStunden = 2", 22, 0, 0, 0, 2, 0, false,
         {"05-05 22:00 - 0 1 1 0 100 55 Dach N 5"}},
        {"begun in the last millisecond", "BER_Runden = 1, BER_Mitternacht = 1, BER_MitternachtStunden = 1", 23, 59, 59, 999, 0, 5,
         true, {"05-05 23:59 +00:00 0.02 0 0 0 100 55 Dach N 5", "05-06 00:00 - 0 1 0 0 100 55 Dach N 5"}},
    };
    // Each case starts with only yesterday's running entry, created on 2024-05-05 at the case's
    // time, including seconds and milliseconds.
    for (const auto& c : cases) {
        execUi("DELETE FROM Z_ERFASSUNG");
        rights(c.rights);
        work(5, c.entryH, c.entryM, c.entryS, c.entryMs);
        // The month of a continuation is its own: a split on the first of a month is booked there.
        setNow(2024, 5, 6, c.nowH, c.nowM);
        // A split closes yesterday's entry at the following midnight ("+00:00"), so 23:15 gives
        // 0.75 hours, and it opens a running copy at 00:00 today. With MitternachtStunden = 2, an
        // entry from 22:00 is split and one from 21:45 is not, and at 02:00 nothing is split. An
        // unsplit entry stays running and shows komplett 1.
        EXPECT_EQ(tdm->MitternachtsStempelung(), c.split) << c.name;
        EXPECT_FALSE(tdm->MitternachtLaeuft);
        EXPECT_EQ(zerRows(), c.zer) << c.name;
        EXPECT_EQ(pauseRows(), 0) << c.name;
        if (c.split) {
            // After a split, the StarteSyncSofort setting reads true.
            EXPECT_TRUE(tdm->InternalLeseBool("StarteSyncSofort", false));
            // Run again: today has records now, so nothing is split twice.
            EXPECT_FALSE(tdm->MitternachtsStempelung()) << c.name;
            EXPECT_EQ(zerRows(), c.zer) << c.name;
        }
    }
}

TEST_F(Pauses, MidnightSplitOfAttendanceAcrossAMonthEnd)
{
    rights("BER_Runden = 15, BER_Praesenzzeit = 1, BER_ZPZ_automatik = 1, BER_Mitternacht = 1, BER_MitternachtStunden = 3");
    // This entry gets only a cost type and no order fields, which is why the query below selects
    // fewer columns.
    setNow(2024, 4, 30, 22, 0);
    const int arbeit = tdm->ZER_Neu(Clock::now());
    tdm->ZER_speichernKA(arbeit, "100");
    tdm->ZPZ_Neu(Clock::now(), Person);
    setNow(2024, 5, 1, 0, 20);
    EXPECT_TRUE(tdm->MitternachtsStempelung());
    // The April part keeps month 4, and the continuation from 00:00 on May 1 is booked in month 5.
    // The attendance is split the same way, with 22:00 to midnight giving 2 hours.
    EXPECT_EQ(rowsOf("SELECT ZER_Datum, ZER_Von, ZER_Bis, ZER_Std100, BisIstNULL, ZER_Monat FROM Z_ERFASSUNG ORDER BY ZER_Datum"),
              (QStringList{"04-30 22:00 +00:00 2 0 4", "05-01 00:00 - 0 1 5"}));
    EXPECT_EQ(zpzRows(), (QStringList{"04-30 22:00 +00:00 2 0 0 0", "05-01 00:00 - 0 1 0 0"}));
    // A second run finds today's rows and splits nothing.
    EXPECT_FALSE(tdm->MitternachtsStempelung());
    EXPECT_EQ(zpzRows().size(), 2);
}

TEST_F(Pauses, MidnightSplitWaitsWhileTodayHasRecords)
{
    rights("BER_Runden = 15, BER_Mitternacht = 1, BER_MitternachtStunden = 3");
    work(5, 23, 0);
    arrive(6, 0, 5);
    setNow(2024, 5, 6, 0, 10);
    // Because an attendance began at 00:05 today, no split is needed, and yesterday's entry from
    // 23:00 stays running.
    EXPECT_FALSE(tdm->MitternachtsStempelnNotwendig());
    EXPECT_FALSE(tdm->MitternachtsStempelung());
    EXPECT_EQ(zerRows(), QStringList{"05-05 23:00 - 0 1 1 0 100 55 Dach N 5"});
}

} // namespace
