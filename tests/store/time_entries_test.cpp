/*
 * Tests for the store's time entries (ZER_ methods) and attendance records (ZPZ_ methods), run
 * against the database that BusinessFixture provides. Each test sets the clock with setNow,
 * creates rows through ZER_Neu or ZPZ_Neu or with raw SQL, calls the store, and then reads rows
 * back with zer, scalarUi or countUi. Together they pin down the store's rules: how mobile
 * identities are chosen, which marker and audit columns each write sets, and which values are
 * rejected. They also cover how running entries are closed at a given time and how team copies are
 * deleted. The later fixtures place foreign rows that share a MobileID beside this device's row,
 * and check that every write finds its own row by the full key.
 */
#include "BusinessFixture.h"

#include <cmath>
#include <functional>
#include <limits>

namespace {

// Gives the current person a group with 15-minute rounding, and supplies a helper that creates an
// entry at a chosen time on 2024-05-06.
class TimeEntries : public BusinessFixture {
protected:
    void SetUp() override
    {
        BusinessFixture::SetUp();
        // The 15-minute rounding is why the first test expects a start of 08:07:30 to be stored as
        // 08:00.
        giveGroup(Person, 1, "BER_Runden = 15");
    }

    // Sets the clock to the same moment it passes to ZER_Neu, so the creation audit columns and
    // the entry's start agree; it returns the new identity, which is negative for an entry that
    // has not been uploaded.
    int newEntry(int h, int mi, int s = 0)
    {
        setNow(2024, 5, 6, h, mi, s);
        return tdm->ZER_Neu(TDateTime::encode(2024, 5, 6, h, mi, s));
    }
};

TEST_F(TimeEntries, NewEntryIsRunningLockedForNobodyAndMarkedForUpload)
{
    const int id = newEntry(8, 7, 30);
    // The identity is minus the milliseconds since midnight: 8*3600 + 7*60 + 30 = 29250 seconds
    // gives -29250000.
    EXPECT_EQ(id, -(8 * 3600 + 7 * 60 + 30) * 1000);
    const auto r = zer(id);
    ASSERT_FALSE(r.isEmpty());
    EXPECT_EQ(r["ZER_ID"], QString::number(id));
    EXPECT_EQ(r["ZER_ID_WEB"], QString::number(id));
    EXPECT_EQ(r["ZER_LPE"], "11");
    EXPECT_EQ(r["ZER_Type"], "1");
    EXPECT_EQ(r["ZER_Datum"], "2024-05-06 00:00:00.000");
    // The date part 1899-12-30 is day zero of TDateTime, so only the time of day is stored in
    // ZER_Von.
    EXPECT_EQ(r["ZER_Von"], "1899-12-30 08:00:00.000"); // rounded to the group's 15 minutes
    EXPECT_EQ(r["ZER_Bis"], "<null>");
    EXPECT_EQ(r["ZER_Monat"], "5");
    EXPECT_EQ(r["ZER_Jahr"], "2024");
    EXPECT_EQ(r["ZER_ERFDAT"], "2024-05-06 08:07:30.000");
    EXPECT_EQ(r["ZER_MUTDAT"], "2024-05-06 08:07:30.000");
    EXPECT_EQ(r["ZER_ERFUSER"], "ABC-mv");
    EXPECT_EQ(r["ZER_MUTUSER"], "ABC-mv");
    EXPECT_EQ(r["Owner"], "1");
    // A fresh, running entry reads komplett 1; the finished-state cases below show that a finished
    // entry reads 0.
    EXPECT_EQ(r["komplett"], "1");
    EXPECT_EQ(r["gesperrt"], "0");
    EXPECT_EQ(r["CloudStatus"], "0");
    EXPECT_EQ(r["VonIstNULL"], "0");
    // No end and no duration have been given yet, so both of their null flags are set while the
    // start flag is clear.
    EXPECT_EQ(r["BisIstNULL"], "1");
    EXPECT_EQ(r["StdIstNULL"], "1");
    EXPECT_EQ(r["ZER_Verrechnen"], "V");
    EXPECT_EQ(r["Mandant_ID"], "7");
}

// An AktuelleLPE of zero or below counts as no person: ZER_Neu returns -1 and inserts no row.
TEST_F(TimeEntries, NoCurrentPersonWritesNothing)
{
    tdm->AktuelleLPE = 0;
    EXPECT_EQ(tdm->ZER_Neu(Clock::now()), -1);
    tdm->AktuelleLPE = -4;
    EXPECT_EQ(tdm->ZER_Neu(Clock::now()), -1);
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Z_ERFASSUNG"), 0);
}

TEST_F(TimeEntries, MobileIdAtMidnightAndAroundIt)
{
    // Milliseconds 0 to 3 after midnight all map to -3, and from 4 on the identity is minus the
    // milliseconds; the last case, 23:59:59.999, gives -86399999.
    const struct { int h, mi, s, ms; int expected; } cases[] = {
        { 0, 0, 0, 0, -3 }, { 0, 0, 0, 1, -3 }, { 0, 0, 0, 2, -3 }, { 0, 0, 0, 3, -3 }, { 0, 0, 0, 4, -4 },
        { 8, 0, 0, 0, -28800000 }, { 23, 59, 59, 999, -86399999 },
    };
    for (const auto& c : cases) {
        const TDateTime t = TDateTime::encode(2024, 5, 6, c.h, c.mi, c.s, c.ms);
        EXPECT_EQ(Tdm::MobileIDZuZeitpunkt(t), c.expected) << c.h << ":" << c.mi << ":" << c.s << "." << c.ms;
    }
    // Two entries made in the first milliseconds of a day still get identities of their own.
    setNow(2024, 5, 7, 0, 0, 0, 0);
    // Both calls fall in the same millisecond: the first gets -3, and because -3 is then taken the
    // second steps down to -4.
    const int a = tdm->ZER_Neu(Clock::now());
    const int b = tdm->ZER_Neu(Clock::now());
    EXPECT_EQ(a, -3);
    EXPECT_EQ(b, -4);
    EXPECT_EQ(zer(a)["ZER_Von"], "1899-12-30 00:00:00.000");
}

// Here the old row's ZER_ID is replaced by a server id, while its MobileID stays at the value
// newEntry returned.
TEST_F(TimeEntries, IdentityOfAnotherDayWithTheSameTimeIsNotReused)
{
    // An uploaded entry of yesterday, re-keyed to the server's id, keeps its MobileID.
    const int old = newEntry(9, 0);
    execUi(QString("UPDATE Z_ERFASSUNG SET ZER_ID = 5000 WHERE MobileID = %1").arg(old));
    // The same time gives the same identity, -32400000, but that MobileID is still in use, so
    // ZER_Neu returns one lower, -32400001.
    const int fresh = newEntry(9, 0);
    EXPECT_EQ(fresh, old - 1);
    tdm->ZER_speichernBez(fresh, "nur heute");
    EXPECT_EQ(zer(old)["ZER_Bezeichnung"], "");
    EXPECT_EQ(zer(fresh)["ZER_Bezeichnung"], "nur heute");
    // The re-keyed one is reached by its own key, not by its MobileID alone.
    tdm->ZER_speichernBez(old, "alt");
    EXPECT_EQ(zer(old)["ZER_Bezeichnung"], "");
    // The RecordKey carries both the server id 5000 and the MobileID, and with it the write
    // reaches the re-keyed row.
    tdm->ZER_speichernBez(RecordKey(5000, old, 0, TDateTime()), "alt");
    EXPECT_EQ(zer(old)["ZER_Bezeichnung"], "alt");
    EXPECT_EQ(zer(fresh)["ZER_Bezeichnung"], "nur heute");
}

// Each case applies one operation to a freshly prepared, synced entry, then checks the listed
// columns and whether the change date and user were rewritten.
TEST_F(TimeEntries, MarkersAndAuditColumnsAfterEachOperation)
{
    // One operation under test, the columns it must leave behind, and whether it counts as a user
    // edit that updates the audit columns.
    struct Case {
        const char* name;
        std::function<void(Tdm&, int)> op;
        QMap<QString, QString> expected; // columns that must read so afterwards
        bool audit;                      // change date and user become ours
    };
    const QString now = "2024-05-06 10:00:00.000";
    // Cases marked false are expected to leave ZER_MUTDAT and ZER_MUTUSER at the synced values.
    const Case cases[] = {
        { "lock", [](Tdm& d, int id) { d.ZER_SetzeSperre(id, true); }, { { "Owner", "1" }, { "gesperrt", "1" }, { "CloudStatus", "1" } }, true },
        { "unlock", [](Tdm& d, int id) { d.ZER_SetzeSperre(id, false); }, { { "Owner", "1" }, { "gesperrt", "0" } }, true },
        { "finished", [](Tdm& d, int id) { d.ZER_speichernIstKomplett(id, true); }, { { "komplett", "0" }, { "CloudStatus", "0" }, { "ZER_Tag", "" }, { "Owner", "0" } }, true },
        { "not finished", [](Tdm& d, int id) { d.ZER_speichernIstKomplett(id, false); }, { { "komplett", "1" }, { "CloudStatus", "0" }, { "Owner", "0" } }, true },
        { "delete", [](Tdm& d, int id) { EXPECT_TRUE(d.ZER_LoescheDatensatz(id)); }, { { "geloescht", "1" }, { "gesperrt", "0" }, { "komplett", "0" }, { "Owner", "1" }, { "CloudStatus", "1" } }, true },
        { "quantity", [](Tdm& d, int id) { d.ZER_speichernAnzahl(id, 2.5); }, { { "ZER_Std100", "2.5" }, { "Owner", "0" }, { "CloudStatus", "1" } }, true },
        { "text", [](Tdm& d, int id) { d.ZER_speichernText(id, "Łódź – Straße 5 €"); }, { { "ZER_Text", "Łódź – Straße 5 €" }, { "Owner", "0" } }, true },
        { "billing code", [](Tdm& d, int id) { d.ZER_speichernFAKT(id, "N"); }, { { "ZER_Verrechnen", "N" }, { "Owner", "0" } }, true },
        { "cost centre", [](Tdm& d, int id) { d.ZER_speichernKS(id, "100"); }, { { "ZER_ZKS", "100" } }, true },
        { "type", [](Tdm& d, int id) { d.ZER_speichernType(id, 5); }, { { "ZER_Type", "5" } }, true },
        { "service", [](Tdm& d, int id) { d.ZER_speichernZerLeistung(id, 44); }, { { "ZER_Leistung", "44" } }, true },
        { "kilometres", [](Tdm& d, int id) { d.ZER_speichernKM(id, 120); }, { { "ZER_Km", "120" }, { "VonIstNULL", "1" }, { "BisIstNULL", "1" }, { "StdIstNULL", "1" } }, true },
        { "material", [](Tdm& d, int id) { d.ZER_speichernMaterial(id, 9); }, { { "ZER_MAT_ID", "9" }, { "VonIstNULL", "1" }, { "BisIstNULL", "1" }, { "StdIstNULL", "0" } }, true },
        { "date", [](Tdm& d, int id) { d.ZER_speichernDatum(id, TDateTime::encode(2023, 12, 31, 17, 30)); }, { { "ZER_Datum", "2023-12-31 00:00:00.000" }, { "ZER_Monat", "12" }, { "ZER_Jahr", "2023" }, { "ZER_Tag", "" } }, true },
        { "internal", [](Tdm& d, int id) { d.ZER_SetzeIntern(id); }, { { "ZER_PRO", "0" }, { "ZER_RKA_ID_A", "0" }, { "ObjektAuftrag", "4711 - Dach" }, { "Owner", "0" } }, false },
        { "other person", [](Tdm& d, int id) { d.ZER_TauscheLPEID(id, 12); }, { { "ZER_LPE", "12" }, { "Owner", "0" } }, false },
        { "null flags", [](Tdm& d, int id) { d.ZeitenSetzeIstNull(id, true, true, false, true, true); }, { { "VonIstNULL", "1" }, { "BisIstNULL", "0" }, { "StdIstNULL", "1" }, { "Owner", "0" } }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the table first lets each case get the same 08:00 identity without the step
        // down seen above.
        execUi("DELETE FROM Z_ERFASSUNG");
        const int id = newEntry(8, 0);
        // Gives the entry an order link and its text, a day text, a known end and hours, so that
        // cases such as "internal", "finished" and "date" have values to clear.
        execUi(QString("UPDATE Z_ERFASSUNG SET ZER_RKA_ID_A = 3, ObjektAuftrag = '4711 - Dach', ZER_Tag = '06', BisIstNULL = 0,"
                       " ZER_Std100 = 1 WHERE MobileID = %1").arg(id));
        // After markSynced the change date reads 2024-01-01 and the change user reads SRV, as the
        // two checks after the operation require for the cases without audit.
        markSynced(id);
        // The operation runs at 10:00, which is the change date the audited cases must show.
        setNow(2024, 5, 6, 10, 0);
        c.op(*tdm, id);
        const auto r = zer(id);
        for (auto it = c.expected.begin(); it != c.expected.end(); ++it)
            EXPECT_EQ(r[it.key()], it.value()) << it.key().toStdString();
        EXPECT_EQ(r["ZER_MUTDAT"], c.audit ? now : QString("2024-01-01 00:00:00.000"));
        EXPECT_EQ(r["ZER_MUTUSER"], c.audit ? QString("ABC-mv") : QString("SRV"));
        // The creation user must survive every operation, including a move to another person.
        EXPECT_EQ(r["ZER_ERFUSER"], "ABC-mv");
    }
}

// Each row gives the start, end and duration passed in, the hours value, the flag that marks the
// start as null, and the texts and flags that must be read back.
TEST_F(TimeEntries, TimesAreStoredWithTheirFlags)
{
    using T = TDateTime;
    const struct {
        T von, bis, dauer;
        double std100;
        bool vonArg;
        const char *vonText, *bisText, *stdText, *vonNull, *bisNull, *stdNull;
    } cases[] = {
        { T::encodeTime(8, 0), T(1.0), T::encodeTime(16, 0), 16, false, "1899-12-30 08:00:00.000", "1899-12-31 00:00:00.000", "1899-12-30 16:00:00.000", "0", "0", "0" },
        { T::encodeTime(8, 0), T(2.25), T::encodeTime(22, 0), 22, false, "1899-12-30 08:00:00.000", "1899-12-31 06:00:00.000", "1899-12-30 22:00:00.000", "0", "0", "0" },
        { T::encodeTime(8, 0), T(0.75), T::encodeTime(10, 0), 10, false, "1899-12-30 08:00:00.000", "1899-12-30 18:00:00.000", "1899-12-30 10:00:00.000", "0", "0", "0" },
        { T::encodeTime(8, 0), T(0.0), T(0.0), 0, false, "1899-12-30 08:00:00.000", "1899-12-30 00:00:00.000", "1899-12-30 00:00:00.000", "0", "1", "1" },
        { T(0.0), T::encodeTime(2, 0), T::encodeTime(2, 0), 2, true, "1899-12-30 00:00:00.000", "1899-12-30 02:00:00.000", "1899-12-30 02:00:00.000", "1", "0", "0" },
        { T(0.0), T::encodeTime(2, 0), T::encodeTime(2, 0), 2, false, "1899-12-30 00:00:00.000", "1899-12-30 02:00:00.000", "1899-12-30 02:00:00.000", "0", "0", "0" },
        // a whole date-time as end (the midnight split hands one over)
        { T::encodeTime(23, 15), T::encode(2024, 5, 7), T::encodeTime(0, 45), 0.75, false, "1899-12-30 23:15:00.000", "1899-12-31 00:00:00.000", "1899-12-30 00:45:00.000", "0", "0", "0" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bisText);
        const int id = newEntry(8, 0);
        // The seventh argument false writes all the times; the eighth decides whether VonIstNULL
        // is set, as the two cases with a start of 0 show.
        tdm->ZER_speichernZeiten(id, c.von, c.bis, c.dauer, c.std100, false, c.vonArg);
        const auto r = zer(id);
        EXPECT_EQ(r["ZER_Von"], c.vonText);
        EXPECT_EQ(r["ZER_Bis"], c.bisText);
        EXPECT_EQ(r["ZER_Std"], c.stdText);
        EXPECT_EQ(r["ZER_Std100"].toDouble(), c.std100);
        EXPECT_EQ(r["VonIstNULL"], c.vonNull);
        EXPECT_EQ(r["BisIstNULL"], c.bisNull);
        EXPECT_EQ(r["StdIstNULL"], c.stdNull);
        execUi("DELETE FROM Z_ERFASSUNG");
    }

    // Only the start: nothing else changes.
    const int id = newEntry(8, 0);
    // Gives the entry an end of 18:00 and 10 hours, which the start-only write below must keep.
    tdm->ZER_speichernZeiten(id, T::encodeTime(8, 0), T(0.75), T::encodeTime(10, 0), 10, false, false);
    tdm->ZeitenSetzeIstNull(id, true, true, false, false, true);
    // With the seventh argument true only the start is written: ZER_Bis and ZER_Std100 keep their
    // values, and VonIstNULL returns to 0 even though the previous call set it.
    tdm->ZER_speichernZeiten(id, T::encodeTime(7, 30), T(0.0), T(0.0), 0, true, false);
    const auto r = zer(id);
    EXPECT_EQ(r["ZER_Von"], "1899-12-30 07:30:00.000");
    EXPECT_EQ(r["ZER_Bis"], "1899-12-30 18:00:00.000");
    EXPECT_EQ(r["ZER_Std100"], "10");
    EXPECT_EQ(r["VonIstNULL"], "0");
}

// The entry gets valid times, kilometres and a quantity and is then synced, so any stray write
// would change the change date at 11:00 as well as the values.
TEST_F(TimeEntries, BadValuesLeaveTheRowAsItWas)
{
    const int id = newEntry(8, 0);
    tdm->ZER_speichernZeiten(id, TDateTime::encodeTime(8, 0), TDateTime::encodeTime(9, 0), TDateTime::encodeTime(1, 0), 1, false, false);
    tdm->ZER_speichernKM(id, 0);
    tdm->ZER_speichernAnzahl(id, 1);
    markSynced(id);
    const auto before = zer(id);
    setNow(2024, 5, 6, 11, 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Every one of these calls must be refused as a whole: a negative, NaN, infinite or huge
    // quantity; kilometres below zero or in the millions; a negative type; a NaN date; a link kind
    // outside 0 to 4; a start outside one day; a negative or NaN end; a duration over a day; or
    // hours below 0 or above 24.
    const std::function<void()> bad[] = {
        [&] { tdm->ZER_speichernAnzahl(id, -1); },
        [&] { tdm->ZER_speichernAnzahl(id, nan); },
        [&] { tdm->ZER_speichernAnzahl(id, inf); },
        [&] { tdm->ZER_speichernAnzahl(id, 1e12); },
        [&] { tdm->ZER_speichernKM(id, -5); },
        [&] { tdm->ZER_speichernKM(id, 5000000); },
        [&] { tdm->ZER_speichernType(id, -1); },
        [&] { tdm->ZER_speichernDatum(id, TDateTime(nan)); },
        [&] { tdm->ZER_speichernBeleg(id, 5, 1); },
        [&] { tdm->ZER_speichernBeleg(id, -1, 1); },
        [&] { tdm->ZER_speichernZeiten(id, TDateTime(1.5), TDateTime(0.5), TDateTime(0.1), 1, false, false); },
        [&] { tdm->ZER_speichernZeiten(id, TDateTime(-0.1), TDateTime(0.5), TDateTime(0.1), 1, false, false); },
        [&] { tdm->ZER_speichernZeiten(id, TDateTime(1.5), TDateTime(0), TDateTime(0), 0, true, false); },
        [&] { tdm->ZER_speichernZeiten(id, TDateTime(0.3), TDateTime(-0.5), TDateTime(0.1), 1, false, false); },
        [&] { tdm->ZER_speichernZeiten(id, TDateTime(0.3), TDateTime(nan), TDateTime(0.1), 1, false, false); },
        [&] { tdm->ZER_speichernZeiten(id, TDateTime(0.3), TDateTime(0.5), TDateTime(1.5), 1, false, false); },
        [&] { tdm->ZER_speichernZeiten(id, TDateTime(0.3), TDateTime(0.5), TDateTime(0.2), -3, false, false); },
        [&] { tdm->ZER_speichernZeiten(id, TDateTime(0.3), TDateTime(0.5), TDateTime(0.2), 30, false, false); },
    };
    for (std::size_t i = 0; i < std::size(bad); ++i) {
        bad[i]();
        // The whole row is compared, so a refused call may not touch even the marker or audit
        // columns.
        EXPECT_EQ(zer(id), before) << "case " << i;
    }

    // An entry that does not exist: nothing is written anywhere, and the delete says so.
    const int rows = countUi("SELECT COUNT(*) FROM Z_ERFASSUNG");
    // No row has the identity -123, so these writes must not insert one.
    tdm->ZER_speichernAnzahl(-123, 2);
    tdm->ZER_SetzeSperre(-123, true);
    tdm->ZER_speichernKosten(-123);
    EXPECT_FALSE(tdm->ZER_LoescheDatensatz(-123));
    EXPECT_FALSE(tdm->ZER_gibIstKomplett(-123));
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Z_ERFASSUNG"), rows);
    EXPECT_EQ(zer(id), before);
}

// A row of tenant 8 shares both ZER_ID and MobileID with this tenant's entry; writes made as
// tenant 7 must leave it alone.
TEST_F(TimeEntries, TenantsStayApart)
{
    const int id = newEntry(8, 0);
    execUi(QString("INSERT INTO Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_Bezeichnung) VALUES (8, %1, %1, 'fremd')").arg(id));
    tdm->ZER_speichernBez(id, "eigen");
    tdm->ZER_LoescheDatensatz(id);
    // zer takes the tenant as its second argument; tenant 8's row keeps its text and is not marked
    // deleted.
    EXPECT_EQ(zer(id, 8)["ZER_Bezeichnung"], "fremd");
    EXPECT_EQ(zer(id, 8)["geloescht"], "0");
    EXPECT_EQ(zer(id)["ZER_Bezeichnung"], "eigen");
    EXPECT_FALSE(tdm->ZeitenGibIstNull(id, true, 2) && zer(id, 8)["BisIstNULL"] == "1");
    // With the store switched to tenant 8, the flag is read from tenant 8's row, where BisIstNULL
    // is 0; tenant 9 has no such row and also reads false.
    tdm->FMandantID = 8;
    EXPECT_FALSE(tdm->ZeitenGibIstNull(id, true, 2)); // the other tenant's row has the flag at 0
    tdm->FMandantID = 9;
    EXPECT_FALSE(tdm->ZeitenGibIstNull(id, true, 3));
}

TEST_F(TimeEntries, TextsAndObjectLinks)
{
    const int id = newEntry(8, 0);
    // The description is cut to its first 90 characters.
    tdm->ZER_speichernBez(id, QString(100, QChar('x')));
    EXPECT_EQ(zer(id)["ZER_Bezeichnung"], QString(90, QChar('x')));

    // One object of each kind for tenant 7, plus an order of tenant 8 whose id is used in the last
    // case.
    execUi("INSERT INTO R_KAUFTRAG (Mandant_ID, RKA_ID, RKA_ExtAufNr, RKA_Bezeichnung) VALUES (7, 3, 'A-17', 'Dach')");
    execUi("INSERT INTO R_KWERKAUFTRAG (Mandant_ID, RKA_ID, RKA_ExtAufNr, RKA_Bezeichnung) VALUES (7, 4, 'W-2', 'Keller')");
    execUi("INSERT INTO P_PROJEKT (Mandant_ID, PRO_ID, PRO_NR, PRO_Bezeichnung) VALUES (7, 5, 'P9', 'Neubau')");
    execUi("INSERT INTO A_ADRESSEN (Mandant_ID, ADR_ID, ADR_Nr, ADR_Sortierung) VALUES (7, 6, 1001, 'Muster AG')");
    execUi("INSERT INTO R_KAUFTRAG (Mandant_ID, RKA_ID, RKA_ExtAufNr, RKA_Bezeichnung) VALUES (8, 30, 'X', 'fremd')");

    // art selects the kind of link (0 order, 1 workshop order, 2 project, 3 address); a to r are
    // the expected link columns and ta to tr the expected display texts.
    const struct {
        int art, id;
        const char *a, *w, *p, *r, *ta, *tw, *tp, *tr;
    } cases[] = {
        { 0, 3, "3", "0", "0", "0", "A-17 - Dach", "", "", "" },
        { 1, 4, "0", "4", "0", "0", "", "W-2 - Keller", "", "" },
        { 2, 5, "0", "0", "5", "0", "", "", "P9 - Neubau", "" },
        { 3, 6, "0", "0", "0", "6", "", "", "", "1001 - Muster AG" },
        { 4, 99, "0", "0", "0", "0", "", "", "", "" },
        { 0, 30, "30", "0", "0", "0", "", "", "", "" }, // another tenant's order: linked, no text
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.art);
        // All cases run on the same entry, so each call must also clear the link and text left by
        // the case before it.
        tdm->ZER_speichernBeleg(id, c.art, c.id);
        const auto r = zer(id);
        EXPECT_EQ(r["ZER_RKA_ID_A"], c.a);
        EXPECT_EQ(r["ZER_RKA_ID_W"], c.w);
        EXPECT_EQ(r["ZER_PRO"], c.p);
        EXPECT_EQ(r["ZER_ADR_ID"], c.r);
        EXPECT_EQ(r["ObjektAuftrag"], c.ta);
        EXPECT_EQ(r["ObjektWerkAuftrag"], c.tw);
        EXPECT_EQ(r["ObjektProjekt"], c.tp);
        EXPECT_EQ(r["ObjektAdresse"], c.tr);
    }
}

// Setting a cost type copies its tax code, tax exclusion, account and hour type onto the entry.
TEST_F(TimeEntries, CostTypeBringsTaxAndAccount)
{
    execUi("INSERT INTO Z_KOSTENART (Mandant_ID, ZKA_Nr, ZKA_TYPE, ZKA_MWSTC, ZKA_MWSTExcl, ZKA_Konto, ZKA_StdETyp)"
           " VALUES (7, '100', 1, 2, 0, '3400', 4), (7, '300', 3, 5, 0, '3000', 1)");
    const int id = newEntry(8, 0);
    const struct { const char *ka, *exkl, *mwstc, *konto, *etyp; } cases[] = {
        { "100", "0", "2", "3400", "4" },
        { "300", "1", "5", "3000", "1" }, // a service is always without tax
        { "999", "1", "1", "", "0" },     // unknown: the defaults
    };
    for (const auto& c : cases) {
        tdm->ZER_speichernKA(id, c.ka);
        const auto r = zer(id);
        EXPECT_EQ(r["ZER_ZKA"], c.ka);
        EXPECT_EQ(r["ZER_MWStExkl"], c.exkl) << c.ka;
        EXPECT_EQ(r["ZER_MWSTC"], c.mwstc) << c.ka;
        EXPECT_EQ(r["ZER_Konto"], c.konto) << c.ka;
        EXPECT_EQ(r["ZER_StdETyp"], c.etyp) << c.ka;
    }
}

TEST_F(TimeEntries, FinishedStateAndHoursOfTheDay)
{
    const int a = newEntry(8, 0);
    const int b = newEntry(9, 0);
    const int c = newEntry(10, 0);
    EXPECT_FALSE(tdm->ZER_gibIstKomplett(a));
    tdm->ZER_speichernIstKomplett(a, true);
    EXPECT_TRUE(tdm->ZER_gibIstKomplett(a));
    tdm->ZER_speichernIstKomplett(a, false);
    EXPECT_FALSE(tdm->ZER_gibIstKomplett(a));

    // The day total adds ZER_Std100 over the person's entries on that date, and the time of day
    // passed in plays no part.
    EXPECT_EQ(tdm->ZER_GibStundenZuTag(TDateTime::encode(2024, 5, 6, 15, 0), Person), 0.0);
    tdm->ZER_speichernAnzahl(a, 1.5);
    tdm->ZER_speichernAnzahl(b, 2.25);
    tdm->ZER_speichernAnzahl(c, 4);
    tdm->ZER_speichernType(c, 9); // material does not count as worked hours
    // Type 9 leaves c's 4 hours out of the sum, so the total is 1.5 + 2.25 = 3.75.
    EXPECT_DOUBLE_EQ(tdm->ZER_GibStundenZuTag(TDateTime::encode(2024, 5, 6, 15, 0), Person), 3.75);
    tdm->ZER_LoescheDatensatz(b);
    // A deleted entry no longer counts: 3.75 - 2.25 = 1.5.
    EXPECT_DOUBLE_EQ(tdm->ZER_GibStundenZuTag(TDateTime::encode(2024, 5, 6), Person), 1.5);
    EXPECT_EQ(tdm->ZER_GibStundenZuTag(TDateTime::encode(2024, 5, 7), Person), 0.0);
    EXPECT_EQ(tdm->ZER_GibStundenZuTag(TDateTime::encode(2024, 5, 6), 12), 0.0);

    // The stored current MobileID reads back unchanged.
    tdm->ZER_AktuelleMobileIDschreibe(b);
    EXPECT_EQ(tdm->Zer_AktuelleMobileIDlese(), b);
}

// Rounding of 1 minute keeps times exact, and person 11 costs 40 and is billed at 65 per hour, so
// the amounts can be checked.
class OpenEntries : public TimeEntries {
protected:
    void SetUp() override
    {
        TimeEntries::SetUp();
        execUi("UPDATE Moravel_Gruppen SET BER_Runden = 1");
        execUi("INSERT INTO A_PERSONAL (Mandant_ID, LPE_ID, LPE_KostenStd, LPE_VerrechnenStd) VALUES (7, 11, 40, 65)");
    }
    // The date that every close call in these tests uses.
    static TDateTime tag() { return TDateTime::encode(2024, 5, 6); }
};

TEST_F(OpenEntries, ClosesEarlierRunningEntriesAtTheNewStart)
{
    const int frueh = newEntry(8, 0);
    const int spaet = newEntry(11, 0);
    setNow(2024, 5, 6, 10, 31);
    // The arguments are the date, the closing time, the person, an identity to leave open (-2
    // matches no entry here), and three switches; the call returns true when it closed something.
    EXPECT_TRUE(tdm->ZER_offeneZeitenAbschliessen(tag(), TDateTime::encodeTime(10, 30), Person, -2, false, false, false));
    auto r = zer(frueh);
    EXPECT_EQ(r["ZER_Bis"], "1899-12-30 10:30:00.000");
    // 08:00 to 10:30 is stored as a duration of 02:30 and as 2.5 hours.
    EXPECT_EQ(r["ZER_Std"], "1899-12-30 02:30:00.000");
    EXPECT_EQ(r["ZER_Std100"], "2.5");
    EXPECT_EQ(r["BisIstNULL"], "0");
    EXPECT_EQ(r["StdIstNULL"], "0");
    // Cost 2.5 * 40 = 100, and the billed amount 2.5 * 65 = 162.5.
    EXPECT_EQ(r["ZER_Betrag"], "100");
    EXPECT_EQ(r["ZER_RechnungsBetrag"], "162.5");
    EXPECT_EQ(r["gesperrt"], "0");
    EXPECT_EQ(r["Owner"], "1");
    EXPECT_EQ(r["komplett"], "0");
    EXPECT_EQ(r["CloudStatus"], "0");
    EXPECT_EQ(r["ZER_MUTDAT"], "2024-05-06 10:31:00.000");
    // The 11:00 entry began after 10:30 and stays open.
    EXPECT_EQ(zer(spaet)["BisIstNULL"], "1");
    EXPECT_EQ(zer(spaet)["komplett"], "1");

    // Nothing left to close.
    EXPECT_FALSE(tdm->ZER_offeneZeitenAbschliessen(tag(), TDateTime::encodeTime(10, 30), Person, -2, false, false, false));
}

TEST_F(OpenEntries, PauseClosesEverythingAndRecordsTheLatest)
{
    const int a = newEntry(8, 0);
    const int b = newEntry(11, 0);
    const int spared = newEntry(11, 30);
    tdm->PauseSchliesstAlle = true;
    // With the fifth argument true and PauseSchliesstAlle set, every running entry is closed
    // except the identity passed as the one to leave open.
    EXPECT_TRUE(tdm->ZER_offeneZeitenAbschliessen(tag(), TDateTime::encodeTime(10, 0), Person, spared, true, false, false));
    tdm->PauseSchliesstAlle = false;
    EXPECT_EQ(zer(a)["BisIstNULL"], "0");
    EXPECT_EQ(zer(b)["BisIstNULL"], "0");
    EXPECT_EQ(zer(spared)["BisIstNULL"], "1");
    // An entry that began after the pause time (a clock set back) ends where it began, with no
    // hours, instead of ending before its start.
    EXPECT_EQ(zer(b)["ZER_Bis"], "1899-12-30 11:00:00.000");
    EXPECT_EQ(zer(b)["ZER_Std"], "1899-12-30 00:00:00.000");
    EXPECT_EQ(zer(b)["ZER_Std100"].toDouble(), 0.0);
    // The pause table records b, the entry with the latest start among those that were closed.
    EXPECT_EQ(scalarUi("SELECT MobileID FROM Moravel_PauseZER WHERE Mandant_ID = 7 AND LPE_ID = 11"), QString::number(b));
}

TEST_F(OpenEntries, WhatIsNeverClosed)
{
    // An entry that already has hours is not closed; neither are material entries, entries of
    // another date, deleted entries, or team entries while team rights are off.
    const int mitStunden = newEntry(7, 0);
    execUi(QString("UPDATE Z_ERFASSUNG SET ZER_Std100 = 1 WHERE MobileID = %1").arg(mitStunden));
    const int material = newEntry(7, 10);
    tdm->ZER_speichernType(material, 9);
    const int andererTag = newEntry(7, 20);
    tdm->ZER_speichernDatum(andererTag, TDateTime::encode(2024, 5, 5));
    const int geloescht = newEntry(7, 30);
    tdm->ZER_LoescheDatensatz(geloescht);
    const int team = newEntry(7, 40);
    execUi(QString("INSERT INTO Moravel_Team (Mandant_ID, MVT_ZER_ID, MVT_MobileID, MVT_GUID, MVT_ERFUSER) VALUES (7, %1, %1, '{00000000-0000-0000-0000-0000000000AA}', 'ABC-mv')").arg(team));

    // Nothing is eligible, so the call returns false and every end stays null.
    EXPECT_FALSE(tdm->ZER_offeneZeitenAbschliessen(tag(), TDateTime::encodeTime(10, 0), Person, -2, false, false, false));
    for (int id : { mitStunden, material, andererTag, geloescht, team })
        EXPECT_EQ(zer(id)["ZER_Bis"], "<null>") << id;

    // With team rights the team copy is closed too.
    tdm->FBER_Teamerfassung = true;
    // The other excluded entries are not checked again; only the team entry must now be closed.
    EXPECT_TRUE(tdm->ZER_offeneZeitenAbschliessen(tag(), TDateTime::encodeTime(10, 0), Person, -2, false, false, false));
    EXPECT_EQ(zer(team)["ZER_Bis"], "1899-12-30 10:00:00.000");
}

TEST_F(OpenEntries, TeamMembersWhoLeftAreClosedToo)
{
    const QString guid = "{00000000-0000-0000-0000-0000000000BB}";
    const int own = newEntry(8, 0);
    // A second person whose entry, made one minute later, joins the same team group as the current
    // person's entry.
    execUi("INSERT INTO A_PERSONAL (Mandant_ID, LPE_ID) VALUES (7, 12)");
    tdm->AktuelleLPE = 12;
    const int member = newEntry(8, 1);
    tdm->AktuelleLPE = Person;
    for (int id : { own, member })
        execUi(QString("INSERT INTO Moravel_Team (Mandant_ID, MVT_ZER_ID, MVT_MobileID, MVT_GUID, MVT_ERFUSER) VALUES (7, %1, %1, '%2', 'ABC-mv')").arg(id).arg(guid));
    // Only person 11 is listed as an active team member, so person 12 counts as a member who has
    // left.
    execUi("INSERT INTO Moravel_TeamAktiveLPE (Mandant_ID, MVA_LPE_ID) VALUES (7, 11)");
    tdm->FBER_Teamerfassung = true; // a team leader

    // The last two switches are set here, and with them the member's entry is closed at 09:00 too.
    EXPECT_TRUE(tdm->ZER_offeneZeitenAbschliessen(tag(), TDateTime::encodeTime(9, 0), Person, -2, false, true, true));
    EXPECT_EQ(zer(own)["ZER_Bis"], "1899-12-30 09:00:00.000");
    EXPECT_EQ(zer(member)["ZER_Bis"], "1899-12-30 09:00:00.000");
    // 08:01 to 09:00 is 59 minutes, 59 / 60 = 0.983..., stored as 0.98.
    EXPECT_EQ(zer(member)["ZER_Std100"], "0.98");
}

TEST_F(OpenEntries, AFailedCloseLeavesTheEntryWhole)
{
    const int id = newEntry(8, 0);
    const auto before = zer(id);
    // The cost write fails half-way through the close.
    execUi("CREATE TRIGGER kosten_sperre BEFORE UPDATE OF ZER_Betrag ON Z_ERFASSUNG BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
    EXPECT_FALSE(tdm->ZER_offeneZeitenAbschliessen(tag(), TDateTime::encodeTime(10, 0), Person, -2, false, false, false));
    // The earlier writes of the failed close must be undone, so the whole row matches the
    // snapshot.
    EXPECT_EQ(zer(id), before);
    execUi("DROP TRIGGER kosten_sperre");
    EXPECT_TRUE(tdm->ZER_offeneZeitenAbschliessen(tag(), TDateTime::encodeTime(10, 0), Person, -2, false, false, false));
}

// a and b share one team group, and b's link is already inactive; alone has no team row.
TEST_F(TimeEntries, TeamDeleteMarksEveryCopyAndLink)
{
    const QString guid = "{00000000-0000-0000-0000-0000000000CC}";
    const int a = newEntry(8, 0);
    const int b = newEntry(8, 1);
    const int alone = newEntry(8, 2);
    for (int id : { a, b })
        execUi(QString("INSERT INTO Moravel_Team (Mandant_ID, MVT_ZER_ID, MVT_MobileID, MVT_GUID, MVT_Inaktiv, MVT_ERFUSER) VALUES (7, %1, %1, '%2', 0, 'ABC-mv')").arg(id).arg(guid));
    execUi(QString("UPDATE Moravel_Team SET MVT_Inaktiv = 1 WHERE MVT_MobileID = %1").arg(b));
    setNow(2024, 5, 6, 12, 0);

    // Deleting one copy marks every entry of its group deleted and returns true.
    EXPECT_TRUE(tdm->ZER_LoescheDatensatzTeam(a));
    for (int id : { a, b }) {
        EXPECT_EQ(zer(id)["geloescht"], "1");
        EXPECT_EQ(zer(id)["Owner"], "1");
    }
    // Both team rows are marked inactive and stamped, including b's, which was already inactive.
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Moravel_Team WHERE MVT_Inaktiv = 1 AND Owner = 1 AND MVT_MUTUSER = 'ABC-mv'"
                      " AND MVT_MUTDAT = '2024-05-06 12:00:00.000'"), 2);
    EXPECT_EQ(zer(alone)["geloescht"], "0");

    // An entry with no team rows is still deleted, as with the plain delete.
    EXPECT_TRUE(tdm->ZER_LoescheDatensatzTeam(alone));
    EXPECT_EQ(zer(alone)["geloescht"], "1");
}

TEST_F(TimeEntries, ATeamDeleteOfAnEntryThatIsGoneDeletesNothingOfItsGroup)
{
    const QString guid = "{00000000-0000-0000-0000-0000000000DD}";
    const int a = newEntry(8, 0);
    const int b = newEntry(8, 1);
    for (int id : { a, b })
        execUi(QString("INSERT INTO Moravel_Team (Mandant_ID, MVT_ZER_ID, MVT_MobileID, MVT_GUID, MVT_Inaktiv, MVT_ERFUSER) VALUES (7, %1, %1, '%2', 0, 'ABC-mv')").arg(id).arg(guid));
    // a's entry row is removed outright, while its team row remains.
    execUi(QString("DELETE FROM Z_ERFASSUNG WHERE ZER_ID = %1").arg(a));
    // The missing entry makes the call return false, before any other copy or team row of its
    // group is touched.
    EXPECT_FALSE(tdm->ZER_LoescheDatensatzTeam(a));
    EXPECT_EQ(zer(b)["geloescht"], "0");
    // Both team rows keep MVT_Inaktiv 0 and Owner 0.
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Moravel_Team WHERE MVT_Inaktiv = 0 AND Owner = 0"), 2);
}

}

