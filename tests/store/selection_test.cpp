// Pick lists of the business module on a real local file: what each kind lists and in which
// order, the row limit, the bound search text, the sort settings, the fixed rows and the marks
// the click handlers read back.

#include "BusinessFixture.h"
#include "store/PlanningTypes.h"

#include <chrono>
#include <sqlite3.h>

namespace {

struct Zeile {
    QString text, detail;
    int tag;
    bool operator==(const Zeile& o) const { return text == o.text && detail == o.detail && tag == o.tag; }
};

std::ostream& operator<<(std::ostream& os, const Zeile& z)
{
    return os << '{' << z.text.toStdString() << " / " << z.detail.toStdString() << " / " << z.tag << '}';
}

class Selection : public BusinessFixture {
protected:
    void SetUp() override
    {
        BusinessFixture::SetUp();
        auto hold = tdm->GetQueryInstance();
        TMeineFDConnection::getInstance()->beginTransaction();
        seed();
        TMeineFDConnection::getInstance()->commit();
    }

    void seed()
    {
        // Every kind has a row of another tenant (8) that must never show.
        execUi("insert into A_ADRESSEN (Mandant_ID, ADR_ID, ADR_Nr, ADR_Sortierung) values (7, 1, 4711, 'Zeta AG'), (7, 2, 12, 'Alpha 4711 GmbH'),"
               " (7, 3, 300, 'Mitte\r\nZwei'), (8, 4, 1, 'Fremd')");
        execUi("insert into A_PERSONAL (Mandant_ID, LPE_ID, LPE_Nr, LPE_Suchbez) values (7, 11, 5, 'Meier'), (7, 12, 3, 'Huber'), (8, 13, 1, 'Fremd')");
        execUi("insert into Z_KOSTENSTELLE (Mandant_ID, ZKS_Nr, ZKS_Bezeichnung) values (7, 'K2', 'Aaa'), (7, 'K1', 'Zzz'), (8, 'K0', 'Fremd')");
        execUi("insert into Z_KOSTENART (Mandant_ID, ZKA_Nr, ZKA_Bezeichnung, ZKA_Type) values (7, '10', 'Montage', 1), (7, '20', 'Anfahrt', 3),"
               " (7, '30', 'Hotel', 4), (7, '31', 'Essen', 6), (7, '40', 'Kilometer', 5), (7, '50', 'Material', 9), (8, '11', 'Fremd', 1)");
        execUi("insert into P_PROJEKT (Mandant_ID, PRO_ID, PRO_Nr, PRO_Bezeichnung) values (7, 21, 'P-1', 'Neubau'), (7, 22, 'P-2', 'Altbau'),"
               " (8, 23, 'P-3', 'Fremd')");
        execUi("insert into R_KAUFTRAG (Mandant_ID, RKA_ID, RKA_ExtAufNr, RKA_Bezeichnung) values (7, 31, 'A-1', 'Dach'), (8, 32, 'A-2', 'Fremd')");
        execUi("insert into R_KWERKAUFTRAG (Mandant_ID, RKA_ID, RKA_ExtAufNr, RKA_Bezeichnung) values (7, 41, 'W-1', 'Fenster'), (8, 42, 'W-2', 'Fremd')");
        execUi("insert into M_Material (Mandant_ID, MAT_ID, MAT_Nr, MAT_Bezeichnung) values (7, 51, 'M-1', 'Schraube'), (7, 52, 'M-2', 'Kabel'),"
               " (8, 53, 'M-3', 'Fremd')");
        execUi("insert into Planung_Team (Mandant_ID, MTM_GUID, MTM_Bezeichnung, MTM_Farbe) values"
               " (7, '{00000000-0000-0000-0000-0000000000B1}', 'Blau', 4278190335), (7, '{00000000-0000-0000-0000-0000000000A1}', 'Alle', 0),"
               " (8, '{00000000-0000-0000-0000-0000000000C1}', 'Fremd', 0)");
        tdm->LoginDatenSpeichern(2000, "pw", "ZZ", "upw", "Firma B", "Zora", 8);
        tdm->LoginDatenSpeichern(1000, "pw", "BB", "upw", "Firma A", "Bea", 7);
        tdm->LoginDatenSpeichern(1000, "pw", "AA", "upw", "Firma A", "Anna", 7);
    }

