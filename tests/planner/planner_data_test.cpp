/*
 * Tests TdmPlanner against a PlanningTestDb holding three teams. LadeResourcen turns the teams
 * into positions, and LadeDaten turns Planung rows into planner items with text, hint, colour,
 * position and edit rights; the person, the planning level and the team filter decide which rows
 * come through. Further tests follow a job through creation, new times and deletion by its
 * gesperrt, Owner and geloescht columns, and check that bad keys and other tenants' rows are never
 * written. The last tests cover open past jobs, active teams and permitted teams. gtest builds a
 * new fixture for each test, so each starts from the same teams and members.
 */
#include "planner/TdmPlanner.h"
#include "support/PlanningTestDb.h"

#include "platform/core/Guid.h"

#include <gtest/gtest.h>

namespace {

const QString TeamA = TestGuid::n(1);   // "Alpha", members 100 (the user) and 101
const QString TeamB = TestGuid::n(2);   // "Beta", member 102
const QString TeamC = TestGuid::n(3);   // "Gamma", another tenant's key as well
const QString Geloescht = TestGuid::n(9);

// Builds the teams and members every test starts from. The planner works on db.dm, so db has to be
// declared before planner: members are built in declaration order.
class PlannerTest : public ::testing::Test {
protected:
    PlannerTest() : planner(*db.dm)
    {
        db.team(TeamA, QStringLiteral("Alpha"), 0xFF102030u);
        db.team(TeamB, QStringLiteral("Beta"));
        db.team(TeamC, QStringLiteral("Gamma"), 0xFFFFFFFFu);
        db.member(TeamA, 100, 1);
        db.member(TeamA, 101);
        db.member(TeamB, 102, 1);
        // Items without a usable team or colour take this colour, and their font colour follows
        // from how light it is.
        model.DefaultItemColor = 0xFFFFFF00u; // light: black text
    }

    // Turns a day of March 2026 into a TDateTime at midnight; tag(2).addDays(8.0 / 24) is 2 March
    // 08:00.
    TDateTime tag(int d) const { return TDateTime::fromDate(QDate(2026, 3, d)); }
    // Loads all of March into model. lpe is the person, level the planning level, filter a list of
    // quoted team keys, and ohneTexte leaves out the title, text and hint.
    void lade(int lpe = 0, int level = 3, const QString& filter = QString(), bool ohneTexte = false)
    {
        planner.LadeDaten(tag(1), tag(31), model, lpe, level, filter, ohneTexte);
    }
    // When the key is missing, the failure is recorded and a shared empty item is returned, so the
    // test goes on instead of dereferencing null.
    const TPlannerItem& item(const QString& guid)
    {
        const TPlannerItem* i = model.findItem(guid);
        EXPECT_NE(i, nullptr) << guid.toStdString();
        static TPlannerItem leer;
        return i ? *i : leer;
    }
    // Reads gesperrt, Owner and geloescht of one job, in that order.
    std::tuple<int, int, int> marker(const QString& guid)
    {
        const QString w = QStringLiteral(" from Planung where MPL_GUID = '%1'").arg(guid);
        return {db.integer(QStringLiteral("select gesperrt") + w), db.integer(QStringLiteral("select Owner") + w),
                db.integer(QStringLiteral("select geloescht") + w)};
    }