namespace {

// A row another device recorded for another person, downloaded with the server's id and the
// same MobileID as a record of this device.
class OwnRecordOnly : public BusinessFixture {
protected:
    // The group setting for these tests adds BER_Praesenzzeit = 1 to the 15-minute rounding.
    void SetUp() override
    {
        BusinessFixture::SetUp();
        giveGroup(Person, 1, "BER_Runden = 15, BER_Praesenzzeit = 1");
    }
    // Inserts a synced row of person 77 with server id 5000 and the given MobileID, into either
    // table; the audit column names are built from the first three letters of the id column.
    void downloaded(const QString& tabelle, const QString& idSpalte, const QString& personSpalte, int mobileId)
    {
        execUi(QString("INSERT INTO %1 (Mandant_ID, %2, MobileID, %3, Owner, gesperrt, komplett, CloudStatus, %4, %5)"
                       " VALUES (%6, 5000, %7, 77, 0, 0, 0, 2, '2024-01-01 00:00:00.000', 'fremd-mv')")
                   .arg(tabelle, idSpalte, personSpalte, idSpalte.left(3) + "_MUTDAT", idSpalte.left(3) + "_MUTUSER")
                   .arg(Mandant)
                   .arg(mobileId));
    }
    // Returns Owner, gesperrt, change user, change date and person of the row that `wo` selects,
    // joined with '|', so a whole state can be compared as one string.
    QString spalten(const QString& tabelle, const QString& idSpalte, const QString& wo)
    {
        const QString p = idSpalte.left(3);
        return scalarUi(QString("SELECT Owner || '|' || gesperrt || '|' || %1_MUTUSER || '|' || %1_MUTDAT || '|' || %2 FROM %3"
                                " WHERE Mandant_ID = %4 AND %5")
                            .arg(p, p == "ZER" ? "ZER_LPE" : "ZPZ_LPE_ID", tabelle)
                            .arg(Mandant)
                            .arg(wo));
    }
};

} // namespace

