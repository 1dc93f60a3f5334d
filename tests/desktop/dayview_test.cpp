/*
 * Tests of the day overview and its entry editor on the fixture's window. Each test seeds
 * Z_ERFASSUNG and Z_PRAESENZZEIT rows through SQL or tdm's save helpers, builds the window with
 * makeWindow, then drives `frame` (the overview list) and `editor` by clicks or direct calls. It
 * checks both the widgets and the stored row read back with zer(id). The overview is compared as
 * strings from rows(), whose entries hold a row's kind, start or hours, end, and status separated
 * by bars, with headers starting with "#". Locking an entry freezes the frame (disabled and dimmed
 * to 0.5) until it is saved or released. The last tests cover the rebuild in pieces, which keeps
 * the old list until its last piece and must then match a whole rebuild.
 */
#include "DayViewFixture.h"

#include "uikit/RowListView.h"
#include "uikit/TimeEdit.h"
#include "uikit/TimePickerPanel.h"
#include "tests/uikit/UiDriver.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <memory>
#include <vector>

namespace {

// Adds two helpers that click through real mouse events instead of calling handlers, so a widget's
// visibility, enabled state and position decide whether the click takes effect.
class DayView : public DayViewFixture {
protected:
    void clickRow(int row)
    {
        // rowOf and rowOfKind give -1 for a missing row; an ASSERT in a void helper only returns
        // from the helper, so the calling test goes on and fails on its next check.
        ASSERT_GE(row, 0);
        // The row is scrolled into view first so that the centre of its rect lies inside the
        // viewport and the click lands on it.
        frame->ListView_Uebersicht->scrollTo(frame->ListView_Uebersicht->model()->index(row, 0));
        const QRect r = frame->ListView_Uebersicht->rowRect(row);
        UiDriver::click(frame->ListView_Uebersicht->viewport(), r.center());
        // Lets the slots triggered by the click, and any updates they queue, run before the test
        // reads the state.
        QApplication::processEvents();
    }
    void click(QWidget* w)
    {
        // A click on a hidden or disabled widget would do nothing and the test would fail later
        // without a clue; this check fails at once and names the widget.
        ASSERT_TRUE(w->isVisible() && w->isEnabled()) << w->objectName().toStdString();
        UiDriver::click(w);
        QApplication::processEvents();
    }
};

// The road of stopping a running time: open the row, unlock the fields, stop, confirm the spinner,
// save; the row in the file is checked after each step.
TEST_F(DayView, StopRoadThroughTheSpinnerWritesTimesCostsAndLocksUntilSave)
{
    // A running entry starts at 08:00 with no end; the clock then stands at 16:07 on the fixture's
    // day.
    const int id = runningEntry(8, 0);
    setNow(16, 7);
    makeWindow();
    ASSERT_EQ(rows().at(rowOf(id)), "ZER|08.00 - |offen|0");

    // Opening a row loads the entry without locking it: the editor offers "Neu" and "Bearbeiten",
    // and the host was asked for area 2 with true.
    clickRow(rowOf(id));
    EXPECT_EQ(editor->FEditZER_MobileID, id);
    EXPECT_EQ(editor->Button_Fertig->text(), "Neu");
    EXPECT_EQ(editor->Button_LoescheZER->text(), "Bearbeiten");
    EXPECT_TRUE(host.bereiche.contains(qMakePair(2, true)));
    EXPECT_EQ(zer(id)["gesperrt"], "0");

    // The same button changes meaning: its first click unlocks and relabels it "Löschen", so a
    // second click would delete, as DeleteAsksAndOnNoKeepsTheRow shows.
    click(editor->Button_LoescheZER);   // "Bearbeiten" unlocks the fields
    EXPECT_EQ(editor->Button_LoescheZER->text(), "Löschen");
    // 16:07 is 7 minutes past 16:00 and 8 minutes before 16:15, so the proposed end is 16:00; the
    // stop box hides while the spinner is open.
    click(editor->cbStopZER);
    EXPECT_TRUE(editor->Zeit_Panel->isVisible());
    EXPECT_EQ(editor->TimeEdit_bis->text(), "16:00");   // 16:07 to the nearest quarter
    EXPECT_FALSE(editor->cbStopZER->isVisible());
    auto r = zer(id);
    EXPECT_EQ(r["BisIstNULL"], "1");   // nothing taken before the spinner's OK
    EXPECT_EQ(r["gesperrt"], "0");

    // Only the spinner's OK stores the end: 16:00 minus 08:00 gives the 8,00 hours, and the entry
    // is now locked with "Speichern" offered.
    editor->Zeit_Panel->confirm();
    QApplication::processEvents();
    expectStoppedAt16AndLocked(id);
    EXPECT_EQ(editor->Label_Std100->text(), "8,00");
    EXPECT_EQ(editor->Button_Fertig->text(), "Speichern");
    // aktuelleZER holds the id of the entry being edited while it is locked; saving resets it to
    // 0.
    EXPECT_EQ(tdm->InternalLeseINT("aktuelleZER", 0), id);
    // At least one stop of the synchronisation is expected.
    EXPECT_GE(host.syncStops, 1);
    // Frozen: disabled, dimmed and not rebuilt by an unforced call.
    EXPECT_FALSE(frame->isEnabled());
    EXPECT_EQ(frame->ListView_Uebersicht->opacity(), 0.5);
    // The second argument false makes the rebuild unforced, so the frozen list keeps showing
    // "offen" although the file already has an end.
    frame->ZeigeTagesUebersicht(true, false);
    EXPECT_EQ(rows().at(rowOf(id)), "ZER|08.00 - |offen|0");
    screenshot(window, "dayview_editor_locked");

    // Saving releases the lock and stores the cost: 320.0 for 8,00 hours is 40 an hour.
    click(editor->Button_Fertig);
    r = zer(id);
    EXPECT_EQ(r["gesperrt"], "0");
    EXPECT_EQ(r["Owner"], "1");
    EXPECT_EQ(r["komplett"], "0");
    EXPECT_EQ(r["ZER_Betrag"].toDouble(), 320.0);
    EXPECT_EQ(tdm->InternalLeseINT("aktuelleZER", -1), 0);
    // After saving the button reads "NEU", in capitals, unlike the "Neu" shown when a row is
    // opened.
    EXPECT_EQ(editor->Button_Fertig->text(), "NEU");
    EXPECT_EQ(host.checkStarts, 1);
    EXPECT_TRUE(frame->isEnabled());
    EXPECT_EQ(rows().at(rowOf(id)), "ZER|08.00 - |16.00|0");
    // The attendance header has no sum, while the work header gains the 8 hours of the saved
    // entry.
    EXPECT_EQ(rows().first(), "# Präsenzzeit ");
    EXPECT_TRUE(rows().contains("# Arbeitszeit  ( 8 Std. )"));
}

TEST_F(DayView, StopWithStartStopRightTakesTheEndAtOnce)
{
    // With the start/stop right, stopping takes the end at once without the spinner.
    giveGroup(Person, 1, "BER_Runden = 15, BER_ZER_startstop = 1");
    const int id = runningEntry(16, 0);
    // The start moves to 16:10, so the rounded now of 16:00 lies before it.
    execUi(QString("UPDATE Z_ERFASSUNG SET ZER_Von = '1899-12-30 16:10:00.000' WHERE MobileID = %1").arg(id));
    setNow(16, 7);   // rounds to 16:00, before the start: the end is the start
    makeWindow();
    clickRow(rowOf(id));
    click(editor->Button_LoescheZER);
    // With this right the start stays disabled even after "Bearbeiten".
    EXPECT_FALSE(editor->TimeEdit_von->isEnabled());
    click(editor->cbStopZER);
    // The end is clamped to the start, giving 16:10 and 0 hours, and the entry stays locked until
    // it is saved.
    EXPECT_FALSE(editor->Zeit_Panel->isVisible());
    const auto r = zer(id);
    EXPECT_EQ(r["ZER_Bis"], "1899-12-30 16:10:00.000");
    EXPECT_EQ(r["BisIstNULL"], "0");
    EXPECT_EQ(r["ZER_Std100"].toDouble(), 0.0);
    EXPECT_EQ(r["gesperrt"], "1");
}

TEST_F(DayView, CancelledSpinnerStoresNothingAndOffersStopAgain)
{
    const int id = runningEntry(8, 0);
    setNow(12, 0);
    makeWindow();
    clickRow(rowOf(id));
    click(editor->Button_LoescheZER);
    click(editor->cbStopZER);
    // Cancelling leaves the row untouched: no end, no lock, no hours, and the stop box comes back.
    editor->Zeit_Panel->cancel();
    QApplication::processEvents();
    EXPECT_TRUE(editor->cbStopZER->isVisible());
    const auto r = zer(id);
    EXPECT_EQ(r["BisIstNULL"], "1");
    EXPECT_EQ(r["gesperrt"], "0");
    EXPECT_EQ(r["ZER_Std100"].toDouble(), 0.0);
}

// Hours from the picked end: an end of 00:00 is 24:00, a 24-hour span counts nothing, an end
// before the start gives no hours.
TEST_F(DayView, HoursFromTimes)
{
    // Times are minutes after midnight. Case one: 08:00 to 00:00 counts as 24:00, giving 16 hours
    // with the end stored on the next day. Case two: 00:00 to 00:00 counts nothing. Case three:
    // 08:00 to 09:20 is 80 minutes, stored as 1.33.
    const struct {
        int von;
        int bis;
        const char* label;
        double std;
        const char* gespeichertBis;
    } faelle[] = {{8 * 60, 0, "16,00", 16.0, "1899-12-31 00:00:00.000"},
                  {0, 0, "0,00", 0.0, "1899-12-31 00:00:00.000"},
                  {8 * 60, 9 * 60 + 20, "1,33", 1.33, "1899-12-30 09:20:00.000"}};
    makeWindow();
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.label);
        // Minutes are split into hour and minute, so 480 becomes 8 and 0.
        const int id = runningEntry(f.von / 60, f.von % 60);
        // Closing the picker after setting the end stores the times directly and locks the entry,
        // without any button.
        editor->LadeZERInEingabe(id);
        editor->TimeEdit_bis->setHourMinute(f.bis / 60, f.bis % 60);
        editor->TimeEdit_bisClosePicker();
        EXPECT_EQ(editor->Label_Std100->text(), f.label);
        const auto r = zer(id);
        EXPECT_DOUBLE_EQ(r["ZER_Std100"].toDouble(), f.std);
        EXPECT_EQ(r["ZER_Bis"], f.gespeichertBis);
        EXPECT_EQ(r["gesperrt"], "1");
        // The lock is released so that the next case's entry is not loaded against a frozen frame.
        editor->SperreEintrag(false);
    }
}

