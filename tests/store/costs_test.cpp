/*
 * Tests ZER_speichernKosten, which prices one time entry and writes rates and two amounts back to
 * the row. The price is worked out from the entry's type, person, cost type, hours, kilometres and
 * service or material price. SetUp seeds tenant 7's persons, cost types and material prices, plus
 * tenant 8 rows whose values must never appear in a result. Each case rewrites a fresh entry, runs
 * the pricing at a fixed time and reads the row back.
 */
#include "BusinessFixture.h"

namespace {

class Costs : public BusinessFixture {
protected:
    void SetUp() override
    {
        BusinessFixture::SetUp();
        // Person 11 costs 40 and bills 65 per hour; person 12's tiny rates make the rounding
        // visible.
        execUi("INSERT INTO A_PERSONAL (Mandant_ID, LPE_ID, LPE_KostenStd, LPE_VerrechnenStd) VALUES (7, 11, 40, 65), (7, 12, 0.05, 0.15)");
        execUi("INSERT INTO Z_KOSTENART (Mandant_ID, ZKA_Nr, ZKA_StundenFaktor, ZKA_KmAnsatz) VALUES"
               " (7, 'F15', 1.5, 0), (7, 'F0', 0, 0), (7, 'KM', 0, 0.7), (7, 'SP', 0, 12.5)");
        // The other tenant's rows must never be used.
        execUi("INSERT INTO A_PERSONAL (Mandant_ID, LPE_ID, LPE_KostenStd, LPE_VerrechnenStd) VALUES (8, 13, 99, 99)");
        execUi("INSERT INTO Z_KOSTENART (Mandant_ID, ZKA_Nr, ZKA_StundenFaktor, ZKA_KmAnsatz) VALUES (8, 'F15', 9, 9)");
        // Currency flag 1 picks the active-currency columns, while flags 0 and 2 pick the euro
        // columns. Material 2's second row, with MAF_NR 1, holds 77s that never appear, so only
        // MAF_NR 0 rows are priced.
        execUi("INSERT INTO M_MATERIALPREISE (Mandant_ID, MAT_ID, MAT_MAF_NR, MAT_AktiveWaehrung, MAT_AktuellerEP, MAT_VPKalkuliert,"
               " MAT_AktuellerEP_EURO, MAT_VPKalkuliert_EURO) VALUES"
               " (7, 1, 0, 1, 10, 20, 9, 18), (7, 2, 0, 0, 10, 20, 9, 18), (7, 2, 1, 1, 77, 77, 77, 77), (7, 3, 0, 2, 10, 20, 9.5, 19.5)");
    }
};

TEST_F(Costs, RatesAndAmountsByEntryType)
{
    // Amounts are rate times hours, rounded to cents. Hours of person 11 give 2.5·40 = 100 and
    // 2.5·65 = 162.5. A factor of 1.5 scales only the billing rate: 65·1.5 = 97.5 and 2·97.5 =
    // 195. Kilometres use the distance instead, 120·0.7 = 84. Type 6 bills nothing, and type 7
    // gives zeros.
    const struct {
        const char* name;
        int type, lpe;
        const char* zka;
        double std100;
        int km, leistung, mat;
        // Rounding is half to even: 2.5·0.05 = 0.125 gives 0.12, and 2.5·0.15 = 0.375 gives 0.38.
        double kostenStd, ansatz, betrag, rechnung;
    } cases[] = {
        { "hours", 1, 11, "", 2.5, 0, 0, 0, 40, 65, 100, 162.5 },
        { "hours type 0", 0, 11, "", 1, 0, 0, 0, 40, 65, 40, 65 },
        { "hours without person row", 1, 99, "", 2, 0, 0, 0, 0, 0, 0, 0 },
        { "hours of another tenant's person", 1, 13, "", 2, 0, 0, 0, 0, 0, 0, 0 },
        { "hours zero", 1, 11, "", 0, 0, 0, 0, 40, 65, 0, 0 },
        { "ties to even", 1, 12, "", 2.5, 0, 0, 0, 0.05, 0.15, 0.12, 0.38 },
        { "factor", 2, 11, "F15", 2, 0, 0, 0, 40, 97.5, 80, 195 },
        { "factor zero", 2, 11, "F0", 2, 0, 0, 0, 40, 0, 80, 0 },
        { "unknown cost type: factor 1", 2, 11, "XX", 2, 0, 0, 0, 40, 65, 80, 130 },
        { "service, active currency", 3, 11, "", 3, 0, 1, 0, 10, 20, 30, 60 },
        { "service, euro", 3, 11, "", 3, 0, 2, 0, 9, 18, 27, 54 },
        { "service, currency flag 2 is euro", 3, 11, "", 1, 0, 3, 0, 9.5, 19.5, 9.5, 19.5 },
        { "service without price row", 3, 11, "", 3, 0, 55, 0, 0, 0, 0, 0 },
        { "expenses", 4, 11, "SP", 2, 0, 0, 0, 12.5, 12.5, 25, 25 },
        { "expenses, unknown cost type", 4, 11, "XX", 2, 0, 0, 0, 0, 0, 0, 0 },
        { "kilometres", 5, 11, "KM", 3, 120, 0, 0, 0.7, 0.7, 84, 84 },
        { "kilometres zero", 5, 11, "KM", 3, 0, 0, 0, 0.7, 0.7, 0, 0 },
        { "expenses not billed", 6, 11, "SP", 2, 0, 0, 0, 12.5, 0, 25, 0 },
        { "material, active currency", 9, 11, "", 4, 0, 0, 1, 10, 20, 40, 80 },
        { "material, euro", 9, 11, "", 4, 0, 0, 2, 9, 18, 36, 72 },
        { "other type", 7, 11, "SP", 4, 10, 1, 1, 0, 0, 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        execUi("DELETE FROM Z_ERFASSUNG");
        // A fresh entry per case keeps each outcome independent of earlier cases.
        const int id = tdm->ZER_Neu(Clock::now());
        // Leftovers of an earlier computation must go.
        execUi(QString("UPDATE Z_ERFASSUNG SET ZER_Type = %1, ZER_LPE = %2, ZER_ZKA = '%3', ZER_Std100 = %4, ZER_Km = %5,"
                       " ZER_Leistung = %6, ZER_MAT_ID = %7, ZER_Ansatz = 1, ZER_KostenStd = 1, ZER_Betrag = 1,"
                       " ZER_RechnungsBetrag = 1, Owner = 0, CloudStatus = 1 WHERE MobileID = %8")
                   .arg(c.type).arg(c.lpe).arg(c.zka).arg(c.std100).arg(c.km).arg(c.leistung).arg(c.mat).arg(id));
        // The fixed time becomes ZER_MUTDAT, which is checked below.
        setNow(2024, 5, 6, 9, 30);
        tdm->ZER_speichernKosten(id);
        const auto r = zer(id);
        EXPECT_DOUBLE_EQ(r["ZER_KostenStd"].toDouble(), c.kostenStd);
        EXPECT_DOUBLE_EQ(r["ZER_Ansatz"].toDouble(), c.ansatz);
        EXPECT_DOUBLE_EQ(r["ZER_Betrag"].toDouble(), c.betrag);
        EXPECT_DOUBLE_EQ(r["ZER_RechnungsBetrag"].toDouble(), c.rechnung);
        EXPECT_EQ(r["ZER_MUTDAT"], "2024-05-06 09:30:00.000");
        EXPECT_EQ(r["ZER_MUTUSER"], "ABC-mv");
        EXPECT_EQ(r["Owner"], "0"); // no change marker
        // CloudStatus keeps the value set above; the pricing does not touch it.
        EXPECT_EQ(r["CloudStatus"], "1");
    }
}

TEST_F(Costs, RatesAreStoredUnrounded)
{
    // Four-decimal rates show that the rates are copied as they are and only the amounts are
    // rounded: 33.3333·1.5 = 49.99995 gives 50, and 41.6667·1.5 = 62.50005 gives 62.5.
    execUi("UPDATE A_PERSONAL SET LPE_KostenStd = 33.3333, LPE_VerrechnenStd = 41.6667 WHERE LPE_ID = 11");
    const int id = tdm->ZER_Neu(Clock::now());
    // The new entry is priced as hours of person 11, so the count of 1.5 scales that person's
    // rates.
    tdm->ZER_speichernAnzahl(id, 1.5);
    tdm->ZER_speichernKosten(id);
    const auto r = zer(id);
    EXPECT_EQ(r["ZER_KostenStd"], "33.3333");
    EXPECT_EQ(r["ZER_Betrag"], "50");
    EXPECT_EQ(r["ZER_RechnungsBetrag"], "62.5");
}

TEST_F(Costs, NoEntryNoWriteAndAFailedWriteKeepsTheAmounts)
{
    // An unknown entry id neither throws nor creates a row.
    tdm->ZER_speichernKosten(-42);
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Z_ERFASSUNG"), 0);

    const int id = tdm->ZER_Neu(Clock::now());
    tdm->ZER_speichernAnzahl(id, 2);
    tdm->ZER_speichernKosten(id);
    // The trigger aborts any later write of ZER_Betrag, so the next pricing cannot be stored.
    execUi("CREATE TRIGGER nein BEFORE UPDATE OF ZER_Betrag ON Z_ERFASSUNG BEGIN SELECT RAISE(ABORT, 'nein'); END");
    execUi(QString("UPDATE Z_ERFASSUNG SET ZER_Std100 = 5 WHERE MobileID = %1").arg(id));
    tdm->ZER_speichernKosten(id);
    // The amount from 2 hours, 2·40 = 80, survives. The failed write is not raised to the caller,
    // unlike the failed read in the next test.
    EXPECT_EQ(zer(id)["ZER_Betrag"], "80");
}

TEST_F(Costs, AFailingReadReachesTheCaller)
{
    const int id = tdm->ZER_Neu(Clock::now());
    tdm->ZER_speichernType(id, 1);
    execUi("DROP TABLE A_PERSONAL");
    // With the person table gone the read fails, and that DbError is not swallowed.
    EXPECT_THROW(tdm->ZER_speichernKosten(id), DbError);
}

}