TEST_F(OwnRecordOnly, LockingTwiceAndMovingAnEntryTouchOnlyItsOwnRow)
{
    setNow(2024, 5, 6, 8, 0);
    const int id = tdm->ZER_Neu(TDateTime::encode(2024, 5, 6, 8, 0));
    downloaded("Z_ERFASSUNG", "ZER_ID", "ZER_LPE", id);
    // Snapshot of the downloaded row before this device writes anything.
    const QString fremd = spalten("Z_ERFASSUNG", "ZER_ID", "ZER_ID = 5000");
    tdm->ZER_SetzeSperre(id, true);
    setNow(2024, 5, 6, 8, 5);
    // The second lock comes five minutes later, which makes a rewrite of the audit columns
    // visible.
    tdm->ZER_SetzeSperre(id, true);
    tdm->ZER_TauscheLPEID(id, 12);
    tdm->ZER_speichernBez(id, "Montage");
    EXPECT_EQ(spalten("Z_ERFASSUNG", "ZER_ID", "ZER_ID = 5000"), fremd);
    // The second lock, with the lock state unchanged, still writes the marker and the audit columns.
    EXPECT_EQ(spalten("Z_ERFASSUNG", "ZER_ID", QString("ZER_ID = %1").arg(id)), "1|1|" + tdm->AngemeldeterUserKurz + "-mv|2024-05-06 08:05:00.000|12");
}

