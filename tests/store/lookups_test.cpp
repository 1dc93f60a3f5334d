// Master-data look-ups of the business module on a real local file: display texts, defaults,
// list filters with their bound values and the read-only guard, status codes, calendar hours.

#include "support/LocalStoreFixture.h"
#include "platform/db/DbError.h"

namespace {

// Every test starts from the same seeded master data of tenant 1. A few tenant 2 rows share ids or
// numbers with tenant 1 rows, so each look-up is also checked for staying within the current
// tenant.
class Lookups : public LocalStoreFixture {
protected:
    // The order matters: the clock is fixed before the modules open, and the tenant and person are
    // set before seeding, so everything below sees tenant 1, person 10 and the 15th at 10:00 as
    // now.
    void SetUp() override
    {
        LocalStoreFixture::SetUp();
        // Today is the 15th. The phase cases depend on it: phase 1 runs over it, while phases 2
        // and 3 ended on the 14th. So do the traffic-light cases, where yesterday is the 14th and
        // the lock day is the 10th.
        Clock::setInstance(new FixedClock(QDateTime(QDate(2026, 12, 15), QTime(10, 0))));
        openModules();
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a file
        // that failed to open.
        ASSERT_TRUE(sqlite->isReady());
        // The tenant is set both on the module and as the stored Mandant_ID setting; the look-ups
        // below are expected to work within tenant 1 only.
        tdm->FMandantID = 1;
        tdm->InternalSchreibeINT("Mandant_ID", 1);
        // Person 10 is made current: the person whose group 5 the filter tests give rows to.
        tdm->AktuelleLPE = 10;
        // One transaction: the file syncs once instead of once a row.
        auto hold = tdm->GetQueryInstance();
        TMeineFDConnection::getInstance()->beginTransaction();
        seed();
        TMeineFDConnection::getInstance()->commit();
    }

    // Runs a statement through the fixture's execUi; used for seeding and for changing rows inside
    // a test.
    void exec(const QString& sql) { execUi(sql); }
    // Counts the rows a list would show. The filter's Vorspann goes before the statement and its
    // Bedingung after it, so sql must end inside a where clause that Bedingung can extend. With
    // the default empty filter, sql is counted as it stands.
    int count(const QString& sql, const Tdm::TListenFilter& filter = {})
    {
        auto q = tdm->GetQueryInstance();
        q->setSql(filter.Vorspann + sql + filter.Bedingung);
        // The placeholders in Bedingung only get their values here, after setSql and before open.
        filter.bindTo(*q);
        q->open();
        int n = 0;
        for (; !q->eof(); q->next())
            ++n;
        return n;
    }

