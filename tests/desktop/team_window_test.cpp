// Team recording through the main window on the offscreen platform: a team leader opens the team
// drawer from the team bar, ticks persons, saves the entry and finds one row per person in the
// file, linked as one group; the show-for drawer shows a member's day.

#include "MainWindowFixture.h"

#include "store/Tdm_barcode.h"

#include "uikit/Drawer.h"
#include "uikit/TimeEdit.h"
#include "uikit/TimePickerPanel.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <initializer_list>

namespace {

class TeamWindowTest : public MainWindowEditor {
protected:
    static constexpr int A = 21;
    static constexpr int B = 22;
    static constexpr int C = 23;

    void SetUp() override
    {
        MainWindowEditor::SetUp();
        execUi(QString("UPDATE Moravel_Gruppen SET BER_Teamerfassung = 1 WHERE Mandant_ID = %1 AND BER_ID = 1").arg(Mandant));
        execUi(QString("UPDATE Moravel_User SET USR_UserName = 'Daniel Muster' WHERE Mandant_ID = %1 AND USR_UserBO = %2").arg(Mandant).arg(Person));
        giveGroup(A, 2, "BER_Runden = 15, BER_Praesenzzeit = 1");
        giveGroup(B, 2);
        giveGroup(C, 2);
        for (auto [lpe, name, rate] : {std::tuple{A, "Anna", 30}, {B, "Bruno", 35}, {C, "Carla", 45}}) {
            execUi(QString("UPDATE Moravel_User SET USR_UserName = '%1' WHERE USR_UserBO = %2").arg(name).arg(lpe));
            execUi(QString("INSERT INTO A_PERSONAL (Mandant_ID, LPE_ID, LPE_KostenStd, LPE_VerrechnenStd) VALUES (%1, %2, %3, 60)")
                       .arg(Mandant).arg(lpe).arg(rate));
        }
    }

    // Opens the window and lets the queued steps of the first rebuild (the team bars) run.
    void openTeamWindow()
    {
        openMain();
        scheduler->advance(200);
        QApplication::processEvents();
        // The drawers are made when first reached.
        teamList = main->ListView_TeamMitglieder;
        personList = main->ListView_TeamPersonal;
    }
    QStringList listRows(RowListView* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) {
            const RowItem& it = list->item(i);
            const RowPart* acc = it.part("TeamAccessory");
            out << it.partText("TeamText") + (it.checked ? " [x]" : "") + (acc && acc->visible ? " v" : "");
        }
        return out;
    }
    int rowNamed(RowListView* list, const QString& name)
    {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i).partText("TeamText") == name)
                return i;
        return -1;
    }
    void clickListRow(RowListView* list, int row)
    {
        ASSERT_GE(row, 0);
        list->scrollTo(list->model()->index(row, 0));
        UiDriver::click(list->viewport(), list->rowRect(row).center());
        QApplication::processEvents();
    }
    // The day's records of the tenant as "person|from|to|hours|cost rate|gesperrt|komplett|Owner|geloescht".
    QStringList records()
    {
        QStringList out;
        auto q = tdm->GetQueryInstance();
        q->setSql(QString("SELECT ZER_LPE, ZER_Von, ZER_Bis, ZER_Std100, ZER_KostenStd, gesperrt, komplett, Owner, geloescht FROM Z_ERFASSUNG"
                          " WHERE Mandant_ID = %1 ORDER BY MobileID").arg(Mandant));
        for (q->open(); !q->eof(); q->next())
            out << QStringList{q->field(0).asString(), q->field(1).asDateTime().toDbText().mid(11, 5), q->field(2).asDateTime().toDbText().mid(11, 5),
                               QString::number(q->field(3).asFloat()), QString::number(q->field(4).asFloat()), q->field(5).asString(),
                               q->field(6).asString(), q->field(7).asString(), q->field(8).asString()}.join('|');
        return out;
    }

    // The leader's running entry of 08:00 saved for `team` as one group; the window opened at 09:00.
    int gruppeGespeichert(std::initializer_list<int> team)
    {
        const int id = runningEntry(8, 0);
        tdm->FBER_Teamerfassung = true;
        for (int p : team)
            tdm->TeamToggleTeamInListView(p, true);
        tdm->AktuellerZerTyp = 1;
        EXPECT_TRUE(tdm->TeamZerSpeichernFuerAlle(id));
        setNow(9, 0);
        openTeamWindow();
        return id;
    }

    // The leader's running entry saved for the leader, Anna and Bruno as one group, then opened in
    // the editor for editing; Bruno's copy is one that cannot be deleted.
    int openedGroupEntryWithARefusingCopy()
    {
        const int id = gruppeGespeichert({Person, A, B});
        clickRow(rowOf(id));
        click(editor->Button_LoescheZER);   // "Bearbeiten"
        execUi(QString("CREATE TRIGGER nein BEFORE UPDATE OF geloescht ON Z_ERFASSUNG WHEN OLD.ZER_LPE = %1"
                       " BEGIN SELECT RAISE(ABORT, 'gesperrt'); END").arg(B));
        return id;
    }

    // The group saved again for `team` (the leader alone: an empty team) while Bruno's copy refuses
    // its delete: the editor says so, the group stays as it was and the entry stays open.
    void rebuildThatACopyRefuses(std::initializer_list<int> team)
    {
        const int id = openedGroupEntryWithARefusingCopy();
        click(editor->cbStopZER);
        editor->Zeit_Panel->confirm();
        QApplication::processEvents();
        tdm->TeamLoescheAktiveTeamLPEs();
        for (int p : team)
            tdm->TeamToggleTeamInListView(p, true);
        const QStringList vorher = records();
        const auto links = [&] {
            return scalarUi("SELECT group_concat(MVT_MobileID || ':' || MVT_Inaktiv || ':' || Owner) FROM Moravel_Team");
        };
        const QString linksVorher = links();
        dialogs->messages.clear();
        click(main->Button_Fertig);
        ASSERT_EQ(dialogs->messages.size(), 1);
        EXPECT_EQ(dialogs->messages.first(), "Der Eintrag konnte nicht für das Team gespeichert werden: "
                                             "Ein Eintrag der Teamgruppe lässt sich nicht löschen.");
        EXPECT_EQ(records(), vorher);
        EXPECT_EQ(links(), linksVorher);
        EXPECT_EQ(zer(id)["gesperrt"], "1");
        EXPECT_EQ(main->Button_Fertig->text(), "Speichern");
    }

    // The delayed steps of the window: the pause state after a rebuild, the repaints.
    void settle()
    {
        scheduler->advance(1200);
        QApplication::processEvents();
    }

    RowListView* teamList = nullptr;
    RowListView* personList = nullptr;
};

