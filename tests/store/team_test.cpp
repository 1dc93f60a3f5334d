// Team recording on a real file: the active team, the team filter and the lists of the team
// selection, and the groups a leader's save makes, rebuilds and dissolves, checked row by row in
// the records and their link rows.

#include "BusinessFixture.h"

#include "store/TListViewData.h"
#include "platform/core/FailureNote.h"
#include "store/ZerStatements.h"
#include "support/WarningLog.h"

#include <QRegularExpression>

namespace {

class TeamTest : public BusinessFixture {
protected:
    // The leader (the logged-in person, 11) and three members; names give the order of the copies.
    static constexpr int P = Person;
    static constexpr int A = 21;
    static constexpr int B = 22;
    static constexpr int C = 23;

    void SetUp() override
    {
        BusinessFixture::SetUp();
        user(P, "Paul");
        user(A, "Anna");
        user(B, "Bruno");
        user(C, "Carla");
        execUi(QString("INSERT INTO Moravel_Gruppen (Mandant_ID, BER_ID, BER_Bezeichnung, BER_Teamerfassung, BER_Runden) VALUES (%1, 1, 'Leitung', 1, 15)")
                   .arg(Mandant));
        execUi(QString("INSERT INTO Moravel_Gruppen (Mandant_ID, BER_ID, BER_Bezeichnung, BER_Runden) VALUES (%1, 2, 'Monteure', 15)").arg(Mandant));
        for (auto [lpe, rate] : {std::pair{P, 50}, {A, 30}, {B, 40}, {C, 45}})
            execUi(QString("INSERT INTO A_PERSONAL (Mandant_ID, LPE_ID, LPE_KostenStd, LPE_VerrechnenStd) VALUES (%1, %2, %3, 80)")
                       .arg(Mandant).arg(lpe).arg(rate));
        execUi(QString("INSERT INTO Z_KOSTENART (Mandant_ID, ZKA_Nr, ZKA_Bezeichnung, ZKA_StundenFaktor) VALUES (%1, '100', 'Montage', 1)")
                   .arg(Mandant));
        tdm->FBER_Teamerfassung = true;
        tdm->AktuellerZerTyp = 1;
        tdm->AktuelleLPEName = "Paul";
        tdm->Arbeitsdatum = Clock::now();
    }

    void user(int lpe, const QString& name, int ber = 0, int userId = 0, int mandant = Mandant)
    {
        execUi(QString("INSERT OR REPLACE INTO Moravel_User (Mandant_ID, USR_UserID, USR_UserName, USR_Kurz, USR_BER_ID, USR_UserBO)"
                       " VALUES (%1, %2, '%3', '%4', %5, %6)")
                   .arg(mandant).arg(userId ? userId : lpe).arg(name, name.left(3).toUpper()).arg(ber ? ber : (lpe == P ? 1 : 2)).arg(lpe));
    }
    void team(std::initializer_list<int> persons)
    {
        execUi(QString("DELETE FROM Moravel_TeamAktiveLPE WHERE Mandant_ID = %1").arg(Mandant));
        for (int p : persons)
            tdm->TeamToggleTeamInListView(p, true);
    }
    // The leader's entry of 08:00 to 10:00 on cost type 100, locked in the editor as a save finds it.
    int leaderEntry(int h = 8)
    {
        setNow(2024, 5, 6, h, 0);
        const int id = tdm->ZER_Neu(TDateTime::encode(2024, 5, 6, h, 0));
        tdm->ZER_speichernKA(id, "100");
        tdm->ZER_speichernZeiten(id, TDateTime::encodeTime(h, 0), TDateTime::encodeTime(h + 2, 0), TDateTime::encodeTime(2, 0), 2.0,
                                 false, false);
        tdm->ZER_SetzeSperre(id, true);
        setNow(2024, 5, 6, h + 2, 5);
        return id;
    }

    // Records as "person|MobileID|ZER_ID|ZER_ID_WEB|geloescht|gesperrt|komplett|Owner|CloudStatus|ZER_KostenStd", by MobileID.
    QStringList records(const QString& where = "1 = 1")
    {
        QStringList out;
        auto q = tdm->GetQueryInstance();
        q->setSql(QString("SELECT ZER_LPE, MobileID, ZER_ID, ZER_ID_WEB, geloescht, gesperrt, komplett, Owner, CloudStatus, ZER_KostenStd"
                          " FROM Z_ERFASSUNG WHERE Mandant_ID = %1 AND %2 ORDER BY MobileID").arg(Mandant).arg(where));
        for (q->open(); !q->eof(); q->next()) {
            QStringList f;
            for (int i = 0; i < q->fieldCount(); ++i)
                f << q->field(i).asString();
            out << f.join('|');
        }
        return out;
    }
    // Link rows as "MVT_ZER_ID|MVT_MobileID|MVT_Inaktiv|Owner|MVT_MUTUSER", by MobileID.
    QStringList links(const QString& table = "Moravel_Team", const QString& idColumn = "MVT_ZER_ID")
    {
        QStringList out;
        auto q = tdm->GetQueryInstance();
        q->setSql(QString("SELECT %1, MVT_MobileID, MVT_Inaktiv, Owner, MVT_MUTUSER FROM %2 WHERE Mandant_ID = %3 ORDER BY MVT_MobileID")
                      .arg(idColumn, table).arg(Mandant));
        for (q->open(); !q->eof(); q->next())
            out << QStringList{q->field(0).asString(), q->field(1).asString(), q->field(2).asString(), q->field(3).asString(),
                               q->field(4).asString()}.join('|');
        return out;
    }
    QStringList guids(const QString& table = "Moravel_Team")
    {
        QStringList out;
        auto q = tdm->GetQueryInstance();
        q->setSql(QString("SELECT DISTINCT MVT_GUID FROM %1 WHERE Mandant_ID = %2").arg(table).arg(Mandant));
        for (q->open(); !q->eof(); q->next())
            out << q->field(0).asString();
        return out;
    }
    QString rec(int person, int id, int deleted = 0, int locked = 0, int rate = 0)
    {
        return QStringList{QString::number(person), QString::number(id), QString::number(id), QString::number(id), QString::number(deleted),
                           QString::number(locked), "0", "1", "0", QString::number(rate)}.join('|');
    }
    static QString link(int id, int inaktiv = 0) { return QString("%1|%1|%2|1|ABC-mv").arg(id).arg(inaktiv); }
    QList<int> activeTeam()
    {
        QList<int> out;
        auto q = tdm->GetQueryInstance();
        q->setSql(QString("SELECT MVA_LPE_ID FROM Moravel_TeamAktiveLPE WHERE Mandant_ID = %1 ORDER BY MVA_LPE_ID").arg(Mandant));
        for (q->open(); !q->eof(); q->next())
            out << q->field(0).asInteger();
        return out;
    }
    // Every active link row must name a record of the tenant that is not deleted.
    int danglingActiveLinks()
    {
        return countUi(QString("SELECT COUNT(*) FROM Moravel_Team l WHERE l.Mandant_ID = %1 AND l.MVT_Inaktiv = 0 AND NOT EXISTS"
                               " (SELECT 1 FROM Z_ERFASSUNG z WHERE z.Mandant_ID = l.Mandant_ID AND z.MobileID = l.MVT_MobileID AND z.geloescht = 0)")
                           .arg(Mandant));
    }
    void trigger(const QString& name, const QString& body) { execUi("CREATE TRIGGER " + name + " " + body); }