TEST_F(OwnRecordOnly, LockingAnAttendanceRecordTwiceTouchesOnlyItsOwnRow)
{
    setNow(2024, 5, 6, 8, 0);
    // A negative result means the record has a mobile identity and has not been uploaded.
    const int id = tdm->ZPZ_Neu(TDateTime::encode(2024, 5, 6, 8, 0), Person);
    ASSERT_LT(id, 0);
    downloaded("Z_PRAESENZZEIT", "ZPZ_ID", "ZPZ_LPE_ID", id);
    const QString fremd = spalten("Z_PRAESENZZEIT", "ZPZ_ID", "ZPZ_ID = 5000");
    tdm->ZPZ_SetzeGeperrt(id, true);
    setNow(2024, 5, 6, 8, 5);
    tdm->ZPZ_SetzeGeperrt(id, true);
    // Like the time entry above, the downloaded attendance row with the same MobileID must stay
    // exactly as it was.
    tdm->ZPZ_speichernIstKomplett(id, true);
    EXPECT_EQ(spalten("Z_PRAESENZZEIT", "ZPZ_ID", "ZPZ_ID = 5000"), fremd);
    EXPECT_EQ(spalten("Z_PRAESENZZEIT", "ZPZ_ID", QString("ZPZ_ID = %1").arg(id)),
              "1|1|" + tdm->AngemeldeterUserKurz + "-mv|2024-05-06 08:05:00.000|" + QString::number(Person));
}

