/*
 * Exercises the planning part of the store against a test database. The fixture seeds one team, a
 * job in the own tenant, a job in the other tenant, addresses, projects, orders and a cost type.
 * Each test then calls a planning method and reads the touched columns back with plain SQL. spalte
 * reads one column of a job by GUID, and zeile opens the job's whole row for the readers that take
 * a row instead of a GUID. The tests cover which writes are refused, which ones set Owner to 1 for
 * upload, the texts an object link produces, and how the team and detail lists are laid out,
 * including what lowering the user's planning level to 2 changes.
 */
#include "support/PlanningTestDb.h"

#include "platform/core/Guid.h"

#include <QFont>
#include <QFontMetricsF>
#include <gtest/gtest.h>

namespace {

// Job is the own-tenant job that most tests change. FremderJob lives in
// PlanningTestDb::FremderMandant and must come through every refused write unchanged. TeamA is the
// one team the fixture seeds.
const QString Job = TestGuid::n(11);
const QString FremderJob = TestGuid::n(12);
const QString TeamA = TestGuid::n(1);

// gtest builds a new fixture, and with it a new PlanningTestDb member, for each TEST_F, so the
// seeding below runs once per test.
class PlanningStoreTest : public ::testing::Test {
protected:
    PlanningStoreTest()
    {
        // The colour 0xFF204060 comes back later as the BitmapColor of the team's background box
        // in both the team list and the detail list.
        db.team(TeamA, QStringLiteral("Alpha"), 0xFF204060u);
        db.job(Job, QDate(2026, 3, 2), TeamA, QStringLiteral("Montage"));
        // Same shape as Job but under the other tenant, with subject "fremd", so a refused write
        // can be seen by that subject staying as it is.
        db.job(FremderJob, QDate(2026, 3, 2), TeamA, QStringLiteral("fremd"), QString(), PlanningTestDb::FremderMandant);
        // Address 31 carries several phone fields. The detail test expects only two phone rows
        // from it: Tel1 under "Telefon 1:", and the number with an empty caption under a caption
        // of indentation only.
        db.exec(QStringLiteral("insert into A_Adressen (Mandant_ID, ADR_ID, ADR_Nr, ADR_Sortierung, ADR_Tel1, ADR_Tel2, ADR_TEL3BESCHR, ADR_TEL3, ADR_TEL4BESCHR, ADR_TEL4) "
                               "values (7, 31, 4711, 'Muster AG', '044 123 45 67', '7', '', '079 000 00 00', 'Mobil', ' ')"));
        // Address 32 has only Tel2, which the detail list shows as "Telefon 2:" under the L
        // address.
        db.exec(QStringLiteral("insert into A_Adressen (Mandant_ID, ADR_ID, ADR_Nr, ADR_Sortierung, ADR_Tel2) values (7, 32, 4712, 'Baustelle Nord', '01 22')"));
        // Address 33 belongs to tenant 8, so linking it to the tenant-7 job must be refused.
        db.exec(QStringLiteral("insert into A_Adressen (Mandant_ID, ADR_ID, ADR_Nr, ADR_Sortierung) values (8, 33, 1, 'fremde Adresse')"));
        // Project 5 has billing address 31 and address 32, which the detail list and
        // GibObjektAdressen return as the R and L address.
        db.exec(QStringLiteral("insert into P_Projekt (Mandant_ID, PRO_ID, PRO_Nr, PRO_Bezeichnung, PRO_ADRRechnung, PRO_ADR1) values (7, 5, 'P-5', 'Dach', 31, 32)"));
        // Project 6 uses address 31 for both roles, the case where the detail list shows a single
        // address block.
        db.exec(QStringLiteral("insert into P_Projekt (Mandant_ID, PRO_ID, PRO_Nr, PRO_Bezeichnung, PRO_ADRRechnung, PRO_ADR1) values (7, 6, 'P-6', 'Hof', 31, 31)"));
        db.exec(QStringLiteral("insert into R_KAUFTRAG (Mandant_ID, RKA_ID, RKA_ExtAufNr, RKA_Bezeichnung, RKA_RechnungOrig, RKA_ADR_ID) values (7, 8, 'A-8', 'Auftrag', 32, 0)"));
        db.exec(QStringLiteral("insert into R_KWERKAUFTRAG (Mandant_ID, RKA_ID, RKA_ExtAufNr, RKA_Bezeichnung) values (7, 9, 'W-9', 'Werkauftrag')"));
        // Cost type 300, whose name "Montagearbeit" the detail list shows instead of the number.
        db.exec(QStringLiteral("insert into Z_KOSTENART (Mandant_ID, ZKA_Nr, ZKA_Bezeichnung) values (7, '300', 'Montagearbeit')"));
    }