    // Seeds the data every test shares: cost types 100, 200 and 300 of tenant 1 and 400 of tenant
    // 2, cost centres KS1 to KS3, projects 7 and 17, id 8 in both the order and the works-order
    // table, addresses 9 and 10, materials 3 and 4, and the phases of projects 7 and 17 with their
    // cost types.
    void seed()
    {
        // Group 5 (person 10): booking lock on the 10th; group 6 (person 11): start/stop rights.
        // Tenant 2 has its own person 10 in group 7.
        exec("insert into Moravel_Gruppen (Mandant_ID, BER_ID, BER_TageVeraenderbar, BER_Buchungssperre) values (1, 5, 60, '2026-12-10 00:00:00.000')");
        // Group 6 has the same lock day as group 5 plus both start/stop flags. That is the only
        // difference between person 11 and person 10 in the traffic-light cases.
        exec("insert into Moravel_Gruppen (Mandant_ID, BER_ID, BER_TageVeraenderbar, BER_Buchungssperre, BER_ZER_startstop, BER_ZPZ_startstop)"
             " values (1, 6, 60, '2026-12-10 00:00:00.000', 1, 1)");
        exec("insert into Moravel_User (Mandant_ID, USR_UserID, USR_UserName, USR_BER_ID, USR_UserBO) values (1, 100, 'Anna', 5, 10)");
        exec("insert into Moravel_User (Mandant_ID, USR_UserID, USR_UserName, USR_BER_ID, USR_UserBO) values (1, 101, 'Ben', 6, 11)");
        // Tenant 2's user also points at person 10, in group 7. A look-up that matched the person
        // without the tenant would pick up group 7's rows.
        exec("insert into Moravel_User (Mandant_ID, USR_UserID, USR_UserName, USR_BER_ID, USR_UserBO) values (2, 200, 'Fremd', 7, 10)");
        // Cost type 100 is the only one with both a billing code (K) and a cost centre (KS1).
        exec("insert into Z_KOSTENART (Mandant_ID, ZKA_Nr, ZKA_Bezeichnung, ZKA_TYPE, ZKA_StdETyp, ZKA_KS, ZKA_Verrechnen) values (1, '100', 'Montage', 2, 1, 'KS1', 'K')");
        // The billing code is two blanks; the defaults test expects it to count as no code.
        exec("insert into Z_KOSTENART (Mandant_ID, ZKA_Nr, ZKA_Bezeichnung, ZKA_TYPE, ZKA_StdETyp, ZKA_KS, ZKA_Verrechnen) values (1, '200', 'Reise', 0, 2, '', '  ')");
        exec("insert into Z_KOSTENART (Mandant_ID, ZKA_Nr, ZKA_Bezeichnung, ZKA_TYPE, ZKA_StdETyp, ZKA_KS, ZKA_Verrechnen) values (1, '300', 'Planung', 0, 0, '', 'V')");
        // Tenant 2's cost type 400 has defaults of its own. Every look-up of number 400 made as
        // tenant 1 must come back empty.
        exec("insert into Z_KOSTENART (Mandant_ID, ZKA_Nr, ZKA_Bezeichnung, ZKA_TYPE, ZKA_StdETyp, ZKA_KS, ZKA_Verrechnen) values (2, '400', 'Fremd', 3, 2, 'KSX', 'G')");
        exec("insert into Z_KOSTENSTELLE (Mandant_ID, ZKS_Nr, ZKS_Bezeichnung) values (1, 'KS1', 'Werkstatt')");
        exec("insert into Z_KOSTENSTELLE (Mandant_ID, ZKS_Nr, ZKS_Bezeichnung) values (1, 'KS2', 'Lager')");
        exec("insert into Z_KOSTENSTELLE (Mandant_ID, ZKS_Nr, ZKS_Bezeichnung) values (1, 'KS3', 'Büro')");
        // The cost centre is stored with a blank on each side; GibKSVonBeleg is expected to return
        // it trimmed, as KS2.
        exec("insert into P_PROJEKT (Mandant_ID, PRO_ID, PRO_Nr, PRO_Bezeichnung, PRO_KS, FakturaCode) values (1, 7, 'P-7', 'Neubau', ' KS2 ', 'G')");
        // Project 17 has no billing code and no cost centre; its only phase ended on the 14th.
        exec("insert into P_PROJEKT (Mandant_ID, PRO_ID, PRO_Nr, PRO_Bezeichnung, PRO_KS, FakturaCode) values (1, 17, 'P-17', 'Altbau', '', '')");
        // Order 8 and works order 8 share the id but not their data, so only the object type
        // decides which table is read: KS1 and no code here, KS3 and W there.
        exec("insert into R_KAUFTRAG (Mandant_ID, RKA_ID, RKA_ExtAufNr, RKA_Bezeichnung, RKA_KS, FakturaCode) values (1, 8, '4711', 'Dach', 'KS1', '')");
        exec("insert into R_KWERKAUFTRAG (Mandant_ID, RKA_ID, RKA_ExtAufNr, RKA_Bezeichnung, RKA_KS, FakturaCode) values (1, 8, 'W-8', 'Fenster', 'KS3', 'W')");
        // Addresses 9 and 10 have numbers 123 and 124. The standard-filter test removes address 10
        // both through its id and through its number.
        exec("insert into A_ADRESSEN (Mandant_ID, ADR_ID, ADR_Nr, ADR_Sortierung) values (1, 9, 123, 'Muster AG')");
        exec("insert into A_ADRESSEN (Mandant_ID, ADR_ID, ADR_Nr, ADR_Sortierung) values (1, 10, 124, 'Beispiel GmbH')");
        // Material 3 has price unit 0, which GibPreiseinheitZuMatID returns as 1; material 4 has
        // 100.
        exec("insert into M_Material (Mandant_ID, MAT_ID, MAT_Nr, MAT_Bezeichnung, MTE_ZusatzText, MAT_Mengeneinheit, MAT_Preiseinheit)"
             " values (1, 3, 'M-3', 'Schraube', 'verzinkt', 'Stk', 0)");
        exec("insert into M_Material (Mandant_ID, MAT_ID, MAT_Nr, MAT_Bezeichnung, MTE_ZusatzText, MAT_Mengeneinheit, MAT_Preiseinheit)"
             " values (1, 4, 'M-4', 'Kabel', '', 'm', 100)");
        // Project 7: one phase running today (100, 200), one ended yesterday (300).
        // Project 17: its only phase ended yesterday.
        exec("insert into P_PROJEKTPHASEN (Mandant_ID, PPH_ID, PPH_PRO_ID, PPH_Start, PPH_Ende) values (1, 1, 7, '2026-12-01 00:00:00.000', '2026-12-31 00:00:00.000')");
        // Phase 2 of project 7 ended on the 14th, so its cost type 300 is not offered for project
        // 7 today.
        exec("insert into P_PROJEKTPHASEN (Mandant_ID, PPH_ID, PPH_PRO_ID, PPH_Start, PPH_Ende) values (1, 2, 7, '2026-11-01 00:00:00.000', '2026-12-14 00:00:00.000')");
        exec("insert into P_PROJEKTPHASEN (Mandant_ID, PPH_ID, PPH_PRO_ID, PPH_Start, PPH_Ende) values (1, 3, 17, '2026-11-01 00:00:00.000', '2026-12-14 00:00:00.000')");
        // Phase 1, the running one, carries 100 and 200. Phase 2 carries 300, and so does phase 3
        // of project 17.
        exec("insert into P_PROJEKTPHASEN_DETAIL (Mandant_ID, PPD_ID, PPD_PPH_ID, PPD_ZKA_Nr) values (1, 1, 1, '100')");
        exec("insert into P_PROJEKTPHASEN_DETAIL (Mandant_ID, PPD_ID, PPD_PPH_ID, PPD_ZKA_Nr) values (1, 2, 1, '200')");
        exec("insert into P_PROJEKTPHASEN_DETAIL (Mandant_ID, PPD_ID, PPD_PPH_ID, PPD_ZKA_Nr) values (1, 3, 2, '300')");
        exec("insert into P_PROJEKTPHASEN_DETAIL (Mandant_ID, PPD_ID, PPD_PPH_ID, PPD_ZKA_Nr) values (1, 4, 3, '300')");
    }