// An end before the start would be stored with no hours: it is refused and the row stays as it was.
TEST_F(DayView, EndBeforeStartIsRefused)
{
    makeWindow();
    const int id = runningEntry(10, 0);
    editor->LadeZERInEingabe(id);
    const auto vorher = zer(id);
    // 09:00 lies before the 10:00 start: a message is shown, the field falls back to 00:00 and the
    // stored row stays the same.
    editor->TimeEdit_bis->setHourMinute(9, 0);
    editor->TimeEdit_bisClosePicker();
    EXPECT_EQ(dialogs->messages.last(), "Die bis-Zeit darf nicht vor der von-Zeit liegen!");
    // zer returns the whole row, so this equality compares every column.
    EXPECT_EQ(zer(id), vorher);
    EXPECT_EQ(editor->TimeEdit_bis->text(), "00:00");
}

TEST_F(DayView, ClearingTheTimesKeepsTheHours)
{
    const int id = runningEntry(8, 0);
    makeWindow();
    editor->LadeZERInEingabe(id);
    editor->TimeEdit_bis->setHourMinute(10, 30);
    editor->TimeEdit_bisClosePicker();
    // Queues a yes for the next question the dialogs ask.
    dialogs->scriptAnswer(true);
    // The helper requires the button to be visible, so it is shown by hand first.
    editor->Button_LoescheVonBis->show();
    click(editor->Button_LoescheVonBis);
    EXPECT_EQ(dialogs->questions.last(), "Sollen von-Zeit und bis-Zeit gelöscht werden?");
    const auto r = zer(id);
    // The 2.5 hours from 08:00 to 10:30 are kept, while the start is marked null and set to the
    // zero time.
    EXPECT_EQ(r["ZER_Std100"].toDouble(), 2.5);
    EXPECT_EQ(r["VonIstNULL"], "1");
    EXPECT_EQ(r["ZER_Von"], "1899-12-30 00:00:00.000");
    frame->ZeigeTagesUebersicht(true, true);
    // Without times the row shows its hours as "2,50 Std." and no end text.
    EXPECT_EQ(rows().at(rowOf(id)), "ZER|2,50 Std.||0");
}