    // The key the window reads from the record's row.
    RecordKey keyOf(int mobileId, bool attendance = false)
    {
        auto q = tdm->GetQueryInstance();
        q->setSql(attendance ? QString("SELECT ZPZ_ID, MobileID, ZPZ_LPE_ID, ZPZ_ERFDAT FROM Z_PRAESENZZEIT WHERE MobileID = %1").arg(mobileId)
                             : QString("SELECT ZER_ID, MobileID, ZER_LPE, ZER_ERFDAT FROM Z_ERFASSUNG WHERE MobileID = %1").arg(mobileId));
        q->open();
        return ZerStatements::schluesselAusZeile(*q, attendance ? ZerStatements::Praesenz : ZerStatements::Zeiten);
    }
    // The leader's attendance of 08:00 to 10:00, saved for the active team.
    int attendanceGroup()
    {
        setNow(2024, 5, 6, 8, 0);
        const int id = tdm->ZPZ_Neu(Clock::now(), P);
        setNow(2024, 5, 6, 10, 5);
        EXPECT_TRUE(tdm->ZPZ_speichernZeiten(id, Clock::now(), TDateTime::encodeTime(8, 0), TDateTime::encodeTime(10, 0),
                                             TDateTime::encodeTime(2, 0), 2.0, false));
        EXPECT_TRUE(tdm->TeamZPZSpeichernFuerAlle(id));
        return id;
    }
    // A delete as the window makes it: 1 done, 0 refused, -1 refused with a reason.
    int loescheTeam(const RecordKey& satz, bool attendance)
    {
        try {
            return (attendance ? tdm->ZPZ_LoescheDatensatzTeam(satz) : tdm->ZER_LoescheDatensatzTeam(satz)) ? 1 : 0;
        } catch (const std::exception&) {
            return -1;
        }
    }
};

TEST_F(TeamTest, NewGroupCopiesTheEntryToEveryMemberInNameOrder)
{
    const int id = leaderEntry();
    team({P, B, A});
    ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(id));

    // Anna before Bruno; each copy at the member's own rate, all unlocked, finished and marked.
    EXPECT_EQ(records(), (QStringList{rec(P, id, 0, 0, 50), rec(A, id + 1, 0, 0, 30), rec(B, id + 2, 0, 0, 40)}));
    EXPECT_EQ(links(), (QStringList{link(id), link(id + 1), link(id + 2)}));
    const QStringList g = guids();
    ASSERT_EQ(g.size(), 1);
    EXPECT_TRUE(QRegularExpression("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$").match(g[0]).hasMatch()) << g[0].toStdString();
    // Everything else is the leader's: times, cost type, day, audit columns.
    const auto copy = zer(id + 2);
    const auto src = zer(id);
    for (const char* c : {"ZER_Von", "ZER_Bis", "ZER_Std100", "ZER_ZKA", "ZER_Datum", "ZER_ERFDAT", "ZER_ERFUSER", "ZER_Verrechnen"})
        EXPECT_EQ(copy[c], src[c]) << c;
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Moravel_Team WHERE MVT_ERFDAT = '2024-05-06 10:05:00.000' AND FlagGeloescht = 0"), 3);
    EXPECT_TRUE(tdm->TeamIstBestehenderEintrag(id + 1));
    EXPECT_EQ(danglingActiveLinks(), 0);
}

TEST_F(TeamTest, LeaderOutsideTheActiveTeamKeepsOnlyTheMembersCopies)
{
    const int id = leaderEntry();
    team({A, B});
    ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(id));
    EXPECT_EQ(records(), (QStringList{rec(P, id, 1, 0, 0), rec(A, id + 1, 0, 0, 30), rec(B, id + 2, 0, 0, 40)}));
    EXPECT_EQ(links(), (QStringList{link(id + 1), link(id + 2)}));
    EXPECT_EQ(danglingActiveLinks(), 0);
}

TEST_F(TeamTest, ResaveRebuildsTheGroupFromTheCurrentTeamUnderTheSameGuid)
{
    const int id = leaderEntry();
    team({P, A, B});
    ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(id));
    const QString guid = guids().value(0);

    // Bruno leaves; the save rebuilds: the old copies go, Anna's new copy skips the taken id + 1.
    team({P, A});
    ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(id));
    EXPECT_EQ(records(), (QStringList{rec(P, id, 0, 0, 50), rec(A, id + 1, 1, 0, 30), rec(B, id + 2, 1, 0, 40), rec(A, id + 101, 0, 0, 30)}));
    EXPECT_EQ(links(), (QStringList{link(id), link(id + 1, 1), link(id + 2, 1), link(id + 101)}));
    EXPECT_EQ(guids(), QStringList{guid});
    EXPECT_FALSE(tdm->TeamTeamZERistAbweichendAktiveTeamLPEs(id));
    EXPECT_EQ(danglingActiveLinks(), 0);
}

TEST_F(TeamTest, ATakenIdIsRetriedFurtherOnInANewGroupAndInAnExistingOne)
{
    const int id = leaderEntry();
    // Another day's entry already carries id + 1 as its MobileID.
    execUi(QString("INSERT INTO Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_LPE, ZER_Datum) VALUES (%1, 555, %2, %3, '2024-04-01 00:00:00.000')")
               .arg(Mandant).arg(id + 1).arg(C));
    team({P, A, B});
    // The new group's member is not left without a copy: retried 100 further on.
    ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(id));
    EXPECT_EQ(records(QString("ZER_ID <> 555")), (QStringList{rec(P, id, 0, 0, 50), rec(A, id + 101, 0, 0, 30), rec(B, id + 102, 0, 0, 40)}));
    EXPECT_EQ(links(), (QStringList{link(id), link(id + 101), link(id + 102)}));
    EXPECT_EQ(zer(id + 1)["ZER_LPE"], QString::number(C));   // left alone

    // In the group that now exists the former copies still hold their ids: further on again.
    ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(id));
    EXPECT_EQ(records(QString("ZER_ID <> 555 AND geloescht = 0")),
              (QStringList{rec(P, id, 0, 0, 50), rec(A, id + 201, 0, 0, 30), rec(B, id + 202, 0, 0, 40)}));
}

