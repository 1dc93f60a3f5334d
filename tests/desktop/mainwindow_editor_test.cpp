// The time-entry editor in the main window: a stored login opens the window on the day overview,
// a click opens an entry in the editor beside it, and the editor's stores freeze the overview and
// stop the synchronisation until the save.

#include "EditorShows.h"
#include "MainWindowFixture.h"
#include "desktop/TZeitAuswahl.h"

#include <functional>

TEST_F(MainWindowEditor, StoppingARunningTimeThroughTheWindow)
{
    const int id = runningEntry(8, 0);
    setNow(16, 7);
    openMain();
    ASSERT_TRUE(main->bAngemeldet);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->isEnabled());
    EXPECT_EQ(main->AktuellerBereich(), 2);
    EXPECT_FALSE(editor->isEnabled());
    EXPECT_TRUE(syncThreadRuns());   // the check thread of the start
    ASSERT_EQ(rows().at(rowOf(id)), "ZER|08.00 - |offen|0");
    const auto laufend = zer(id);
    EXPECT_EQ(laufend["gesperrt"], "0");
    EXPECT_EQ(laufend["komplett"], "1");
    EXPECT_EQ(laufend["BisIstNULL"], "1");
    EXPECT_EQ(laufend["Owner"], "1");
    screenshot(main, "mainwindow_overview");

    // Opened from the overview: shown in the editor, nothing stored, the check thread goes on.
    clickRow(rowOf(id));
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->isEnabled());
    EXPECT_EQ(editor->FEditZER_MobileID, id);
    EXPECT_EQ(main->Button_Fertig->text(), "Neu");
    EXPECT_EQ(editor->Button_LoescheZER->text(), "Bearbeiten");
    EXPECT_EQ(editor->TimeEdit_von->text(), "08:00");
    EXPECT_TRUE(main->Label_DatumEingabe->text().startsWith("Datum: Mo 06.05.2024"));
    EXPECT_EQ(zer(id), laufend);
    EXPECT_TRUE(syncThreadRuns());

    // Stop: the end is taken when the spinner is confirmed; times, hours, costs and the finished
    // state are written, the entry is locked, the overview frozen and the thread stopped.
    click(editor->Button_LoescheZER);
    click(editor->cbStopZER);
    ASSERT_TRUE(main->Zeit_Panel->isVisible());
    EXPECT_EQ(zer(id), laufend);
    editor->Zeit_Panel->confirm();
    QApplication::processEvents();
    expectStoppedAt16AndLocked(id);
    EXPECT_EQ(tdm->InternalLeseINT("aktuelleZER", 0), id);
    EXPECT_EQ(main->Button_Fertig->text(), "Speichern");
    EXPECT_FALSE(frame->isEnabled());
    EXPECT_EQ(frame->ListView_Uebersicht->opacity(), 0.5);
    EXPECT_EQ(rows().at(rowOf(id)), "ZER|08.00 - |offen|0");   // frozen, not rebuilt
    EXPECT_FALSE(syncThreadRuns());
    EXPECT_TRUE(main->BearbeitetEintrag());
    screenshot(main, "mainwindow_editor");

    // Save: unlocked and finished, the overview live again with the stopped row, a new check.
    click(main->Button_Fertig);
    const auto r = zer(id);
    EXPECT_EQ(r["gesperrt"], "0");
    EXPECT_EQ(r["Owner"], "1");
    EXPECT_EQ(r["komplett"], "0");
    EXPECT_EQ(r["CloudStatus"], "0");
    EXPECT_EQ(r["ZER_Std100"].toDouble(), 8.0);
    EXPECT_EQ(r["ZER_Betrag"].toDouble(), 320.0);
    EXPECT_EQ(tdm->InternalLeseINT("aktuelleZER", -1), 0);
    EXPECT_TRUE(frame->isEnabled());
    EXPECT_EQ(frame->ListView_Uebersicht->opacity(), 1.0);
    EXPECT_EQ(rows().at(rowOf(id)), "ZER|08.00 - |16.00|0");
    EXPECT_TRUE(rows().contains("# Arbeitszeit  ( 8 Std. )"));
    EXPECT_EQ(main->Button_Fertig->text(), "NEU");
    EXPECT_FALSE(main->BearbeitetEintrag());
    EXPECT_TRUE(syncThreadRuns());
    screenshot(main, "mainwindow_saved");
}