    // Replaces the cost-type list of group 5, person 10's group, with the given numbers, using ids
    // from 1. An empty list leaves group 5 without rows.
    void setGroupKA(std::initializer_list<const char*> values)
    {
        exec("delete from Moravel_GruppenKA");
        int id = 1;
        for (const char* v : values)
            exec(QString("insert into Moravel_GruppenKA (Mandant_ID, GKA_ID, GKA_BER_ID, GKA_KA) values (1, %1, 5, '%2')").arg(id++).arg(v));
        // Tenant 2's row for group 7, written again after every delete, so each case also shows
        // that another tenant's list is ignored.
        exec("insert into Moravel_GruppenKA (Mandant_ID, GKA_ID, GKA_BER_ID, GKA_KA) values (2, 99, 7, '400')");
    }

    // Cost types of tenant 1 the list would offer with that filter.
    int offeredKA(const Tdm::TListenFilter& f) { return count("select ZKA_Nr from Z_KOSTENART where Mandant_ID = 1", f); }
};

} // namespace

// Each case writes one record with its four links and stored texts, reads it back and checks both
// forms of GibAuftragAlsText. As the cases show, the list form adds "P. " for a project and "Adr.
// " for an address, and orders get no prefix. A stored text that is not blank wins over the master
// row, and a link whose master row is missing gives the waiting text.
TEST_F(Lookups, ObjectTextOfAnEntry)
{
    struct Case {
        const char* links;     // values for ZER_PRO, ZER_RKA_ID_A, ZER_RKA_ID_W, ZER_ADR_ID
        const char* stored;    // ObjektProjekt, ObjektAuftrag, ObjektWerkAuftrag, ObjektAdresse
        const char* list;
        const char* edit;
    };
    const Case cases[] = {
        {"0, 0, 0, 0", "'', '', '', ''", "Intern", "Intern"},
        // The project's master row has not arrived yet.
        {"99, 0, 0, 0", "'', '', '', ''", "P. bitte warten...", "bitte warten..."},
        {"7, 0, 0, 0", "'  ', '', '', ''", "P. P-7 - Neubau", "P-7 - Neubau"},
        {"7, 0, 0, 0", "'Neubau (gespeichert)', '', '', ''", "P. Neubau (gespeichert)", "Neubau (gespeichert)"},
        {"0, 8, 0, 0", "'', '', '', ''", "4711 - Dach", "4711 - Dach"},
        {"0, 0, 8, 0", "'', '', 'Fenster gespeichert', ''", "Fenster gespeichert", "Fenster gespeichert"},
        // Several links: the address wins.
        {"7, 8, 0, 9", "'', '', '', ''", "Adr. 123 - Muster AG", "123 - Muster AG"},
        {"0, 0, 0, 55", "'', '', '', ''", "Adr. bitte warten...", "bitte warten..."},
    };
    // Each case gets its own negative ZER_ID and MobileID, counting down from -100, so the records
    // never collide and the select finds only the one just written.
    int mobile = -100;
    for (const Case& c : cases) {
        // QString::arg fills every %1 with the id, then %2 and %3 with the case's two lists. The
        // lists are spliced in as raw SQL values, and their quotes are part of the case strings.
        exec(QString("insert into Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_PRO, ZER_RKA_ID_A, ZER_RKA_ID_W, ZER_ADR_ID,"
                     " ObjektProjekt, ObjektAuftrag, ObjektWerkAuftrag, ObjektAdresse) values (1, %1, %1, %2, %3)")
                 .arg(mobile).arg(c.links, c.stored));
        auto q = tdm->GetQueryInstance();
        q->setSql(QString("select * from Z_ERFASSUNG where MobileID = %1").arg(mobile));
        q->open();
        // Fails the case at once if the insert did not land, instead of reading fields of an empty
        // query.
        ASSERT_FALSE(q->eof());
        // false asks for the list form; true, on the next line, asks for the edit form.
        EXPECT_EQ(tdm->GibAuftragAlsText(*q, false), QString::fromUtf8(c.list)) << c.links << " / " << c.stored;
        EXPECT_EQ(tdm->GibAuftragAlsText(*q, true), QString::fromUtf8(c.edit)) << c.links << " / " << c.stored;
        --mobile;
    }
}