TEST_F(TeamWindowTest, LeaderPicksTwoMembersInTheDrawerAndSavesOneEntryForAll)
{
    const int id = runningEntry(8, 0);
    setNow(16, 7);
    openTeamWindow();
    ASSERT_TRUE(main->bAngemeldet);
    ASSERT_TRUE(tdm->FBER_Teamerfassung);
    EXPECT_TRUE(main->Layout_TeamZER->isVisible());
    EXPECT_TRUE(main->Layout_TeamUebersichtFuer->isVisible());
    EXPECT_EQ(main->Button_TeamUebersichtFuer->text(), "Anzeige für: Daniel Muster");

    // The entry is opened, unlocked for editing and stopped at 16:00.
    clickRow(rowOf(id));
    EXPECT_FALSE(main->Button_TeamAuswahl->isEnabled());   // the fields are not open for editing yet
    click(editor->Button_LoescheZER);
    click(editor->cbStopZER);
    editor->Zeit_Panel->confirm();
    QApplication::processEvents();
    EXPECT_EQ(main->Button_Fertig->text(), "Speichern");
    EXPECT_EQ(main->Label_TeamMitglieder->text(), "Daniel Muster");   // no team yet: the person itself

    // The team drawer lists the leader first, ticked (the leader is always in the team), then the
    // others by name; two members are ticked.
    click(main->Button_TeamAuswahl);
    ASSERT_TRUE(main->MultiView_TeamAuswahl->isOpen());
    ASSERT_TRUE(teamList->isVisible());
    EXPECT_EQ(listRows(teamList), (QStringList{"Daniel Muster [x] v", "Anna", "Bruno", "Carla"}));
    clickListRow(teamList, rowNamed(teamList, "Daniel Muster"));   // stays ticked
    clickListRow(teamList, rowNamed(teamList, "Bruno"));
    clickListRow(teamList, rowNamed(teamList, "Anna"));
    clickListRow(teamList, rowNamed(teamList, "Carla"));
    clickListRow(teamList, rowNamed(teamList, "Carla"));   // and untacked again
    EXPECT_EQ(listRows(teamList), (QStringList{"Daniel Muster [x] v", "Anna [x] v", "Bruno [x] v", "Carla"}));
    EXPECT_EQ(countUi(QString("SELECT COUNT(*) FROM Moravel_TeamAktiveLPE WHERE Mandant_ID = %1 AND MVA_LPE_ID IN (%2, %3, %4)")
                          .arg(Mandant).arg(Person).arg(A).arg(B)),
              3);
    UiDriver::screenshot(*main, "team_drawer");
    click(main->findChild<QPushButton*>("Button_TeamAuswahlFertig"));
    EXPECT_FALSE(main->MultiView_TeamAuswahl->isOpen());
    EXPECT_EQ(main->Label_TeamMitglieder->text(), "Daniel Muster | Bruno | Anna");

    // Saving writes the leader's entry and a copy for each member, each at its own rate, all
    // unlocked and finished, linked as one group.
    click(main->Button_Fertig);
    EXPECT_EQ(records(), (QStringList{"11|08:00|16:00|8|40|0|0|1|0", "21|08:00|16:00|8|30|0|0|1|0", "22|08:00|16:00|8|35|0|0|1|0"}));
    EXPECT_EQ(countUi(QString("SELECT COUNT(*) FROM Moravel_Team WHERE Mandant_ID = %1 AND MVT_Inaktiv = 0 AND Owner = 1"
                              " AND MVT_MobileID IN (%2, %3, %4) AND MVT_ZER_ID = MVT_MobileID").arg(Mandant).arg(id).arg(id + 1).arg(id + 2)),
              3);
    EXPECT_EQ(countUi("SELECT COUNT(DISTINCT MVT_GUID) FROM Moravel_Team"), 1);
    EXPECT_EQ(main->Button_Fertig->text(), "NEU");
    EXPECT_EQ(tdm->InternalLeseINT("aktuelleZER", -1), 0);
    EXPECT_TRUE(frame->isEnabled());
    EXPECT_TRUE(syncThreadRuns());
    // The leader's row carries the team marker.
    const int row = rowOf(id);
    ASSERT_GE(row, 0);
    const RowPart* marker = frame->ListView_Uebersicht->item(row).part("ItemBackGroundText");
    ASSERT_TRUE(marker);
    EXPECT_TRUE(marker->visible);
    EXPECT_EQ(marker->text, "TEAM");
    UiDriver::screenshot(*main, "team_saved");
}