TEST_F(TeamTest, UnlinkedEntryHasNoGroupAndAFreshGuidEachTime)
{
    const int id = leaderEntry();
    QString g1, g2;
    EXPECT_FALSE(tdm->TeamIstBestehenderEintragGibGUIDZER(id, g1));
    EXPECT_FALSE(tdm->TeamIstBestehenderEintragGibGUIDZER(id, g2));
    EXPECT_EQ(g1.size(), 38);
    EXPECT_NE(g1, g2);
    EXPECT_FALSE(tdm->TeamIstBestehenderEintrag(id));
    EXPECT_FALSE(tdm->TeamIstBestehenderEintragZPZ(id));
}

TEST_F(TeamTest, TeamFilterComesFromTheGroupsPersons)
{
    EXPECT_EQ(tdm->TeamGibTeamFilterAusBerechtigungen(P), "");
    for (auto [gte, lpe] : {std::pair{1, B}, {2, A}, {3, B}})
        execUi(QString("INSERT INTO Moravel_GruppenTeam (Mandant_ID, GTE_ID, GTE_BER_ID, GTE_LPE) VALUES (%1, %2, 1, %3)").arg(Mandant).arg(gte).arg(lpe));
    // Another tenant's rows for the same group id do not count.
    execUi("INSERT INTO Moravel_GruppenTeam (Mandant_ID, GTE_ID, GTE_BER_ID, GTE_LPE) VALUES (8, 1, 1, 99)");
    EXPECT_EQ(tdm->TeamGibTeamFilterAusBerechtigungen(P), " AND Moravel_User.USR_UserBO in (21,22)");
    EXPECT_EQ(tdm->TeamGibTeamFilterAusBerechtigungen(A), "");   // group 2 names nobody
}

TEST_F(TeamTest, TeamSelectionListsTheLeaderFirstThenTheAllowedPersonsByName)
{
    user(A, "Anna", 2, 121);          // a second account of Anna: listed once
    user(0, "Ohne Person", 2, 130);   // an account without a person is not offered
    user(44, "Fremd", 2, 44, 8);      // another tenant
    team({B});
    TListViewData lv;
    tdm->TeamFuelleListView(lv);
    QStringList rows;
    for (const auto& r : lv.Rows)
        rows << r.text("TeamText") + "|" + r.text("TeamLPEID") + "|" + (r.Checked ? "x" : "-") + "|"
                    + (r.findObject("TeamAccessory") && r.findObject("TeamAccessory")->Visible ? "v" : "-");
    EXPECT_EQ(rows, (QStringList{"Paul|11|-|-", "Anna|21|-|-", "Bruno|22|x|v", "Carla|23|-|-"}));

    execUi(QString("INSERT INTO Moravel_GruppenTeam (Mandant_ID, GTE_ID, GTE_BER_ID, GTE_LPE) VALUES (%1, 1, 1, %2)").arg(Mandant).arg(C));
    TListViewData einzel;
    tdm->TeamFuelleListViewEinzel(einzel);
    rows.clear();
    for (const auto& r : einzel.Rows)
        rows << r.text("TeamText") + "|" + r.text("TeamLPEID") + "|" + (r.findObject("TeamAccessory") ? "acc" : "-");
    EXPECT_EQ(rows, (QStringList{"Paul|11|-", "Carla|23|-"}));
}

TEST_F(TeamTest, ActiveTeamToggleMembershipAndText)
{
    EXPECT_FALSE(tdm->TeamAktiveTeamMitgliederVorhanden());
    EXPECT_EQ(tdm->TeamGibTeamMitgliederAlsString(), "Paul");
    // Another tenant's active team is not this one's.
    execUi("INSERT INTO Moravel_TeamAktiveLPE (Mandant_ID, MVA_LPE_ID) VALUES (8, 21)");
    EXPECT_FALSE(tdm->TeamAktiveTeamMitgliederVorhanden());

    // An empty team takes the current person first.
    EXPECT_FALSE(tdm->TeamIstLPEImTeamOrSet(B));
    EXPECT_EQ(activeTeam(), QList<int>{P});
    tdm->TeamToggleTeamInListView(B, true);
    tdm->TeamToggleTeamInListView(A, true);
    tdm->TeamToggleTeamInListView(A, true);
    EXPECT_TRUE(tdm->TeamIstLPEImTeamOrSet(B));
    EXPECT_EQ(tdm->TeamGibTeamMitgliederAlsString(), "Paul | Bruno | Anna");
    tdm->TeamToggleTeamInListView(P, false);
    EXPECT_EQ(tdm->TeamGibTeamMitgliederAlsString(), "Bruno | Anna");
    tdm->TeamLoescheAktiveTeamLPEs();
    EXPECT_EQ(activeTeam(), QList<int>{});
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Moravel_TeamAktiveLPE WHERE Mandant_ID = 8"), 1);
}

TEST_F(TeamTest, PruningKeepsTheTeamWithoutAFilterAndRemovesWhoIsNoLongerAllowed)
{
    // Without persons named for the group the team stays as it is, even a member who is no user of
    // the tenant (any more): copies skip such members when they are made.
    team({P, A, B, C, 99});
    tdm->TeamLoescheUngueltigeAktiveTeamLPE();
    EXPECT_EQ(activeTeam(), (QList<int>{P, A, B, C, 99}));

    // The group now may record for Bruno only; the leader stays in the team.
    execUi(QString("INSERT INTO Moravel_GruppenTeam (Mandant_ID, GTE_ID, GTE_BER_ID, GTE_LPE) VALUES (%1, 1, 1, %2)").arg(Mandant).arg(B));
    tdm->TeamLoescheUngueltigeAktiveTeamLPE();
    EXPECT_EQ(activeTeam(), (QList<int>{P, B}));
}

TEST_F(TeamTest, GroupComparedWithTheActiveTeam)
{
    const int id = leaderEntry();
    EXPECT_FALSE(tdm->TeamTeamZERistAbweichendAktiveTeamLPEs(id));   // no group, no team
    team({A});
    EXPECT_TRUE(tdm->TeamTeamZERistAbweichendAktiveTeamLPEs(id));    // no group, a team
    team({P, A, B});
    ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(id));
    EXPECT_FALSE(tdm->TeamTeamZERistAbweichendAktiveTeamLPEs(id + 1));
    team({P, A});
    EXPECT_TRUE(tdm->TeamTeamZERistAbweichendAktiveTeamLPEs(id));

    // Opening a copy makes its group the active team; an entry without group empties it.
    EXPECT_TRUE(tdm->TeamSchreibeMoravel_TeamInMoravel_TeamAktiveLPE(id + 2));
    EXPECT_EQ(activeTeam(), (QList<int>{P, A, B}));
    const int single = leaderEntry(12);
    EXPECT_FALSE(tdm->TeamSchreibeMoravel_TeamInMoravel_TeamAktiveLPE(single));
    EXPECT_EQ(activeTeam(), QList<int>{});
}