namespace {

// Two rows with one MobileID: this device's entry of person 11 and a downloaded entry of person
// 77. The statement must pick this device's row by its own key in every arrangement of ids and
// locks, also after the download gave the entry its server id while the key was held.
class ExactKey : public OwnRecordOnly {
protected:
    // One arrangement of the two rows that share MobileID M.
    struct Lage {
        const char* name;
        int eigeneId;      // the id of this device's row once the test starts
        int fremdeId;      // the id of the other person's row
        int fremdGesperrt; // the other row locked (a row of the same MobileID opened before)
    };
    // M is the mobile identity of 08:00:00.000: -(8 * 3600) * 1000 = -28800000.
    static constexpr int M = -28800000;

    // This device's entry as the editor loaded it (its MobileID as id), then brought into `l`.
    RecordKey anlegen(const Lage& l, const char* tabelle = "Z_ERFASSUNG")
    {
        // The same helper fills either table; the column names follow from the table.
        const bool zer = QLatin1String(tabelle) == QLatin1String("Z_ERFASSUNG");
        const QString id = zer ? "ZER_ID" : "ZPZ_ID", lpe = zer ? "ZER_LPE" : "ZPZ_LPE_ID", p = id.left(3);
        execUi(QString("INSERT INTO %1 (Mandant_ID, %2, MobileID, %3, %4_ERFDAT, %4_MUTDAT, %4_MUTUSER, Owner, gesperrt, komplett,"
                       " CloudStatus) VALUES (%5, %6, %6, %7, '2024-05-06 08:00:00.000', '2024-05-06 08:00:00.000', 'ABC-mv', 0,"
                       " 0, 0, 1)")
                   .arg(tabelle, id, lpe, p).arg(Mandant).arg(M).arg(Person));
        // The key is taken while the row still has M as its id, so in arrangements with 9001 it
        // holds an id the row no longer has.
        const RecordKey key(M, M, Person, TDateTime::encode(2024, 5, 6, 8, 0));
        // In the first two arrangements the other person's row is then inserted with id M, so the
        // key's stale id points at the foreign row and only the rest of the key can tell the rows
        // apart.
        execUi(QString("UPDATE %1 SET %2 = %3 WHERE %2 = %4").arg(tabelle, id).arg(l.eigeneId).arg(M));
        execUi(QString("INSERT INTO %1 (Mandant_ID, %2, MobileID, %3, %4_ERFDAT, %4_MUTDAT, %4_MUTUSER, Owner, gesperrt, komplett,"
                       " CloudStatus) VALUES (%5, %6, %7, 77, '2024-05-06 08:00:00.000', '2024-01-01 00:00:00.000', 'fremd-mv', 0,"
                       " %8, 0, 2)")
                   .arg(tabelle, id, lpe, p).arg(Mandant).arg(l.fremdeId).arg(M).arg(l.fremdGesperrt));
        return key;
    }
    // Everything of the other person's row that a write of this device could change.
    QString fremd(const char* tabelle = "Z_ERFASSUNG")
    {
        const bool zer = QLatin1String(tabelle) == QLatin1String("Z_ERFASSUNG");
        const QString wo = QString("MobileID = %1 AND %2 = 77").arg(M).arg(zer ? "ZER_LPE" : "ZPZ_LPE_ID");
        // The spalten string is extended with the three null flags, komplett, geloescht and
        // CloudStatus.
        return spalten(tabelle, zer ? "ZER_ID" : "ZPZ_ID", wo) + "|"
            + scalarUi(QString("SELECT VonIstNULL || BisIstNULL || komplett || geloescht || CloudStatus FROM %1 WHERE Mandant_ID = %2 AND %3")
                           .arg(tabelle).arg(Mandant).arg(wo));
    }
    const std::vector<Lage> lagen = {
        // own row re-keyed to its server id; the other one still carries the MobileID as its id
        {"rekeyed, other keyed by MobileID", 9001, M, 0},
        {"rekeyed, other keyed by MobileID and locked", 9001, M, 1},
        // own row not yet uploaded; the other one has a server id and is locked
        {"not uploaded, other locked", M, 5000, 1},
        // both with server ids; the other one's is lower
        {"both with server ids", 9001, 5000, 1},
    };
};

} // namespace