TEST_F(TeamWindowTest, ShowForDrawerShowsAMembersDayAndOpeningAGroupEntryTakesItsTeam)
{
    const int id = gruppeGespeichert({Person, A});
    // The active team outlives the program run; only a new login empties it.
    EXPECT_EQ(countUi(QString("SELECT COUNT(*) FROM Moravel_TeamAktiveLPE WHERE Mandant_ID = %1").arg(Mandant)), 2);
    tdm->TeamLoescheAktiveTeamLPEs();

    click(main->Button_TeamUebersichtFuer);
    ASSERT_TRUE(main->MultiView_TeamEinzelauswahl->isOpen());
    EXPECT_EQ(listRows(personList), (QStringList{"Daniel Muster", "Anna", "Bruno", "Carla"}));
    clickListRow(personList, rowNamed(personList, "Anna"));
    EXPECT_FALSE(main->MultiView_TeamEinzelauswahl->isOpen());
    EXPECT_EQ(tdm->AktuelleLPE, A);
    EXPECT_EQ(main->Label_Personal->text(), "Anna");
    EXPECT_EQ(main->Button_TeamUebersichtFuer->text(), "Anzeige für: Anna");
    // Anna's day: her copy, marked as a team row.
    const int copy = rowOf(id + 1);
    ASSERT_GE(copy, 0);
    EXPECT_EQ(rowOf(id), -1);
    EXPECT_TRUE(frame->ListView_Uebersicht->item(copy).part("ItemBackGroundText")->visible);

    // Opening the copy makes its group the active team.
    clickRow(copy);
    EXPECT_EQ(countUi(QString("SELECT COUNT(*) FROM Moravel_TeamAktiveLPE WHERE Mandant_ID = %1").arg(Mandant)), 2);
    EXPECT_EQ(main->Label_TeamMitglieder->text(), "Daniel Muster | Anna");

    // The synchronisation reports changed team rights: only persons the group allows stay.
    execUi(QString("INSERT INTO Moravel_GruppenTeam (Mandant_ID, GTE_ID, GTE_BER_ID, GTE_LPE) VALUES (%1, 1, 1, %2)").arg(Mandant).arg(B));
    main->SyncEreignis(TSyncStatus::SyncTeamAenderung, 0);
    EXPECT_EQ(countUi(QString("SELECT COUNT(*) FROM Moravel_TeamAktiveLPE WHERE Mandant_ID = %1").arg(Mandant)), 1);
    EXPECT_EQ(main->Label_TeamMitglieder->text(), "Daniel Muster");
}