TEST_F(TeamTest, DeletingOneCopyDeletesTheGroupAndRemovingCopiesKeepsTheEntry)
{
    const int id = leaderEntry();
    team({P, A, B});
    ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(id));
    // Removing the team copies before a single save: the entry stays, every link goes inactive.
    tdm->TeamZERLoescheAlleTeameintraege(id);
    EXPECT_EQ(records(), (QStringList{rec(P, id, 0, 0, 50), rec(A, id + 1, 1, 0, 30), rec(B, id + 2, 1, 0, 40)}));
    EXPECT_EQ(links(), (QStringList{link(id, 1), link(id + 1, 1), link(id + 2, 1)}));

    const int second = leaderEntry(12);
    ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(second));
    ASSERT_TRUE(tdm->ZER_LoescheDatensatzTeam(second + 2));
    EXPECT_EQ(records(QString("MobileID <= %1 AND MobileID >= %2").arg(second + 2).arg(second)),
              (QStringList{rec(P, second, 1, 0, 50), rec(A, second + 1, 1, 0, 30), rec(B, second + 2, 1, 0, 40)}));
    EXPECT_EQ(countUi(QString("SELECT COUNT(*) FROM Moravel_Team WHERE MVT_MobileID BETWEEN %1 AND %2 AND MVT_Inaktiv = 1 AND Owner = 1")
                          .arg(second).arg(second + 2)),
              3);
    // Without a group only the entry itself is deleted.
    const int alone = leaderEntry(14);
    ASSERT_TRUE(tdm->ZER_LoescheDatensatzTeam(alone));
    EXPECT_EQ(zer(alone)["geloescht"], "1");
}

// A member who is no user of the tenant any more or may no longer be recorded for, or who holds
// two accounts, and the leader standing in the team twice: copies only for the allowed persons,
// each once.
TEST_F(TeamTest, MembersWhoLeftOrLostTheRightGetNoCopyAndNobodyGetsTwo)
{
    const int id = leaderEntry();
    user(P, "Paul zwei", 1, 111);   // the leader's second account
    user(B, "Bruno B", 2, 122);     // a member's second account
    team({P, A, B, C, 99});
    execUi(QString("DELETE FROM Moravel_User WHERE USR_UserBO = %1").arg(A));   // Anna left the tenant
    for (auto [gte, lpe] : {std::pair{1, B}, {2, 99}})
        execUi(QString("INSERT INTO Moravel_GruppenTeam (Mandant_ID, GTE_ID, GTE_BER_ID, GTE_LPE) VALUES (%1, %2, 1, %3)").arg(Mandant).arg(gte).arg(lpe));
    ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(id));
    EXPECT_EQ(records(), (QStringList{rec(P, id, 0, 0, 50), rec(B, id + 1, 0, 0, 40)}));
    EXPECT_EQ(links(), (QStringList{link(id), link(id + 1)}));
}

TEST_F(TeamTest, NoMemberLeftToCopyToKeepsTheLeadersEntry)
{
    const int id = leaderEntry();
    team({A});
    execUi(QString("DELETE FROM Moravel_User WHERE USR_UserBO = %1").arg(A));
    ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(id));
    EXPECT_EQ(records(), QStringList{rec(P, id, 0, 0, 50)});
    EXPECT_EQ(links(), QStringList{});
}

// A member's copy that fails at any of its steps leaves no trace of that member; the others are
// saved. Each case makes one step fail for Bruno (the second copy, id + 2) with a trigger.
TEST_F(TeamTest, AFailingCopyOfOneMemberLeavesNoHalfCopy)
{
    const struct {
        const char* step;
        const char* trigger;
    } cases[] = {
        {"insert of the copy", "BEFORE INSERT ON Z_ERFASSUNG WHEN NEW.ZER_LPE = 22 BEGIN SELECT RAISE(ABORT, 'disk'); END"},
        {"link row", "BEFORE INSERT ON Moravel_Team WHEN NEW.MVT_MobileID = (SELECT MAX(MobileID) FROM Z_ERFASSUNG WHERE ZER_LPE = 22)"
                     " BEGIN SELECT RAISE(ABORT, 'disk'); END"},
        {"unlock", "BEFORE UPDATE OF gesperrt ON Z_ERFASSUNG WHEN NEW.ZER_LPE = 22 AND NEW.gesperrt = 0 BEGIN SELECT RAISE(ABORT, 'disk'); END"},
        {"finish", "BEFORE UPDATE OF komplett ON Z_ERFASSUNG WHEN NEW.ZER_LPE = 22 BEGIN SELECT RAISE(ABORT, 'disk'); END"},
    };
    int hour = 6;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        execUi("DELETE FROM Z_ERFASSUNG");
        execUi("DELETE FROM Moravel_Team");
        const int id = leaderEntry(hour);
        hour += 3;
        team({P, A, B});
        trigger("kaputt", c.trigger);
        ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(id));
        execUi("DROP TRIGGER kaputt");
        EXPECT_EQ(records(), (QStringList{rec(P, id, 0, 0, 50), rec(A, id + 1, 0, 0, 30)}));
        EXPECT_EQ(links(), (QStringList{link(id), link(id + 1)}));
        EXPECT_EQ(countUi("SELECT COUNT(*) FROM Z_ERFASSUNG WHERE ZER_LPE = 22"), 0);
    }
}

// A team save whose step beside the copies fails (a running entry that cannot be closed, an
// attendance that cannot be started, costs that cannot be stored) says which and why, in German,
// and changes nothing: no copy, no link, the running entries still running, the entry still open
// and locked for the next save.
TEST_F(TeamTest, ATeamSaveWhoseSideStepFailsSaysWhyAndChangesNothing)
{
    execUi(QString("UPDATE Moravel_Gruppen SET BER_Praesenzzeit = 1, BER_ZPZ_automatik = 1 WHERE Mandant_ID = %1 AND BER_ID = 2").arg(Mandant));
    tdm->FBER_TeamPraesenzzeit = true;
    const struct {
        const char* step;
        QString trigger;
        const char* text;
    } cases[] = {
        {"Anna's running entry", "BEFORE UPDATE OF ZER_Bis ON Z_ERFASSUNG WHEN NEW.ZER_LPE = 21 AND OLD.BisIstNULL = 1",
         "Die laufenden Einträge von Anna konnten nicht beendet werden"},
        {"Anna's attendance", "BEFORE INSERT ON Z_PRAESENZZEIT WHEN NEW.ZPZ_LPE_ID = 21",
         "Die Präsenzzeit von Anna konnte nicht gestartet werden"},
        {"the costs of Anna's copy", "BEFORE UPDATE OF ZER_KostenStd ON Z_ERFASSUNG WHEN NEW.ZER_LPE = 21 AND NEW.ZER_Von = '1899-12-30 08:00:00.000'",
         "Die Kosten des Eintrags von Anna konnten nicht berechnet werden"},
        {"the leader's running entry", "BEFORE UPDATE OF ZER_Bis ON Z_ERFASSUNG WHEN NEW.ZER_LPE = 11 AND OLD.BisIstNULL = 1",
         "Die laufenden Einträge von Paul konnten nicht beendet werden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        for (const char* t : {"Z_ERFASSUNG", "Z_PRAESENZZEIT", "Moravel_Team"})
            execUi(QString("DELETE FROM %1").arg(t));
        // Anna and the leader still run entries from earlier in the morning.
        setNow(2024, 5, 6, 6, 30);
        tdm->AktuelleLPE = A;
        tdm->ZER_Neu(Clock::now());
        tdm->AktuelleLPE = P;
        tdm->ZER_Neu(TDateTime::encode(2024, 5, 6, 6, 45));
        const int id = leaderEntry();
        team({P, A});
        const auto stand = [&] {
            return (records().join("; ") + " / " + links().join("; ") + " / "
                    + scalarUi("SELECT group_concat(ZER_LPE || ':' || BisIstNULL) FROM Z_ERFASSUNG") + " / "
                    + scalarUi("SELECT COUNT(*) FROM Z_PRAESENZZEIT"))
                .toStdString();
        };
        const std::string vorher = stand();
        trigger("kaputt", c.trigger + " BEGIN SELECT RAISE(ABORT, 'Datenträger voll'); END");
        const FailureWatch watch;
        EXPECT_FALSE(tdm->TeamZerSpeichernFuerAlle(id));
        execUi("DROP TRIGGER kaputt");
        EXPECT_TRUE(watch.reason().startsWith(QString::fromUtf8(c.text))) << watch.reason().toStdString();
        EXPECT_TRUE(watch.reason().contains("Datenträger voll")) << watch.reason().toStdString();
        EXPECT_TRUE(watch.reason().endsWith("Nichts davon wurde gespeichert, der Eintrag bleibt zum Speichern offen."));
        EXPECT_EQ(stand(), vorher);
        EXPECT_EQ(zer(id)["gesperrt"], "1");
        // Once the step goes through, the same save does it all.
        ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(id));
        EXPECT_EQ(countUi("SELECT COUNT(*) FROM Z_ERFASSUNG WHERE BisIstNULL = 1"), 0);
        EXPECT_EQ(countUi("SELECT COUNT(*) FROM Moravel_Team"), 2);
    }
}