TEST_F(ExactKey, EveryWriteOfTheEditorTouchesOnlyItsOwnTimeEntry)
{
    for (const Lage& l : lagen) {
        SCOPED_TRACE(l.name);
        execUi("DELETE FROM Z_ERFASSUNG");
        const RecordKey key = anlegen(l);
        const QString vorher = fremd();
        setNow(2024, 5, 6, 9, 0);
        // The writes cover locking, text, null flags, finished state, delete and moving to another
        // person, all through the same key.
        tdm->ZER_SetzeSperre(key, true);
        tdm->ZER_speichernBez(key, "Montage");
        tdm->ZeitenSetzeIstNull(key, true, true, true, false, true);
        tdm->ZER_speichernIstKomplett(key, false);
        tdm->ZER_LoescheDatensatz(key);
        tdm->ZER_TauscheLPEID(key, 12);
        // The foreign row must be unchanged after every write.
        EXPECT_EQ(fremd(), vorher);
        EXPECT_EQ(scalarUi(QString("SELECT ZER_Bezeichnung || '|' || ZER_LPE || '|' || VonIstNULL || BisIstNULL || komplett || geloescht"
                                   " || '|' || Owner FROM Z_ERFASSUNG WHERE ZER_ID = %1").arg(l.eigeneId)),
                  "Montage|12|1101|1");
        // Reading through a key for the foreign row gives its flag, which is still 0.
        EXPECT_FALSE(tdm->ZeitenGibIstNull(RecordKey(l.fremdeId, M, 77, TDateTime()), true, 1));
    }
}

