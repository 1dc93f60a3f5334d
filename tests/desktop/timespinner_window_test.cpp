// The time spinner in the main window: every time field of both editors opens it when entered,
// with its caption and the person's rounding step; OK runs the field's store rule, Abbrechen
// stores nothing and brings a pending stop box back.

#include "MainWindowFixture.h"

#include "uikit/SpinnerColumn.h"
#include "uikit/TimeSpinner.h"

namespace {

// Helpers look widgets up by object name on every call, so each one sees the panel and editor as
// they are at that moment. caption() uses the label without a null check.
class TimeSpinnerWindow : public MainWindowEditor {
protected:
    TimePickerPanel* panel() { return main->findChild<TimePickerPanel*>("Zeit_Panel"); }
    QString caption() { return main->findChild<QLabel*>("Zeit_Label")->text(); }
    // The spinner's own typed field; when a time field is entered its text mirrors that field's
    // text.
    TimeEdit* typed() { return main->findChild<TimeEdit*>("TimeEdit1"); }
    void press(const char* button) { click(main->findChild<QPushButton*>(button)); }
    // A failing ASSERT in this void helper ends only the helper, not the test, but its message
    // still names the field that could not be entered.
    void enter(TimeEdit* field)
    {
        ASSERT_TRUE(field->isVisible() && field->isEnabled()) << field->objectName().toStdString();
        UiDriver::focus(field);
    }
    // selectAll first, so the typed digits replace the shown time instead of being added to it.
    // processEvents lets the store run before the caller reads the row.
    void typeTime(const QString& text)
    {
        typed()->selectAll();
        UiDriver::type(typed(), text);
        UiDriver::key(typed(), Qt::Key_Return);
        QApplication::processEvents();
    }
    // The entry opened from the overview with its fields unlocked ("Bearbeiten").
    void openForEditing(int id)
    {
        // The row must be selected before the button is clicked, because the button acts on the
        // selected entry.
        openMain();
        clickRow(rowOf(id));
        click(editor->Button_LoescheZER);
    }
};

} // namespace

TEST_F(TimeSpinnerWindow, EveryTimeFieldOpensTheSpinnerWithItsCaptionAndStep)
{
    giveGroup(Person, 1, "BER_Runden = 5, BER_Praesenzzeit = 1");
    const int id = runningEntry(8, 0);
    openForEditing(id);
    const struct {
        const char* field;
        int area;
        const char* caption;
    } faelle[] = {{"TimeEdit_von", 2, "Tätigkeit - VON"},
                  {"TimeEdit_bis", 2, "Tätigkeit - BIS"},
                  {"TimeEditZPZ_Von", 1, "Präsenzzeit - VON"},
                  {"TimeEditZPZ_Bis", 1, "Präsenzzeit - BIS"}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.field);
        // The activity fields and the attendance fields sit in different areas (2 and 1), so the
        // area is switched only when the next field lives elsewhere.
        if (main->AktuellerBereich() != f.area)
            main->ZeigeBereich(f.area, true);
        auto* field = main->findChild<TimeEdit*>(f.field);
        ASSERT_TRUE(field);
        enter(field);
        ASSERT_TRUE(panel()->isVisible());
        EXPECT_EQ(caption(), f.caption);
        EXPECT_EQ(panel()->currentField(), field);
        EXPECT_EQ(typed()->text(), field->text());
        // Minutes in the person's step of 5: 0, 5, ... 55.
        const SpinnerColumn* minuten = panel()->spinner()->minuteColumn();
        // With a step of 5 the last minute offered is 60 - 5 = 55.
        EXPECT_EQ(panel()->spinner()->minuteIncrement(), 5);
        EXPECT_EQ(panel()->spinner()->minuteUpperBound(), 55);
        (void)minuten;
        UiDriver::screenshot(*main, QString("spinner_") + f.field);
        press("Zeit_btn_Abbrechen");
        EXPECT_FALSE(panel()->isVisible());
    }
    // Nothing was stored by opening and cancelling.
    EXPECT_EQ(zer(id)["gesperrt"], "0");
}

TEST_F(TimeSpinnerWindow, StartOfARunningEntryStoresOnlyTheStart)
{
    const int id = runningEntry(8, 0);
    openForEditing(id);
    enter(editor->TimeEdit_von);
    // Both presses start from the entry's 08:00.
    press("Zeit_SpeedButtonAufStd");   // 07:00
    press("Zeit_SpeedButtonAb");       // 07:15
    EXPECT_EQ(typed()->text(), "07:15");
    press("Zeit_btn_OK");
    EXPECT_FALSE(panel()->isVisible());
    EXPECT_EQ(editor->TimeEdit_von->text(), "07:15");
    const auto r = zer(id);
    // Times are stored on the 1899-12-30 zero date of TDateTime, so only the clock part counts.
    EXPECT_EQ(r["ZER_Von"], "1899-12-30 07:15:00.000");
    EXPECT_EQ(r["VonIstNULL"], "0");
    EXPECT_EQ(r["BisIstNULL"], "1");
    EXPECT_EQ(r["komplett"], "1");
    // The start is stored and the entry is marked locked, but the sync thread does not run until
    // the entry is saved.
    EXPECT_EQ(r["gesperrt"], "1");
    EXPECT_EQ(main->Button_Fertig->text(), "Speichern");
    EXPECT_FALSE(syncThreadRuns());
}