// GibBelegTypVonZER finds the record by ZER_ID within the current tenant, returns the kind of
// object it points at and writes that object's id into id. For Intern the id is left as it was,
// which is why it is set to 42 first.
TEST_F(Lookups, ObjectKindOfAnEntry)
{
    exec("insert into Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_PRO, ZER_RKA_ID_A, ZER_ADR_ID) values (1, -5, -5, 7, 8, 0)");
    exec("insert into Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_PRO, ZER_RKA_ID_W, ZER_ADR_ID) values (1, -6, -6, 7, 8, 9)");
    exec("insert into Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID) values (1, -7, -7)");
    exec("insert into Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_PRO) values (2, -8, -8, 7)");
    int id = -1;
    // Record -5 links project 7 and order 8: the order is chosen over the project.
    EXPECT_EQ(tdm->GibBelegTypVonZER(-5, id), TObjektTyp::Auftrag);
    EXPECT_EQ(id, 8);
    // Record -6 links a project, a works order and an address: the address is chosen, with id 9.
    EXPECT_EQ(tdm->GibBelegTypVonZER(-6, id), TObjektTyp::Adresse);
    EXPECT_EQ(id, 9);
    id = 42;
    EXPECT_EQ(tdm->GibBelegTypVonZER(-7, id), TObjektTyp::Intern);
    EXPECT_EQ(id, 42);
    // Another tenant's entry is not looked at.
    EXPECT_EQ(tdm->GibBelegTypVonZER(-8, id), TObjektTyp::Intern);
    EXPECT_EQ(tdm->GibBelegTypVonZER(-999, id), TObjektTyp::Intern);
    EXPECT_EQ(id, 42);

    // One letter per object kind. The rap kinds share the letters of their plain counterparts, and
    // a value outside the listed kinds falls back to "I", like Intern.
    const std::pair<TObjektTyp, const char*> letters[] = {
        {TObjektTyp::Auftrag, "B"}, {TObjektTyp::Werkauftrag, "W"}, {TObjektTyp::Projekt, "P"}, {TObjektTyp::Adresse, "A"},
        {TObjektTyp::Intern, "I"},  {TObjektTyp::rapAdresse, "A"},  {TObjektTyp::rapAuftrag, "B"}, {TObjektTyp::rapProjekt, "P"},
        {TObjektTyp(200), "I"},
    };
    for (const auto& [typ, letter] : letters)
        EXPECT_EQ(Tdm::gibKuzrzeichenZuTyp(typ), letter) << int(typ);
}

// Cost types are looked up by number with id 0; the other kinds are looked up by id. When nothing
// is found the billing code is "X" and the cost centre is empty, and in these cases materials and
// addresses never have either.
TEST_F(Lookups, BillingCodeAndCostCentreDefaults)
{
    struct Case {
        TAuswahlTyp typ;
        int id;
        const char* nr;
        const char* faktura;
        const char* ks;
    };
    // The last number, passed as a bound value, matches no cost type, so it gives X and an empty
    // cost centre instead of the defaults of 100.
    const Case cases[] = {
        {awtKostenArt, 0, "100", "K", "KS1"},
        {awtKostenArt, 0, "200", "X", ""},         // a code of blanks counts as none
        {awtKostenArt, 0, "400", "X", ""},         // another tenant's cost type
        {awtKostenArt, 0, "999", "X", ""},
        {awtProjekt, 7, "", "G", "KS2"},           // the cost centre comes back trimmed
        {awtProjekt, 17, "", "X", ""},
        {awtAuftrag, 8, "", "X", "KS1"},
        {awtWerkauftrag, 8, "", "W", "KS3"},
        {awtMaterial, 3, "", "X", ""},             // no defaults for materials
        {awtAdresse, 9, "", "X", ""},
        // Numbers that look like SQL are only ever bound.
        {awtKostenArt, 0, "100' or '1'='1", "X", ""},
    };
    // Both methods get the same key, so each case checks the billing code and the cost centre of
    // one object.
    for (const Case& c : cases) {
        EXPECT_EQ(tdm->GibFakturaCodeVonBeleg(c.typ, c.id, c.nr), c.faktura) << int(c.typ) << " " << c.id << " " << c.nr;
        EXPECT_EQ(tdm->GibKSVonBeleg(c.typ, c.id, c.nr), c.ks) << int(c.typ) << " " << c.id << " " << c.nr;
    }
}