TEST_F(DayView, SaveRefusesWithoutCostTypeOrAllowedType)
{
    // The empty third argument creates the entry without a cost type.
    const int id = runningEntry(8, 0, QString());
    makeWindow();
    clickRow(rowOf(id));
    // The entry is locked by hand, so saving runs against a locked entry.
    editor->SperreEintrag(true);
    const auto vorher = zer(id);
    click(editor->Button_Fertig);
    EXPECT_EQ(dialogs->messages.last(), "Sie müssen eine Kostenart angeben!");
    // The host was asked to open exactly one selection: the one for cost types.
    EXPECT_EQ(host.auswahl, QList<int>{int(awtKostenArt)});
    EXPECT_EQ(zer(id), vorher);   // still locked, nothing stored

    // With this group's rights and a cost type set, saving now fails on the type instead.
    giveGroup(Person, 1, "BER_Runden = 15, BER_Typ = '01111'");
    tdm->ZER_speichernKA(id, "100");
    // The snapshot is taken after the cost type was stored, since that call changed the row.
    const auto gesperrt = zer(id);
    editor->LadeZERInEingabe(id);
    click(editor->Button_Fertig);
    EXPECT_EQ(dialogs->messages.last(), "Sie müssen den Typ angeben!");
    EXPECT_EQ(zer(id), gesperrt);
}

TEST_F(DayView, SaveClosesTheOtherOpenEntriesAtThisStart)
{
    // Two running entries, at 08:00 and at 10:00.
    const int erster = runningEntry(8, 0);
    const int zweiter = runningEntry(10, 0);
    makeWindow();
    editor->LadeZERInEingabe(zweiter);
    editor->SperreEintrag(true);
    // Saving the second entry ends the first at the second's start of 10:00.
    click(editor->Button_Fertig);
    const auto a = zer(erster);
    EXPECT_EQ(a["ZER_Bis"], "1899-12-30 10:00:00.000");
    EXPECT_EQ(a["BisIstNULL"], "0");
    EXPECT_EQ(zer(zweiter)["BisIstNULL"], "1");   // the saved entry keeps running
    EXPECT_EQ(zer(zweiter)["gesperrt"], "0");
}

TEST_F(DayView, ContinueStartsANewRunningEntryOnTheSameObject)
{
    const int id = runningEntry(8, 0);
    // A name is stored so that the continuation can be checked to copy it.
    tdm->ZER_speichernBez(id, "Dach");
    makeWindow();
    editor->LadeZERInEingabe(id);
    // The entry is ended at 09:00, released and marked complete before it is reloaded; a complete
    // entry is where the test expects "Fortsetzen".
    editor->TimeEdit_bis->setHourMinute(9, 0);
    editor->TimeEdit_bisClosePicker();
    editor->SperreEintrag(false);
    tdm->ZER_speichernIstKomplett(id, true);
    // The continuation starts at this new now of 11:00.
    setNow(11, 0);
    editor->LadeZERInEingabe(id);
    ASSERT_FALSE(editor->Button_Fortsetzen->isHidden());
    dialogs->scriptAnswer(true);
    click(editor->Button_Fortsetzen);
    EXPECT_EQ(dialogs->questions.last(), "Soll diese Tätigkeit fortgesetzt werden?");
    // The editor switches to the new entry's id.
    const int neu = editor->FEditZER_MobileID;
    ASSERT_NE(neu, id);
    const auto r = zer(neu);
    EXPECT_EQ(r["ZER_Von"], "1899-12-30 11:00:00.000");
    EXPECT_EQ(r["ZER_ZKA"], "100");
    EXPECT_EQ(r["ZER_Bezeichnung"], "Dach");
    EXPECT_EQ(r["BisIstNULL"], "1");
    EXPECT_EQ(r["gesperrt"], "0");
    // The continued entry keeps its own end of 09:00.
    EXPECT_EQ(zer(id)["ZER_Bis"], "1899-12-30 09:00:00.000");
}

TEST_F(DayView, DeleteAsksAndOnNoKeepsTheRow)
{
    const int id = runningEntry(8, 0);
    makeWindow();
    clickRow(rowOf(id));
    click(editor->Button_LoescheZER);   // Bearbeiten
    // A scripted no keeps the row; after it the button still reads "Löschen", so the next click
    // asks again.
    dialogs->scriptAnswer(false);
    click(editor->Button_LoescheZER);   // Löschen, No
    EXPECT_EQ(dialogs->questions.last(), "Soll dieser Eintrag gelöscht werden?");
    EXPECT_EQ(zer(id)["geloescht"], "0");
    dialogs->scriptAnswer(true);
    click(editor->Button_LoescheZER);
    // With yes the row is marked deleted, leaves the overview, and aktuelleZER drops to 0.
    EXPECT_EQ(zer(id)["geloescht"], "1");
    EXPECT_EQ(rowOf(id), -1);
    EXPECT_EQ(tdm->InternalLeseINT("aktuelleZER", -1), 0);
}

