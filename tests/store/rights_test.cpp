/*
 * Tests how the store reads a person's rights from the group their user account belongs to.
 * giveGroup(person, group id, column assignments, optional tenant) attaches a group, and the
 * fixture's clock fixes "now". FuelleFBERvariablen fills the cached FBER_ fields, while the
 * GibBerechtigung readers fetch one column on each call. The tests cover defaults, tenants,
 * errors, the booking lock by date, time rounding and the null-time flags. A second fixture covers
 * one person with two accounts and recording for a team member.
 */
#include "BusinessFixture.h"

#include "store/TimeSpinnerColumns.h"

#include <QLocale>

namespace {

class Rights : public BusinessFixture {
protected:
    TDateTime day(int y, int m, int d) { return TDateTime::encode(y, m, d); }
};

TEST_F(Rights, PersonWithoutGroupGetsTheDefaults)
{
    // Without a group, the fill resets everything set here: TerminalAktiv is turned off and the
    // FBER_ fields get the defaults checked below.
    tdm->InternalSchreibeBool("TerminalAktiv", true);
    tdm->FBER_Typ = "x";
    tdm->FBER_KS = 0;
    tdm->FBER_Praesenzzeit = false;
    tdm->FBER_Teamerfassung = true;
    tdm->FuelleFBERvariablen();
    EXPECT_TRUE(tdm->FBER_Praesenzzeit);
    EXPECT_EQ(tdm->FBER_Typ, "11111");
    EXPECT_EQ(tdm->FBER_Art, "1111");
    EXPECT_EQ(tdm->FBER_KS, 2);
    EXPECT_EQ(tdm->FBER_Fakt, 2);
    EXPECT_FALSE(tdm->FBER_Teamerfassung);
    EXPECT_FALSE(tdm->InternalLeseBool("TerminalAktiv", true));

    // The single readers give false, 0, 2000-01-01 and group 0 when no group row exists.
    EXPECT_FALSE(tdm->GibBerechtigungBoolean("BER_ZER_startstop", Person));
    EXPECT_EQ(tdm->GibBerechtigungInteger("BER_Runden", Person), 0);
    EXPECT_EQ(tdm->GibBerechtigungDatum("BER_Buchungssperre", Person).toDbText(), "2000-01-01 00:00:00.000");
    EXPECT_EQ(tdm->GibUserBerID(Person), 0);
    EXPECT_EQ(tdm->GibBerechtigungenObjektTypen(), "11111");
    // Nothing before today is changeable; today is.
    EXPECT_EQ(tdm->GibDatumBuchungssperre(Person).toDbText(), "2024-05-06 00:00:00.000");
    EXPECT_TRUE(tdm->DatumAendernIstDatumOK(TDateTime::encode(2024, 5, 6, 23, 0)));
    EXPECT_FALSE(tdm->DatumAendernIstDatumOK(day(2024, 5, 5)));
    EXPECT_FALSE(tdm->DatumAendernIstDatumOK(day(2024, 5, 7)));
}

TEST_F(Rights, GroupRightsFillTheCache)
{
    // Non-zero integers such as BER_Praesenzzeit = 5 and BER_ZER_startstop = 7 are read as true.
    giveGroup(Person, 3, "BER_Praesenzzeit = 5, BER_Typ = '10001', BER_Art = '1000', BER_KS = 1, BER_Fakt = 0,"
                         " BER_Mitternacht = 1, BER_MitternachtStunden = 2, BER_TeamPraesenzzeit = 1, BER_TeamLight = 1,"
                         " BER_Teamerfassung = 1, BER_ZER_startstop = 7, BER_Planung = 3");
    tdm->InternalSchreibeBool("TerminalAktiv", true);
    tdm->FuelleFBERvariablen();
    EXPECT_TRUE(tdm->FBER_Praesenzzeit);
    EXPECT_EQ(tdm->FBER_Typ, "10001");
    EXPECT_EQ(tdm->FBER_Art, "1000");
    EXPECT_EQ(tdm->FBER_KS, 1);
    EXPECT_EQ(tdm->FBER_Fakt, 0);
    EXPECT_TRUE(tdm->FBER_Mitternacht);
    EXPECT_EQ(tdm->FBER_MitternachtStunden, 2);
    EXPECT_TRUE(tdm->FBER_TeamPraesenzzeit);
    EXPECT_TRUE(tdm->FBER_TeamLight);
    EXPECT_TRUE(tdm->FBER_Teamerfassung);
    EXPECT_TRUE(tdm->InternalLeseBool("TerminalAktiv", false));
    EXPECT_TRUE(tdm->GibBerechtigungBoolean("BER_ZER_startstop", Person)); // any non-zero value
    EXPECT_EQ(tdm->GibBerechtigungInteger("BER_Planung", Person), 3);
    EXPECT_EQ(tdm->GibUserBerID(Person), 3);

    // Another person: everything but the team switches follows that person's group.
    giveGroup(12, 4, "BER_Typ = '01100', BER_TeamLight = 0, BER_Teamerfassung = 0, BER_KS = 0");
    // Switching AktuelleLPE and refilling reads person 12's group for every field except TeamLight
    // and Teamerfassung, which keep Person's values.
    tdm->AktuelleLPE = 12;
    tdm->FuelleFBERvariablen();
    EXPECT_EQ(tdm->FBER_Typ, "01100");
    EXPECT_EQ(tdm->FBER_KS, 0);
    EXPECT_FALSE(tdm->FBER_Praesenzzeit);
    EXPECT_TRUE(tdm->FBER_TeamLight);
    EXPECT_TRUE(tdm->FBER_Teamerfassung);

    // The object-kind reader refreshes its part only.
    tdm->FBER_Typ = "x";
    tdm->FBER_TeamPraesenzzeit = true;
    EXPECT_EQ(tdm->GibBerechtigungenObjektTypen(), "01100");
    EXPECT_EQ(tdm->FBER_Typ, "01100");
    EXPECT_TRUE(tdm->FBER_TeamPraesenzzeit);
}

TEST_F(Rights, UnknownRightAndOtherTenantReadAsDefault)
{
    // The group is created in tenant 8, so the reader for tenant 7 falls back to 0.
    giveGroup(Person, 3, "BER_Runden = 15, BER_InZukunftErlauben = 1", 8);
    EXPECT_EQ(tdm->GibBerechtigungInteger("BER_Runden", Person), 0);
    giveGroup(Person, 3, "BER_Runden = 15");
    EXPECT_EQ(tdm->GibBerechtigungInteger("BER_Runden", Person), 15);
    // Right names are matched without regard to case.
    EXPECT_EQ(tdm->GibBerechtigungInteger("ber_runden", Person), 15);
    // A name that carries a statement, or a column of another table such as USR_UserPW, reads as
    // the default.
    EXPECT_EQ(tdm->GibBerechtigungInteger("BER_Runden; DROP TABLE INTERNAL", Person), 0);
    EXPECT_FALSE(tdm->GibBerechtigungBoolean("USR_UserPW", Person));
    // The INTERNAL table still has rows afterwards, so the refused name ran no statement.
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM INTERNAL") > 0, true);
}

TEST_F(Rights, FailuresOfTheCacheFillerReachTheCaller)
{
    // Dropping the group table shows which readers pass database errors on. Only the cache filler
    // throws DbError. The object-kind reader returns "" without touching FBER_Typ, and the boolean
    // reader gives false.
    execUi("DROP TABLE Moravel_Gruppen");
    EXPECT_THROW(tdm->FuelleFBERvariablen(), DbError);
    tdm->FBER_Typ = "10101";
    EXPECT_EQ(tdm->GibBerechtigungenObjektTypen(), "");
    EXPECT_EQ(tdm->FBER_Typ, "10101");
    EXPECT_FALSE(tdm->GibBerechtigungBoolean("BER_InZukunftErlauben", Person));
}

// Rules traced by the cases: the last TageVeraenderbar days are changeable, counted inclusively
// (14 back passes, 15 does not). A later lock date takes over, and its time of day is ignored
// (13:00 on the 15th still allows the 15th). Later days need InZukunftErlauben. Day counting runs
// across the year end.
TEST_F(Rights, BookingLockAndFutureDaysWithTheClock)
{
    struct Case {
        const char* name;
        const char* rights;
        QDate today;
        QDate asked;
        bool ok;
    };
    const Case cases[] = {
        { "14 days back", "BER_TageVeraenderbar = 14, BER_Buchungssperre = '2000-01-01 00:00:00.000'", { 2024, 5, 20 }, { 2024, 5, 6 }, true },
        { "15 days back", "BER_TageVeraenderbar = 14, BER_Buchungssperre = '2000-01-01 00:00:00.000'", { 2024, 5, 20 }, { 2024, 5, 5 }, false },
        { "default lock text", "BER_TageVeraenderbar = 400", { 2024, 5, 20 }, { 2023, 6, 1 }, true },
        { "lock date wins", "BER_TageVeraenderbar = 14, BER_Buchungssperre = '2024-05-15 13:00:00.000'", { 2024, 5, 20 }, { 2024, 5, 15 }, true },
        { "day before lock date", "BER_TageVeraenderbar = 14, BER_Buchungssperre = '2024-05-15 13:00:00.000'", { 2024, 5, 20 }, { 2024, 5, 14 }, false },
        { "today", "BER_TageVeraenderbar = 0", { 2024, 5, 20 }, { 2024, 5, 20 }, true },
        { "today behind a future lock", "BER_Buchungssperre = '2024-06-01 00:00:00.000'", { 2024, 5, 20 }, { 2024, 5, 20 }, false },
        { "tomorrow without the right", "BER_InZukunftErlauben = 0", { 2024, 5, 20 }, { 2024, 5, 21 }, false },
        { "tomorrow with the right", "BER_InZukunftErlauben = 1", { 2024, 5, 20 }, { 2024, 5, 21 }, true },
        { "new year's day from new year's eve", "BER_InZukunftErlauben = 1", { 2024, 12, 31 }, { 2025, 1, 1 }, true },
        { "old year from new year", "BER_TageVeraenderbar = 1", { 2025, 1, 1 }, { 2024, 12, 31 }, true },
        { "two days back over the year end", "BER_TageVeraenderbar = 1", { 2025, 1, 1 }, { 2024, 12, 30 }, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from no group rows, so only its own rights apply.
        execUi("DELETE FROM Moravel_Gruppen");
        giveGroup(Person, 1, c.rights);
        // Each case runs twice: at the last millisecond of "today" with the asked day at noon, and
        // at midnight with the asked day at midnight. The result therefore depends on dates only.
        clock->set(QDateTime(c.today, QTime(23, 59, 59, 999)));
        EXPECT_EQ(tdm->DatumAendernIstDatumOK(TDateTime::fromDate(c.asked).addDays(0.5)), c.ok);
        clock->set(QDateTime(c.today, QTime(0, 0)));
        EXPECT_EQ(tdm->DatumAendernIstDatumOK(TDateTime::fromDate(c.asked)), c.ok);
    }
}

TEST_F(Rights, OldestDayAndDateCaption)
{
    setNow(2024, 3, 1, 10, 0);
    // Without the setting, the oldest changeable day at 1 March 2024 is 1 January 2024.
    EXPECT_EQ(tdm->GibDatumMaxAlterDerZeiten().toDbText(), "2024-01-01 00:00:00.000");
    tdm->InternalSchreibeINT("MaxAlterDerZeiten", 1);
    // A setting of 1 goes back one day, across the leap day to 29 February.
    EXPECT_EQ(tdm->GibDatumMaxAlterDerZeiten().toDbText(), "2024-02-29 00:00:00.000");

    const TDateTime d = TDateTime::encode(2024, 5, 6, 14, 30);
    // The caption is the label, or "Datum:" when the label is empty, then a short weekday and the
    // date as dd.MM.yyyy.
    EXPECT_EQ(tdm->GibDatumAlsStringFuerEingabefeld(d, ""), "Datum: Mo 06.05.2024");
    EXPECT_EQ(tdm->GibDatumAlsStringFuerEingabefeld(d, "Von"), "Von Mo 06.05.2024");
}

// Records the last column, increment and maximum the store sets, so the test can read them back.
class SpinnerProbe : public TimeSpinnerColumns {
public:
    void setColumnIncrement(int column, int increment) override { incColumn = column, inc = increment; }
    void setColumnMaximum(int column, int maximum) override { maxColumn = column, max = maximum; }
    int incColumn = -1, inc = -1, maxColumn = -1, max = -1;
};

TEST_F(Rights, RoundingFollowsThePersonsGroup)
{
    giveGroup(Person, 1, "BER_Runden = 15");
    giveGroup(12, 2, "BER_Runden = 5");
    const TDateTime t = TDateTime::encode(2024, 12, 31, 23, 58, 12);
    // With a step of 15, 23:58:12 rounds to the nearest quarter, across the year end to 2025-01-01
    // 00:00.
    EXPECT_EQ(tdm->ZeitRunden(t, 0, Person).toDbText(), "2025-01-01 00:00:00.000");
    // 10:52:30 lies exactly halfway between 10:45 and 11:00 and goes down to 10:45.
    EXPECT_EQ(tdm->ZeitRunden(TDateTime::encode(2024, 5, 6, 10, 52, 30), 0, Person).toDbText(), "2024-05-06 10:45:00.000");
    // Person 12's group has a step of 5, so 09:12 goes to 09:10.
    EXPECT_EQ(tdm->ZeitRunden(TDateTime::encode(2024, 5, 6, 9, 12), 0, 12).toDbText(), "2024-05-06 09:10:00.000");
    // No account in the tenant: a step of 1, so only the seconds go.
    EXPECT_EQ(tdm->ZeitRunden(TDateTime::encode(2024, 5, 6, 9, 12, 59), 0, 99).toDbText(), "2024-05-06 09:12:00.000");
    // Nothing to round: the current time.
    EXPECT_EQ(tdm->ZeitRunden(TDateTime(std::nan("")), 0, Person).toDbText(), "2024-05-06 08:07:30.000");

    SpinnerProbe spinner;
    // For a step of 5, minute column 1 gets increment 5 and maximum 55, the last multiple below
    // 60. An unknown person gets 1 and 59.
    tdm->setzeSpinnerMinuten(12, spinner);
    EXPECT_EQ(spinner.incColumn, 1);
    EXPECT_EQ(spinner.inc, 5);
    EXPECT_EQ(spinner.maxColumn, 1);
    EXPECT_EQ(spinner.max, 55);
    tdm->setzeSpinnerMinuten(99, spinner);
    EXPECT_EQ(spinner.inc, 1);
    EXPECT_EQ(spinner.max, 59);
}

TEST_F(Rights, NullTimeFlags)
{
    // The new id serves as both ZPZ_ID and MobileID of the presence row, whose BisIstNULL is set
    // to 1.
    const int zer = tdm->ZER_Neu(Clock::now());
    execUi(QString("INSERT INTO Z_PRAESENZZEIT (Mandant_ID, ZPZ_ID, MobileID, BisIstNULL, ZPZ_MUTUSER, Owner) VALUES (7, %1, %1, 1, 'SRV', 0)")
               .arg(zer));
    EXPECT_FALSE(tdm->ZeitenGibIstNull(zer, true, 1));
    EXPECT_TRUE(tdm->ZeitenGibIstNull(zer, true, 2));
    EXPECT_TRUE(tdm->ZeitenGibIstNull(zer, true, 3));
    EXPECT_TRUE(tdm->ZeitenGibIstNull(zer, false, 2));
    EXPECT_FALSE(tdm->ZeitenGibIstNull(zer, false, 3));
    // An unknown id reads false, and index 4 is outside the accepted range of 1 to 3 and throws.
    EXPECT_FALSE(tdm->ZeitenGibIstNull(-999, true, 2));
    EXPECT_THROW(tdm->ZeitenGibIstNull(zer, true, 4), std::invalid_argument);

    // All three flags are cleared, while ZPZ_MUTUSER and Owner keep SRV and 0.
    tdm->ZeitenSetzeIstNull(zer, false, true, true, false, false);
    EXPECT_FALSE(tdm->ZeitenGibIstNull(zer, false, 2));
    EXPECT_EQ(scalarUi("SELECT VonIstNULL || BisIstNULL || StdIstNULL || ZPZ_MUTUSER || Owner FROM Z_PRAESENZZEIT"), "000SRV0");

    // Once the table is gone, the reader throws DbError while the setter returns without error.
    execUi("DROP TABLE Z_PRAESENZZEIT");
    EXPECT_THROW(tdm->ZeitenGibIstNull(zer, false, 1), DbError);
    tdm->ZeitenSetzeIstNull(zer, false, true, true, true, true); // skipped quietly
}

}

namespace {

// One person with two user accounts in two groups, and a member recorded for: what each read
// of the logged-in user's rights gives, as "name=value" texts.
class RightsOfTwoAccounts : public BusinessFixture {
protected:
    // Person 21 is the member that group 2's team row (GTE_LPE) and account 33 (USR_UserBO) point
    // to.
    static constexpr int Member = 21;