// Look-ups of cost types, cost centres and materials by number or id within tenant 1. When nothing
// matches they fall back to an empty text, unit type 0, type 1 and price unit 1.
TEST_F(Lookups, CostTypeCostCentreAndMaterialTexts)
{
    EXPECT_EQ(tdm->GibKABezVonKA("100"), "Montage");
    EXPECT_EQ(tdm->GibKAStdETyp("100"), 1);
    EXPECT_EQ(tdm->GibKAtype("100"), 2);
    EXPECT_EQ(tdm->GibKAStdETyp("200"), 2);
    EXPECT_EQ(tdm->GibKAtype("200"), 0);
    // None of these matches a row of tenant 1: the empty key, blanks, an unknown number, tenant
    // 2's 400, and " 100". The last one shows that the key is not trimmed before the look-up.
    for (const char* none : {"", "  ", "999", "400", " 100"}) {
        EXPECT_EQ(tdm->GibKABezVonKA(none), "") << none;
        EXPECT_EQ(tdm->GibKAStdETyp(none), 0) << none;
        EXPECT_EQ(tdm->GibKAtype(none), 1) << none;
        EXPECT_EQ(tdm->GibKSBezVonKS(none), "") << none;
    }
    EXPECT_EQ(tdm->GibKSBezVonKS("KS1"), "Werkstatt");

    EXPECT_EQ(tdm->GibMaterialBezeichnungZuMatID(3, false), "Schraube");
    // With true, the material number is put before the name, joined by " - ".
    EXPECT_EQ(tdm->GibMaterialBezeichnungZuMatID(3, true), "M-3 - Schraube");
    EXPECT_EQ(tdm->GibMaterialZusatztextZuMatID(3), "verzinkt");
    EXPECT_EQ(tdm->GibMengenEinheitZuMatID(3), "Stk");
    EXPECT_DOUBLE_EQ(tdm->GibPreiseinheitZuMatID(3), 1.0);   // 0 counts as 1
    EXPECT_DOUBLE_EQ(tdm->GibPreiseinheitZuMatID(4), 100.0);
    // An unknown material also gives price unit 1, the same as a stored 0.
    EXPECT_DOUBLE_EQ(tdm->GibPreiseinheitZuMatID(77), 1.0);
    EXPECT_EQ(tdm->GibMaterialBezeichnungZuMatID(77, true), "");
    EXPECT_EQ(tdm->GibMengenEinheitZuMatID(77), "");

    tdm->AktuelleLPEName = "Anna Muster";
    QObject label;
    // The text is set to empty first, so the check below shows that the method wrote it.
    label.setProperty("text", QString());
    // SchreibeUsernamePersonalInLabel writes AktuelleLPEName into the "text" property of the
    // object it is given.
    tdm->SchreibeUsernamePersonalInLabel(&label);
    EXPECT_EQ(label.property("text").toString(), "Anna Muster");
}

TEST_F(Lookups, CostCentreFilterOfTheGroup)
{
    // Without rows for the group there is no restriction; rows of another tenant's person of the
    // same id do not count.
    exec("insert into Moravel_GruppenKS (Mandant_ID, GKS_ID, GKS_BER_ID, GKS_KS) values (2, 99, 7, 'KS3')");
    Tdm::TListenFilter f = tdm->GibKostenStellenFilter();
    EXPECT_TRUE(f.isEmpty());
    // An empty filter adds nothing, so all three cost centres of tenant 1 are counted.
    EXPECT_EQ(count("select ZKS_Nr from Z_KOSTENSTELLE where Mandant_ID = 1", f), 3);

    exec("insert into Moravel_GruppenKS (Mandant_ID, GKS_ID, GKS_BER_ID, GKS_KS) values (1, 1, 5, 'KS1')");
    // The doubled quote in the SQL literal stores a single quote, so the stored cost centre is
    // KS2')--, as checked below.
    exec("insert into Moravel_GruppenKS (Mandant_ID, GKS_ID, GKS_BER_ID, GKS_KS) values (1, 2, 5, 'KS2'')--')");
    f = tdm->GibKostenStellenFilter();
    // There is one named placeholder per group row, numbered from 0; the cost-centre numbers stay
    // out of the SQL text.
    EXPECT_EQ(f.Bedingung, " AND ZKS_Nr in (:KSFilter0,:KSFilter1)");
    ASSERT_EQ(f.Werte.size(), 2u);
    EXPECT_EQ(f.Werte[1].second, "KS2')--");   // server values stay values
    // Only KS1 matches. KS2')-- is compared as a plain value and matches no cost centre, and
    // tenant 2's KS3 row is no part of the filter.
    EXPECT_EQ(count("select ZKS_Nr from Z_KOSTENSTELLE where Mandant_ID = 1", f), 1);
}