TEST_F(DayView, NewRowCreatesALockedRunningEntry)
{
    setNow(10, 0);
    makeWindow();
    // Clicking the ZERNEU starter row creates an entry at the current 10:00 and locks it at once,
    // which freezes the frame.
    clickRow(rowOfKind("ZERNEU"));
    const int id = editor->FEditZER_MobileID;
    const auto r = zer(id);
    ASSERT_FALSE(r.isEmpty());
    EXPECT_EQ(r["ZER_Von"], "1899-12-30 10:00:00.000");
    EXPECT_EQ(r["gesperrt"], "1");
    EXPECT_EQ(editor->Button_Fertig->text(), "Speichern");
    EXPECT_FALSE(frame->isEnabled());
    // Saving without a cost type is refused and the new entry stays locked.
    click(editor->Button_Fertig);   // no cost type yet
    EXPECT_EQ(dialogs->messages.last(), "Sie müssen eine Kostenart angeben!");
    EXPECT_EQ(zer(id)["gesperrt"], "1");
}

// Sections, headers and starter rows for the main right combinations.
TEST_F(DayView, SectionsFollowTheRights)
{
    // Each case gives rights, a day and the expected rows. The 6th is today and the 5th is a past
    // day. Start/stop for a kind drops that kind's starter row on the past day, and a booking lock
    // reaching the 5th drops both starters.
    const struct {
        const char* rechte;
        int tag;   // day of May 2024; the clock stands on the 6th
        QStringList erwartet;
    } faelle[] = {
        {"BER_Runden = 15", 6, {"# Präsenzzeit ", "ZPZNEU|||", "# Arbeitszeit ", "ZERNEU|||", "# Material / Spesen / km"}},
        {"BER_Art = '0111'", 6, {"# Präsenzzeit ", "ZPZNEU|||", "# Material / Spesen / km", "ZERNEU|||"}},
        {"BER_Art = '1000'", 6, {"# Präsenzzeit ", "ZPZNEU|||", "# Arbeitszeit ", "ZERNEU|||"}},
        {"BER_Art = '1010', BER_Praesenzzeit = 0", 6, {"# Arbeitszeit ", "ZERNEU|||", "# Spesen"}},
        {"BER_ZERnurAnsicht = 1", 6, {"# Präsenzzeit ", "ZPZNEU|||", "# Arbeitszeit ", "# Material / Spesen / km"}},
        {"BER_ZER_startstop = 1, BER_ZPZ_startstop = 1", 5, {"# Präsenzzeit ", "# Arbeitszeit ", "# Material / Spesen / km"}},
        {"BER_ZER_startstop = 1", 5, {"# Präsenzzeit ", "ZPZNEU|||", "# Arbeitszeit ", "# Material / Spesen / km"}},
        {"BER_Buchungssperre = '2024-05-05 00:00:00.000'", 5, {"# Präsenzzeit ", "# Arbeitszeit ", "# Material / Spesen / km"}},
    };
    makeWindow();
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.rechte);
        // Every right touched by a case is reset first, so one case's rights do not carry over
        // into the next.
        execUi("UPDATE Moravel_Gruppen SET BER_Art = '1111', BER_Praesenzzeit = 1, BER_ZERnurAnsicht = 0, BER_ZER_startstop = 0,"
               " BER_ZPZ_startstop = 0, BER_Buchungssperre = NULL");
        execUi(QString("UPDATE Moravel_Gruppen SET %1").arg(f.rechte));
        // Reloads the rights into tdm after the SQL change, then forces a rebuild for the case's
        // day.
        tdm->FuelleFBERvariablen();
        tdm->Arbeitsdatum = TDateTime::encode(2024, 5, f.tag, 9, 0);
        frame->ZeigeTagesUebersicht(true, true);
        EXPECT_EQ(rows(), f.erwartet);
    }
}

TEST_F(DayView, RowsShowTimesHoursQuantitiesAndStatus)
{
    // Four entries: running; hours only (7.5 with no times); type 4 with a quantity of 2.5; and
    // one with CloudStatus 1.
    const int laufend = runningEntry(8, 0);
    const int stunden = runningEntry(9, 0);
    tdm->ZER_speichernZeiten(stunden, TDateTime(), TDateTime(), TDateTime::encodeTime(7, 30), 7.5, false, true);
    const int spesen = runningEntry(10, 0);
    tdm->ZER_speichernType(spesen, 4);
    tdm->ZER_speichernAnzahl(spesen, 2.5);
    const int alt = runningEntry(11, 0);
    execUi(QString("UPDATE Z_ERFASSUNG SET CloudStatus = 1 WHERE MobileID = %1").arg(alt));
    giveGroup(Person, 1, "BER_Runden = 15, BER_Buchungssperre = '2024-05-06 00:00:00.000'");
    // All entries move to 7 May, the day after today, so the right to the future is granted before
    // the window opens.
    tdm->Arbeitsdatum = TDateTime::encode(2024, 5, 7, 9, 0);
    execUi("UPDATE Z_ERFASSUNG SET ZER_Datum = '2024-05-07 00:00:00.000'");
    giveGroup(Person, 1, "BER_Runden = 15, BER_InZukunftErlauben = 1");
    makeWindow();
    // The last field is the status: 0 for the unsynchronised rows, 1 for the row with CloudStatus
    // 1.
    EXPECT_EQ(rows().at(rowOf(laufend)), "ZER|08.00 - |offen|0");
    EXPECT_EQ(rows().at(rowOf(stunden)), "ZER|7,50 Std.||0");
    EXPECT_EQ(rows().at(rowOf(spesen)), "ZER|2,5 x ||0");
    EXPECT_EQ(rows().at(rowOf(alt)), "ZER|11.00 - |offen|1");
    const RowItem& it = frame->ListView_Uebersicht->item(rowOf(laufend));
    // An open end is drawn in Rot and the start in ZeitFarbe.
    EXPECT_EQ(it.part("ItemZeitBis")->color, QColor::fromRgba(TFrameTagInfo::Rot));
    EXPECT_EQ(it.part("ItemZeitVon")->color, QColor::fromRgba(TFrameTagInfo::ZeitFarbe));
    EXPECT_EQ(it.part("ItemZusatzText")->text, "Intern");
    EXPECT_TRUE(it.part("Accessory")->visible);
    screenshot(frame, "dayview_overview");

    // Read-only by right: status plus 10, no accessory, a click opens the entry for viewing.
    giveGroup(Person, 1, "BER_Runden = 15, BER_InZukunftErlauben = 1, BER_ZERnurAnsicht = 1");
    // A forced rebuild applies the read-only right; the status rises from 0 to 10 and the
    // accessory disappears.
    frame->ZeigeTagesUebersicht(true, true);
    EXPECT_EQ(rows().at(rowOf(laufend)), "ZER|08.00 - |offen|10");
    EXPECT_FALSE(frame->ListView_Uebersicht->item(rowOf(laufend)).part("Accessory")->visible);
    clickRow(rowOf(laufend));
    // The click asks for area 2 with false, and the editor hides its save button.
    EXPECT_EQ(host.bereiche.last(), qMakePair(2, false));
    EXPECT_TRUE(editor->Button_Fertig->isHidden());
}