    PlanningTestDb db;
    TdmPlanner planner;
    TPlannerModel model;
};

TEST_F(PlannerTest, ItemTextHintColourAndPosition)
{
    // pmDayPeriod is a team mode, so items get their positions from what LadeResourcen loads.
    model.Mode = TPlannerMode::pmDayPeriod;
    planner.LadeResourcen(model, QString());
    // One position for jobs without a team, plus the three teams sorted by name.
    ASSERT_EQ(model.Positions.size(), 4u);
    EXPECT_EQ(model.Positions[0].DBKey, OhneTeamGUID);
    EXPECT_EQ(model.Positions[0].Text, QStringLiteral("ohne"));
    EXPECT_EQ(model.Positions[1].Text, QStringLiteral("Alpha"));
    EXPECT_EQ(model.Positions[3].Text, QStringLiteral("Gamma"));

    // The title has spaces around it, the address and the project are both set, and the text holds
    // markup characters.
    db.job(TestGuid::n(11), QDate(2026, 3, 2), TeamA, QStringLiteral(" Montage "),
           QStringLiteral("ObjektAdresse = 'Adr 1', ObjektProjekt = 'Proj 7', MPL_Text = 'Dach <prüfen> & Co', MPL_Erledigt = 1"));
    // The colour text has spaces around the number.
    db.job(TestGuid::n(12), QDate(2026, 3, 3), TeamB, QString(), QStringLiteral("MPL_Text = 'nur Text', MPL_TER_Backcolor = ' 255 '"));
    db.job(TestGuid::n(13), QDate(2026, 3, 4), QString(), QString(), QStringLiteral("MPL_TER_Backcolor = '0'"));
    db.job(TestGuid::n(14), QDate(2026, 3, 5), TestGuid::n(77), QStringLiteral("Weg"), QStringLiteral("MPL_TER_Backcolor = 'rot'"));
    // A job whose team key is OhneTeamGUID itself.
    db.job(TestGuid::n(15), QDate(2026, 3, 6), OhneTeamGUID, QStringLiteral("Ohne"));
    lade();

    ASSERT_EQ(model.Items.size(), 5u);
    const TPlannerItem& a = item(TestGuid::n(11));
    EXPECT_EQ(a.Title, QStringLiteral(" Montage "));
    // The stored title keeps its spaces; ShowTitle is off, and the trimmed title stands in bold at
    // the head of Text instead.
    EXPECT_FALSE(a.ShowTitle);
    // Server texts are escaped; the last non-empty object text wins.
    EXPECT_EQ(a.Text, QStringLiteral("<b>Montage</b><br>Proj 7<br>Dach &lt;prüfen&gt; &amp; Co"));
    // The hint has the same parts as the text, joined by newlines, without markup or escaping.
    EXPECT_EQ(a.Hint, QStringLiteral("Montage\nProj 7\nDach <prüfen> & Co"));
    // Position 1 is Alpha; MPL_Erledigt = 1 gives Tag 1.
    EXPECT_EQ(a.Resource, 1);
    EXPECT_EQ(a.Tag, 1);
    // Alpha's dark colour makes both font colours white.
    EXPECT_EQ(a.Color, 0xFF102030u);
    EXPECT_EQ(a.FontColor, 0xFFFFFFFFu);
    EXPECT_EQ(a.TitleFontColor, 0xFFFFFFFFu);
    EXPECT_EQ(a.StartTime.toDbText(), QStringLiteral("2026-03-02 08:00:00.000"));
    EXPECT_EQ(a.EndTime.toDbText(), QStringLiteral("2026-03-02 12:00:00.000"));
    EXPECT_TRUE(a.Movable && a.Sizeable && a.Deletable);

    const TPlannerItem& b = item(TestGuid::n(12));
    EXPECT_EQ(b.Text, QStringLiteral("nur Text"));
    EXPECT_EQ(b.Resource, 2);
    EXPECT_EQ(b.Color, 0xFFFF0000u) << "the other software's red (lowest byte) becomes ARGB red";
    // Tag 0 means not done.
    EXPECT_EQ(b.Tag, 0);

    const TPlannerItem& c = item(TestGuid::n(13));
    // A job with no text parts gets an empty text, not an empty line.
    EXPECT_EQ(c.Text, QString());
    // Without a team the job goes to position 0. A colour of 0 counts as none, so the light
    // default colour gives black text.
    EXPECT_EQ(c.Resource, 0);
    EXPECT_EQ(c.Color, model.DefaultItemColor);
    EXPECT_EQ(c.FontColor, 0xFF000000u);

    // A team that is not among the positions and a colour text that is no number.
    const TPlannerItem& d = item(TestGuid::n(14));
    // Neither the unknown team nor the colour text can be used, so the job gets position 0 and the
    // default colour.
    EXPECT_EQ(d.Resource, 0);
    EXPECT_EQ(d.Color, model.DefaultItemColor);
    EXPECT_EQ(item(TestGuid::n(15)).Resource, 0);

    // Jobs without team come last, after the teams by name.
    EXPECT_EQ(model.Items[0].DBKey, TestGuid::n(11));
    EXPECT_EQ(model.Items[1].DBKey, TestGuid::n(12));
}

TEST_F(PlannerTest, ModesLevelsAndTextsOff)
{
    db.job(TestGuid::n(11), QDate(2026, 3, 2), TeamB, QStringLiteral("Montage"));
    // pmMultiDay has no team positions. At level 1 the person filter applies.
    model.Mode = TPlannerMode::pmMultiDay;
    planner.LadeResourcen(model, QString());
    lade(100, 1, QString(), true);
    EXPECT_TRUE(model.Items.empty()) << "person 100 is no member of Beta";
    lade(102, 1, QString(), true);
    ASSERT_EQ(model.Items.size(), 1u);
    const TPlannerItem& i = model.Items[0];
    // With ohneTexte set, all three texts stay empty.
    EXPECT_TRUE(i.Title.isEmpty() && i.Text.isEmpty() && i.Hint.isEmpty());
    EXPECT_EQ(i.Resource, 0) << "no position outside the team modes";
    // At level 1 the job cannot be moved, resized or deleted.
    EXPECT_FALSE(i.Movable || i.Sizeable || i.Deletable);
    // With person 0 no person filter applies at any level, so the job is loaded each time; only
    // levels 2 and 3 make it movable.
    for (int level : {0, 1, 2, 3}) {
        lade(0, level);
        ASSERT_EQ(model.Items.size(), 1u);
        EXPECT_EQ(model.Items[0].Movable, level >= 2) << level;
    }
    // pmMultiResDay is a team mode: Beta is position 2.
    model.Mode = TPlannerMode::pmMultiResDay;
    lade();
    EXPECT_EQ(model.Items[0].Resource, 2);
    EXPECT_TRUE(model.Items[0].Hint.isEmpty()) << "the hint belongs to the horizontal modes";
}

TEST_F(PlannerTest, PersonFilterAtEachPlanningLevel)
{
    db.job(TestGuid::n(11), QDate(2026, 3, 2), TeamA, QStringLiteral("A"));
    db.job(TestGuid::n(12), QDate(2026, 3, 2), TeamB, QStringLiteral("B"));
    db.job(TestGuid::n(13), QDate(2026, 3, 2), QString(), QStringLiteral("ohne"));
    // The job belongs to another tenant.
    db.job(TestGuid::n(14), QDate(2026, 3, 2), TeamA, QStringLiteral("fremd"), QString(), PlanningTestDb::FremderMandant);
    db.job(TestGuid::n(15), QDate(2026, 3, 2), TeamA, QStringLiteral("weg"), QStringLiteral("geloescht = 1"));
    // April lies outside the March window that lade loads.
    db.job(TestGuid::n(16), QDate(2026, 4, 2), TeamA, QStringLiteral("später"));
    // The window filters by the user's own person below level 3 and not at level 3.
    struct Fall {
        int level;
        int lpe;
        std::vector<QString> erwartet;
    };
    // Each case lists the keys expected, in order. Jobs 14, 15 and 16 never appear: another
    // tenant, deleted, and outside March. At level 3 the person is ignored and the job without a
    // team shows too; person 999 is in no team and sees nothing.
    const Fall faelle[] = {
        {1, 100, {TestGuid::n(11)}},
        {2, 100, {TestGuid::n(11)}},
        {2, 102, {TestGuid::n(12)}},
        {3, 0, {TestGuid::n(11), TestGuid::n(12), TestGuid::n(13)}},
        {1, 999, {}},
    };
    for (const Fall& f : faelle) {
        lade(f.lpe, f.level);
        std::vector<QString> keys;
        for (const TPlannerItem& i : model.Items)
            keys.push_back(i.DBKey);
        EXPECT_EQ(keys, f.erwartet) << "level " << f.level << " person " << f.lpe;
    }
    // Team filter: only the listed teams, bound as values.
    lade(0, 3, QStringLiteral("'%1'").arg(TeamB));
    ASSERT_EQ(model.Items.size(), 1u);
    EXPECT_EQ(model.Items[0].DBKey, TestGuid::n(12));
    // The second value holds a doubled quote and comment text. Taken as a plain value it matches
    // no team key, and OhneTeamGUID does not select job 13, whose team key is empty.
    lade(0, 3, QStringLiteral("'%1','x'') or 1=1 --'").arg(OhneTeamGUID));
    EXPECT_TRUE(model.Items.empty()) << "a job with no team row is not OhneTeamGUID's";
}

TEST_F(PlannerTest, MarkersThroughNewStoreMoveResizeAndDelete)
{
    model.Mode = TPlannerMode::pmDayPeriod;
    planner.LadeResourcen(model, QString());
    // A new job from 08:00 to 09:00 on 2 March, created by user "xyz".
    const QString neu = planner.Planung_NeuerEintrag(tag(2).addDays(8.0 / 24), tag(2).addDays(9.0 / 24), QStringLiteral("xyz"));
    EXPECT_TRUE(Guid::isGuidText(neu));
    // New keys are GUID text in upper case.
    EXPECT_EQ(neu, neu.toUpper());
    // A new job is gesperrt until its panel closes, and Owner is 0, so nothing of it waits for
    // upload yet.
    EXPECT_EQ(marker(neu), std::make_tuple(1, 0, 0));
    const QString w = QStringLiteral(" from Planung where MPL_GUID = '%1'").arg(neu);
    EXPECT_EQ(db.text(QStringLiteral("select MPL_Betreff") + w), QStringLiteral("NEU"));
    // MPL_Datum is the start's day at midnight.
    EXPECT_EQ(db.text(QStringLiteral("select MPL_Datum") + w), QStringLiteral("2026-03-02 00:00:00.000"));
    EXPECT_EQ(db.text(QStringLiteral("select MPL_ERFUSER") + w), QStringLiteral("xyz"));
    // MPL_ERFDAT is not the job's day: it reads 10 March 09:30 for a job on 2 March.
    EXPECT_EQ(db.text(QStringLiteral("select MPL_ERFDAT") + w), QStringLiteral("2026-03-10 09:30:00.000"));
    // A new job's team key stays empty until a team is stored.
    EXPECT_EQ(db.text(QStringLiteral("select MPL_MTM_GUID") + w), QStringLiteral(""));
    EXPECT_TRUE(db.dm->Planung_SpeichernTeam(neu, TeamA));
    EXPECT_EQ(marker(neu), std::make_tuple(1, 0, 0)) << "the field setters do not mark";

    // The editing panel closes: times stored, team kept, released and marked.
    lade();
    TPlannerItem it = item(neu);
    // Moving the job to 3 March, 10:00 to 11:00, clears gesperrt, sets Owner and moves MPL_Datum
    // to the new day; the team stored before stays.
    EXPECT_TRUE(planner.SpeichereNeueZeiten(tag(3).addDays(10.0 / 24), tag(3).addDays(11.0 / 24), it, model, false));
    EXPECT_EQ(marker(neu), std::make_tuple(0, 1, 0));
    EXPECT_EQ(db.text(QStringLiteral("select MPL_Datum") + w), QStringLiteral("2026-03-03 00:00:00.000"));
    EXPECT_EQ(db.text(QStringLiteral("select MPL_MTM_GUID") + w), TeamA);
    // MPL_MUTUSER is "abc", not the creator "xyz".
    EXPECT_EQ(db.text(QStringLiteral("select MPL_MUTUSER") + w), QStringLiteral("abc"));

    // Moved to Beta's column, then resized in a mode without team columns.
    db.exec(QStringLiteral("update Planung set Owner = 0"));
    // In pmDayPeriod, position 2 is Beta.
    it.Resource = 2;
    EXPECT_TRUE(planner.SpeichereNeueZeiten(tag(4).addDays(10.0 / 24), tag(4).addDays(12.0 / 24), it, model, true));
    EXPECT_EQ(db.text(QStringLiteral("select MPL_MTM_GUID") + w), TeamB);
    EXPECT_EQ(db.text(QStringLiteral("select MPL_bis") + w), QStringLiteral("2026-03-04 12:00:00.000"));
    EXPECT_EQ(marker(neu), std::make_tuple(0, 1, 0));
    // An index past the four positions falls back to no team.
    it.Resource = 42;
    EXPECT_TRUE(planner.SpeichereNeueZeiten(tag(4).addDays(10.0 / 24), tag(4).addDays(13.0 / 24), it, model, true));
    EXPECT_EQ(db.text(QStringLiteral("select MPL_MTM_GUID") + w), OhneTeamGUID) << "no position with that index";
    // The mode is changed on a copy, so model keeps pmDayPeriod.
    TPlannerModel mehrtaegig = model;
    mehrtaegig.Mode = TPlannerMode::pmMultiDay;
    it.Resource = 1;
    EXPECT_TRUE(planner.SpeichereNeueZeiten(tag(4).addDays(10.0 / 24), tag(4).addDays(14.0 / 24), it, mehrtaegig, true));
    EXPECT_EQ(db.text(QStringLiteral("select MPL_MTM_GUID") + w), OhneTeamGUID) << "pmMultiDay never changes the team";

    // Deleted: marked, kept until the synchronisation, and left out of every list.
    EXPECT_TRUE(planner.LoescheEintrag(neu));
    EXPECT_EQ(marker(neu), std::make_tuple(0, 1, 1));
    lade();
    EXPECT_EQ(model.findItem(neu), nullptr);
    // VerwerfeNeuenEintrag refuses a job that is no longer gesperrt.
    EXPECT_FALSE(planner.VerwerfeNeuenEintrag(neu)) << "a stored job is not discarded";
}

TEST_F(PlannerTest, BadInputWritesNothing)
{
    // A job of another tenant.
    db.job(TestGuid::n(11), QDate(2026, 3, 2), TeamA, QStringLiteral("fremd"), QString(), PlanningTestDb::FremderMandant);
    TPlannerItem it;
    it.DBKey = TestGuid::n(11);
    EXPECT_FALSE(planner.SpeichereNeueZeiten(tag(5), tag(6), it, model, false)) << "another tenant's job";
    EXPECT_FALSE(planner.LoescheEintrag(TestGuid::n(11)));
    EXPECT_EQ(marker(TestGuid::n(11)), std::make_tuple(0, 0, 0));
    // An empty key, text that is no GUID, quote-and-comment text and braces around no GUID: none
    // of them may reach the database.
    for (const QString& kein : {QString(), QStringLiteral("abc"), QStringLiteral("' or 1=1 --"), QStringLiteral("{1234}")}) {
        it.DBKey = kein;
        EXPECT_FALSE(planner.SpeichereNeueZeiten(tag(5), tag(6), it, model, false));
        EXPECT_FALSE(planner.LoescheEintrag(kein));
        EXPECT_FALSE(planner.TeamLoeschen(kein));
        EXPECT_FALSE(planner.AktiveTeamsToogleTeam(kein, true));
    }
    // Nothing was written: there is no active team row and there are still three teams.
    EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung_AktiveTeams")), 0);
    EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung_Team")), 3);
}

TEST_F(PlannerTest, DiscardedNewJobIsRemoved)
{
    // A one-hour job at midnight on 2 March.
    const QString neu = planner.Planung_NeuerEintrag(tag(2), tag(2).addDays(1.0 / 24), QStringLiteral("abc"));
    EXPECT_TRUE(planner.VerwerfeNeuenEintrag(neu));
    // Discarding deletes the row outright instead of marking it geloescht.
    EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung where MPL_GUID = '%1'").arg(neu)), 0);
}

TEST_F(PlannerTest, TeamDeletionNeedsLevelThreeAndKeepsToTheTenant)
{
    // The same team key under another tenant, with person 100 as its member there.
    db.team(TeamA, QStringLiteral("Alpha fremd"), 0, PlanningTestDb::FremderMandant);
    db.member(TeamA, 100, 1, PlanningTestDb::FremderMandant);
    // At level 2 team deletion is refused, and both team rows stay.
    db.setPlanungLevel(PlanningTestDb::UserLPE, 2);
    EXPECT_FALSE(planner.TeamLoeschen(TeamA));
    EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung_Team where MTM_GUID = '%1'").arg(TeamA)), 2);

    db.setPlanungLevel(PlanningTestDb::UserLPE, 3);
    // At level 3, person 101 leaves Alpha in tenant 7, so only person 100 remains there.
    EXPECT_TRUE(planner.TeamLoeschePersonal(TeamA, 101));
    EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung_TeamPersonal where Mandant_ID = 7 and MTP_GUID_Team = '%1'").arg(TeamA)), 1);
    EXPECT_TRUE(planner.TeamLoeschen(TeamA));
    // Only this tenant's Alpha row goes; the other tenant's row stays.
    EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung_Team where MTM_GUID = '%1'").arg(TeamA)), 1);
    EXPECT_EQ(db.integer(QStringLiteral("select Mandant_ID from Planung_Team where MTM_GUID = '%1'").arg(TeamA)), PlanningTestDb::FremderMandant);
    // The one member left is the other tenant's; person 100 of tenant 7 went with the team.
    EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung_TeamPersonal where MTP_GUID_Team = '%1'").arg(TeamA)), 1);
    // Beta's member is untouched.
    EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung_TeamPersonal where MTP_GUID_Team = '%1'").arg(TeamB)), 1);
}

TEST_F(PlannerTest, PastOpenJobsAndOwnTeam)
{
    // With no jobs, the count is 0 and the date is the zero TDateTime.
    EXPECT_EQ(planner.VergangenheitOffeneTermineAnzahl(tag(10), 0), 0);
    EXPECT_EQ(planner.VergangenheitOffeneTermineDatum(tag(10), 0).value(), 0.0);
    db.job(TestGuid::n(11), QDate(2026, 3, 2), TeamA, QStringLiteral("offen"));
    db.job(TestGuid::n(12), QDate(2026, 3, 5), TeamB, QStringLiteral("offen B"));
    // Done and deleted jobs do not count.
    db.job(TestGuid::n(13), QDate(2026, 3, 6), TeamA, QStringLiteral("erledigt"), QStringLiteral("MPL_Erledigt = 1"));
    db.job(TestGuid::n(14), QDate(2026, 3, 7), TeamA, QStringLiteral("gelöscht"), QStringLiteral("geloescht = 1"));
    // A job on today's date is not past, although its 08:00 to 12:00 ended before jetzt at 15:00.
    db.job(TestGuid::n(15), QDate(2026, 3, 10), TeamA, QStringLiteral("heute"));
    const TDateTime jetzt = tag(10).addDays(15.0 / 24);
    EXPECT_EQ(planner.VergangenheitOffeneTermineAnzahl(jetzt, 0), 2) << "Alpha's two members count the job once";
    EXPECT_EQ(planner.VergangenheitOffeneTermineAnzahl(jetzt, 100), 1);
    // The date is the latest open past start: 5 March for everyone, and 2 March for person 100,
    // who only sees Alpha's job.
    EXPECT_EQ(planner.VergangenheitOffeneTermineDatum(jetzt, 0).toDbText(), QStringLiteral("2026-03-05 08:00:00.000"));
    EXPECT_EQ(planner.VergangenheitOffeneTermineDatum(jetzt, 100).toDbText(), QStringLiteral("2026-03-02 08:00:00.000"));

    // Person 102 is in Beta; a person in no team gets OhneTeamGUID.
    EXPECT_EQ(planner.PlanungGibTeamGUID(102), TeamB);
    EXPECT_EQ(planner.PlanungGibTeamGUID(555), OhneTeamGUID);
}

TEST_F(PlannerTest, ActiveTeamsOfAnUnrestrictedUser)
{
    // Starts at -1 to show that the call sets it.
    int anz = -1;
    // With no active team, the filter is empty, which means all teams, and the count is the number
    // of teams, 3.
    EXPECT_EQ(planner.AktiveTeamsGibTeamAnzeige(anz), QString());
    EXPECT_EQ(anz, 3);
    planner.LadeResourcen(model, QString());
    EXPECT_EQ(model.Positions.size(), 4u);

    EXPECT_TRUE(planner.AktiveTeamsToogleTeam(TeamB, true));
    // Keys compare without case, so ticking Beta again in lower case adds no second row.
    EXPECT_TRUE(planner.AktiveTeamsToogleTeam(TeamB.toLower(), true)) << "a second tick keeps one row";
    EXPECT_TRUE(planner.AktiveTeamsToogleTeam(OhneTeamGUID, true));
    EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung_AktiveTeams")), 2);
    EXPECT_TRUE(planner.AktiveTeamsIstTeamAktiv(TeamB));
    EXPECT_FALSE(planner.AktiveTeamsIstTeamAktiv(TeamA));
    const QString filter = planner.AktiveTeamsGibTeamAnzeige(anz);
    // Ticked teams come back as quoted, comma-separated keys that can be passed as a team filter
    // as they are.
    EXPECT_EQ(filter, QStringLiteral("'%1','%2'").arg(TeamB, OhneTeamGUID));
    EXPECT_EQ(anz, 2);
    planner.LadeResourcen(model, filter);
    // The positions keep their usual order: the no-team position first, then Beta.
    ASSERT_EQ(model.Positions.size(), 2u);
    EXPECT_EQ(model.Positions[0].DBKey, OhneTeamGUID);
    EXPECT_EQ(model.Positions[1].DBKey, TeamB);
    planner.LadeResourcen(model, QStringLiteral("'%1'").arg(TeamB));
    ASSERT_EQ(model.Positions.size(), 1u);

    // The list has the "Ohne Team" row first, then every team by name; ticked rows are checked and
    // show their accessory.
    TListViewData lv;
    planner.AktiveTeamsFuelleListView(lv);
    ASSERT_EQ(lv.Rows.size(), 4u);
    EXPECT_EQ(lv.Rows[0].text(QStringLiteral("TeamText")), QStringLiteral("Ohne Team"));
    EXPECT_TRUE(lv.Rows[0].Checked);
    EXPECT_EQ(lv.Rows[2].text(QStringLiteral("TeamGuid")), TeamB);
    EXPECT_TRUE(lv.Rows[2].Checked);
    EXPECT_TRUE(lv.Rows[2].findObject(QStringLiteral("TeamAccessory"))->Visible);
    EXPECT_FALSE(lv.Rows[1].findObject(QStringLiteral("TeamAccessory"))->Visible);

    EXPECT_TRUE(planner.AktiveTeamsToogleTeam(TeamB, false));
    EXPECT_FALSE(planner.AktiveTeamsIstTeamAktiv(TeamB));
    planner.AktiveTeamsLoeschen();
    EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung_AktiveTeams")), 0);
}

TEST_F(PlannerTest, ActiveTeamsOfARestrictedUser)
{
    // The fixture's user is not restricted until he has a permission row in tenant 7.
    const int uid = PlanningTestDb::UserID;
    EXPECT_FALSE(planner.IstTeamEingeschraenkt(uid));
    db.exec(QStringLiteral("insert into Planung_TeamErlaubnis (Mandant_ID, PTE_UserID, PTE_TeamGuid) values (7, %1, '%2')").arg(uid).arg(TeamC));
    db.exec(QStringLiteral("insert into Planung_TeamErlaubnis (Mandant_ID, PTE_UserID, PTE_TeamGuid) values (7, %1, '%2')").arg(uid).arg(TeamA));
    // A row of another tenant for another user must not count.
    db.exec(QStringLiteral("insert into Planung_TeamErlaubnis (Mandant_ID, PTE_UserID, PTE_TeamGuid) values (8, 777, '%1')").arg(TeamB));
    EXPECT_TRUE(planner.IstTeamEingeschraenkt(uid));
    EXPECT_FALSE(planner.IstTeamEingeschraenkt(777)) << "another tenant's permissions";
    // Only the two permitted teams are counted.
    EXPECT_EQ(db.dm->Planung_GibAnzahlTeams(), 2);

    // An active team he may no longer see is ignored; with none left he sees all his teams.
    planner.AktiveTeamsToogleTeam(TeamB, true);
    int anz = 0;
    // With no usable active team, the filter holds three keys: OhneTeamGUID and his two permitted
    // teams.
    EXPECT_EQ(planner.AktiveTeamsGibTeamAnzeige(anz), QStringLiteral("'%1','%2','%3'").arg(OhneTeamGUID, TeamA, TeamC));
    EXPECT_EQ(anz, 3);
    planner.AktiveTeamsToogleTeam(TeamC, true);
    // Once the permitted Gamma is active, it alone is the filter.
    EXPECT_EQ(planner.AktiveTeamsGibTeamAnzeige(anz), QStringLiteral("'%1'").arg(TeamC));
    EXPECT_EQ(anz, 1);

    TListViewData lv;
    planner.AktiveTeamsFuelleListView(lv);
    // The list holds the no-team row, Alpha and Gamma; Beta is left out.
    ASSERT_EQ(lv.Rows.size(), 3u);
    EXPECT_EQ(lv.Rows[1].text(QStringLiteral("TeamText")), QStringLiteral("Alpha"));
    EXPECT_EQ(lv.Rows[2].text(QStringLiteral("TeamText")), QStringLiteral("Gamma"));
    EXPECT_TRUE(lv.Rows[2].Checked);
}

} // namespace