// A save whose closing of the person's other running entry the file refuses says so and saves
// the entry all the same; the other entry stays as it was.
TEST_F(MainWindowEditor, ASaveThatCannotEndTheOtherRunningEntrySaysSo)
{
    const int andere = runningEntry(7, 0);
    const int id = runningEntry(8, 0);
    setNow(16, 7);
    openMain();
    clickRow(rowOf(id));
    click(editor->Button_LoescheZER);   // "Bearbeiten"
    click(editor->cbStopZER);
    editor->Zeit_Panel->confirm();
    QApplication::processEvents();
    const auto vorher = zer(andere);
    execUi(QString("CREATE TRIGGER nein BEFORE UPDATE ON Z_ERFASSUNG WHEN OLD.MobileID = %1 BEGIN SELECT RAISE(ABORT, 'gesperrt'); END")
               .arg(andere));
    dialogs->messages.clear();
    click(main->Button_Fertig);
    execUi("DROP TRIGGER nein");
    ASSERT_EQ(dialogs->messages.size(), 1) << dialogs->messages.join(" | ").toStdString();
    EXPECT_EQ(dialogs->messages.first(), "Die laufenden Einträge konnten nicht beendet werden: gesperrt");
    EXPECT_EQ(zer(andere), vorher);
    EXPECT_EQ(zer(id)["gesperrt"], "0");
    EXPECT_EQ(zer(id)["komplett"], "0");
}

// A restart reopens the entry that was locked when the program ended: frozen overview, the entry
// in the editor ready to be saved, no check thread. A remembered entry that is gone leaves the
// editor closed on today.
TEST_F(MainWindowEditor, RestartReopensTheLockedEntry)
{
    const int id = runningEntry(8, 0);
    tdm->ZER_SetzeSperre(id, true);
    tdm->ZER_AktuelleMobileIDschreibe(id);
    setNow(9, 0);
    openMain();
    EXPECT_EQ(editor->FEditZER_MobileID, id);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_TRUE(editor->isEnabled());
    EXPECT_EQ(editor->Button_LoescheZER->text(), "Löschen");
    EXPECT_FALSE(frame->isEnabled());
    EXPECT_GE(rowOf(id), 0);
    EXPECT_TRUE(main->BearbeitetEintrag());
    EXPECT_FALSE(syncThreadRuns());
    click(main->Button_Fertig);
    EXPECT_EQ(zer(id)["gesperrt"], "0");
    EXPECT_TRUE(frame->isEnabled());
    main->close();
    QApplication::processEvents();

    tdm->ZER_AktuelleMobileIDschreibe(-4711);
    openMain();
    EXPECT_EQ(editor->FEditZER_MobileID, 0);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(editor->isEnabled());
    EXPECT_TRUE(frame->isEnabled());
    EXPECT_TRUE(syncThreadRuns());
}

// A restart (as the update road makes one) reopens a locked entry as it was left: the editor and the
// overview beside it offer what they offered before the restart, the locked entry's save and
// delete over fields that take input, the overview frozen.
TEST_F(MainWindowEditor, ARestartReopensALockedEntryWithWhatItOffered)
{
    const struct {
        const char* name;
        std::function<int()> sperren;   // locks an entry through the window, its MobileID
    } faelle[] = {
        {"a new entry never saved", [&] {
             clickRow(rowOfKind("ZERNEU"));
             return int(editor->FEditZER_MobileID);
         }},
        {"a running entry whose description was typed", [&] {
             const int id = scalarUi("SELECT MobileID FROM Z_ERFASSUNG WHERE ZER_ZKA = '100'").toInt();
             bearbeiteBezeichnung(id, "Dach");
             return id;
         }},
    };
    runningEntry(8, 0);
    setNow(9, 0);
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        openMain();
        const int id = f.sperren();
        ASSERT_EQ(zer(id)["gesperrt"], "1");
        ASSERT_EQ(tdm->InternalLeseINT("aktuelleZER", 0), id);
        const QStringList vorher = editorOffers(*main);
        ASSERT_TRUE(vorher.contains("Button_Fertig: Speichern [on]")) << vorher.join("; ").toStdString();
        main->close();
        QApplication::processEvents();

        openMain();
        EXPECT_EQ(editor->FEditZER_MobileID, id);
        EXPECT_EQ(editorOffers(*main), vorher);
        EXPECT_TRUE(main->BearbeitetEintrag());
        EXPECT_FALSE(syncThreadRuns());
        main->close();
        QApplication::processEvents();
        tdm->ZER_SetzeSperre(id, false);
        tdm->ZER_AktuelleMobileIDschreibe(0);
    }
}