TEST_F(DayView, NavigationStaysWithinTheAllowedDays)
{
    tdm->InternalSchreibeINT("MaxAlterDerZeiten", 2);   // oldest day 2024-05-04
    makeWindow();
    EXPECT_EQ(frame->Label_TopDatum->text(), "Mo 06.05.2024");
    click(frame->btn_TagPlus);   // today without the right: stays
    EXPECT_EQ(tdm->Arbeitsdatum.date(), QDate(2024, 5, 6));
    // From the 6th: the 1st click goes to the 5th, the 2nd to the 4th, and the 3rd, made on the
    // 4th, goes to the 3rd. The 4th click, made on the 3rd, is refused.
    for (int i = 0; i < 4; ++i)
        click(frame->btn_TagMinus);
    // The test is made before the move: the day before the oldest one is still reached.
    EXPECT_EQ(tdm->Arbeitsdatum.date(), QDate(2024, 5, 3));
    EXPECT_EQ(frame->Label_TopDatum->text(), "Fr 03.05.2024");
    giveGroup(Person, 1, "BER_Runden = 15, BER_InZukunftErlauben = 1");
    // Clicking the top date jumps back to today, the 6th.
    frame->Label_TopDatumClick();
    EXPECT_EQ(tdm->Arbeitsdatum.date(), QDate(2024, 5, 6));
    // With the right to the future, two forward steps reach the 8th.
    click(frame->btn_TagPlus);
    click(frame->btn_TagPlus);
    EXPECT_EQ(tdm->Arbeitsdatum.date(), QDate(2024, 5, 8));
    frame->Layout_Kalender->show();   // nothing moves while the month calendar is open
    // The handler is called directly, so the open calendar alone blocks the move.
    frame->btn_TagMinusClick();
    EXPECT_EQ(tdm->Arbeitsdatum.date(), QDate(2024, 5, 8));
}

TEST_F(DayView, NoRebuildWhileTheStoreFlagIsClear)
{
    makeWindow();
    const int id = runningEntry(8, 0);
    // With the fixture's flag clear, even a forced rebuild skips, so the entry made after the
    // window opened is not listed; once the flag is set it appears.
    speichern = false;
    frame->ZeigeTagesUebersicht(true, true);
    EXPECT_EQ(rowOf(id), -1);
    speichern = true;
    frame->ZeigeTagesUebersicht(true, true);
    EXPECT_GE(rowOf(id), 0);
}

// The rebuild only enables or disables the list; its dimming follows the entry's lock and its
// explicit release.
TEST_F(DayView, RebuildLeavesTheDimmingToTheLockAndItsRelease)
{
    makeWindow();
    // Building with false only disables the frame; the opacity stays 1.0.
    frame->ZeigeTagesUebersicht(false, true);
    EXPECT_FALSE(frame->isEnabled());
    EXPECT_EQ(frame->ListView_Uebersicht->opacity(), 1.0);
    // The lock dims the list, and an enabling rebuild keeps the dimming; only the release restores
    // 1.0.
    frame->SetzeGesperrt(true);
    frame->ZeigeTagesUebersicht(true, true);
    EXPECT_TRUE(frame->isEnabled());
    EXPECT_EQ(frame->ListView_Uebersicht->opacity(), 0.5);
    frame->SetzeGesperrt(false);
    EXPECT_EQ(frame->ListView_Uebersicht->opacity(), 1.0);
}

} // namespace

namespace {

// An entry on an order whose master row has not arrived: the waiting text, read-only status, and
// a click opens it for viewing only; nothing in the row changes.
TEST_F(DayView, EntryOnAMissingOrderWaitsAndStaysReadOnly)
{
    const int id = runningEntry(8, 0);
    // Links the entry to order 4711, which has no R_KAUFTRAG row here.
    tdm->ZER_speichernBeleg(id, 0, 4711);
    const auto vorher = zer(id);
    makeWindow();
    const RowItem& it = frame->ListView_Uebersicht->item(rowOf(id));
    EXPECT_EQ(it.part("ItemZusatzText")->text, "bitte warten...");
    EXPECT_EQ(it.partText("ItemAmpelStatus"), "4");   // read-only, not yet on the server
    EXPECT_FALSE(it.part("Accessory")->visible);
    clickRow(rowOf(id));
    EXPECT_EQ(host.bereiche.last(), qMakePair(2, false));
    EXPECT_EQ(editor->Edit_ART->text(), "bitte warten...");
    // Opening it for viewing changes no column of the row.
    EXPECT_EQ(zer(id), vorher);
}

} // namespace