TEST_F(ExactKey, EveryWriteOnAnAttendanceRecordTouchesOnlyItsOwnRow)
{
    for (const Lage& l : lagen) {
        SCOPED_TRACE(l.name);
        execUi("DELETE FROM Z_PRAESENZZEIT");
        const RecordKey key = anlegen(l, "Z_PRAESENZZEIT");
        const QString vorher = fremd("Z_PRAESENZZEIT");
        setNow(2024, 5, 6, 9, 0);
        // Each attendance write must report success on its own row.
        EXPECT_TRUE(tdm->ZPZ_SetzeGeperrt(key, true));
        EXPECT_TRUE(tdm->ZPZ_speichernZeiten(key, TDateTime::encode(2024, 5, 6), TDateTime::encodeTime(8, 0),
                                             TDateTime::encodeTime(9, 0), TDateTime::encodeTime(1, 0), 1.0, false));
        EXPECT_TRUE(tdm->ZPZ_speichernIstKomplett(key, false));
        EXPECT_FALSE(tdm->ZPZ_gibIstKomplett(key));
        EXPECT_TRUE(tdm->ZPZ_LoescheDatensatz(key));
        EXPECT_EQ(fremd("Z_PRAESENZZEIT"), vorher);
        // The own row shows 1.0 hours, the delete mark, and Owner 1.
        EXPECT_EQ(scalarUi(QString("SELECT ZPZ_Std100 || '|' || geloescht || '|' || Owner FROM Z_PRAESENZZEIT WHERE ZPZ_ID = %1")
                               .arg(l.eigeneId)),
                  "1.0|1|1");
    }
}