// GibKostenArtenFilter combines the cost types of the project's phases running today with the
// cost-type list of the current person's group. With no project, the group list alone applies.
// With a running phase, the group list narrows the phase list, but only if the two share a value.
// With phases of which none runs, nothing is offered, and the group list does not widen that.
TEST_F(Lookups, CostTypeFilterOfPhasesAndGroup)
{
    struct Case {
        int proId;
        std::initializer_list<const char*> group;
        int offered;       // of 100, 200, 300
        const char* why;
    };
    // Worked through for project 7: phase 1 runs over the 15th and offers 100 and 200. With group
    // list 100, 300 the common value is 100, so 1 is offered. With group list 300 there is no
    // common value, and the phase list's 2 remain.
    const Case cases[] = {
        {0, {}, 3, "no project, no group list: no restriction"},
        {0, {"100", "300"}, 2, "the group's list"},
        {7, {}, 2, "the running phase's cost types"},
        {7, {"100", "300"}, 1, "the group's list within the running phase"},
        {7, {"300"}, 2, "no common value: the phase list stays in force"},
        {17, {}, 0, "phases, none running: nothing is offered"},
        {17, {"100"}, 0, "phases, none running: the group cannot widen it"},
    };
    for (const Case& c : cases) {
        setGroupKA(c.group);
        const Tdm::TListenFilter f = tdm->GibKostenArtenFilter(c.proId);
        EXPECT_EQ(offeredKA(f), c.offered) << c.why;
        // Unlike the standard filter, the cost-type filter does not mark the list read-only in any
        // of these cases.
        EXPECT_FALSE(f.NurLesen);
        // Cost-type numbers must reach the statement as bound values, so Bedingung may not contain
        // them as text.
        EXPECT_FALSE(f.Bedingung.contains("100")) << "values are bound, not written: " << f.Bedingung.toStdString();
    }
    // For project 17 with no group list, the filter binds a single value: the text checked below,
    // not a cost-type number.
    setGroupKA({});
    const Tdm::TListenFilter f = tdm->GibKostenArtenFilter(17);
    ASSERT_EQ(f.Werte.size(), 1u);
    EXPECT_EQ(f.Werte[0].second, "HatPhasenImEinsatz");
}

// GibFilterStringStandart looks up the standard filter (MVF_Standard 1) of the person's group for
// the given table and turns it into a condition. [LPE_ID] becomes the bound :FilterLPE_ID, the
// text goes in brackets after " and ", and NurLesen is set. The table name is matched without
// regard to case: the row says a_adressen and the call says A_ADRESSEN.
TEST_F(Lookups, StandardFilterBindsThePersonAndRunsReadOnly)
{
    exec("insert into Moravel_Filter (Mandant_ID, MVF_ID, MVF_BER_ID, MVF_Tabelle, MVF_SQL, MVF_Standard)"
         " values (1, 1, 5, 'a_adressen', 'ADR_ID <> [LPE_ID] and ADR_Nr <> [LPE_ID] + 114', 1)");
    // A second filter for projects that is not the standard one; the first check below shows that
    // it is ignored.
    exec("insert into Moravel_Filter (Mandant_ID, MVF_ID, MVF_BER_ID, MVF_Tabelle, MVF_SQL, MVF_Standard)"
         " values (1, 2, 5, 'P_PROJEKT', 'PRO_ID = 7', 0)");
    const Tdm::TListenFilter f = tdm->GibFilterStringStandart("A_ADRESSEN", 10);
    // Every [LPE_ID] is replaced, including the one inside the arithmetic, and both share one
    // placeholder name.
    EXPECT_EQ(f.Bedingung.toStdString(), " and (\nADR_ID <> :FilterLPE_ID and ADR_Nr <> :FilterLPE_ID + 114\n)");
    EXPECT_TRUE(f.NurLesen);
    // Person 10 hides address 10 and the one numbered 124: Beispiel GmbH in both ways.
    EXPECT_EQ(count("select ADR_ID from A_ADRESSEN where Mandant_ID = 1", f), 1);

    // Not a standard filter, another table, a person without the group, another tenant: none.
    EXPECT_TRUE(tdm->GibFilterStringStandart("P_PROJEKT", 10).isEmpty());
    // There is no filter row for this table at all.
    EXPECT_TRUE(tdm->GibFilterStringStandart("Z_KOSTENART", 10).isEmpty());
    // Person 11 belongs to group 6, which has no filter.
    EXPECT_TRUE(tdm->GibFilterStringStandart("A_ADRESSEN", 11).isEmpty());
    // Tenant 2 has no filter for group 5. The tenant is set back afterwards, so the rest of the
    // test runs as tenant 1.
    tdm->FMandantID = 2;
    EXPECT_TRUE(tdm->GibFilterStringStandart("A_ADRESSEN", 10).isEmpty());
    tdm->FMandantID = 1;

    // A blank condition gives none instead of a dangling " and ".
    exec("update Moravel_Filter set MVF_SQL = '   ' where MVF_ID = 1");
    EXPECT_TRUE(tdm->GibFilterStringStandart("A_ADRESSEN", 10).isEmpty());
}