TEST_F(TimeSpinnerWindow, TypedTimesAreRoundedAndReturnConfirms)
{
    // Rounded to the person's nearest step, as the business module rounds (step 5: 08:07 -> 08:05).
    const struct {
        int step;
        int start;
        const char* typedText;
        const char* shown;
        double hours;
    } faelle[] = {{15, 8, "1207", "12:00", 4.0}, {5, 9, "1207", "12:05", 3.08}, {15, 10, "1208", "12:15", 2.25}};
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.typedText);
        giveGroup(Person, 1, QString("BER_Runden = %1, BER_Praesenzzeit = 1").arg(f.step));
        const int id = runningEntry(f.start, 0);
        openForEditing(id);
        enter(editor->TimeEdit_bis);
        typeTime(f.typedText);
        EXPECT_FALSE(panel()->isVisible());
        EXPECT_EQ(editor->TimeEdit_bis->text(), f.shown);
        const auto r = zer(id);
        EXPECT_EQ(r["ZER_Bis"], QString("1899-12-30 %1:00.000").arg(f.shown));
        EXPECT_EQ(r["BisIstNULL"], "0");
        EXPECT_DOUBLE_EQ(r["ZER_Std100"].toDouble(), f.hours);
        EXPECT_EQ(r["gesperrt"], "1");
        click(main->Button_Fertig);   // saved and unlocked, so the next window's overview is live
        main->close();
        QApplication::processEvents();
    }
}

TEST_F(TimeSpinnerWindow, StartOfAFinishedEntryRecomputesItsHours)
{
    const int id = runningEntry(8, 0);
    // The entry is first made a finished 08:00 to 16:00 entry of 8 hours, so that a new start must
    // recompute the hours: 09:30 to 16:00 gives 6.5.
    tdm->ZER_speichernZeiten(id, TDateTime::fromMSecs(8 * 3600000LL), TDateTime::fromMSecs(16 * 3600000LL),
                             TDateTime::fromMSecs(8 * 3600000LL), 8.0, false, false);
    tdm->ZER_speichernIstKomplett(id, true);
    openForEditing(id);
    enter(editor->TimeEdit_von);
    typeTime("0930");
    const auto r = zer(id);
    EXPECT_EQ(r["ZER_Von"], "1899-12-30 09:30:00.000");
    EXPECT_EQ(r["ZER_Bis"], "1899-12-30 16:00:00.000");
    EXPECT_DOUBLE_EQ(r["ZER_Std100"].toDouble(), 6.5);
    // The label shows the hours with two decimals and a decimal comma.
    EXPECT_EQ(editor->Label_Std100->text(), "6,50");
    EXPECT_EQ(r["gesperrt"], "1");

    // A start after the end is refused and changes nothing.
    const auto vorher = zer(id);
    enter(editor->TimeEdit_von);
    // 17:00 lies after the stored end of 16:00.
    typeTime("1700");
    EXPECT_EQ(dialogs->messages.last(), "Die bis-Zeit darf nicht vor der von-Zeit liegen!");
    EXPECT_EQ(zer(id), vorher);
    EXPECT_EQ(editor->TimeEdit_von->text(), "09:30");
}

TEST_F(TimeSpinnerWindow, CancelAfterTheStopBoxShowsItAgainAndStoresNothing)
{
    const int id = runningEntry(8, 0);
    // With now at 12:00, taking the stop writes 12:00 as the end, which is 4.0 hours after 08:00.
    setNow(12, 0);
    openForEditing(id);
    const auto vorher = zer(id);
    // Ticking the stop box hides the box and opens the spinner on the end field. Abbrechen brings
    // the box back.
    click(editor->cbStopZER);
    ASSERT_TRUE(panel()->isVisible());
    EXPECT_EQ(caption(), "Tätigkeit - BIS");
    EXPECT_FALSE(editor->cbStopZER->isVisible());
    press("Zeit_btn_Abbrechen");
    EXPECT_TRUE(editor->cbStopZER->isVisible());
    EXPECT_EQ(zer(id), vorher);
    // A second cancel without a stop leaves the box alone.
    enter(editor->TimeEdit_von);
    press("Zeit_btn_Abbrechen");
    EXPECT_EQ(zer(id), vorher);

    // The stop taken: the end is written and the box stays hidden.
    click(editor->cbStopZER);
    press("Zeit_btn_OK");
    EXPECT_FALSE(editor->cbStopZER->isVisible());
    EXPECT_EQ(zer(id)["ZER_Bis"], "1899-12-30 12:00:00.000");
    EXPECT_DOUBLE_EQ(zer(id)["ZER_Std100"].toDouble(), 4.0);
}