namespace {

// The overview works out the status of all rows of the day in one pass; every row must show what
// the status of that row alone is, on a free day and on the lock day itself.
TEST_F(DayView, StatusesOfAMixedDayAreThoseOfEachRow)
{
    // Order 77 and project 7 exist, while orders 88 and 66 do not.
    execUi(QString("INSERT INTO R_KAUFTRAG (Mandant_ID, RKA_ID, RKA_ExtAufNr, RKA_Bezeichnung) VALUES (%1, 77, 'A-77', 'Dach')").arg(Mandant));
    execUi(QString("INSERT INTO P_PROJEKT (Mandant_ID, PRO_ID, PRO_NR, PRO_Bezeichnung) VALUES (%1, 7, 'P-7', 'Halle')").arg(Mandant));
    struct Row {
        int id, type, cloud;
        const char* extra;   // further columns as "name = value"
        // frei is the expected status code on a day without a booking lock.
        int frei;            // status on a free day
    } zeilen[] = {
        {1, 1, 0, "", 0},
        {2, 1, 1, "", 1},
        {3, 1, 2, "", 2},
        {4, 1, 1, "ZER_Verrechnet = 1", 5},
        {5, 1, 0, "ZER_RKA_ID_A = 88", 4},
        {6, 2, 1, "ZER_RKA_ID_A = 88", 5},   // the same missing order, looked up once
        {7, 1, 0, "ZER_RKA_ID_A = 77", 0},
        {8, 3, 0, "ZER_PRO = 7, ZER_ADR_ID = 55", 0},
        {9, 1, 3, "", 3},
        {10, 9, 0, "ZER_RKA_ID_W = 66", 4},
        {11, 4, 1, "", 1},
    };
    // Each row gets ZER_ID and MobileID -id and a start hour of id % 10: id 1 starts at 01:00, and
    // id 10 at 00:00 because "0%5" becomes "00".
    for (const Row& z : zeilen) {
        execUi(QString("INSERT INTO Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_LPE, ZER_Datum, ZER_Type, ZER_Von, CloudStatus)"
                       " VALUES (%1, %2, %2, %3, '2024-05-06 00:00:00.000', %4, '1899-12-30 0%5:00:00.000', %6)")
                   .arg(Mandant).arg(-z.id).arg(Person).arg(z.type).arg(z.id % 10).arg(z.cloud));
        // Extra columns are applied by a second UPDATE, only when the text is not empty.
        if (*z.extra)
            execUi(QString("UPDATE Z_ERFASSUNG SET %1 WHERE ZER_ID = %2").arg(z.extra).arg(-z.id));
    }
    // Two attendance rows at 07:00, with CloudStatus 0 and 1.
    for (const auto& [id, cloud] : {std::pair{1, 0}, std::pair{2, 1}})
        execUi(QString("INSERT INTO Z_PRAESENZZEIT (Mandant_ID, ZPZ_ID, MobileID, ZPZ_LPE_ID, ZPZ_Datum, ZPZ_Von, CloudStatus)"
                       " VALUES (%1, %2, %2, %3, '2024-05-06 00:00:00.000', '1899-12-30 07:00:00.000', %4)")
                   .arg(Mandant).arg(-id).arg(Person).arg(cloud));
    makeWindow();

    // Checks every entry row of the list; headers and starter rows are skipped.
    const auto pruefe = [&](bool sperrtag) {
        SCOPED_TRACE(sperrtag ? "lock day" : "free day");
        int gesehen = 0;
        for (int i = 0; i < frame->ListView_Uebersicht->count(); ++i) {
            const RowItem& it = frame->ListView_Uebersicht->item(i);
            const QString typ = it.partText("ItemTyp");
            if (it.isHeader() || typ.endsWith("NEU"))
                continue;
            const bool zpz = typ == "ZPZ";
            const QString tabelle = zpz ? "Z_PRAESENZZEIT" : "Z_ERFASSUNG";
            // The CloudStatus is read from the row's own table through its MobileID, which the
            // list keeps as the row's tag.
            const int cloud = scalarUi(QString("SELECT CloudStatus FROM %1 WHERE MobileID = %2").arg(tabelle).arg(it.tag)).toInt();
            const int code = it.part("ItemAmpelImage")->imageIndex;
            // The code computed in one pass for the day must equal the single-row function asked
            // for this row alone.
            EXPECT_EQ(code, tdm->GibAmpelStatus(zpz, !zpz, it.tag, it.tag, cloud, Person)) << typ.toStdString() << it.tag;
            // Attendance rows expect their CloudStatus, and work rows expect their table's frei
            // value.
            int erwartet = zpz ? cloud : -1;
            for (const Row& z : zeilen)
                if (!zpz && -z.id == it.tag)
                    erwartet = z.frei;
            // On the lock day the status follows CloudStatus alone: 0 gives 4, 1 gives 5, and
            // anything else gives 3.
            if (sperrtag)
                erwartet = cloud == 0 ? 4 : cloud == 1 ? 5 : 3;
            EXPECT_EQ(code, erwartet) << typ.toStdString() << it.tag;
            ++gesehen;
        }
        // 13 rows are the 11 work rows plus the 2 attendance rows.
        EXPECT_EQ(gesehen, 13);
    };
    pruefe(false);
    // A booking lock on the 6th itself makes the shown day the lock day.
    giveGroup(Person, 1, "BER_Runden = 15, BER_Praesenzzeit = 1, BER_Buchungssperre = '2024-05-06 00:00:00.000'");
    frame->ZeigeTagesUebersicht(true, true);
    pruefe(true);
}

} // namespace