// A record another user of the device made, saved for the team by the leader before the server
// numbers it, and saved again: its links carry the record's creating user, so they name the
// record and its copies, and the re-save rebuilds the one group (time entries and attendance).
TEST_F(TeamTest, ALeadersResaveOfAnotherUsersRecordRebuildsItsOneGroup)
{
    for (const bool zpz : {false, true}) {
        SCOPED_TRACE(zpz ? "attendance" : "time entry");
        const QString tabelle = zpz ? "Z_PRAESENZZEIT" : "Z_ERFASSUNG", person = zpz ? "ZPZ_LPE_ID" : "ZER_LPE";
        const QString links = zpz ? "Moravel_TeamZPZ" : "Moravel_Team";
        for (const QString& t : {tabelle, links})
            execUi("DELETE FROM " + t);
        // Anna's record, made while she was logged in on the device.
        tdm->AngemeldeterUserKurz = "ANN";
        tdm->AngemeldeteLPE = tdm->AktuelleLPE = A;
        setNow(2024, 5, 6, 8, 0);
        const int id = zpz ? tdm->ZPZ_Neu(Clock::now(), A) : leaderEntry();
        tdm->AngemeldeterUserKurz = "ABC";
        tdm->AngemeldeteLPE = tdm->AktuelleLPE = P;
        team({P, A, B});
        const auto speichern = [&] {
            if (zpz) {
                tdm->ZPZ_SetzeGeperrt(keyOf(id, true), true);
                return tdm->TeamZPZSpeichernFuerAlle(keyOf(id, true));
            }
            tdm->ZER_SetzeSperre(keyOf(id), true);
            return tdm->TeamZerSpeichernFuerAlle(keyOf(id));
        };
        for (int mal = 0; mal < 2; ++mal) {
            SCOPED_TRACE(mal);
            setNow(2024, 5, 6, 10, 5 + mal);
            ASSERT_TRUE(speichern());
            EXPECT_EQ(scalarUi(QString("SELECT group_concat(%1) FROM (SELECT %1 FROM %2 WHERE geloescht = 0 ORDER BY %1)").arg(person, tabelle)),
                      QString("%1,%2,%3").arg(P).arg(A).arg(B));
            EXPECT_EQ(countUi(QString("SELECT COUNT(DISTINCT MVT_GUID) FROM %1 WHERE MVT_Inaktiv = 0").arg(links)), 1);
            EXPECT_EQ(countUi(QString("SELECT COUNT(*) FROM %1 WHERE MVT_Inaktiv = 0 AND MVT_ERFUSER = 'ANN-mv' AND MVT_MUTUSER = 'ABC-mv'")
                                  .arg(links)),
                      3);
        }
    }
}

TEST_F(TeamTest, AFailingLinkOfTheLeaderUndoesTheWholeSave)
{
    const int id = leaderEntry();
    team({P, A, B});
    ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(id));
    // Opened and changed again in the editor; Bruno leaves the team; the leader's link cannot be written.
    tdm->ZER_SetzeSperre(id, true);
    const QStringList before = records();
    const QStringList linksBefore = links();
    team({P, A});
    trigger("kaputt", QString("BEFORE INSERT ON Moravel_Team WHEN NEW.MVT_MobileID = %1 BEGIN SELECT RAISE(ABORT, 'disk'); END").arg(id));
    EXPECT_FALSE(tdm->TeamZerSpeichernFuerAlle(id));
    execUi("DROP TRIGGER kaputt");
    // The group is as it was, and the leader's entry is still locked in the editor.
    EXPECT_EQ(records(), before);
    EXPECT_EQ(zer(id)["gesperrt"], "1");
    EXPECT_EQ(links(), linksBefore);
    EXPECT_EQ(activeTeam(), (QList<int>{P, A}));
    EXPECT_FALSE(tdm->TeamZerSpeichernFuerAlle(-12345));   // no such entry
}

TEST_F(TeamTest, GroupWhoseLeadersEntryWasDeletedOnTheServer)
{
    const int id = leaderEntry();
    team({P, A, B});
    ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(id));
    // The download removes the leader's entry, numbered on the server meanwhile; its link row is
    // still there, with the server's id as the link download of the same run brings it.
    execUi("DELETE FROM Z_ERFASSUNG WHERE MobileID = " + QString::number(id));
    execUi("UPDATE Moravel_Team SET MVT_ZER_ID = 700 WHERE MVT_MobileID = " + QString::number(id));
    EXPECT_EQ(danglingActiveLinks(), 1);

    // Opening Anna's copy takes the persons that are left; saving it rebuilds the group from it.
    EXPECT_TRUE(tdm->TeamSchreibeMoravel_TeamInMoravel_TeamAktiveLPE(id + 1));
    EXPECT_EQ(activeTeam(), (QList<int>{A, B}));
    tdm->AktuelleLPE = A;
    ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(id + 1));
    EXPECT_EQ(records(), (QStringList{rec(A, id + 1, 0, 0, 30), rec(B, id + 2, 1, 0, 40), rec(B, id + 102, 0, 0, 40)}));
    EXPECT_EQ(links(), (QStringList{QString("700|%1|1|1|ABC-mv").arg(id), link(id + 1), link(id + 2, 1), link(id + 102)}));
    EXPECT_EQ(danglingActiveLinks(), 0);
}