// The filter is still returned for a text that holds a second statement. The refusal comes only
// when the list query runs it.
TEST_F(Lookups, StandardFilterCannotWriteOrRunASecondStatement)
{
    exec("insert into Moravel_Filter (Mandant_ID, MVF_ID, MVF_BER_ID, MVF_Tabelle, MVF_SQL, MVF_Standard)"
         " values (1, 1, 5, 'A_ADRESSEN', '1=1; delete from A_ADRESSEN', 1)");
    const Tdm::TListenFilter second = tdm->GibFilterStringStandart("A_ADRESSEN", 10);
    ASSERT_FALSE(second.isEmpty());
    // Running the filter through count throws DbError instead of carrying out the delete.
    EXPECT_THROW(count("select ADR_ID from A_ADRESSEN where Mandant_ID = 1", second), DbError);

    // The guard also refuses a statement that would write, whatever the condition says.
    exec("update Moravel_Filter set MVF_SQL = 'ADR_ID > 0'");
    const Tdm::TListenFilter plain = tdm->GibFilterStringStandart("A_ADRESSEN", 10);
    {
        auto q = tdm->GetQueryInstance();
        // With plain's values bound, execSql throws DbError for this update, even though the
        // condition itself is a plain comparison.
        q->setSql("update A_ADRESSEN set ADR_Sortierung = 'x' where 1 = 1" + plain.Bedingung);
        plain.bindTo(*q);
        EXPECT_THROW(q->execSql(), DbError);
    }
    // Neither reached the file.
    EXPECT_EQ(count("select ADR_ID from A_ADRESSEN where ADR_Sortierung <> 'x'"), 2);
}

// Worked from the cases: a record dated before the lock day turns device status 0 into 4 and
// server status 1 into 5. Today's record keeps 0, 1, 2, 3 and 4. A billed record gives 5. A record
// whose first link is missing gives 4. Attendance on the lock day itself is treated like a record
// before it. A start/stop right turns yesterday's 0 into 4.
TEST_F(Lookups, TrafficLightStatus)
{
    // Person 10: lock day the 10th. Person 11: also start/stop rights. Today is the 15th.
    exec("insert into Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_Datum) values (1, 1, -1, '2026-12-15 00:00:00.000')");
    exec("insert into Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_Datum) values (1, 2, -2, '2026-12-09 00:00:00.000')");
    exec("insert into Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_Datum) values (1, 3, -3, '2026-12-14 00:00:00.000')");
    // Record 4 is today's and billed (ZER_Verrechnet 1).
    exec("insert into Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_Datum, ZER_Verrechnet) values (1, 4, -4, '2026-12-15 00:00:00.000', 1)");
    // Record 5 points at order 88, which does not exist, and at project 7, which does.
    exec("insert into Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_Datum, ZER_RKA_ID_A, ZER_PRO) values (1, 5, -5, '2026-12-15 00:00:00.000', 88, 7)");
    // Record 6 points at project 7 and at address 55, which does not exist.
    exec("insert into Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_Datum, ZER_PRO, ZER_ADR_ID) values (1, 6, -6, '2026-12-15 00:00:00.000', 7, 55)");
    // Attendance 1 falls on the lock day itself; attendance 2 falls on the day after.
    exec("insert into Z_PRAESENZZEIT (Mandant_ID, ZPZ_ID, MobileID, ZPZ_Datum) values (1, 1, -1, '2026-12-10 00:00:00.000')");
    exec("insert into Z_PRAESENZZEIT (Mandant_ID, ZPZ_ID, MobileID, ZPZ_Datum) values (1, 2, -2, '2026-12-11 00:00:00.000')");
    // zpz picks an attendance row instead of a record, id is the row's id, cloud is the status
    // passed in, and lpe is the person whose group decides.
    struct Case {
        bool zpz;
        int id, cloud, lpe, expected;
        const char* why;
    };
    const Case cases[] = {
        {false, 1, 0, 10, 0, "today, on the device"},
        {false, 1, 1, 10, 1, "today, on the server"},
        {false, 1, 2, 10, 2, "taken from the server"},
        {false, 2, 0, 10, 4, "before the lock day, on the device"},
        {false, 2, 1, 10, 5, "before the lock day, on the server"},
        {false, 3, 0, 10, 0, "yesterday, no start/stop right"},
        {false, 3, 0, 11, 4, "yesterday with start/stop right"},
        {false, 4, 1, 10, 5, "billed"},
        {false, 5, 0, 10, 4, "its order (the first link) is gone"},
        {false, 6, 0, 10, 0, "its project exists; the missing address is not the first link"},
        {false, 99, 0, 10, 0, "no row: the status stays"},
        {false, 1, 3, 10, 3, "passed locked"},
        {false, 1, 4, 10, 4, "passed above locked"},
        {true, 1, 0, 10, 4, "attendance on the lock day itself"},
        {true, 1, 1, 10, 5, "attendance on the lock day itself, on the server"},
        {true, 2, 0, 10, 0, "attendance after the lock day"},
        {true, 2, 1, 11, 5, "attendance of another day with start/stop right"},
    };
    // The second flag is always the opposite of the first, and the MobileID passed is -id, which
    // matches how the rows were seeded.
    for (const Case& c : cases)
        EXPECT_EQ(tdm->GibAmpelStatus(c.zpz, !c.zpz, c.id, -c.id, c.cloud, c.lpe), c.expected) << c.why;
}