    // The tenant comes from the GUID: Job is read in PlanningTestDb::Mandant and any other GUID in
    // the other tenant, so only Job and FremderJob give meaningful reads. The name is pasted into
    // the SQL, so callers pass column names only.
    QString spalte(const QString& name, const QString& guid = Job)
    {
        return db.text(QStringLiteral("select %1 from Planung where MPL_GUID = '%2' and Mandant_ID = %3")
                           .arg(name, guid)
                           .arg(guid == Job ? PlanningTestDb::Mandant : PlanningTestDb::FremderMandant));
    }
    // The job's current row, for the readers that take one.
    std::unique_ptr<DbQuery> zeile()
    {
        // A new query is opened on each call, so every reader sees the row as it is after the
        // latest write. The caller owns the returned query.
        auto q = db.dm->GetQueryInstance();
        q->setSql(QStringLiteral("select * from Planung where MPL_GUID = '%1' and Mandant_ID = 7").arg(Job));
        q->open();
        return q;
    }

    PlanningTestDb db;
};

// Planung_AenderungenSpeichern matches column names without regard to case and accepts a
// lower-case GUID. It stores text as given, quote and newline included, and stamps the change user
// and time.
TEST_F(PlanningStoreTest, FieldSettersWriteOnlyTheListedColumnsWithoutMarking)
{
    Tdm& dm = *db.dm;
    EXPECT_TRUE(dm.Planung_AenderungenSpeichern(QStringLiteral("MPL_Betreff"), QStringLiteral("Neu 'x'"), tetText, Job));
    EXPECT_TRUE(dm.Planung_AenderungenSpeichern(QStringLiteral("mpl_text"), QStringLiteral("Zeile 1\nZeile 2"), tetMemo, Job.toLower()));
    EXPECT_EQ(spalte(QStringLiteral("MPL_Betreff")), QStringLiteral("Neu 'x'"));
    EXPECT_EQ(spalte(QStringLiteral("MPL_Text")), QStringLiteral("Zeile 1\nZeile 2"));
    // The stamp is expected as user "abc" at 2026-03-10 09:30, values the test database supplies
    // for every write in this file.
    EXPECT_EQ(spalte(QStringLiteral("MPL_MUTUSER")), QStringLiteral("abc"));
    EXPECT_EQ(spalte(QStringLiteral("MPL_MUTDAT")), QStringLiteral("2026-03-10 09:30:00.000"));

    // Refused: another column, a name that carries SQL, a kind without value, not a GUID,
    // another tenant's job.
    struct Fall {
        QString feld;
        QVariant wert;
        TTextEditTyp typ;
        QString guid;
    };
    // The last case, a word for a tetInteger field, is refused too, so the value must parse for
    // the kind given.
    const Fall faelle[] = {
        {QStringLiteral("MPL_KA"), QStringLiteral("999"), tetText, Job},
        {QStringLiteral("MPL_Betreff = 'x', Owner"), QStringLiteral("1"), tetText, Job},
        {QStringLiteral("MPL_Betreff"), QStringLiteral("x"), tetObjekt, Job},
        {QStringLiteral("MPL_Betreff"), QVariant(), tetText, Job},
        {QStringLiteral("MPL_Betreff"), QStringLiteral("x"), tetText, QStringLiteral("kein GUID")},
        {QStringLiteral("MPL_Betreff"), QStringLiteral("x"), tetText, FremderJob},
        {QStringLiteral("MPL_Betreff"), QStringLiteral("zwölf"), tetInteger, Job},
    };
    for (const Fall& f : faelle)
        EXPECT_FALSE(dm.Planung_AenderungenSpeichern(f.feld, f.wert, f.typ, f.guid)) << f.feld.toStdString();
    // The earlier subject, the still empty cost type and the other tenant's "fremd" show that none
    // of the refused calls wrote anything.
    EXPECT_EQ(spalte(QStringLiteral("MPL_Betreff")), QStringLiteral("Neu 'x'"));
    EXPECT_EQ(spalte(QStringLiteral("MPL_KA")), QString());
    EXPECT_EQ(spalte(QStringLiteral("MPL_Betreff"), FremderJob), QStringLiteral("fremd"));

    // Cost type and order number have their own setters, since MPL_KA is refused by the generic
    // one above. Like that one, they leave Owner at 0.
    EXPECT_TRUE(dm.Planung_SpeichernKostenart(Job, QStringLiteral("300")));
    EXPECT_TRUE(dm.Planung_SpeichernOrderNr(Job, 4));
    EXPECT_EQ(spalte(QStringLiteral("MPL_KA")), QStringLiteral("300"));
    EXPECT_EQ(spalte(QStringLiteral("MPL_OrderNr")), QStringLiteral("4"));
    EXPECT_EQ(spalte(QStringLiteral("Owner")), QStringLiteral("0")) << "the field setters do not mark";

    // Unlike the field setters, SpeichernErledigt sets Owner to 1, marking the row for upload. The
    // other tenant's job is refused and stays unmarked.
    EXPECT_TRUE(dm.Planung_SpeichernErledigt(Job, true));
    EXPECT_EQ(spalte(QStringLiteral("MPL_Erledigt")), QStringLiteral("1"));
    EXPECT_EQ(spalte(QStringLiteral("Owner")), QStringLiteral("1"));
    EXPECT_TRUE(dm.Planung_SpeichernErledigt(Job, false));
    EXPECT_EQ(spalte(QStringLiteral("MPL_Erledigt")), QStringLiteral("0"));
    EXPECT_FALSE(dm.Planung_SpeichernErledigt(FremderJob, true));
    EXPECT_EQ(spalte(QStringLiteral("Owner"), FremderJob), QStringLiteral("0"));
}

TEST_F(PlanningStoreTest, TeamOfAJobMustExist)
{
    Tdm& dm = *db.dm;
    // OhneTeamGUID is accepted even though no team row has it.
    EXPECT_TRUE(dm.Planung_SpeichernTeam(Job, OhneTeamGUID));
    EXPECT_EQ(spalte(QStringLiteral("MPL_MTM_GUID")), OhneTeamGUID);
    // A lower-case GUID is accepted and stored upper case.
    EXPECT_TRUE(dm.Planung_SpeichernTeam(Job, TeamA.toLower()));
    EXPECT_EQ(spalte(QStringLiteral("MPL_MTM_GUID")), TeamA) << "stored upper case";
    // Both refusals leave the column at TeamA, as the last check shows.
    EXPECT_FALSE(dm.Planung_SpeichernTeam(Job, TestGuid::n(99))) << "a team that no longer exists";
    EXPECT_FALSE(dm.Planung_SpeichernTeam(Job, QStringLiteral("Team")));
    EXPECT_EQ(spalte(QStringLiteral("MPL_MTM_GUID")), TeamA);
}

// Each object kind sets exactly one of the four id columns, zeroes the other three and fills the
// matching display text. GibObjektAlsText prefixes "Adr. " or "P. " for addresses and projects
// only when the text is not meant for editing.
TEST_F(PlanningStoreTest, ObjectLinksAndTheirTexts)
{
    Tdm& dm = *db.dm;
    struct Fall {
        QString art;
        int id;
        QString spalte;
        QString anzeige;
        QString alsText;       // not for editing
        QString zumBearbeiten; // for editing
    };
    const Fall faelle[] = {
        {QStringLiteral("A"), 31, QStringLiteral("MPL_ADR_ID"), QStringLiteral("4711 - Muster AG"), QStringLiteral("Adr. 4711 - Muster AG"), QStringLiteral("4711 - Muster AG")},
        {QStringLiteral("B"), 8, QStringLiteral("MPL_RKA_ID_A"), QStringLiteral("A-8 - Auftrag"), QStringLiteral("A-8 - Auftrag"), QStringLiteral("A-8 - Auftrag")},
        {QStringLiteral("Werkauftrag"), 9, QStringLiteral("MPL_RKA_ID_W"), QStringLiteral("W-9 - Werkauftrag"), QStringLiteral("W-9 - Werkauftrag"), QStringLiteral("W-9 - Werkauftrag")},
        {QStringLiteral("P"), 5, QStringLiteral("MPL_PRO"), QStringLiteral("P-5 - Dach"), QStringLiteral("P. P-5 - Dach"), QStringLiteral("P-5 - Dach")},
    };
    // The four id columns checked after each link, so a stale value from the previous pass would
    // show.
    const QStringList ids = {QStringLiteral("MPL_ADR_ID"), QStringLiteral("MPL_RKA_ID_A"), QStringLiteral("MPL_RKA_ID_W"), QStringLiteral("MPL_PRO")};
    for (const Fall& f : faelle) {
        EXPECT_TRUE(dm.Planung_SpeichernObjekt(Job, f.art, f.id)) << f.art.toStdString();
        for (const QString& s : ids)
            EXPECT_EQ(spalte(s), s == f.spalte ? QString::number(f.id) : QStringLiteral("0")) << s.toStdString();
        // Joining the four text columns with '|' gives one string that shows which text is filled.
        const QString texte = db.text(QStringLiteral("select ObjektAdresse || '|' || ObjektAuftrag || '|' || ObjektWerkAuftrag || '|' || ObjektProjekt "
                                                     "from Planung where MPL_GUID = '%1' and Mandant_ID = 7").arg(Job));
        EXPECT_TRUE(texte.split('|').contains(f.anzeige)) << texte.toStdString();
        // For project 5 the text "P-5 - Dach" has 10 characters. Three empty texts plus three
        // separators make 13, so any leftover text from an earlier pass would fail this check.
        EXPECT_EQ(texte.size(), f.anzeige.size() + 3) << "the other three texts are empty";
        EXPECT_EQ(dm.Planung_GibObjektAlsText(*zeile(), false), f.alsText);
        EXPECT_EQ(dm.Planung_GibObjektAlsText(*zeile(), true), f.zumBearbeiten);
    }
    // Unknown object, another tenant's address, an unknown kind: the job keeps its project.
    EXPECT_FALSE(dm.Planung_SpeichernObjekt(Job, QStringLiteral("A"), 999));
    EXPECT_FALSE(dm.Planung_SpeichernObjekt(Job, QStringLiteral("A"), 33));
    EXPECT_FALSE(dm.Planung_SpeichernObjekt(Job, QStringLiteral("X"), 5));
    EXPECT_FALSE(dm.Planung_SpeichernObjekt(Job, QString(), 5));
    // Project 5, from the loop's last pass, is still linked after all four refusals.
    EXPECT_EQ(spalte(QStringLiteral("MPL_PRO")), QStringLiteral("5"));

    // Kind "I" with id 0 clears all four links and reads as "Intern".
    EXPECT_TRUE(dm.Planung_SpeichernObjekt(Job, QStringLiteral("I"), 0));
    for (const QString& s : ids)
        EXPECT_EQ(spalte(s), QStringLiteral("0"));
    EXPECT_EQ(dm.Planung_GibObjektAlsText(*zeile(), false), QStringLiteral("Intern"));

    // Downloaded with every object set: the work order wins, then the order, project, address.
    db.exec(QStringLiteral("update Planung set MPL_ADR_ID = 31, MPL_PRO = 5, MPL_RKA_ID_A = 8, MPL_RKA_ID_W = 9, ObjektAdresse = 'a', "
                           "ObjektProjekt = 'p', ObjektAuftrag = 'b', ObjektWerkAuftrag = 'w' where MPL_GUID = '%1'").arg(Job));
    // The stored text is returned as is, not rebuilt from the ids.
    EXPECT_EQ(dm.Planung_GibObjektAlsText(*zeile(), false), QStringLiteral("w"));
    // Clearing the work order on every row makes the next read fall back to the order's text.
    db.exec(QStringLiteral("update Planung set MPL_RKA_ID_W = 0"));
    EXPECT_EQ(dm.Planung_GibObjektAlsText(*zeile(), false), QStringLiteral("b"));
}

// Traced cases: an address alone gives R 31, L 0. Project 5 gives its billing address 31 and
// address 32. A work order with no local row (77) does not hide a set address, and alone gives 0
// and 0.
TEST_F(PlanningStoreTest, AddressesOfTheObject)
{
    Tdm& dm = *db.dm;
    struct Fall {
        QString setze;
        int rAdr;
        int lAdr;
    };
    const Fall faelle[] = {
        {QStringLiteral("MPL_ADR_ID = 31"), 31, 0},
        {QStringLiteral("MPL_PRO = 5"), 31, 32},
        {QStringLiteral("MPL_ADR_ID = 32, MPL_RKA_ID_A = 8"), 32, 0},
        {QStringLiteral("MPL_ADR_ID = 31, MPL_RKA_ID_W = 77"), 31, 0},   // work order missing locally
        {QStringLiteral("MPL_RKA_ID_W = 77"), 0, 0},
    };
    for (const Fall& f : faelle) {
        // Every pass first zeroes all four links, so only the case's own columns are set.
        db.exec(QStringLiteral("update Planung set MPL_ADR_ID = 0, MPL_PRO = 0, MPL_RKA_ID_A = 0, MPL_RKA_ID_W = 0"));
        db.exec(QStringLiteral("update Planung set %1").arg(f.setze));
        // Starting at -1 shows that the method writes both outputs, even when the result is 0.
        int r = -1, l = -1;
        dm.Planung_GibObjektAdressen(*zeile(), r, l);
        EXPECT_EQ(r, f.rAdr) << f.setze.toStdString();
        EXPECT_EQ(l, f.lAdr) << f.setze.toStdString();
    }
}

TEST_F(PlanningStoreTest, LeaderIsOnePerTeamAndAMemberCanBecomeIt)
{
    Tdm& dm = *db.dm;
    db.person(200, QStringLiteral("Huber Anna"));
    db.person(201, QStringLiteral("Meier Bruno"));
    // 201 is already a member, 202 a plain member, and 203 the current leader through the trailing
    // 1.
    db.member(TeamA, 201);          // already a member
    db.member(TeamA, 202);
    db.member(TeamA, 203, 1);       // the old leader

    // 201 is promoted in place, the old leader's row 203 is deleted and 202 is kept, which leaves
    // two rows. The team takes the leader's name, and the given user is stamped as the changer.
    EXPECT_TRUE(dm.Planung_TeamLeaderEintragen(TeamA, 201, QStringLiteral("xyz")));
    const QString w = QStringLiteral(" from Planung_TeamPersonal where MTP_GUID_Team = '%1' and Mandant_ID = 7").arg(TeamA);
    EXPECT_EQ(db.integer(QStringLiteral("select count(*)") + w), 2) << "old leader gone, members kept";
    EXPECT_EQ(db.integer(QStringLiteral("select MTP_LPE_ID") + w + QStringLiteral(" and MTP_Leader = 1")), 201);
    EXPECT_EQ(db.text(QStringLiteral("select MTP_MUTUSER") + w + QStringLiteral(" and MTP_LPE_ID = 201")), QStringLiteral("xyz"));
    EXPECT_EQ(dm.Planung_TeamGibLeaderLPE(TeamA), 201);
    EXPECT_EQ(db.text(QStringLiteral("select MTM_Bezeichnung from Planung_Team where MTM_GUID = '%1'").arg(TeamA)), QStringLiteral("Meier Bruno"));

    // A new leader row, the former leader leaves the team.
    EXPECT_TRUE(dm.Planung_TeamLeaderEintragen(TeamA, 200, QStringLiteral("xyz")));
    EXPECT_EQ(dm.Planung_TeamGibLeaderLPE(TeamA), 200);
    EXPECT_EQ(db.integer(QStringLiteral("select count(*)") + w), 2);
    EXPECT_EQ(db.integer(QStringLiteral("select Owner") + w + QStringLiteral(" and MTP_LPE_ID = 200")), 0);
    EXPECT_EQ(db.text(QStringLiteral("select MTP_ERFUSER") + w + QStringLiteral(" and MTP_LPE_ID = 200")), QStringLiteral("xyz"));

    // A person missing from the persons: the team is called "Team".
    EXPECT_TRUE(dm.Planung_TeamLeaderEintragen(TeamA, 999, QStringLiteral("xyz")));
    EXPECT_EQ(db.text(QStringLiteral("select MTM_Bezeichnung from Planung_Team where MTM_GUID = '%1'").arg(TeamA)), QStringLiteral("Team"));
    // The person search name falls back to "Team" for an unknown person, the same text the team
    // got above.
    EXPECT_EQ(dm.Planung_GibPersonalSuchBez(999), QStringLiteral("Team"));

    // A team that no longer exists, or a user below level 3: nothing is written.
    EXPECT_FALSE(dm.Planung_TeamLeaderEintragen(TestGuid::n(98), 200, QStringLiteral("xyz")));
    EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung_TeamPersonal where MTP_GUID_Team = '%1'").arg(TestGuid::n(98))), 0);
    db.setPlanungLevel(PlanningTestDb::UserLPE, 2);
    EXPECT_FALSE(dm.Planung_TeamLeaderEintragen(TeamA, 200, QStringLiteral("xyz")));
    // The refused call under level 2 leaves 999 as leader. An unknown team reads leader 0.
    EXPECT_EQ(dm.Planung_TeamGibLeaderLPE(TeamA), 999);
    EXPECT_EQ(dm.Planung_TeamGibLeaderLPE(TestGuid::n(98)), 0);
}

TEST_F(PlanningStoreTest, TeamAdministration)
{
    Tdm& dm = *db.dm;
    // A new team gets a fresh GUID, the name "Team", colour 0, Owner 0 and the given user and
    // current time as stamps.
    const QString neu = dm.Planung_TeamNeu(QStringLiteral("xyz"));
    EXPECT_TRUE(Guid::isGuidText(neu));
    const QString w = QStringLiteral(" from Planung_Team where MTM_GUID = '%1' and Mandant_ID = 7").arg(neu);
    EXPECT_EQ(db.text(QStringLiteral("select MTM_Bezeichnung") + w), QStringLiteral("Team"));
    EXPECT_EQ(db.integer(QStringLiteral("select MTM_Farbe") + w), 0);
    EXPECT_EQ(db.integer(QStringLiteral("select Owner") + w), 0);
    EXPECT_EQ(db.text(QStringLiteral("select MTM_ERFUSER") + w), QStringLiteral("xyz"));
    EXPECT_EQ(db.text(QStringLiteral("select MTM_MUTDAT") + w), QStringLiteral("2026-03-10 09:30:00.000"));

    EXPECT_TRUE(dm.Planung_TeamFarbeSpeichern(neu, 0xFFC08040u));
    // 0xFFC08040 has its top bit set, so a signed round trip would change it.
    EXPECT_EQ(dm.Planung_TeamGibFarbe(neu), 0xFFC08040u) << "the full unsigned ARGB value survives";
    EXPECT_EQ(dm.Planung_TeamGibFarbe(TestGuid::n(97)), 0u);
    EXPECT_FALSE(dm.Planung_TeamFarbeSpeichern(TestGuid::n(97), 1));
    // Two teams: the seeded TeamA and the one just created.
    EXPECT_EQ(dm.Planung_GibAnzahlTeams(), 2);

    // A team with the same GUID in the other tenant, and member rows in both tenants, show that
    // marking only touches tenant 7.
    db.team(TeamA, QStringLiteral("fremd"), 0, PlanningTestDb::FremderMandant);
    db.member(TeamA, 1, 1);
    db.member(TeamA, 1, 1, PlanningTestDb::FremderMandant);
    dm.Planung_TeamUndPersonalZumHochladenMarkieren();
    // Owner = 1 is counted over the whole table: both own teams are marked and the other tenant's
    // team is not.
    EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung_Team where Owner = 1")), 2);
    EXPECT_EQ(db.integer(QStringLiteral("select Owner from Planung_Team where Mandant_ID = 8")), 0);
    EXPECT_EQ(db.integer(QStringLiteral("select Owner from Planung_TeamPersonal where Mandant_ID = 7")), 1);
    EXPECT_EQ(db.integer(QStringLiteral("select Owner from Planung_TeamPersonal where Mandant_ID = 8")), 0);

    // The team list here names its colour box "BackGround", while the detail list below uses
    // "Background". Each lookup uses the spelling of its own list.
    TListViewData lv;
    lv.Width = 401;
    dm.Planung_FuelleListViewTeams(lv);
    ASSERT_EQ(lv.Rows.size(), 2u);
    // Rows come in the order Alpha, then the new team, each with a box in its team's colour.
    EXPECT_EQ(lv.Rows[0].text(QStringLiteral("TeamText")), QStringLiteral("Alpha"));
    EXPECT_EQ(lv.Rows[0].text(QStringLiteral("guid")), TeamA);
    EXPECT_EQ(lv.Rows[0].Height, 60);
    const TListViewObject* bild = lv.Rows[0].findObject(QStringLiteral("BackGround"));
    ASSERT_NE(bild, nullptr);
    EXPECT_EQ(bild->Rect, QRect(200, 5, 165, 50));
    EXPECT_EQ(bild->BitmapColor, 0xFF204060u);
    EXPECT_EQ(lv.Rows[1].findObject(QStringLiteral("BackGround"))->BitmapColor, 0xFFC08040u);

    // Below level 3 the team tables stay as they are.
    db.setPlanungLevel(PlanningTestDb::UserLPE, 2);
    db.exec(QStringLiteral("update Planung_Team set Owner = 0"));
    dm.Planung_TeamNeu(QStringLiteral("xyz"));
    EXPECT_FALSE(dm.Planung_TeamFarbeSpeichern(neu, 1));
    dm.Planung_TeamUndPersonalZumHochladenMarkieren();
    EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung_Team where Mandant_ID = 7")), 2);
    EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung_Team where Owner = 1")), 0);
}

// Caption, value, field and kind of each detail row.
std::vector<std::tuple<QString, QString, QString, int>> zeilen(const TListViewData& lv)
{
    // Tag holds the edit kind, for example tetTeam, or -1 for the address rows, which cannot be
    // edited.
    std::vector<std::tuple<QString, QString, QString, int>> r;
    for (const TListViewRow& row : lv.Rows)
        r.emplace_back(row.text(QStringLiteral("Bezeichnung")), row.text(QStringLiteral("Wert")), row.text(QStringLiteral("Feld")), row.Tag);
    return r;
}

// The rows come in order: team, object, R address with its phones indented, L address with its
// phones, cost type name, description. Markup in the description is kept as raw text.
TEST_F(PlanningStoreTest, DetailListOfAJobWithAddressesAndTelephones)
{
    Tdm& dm = *db.dm;
    db.exec(QStringLiteral("update Planung set MPL_PRO = 5, ObjektProjekt = 'P-5 - Dach', MPL_KA = '300', MPL_Text = 'Ziegel <b>prüfen</b>' "
                           "where MPL_GUID = '%1'").arg(Job));
    TListViewData lv;
    lv.Width = 600;
    dm.Planung_FuelleListviewDetailanzeige(lv, Job, false);
    using Z = std::tuple<QString, QString, QString, int>;
    const std::vector<Z> erwartet = {
        Z{QStringLiteral("Mitarbeiter / Team:"), QStringLiteral("Alpha"), QStringLiteral("Team"), tetTeam},
        Z{QStringLiteral("Objekt:"), QStringLiteral("P. P-5 - Dach"), QStringLiteral("Objekt"), tetObjekt},
        Z{QStringLiteral("  Adresse R:"), QStringLiteral("Muster AG"), QString(), -1},
        Z{QStringLiteral("    Telefon 1:"), QStringLiteral("044 123 45 67"), QStringLiteral("TelNummer"), tetTelefon},
        Z{QStringLiteral("    "), QStringLiteral("079 000 00 00"), QStringLiteral("TelNummer"), tetTelefon},
        Z{QStringLiteral("  Adresse L:"), QStringLiteral("Baustelle Nord"), QString(), -1},
        Z{QStringLiteral("    Telefon 2:"), QStringLiteral("01 22"), QStringLiteral("TelNummer"), tetTelefon},
        Z{QStringLiteral("Kategorie/Kostenart:"), QStringLiteral("Montagearbeit"), QStringLiteral("Kostenart"), tetKostenArt},
        Z{QStringLiteral("Beschreibung:"), QStringLiteral("Ziegel <b>prüfen</b>"), QStringLiteral("MPL_Text"), tetMemo},
    };
    EXPECT_EQ(zeilen(lv), erwartet);

    // Layout: the team's colour box and contrast colour, positions and the measured heights.
    const TListViewRow& team = lv.Rows[0];
    EXPECT_EQ(team.findObject(QStringLiteral("Wert"))->TextColor, 0xFFFFFFFFu);
    EXPECT_EQ(team.findObject(QStringLiteral("Background"))->Rect, QRect(198, 5, 365, 38));
    EXPECT_EQ(team.findObject(QStringLiteral("Background"))->BitmapColor, 0xFF204060u);
    EXPECT_FALSE(team.findObject(QStringLiteral("Feld"))->Visible);
    const TListViewObject* wert = lv.Rows[1].findObject(QStringLiteral("Wert"));
    EXPECT_EQ(wert->Rect.topLeft(), QPoint(200, 10));
    EXPECT_EQ(wert->Rect.width(), 375);
    EXPECT_EQ(lv.Rows[1].findObject(QStringLiteral("Bezeichnung"))->Rect.topLeft(), QPoint(5, 10));
    // A row is at least 44 high, otherwise the value's top of 10 plus its height plus 5. A value
    // 20 high gives 35, so such a row stays at 44.
    for (const TListViewRow& row : lv.Rows)
        EXPECT_EQ(row.Height, std::max(44, 10 + row.findObject(QStringLiteral("Wert"))->Rect.height() + 5));

    // A long description wraps and makes its row higher than the others.
    QString lang;
    // Forty words such as "Wort0 " are far wider than the 375-pixel value column, so the text must
    // wrap.
    for (int i = 0; i < 40; ++i)
        lang += QStringLiteral("Wort%1 ").arg(i);
    dm.Planung_AenderungenSpeichern(QStringLiteral("MPL_Text"), lang, tetMemo, Job);
    dm.Planung_FuelleListviewDetailanzeige(lv, Job, false);
    // One line of a 13-pixel font is measured here. The wrapped description must be taller than
    // two such lines, and its row taller than the 44 minimum.
    QFont f;
    f.setPixelSize(13);
    const int eineZeile = qRound(QFontMetricsF(f).height());
    EXPECT_GT(lv.Rows.back().findObject(QStringLiteral("Wert"))->Rect.height(), 2 * eineZeile);
    EXPECT_GT(lv.Rows.back().Height, 44);
}

TEST_F(PlanningStoreTest, DetailListEdgeCases)
{
    Tdm& dm = *db.dm;
    TListViewData lv;
    lv.Width = 600;
    using Z = std::tuple<QString, QString, QString, int>;

    // No team, a project whose two addresses are one, no cost type.
    db.exec(QStringLiteral("update Planung set MPL_MTM_GUID = '%1', MPL_PRO = 6, ObjektProjekt = 'P-6 - Hof' where MPL_GUID = '%2'").arg(OhneTeamGUID, Job));
    dm.Planung_FuelleListviewDetailanzeige(lv, Job, false);
    auto z = zeilen(lv);
    // Seven rows: team, object, Adresse R, its two phone rows, cost type and description. The cost
    // type and description rows stay even when empty.
    ASSERT_EQ(z.size(), 7u);
    EXPECT_EQ(z[0], (Z{QStringLiteral("Mitarbeiter / Team:"), QStringLiteral("Kein Team ausgewählt"), QStringLiteral("Team"), tetTeam}));
    // Without a team there is no colour box, only the text "Kein Team ausgewählt".
    EXPECT_EQ(lv.Rows[0].findObject(QStringLiteral("Background")), nullptr);
    EXPECT_EQ(std::get<0>(z[2]), QStringLiteral("  Adresse R:"));
    EXPECT_EQ(std::get<0>(z[5]), QStringLiteral("Kategorie/Kostenart:"));
    EXPECT_EQ(std::get<1>(z[5]), QString());
    EXPECT_EQ(z[6], (Z{QStringLiteral("Beschreibung:"), QString(), QStringLiteral("MPL_Text"), tetMemo}));

    // Not found, not a GUID, another tenant's job: an empty list.
    for (const QString& g : {TestGuid::n(96), QStringLiteral("x"), FremderJob}) {
        // lv still holds the rows of the previous fill, so an empty list shows that each failing
        // lookup clears it.
        dm.Planung_FuelleListviewDetailanzeige(lv, g, false);
        EXPECT_TRUE(lv.Rows.empty()) << g.toStdString();
    }
}

} // namespace