// A group whose link names a local id of no record here: a copy that another device of the leader
// made and the server has not numbered yet. Saving the group again or deleting it would end the
// link and leave that copy booked: both are refused with the reason, and nothing changes; an
// inactive such link (the copy ended with it) is no hindrance.
TEST_F(TeamTest, AGroupWithACopyNotYetHereIsNeitherRebuiltNorDeleted)
{
    for (const bool aktiv : {true, false}) {
        SCOPED_TRACE(aktiv ? "active link" : "inactive link");
        execUi("DELETE FROM Z_ERFASSUNG");
        execUi("DELETE FROM Moravel_Team");
        const int id = leaderEntry();
        team({P, A});
        ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(id));
        execUi(QString("INSERT INTO Moravel_Team (Mandant_ID, MVT_ZER_ID, MVT_MobileID, MVT_GUID, MVT_Inaktiv, MVT_ERFDAT, MVT_ERFUSER,"
                       " MVT_MUTDAT, MVT_MUTUSER, Owner) SELECT Mandant_ID, -40000000, -40000000, MVT_GUID, %1, MVT_ERFDAT, MVT_ERFUSER,"
                       " MVT_MUTDAT, MVT_MUTUSER, 0 FROM Moravel_Team WHERE MVT_MobileID = %2").arg(aktiv ? 0 : 1).arg(id));
        const auto stand = [&] {
            return (records().join(',') + " / " + links().join(',')).toStdString();
        };
        const std::string vorher = stand();
        tdm->ZER_SetzeSperre(id, true);
        const FailureWatch watch;
        const bool gespeichert = tdm->TeamZerSpeichernFuerAlle(id);
        const QString grund = watch.reason();
        EXPECT_EQ(gespeichert, !aktiv);
        EXPECT_EQ(grund.contains("auf einem anderen Gerät gespeichert"), aktiv);
        if (aktiv) {
            tdm->ZER_SetzeSperre(id, false);
            EXPECT_EQ(stand(), vorher);
            EXPECT_EQ(loescheTeam(id, false), -1);
            EXPECT_EQ(stand(), vorher);
        } else {
            EXPECT_EQ(loescheTeam(id, false), 1);
            EXPECT_EQ(countUi("SELECT COUNT(*) FROM Z_ERFASSUNG WHERE geloescht = 0"), 0);
        }
    }
}

TEST_F(TeamTest, CopiesCloseTheMembersRunningEntriesAtTheEntrysStart)
{
    // Anna still runs an entry from 07:00; Bruno's team copy of an earlier group runs too.
    tdm->AktuelleLPE = A;
    setNow(2024, 5, 6, 7, 0);
    const int annaOpen = tdm->ZER_Neu(TDateTime::encode(2024, 5, 6, 7, 0));
    tdm->AktuelleLPE = P;
    const int id = leaderEntry();
    team({P, A});
    ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(id));
    const auto r = zer(annaOpen);
    EXPECT_EQ(r["ZER_Bis"], "1899-12-30 08:00:00.000");
    EXPECT_EQ(r["ZER_Std100"].toDouble(), 1.0);
    EXPECT_EQ(r["komplett"], "0");
    // The copy itself is spared.
    EXPECT_EQ(zer(id + 1)["ZER_Bis"], "1899-12-30 10:00:00.000");

    // Closing for the whole team at once: each member's running entry ends at the given time.
    tdm->AktuelleLPE = B;
    setNow(2024, 5, 6, 11, 0);
    const int brunoOpen = tdm->ZER_Neu(TDateTime::encode(2024, 5, 6, 11, 0));
    tdm->AktuelleLPE = P;
    team({B});
    tdm->TeamOffeneZeitenAbschliessen(false, Clock::now(), TDateTime::encodeTime(12, 30));
    EXPECT_EQ(zer(brunoOpen)["BisIstNULL"], "1");
    tdm->TeamOffeneZeitenAbschliessen(true, Clock::now(), TDateTime::encodeTime(12, 30));
    EXPECT_EQ(zer(brunoOpen)["ZER_Bis"], "1899-12-30 12:30:00.000");
}

TEST_F(TeamTest, CopiesStartTheMembersAttendanceWhereTheRightsAskForIt)
{
    execUi(QString("UPDATE Moravel_Gruppen SET BER_Praesenzzeit = 1, BER_ZPZ_automatik = 1 WHERE Mandant_ID = %1 AND BER_ID = 2").arg(Mandant));
    team({P, A});
    // Without the right to record attendance for others, only the leader's own would start.
    ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(leaderEntry()));
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Z_PRAESENZZEIT"), 0);
    tdm->FBER_TeamPraesenzzeit = true;
    ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(leaderEntry(12)));
    EXPECT_EQ(scalarUi("SELECT ZPZ_LPE_ID || '|' || ZPZ_Von || '|' || BisIstNULL FROM Z_PRAESENZZEIT"),
              QString("%1|1899-12-30 12:00:00.000|1").arg(A));
}