// Another day in the overview leaves nothing of the day before in the editors: they show what a
// fresh start shows, with no record behind them for a button to act on.
TEST_F(MainWindowEditor, AnotherDayLeavesNoRecordOfTheDayBeforeInTheEditors)
{
    giveGroup(Person, 1, "BER_Runden = 15, BER_Praesenzzeit = 1, BER_InZukunftErlauben = 1");
    setNow(7, 30);
    const int anwesend = tdm->ZPZ_Neu(Clock::now(), Person);
    const int arbeit = runningEntry(8, 0);
    setNow(9, 0);
    openMain();
    const QStringList frisch = editorsShow(*main);
    const struct {
        const char* name;
        std::function<void()> wechsel;
    } wechsel[] = {
        {"day back", [&] { frame->btn_TagMinusClick(); }},
        {"day forward", [&] { frame->btn_TagPlusClick(); }},
        {"day of the month calendar", [&] {
             main->ReagiereAufMonatskalenderKlick(TDateTime::encode(2024, 5, 2), 0, true);
             scheduler->advance(50);
             QApplication::processEvents();
         }},
    };
    for (const auto& w : wechsel) {
        for (const int satz : {arbeit, anwesend}) {
            SCOPED_TRACE(std::string(w.name) + (satz == arbeit ? " from a time entry" : " from an attendance"));
            frame->Label_TopDatumClick();
            clickRow(rowOf(satz));
            ASSERT_NE(editorsShow(*main), frisch);
            w.wechsel();
            ASSERT_NE(tdm->Arbeitsdatum.dateOnly().value(), Clock::today().value());
            EXPECT_EQ(editorsShow(*main), frisch);
            EXPECT_FALSE(editor->isEnabled());
            EXPECT_FALSE(main->Layout_Praesenzzeit->isEnabled());
            EXPECT_TRUE(main->Label_DatumEingabe->text().contains(tdm->Arbeitsdatum.date().toString("dd.MM.yyyy")))
                << main->Label_DatumEingabe->text().toStdString();
        }
    }
}

// A run that removed the logged-in user and ends while an entry is open leaves the entry to be
// finished: the session ends at its save, and the saved entry stays waiting for upload.
TEST_F(MainWindowEditor, AUserRemovedWhileAnEntryIsOpenIsLoggedOutAtItsSave)
{
    const int id = runningEntry(8, 0);
    setNow(16, 7);
    openMain();
    ASSERT_TRUE(main->bAngemeldet);
    clickRow(rowOf(id));
    click(editor->Button_LoescheZER);
    click(editor->cbStopZER);
    editor->Zeit_Panel->confirm();
    QApplication::processEvents();
    ASSERT_TRUE(main->BearbeitetEintrag());
    // What the run left on the device, and its end.
    execUi("UPDATE Moravel_User SET FlagGeloescht = 1 WHERE USR_Kurz = 'ABC'");
    main->SyncEreignis(TSyncStatus::SyncUpdateFertig, 0);
    EXPECT_TRUE(main->bAngemeldet);
    EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join("; ").toStdString();

    click(main->Button_Fertig);
    EXPECT_FALSE(main->bAngemeldet);
    EXPECT_EQ(dialogs->messages, QStringList{TWindowsForm::UserEntferntText("ABC")});
    EXPECT_EQ(main->AktuellerBereich(), 3);
    EXPECT_FALSE(syncThreadRuns());
    const auto r = zer(id);
    EXPECT_EQ(r["gesperrt"] + r["komplett"] + r["Owner"], "001");
    EXPECT_EQ(r["ZER_Std100"].toDouble(), 8.0);
}

// Tab goes through the left column (day overview, pause button), then what lies over it (the time
// spinner), then the shown area, and from the editor's fields into its text panel; parts made
// only when first needed take their places in that order.
TEST_F(MainWindowEditor, TabRunsThroughTheLeftColumnThenTheShownArea)
{
    openMain();
    const auto tabOrder = [&] {
        QStringList names;
        for (QWidget* w = main->nextInFocusChain(); w != main; w = w->nextInFocusChain())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(main))
                names << w->objectName();
        return names;
    };
    const QStringList links{"Bereiche", "Image_KalenderAnzeigen", "ListView_Uebersicht", "Button_Pause"};
    const QStringList praesenz{"TimeEditZPZ_Von", "TimeEditZPZ_Bis", "cbStopZPZ", "Button_LoeschenZPZ"};
    const QStringList spinner{"TimeEdit1", "Zeit_SpeedButtonAufStd", "Zeit_SpeedButtonAbStd", "Zeit_SpeedButtonAuf",
                              "Zeit_SpeedButtonAb", "Zeit_btn_OK", "Zeit_btn_Abbrechen"};
    main->ZeigeBereich(1, true);
    EXPECT_EQ(tabOrder(), links + praesenz + QStringList{"Button1"});
    main->ZeitAuswahl->ZeigeZeitAuswahl(main->TimeEditZPZ_Von);
    EXPECT_EQ(tabOrder(), links + spinner + praesenz + QStringList{"Button1"});
    main->ZeitAuswahl->Zeit_btn_AbbrechenClick();

    main->ZeigeBereich(2, true);
    editor->ZeigeTextEingabe(true, QString(), "Zusatztext");
    const QStringList order = tabOrder();
    const qsizetype fertig = order.indexOf("Button_Fertig");
    ASSERT_GE(fertig, 0) << order.join(", ").toStdString();
    EXPECT_EQ(order.mid(fertig), (QStringList{"Button_Fertig", "Memo_Eingabe", "BtnText_OK", "btnText_Abbrechen", "Button1"}));
}