namespace {

// Everything a row of the overview holds: its kind, texts, tag and every part as it is drawn.
QStringList wholeList(const RowListView& list)
{
    // Each row becomes its purpose, text, detail, height and tag, followed by each part's drawn
    // attributes joined by '/'. The fields are joined by '|', so two lists are equal only when
    // everything drawn matches.
    QStringList out;
    for (int i = 0; i < list.count(); ++i) {
        const RowItem& it = list.item(i);
        QStringList z{QString::number(int(it.purpose())), it.text, it.detail, QString::number(it.height), QString::number(it.tag)};
        for (const RowPart& p : it.parts())
            z << QStringList{p.name, QString::number(int(p.kind)), QString::number(p.visible), QString::number(p.offset.x()),
                             QString::number(p.offset.y()), QString::number(p.width), QString::number(p.height), p.text,
                             p.color.name(QColor::HexArgb), QString::number(p.opacity), QString::number(p.elide),
                             QString::number(p.imageIndex)}
                     .join('/');
        out << z.join('|');
    }
    return out;
}

// A synchronisation's report on a heavy day builds the list in pieces, one a turn of the event
// loop: until the last piece the list shows what it showed, and then exactly what a whole rebuild
// of the same file shows, whatever the run changed.
TEST_F(DayView, PiecesAfterARunShowWhatAWholeRebuildShows)
{
    // Three full pieces plus 17 rows, so the last piece is a partial one.
    const int eintraege = 3 * TFrameTagInfo::ZeilenProStueck + 17;
    // Work time and material rows of the day, a few ended, some on the server, every fifth of those numbered by the server in a team group.
    execUi(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %3)"
                   " INSERT INTO Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_LPE, ZER_Datum, ZER_Type, ZER_ZKA, ZER_Von, ZER_Bis,"
                   " BisIstNULL, ZER_Std100, ZER_Bezeichnung, CloudStatus)"
                   " SELECT %1, CASE WHEN i % 3 = 0 THEN 5000 + i ELSE -i END, -(28800000 + i * 60000), %2, '2024-05-06 00:00:00.000',"
                   " CASE WHEN i % 7 = 0 THEN 4 ELSE 1 END, '100', strftime('1899-12-30 %H:%M:00.000', '2000-01-01 08:00', '+' || i || ' minutes'),"
                   " CASE WHEN i % 4 = 0 THEN '1899-12-30 00:00:00.000' ELSE '1899-12-30 18:00:00.000' END, i % 4 = 0, 0.25,"
                   " 'Arbeit ' || i, i % 3 FROM n")
               .arg(Mandant).arg(Person).arg(eintraege));
    // Server rows (ZER_ID 5000 + i, for i a multiple of 3) with ZER_ID divisible by 5 get a team
    // link. For example, i = 15 gives 5015, whose GUID is built from its MobileID.
    execUi(QString("INSERT INTO Moravel_Team (Mandant_ID, MVT_ZER_ID, MVT_MobileID, MVT_GUID, MVT_Inaktiv, MVT_ERFDAT, MVT_ERFUSER,"
                   " MVT_MUTDAT, MVT_MUTUSER, Owner) SELECT Mandant_ID, ZER_ID, MobileID, printf('{%08X-0000-4000-8000-000000000000}', -MobileID),"
                   " 0, '2024-05-06 08:00:00.000', 'ABC-mv', '2024-05-06 08:00:00.000', 'ABC-mv', 0 FROM Z_ERFASSUNG WHERE ZER_ID > 0 AND ZER_ID % 5 = 0"));
    // One running attendance row with CloudStatus 2.
    execUi(QString("INSERT INTO Z_PRAESENZZEIT (Mandant_ID, ZPZ_ID, MobileID, ZPZ_LPE_ID, ZPZ_Datum, ZPZ_Von, ZPZ_Bis, BisIstNULL, CloudStatus)"
                   " VALUES (%1, -1, -25200000, %2, '2024-05-06 00:00:00.000', '1899-12-30 07:00:00.000', '1899-12-30 00:00:00.000', 1, 2)")
               .arg(Mandant).arg(Person));
    makeWindow();
    RowListView& liste = *frame->ListView_Uebersicht;
    // The list holds more rows than entries because of headers, starter rows and the attendance
    // row.
    ASSERT_GT(liste.count(), eintraege);
    // The filter matches parts whose text is exactly TEAM between the slashes of wholeList.
    ASSERT_GT(wholeList(liste).filter("/TEAM/").size(), 5);

    // Each case changes the file as a synchronisation run might and then rebuilds in pieces.
    const struct {
        const char* lauf;    // what the run changed
        QString sql;
    } faelle[] = {
        {"nothing", "SELECT 1"},
        {"a row added", QString("INSERT INTO Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_LPE, ZER_Datum, ZER_Type, ZER_Von, ZER_Bis,"
                                " ZER_Std100, ZER_Bezeichnung, CloudStatus) VALUES (%1, 9001, -45240000, %2, '2024-05-06 00:00:00.000', 1,"
                                " '1899-12-30 12:34:00.000', '1899-12-30 13:00:00.000', 0.43, 'Neu vom Server', 2)").arg(Mandant).arg(Person)},
        {"a row changed", "UPDATE Z_ERFASSUNG SET ZER_Bezeichnung = 'Geändert', ZER_Von = '1899-12-30 05:00:00.000', CloudStatus = 2"
                          " WHERE ZER_ID = -50"},
        {"a row ended", "UPDATE Z_ERFASSUNG SET ZER_Bis = '1899-12-30 19:00:00.000', BisIstNULL = 0 WHERE ZER_ID = -4"},
        {"a row deleted", "UPDATE Z_ERFASSUNG SET geloescht = 1 WHERE ZER_ID = -101"},
        {"a row purged", "DELETE FROM Z_ERFASSUNG WHERE ZER_ID = 5003"},
        {"a row moved to another day", "UPDATE Z_ERFASSUNG SET ZER_Datum = '2024-05-07 00:00:00.000' WHERE ZER_ID = -200"},
        {"a row moved to another person", QString("UPDATE Z_ERFASSUNG SET ZER_LPE = %1 WHERE ZER_ID = -301").arg(Person + 1)},
        {"a team link came", "INSERT INTO Moravel_Team (Mandant_ID, MVT_ZER_ID, MVT_MobileID, MVT_GUID, MVT_Inaktiv, MVT_ERFDAT,"
                             " MVT_ERFUSER, MVT_MUTDAT, MVT_MUTUSER, Owner) SELECT Mandant_ID, ZER_ID, MobileID,"
                             " '{77777777-0000-4000-8000-000000000000}', 0, '2024-05-06 08:00:00.000', 'ABC-mv',"
                             " '2024-05-06 08:00:00.000', 'ABC-mv', 0 FROM Z_ERFASSUNG WHERE ZER_ID = 5012"},
        {"the attendance ended", "UPDATE Z_PRAESENZZEIT SET ZPZ_Bis = '1899-12-30 16:00:00.000', BisIstNULL = 0, ZPZ_Std100 = 9"},
        {"the whole day deleted", "UPDATE Z_ERFASSUNG SET geloescht = 1"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.lauf);
        const QStringList vorher = wholeList(liste);
        execUi(f.sql);
        // The pieces start with the frame's current enabled state and forced.
        frame->ZeigeTagesUebersichtInStuecken(frame->isEnabled(), true);
        int stuecke = 0;
        // The cap of 100 turns makes a build that never finishes fail instead of hanging the test.
        while (frame->AufbauAusstehend() && stuecke < 100) {
            // Before the last piece the list must still equal its state before the change.
            EXPECT_EQ(wholeList(liste), vorher);
            QApplication::processEvents();
            ++stuecke;
        }
        ASSERT_FALSE(frame->AufbauAusstehend());
        const QStringList inStuecken = wholeList(liste);
        // A whole rebuild of the same file must draw exactly what the pieces drew.
        frame->ZeigeTagesUebersicht(frame->isEnabled(), true);
        EXPECT_EQ(inStuecken, wholeList(liste));
        // No entry is locked here, so the frame must stay enabled through every case.
        EXPECT_TRUE(frame->isEnabled());
    }
}