TEST_F(TeamTest, AttendanceGroupCopiesLinksAndDissolves)
{
    execUi(QString("UPDATE Moravel_Gruppen SET BER_ZPZ_automatik = 1 WHERE Mandant_ID = %1 AND BER_ID = 2").arg(Mandant));
    // Anna has a running entry since 07:00; the leader's attendance of today ended at 16:00.
    tdm->AktuelleLPE = A;
    setNow(2024, 5, 6, 7, 0);
    const int annaOpen = tdm->ZER_Neu(TDateTime::encode(2024, 5, 6, 7, 0));
    tdm->AktuelleLPE = P;
    const int id = -36000000;
    execUi(QString("INSERT INTO Z_PRAESENZZEIT (Mandant_ID, ZPZ_ID, MobileID, ZPZ_LPE_ID, ZPZ_Datum, ZPZ_Von, ZPZ_Bis, ZPZ_Std100, ZPZ_Monat,"
                   " gesperrt, Owner, komplett, ZPZ_ERFUSER, ZPZ_MUTUSER) VALUES (%1, %2, %2, %3, '2024-05-06 00:00:00.000',"
                   " '1899-12-30 07:00:00.000', '1899-12-30 16:00:00.000', 9, %2, 1, 1, 1, 'ABC-mv', 'ABC-mv')")
               .arg(Mandant).arg(id).arg(P));
    team({P, B, A});
    ASSERT_TRUE(tdm->TeamZPZSpeichernFuerAlle(id));

    auto zpz = [&](int mobileId) {
        return scalarUi(QString("SELECT ZPZ_LPE_ID || '|' || ZPZ_ID || '|' || ZPZ_Monat || '|' || gesperrt || '|' || komplett || '|' || Owner"
                                " || '|' || geloescht || '|' || ZPZ_Bis FROM Z_PRAESENZZEIT WHERE MobileID = %1").arg(mobileId));
    };
    EXPECT_EQ(zpz(id + 1), QString("%1|%2|%2|0|0|1|0|1899-12-30 16:00:00.000").arg(A).arg(id + 1));
    EXPECT_EQ(zpz(id + 2), QString("%1|%2|%2|0|0|1|0|1899-12-30 16:00:00.000").arg(B).arg(id + 2));
    EXPECT_EQ(zpz(id), QString("%1|%2|%2|0|0|1|0|1899-12-30 16:00:00.000").arg(P).arg(id));
    EXPECT_EQ(links("Moravel_TeamZPZ", "MVT_ZPZ_ID"), (QStringList{link(id), link(id + 1), link(id + 2)}));
    EXPECT_EQ(guids("Moravel_TeamZPZ").size(), 1);
    EXPECT_TRUE(tdm->TeamIstBestehenderEintragZPZ(id + 2));
    // Anna records attendance automatically: her running entry ended with the attendance.
    EXPECT_EQ(zer(annaOpen)["ZER_Bis"], "1899-12-30 16:00:00.000");

    // A re-save after Bruno left: his copy is deleted, Anna's is made afresh past her old one's id.
    team({P, A});
    ASSERT_TRUE(tdm->TeamZPZSpeichernFuerAlle(id));
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Z_PRAESENZZEIT WHERE geloescht = 1"), 2);
    EXPECT_EQ(zpz(id + 101), QString("%1|%2|%2|0|0|1|0|1899-12-30 16:00:00.000").arg(A).arg(id + 101));
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Moravel_TeamZPZ WHERE MVT_Inaktiv = 0"), 2);

    tdm->TeamSchreibeMoravel_TeamInMoravel_TeamAktiveLPEZPZ(id);
    EXPECT_EQ(activeTeam(), (QList<int>{P, A}));
    tdm->TeamZPZLoescheTeamZurodnung(id);
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Moravel_TeamZPZ WHERE MVT_Inaktiv = 0"), 0);
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Z_PRAESENZZEIT WHERE geloescht = 0"), 2);
    EXPECT_TRUE(tdm->TeamLoescheGruppeZPZ(id));
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Z_PRAESENZZEIT WHERE geloescht = 0"), 0);
}

// Link rows of another user's group come down before the server numbers its records, naming that
// device's local ids; one of them is the MobileID of our entry, whether the server numbered ours
// long ago or not yet (the same time of day, a later link). They claim none of our records, and
// neither does such a link whose creating user is not known: deleting ours deletes it, saving it
// for the team makes a group of its own, and nothing of the other group is ended, marked or
// written over.
TEST_F(TeamTest, AnotherUsersUnnumberedLinksClaimNoneOfOurRecords)
{
    const QString fremd = "{0A1B2C3D-0000-4000-8000-000000000001}";
    const auto fremdeLinks = [&] {
        return scalarUi("SELECT group_concat(MVT_ZER_ID || ':' || MVT_Inaktiv || ':' || Owner || ':' || MVT_ERFUSER || ':' || MVT_ERFDAT)"
                        " FROM Moravel_Team WHERE MVT_GUID = '" + fremd + "'").toStdString();
    };
    const struct {
        bool nummeriert;     // ours numbered by the server long ago, or not yet
        const char* user;    // the other group's creating user
        bool neuSpeichern;   // saved for the team, then a copy deleted; else deleted
    } cases[] = {
        {true, "XYZ-mv", false}, {true, "XYZ-mv", true}, {false, "XYZ-mv", false},
        {false, "XYZ-mv", true}, {false, "", false},     {false, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1, link of '%2', %3")
                         .arg(c.nummeriert ? "numbered" : "not numbered", c.user, c.neuSpeichern ? "saved for the team" : "deleted")
                         .toStdString());
        execUi("DELETE FROM Z_ERFASSUNG");
        execUi("DELETE FROM Moravel_Team");
        execUi("DELETE FROM Moravel_TeamAktiveLPE");
        const int id = leaderEntry();
        tdm->ZER_SetzeSperre(id, false);
        tdm->ZER_speichernIstKomplett(id, true);
        const int eigeneId = c.nummeriert ? 700 : id;
        if (c.nummeriert)
            execUi(QString("UPDATE Z_ERFASSUNG SET ZER_ID = 700, Owner = 0, CloudStatus = 2 WHERE MobileID = %1").arg(id));
        for (int k : {0, 1})
            execUi(QString("INSERT INTO Moravel_Team (Mandant_ID, MVT_ZER_ID, MVT_MobileID, MVT_GUID, MVT_Inaktiv, MVT_ERFDAT, MVT_ERFUSER,"
                           " MVT_MUTDAT, MVT_MUTUSER, Owner) VALUES (%1, %2, %2, '%3', 0, '2024-05-20 08:00:00.000', '%4',"
                           " '2024-05-20 08:00:00.000', '%4', 0)").arg(Mandant).arg(id + k).arg(fremd, c.user));
        const std::string vorher = fremdeLinks();
        const RecordKey unserer = keyOf(id);
        ASSERT_EQ(unserer.id, eigeneId);
        EXPECT_FALSE(tdm->TeamIstBestehenderEintrag(unserer));

        RecordKey geloescht = unserer;
        if (c.neuSpeichern) {
            team({P, A});
            tdm->ZER_SetzeSperre(unserer, true);
            ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(unserer));
            QString guid;
            ASSERT_TRUE(tdm->TeamIstBestehenderEintragGibGUIDZER(unserer, guid));
            EXPECT_NE(guid.toStdString(), fremd.toStdString());
            // Anna's copy takes none of the ids the other group's links name.
            const int kopie = scalarUi(QString("SELECT MobileID FROM Z_ERFASSUNG WHERE ZER_LPE = %1").arg(A)).toInt();
            EXPECT_NE(kopie, id);
            EXPECT_NE(kopie, id + 1);
            EXPECT_EQ(scalarUi("SELECT group_concat(ZER_LPE || ':' || ZER_ID) FROM (SELECT * FROM Z_ERFASSUNG ORDER BY ZER_LPE)").toStdString(),
                      QString("%1:%2,%3:%4").arg(P).arg(eigeneId).arg(A).arg(kopie).toStdString());
            EXPECT_FALSE(tdm->TeamTeamZERistAbweichendAktiveTeamLPEs(unserer));
            geloescht = keyOf(kopie);
        }
        EXPECT_EQ(loescheTeam(geloescht, false), 1);
        EXPECT_EQ(countUi("SELECT COUNT(*) FROM Z_ERFASSUNG WHERE geloescht = 0"), 0);
        EXPECT_EQ(countUi(QString("SELECT COUNT(*) FROM Moravel_Team WHERE MVT_GUID <> '%1' AND MVT_Inaktiv = 0").arg(fremd)), 0);
        EXPECT_EQ(fremdeLinks(), vorher);
    }
}