namespace {

TEST_F(PlannerTest, KeysAreReadBackUpperCaseAndCutTo38Characters)
{
    // A braced GUID key of 38 characters in lower case, stored with two trailing spaces.
    const QString team = QStringLiteral("{abcdef00-0000-0000-0000-000000000042}");
    db.team(team + QStringLiteral("  "), QStringLiteral("Klein"));
    // A job key with " x" after the GUID.
    db.job(TestGuid::n(11) + QStringLiteral(" x"), QDate(2026, 3, 2), team + QStringLiteral("  "), QStringLiteral("Job"));
    // A job without MPL_Datum.
    db.job(TestGuid::n(12), QDate(2026, 3, 2), QString(), QStringLiteral("ohne Datum"), QStringLiteral("MPL_Datum = NULL"));
    model.Mode = TPlannerMode::pmMultiResDay;
    planner.LadeResourcen(model, QString());
    // Klein sorts after Alpha, Beta and Gamma, so it is position 4, counting the no-team position
    // as 0.
    ASSERT_EQ(model.Positions.size(), 5u);
    // 32 hex digits, 4 dashes and 2 braces make 38 characters, so the two spaces are cut off and
    // the letters are raised.
    EXPECT_EQ(model.Positions[4].DBKey, team.toUpper());
    lade();
    ASSERT_EQ(model.Items.size(), 1u) << "a job without day is not shown";
    // The " x" after the 38th character is cut off, so the key equals the plain GUID.
    EXPECT_EQ(model.Items[0].DBKey, TestGuid::n(11));
    EXPECT_EQ(model.Items[0].Resource, 4);
}

} // namespace