TEST_F(TeamWindowTest, AGroupDeleteThatOneCopyRefusesIsShownAndChangesNothing)
{
    openedGroupEntryWithARefusingCopy();
    const QStringList vorher = records();
    const QString linksVorher = scalarUi("SELECT group_concat(MVT_MobileID || ':' || MVT_Inaktiv || ':' || Owner) FROM Moravel_Team");
    dialogs->messages.clear();
    dialogs->scriptAnswer(true);
    click(editor->Button_LoescheZER);   // "Löschen"
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_EQ(dialogs->messages.first(), "Der Eintrag konnte nicht gelöscht werden: Ein Eintrag der Teamgruppe lässt sich nicht löschen.");
    EXPECT_EQ(records(), vorher);
    EXPECT_EQ(scalarUi("SELECT group_concat(MVT_MobileID || ':' || MVT_Inaktiv || ':' || Owner) FROM Moravel_Team"), linksVorher);
    EXPECT_TRUE(editor->isEnabled());
}

TEST_F(TeamWindowTest, ARebuildForASmallerTeamThatACopyRefusesIsShownAndLeavesTheGroup)
{
    rebuildThatACopyRefuses({Person, B});
}

TEST_F(TeamWindowTest, ASaveAloneThatACopyRefusesIsShownAndLeavesTheGroup)
{
    rebuildThatACopyRefuses({});
}

// A team save that is refused leaves the entry open, and the synchronisation goes on meanwhile: a
// refusal because another device's copy has not come down yet asks the user to try again after
// the next synchronisation, which must then come, and the ones after it. The editor's next store
// stops the thread again, as every store does.
TEST_F(TeamWindowTest, AfterARefusedTeamSaveTheRunsGoOnUntilTheEditorStoresAgain)
{
    rebuildThatACopyRefuses({Person, B});
    ASSERT_TRUE(main->bAngemeldet);
    const auto laeuft = [&] { return tdm->FDatenAusCloudThread && !tdm->FDatenAusCloudThread->Terminated(); };
    ASSERT_TRUE(main->BearbeitetEintrag());
    EXPECT_TRUE(laeuft());
    // A run ends: the next check follows, though the entry is open.
    const auto erster = tdm->FDatenAusCloudThread;
    main->SyncEreignis(TSyncStatus::SyncUpdatesVorhanden, 0);
    main->SyncEreignis(TSyncStatus::SyncUpdateFertig, 0);
    EXPECT_TRUE(laeuft());
    EXPECT_NE(tdm->FDatenAusCloudThread, erster);
    EXPECT_EQ(main->Button_Fertig->text(), "Speichern");

    // The user edits the entry again (a new end): the thread stops, and no run starts before the save.
    editor->TimeEdit_bis->setTime(TDateTime::encodeTime(9, 30));
    editor->TimeEdit_bisClosePicker();
    QApplication::processEvents();
    EXPECT_FALSE(laeuft());
    main->SyncEreignis(TSyncStatus::SyncUpdateFertig, 0);
    EXPECT_FALSE(laeuft());
}