    std::vector<Zeile> liste(TAuswahlTyp typ, int top = 0, const QString& filter = QString(), int proId = 0)
    {
        lv.Width = 400;
        tdm->ZeigeAuswahlRefreshDaten(lv, typ, top, filter, proId);
        std::vector<Zeile> rows;
        for (const TListViewRow& r : lv.Rows)
            rows.push_back({r.text("AuswahlText"), r.text("AuswahlDetail"), r.Tag});
        return rows;
    }
    std::vector<QString> texte(TAuswahlTyp typ, int top = 0, const QString& filter = QString())
    {
        std::vector<QString> t;
        for (const Zeile& z : liste(typ, top, filter))
            t.push_back(z.text);
        return t;
    }

    TListViewData lv;
};

struct KindCase {
    TAuswahlTyp typ;
    std::vector<Zeile> rows;
};

TEST_F(Selection, EachKindListsItsRowsOfTheTenantInItsOrder)
{
    const std::vector<KindCase> cases = {
        {awtAdresse, {{"Alpha 4711 GmbH", "12", 2}, {"Mitte  Zwei", "300", 3}, {"Zeta AG", "4711", 1}}},
        {awtPersonal, {{"Huber", "3", 12}, {"Meier", "5", 11}}},
        {awtKostenStelle, {{"ohne Kostenstelle", "<keine>", -1}, {"Zzz", "K1", 0}, {"Aaa", "K2", 0}}},
        {awtKostenArt, {{"Anfahrt", "20", 0}, {"Montage", "10", 0}}},
        {awtFaktura, {{"Verrechnen", "V", 0}, {"Warten", "W", 0}, {"Kulanz", "K", 0}, {"Garantie", "G", 0}, {"nicht Verrechnen ", "N", 0}}},
        {awtProjekt, {{"Altbau", "P-2", 22}, {"Neubau", "P-1", 21}}},
        {awtAuftrag, {{"Dach", "A-1", 31}}},
        {awtWerkauftrag, {{"Fenster", "W-1", 41}}},
        {awtArt, {{"Intern", "I", 0}, {"Adresse", "A", 0}, {"Auftrag", "B", 0}, {"Werkauftrag", "W", 0}, {"Projekt", "P", 0}}},
        {awtMaterial, {{"Kabel", "M-2", 52}, {"Schraube", "M-1", 51}}},
        {awtSpesen, {{"Essen", "31", 0}, {"Hotel", "30", 0}}},
        {awtKM, {{"Kilometer", "40", 0}}},
        {awtTeam, {{"Ohne Team", "", 0}, {"Alle", "", 0}, {"Blau", "", 0}}},
        {awtLogIn, {{"Firma A", "AA", 1000}, {"Firma A", "BB", 1000}, {"Firma B", "ZZ", 2000}}},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(int(c.typ));
        EXPECT_EQ(liste(c.typ), c.rows);
        EXPECT_EQ(lv.Tag, int(c.typ));
        for (const TListViewRow& r : lv.Rows)
            EXPECT_EQ(r.Height, c.typ == awtTeam ? 60 : 50);
    }
}

TEST_F(Selection, TeamRowsCarryTheirGuidAndColourField)
{
    liste(awtTeam);
    ASSERT_EQ(lv.Rows.size(), 3u);
    EXPECT_EQ(lv.Rows[0].text("AuswahlGuid"), OhneTeamGUID);
    EXPECT_EQ(lv.Rows[1].text("AuswahlGuid"), "{00000000-0000-0000-0000-0000000000A1}");
    EXPECT_FALSE(lv.Rows[1].findObject("AuswahlBackground")->Visible);
    const TListViewObject* farbe = lv.Rows[2].findObject("AuswahlBackground");
    ASSERT_TRUE(farbe && farbe->Visible && farbe->HasBitmap);
    EXPECT_EQ(farbe->BitmapColor, 4278190335u);
    EXPECT_EQ(farbe->Rect, QRect(200, 5, 165, 50));
}

TEST_F(Selection, RowLimitFromTopOrTheSetting)
{
    {
        auto hold = tdm->GetQueryInstance();
        TMeineFDConnection::getInstance()->beginTransaction();
        for (int i = 100; i < 330; ++i) {
            execUi(QString("insert into A_ADRESSEN (Mandant_ID, ADR_ID, ADR_Nr, ADR_Sortierung) values (7, %1, %1, 'A%1')").arg(i));
            execUi(QString("insert into Z_KOSTENSTELLE (Mandant_ID, ZKS_Nr, ZKS_Bezeichnung) values (7, 'X%1', 'S%1')").arg(i));
        }
        TMeineFDConnection::getInstance()->commit();
    }
    EXPECT_EQ(liste(awtAdresse, 30).size(), 30u);
    EXPECT_EQ(liste(awtKostenStelle, 30).size(), 31u);   // with its fixed first row
    EXPECT_EQ(liste(awtAdresse, 0).size(), 200u);
    tdm->InternalSchreibeINT("AuswahlAnzahl", 50);
    EXPECT_EQ(liste(awtAdresse, 0).size(), 50u);
    EXPECT_EQ(liste(awtAdresse, 210).size(), 210u);
}

TEST_F(Selection, SearchTextIsBoundAndMatchesAnywhere)
{
    // Digits find the number and the sort name.
    EXPECT_EQ(texte(awtAdresse, 0, "4711"), (std::vector<QString>{"Alpha 4711 GmbH", "Zeta AG"}));
    // Typed wildcards keep their meaning; a quote is a plain character.
    EXPECT_EQ(texte(awtProjekt, 0, "P_1"), (std::vector<QString>{"Neubau"}));
    EXPECT_EQ(texte(awtProjekt, 0, "n%bau"), (std::vector<QString>{"Neubau"}));
    execUi("insert into A_PERSONAL (Mandant_ID, LPE_ID, LPE_Nr, LPE_Suchbez) values (7, 14, 9, 'O''Neill')");
    EXPECT_EQ(texte(awtPersonal, 0, "O'N"), (std::vector<QString>{"O'Neill"}));
    EXPECT_TRUE(texte(awtMaterial, 0, "x' or '1'='1").empty());
    EXPECT_EQ(texte(awtTeam, 0, "bla"), (std::vector<QString>{"Ohne Team", "Blau"}));
    EXPECT_EQ(liste(awtLogIn, 0, "bb"), (std::vector<Zeile>{{"Firma A", "BB", 1000}}));
    EXPECT_EQ(texte(awtKostenStelle, 0, "K2"), (std::vector<QString>{"ohne Kostenstelle", "Aaa"}));
}

TEST_F(Selection, SortSettingsApplyToTheKindsSortedBySetting)
{
    tdm->InternalSchreibeBool("AuswahlSortNr", true);
    tdm->InternalSchreibeBool("AuswahlSortDESC", true);
    EXPECT_EQ(texte(awtProjekt), (std::vector<QString>{"Altbau", "Neubau"}));   // P-2, P-1
    EXPECT_EQ(texte(awtAdresse), (std::vector<QString>{"Zeta AG", "Mitte  Zwei", "Alpha 4711 GmbH"}));
    EXPECT_EQ(texte(awtKostenStelle), (std::vector<QString>{"ohne Kostenstelle", "Zzz", "Aaa"}));
    EXPECT_EQ(texte(awtSpesen), (std::vector<QString>{"Essen", "Hotel"}));
    tdm->InternalSchreibeBool("AuswahlSortNr", false);
    EXPECT_EQ(texte(awtPersonal), (std::vector<QString>{"Meier", "Huber"}));
}

TEST_F(Selection, ObjectKindsFollowTheGroupText)
{
    giveGroup(Person, 3, "BER_Typ = '10001'");
    EXPECT_EQ(texte(awtArt), (std::vector<QString>{"Intern", "Projekt"}));
    giveGroup(Person, 3, "BER_Typ = '011'");
    EXPECT_EQ(texte(awtArt), (std::vector<QString>{"Adresse", "Auftrag"}));
}

TEST_F(Selection, CostTypesAndCostCentresUseTheGroupAndProjectFilters)
{
    // The group lists are read for the tenant of the stored login.
    tdm->InternalSchreibeINT("Mandant_ID", Mandant);
    giveGroup(Person, 3);
    execUi("insert into Moravel_GruppenKS (Mandant_ID, GKS_BER_ID, GKS_KS) values (7, 3, 'K2')");
    EXPECT_EQ(texte(awtKostenStelle), (std::vector<QString>{"ohne Kostenstelle", "Aaa"}));
    execUi("insert into Moravel_GruppenKA (Mandant_ID, GKA_BER_ID, GKA_KA) values (7, 3, '20')");
    EXPECT_EQ(texte(awtKostenArt), (std::vector<QString>{"Anfahrt"}));
    // A project with phases, none running today, offers no cost type.
    execUi("insert into P_PROJEKTPHASEN (Mandant_ID, PPH_ID, PPH_PRO_ID, PPH_Start, PPH_Ende) values (7, 1, 21, '2020-01-01 00:00:00.000', '2020-02-01 00:00:00.000')");
    execUi("insert into P_PROJEKTPHASEN_DETAIL (Mandant_ID, PPD_ID, PPD_PPH_ID, PPD_ZKA_Nr) values (7, 1, 1, '20')");
    EXPECT_TRUE(liste(awtKostenArt, 0, QString(), 21).empty());
    EXPECT_EQ(liste(awtKostenArt, 0, QString(), 22).size(), 1u);
}

TEST_F(Selection, ProjectStandardFilterBindsThePersonAndMayOnlyRead)
{
    giveGroup(Person, 3);
    execUi("insert into Moravel_Filter (Mandant_ID, MVF_ID, MVF_BER_ID, MVF_Tabelle, MVF_SQL, MVF_Standard)"
           " values (7, 1, 3, 'P_PROJEKT', 'PRO_ID = [LPE_ID] + 10', 1)");
    EXPECT_EQ(texte(awtProjekt), (std::vector<QString>{"Neubau"}));   // 11 + 10
    EXPECT_EQ(texte(awtProjekt, 0, "bau"), (std::vector<QString>{"Neubau"}));
    // A condition that tries to write ends the filling with the error and changes nothing.
    execUi("update Moravel_Filter set MVF_SQL = '1=1; delete from P_PROJEKT'");
    EXPECT_THROW(liste(awtProjekt), DbError);
    EXPECT_EQ(countUi("select count(*) from P_PROJEKT"), 3);
}

TEST_F(Selection, ProjectStandardFilterKeepsTheTenantTheSearchAndTheLimit)
{
    giveGroup(Person, 3);
    execUi("insert into Moravel_Filter (Mandant_ID, MVF_ID, MVF_BER_ID, MVF_Tabelle, MVF_SQL, MVF_Standard)"
           " values (7, 1, 3, 'P_PROJEKT', '', 1)");
    struct Case {
        const char* filter;
        const char* search;
        int top;
        std::vector<QString> rows;
    };
    const Case cases[] = {
        // An "or" lists neither another tenant's project nor one the search text does not match.
        {"PRO_ID = 21 or PRO_ID = 23", "", 0, {"Neubau"}},
        {"PRO_ID = 22 or 1 = 1", "neu", 0, {"Neubau"}},
        // A trailing comment leaves the order and the limit in force.
        {"PRO_ID > 0 -- the rest", "", 1, {"Altbau"}},
        {"(PRO_ID = 21) or (PRO_ID = 22)", "", 0, {"Altbau", "Neubau"}},
        {"PRO_Bezeichnung <> ')' and PRO_Nr <> \"(\"", "", 0, {"Altbau", "Neubau"}},
        // A subquery sees the tenant's own projects only (another tenant's project 23 is higher).
        {"PRO_ID = (select max(PRO_ID) from P_PROJEKT)", "", 0, {"Altbau"}},
        {"PRO_ID in (select p.PRO_ID from p_projekt p join P_PROJEKT q on q.PRO_Nr < p.PRO_Nr)", "", 0, {"Altbau"}},
        // The person's id is bound outside the literals; inside one the placeholder is text.
        {"'[LPE_ID]' = '[' || 'LPE_ID]' and PRO_ID = [LPE_ID] + 10", "", 0, {"Neubau"}},
    };
    for (const Case& c : cases) {
        execUi(QStringLiteral("update Moravel_Filter set MVF_SQL = '%1'").arg(QString::fromLatin1(c.filter).replace("'", "''")));
        EXPECT_EQ(texte(awtProjekt, c.top, QString::fromLatin1(c.search)), c.rows) << c.filter;
    }
    // A condition that closes parentheses it did not open would escape them: the list fails.
    for (const char* escape : {"0) or (1", "1 = 1)) or ((1 = 1", "1 = 1 /* open"}) {
        execUi(QStringLiteral("update Moravel_Filter set MVF_SQL = '%1'").arg(QLatin1String(escape)));
        EXPECT_THROW(liste(awtProjekt), DbError) << escape;
    }
}

TEST_F(Selection, ProjectStandardFilterThatNeverEndsStopsAtTheTimeLimit)
{
    giveGroup(Person, 3);
    execUi("insert into Moravel_Filter (Mandant_ID, MVF_ID, MVF_BER_ID, MVF_Tabelle, MVF_SQL, MVF_Standard)"
           " values (7, 1, 3, 'P_PROJEKT', 'PRO_ID in (with recursive n(i) as (select 1 union all select i + 1 from n) "
           "select i from n where i < 0)', 1)");
    try {
        liste(awtProjekt);
        ADD_FAILURE() << "the list ended";
    } catch (const DbError& e) {
        EXPECT_EQ(e.primaryCode(), SQLITE_INTERRUPT);
    }
    // The connection serves the next statement without a limit of its own.
    EXPECT_EQ(countUi("select count(*) from P_PROJEKT"), 3);
    EXPECT_EQ(texte(awtPersonal).size(), 2u);
}

TEST_F(Selection, ProjectStandardFilterWithSlowFunctionsEndsWithinTheTimeLimit)
{
    giveGroup(Person, 3);
    execUi("insert into Moravel_Filter (Mandant_ID, MVF_ID, MVF_BER_ID, MVF_Tabelle, MVF_SQL, MVF_Standard)"
           " values (7, 1, 3, 'P_PROJEKT', '', 1)");
    // Long texts made without the refused functions: a doubling recursion (each step is
    // interruptible, each value is limited in length).
    const QString lang = QStringLiteral("(with recursive s(x) as (select 'a' union all select x || x from s limit 19) select max(x) from s)");
    const QString klasse = QStringLiteral("(with recursive s(x) as (select 'b' union all select x || x from s limit 16) select max(x) from s)");
    // Each of these runs for seconds up to minutes inside one function call, where SQLite's
    // progress handler never gets a word in, unless the work a call can do is bounded.
    const QString cases[] = {
        "instr(printf('%.*c', 499990, 'a'), printf('%.*c', 249990, 'a') || 'b') > 0"
        " or instr(printf('%.*c', 499991, 'a'), printf('%.*c', 249991, 'a') || 'b') > 0"
        " or instr(printf('%.*c', 499992, 'a'), printf('%.*c', 249992, 'a') || 'b') > 0",
        "length(replace(printf('%.*c', 499990, 'a'), printf('%.*c', 249990, 'a') || 'b', 'x')) > 0",
        "instr(" + lang + ", substr(" + lang + ", 1, 130000) || 'b') > 0",
        lang + " glob '*[' || " + klasse + " || ']'",
        lang + " like '%' || substr(" + lang + ", 1, 40000) || 'b%'",
        "length(trim(" + lang + ", " + klasse + " || 'a')) > 0",
        "length(rtrim(hex(zeroblob(30000)), " + klasse + " || '0')) > 0",
    };
    for (const QString& c : cases) {
        SCOPED_TRACE(c.toStdString());
        execUi(QStringLiteral("update Moravel_Filter set MVF_SQL = '%1'").arg(QString(c).replace("'", "''")));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(liste(awtProjekt), DbError);
        // The limit is 1 s; a loaded machine may take longer to give up, never as long as the call.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
    // Filters tenants write keep working: comparisons, lists, patterns on columns, simple functions.
    const char* gute[] = {
        "upper(PRO_Bezeichnung) like '%BAU' and length(PRO_Nr) < 10 and coalesce(PRO_KS, '') = ''",
        "PRO_Nr in ('P-1', 'P-2') and lower(substr(PRO_Bezeichnung, 1, 3)) <> 'xyz' and abs(PRO_ID) > 0",
        "ifnull(PRO_Ende, '2000-01-01') >= date('1999-12-31') and PRO_Nr glob 'P-[12]'",
    };
    for (const char* g : gute) {
        execUi(QStringLiteral("update Moravel_Filter set MVF_SQL = '%1'").arg(QString::fromLatin1(g).replace("'", "''")));
        EXPECT_EQ(texte(awtProjekt), (std::vector<QString>{"Altbau", "Neubau"})) << g;
    }
}

TEST_F(Selection, ProjectStandardFilterReadsOnlyTheListsOwnTableAndMakesNoHugeValues)
{
    giveGroup(Person, 3);
    execUi("insert into Moravel_Filter (Mandant_ID, MVF_ID, MVF_BER_ID, MVF_Tabelle, MVF_SQL, MVF_Standard)"
           " values (7, 1, 3, 'P_PROJEKT', '', 1)");
    struct Case {
        const char* filter;
        int code; // 0: the list fills; -1: refused with any code
    };
    const Case cases[] = {
        // Yes/no questions on stored logins, users or the schema through the list.
        {"exists(select 1 from MandantenLogIn where FirmaPin = 4711)", SQLITE_AUTH},
        {"PRO_ID not in (select USR_UserID from Moravel_User)", SQLITE_AUTH},
        {"(select count(*) from sqlite_master) > 0", SQLITE_AUTH},
        {"PRO_ID in (select cid from pragma_table_info('P_PROJEKT'))", -1},
        {"exists(select 1 from INTERNAL)", SQLITE_AUTH},
        // Values far beyond any master-data text are refused at once instead of being built.
        {"length(randomblob(400000000)) > 0", SQLITE_TOOBIG},
        {"length(zeroblob(400000000)) > 0", SQLITE_TOOBIG},
        // The list's own table is fine, in a subquery too.
        {"PRO_ID in (select PRO_ID from P_PROJEKT where PRO_Bezeichnung like '%bau')", 0},
        // But only the tenant's own rows of it: another tenant's project neither fills nor
        // empties the list, and no other way of naming the table reaches its rows.
        {"not exists(select 1 from P_PROJEKT p where p.Mandant_ID = 8 and p.PRO_Nr like 'P-%')", 0},
        {"exists(select 1 from main.P_PROJEKT p where p.Mandant_ID = 8)", SQLITE_AUTH},
        {"exists(select 1 from (select * from main.P_PROJEKT) p where p.Mandant_ID = 8)", SQLITE_AUTH},
        {"exists(with p as (select * from main.P_PROJEKT) select 1 from p where p.Mandant_ID = 8)", SQLITE_AUTH},
        {"exists(with P_PROJEKT as (select * from main.P_PROJEKT) select 1 from P_PROJEKT where Mandant_ID = 8)", SQLITE_AUTH},
        {"exists(with MandantenSicht_P_PROJEKT as (select * from main.P_PROJEKT) select 1 from MandantenSicht_P_PROJEKT"
         " where Mandant_ID = 8)", SQLITE_AUTH},
        {"exists(with \"mandantensicht_p_projekt\" as (select * from main.P_PROJEKT) select 1 from \"mandantensicht_p_projekt\""
         " where Mandant_ID = 8)", SQLITE_AUTH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        execUi(QStringLiteral("update Moravel_Filter set MVF_SQL = '%1'").arg(QString::fromLatin1(c.filter).replace("'", "''")));
        if (c.code == 0) {
            EXPECT_EQ(texte(awtProjekt), (std::vector<QString>{"Altbau", "Neubau"}));
            continue;
        }
        try {
            liste(awtProjekt);
            ADD_FAILURE() << "the list filled";
        } catch (const DbError& e) {
            if (c.code > 0) {
                EXPECT_EQ(e.primaryCode(), c.code) << e.message().toStdString();
            }
        }
    }
    // The connection keeps no limit of the list's: other statements read and write as before.
    EXPECT_EQ(countUi("select length(zeroblob(2000000))"), 2000000);
    EXPECT_EQ(countUi("select count(*) from sqlite_master where name = 'MandantenLogIn'"), 1);
}

TEST_F(Selection, NoneLeavesTheListAsItIs)
{
    liste(awtPersonal);
    tdm->ZeigeAuswahlRefreshDaten(lv, awtNone, 0, QString(), 0);
    EXPECT_EQ(lv.Tag, int(awtPersonal));
    EXPECT_EQ(lv.Rows.size(), 2u);
}

} // namespace
