// Attendance and pauses through the main window: the starter row, the attendance editor with its
// stop box and delete button, the pause button and its state, and the midnight split at start-up.

#include "EditorShows.h"
#include "MainWindowFixture.h"
#include "ScreenRun.h"

#include "desktop/TZeitAuswahl.h"
#include "uikit/DateEdit.h"
#include "uikit/WidgetDialogService.h"

#include <QMessageBox>
#include <QTimer>
#include <functional>

namespace {

class AttendanceWindow : public MainWindowEditor {
protected:
    void SetUp() override
    {
        MainWindowEditor::SetUp();
        // Work time: a pick of this cost type makes the entry one of the kinds that attendance follows.
        execUi("UPDATE Z_KOSTENART SET ZKA_Type = 1");
        rights("BER_Runden = 15, BER_Praesenzzeit = 1, BER_ZPZ_automatik = 1, BER_ZPZ_startstop = 1");
    }
    void rights(const QString& r) { giveGroup(Person, 1, r); }
    void at(int day, int h, int mi) { BusinessFixture::setNow(2024, 5, day, h, mi); }

    // The delayed steps of the window: the pause state after a rebuild, the repaints.
    void settle()
    {
        scheduler->advance(1200);
        QApplication::processEvents();
    }
    QPushButton* pause() { return main->Button_Pause; }
    void pickCostType(const QString& nr)
    {
        main->OeffneAuswahl(awtKostenArt);
        QApplication::processEvents();
        auto* list = main->findChild<RowListView*>("ListView_Auswahl");
        int row = -1;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i).partText("AuswahlDetail") == nr)
                row = i;
        ASSERT_GE(row, 0);
        UiDriver::click(list->viewport(), list->rowRect(row).center());
        QApplication::processEvents();
    }
    // Rows of one day, oldest first: "day from to hours running".
    QStringList zerRows()
    {
        return rowsOf("SELECT ZER_Datum, ZER_Von, ZER_Bis, ZER_Std100, BisIstNULL, ZER_ZKA || '/' || ZER_Type FROM Z_ERFASSUNG WHERE geloescht = 0"
                      " ORDER BY ZER_Datum, ZER_Von");
    }
    QStringList zpzRows()
    {
        return rowsOf("SELECT ZPZ_Datum, ZPZ_Von, ZPZ_Bis, ZPZ_Std100, BisIstNULL FROM Z_Praesenzzeit WHERE geloescht = 0"
                      " ORDER BY ZPZ_Datum, ZPZ_Von");
    }
    int zpzId(int nth = 0)
    {
        return scalarUi(QString("SELECT MobileID FROM Z_Praesenzzeit WHERE geloescht = 0 ORDER BY ZPZ_Datum, ZPZ_Von LIMIT 1 OFFSET %1").arg(nth))
            .toInt();
    }
};