// A scanned cost type whose team copies cannot be written says so, as the editor's save does, and
// leaves the leader's entry open and locked in the editor, to be saved again.
TEST_F(TeamWindowTest, AScanWhoseTeamCopyFailsSaysWhyAndKeepsTheEntryOpen)
{
    const Tdm_barcode parser;
    openTeamWindow();
    tdm->FBER_Teamerfassung = true;
    for (int p : {Person, A, B})
        tdm->TeamToggleTeamInListView(p, true);
    execUi("CREATE TRIGGER nein BEFORE INSERT ON Moravel_Team BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
    dialogs->messages.clear();
    main->BarcodeVerarbeiten("/100");
    scheduler->advance(200);
    QApplication::processEvents();
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_EQ(dialogs->messages.first(), "Der Eintrag konnte nicht für das Team gespeichert werden: gesperrt");
    // The leader's entry alone, locked in the editor; no copy, no link.
    const QStringList stand = records();
    ASSERT_EQ(stand.size(), 1);
    EXPECT_TRUE(stand.first().startsWith(QString::number(Person) + "|08:00|")) << stand.first().toStdString();
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Moravel_Team"), 0);
    EXPECT_EQ(main->Button_Fertig->text(), "Speichern");
    EXPECT_EQ(zer(editor->FEditZER_MobileID)["gesperrt"], "1");
    // Saved again once the links can be written, the team gets its copies.
    execUi("DROP TRIGGER nein");
    click(main->Button_Fertig);
    EXPECT_EQ(records().size(), 3);
}

// A team save whose closing of a member's running entry fails says so, and leaves nothing
// half-done: the member keeps her one running entry (not a second one from the copy), no copy and
// no link are written, and the leader's entry stays open for the next save.
TEST_F(TeamWindowTest, ATeamSaveThatCannotCloseAMembersRunningEntrySaysSoAndChangesNothing)
{
    const Tdm_barcode parser;
    tdm->AktuelleLPE = A;
    setNow(7, 0);
    tdm->ZER_Neu(Clock::now());
    tdm->AktuelleLPE = Person;
    setNow(8, 0);
    openTeamWindow();
    tdm->FBER_Teamerfassung = true;
    for (int p : {Person, A, B})
        tdm->TeamToggleTeamInListView(p, true);
    execUi(QString("CREATE TRIGGER nein BEFORE UPDATE OF ZER_Bis ON Z_ERFASSUNG WHEN NEW.ZER_LPE = %1 AND OLD.BisIstNULL = 1"
                   " BEGIN SELECT RAISE(ABORT, 'gesperrt'); END").arg(A));
    dialogs->messages.clear();
    main->BarcodeVerarbeiten("/100");
    scheduler->advance(200);
    QApplication::processEvents();
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_EQ(dialogs->messages.first(), "Der Eintrag konnte nicht für das Team gespeichert werden: Die laufenden Einträge von Anna "
                                         "konnten nicht beendet werden (gesperrt). Nichts davon wurde gespeichert, der Eintrag bleibt "
                                         "zum Speichern offen.");
    EXPECT_EQ(countUi(QString("SELECT COUNT(*) FROM Z_ERFASSUNG WHERE ZER_LPE = %1 AND BisIstNULL = 1 AND geloescht = 0").arg(A)), 1);
    EXPECT_EQ(countUi(QString("SELECT COUNT(*) FROM Z_ERFASSUNG WHERE ZER_LPE = %1").arg(B)), 0);
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Moravel_Team"), 0);
    EXPECT_EQ(main->Button_Fertig->text(), "Speichern");
    EXPECT_EQ(zer(editor->FEditZER_MobileID)["gesperrt"], "1");
    // Saved again once the entry can be closed: Anna's earlier entry ends where the copy begins.
    execUi("DROP TRIGGER nein");
    click(main->Button_Fertig);
    EXPECT_EQ(countUi(QString("SELECT COUNT(*) FROM Z_ERFASSUNG WHERE ZER_LPE = %1 AND BisIstNULL = 1 AND geloescht = 0").arg(A)), 1);
    EXPECT_EQ(countUi(QString("SELECT COUNT(*) FROM Z_ERFASSUNG WHERE ZER_LPE = %1 AND geloescht = 0").arg(A)), 2);
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Moravel_Team"), 3);
}

// A pause whose ending of an active team member's running entry fails begins nothing: the leader's
// and the members' entries run on, no pause is recorded, and the window says why.
TEST_F(TeamWindowTest, APauseThatCannotEndAMembersRunningEntrySaysSoAndChangesNothing)
{
    tdm->AktuelleLPE = A;
    setNow(7, 0);
    tdm->ZER_Neu(Clock::now());
    tdm->AktuelleLPE = Person;
    runningEntry(8, 0);
    setNow(9, 0);
    openTeamWindow();
    tdm->FBER_Teamerfassung = true;
    for (int p : {Person, A})
        tdm->TeamToggleTeamInListView(p, true);
    execUi(QString("CREATE TRIGGER nein BEFORE UPDATE OF ZER_Bis ON Z_ERFASSUNG WHEN NEW.ZER_LPE = %1 AND OLD.BisIstNULL = 1"
                   " BEGIN SELECT RAISE(ABORT, 'gesperrt'); END").arg(A));
    const QStringList vorher = records();
    dialogs->messages.clear();
    click(main->Button_Pause);
    execUi("DROP TRIGGER nein");
    setNow(9, 1);
    settle();
    ASSERT_EQ(dialogs->messages.size(), 1) << dialogs->messages.join("; ").toStdString();
    EXPECT_EQ(dialogs->messages.first(), "Die Pause wurde nicht begonnen, es bleibt alles, wie es war: gesperrt");
    EXPECT_EQ(records(), vorher);
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Moravel_PauseZER"), 0);
    EXPECT_EQ(main->Button_Pause->text(), "Pause");
}

// A pause's end whose continuation cannot be saved for the team says so, with what was kept: the
// pause is over and the leader's work runs on, the members' does not.
TEST_F(TeamWindowTest, APauseEndWhoseTeamContinuationFailsSaysWhatWasKept)
{
    gruppeGespeichert({Person, A});
    click(main->Button_Pause);
    setNow(9, 1);
    settle();
    ASSERT_EQ(main->Button_Pause->text(), "Pause beenden") << dialogs->messages.join("; ").toStdString();
    setNow(9, 30);
    execUi("CREATE TRIGGER nein BEFORE INSERT ON Moravel_Team BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
    dialogs->messages.clear();
    click(main->Button_Pause);
    execUi("DROP TRIGGER nein");
    setNow(9, 31);
    settle();
    ASSERT_EQ(dialogs->messages.size(), 1) << dialogs->messages.join("; ").toStdString();
    EXPECT_EQ(dialogs->messages.first(), "Die Pause ist beendet und Ihre Tätigkeit läuft weiter, für das Team wurde sie aber nicht "
                                         "fortgesetzt: gesperrt");
    EXPECT_EQ(main->Button_Pause->text(), "Pause");
    EXPECT_EQ(countUi(QString("SELECT COUNT(*) FROM Z_ERFASSUNG WHERE ZER_LPE = %1 AND BisIstNULL = 1 AND geloescht = 0").arg(Person)), 1);
    EXPECT_EQ(countUi(QString("SELECT COUNT(*) FROM Z_ERFASSUNG WHERE ZER_LPE = %1 AND BisIstNULL = 1 AND geloescht = 0").arg(A)), 0);
}

// A click that opens a record takes its group as the active team; when that cannot be written the
// window says so and opens the record all the same.
TEST_F(TeamWindowTest, AnActiveTeamThatCannotBeTakenFromTheRecordIsSaid)
{
    execUi(QString("UPDATE Moravel_Gruppen SET BER_TeamPraesenzzeit = 1 WHERE Mandant_ID = %1 AND BER_ID = 1").arg(Mandant));
    setNow(7, 0);
    const int zpz = tdm->ZPZ_Neu(Clock::now(), Person);
    const int zer = runningEntry(8, 0);
    openTeamWindow();
    tdm->FBER_Teamerfassung = tdm->FBER_TeamPraesenzzeit = true;
    tdm->TeamToggleTeamInListView(A, true);
    execUi("CREATE TRIGGER nein BEFORE DELETE ON Moravel_TeamAktiveLPE BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
    for (const int id : {zer, zpz}) {
        SCOPED_TRACE(id == zer ? "a time entry" : "an attendance record");
        dialogs->messages.clear();
        clickRow(rowOf(id));
        ASSERT_EQ(dialogs->messages.size(), 1);
        EXPECT_EQ(dialogs->messages.first(), "Das aktive Team konnte nicht aus dem Eintrag übernommen werden: gesperrt");
        EXPECT_EQ(id == zer ? editor->FEditZER_MobileID : main->FEditZPZ_MobileID, id);
    }
}

TEST_F(TeamWindowTest, TheLeaderStaysInTheTeamAndTheLabelShowsWhatIsStored)
{
    const int id = runningEntry(8, 0);
    setNow(16, 7);
    openTeamWindow();
    clickRow(rowOf(id));
    click(editor->Button_LoescheZER);
    click(editor->cbStopZER);
    editor->Zeit_Panel->confirm();
    QApplication::processEvents();

    // Only Bruno is ticked by hand; "Alle entfernen" keeps the leader as well.
    click(main->Button_TeamAuswahl);
    clickListRow(teamList, rowNamed(teamList, "Anna"));
    click(main->Button_TeamAlleEntfernen);
    EXPECT_EQ(listRows(teamList), (QStringList{"Daniel Muster [x] v", "Anna", "Bruno", "Carla"}));
    clickListRow(teamList, rowNamed(teamList, "Bruno"));
    click(main->findChild<QPushButton*>("Button_TeamAuswahlFertig"));
    const QString stored = QString("SELECT COUNT(*) FROM Moravel_TeamAktiveLPE WHERE Mandant_ID = %1").arg(Mandant);
    EXPECT_EQ(countUi(stored), 2);
    EXPECT_EQ(main->Label_TeamMitglieder->text(), "Daniel Muster | Bruno");

    click(main->Button_Fertig);
    EXPECT_EQ(records().size(), 2);   // the leader's entry and Bruno's copy
    EXPECT_EQ(countUi(stored), 2);
    EXPECT_EQ(main->Label_TeamMitglieder->text(), "Daniel Muster | Bruno");
    UiDriver::screenshot(*main, "team_leader_stays");
}

} // namespace

namespace {

// Another person under "Anzeige für" leaves nothing of the leader's entry in the editor.
TEST_F(TeamWindowTest, ShowingAnotherPersonLeavesNoRecordOfTheLeaderInTheEditor)
{
    const int id = runningEntry(8, 0);
    setNow(9, 0);
    openTeamWindow();
    clickRow(rowOf(id));
    ASSERT_EQ(editor->FEditZER_MobileID, id);
    ASSERT_EQ(editor->Edit_KA->text(), "100 - Montage");
    click(main->Button_TeamUebersichtFuer);
    clickListRow(personList, rowNamed(personList, "Anna"));
    ASSERT_EQ(tdm->AktuelleLPE, A);
    EXPECT_EQ(editor->FEditZER_MobileID, 0);
    EXPECT_EQ(editor->Edit_KA->text(), "");
    EXPECT_EQ(editor->TimeEdit_von->text(), "00:00");
    EXPECT_FALSE(editor->Layout_7_Zeit->isVisibleTo(editor));
    EXPECT_FALSE(editor->Button_Fertig->isVisibleTo(editor));
    EXPECT_FALSE(editor->isEnabled());
}

// "Anzeige für" another person while the leader's entry is locked in the editor: the entry is let
// go as the editor lets go of one (unlocked and no longer remembered for a restart), the overview
// beside it is free again, and the synchronisation, stopped for the edit, checks again.
TEST_F(TeamWindowTest, ShowingAnotherPersonLetsTheLockedEntryGo)
{
    const int id = runningEntry(8, 0);
    setNow(9, 0);
    openTeamWindow();
    bearbeiteBezeichnung(id, "Dach");
    ASSERT_EQ(scalarUi(QString("SELECT gesperrt FROM Z_ERFASSUNG WHERE MobileID = %1").arg(id)), "1");
    ASSERT_EQ(tdm->Zer_AktuelleMobileIDlese(), id);
    ASSERT_FALSE(syncThreadRuns());

    click(main->Button_TeamUebersichtFuer);
    clickListRow(personList, rowNamed(personList, "Anna"));
    ASSERT_EQ(tdm->AktuelleLPE, A);
    EXPECT_EQ(editor->FEditZER_MobileID, 0);
    EXPECT_EQ(scalarUi(QString("SELECT gesperrt || '/' || Owner || '/' || ZER_Bezeichnung FROM Z_ERFASSUNG WHERE MobileID = %1").arg(id)),
              "0/1/Dach");
    EXPECT_EQ(tdm->Zer_AktuelleMobileIDlese(), 0);
    EXPECT_TRUE(frame->isEnabled());
    EXPECT_FALSE(main->BearbeitetEintrag());
    EXPECT_TRUE(syncThreadRuns());
}

} // namespace