// A piece is one turn of the event loop: a timer of the window that falls due while a piece runs
// (its repaint, the deferred close of the file, a wait of its own) fires before the next piece,
// not only after two of them or once the day is built.
TEST_F(DayView, ATimerDueWhileAPieceRunsFiresBeforeTheNextPiece)
{
    // Rows for five pieces, with every fifth one of type 4.
    execUi(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %3)"
                   " INSERT INTO Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_LPE, ZER_Datum, ZER_Type, ZER_Von, ZER_Bis, ZER_Std100)"
                   " SELECT %1, -i, -(28800000 + i * 60000), %2, '2024-05-06 00:00:00.000', CASE WHEN i % 5 = 0 THEN 4 ELSE 1 END,"
                   " '1899-12-30 08:00:00.000', '1899-12-30 09:00:00.000', 1 FROM n")
               .arg(Mandant).arg(Person).arg(5 * TFrameTagInfo::ZeilenProStueck));
    makeWindow();
    frame->ZeigeTagesUebersichtInStuecken(frame->isEnabled(), true);
    ASSERT_TRUE(frame->AufbauAusstehend());
    // Each piece starts a timer that is due at once: the pieces built when it fires.
    struct Probe {
        std::uint64_t beiStart, beimFeuern = 0;
        QTimer timer;
    };
    std::vector<std::unique_ptr<Probe>> proben;
    // The hook runs during each piece and starts a zero-delay timer that notes how many pieces
    // were built when it was started.
    host.beiAnmeldefrage = [&] {
        // Each Probe is kept behind unique_ptr so that the vector's growth never moves the QTimer
        // or the Probe the lambda refers to.
        proben.push_back(std::make_unique<Probe>());
        Probe& p = *proben.back();
        p.beiStart = frame->GebauteStuecke();
        p.timer.setSingleShot(true);
        QObject::connect(&p.timer, &QTimer::timeout, [this, &p] { p.beimFeuern = frame->GebauteStuecke(); });
        p.timer.start(0);
    };
    while (frame->AufbauAusstehend())
        QApplication::processEvents();
    // The hook is cleared before the last turn, so no new probe appears while the last piece's
    // timer fires.
    host.beiAnmeldefrage = {};
    QApplication::processEvents();
    // The build began before the hook was set, so the five pieces are expected to give at least
    // four probes.
    ASSERT_GE(proben.size(), 4u);
    for (size_t i = 0; i < proben.size(); ++i)
        EXPECT_EQ(proben[i]->beimFeuern, proben[i]->beiStart + 1) << "the timer of piece " << i;
}

// While an entry is locked the overview stays disabled and dimmed through a report's rebuild in
// pieces; a rebuild of its own in the meantime ends the pieces.
TEST_F(DayView, PiecesKeepTheFrozenStateAndGiveWayToARebuild)
{
    // Rows for two pieces, plus a running entry that gets locked.
    execUi(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %3)"
                   " INSERT INTO Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_LPE, ZER_Datum, ZER_Type, ZER_Von, ZER_Bis, ZER_Std100)"
                   " SELECT %1, -i, -(28800000 + i * 60000), %2, '2024-05-06 00:00:00.000', 1, '1899-12-30 08:00:00.000',"
                   " '1899-12-30 09:00:00.000', 1 FROM n")
               .arg(Mandant).arg(Person).arg(2 * TFrameTagInfo::ZeilenProStueck));
    const int id = runningEntry(10, 0);
    makeWindow();
    editor->LadeZERInEingabe(id);
    editor->SperreEintrag(true);
    EXPECT_FALSE(frame->isEnabled());
    // Snapshot of the frozen list before the server-like change.
    const QStringList gesperrt = wholeList(*frame->ListView_Uebersicht);
    execUi(QString("UPDATE Z_ERFASSUNG SET ZER_Bezeichnung = 'vom Server' WHERE ZER_ID = -3"));
    // The pieces start with the frame disabled.
    frame->ZeigeTagesUebersichtInStuecken(frame->isEnabled(), true);
    ASSERT_TRUE(frame->AufbauAusstehend());
    while (frame->AufbauAusstehend())
        QApplication::processEvents();
    EXPECT_FALSE(frame->isEnabled());
    EXPECT_EQ(frame->ListView_Uebersicht->opacity(), 0.5);
    // The pieces took in the change, yet the frame stays disabled and dimmed.
    EXPECT_NE(wholeList(*frame->ListView_Uebersicht), gesperrt);
    // An unforced rebuild leaves the frozen list alone, and ends nothing it did not start.
    frame->ZeigeTagesUebersichtInStuecken(frame->isEnabled(), false);
    EXPECT_FALSE(frame->AufbauAusstehend());

    // A whole rebuild while pieces are pending ends them; the extra turn of the loop shows that no
    // late piece overwrites its result.
    frame->ZeigeTagesUebersichtInStuecken(frame->isEnabled(), true);
    ASSERT_TRUE(frame->AufbauAusstehend());
    frame->ZeigeTagesUebersicht(frame->isEnabled(), true);
    EXPECT_FALSE(frame->AufbauAusstehend());
    const QStringList ganz = wholeList(*frame->ListView_Uebersicht);
    QApplication::processEvents();
    EXPECT_EQ(wholeList(*frame->ListView_Uebersicht), ganz);
}

} // namespace