TEST_F(ExactKey, AWriteToARecordThatIsGoneReportsItAndChangesNothing)
{
    // An arrangement where the own row keeps M as its id and the foreign row has 5000 and is not
    // locked; deleting id M then leaves only the foreign row.
    const RecordKey key = anlegen({"", M, 5000, 0});
    execUi(QString("DELETE FROM Z_ERFASSUNG WHERE ZER_ID = %1").arg(M));
    const QString vorher = fremd();
    tdm->ZER_SetzeSperre(key, true);
    tdm->ZER_speichernBez(key, "Montage");
    // The record the key names is gone, so the delete returns false, the finished query reads
    // false, and the foreign row stays untouched.
    EXPECT_FALSE(tdm->ZER_LoescheDatensatz(key));
    EXPECT_FALSE(tdm->ZER_gibIstKomplett(key));
    EXPECT_EQ(fremd(), vorher);

    // A key that knows only the MobileID finds no re-keyed record either.
    execUi(QString("UPDATE Z_ERFASSUNG SET ZER_LPE = %1 WHERE ZER_ID = 5000").arg(Person));
    // A key holding only the MobileID finds no record here and deletes nothing.
    EXPECT_FALSE(tdm->ZER_LoescheDatensatz(RecordKey(M)));
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Z_ERFASSUNG WHERE geloescht = 1"), 0);
}