// KalenderansichtFuelleStunden calls the callback once per day that has hours of the current
// person in tenant 1 within the range, passing that day's attendance sum and record sum. Days
// without hours are not reported, here the 2nd and the 3rd. The times of day in the range do not
// cut off rows: the 1st counts from 09:30 on, and the 31st, ending at 08:00, still includes its
// 00:00 row.
TEST_F(Lookups, CalendarHoursPerDay)
{
    exec("insert into Z_PRAESENZZEIT (Mandant_ID, ZPZ_ID, MobileID, ZPZ_LPE_ID, ZPZ_Datum, ZPZ_Std100) values (1, 1, -1, 10, '2026-12-01 00:00:00.000', 4)");
    exec("insert into Z_PRAESENZZEIT (Mandant_ID, ZPZ_ID, MobileID, ZPZ_LPE_ID, ZPZ_Datum, ZPZ_Std100) values (1, 2, -2, 10, '2026-12-01 00:00:00.000', 3.5)");
    // This row is deleted (geloescht 1), so the 2nd's 9 hours are not summed.
    exec("insert into Z_PRAESENZZEIT (Mandant_ID, ZPZ_ID, MobileID, ZPZ_LPE_ID, ZPZ_Datum, ZPZ_Std100, geloescht) values (1, 3, -3, 10, '2026-12-02 00:00:00.000', 9, 1)");
    // Person 11's hours, which are not the current person's.
    exec("insert into Z_PRAESENZZEIT (Mandant_ID, ZPZ_ID, MobileID, ZPZ_LPE_ID, ZPZ_Datum, ZPZ_Std100) values (1, 4, -4, 11, '2026-12-03 00:00:00.000', 8)");
    exec("insert into Z_PRAESENZZEIT (Mandant_ID, ZPZ_ID, MobileID, ZPZ_LPE_ID, ZPZ_Datum, ZPZ_Std100) values (1, 5, -5, 10, '2026-12-31 00:00:00.000', 2)");
    exec("insert into Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_LPE, ZER_Datum, ZER_Type, ZER_Std100) values (1, 1, -1, 10, '2026-12-01 00:00:00.000', 1, 6.25)");
    exec("insert into Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_LPE, ZER_Datum, ZER_Type, ZER_Std100) values (1, 2, -2, 10, '2026-12-04 00:00:00.000', 0, 1)");
    // ZER_Type 9 is left out: on the 4th only the hour of type 0 is summed.
    exec("insert into Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_LPE, ZER_Datum, ZER_Type, ZER_Std100) values (1, 3, -3, 10, '2026-12-04 00:00:00.000', 9, 5)");
    // Tenant 2's record, not counted.
    exec("insert into Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_LPE, ZER_Datum, ZER_Type, ZER_Std100) values (2, 4, -4, 10, '2026-12-05 00:00:00.000', 1, 5)");
    // A record after the range.
    exec("insert into Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_LPE, ZER_Datum, ZER_Type, ZER_Std100) values (1, 5, -5, 10, '2027-01-01 00:00:00.000', 1, 5)");
    struct Day {
        QDate day;
        double zpz, zer;
        // An exact comparison of the doubles is enough, since 7.5, 6.25 and the other sums are
        // exact in binary.
        bool operator==(const Day& o) const { return day == o.day && zpz == o.zpz && zer == o.zer; }
    };
    std::vector<Day> days;
    tdm->KalenderansichtFuelleStunden([&](TDateTime d, double zpz, double zer) { days.push_back({d.date(), zpz, zer}); },
                                      TDateTime::encode(2026, 12, 1, 9, 30), TDateTime::encode(2026, 12, 31, 8, 0));
    // The 1st sums 4 + 3.5 = 7.5 attendance hours and 6.25 record hours. The 4th has 1 record
    // hour, because the 5 of type 9 are left out. The 31st has 2 attendance hours.
    const std::vector<Day> expected = {
        {QDate(2026, 12, 1), 7.5, 6.25},
        {QDate(2026, 12, 4), 0.0, 1.0},
        {QDate(2026, 12, 31), 2.0, 0.0},
    };
    // Compares the whole list, so the day order and the absence of other days are checked too. On
    // a failure the streamed size shows how many days were reported.
    EXPECT_TRUE(days == expected) << days.size();
}