TEST_F(AttendanceWindow, ArriveStartWorkPauseEndPauseLeaveAcrossMidnight)
{
    rights("BER_Runden = 15, BER_Praesenzzeit = 1, BER_ZPZ_automatik = 1, BER_ZPZ_startstop = 1, BER_Mitternacht = 1,"
           " BER_MitternachtStunden = 2");
    at(6, 21, 0);
    openMain();
    settle();
    EXPECT_EQ(pause()->text(), "Pause");
    EXPECT_TRUE(pause()->isVisible());

    // Arrive: the starter row becomes the running record in place; the editor stays as it was.
    clickRow(rowOfKind("ZPZNEU"));
    EXPECT_EQ(zpzRows(), QStringList{"05-06 21:00 - 0 1"});
    ASSERT_EQ(rows().at(1), "ZPZ|21.00 - |offen|0");
    EXPECT_EQ(tdm->ZPZ_AktuelleMobileIDlese(), zpzId());
    EXPECT_NE(main->AktuellerBereich(), 1);
    EXPECT_TRUE(tdm->InternalLeseBool("StarteSyncSofort", false));

    // Start work: a new entry with a cost type, saved.
    at(6, 21, 5);
    clickRow(rowOfKind("ZERNEU"));
    pickCostType("100");
    ASSERT_EQ(main->Button_Fertig->text(), "Speichern");
    click(main->Button_Fertig);
    EXPECT_EQ(zerRows(), QStringList{"05-06 21:00 - 0 1 100/1"});
    EXPECT_EQ(zpzRows(), QStringList{"05-06 21:00 - 0 1"});   // attendance runs already: no second one
    settle();

    // Pause: work and attendance end at the rounded time; the window follows the pause.
    at(6, 23, 10);
    click(pause());
    settle();
    EXPECT_EQ(zerRows(), QStringList{"05-06 21:00 23:15 2.25 0 100/1"});
    EXPECT_EQ(zpzRows(), QStringList{"05-06 21:00 23:15 2.25 0"});
    EXPECT_EQ(pause()->text(), "Pause beenden");
    EXPECT_FALSE(frame->ListView_Uebersicht->isEnabled());
    EXPECT_FALSE(main->Panel2->isEnabled());
    EXPECT_FALSE(frame->findChild<QWidget*>("ToolBar_Datum")->isEnabled());
    EXPECT_TRUE(rows().contains("ZPZ|21.00 - |23.15|0"));
    // "Benutzerdaten" opens the right-hand panel during the pause.
    click(main->Button1);
    EXPECT_TRUE(main->Panel2->isEnabled());
    EXPECT_EQ(main->AktuellerBereich(), 3);

    // End the pause: attendance and work continue on the same cost type.
    at(6, 23, 40);
    click(pause());
    settle();
    EXPECT_EQ(zerRows(), (QStringList{"05-06 21:00 23:15 2.25 0 100/1", "05-06 23:45 - 0 1 100/1"}));
    EXPECT_EQ(zpzRows(), (QStringList{"05-06 21:00 23:15 2.25 0", "05-06 23:45 - 0 1"}));
    EXPECT_EQ(pause()->text(), "Pause");
    EXPECT_TRUE(frame->ListView_Uebersicht->isEnabled());
    EXPECT_TRUE(main->Panel2->isEnabled());
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Moravel_PauseZER"), 0);

    // Past midnight the program starts again: the work still running is split at 24:00.
    main->close();
    QApplication::processEvents();
    at(7, 0, 20);
    openMain();
    settle();
    EXPECT_EQ(zerRows(), (QStringList{"05-06 21:00 23:15 2.25 0 100/1", "05-06 23:45 +00:00 0.25 0 100/1", "05-07 00:00 - 0 1 100/1"}));
    EXPECT_EQ(zpzRows(), (QStringList{"05-06 21:00 23:15 2.25 0", "05-06 23:45 +00:00 0.25 0", "05-07 00:00 - 0 1"}));
    EXPECT_EQ(rows().at(1), "ZPZ|00.00 - |offen|0");

    // Leave: the stop box ends the attendance at once, and with it the running work.
    at(7, 0, 50);
    clickRow(1);
    EXPECT_EQ(main->AktuellerBereich(), 1);
    EXPECT_EQ(main->TimeEditZPZ_Von->text(), "00:00");
    ASSERT_TRUE(main->cbStopZPZ->isVisible());
    click(main->cbStopZPZ);
    EXPECT_FALSE(main->cbStopZPZ->isVisible());
    EXPECT_EQ(main->labelZPZ_Std100->text(), "0,75");
    EXPECT_EQ(zpzRows().last(), "05-07 00:00 00:45 0.75 0");
    EXPECT_EQ(zerRows().last(), "05-07 00:00 00:45 0.75 0 100/1");
    EXPECT_EQ(scalarUi(QString("SELECT gesperrt || komplett || Owner FROM Z_Praesenzzeit WHERE MobileID = %1").arg(zpzId(2))), "001");
    settle();
    EXPECT_TRUE(rows().contains("ZPZ|00.00 - |00.45|0"));
    // A second start the same night splits nothing again.
    main->close();
    QApplication::processEvents();
    openMain();
    EXPECT_EQ(zerRows().size(), 3);
    EXPECT_EQ(zpzRows().size(), 3);
}