    void SetUp() override
    {
        BusinessFixture::SetUp();
        // Accounts 31 and 32 both belong to person 11 but sit in groups 1 and 2. Group 2 also
        // carries a cost centre, a team member and a standard project filter.
        execUi("INSERT INTO Moravel_User (Mandant_ID, USR_UserID, USR_UserName, USR_Kurz, USR_BER_ID, USR_UserBO) VALUES"
               " (7, 31, 'Leitung', 'ab', 1, 11), (7, 32, 'Monteur', 'ab2', 2, 11), (7, 33, 'Anna', 'an', 2, 21)");
        execUi("INSERT INTO Moravel_Gruppen (Mandant_ID, BER_ID, BER_Bezeichnung, BER_Planung, BER_Teamerfassung, BER_Typ, BER_KS,"
               " BER_ZER_startstop, BER_TageVeraenderbar) VALUES (7, 1, 'Leitung', 3, 1, '11111', 2, 0, 30),"
               " (7, 2, 'Monteure', 1, 0, '10001', 0, 1, 3)");
        execUi("INSERT INTO Moravel_GruppenKS (Mandant_ID, GKS_ID, GKS_BER_ID, GKS_KS) VALUES (7, 1, 1, 'KS-L'), (7, 2, 2, 'KS-M')");
        execUi("INSERT INTO Moravel_GruppenTeam (Mandant_ID, GTE_ID, GTE_BER_ID, GTE_LPE) VALUES (7, 1, 2, 21)");
        execUi("INSERT INTO Moravel_Filter (Mandant_ID, MVF_ID, MVF_BER_ID, MVF_Tabelle, MVF_Name, MVF_SQL, MVF_Standard) VALUES"
               " (7, 1, 2, 'P_PROJEKT', 'Monteure', 'PRO_ID = 5', 1)");
        tdm->InternalSchreibeINT("Mandant_ID", 7);
    }
    // The rights the reads give for `person` while the account `konto` of person 11 is logged in.
    std::string rechte(int konto, int person)
    {
        // Setting the logged-in account, the logged-in person and the person recorded for, then
        // refilling the cache, is the order the readers below rely on.
        tdm->AngemeldeterUserID = konto;
        tdm->AngemeldeteLPE = 11;
        tdm->AktuelleLPE = person;
        tdm->FuelleFBERvariablen();
        const QString typ = tdm->GibBerechtigungenObjektTypen();
        const auto ks = tdm->GibKostenStellenFilter();
        return QStringList{QString("Planung=%1").arg(tdm->GibBerechtigungInteger("BER_Planung", person)),
                           QString("startstop=%1").arg(tdm->GibBerechtigungBoolean("BER_ZER_startstop", person)),
                           QString("sperre=%1").arg(tdm->GibDatumBuchungssperre(person).toDbText().left(10)),
                           QString("gruppe=%1").arg(tdm->GibUserBerID(person)),
                           QString("team=%1").arg(tdm->FBER_Teamerfassung), QString("typ=%1").arg(typ),
                           QString("KS=%1").arg(tdm->FBER_KS),
                           QString("KSFilter=%1").arg(ks.Werte.empty() ? QString() : ks.Werte.front().second),
                           QString("Projektfilter=%1").arg(tdm->GibFilterStringStandart("P_PROJEKT", person).isEmpty() ? 0 : 1),
                           QString("Teamfilter=%1").arg(tdm->TeamGibTeamFilterAusBerechtigungen(person))}
            .join(' ')
            .toStdString();
    }
};

}

// Each account of the person reads its own group's rights, whichever row comes first; a member
// recorded for is read by person.
TEST_F(RightsOfTwoAccounts, EachAccountOfOnePersonReadsItsOwnGroupsRights)
{
    // The lock dates come from BER_TageVeraenderbar counted back from 2024-05-06: 30 days give
    // 2024-04-06, and 3 days give 2024-05-03.
    const std::string leitung = "Planung=3 startstop=0 sperre=2024-04-06 gruppe=1 team=1 typ=11111 KS=2 KSFilter=KS-L Projektfilter=0 Teamfilter=";
    const std::string monteur = "Planung=1 startstop=1 sperre=2024-05-03 gruppe=2 team=0 typ=10001 KS=0 KSFilter=KS-M Projektfilter=1"
                            " Teamfilter= AND Moravel_User.USR_UserBO in (21)";
    EXPECT_EQ(rechte(31, 11), leitung);
    EXPECT_EQ(rechte(32, 11), monteur);
    // Reading account 31 again after 32 shows that the cache is refilled each time and does not
    // keep the other account's values.
    EXPECT_EQ(rechte(31, 11), leitung);
    // Recording for a member reads the member's group, whichever account is logged in; the team
    // rights stay those of the account's last own read (Leitung).
    const std::string mitglied = QString::fromStdString(monteur).replace("team=0", "team=1").toStdString();
    // The member's group is group 2 through account 33, so the result matches the Monteur line
    // except for the team switch.
    EXPECT_EQ(rechte(32, Member), mitglied);
    EXPECT_EQ(rechte(31, Member), mitglied);
}

// The group lists (cost centres, cost types) and the material texts are read for the tenant
// logged in, not for the one the setting "Mandant_ID" names, which the login check rewrites and
// which need not be the session's tenant. Person ids are per tenant: the other tenant's person 11
// is somebody else.
TEST_F(RightsOfTwoAccounts, ListsAndMaterialsAreReadForTheTenantLoggedInNotTheSetting)
{
    // Tenant 8 gets rows with the same ids as tenant 7: account 31, cost centre 1, cost type 1 and
    // material 5.
    execUi("INSERT INTO Moravel_User (Mandant_ID, USR_UserID, USR_UserName, USR_Kurz, USR_BER_ID, USR_UserBO) VALUES"
           " (8, 31, 'Fremd', 'fr', 1, 11)");
    execUi("INSERT INTO Moravel_GruppenKS (Mandant_ID, GKS_ID, GKS_BER_ID, GKS_KS) VALUES (8, 1, 1, 'KS-Fremd')");
    execUi("INSERT INTO Moravel_GruppenKA (Mandant_ID, GKA_ID, GKA_BER_ID, GKA_KA) VALUES (7, 1, 1, 'KA-L'), (8, 1, 1, 'KA-Fremd')");
    execUi("INSERT INTO M_Material (Mandant_ID, MAT_ID, MAT_Nr, MAT_Bezeichnung) VALUES (7, 5, 'M5', 'Schraube'),"
           " (8, 5, 'F5', 'Fremdes Material')");
    // The setting now names tenant 8, yet each list and the material text below must still come
    // from tenant 7.
    tdm->InternalSchreibeINT("Mandant_ID", 8);
    tdm->AngemeldeterUserID = 31;
    tdm->AngemeldeteLPE = 11;
    tdm->AktuelleLPE = 11;
    const auto ks = tdm->GibKostenStellenFilter();
    ASSERT_EQ(ks.Werte.size(), 1u);
    EXPECT_EQ(ks.Werte.front().second, "KS-L");
    const auto ka = tdm->GibKostenArtenFilter(0);
    ASSERT_EQ(ka.Werte.size(), 1u);
    EXPECT_EQ(ka.Werte.front().second, "KA-L");
    EXPECT_EQ(tdm->GibMaterialBezeichnungZuMatID(5, true), "M5 - Schraube");
}