// The copies of an entry the server has not numbered follow its MobileID; an id that a link of
// another group names is passed over like one a record holds, so the copy joins no other group.
TEST_F(TeamTest, ACopyPassesOverAnIdAnotherGroupsLinkNames)
{
    const QString fremd = "{0A1B2C3D-0000-4000-8000-000000000002}";
    const int id = leaderEntry();
    execUi(QString("INSERT INTO Moravel_Team (Mandant_ID, MVT_ZER_ID, MVT_MobileID, MVT_GUID, MVT_Inaktiv, MVT_ERFDAT, MVT_ERFUSER,"
                   " MVT_MUTDAT, MVT_MUTUSER, Owner) VALUES (%1, %2, %2, '%3', 0, '2024-05-20 08:00:00.000', 'XYZ-mv',"
                   " '2024-05-20 08:00:00.000', 'XYZ-mv', 0)").arg(Mandant).arg(id + 1).arg(fremd));
    team({P, A});
    ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(keyOf(id)));
    EXPECT_EQ(scalarUi("SELECT group_concat(ZER_LPE || ':' || MobileID) FROM (SELECT * FROM Z_ERFASSUNG ORDER BY ZER_LPE)"),
              QString("%1:%2,%3:%4").arg(P).arg(id).arg(A).arg(id + 101));
    EXPECT_EQ(scalarUi("SELECT MVT_ZER_ID || ':' || MVT_Inaktiv || ':' || Owner FROM Moravel_Team WHERE MVT_GUID = '" + fremd + "'"),
              QString("%1:0:0").arg(id + 1));
}

// A record and its link out of step: the copy took its server id while its link still names its
// local id, or the link took it before the copy. Deleting the copy or the leader's record reaches
// the whole group, for time entries and attendance alike; a link whose record cannot be told from
// another of the same origin refuses the delete and changes nothing.
TEST_F(TeamTest, ARecordAndItsLinkOutOfStepAreDeletedWithTheirGroup)
{
    const struct {
        bool attendance;
        bool recordFirst;   // the copy numbered, its link not; else the link numbered, the copy not
        bool deleteCopy;
        bool twin;          // another numbered record of the copy's MobileID and origin
    } cases[] = {
        {false, true, true, false},  {false, true, false, false}, {false, false, true, false}, {false, false, false, false},
        {true, true, true, false},   {true, true, false, false},  {true, false, true, false},  {true, false, false, false},
        {false, true, false, true},  {true, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString("%1, %2 first, %3 deleted%4")
                         .arg(c.attendance ? "attendance" : "time entries", c.recordFirst ? "record" : "link",
                              c.deleteCopy ? "copy" : "leader's record", c.twin ? ", with a twin" : "")
                         .toStdString());
        const QString table = c.attendance ? "Z_PRAESENZZEIT" : "Z_ERFASSUNG";
        const QString idColumn = c.attendance ? "ZPZ_ID" : "ZER_ID";
        const QString links = c.attendance ? "Moravel_TeamZPZ" : "Moravel_Team";
        const QString linkId = c.attendance ? "MVT_ZPZ_ID" : "MVT_ZER_ID";
        for (const char* t : {"Z_ERFASSUNG", "Z_PRAESENZZEIT", "Moravel_Team", "Moravel_TeamZPZ"})
            execUi(QString("DELETE FROM %1").arg(t));
        team({P, A});
        int id = 0;
        if (c.attendance) {
            id = attendanceGroup();
        } else {
            id = leaderEntry();
            ASSERT_TRUE(tdm->TeamZerSpeichernFuerAlle(id));
        }
        ASSERT_EQ(countUi("SELECT COUNT(*) FROM " + links + " WHERE MVT_Inaktiv = 0"), 2);
        if (c.recordFirst)
            execUi(QString("UPDATE %1 SET %2 = 700 WHERE MobileID = %3").arg(table, idColumn).arg(id + 1));
        else
            execUi(QString("UPDATE %1 SET %2 = 700 WHERE MVT_MobileID = %3").arg(links, linkId).arg(id + 1));
        if (c.twin)
            execUi(QString("INSERT INTO %1 (Mandant_ID, %2, MobileID, %3, %4, %5) SELECT Mandant_ID, 701, MobileID, %6, %4, %5 FROM %1"
                           " WHERE %2 = 700")
                       .arg(table, idColumn, c.attendance ? "ZPZ_LPE_ID" : "ZER_LPE", c.attendance ? "ZPZ_ERFDAT" : "ZER_ERFDAT",
                            c.attendance ? "ZPZ_ERFUSER" : "ZER_ERFUSER")
                       .arg(B));
        const auto stand = [&] {
            return scalarUi("SELECT group_concat(" + idColumn + " || ':' || geloescht) FROM (SELECT * FROM " + table + " ORDER BY "
                            + idColumn + ")")
                + " / " + scalarUi("SELECT group_concat(MVT_Inaktiv || ':' || Owner) FROM " + links);
        };
        const QString vorher = stand();

        const int ergebnis = loescheTeam(keyOf(c.deleteCopy ? id + 1 : id, c.attendance), c.attendance);
        if (c.twin) {
            EXPECT_NE(ergebnis, 1);
            EXPECT_EQ(stand(), vorher);
            continue;
        }
        EXPECT_EQ(ergebnis, 1);
        EXPECT_EQ(countUi("SELECT COUNT(*) FROM " + table + " WHERE geloescht = 0"), 0);
        EXPECT_EQ(countUi("SELECT COUNT(*) FROM " + links + " WHERE MVT_Inaktiv = 0 OR Owner = 0"), 0);
    }
}

TEST_F(TeamTest, CopyIdsStayLocalAndSkipTheNoRecordValues)
{
    const struct {
        int id, step, expected;
    } cases[] = {
        {-100, 1, -99}, {-4, 1, -3}, {-3, 1, -86399999}, {-3, 100, -86399900}, {-86399999, 100, -86399899}, {5000, 1, -86394996},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tdm::TeamNaechsteKopieID(c.id, c.step), c.expected) << c.id << " + " << c.step;
}

} // namespace

// What the team save writes to the log of a failure names SQLite's own text after the German
// reason, which alone says too little to find the cause.
TEST_F(TeamTest, ATeamStepsFailureInTheLogCarriesSQLitesText)
{
    const int id = leaderEntry();
    team({P, A});
    execUi("ALTER TABLE Moravel_Team RENAME TO Moravel_Team_weg");
    WarningLog log;
    EXPECT_FALSE(tdm->TeamZerSpeichernFuerAlle(id));
    execUi("ALTER TABLE Moravel_Team_weg RENAME TO Moravel_Team");
    int zeilen = 0;
    for (const QString& zeile : log.lines()) {
        if (!zeile.contains("team"))
            continue;
        ++zeilen;
        EXPECT_TRUE(zeile.contains("no such table: Moravel_Team")) << zeile.toStdString();
    }
    EXPECT_GT(zeilen, 0) << log.lines().join("\n").toStdString();
}