// A midnight split that cannot continue the work today splits nothing and says why: yesterday's
// work and attendance run on as they were, and the next start splits them.
TEST_F(AttendanceWindow, AMidnightSplitThatCannotContinueTheWorkSplitsNothingAndSaysWhy)
{
    rights("BER_Runden = 15, BER_Praesenzzeit = 1, BER_ZPZ_automatik = 1, BER_ZPZ_startstop = 1, BER_Mitternacht = 1,"
           " BER_MitternachtStunden = 2");
    at(6, 23, 0);
    openMain();
    settle();
    clickRow(rowOfKind("ZPZNEU"));
    at(6, 23, 5);
    clickRow(rowOfKind("ZERNEU"));
    pickCostType("100");
    click(main->Button_Fertig);
    settle();
    const QStringList zeiten = zerRows();
    const QStringList praesenz = zpzRows();
    ASSERT_EQ(zeiten, QStringList{"05-06 23:00 - 0 1 100/1"});
    main->close();
    QApplication::processEvents();
    at(7, 0, 20);
    execUi("CREATE TRIGGER nein BEFORE INSERT ON Z_ERFASSUNG BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
    dialogs->messages.clear();
    openMain();
    settle();
    execUi("DROP TRIGGER nein");
    ASSERT_EQ(dialogs->messages.size(), 1) << dialogs->messages.join("; ").toStdString();
    EXPECT_EQ(dialogs->messages.first(), "Die Arbeit über Mitternacht wurde nicht geteilt, es bleibt alles, wie es war: gesperrt");
    EXPECT_EQ(zerRows(), zeiten);
    EXPECT_EQ(zpzRows(), praesenz);
    main->close();
    QApplication::processEvents();
    openMain();
    settle();
    EXPECT_EQ(zerRows(), (QStringList{"05-06 23:00 +00:00 1 0 100/1", "05-07 00:00 - 0 1 100/1"}));
}

TEST_F(AttendanceWindow, SavingTheFirstWorkStartsTheAttendance)
{
    at(6, 7, 55);
    openMain();
    clickRow(rowOfKind("ZERNEU"));
    pickCostType("100");
    ASSERT_EQ(main->Button_Fertig->text(), "Speichern");
    click(main->Button_Fertig);
    EXPECT_EQ(zerRows(), QStringList{"05-06 08:00 - 0 1 100/1"});
    EXPECT_EQ(zpzRows(), QStringList{"05-06 08:00 - 0 1"});
    EXPECT_EQ(rows().at(1), "ZPZ|08.00 - |offen|0");
    EXPECT_EQ(rowOfKind("ZPZNEU"), -1);   // a running attendance hides the starter row
}

TEST_F(AttendanceWindow, StoppingThroughTheSpinnerAndTheClockBehindTheStart)
{
    rights("BER_Runden = 15, BER_Praesenzzeit = 1");
    // Ended at midnight: 00:00 is 24:00 of the day, 2.00 hours.
    at(6, 22, 0);
    const int spaet = tdm->ZPZ_Neu(Clock::now(), Person);
    at(6, 23, 55);
    openMain();
    clickRow(rowOf(spaet));
    EXPECT_TRUE(main->TimeEditZPZ_Bis->isEnabled());
    click(main->cbStopZPZ);
    auto* panel = main->findChild<TimePickerPanel*>("Zeit_Panel");
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(main->findChild<QLabel*>("Zeit_Label")->text(), "Präsenzzeit - BIS");
    EXPECT_EQ(main->TimeEditZPZ_Bis->text(), "00:00");
    // Cancelling brings the stop box back and stores nothing.
    panel->cancel();
    QApplication::processEvents();
    EXPECT_TRUE(main->cbStopZPZ->isVisible());
    EXPECT_EQ(zpzRows(), QStringList{"05-06 22:00 - 0 1"});
    click(main->cbStopZPZ);
    panel->confirm();
    QApplication::processEvents();
    EXPECT_EQ(main->labelZPZ_Std100->text(), "2,00");
    EXPECT_EQ(zpzRows(), QStringList{"05-06 22:00 +00:00 2 0"});
    main->close();
    QApplication::processEvents();

    // A clock behind the start: the end is the start, no hours.
    execUi("DELETE FROM Z_Praesenzzeit");
    rights("BER_Runden = 5, BER_Praesenzzeit = 1");
    at(7, 10, 5);
    const int frueh = tdm->ZPZ_Neu(Clock::now(), Person);
    at(7, 10, 2);
    openMain();
    clickRow(rowOf(frueh));
    click(main->cbStopZPZ);
    EXPECT_EQ(main->TimeEditZPZ_Bis->text(), "10:05");   // 10:02 rounds to 10:00, before the start
    main->findChild<TimePickerPanel*>("Zeit_Panel")->confirm();
    QApplication::processEvents();
    EXPECT_EQ(zpzRows(), QStringList{"05-07 10:05 10:05 0 0"});
    EXPECT_EQ(main->labelZPZ_Std100->text(), "0,00");
}

TEST_F(AttendanceWindow, AnEndBeforeTheStartIsRefused)
{
    rights("BER_Runden = 15, BER_Praesenzzeit = 1");
    at(6, 8, 0);
    const int id = tdm->ZPZ_Neu(Clock::now(), Person);
    at(6, 12, 0);
    tdm->ZPZ_speichernZeiten(id, Clock::now(), TDateTime::encodeTime(8, 0), TDateTime::encodeTime(12, 0), TDateTime::encodeTime(4, 0),
                             4.0, false);
    openMain();
    clickRow(rowOf(id));
    main->TimeEditZPZ_Bis->setTime(TDateTime::encodeTime(7, 0));
    main->ZeitAuswahl->ZeigeZeitAuswahl(main->TimeEditZPZ_Bis);
    main->findChild<TimePickerPanel*>("Zeit_Panel")->confirm();
    QApplication::processEvents();
    EXPECT_EQ(dialogs->messages.last(), "Die bis-Zeit darf nicht vor der von-Zeit liegen!");
    EXPECT_EQ(main->TimeEditZPZ_Bis->text(), "12:00");
    EXPECT_EQ(zpzRows(), QStringList{"05-06 08:00 12:00 4 0"});
}

// A time of the attendance editor that the file refuses is said with the reason, and the editor
// shows what the record holds.
TEST_F(AttendanceWindow, ATimeTheFileRefusesIsSaidAndTheEditorShowsTheRecord)
{
    rights("BER_Runden = 15, BER_Praesenzzeit = 1");
    at(6, 8, 0);
    const int id = tdm->ZPZ_Neu(Clock::now(), Person);
    at(6, 12, 0);
    openMain();
    clickRow(rowOf(id));
    const QStringList vorher = zpzRows();
    execUi("CREATE TRIGGER nein BEFORE UPDATE OF ZPZ_Bis ON Z_Praesenzzeit BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
    dialogs->messages.clear();
    click(main->cbStopZPZ);
    main->findChild<TimePickerPanel*>("Zeit_Panel")->confirm();
    QApplication::processEvents();
    execUi("DROP TRIGGER nein");
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_EQ(dialogs->messages.last(), "Die Präsenzzeit konnte nicht gespeichert werden: gesperrt");
    EXPECT_EQ(zpzRows(), vorher);
    EXPECT_EQ(main->TimeEditZPZ_Bis->text(), "00:00");
    EXPECT_EQ(main->labelZPZ_Std100->text(), "0,00");
}

TEST_F(AttendanceWindow, DeleteAsksAndRemovesTheTeamCopiesToo)
{
    at(6, 8, 0);
    const int id = tdm->ZPZ_Neu(Clock::now(), Person);
    // A member's copy: it takes the creation over from its source.
    execUi(QString("INSERT INTO Z_Praesenzzeit (Mandant_ID, ZPZ_ID, MobileID, ZPZ_LPE_ID, ZPZ_Datum, ZPZ_ERFDAT, ZPZ_ERFUSER)"
                   " SELECT 7, %1, %1, 12, '2024-05-06 00:00:00.000', ZPZ_ERFDAT, ZPZ_ERFUSER FROM Z_Praesenzzeit WHERE ZPZ_ID = %2")
               .arg(id + 1).arg(id));
    for (int m : {id, id + 1})
        execUi(QString("INSERT INTO Moravel_TeamZPZ (Mandant_ID, MVT_ZPZ_ID, MVT_MobileID, MVT_GUID, MVT_ERFUSER) VALUES (7, %1, %1, '{AAAAAAAA-2222-3333-4444-555555555555}', 'ABC-mv')")
                   .arg(m));
    tdm->FBER_Teamerfassung = true;
    openMain();
    tdm->FBER_Teamerfassung = true;
    frame->ZeigeTagesUebersicht(true, true);
    ASSERT_TRUE(rows().at(1).startsWith("ZPZ|08.00 - |offen|"));
    clickRow(rowOf(id));
    EXPECT_EQ(main->FEditZPZ_MobileID, id);
    dialogs->scriptAnswer(false);
    click(main->Button_LoeschenZPZ);
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Z_Praesenzzeit WHERE geloescht = 1"), 0);
    dialogs->scriptAnswer(true);
    click(main->Button_LoeschenZPZ);
    EXPECT_EQ(dialogs->questions.last(), "Soll diese Präsenzzeit gelöscht werden?");
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Z_Praesenzzeit WHERE geloescht = 1"), 2);
    EXPECT_FALSE(main->Layout_Praesenzzeit->isEnabled());
    EXPECT_EQ(tdm->ZPZ_AktuelleMobileIDlese(), 0);
    EXPECT_NE(rowOfKind("ZPZNEU"), -1);
}

TEST_F(AttendanceWindow, ADeleteTheFileRefusesIsShownWithItsReasonAndChangesNothing)
{
    at(6, 8, 0);
    const int id = tdm->ZPZ_Neu(Clock::now(), Person);
    openMain();
    clickRow(rowOf(id));
    ASSERT_EQ(main->FEditZPZ_MobileID, id);
    execUi("CREATE TRIGGER nein BEFORE UPDATE OF geloescht ON Z_Praesenzzeit BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
    dialogs->messages.clear();
    dialogs->scriptAnswer(true);
    click(main->Button_LoeschenZPZ);
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_EQ(dialogs->messages.first(), "Die Präsenzzeit konnte nicht gelöscht werden: gesperrt");
    EXPECT_EQ(countUi("SELECT COUNT(*) FROM Z_Praesenzzeit WHERE geloescht = 1"), 0);
    EXPECT_TRUE(main->Layout_Praesenzzeit->isEnabled());
}

TEST_F(AttendanceWindow, APauseLeftFromYesterdayDoesNotHoldTheWindow)
{
    at(5, 12, 0);
    tdm->PauseSchreibeMobileID_ZER(Person, -5);
    at(6, 8, 0);
    openMain();
    settle();
    EXPECT_EQ(pause()->text(), "Pause");
    EXPECT_EQ(pause()->property("tag").toInt(), 0);
    EXPECT_TRUE(frame->ListView_Uebersicht->isEnabled());
    EXPECT_TRUE(main->Panel2->isEnabled());
}

TEST_F(AttendanceWindow, TheAttendanceDateFollowsTheDateRight)
{
    rights("BER_Runden = 15, BER_Praesenzzeit = 1, BER_DatumMutieren = 1");
    at(6, 8, 0);
    const int id = tdm->ZPZ_Neu(Clock::now(), Person);
    openMain();
    clickRow(rowOf(id));
    UiDriver::click(main->Label_DatumEingabePZ);
    QApplication::processEvents();
    ASSERT_TRUE(main->DateEdit2->isVisible());
    // A future day without the right is refused and changes nothing.
    main->DateEdit2->setDate(QDate(2024, 5, 9));
    main->DateEdit2ClosePicker();
    EXPECT_EQ(dialogs->messages.last(), "Datum ausserhalb der Datumsberechtigung!");
    EXPECT_FALSE(main->DateEdit2->isVisible());
    EXPECT_EQ(zpzRows(), QStringList{"05-06 08:00 - 0 1"});
    UiDriver::click(main->Label_DatumEingabePZ);
    main->DateEdit2->setDate(QDate(2024, 5, 3));
    main->DateEdit2ClosePicker();
    EXPECT_EQ(zpzRows(), QStringList{"05-03 08:00 - 0 1"});
    EXPECT_EQ(tdm->Arbeitsdatum.dateOnly().toDbText(), "2024-05-03 00:00:00.000");
    EXPECT_EQ(scalarUi("SELECT gesperrt FROM Z_Praesenzzeit"), "0");
}

} // namespace

namespace {

// Both stop boxes hand over 24:00 when rounding reaches midnight, not an end of 00:00 clamped to
// the start.
TEST_F(AttendanceWindow, StopsRoundedToMidnightEndAt2400)
{
    rights("BER_Runden = 15, BER_Praesenzzeit = 1, BER_ZPZ_startstop = 1, BER_ZER_startstop = 1");
    const int arbeit = runningEntry(23, 0);
    at(6, 23, 55);
    openMain();
    clickRow(rowOf(arbeit));
    click(editor->Button_LoescheZER);
    click(editor->cbStopZER);
    EXPECT_EQ(zer(arbeit)["ZER_Bis"], "1899-12-31 00:00:00.000");
    EXPECT_EQ(zer(arbeit)["ZER_Std100"].toDouble(), 1.0);
}

} // namespace

namespace {

TEST_F(AttendanceWindow, MovingToAnotherDayDisablesTheAttendanceEditor)
{
    at(6, 8, 0);
    const int id = tdm->ZPZ_Neu(Clock::now(), Person);
    openMain();
    clickRow(rowOf(id));
    EXPECT_TRUE(main->Layout_Praesenzzeit->isEnabled());
    frame->btn_TagMinusClick();
    EXPECT_FALSE(main->Layout_Praesenzzeit->isEnabled());
    EXPECT_EQ(rowOfKind("ZPZ"), -1);   // the day before has no attendance
}

} // namespace

namespace {

// A pause interrupts the running work, and the attendance where the rights keep it automatically;
// where there is nothing of the kind, the button says so instead of doing nothing.
TEST_F(AttendanceWindow, APauseWithNothingToInterruptSaysWhy)
{
    const struct {
        const char* rechte;
        bool arbeit;
        bool pause;
    } faelle[] = {
        {"BER_Runden = 15, BER_Praesenzzeit = 1", false, false},
        {"BER_Runden = 15, BER_Praesenzzeit = 1", true, true},
        {"BER_Runden = 15, BER_Praesenzzeit = 1, BER_ZPZ_automatik = 1", false, true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(std::string(f.rechte) + (f.arbeit ? " with running work" : " without running work"));
        execUi("DELETE FROM Z_Praesenzzeit");
        execUi("DELETE FROM Z_ERFASSUNG");
        execUi("DELETE FROM Moravel_PauseZER");
        execUi("DELETE FROM Moravel_PauseZPZ");
        dialogs->messages.clear();
        rights(f.rechte);
        at(6, 8, 0);
        tdm->ZPZ_Neu(Clock::now(), Person);
        if (f.arbeit)
            runningEntry(8, 0);
        at(6, 10, 0);
        openMain();
        settle();
        const QStringList vorher = zpzRows() + zerRows();
        at(6, 10, 5);
        click(pause());
        at(6, 10, 7);
        settle();
        if (f.pause) {
            EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join("; ").toStdString();
            EXPECT_EQ(pause()->text(), "Pause beenden");
        } else {
            EXPECT_EQ(dialogs->messages, QStringList{"Keine Pause begonnen: Es läuft keine Tätigkeit, die eine Pause unterbrechen "
                                                     "könnte. Eine laufende Präsenzzeit beenden Sie mit „STOPP“ in der Präsenzzeit."});
            EXPECT_EQ(zpzRows() + zerRows(), vorher);
            EXPECT_EQ(pause()->text(), "Pause");
            EXPECT_TRUE(frame->ListView_Uebersicht->isEnabled());
        }
        main->close();
        QApplication::processEvents();
    }
}

} // namespace

// The program's own dialog service shows its message box and its question over the window, not
// at the screen's centre beside it, also while no window is active (after another window closed,
// or before the window manager activates this one). On a screen of 1920 x 1080 with the window
// in its top-left part, the screen's centre lies beside the window.
TEST_F(AttendanceWindow, ItsMessageAndQuestionOpenOverTheWindowAt1920x1080)
{
    if (ScreenRun::inside().isEmpty()) {
        ScreenRun::runAt("AttendanceWindow.ItsMessageAndQuestionOpenOverTheWindowAt1920x1080", {QSize(1920, 1080)});
        return;
    }
    dialogs = nullptr;
    DialogService::setInstance(new WidgetDialogService(QStringLiteral("Moravel")));
    rights("BER_Runden = 15, BER_Praesenzzeit = 1");
    at(6, 10, 0);
    openMain();
    settle();
    main->resize(900, 700);
    main->move(20, 30);
    QApplication::processEvents();
    const QRect fenster = main->frameGeometry();
    ASSERT_LT(fenster.right(), 960) << "the screen's centre must lie beside the window";

    // The box that opens while `handlung` runs, answered No (the question) or OK.
    auto boxWaehrend = [](const std::function<void()>& handlung) {
        std::pair<QString, QRect> box;
        QTimer suche;
        QObject::connect(&suche, &QTimer::timeout, [&box] {
            auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!b || !b->isVisible())
                return;
            box = {b->text(), b->frameGeometry()};
            b->done(QMessageBox::No);
        });
        suche.start(10);
        handlung();
        return box;
    };
    const struct {
        const char* name;
        bool aktiv;
    } faelle[] = {{"the window active", true}, {"no window active", false}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        if (f.aktiv) {
            main->activateWindow();
        } else {
            // Another window of the program had the focus and closed.
            QWidget anderes;
            anderes.setGeometry(1500, 700, 300, 200);
            anderes.show();
            anderes.activateWindow();
            QApplication::processEvents();
            anderes.close();
        }
        QApplication::processEvents();
        ASSERT_EQ(QApplication::activeWindow() == main.data(), f.aktiv);

        const auto meldung = boxWaehrend([&] { click(pause()); });
        EXPECT_TRUE(meldung.first.startsWith("Keine Pause begonnen")) << meldung.first.toStdString();
        EXPECT_TRUE(fenster.contains(meldung.second)) << meldung.second.x() << "," << meldung.second.y() << " "
                                                      << meldung.second.width() << "x" << meldung.second.height();
        settle();

        if (!f.aktiv)
            QApplication::setActiveWindow(nullptr);
        main->FAnalyseKlickSekunde = -100;
        const auto frage = boxWaehrend([&] {
            for (int i = 0; i < 3; ++i)
                main->LabelVersionClick();
        });
        EXPECT_EQ(frage.first, "Analysedaten hochladen?");
        EXPECT_TRUE(fenster.contains(frage.second)) << frage.second.x() << "," << frage.second.y() << " "
                                                    << frage.second.width() << "x" << frage.second.height();
    }
    DialogService::setInstance(nullptr);
}

namespace {

// A pause ends the running work and attendance under an editor open on them: the editor shows the
// record as the pause stored it, and so it does once the pause has ended.
TEST_F(AttendanceWindow, AnEditorOpenOnWhatAPauseEndsShowsItAsStored)
{
    const struct {
        const char* name;
        bool arbeit;   // the time entry in its editor, else the attendance in its editor
    } faelle[] = {{"the running work in the time-entry editor", true}, {"the running attendance in its editor", false}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        execUi("DELETE FROM Z_Praesenzzeit");
        execUi("DELETE FROM Z_ERFASSUNG");
        at(6, 17, 30);
        const int anwesend = tdm->ZPZ_Neu(Clock::now(), Person);
        const int arbeit = runningEntry(17, 45);
        at(6, 17, 48);
        openMain();
        settle();
        clickRow(rowOf(f.arbeit ? arbeit : anwesend));
        ASSERT_EQ(main->AktuellerBereich(), f.arbeit ? 2 : 1);
        const QStringList offen = editorsShow(*main);
        click(pause());
        at(6, 17, 49);
        settle();
        ASSERT_EQ(pause()->text(), "Pause beenden");
        EXPECT_NE(editorsShow(*main), offen);
        {
            const auto [gezeigt, gespeichert] = editorsShowAndStored(*main);
            EXPECT_EQ(gezeigt, gespeichert);
        }
        EXPECT_TRUE(rows().contains(f.arbeit ? "ZER|17.45 - |17.45|0" : "ZPZ|17.30 - |17.45|0")) << rows().join("; ").toStdString();

        at(6, 18, 20);
        click(pause());
        at(6, 18, 21);
        settle();
        ASSERT_EQ(pause()->text(), "Pause");
        {
            const auto [gezeigt, gespeichert] = editorsShowAndStored(*main);
            EXPECT_EQ(gezeigt, gespeichert);
        }
        main->close();
        QApplication::processEvents();
    }
}

} // namespace
