/*
 * Exercises the time, spinner, numeric, date and text-entry widgets through simulated keys and
 * clicks, looking up inner widgets by object name with UiDriver::find. Editor pairs a read-only
 * TimeEdit with a TimePickerPanel. open() presets the panel's spinner and its own TimeEdit1 from
 * that field, OK writes the panel's time back and emits accepted, and Abbrechen emits rejected and
 * leaves the field unchanged. Both buttons hide the panel.
 */
#include "uikit/DateEdit.h"
#include "uikit/NumericEdit.h"
#include "uikit/SpinnerColumn.h"
#include "uikit/TextInputPanel.h"
#include "uikit/TimeEdit.h"
#include "uikit/TimePickerPanel.h"
#include "uikit/TimeSpinner.h"

#include "support/TestEnv.h"
#include "UiDriver.h"

#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// An editor with a read-only end field and the shared time spinner panel.
struct Editor {
    QWidget window;
    // Read-only target field; its text changes only when the panel writes to it on OK.
    TimeEdit* bis;
    TimePickerPanel* panel;

    Editor()
    {
        window.resize(360, 480);
        auto* layout = new QVBoxLayout(&window);
        bis = new TimeEdit(&window);
        bis->setObjectName("TimeEdit_bis");
        bis->setReadOnly(true);
        layout->addWidget(bis);
        panel = new TimePickerPanel(&window);
        layout->addWidget(panel);
        window.show();
        QApplication::processEvents();
    }
    // Finds a child of the window by object name, such as the panel's "Zeit_Spinner".
    template <typename T>
    T* find(const char* name) { return UiDriver::find<T>(window, name); }
};

} // namespace

TEST(TimeEdit, ParsesAndShowsTimesOfDay)
{
    struct Case {
        const char* text;
        bool endOfDay;
        int minutes;   // -1: not a time
    };
    // parseTime answers minutes since midnight. "0807" needs no colon, "8" means 480, and 24:00
    // gives 1440 only when endOfDay is set; 24:01, minute 60, empty text and letters give no
    // value.
    const Case cases[] = {
        {"08:07", false, 8 * 60 + 7}, {"0807", false, 8 * 60 + 7}, {"8", false, 480}, {"23:59", false, 1439},
        {"24:00", false, -1},         {"24:00", true, 1440},        {"24:01", true, -1}, {"12:60", false, -1},
        {"", false, -1},              {"ab", false, -1},
    };
    for (const Case& c : cases) {
        const auto parsed = TimeEdit::parseTime(QString::fromLatin1(c.text), c.endOfDay);
        // value_or(-1) maps a missing result onto the table's -1.
        EXPECT_EQ(parsed.value_or(-1), c.minutes) << c.text;
    }

    TimeEdit field;
    // The date and the seconds are dropped, so time() is 967 minutes, that is 58,020,000 ms.
    field.setTime(TDateTime::encode(2026, 12, 15, 16, 7, 42));
    EXPECT_EQ(field.text(), "16:07");
    EXPECT_EQ(field.time().toMSecs(), (16 * 60 + 7) * 60000);   // date and seconds dropped
    // 24:00 wraps to 00:00 unless the field allows the end of the day.
    field.setTime(TDateTime(1.0));
    // A whole day, 1.0, shows as 00:00 while the end of the day is not allowed.
    EXPECT_EQ(field.text(), "00:00");
    field.setAllowEndOfDay(true);
    // With end of day allowed, the same value is kept as 24:00 and reads back as 1.0.
    field.setTime(TDateTime(1.0));
    EXPECT_EQ(field.text(), "24:00");
    EXPECT_DOUBLE_EQ(field.time().value(), 1.0);
}

TEST(TimeEdit, TypedTimeCommitsOnReturnAndBadTextReverts)
{
    TimeEdit field;
    field.show();
    UiDriver::focus(&field);
    int edited = 0;
    QObject::connect(&field, &TimeEdit::timeEdited, &field, [&] { ++edited; });
    field.selectAll();
    // Return commits 0930 as 570 minutes and emits timeEdited once.
    UiDriver::type(&field, "0930");
    UiDriver::key(&field, Qt::Key_Return);
    EXPECT_EQ(field.minutesOfDay(), 9 * 60 + 30);
    EXPECT_EQ(edited, 1);
    // Text that cannot be parsed, marked as modified, is rejected on Return: the last good text
    // comes back and no edit is reported.
    field.setText("99:99");
    field.setModified(true);
    UiDriver::key(&field, Qt::Key_Return);
    EXPECT_EQ(field.text(), "09:30");
    EXPECT_EQ(edited, 1);
}

TEST(TimeSpinner, ColumnsAreCyclicInTheirStep)
{
    TimeSpinner spinner;
    struct Case {
        int increment, upper;
    };
    // Each increment and upper bound pair is stored and read back as given.
    for (const Case& c : {Case{15, 45}, Case{5, 55}, Case{1, 59}, Case{7, 53}}) {
        spinner.setMinuteRange(c.increment, c.upper);
        EXPECT_EQ(spinner.minuteIncrement(), c.increment);
        EXPECT_EQ(spinner.minuteUpperBound(), c.upper);
    }
    spinner.setMinuteRange(15, 45);
    spinner.setTime(23, 45);
    // Stepping past 45 wraps the minute to 0 and leaves the hour alone.
    spinner.stepMinute(1);
    EXPECT_EQ(spinner.minute(), 0);
    EXPECT_EQ(spinner.hour(), 23);   // the columns turn apart
    spinner.stepHour(1);
    EXPECT_EQ(spinner.hour(), 0);
    spinner.stepHour(-1);
    spinner.stepMinute(-1);
    EXPECT_EQ(spinner.hour(), 23);
    EXPECT_EQ(spinner.minute(), 45);
    // A minute between two values of the column goes to the nearer one.
    spinner.setTime(8, 7);
    // 7 is nearer to 0 than to 15, and 8 is nearer to 15.
    EXPECT_EQ(spinner.minute(), 0);
    spinner.setTime(8, 8);
    EXPECT_EQ(spinner.minute(), 15);
    // 59 goes to 45, the column's last value, and does not wrap round to 0.
    spinner.setTime(8, 59);
    EXPECT_EQ(spinner.minute(), 45);

    // Clicking the value above the middle goes back, below it forward.
    SpinnerColumn* minutes = spinner.minuteColumn();
    // At 90 px high the value 15 sits in the middle; a click at y=10 steps back to 0, and two
    // clicks at y=80 step forward to 15 and then 30.
    minutes->resize(40, 90);
    minutes->setValue(15);
    UiDriver::click(minutes, QPoint(20, 10));
    EXPECT_EQ(minutes->value(), 0);
    UiDriver::click(minutes, QPoint(20, 80));
    UiDriver::click(minutes, QPoint(20, 80));
    EXPECT_EQ(minutes->value(), 30);
}

TEST(TimePickerPanel, OpensPresetToTheFieldAndConfirmWritesIt)
{
    Editor e;
    // The stop road: the field is preset to the rounded stop time, the panel opens on it.
    e.bis->setHourMinute(16, 0);
    // A step of 15 up to 45 gives the minute column 0, 15, 30 and 45.
    e.panel->open(e.bis, QString::fromUtf8("Tätigkeit - BIS"), 15, 45);
    auto* panel = e.find<TimePickerPanel>("Zeit_Panel");
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(e.find<QLabel>("Zeit_Label")->text(), QString::fromUtf8("Tätigkeit - BIS"));
    EXPECT_EQ(e.find<TimeEdit>("TimeEdit1")->text(), "16:00");
    auto* spinner = e.find<TimeSpinner>("Zeit_Spinner");
    EXPECT_EQ(spinner->hour(), 16);
    EXPECT_EQ(spinner->minute(), 0);

    TimeEdit* accepted = nullptr;
    int rejected = 0;
    QObject::connect(e.panel, &TimePickerPanel::accepted, e.panel, [&](TimeEdit* f) { accepted = f; });
    QObject::connect(e.panel, &TimePickerPanel::rejected, e.panel, [&](TimeEdit*) { ++rejected; });

    // Next minute takes 0 to 15 and previous hour takes 16 to 15, giving 15:15 in the panel only.
    UiDriver::click(e.find<QPushButton>("Zeit_SpeedButtonAb"));      // next minute value
    UiDriver::click(e.find<QPushButton>("Zeit_SpeedButtonAufStd"));  // previous hour
    EXPECT_EQ(e.find<TimeEdit>("TimeEdit1")->text(), "15:15");
    EXPECT_EQ(e.bis->text(), "16:00");   // nothing reaches the field before OK
    // OK emits accepted with the field that was opened, writes 15:15 into it and hides the panel.
    UiDriver::click(e.find<QPushButton>("Zeit_btn_OK"));
    EXPECT_EQ(accepted, e.bis);
    EXPECT_EQ(e.bis->text(), "15:15");
    EXPECT_FALSE(panel->isVisible());

    // Abbrechen leaves the field as it was.
    e.panel->open(e.bis, "x", 15, 45);
    // The panel is reopened on the same field; one step forward, then Abbrechen.
    UiDriver::click(e.find<QPushButton>("Zeit_SpeedButtonAb"));
    UiDriver::click(e.find<QPushButton>("Zeit_btn_Abbrechen"));
    EXPECT_EQ(rejected, 1);
    EXPECT_EQ(e.bis->text(), "15:15");
    EXPECT_FALSE(panel->isVisible());
}

TEST(TimePickerPanel, TypedTimeIsRoundedOntoTheSpinnerAndReturnConfirms)
{
    Editor e;
    // Nearest step of 5 minutes, as the person's rounding gives it.
    e.panel->setRounder([](int m) { return (m + 2) / 5 * 5; });
    // The rounder maps 8:07 to 485 minutes, since (487 + 2) / 5 * 5 in integer division is 485,
    // that is 08:05.
    e.panel->open(e.bis, "Tätigkeit - VON", 5, 55);
    TimeEdit* typed = e.find<TimeEdit>("TimeEdit1");
    int accepted = 0;
    QObject::connect(e.panel, &TimePickerPanel::accepted, e.panel, [&](TimeEdit*) { ++accepted; });
    UiDriver::focus(typed);
    typed->selectAll();
    UiDriver::type(typed, "08:07");
    // Return in the typed field rounds the time, writes it to the target and accepts, all at once.
    UiDriver::key(typed, Qt::Key_Return);
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(e.bis->text(), "08:05");
    EXPECT_EQ(typed->text(), "08:05");
}

TEST(NumericEdit, GermanDecimalsCommitAndEmptyText)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new NumericEdit(&window);
    edit->setObjectName("Edit_ZeitTotal");
    auto* other = new QPushButton("x", &window);
    layout->addWidget(edit);
    layout->addWidget(other);
    window.show();
    QApplication::processEvents();
    int changed = 0, tracked = 0;
    QObject::connect(edit, &NumericEdit::changed, edit, [&] { ++changed; });
    QObject::connect(edit, &NumericEdit::changeTracking, edit, [&] { ++tracked; });

    // The value is shown with two places and a decimal comma; setting a different value emits
    // changed.
    edit->setValue(2.5);
    EXPECT_EQ(edit->text(), "2,50");
    EXPECT_EQ(changed, 1);   // code that sets another value commits it
    edit->setValue(2.5);
    EXPECT_EQ(changed, 1);
    edit->setValue(0.125);   // two places, ties to even
    EXPECT_EQ(edit->text(), "0,12");

    UiDriver::focus(edit);
    edit->selectAll();
    UiDriver::type(edit, "7");
    UiDriver::key(edit, Qt::Key_Period, ".");   // the number pad's point is the decimal comma
    UiDriver::type(edit, "5");
    EXPECT_EQ(edit->text(), "7,5");
    // Each of the three keystrokes (7, the point and 5) emits changeTracking once.
    EXPECT_EQ(tracked, 3);
    const int before = changed;
    // Return commits the value and emits changed once more.
    UiDriver::key(edit, Qt::Key_Return);
    EXPECT_EQ(changed, before + 1);
    EXPECT_DOUBLE_EQ(edit->value(), 7.5);
    EXPECT_FALSE(edit->hasFocus());   // Return leaves the field

    UiDriver::focus(edit);
    edit->selectAll();
    // Return on empty text commits 0 and shows "0".
    UiDriver::key(edit, Qt::Key_Backspace);
    UiDriver::key(edit, Qt::Key_Return);
    EXPECT_EQ(edit->text(), "0");
    EXPECT_DOUBLE_EQ(edit->value(), 0.0);
    // Letters do not get in; a sign does, unless negatives are off.
    UiDriver::focus(edit);
    edit->selectAll();
    // The letter is dropped and the minus sign is kept, giving "-1".
    UiDriver::key(edit, Qt::Key_A, "a");
    UiDriver::key(edit, Qt::Key_Minus, "-");
    UiDriver::type(edit, "1");
    EXPECT_EQ(edit->text(), "-1");
    edit->setAllowNegative(false);
    // With negatives off, -3 is shown as 0,00.
    edit->setValue(-3);
    EXPECT_EQ(edit->text(), "0,00");
}

TEST(NumericEdit, SelectsAllOnTheFirstClickAfterEntering)
{
    NumericEdit edit;
    // Only the first click after the field takes focus selects everything; the second click leaves
    // the selection empty.
    edit.setSelectAllOnEnter(true);
    edit.show();
    edit.setValue(1.25);
    UiDriver::focus(&edit);
    edit.deselect();
    UiDriver::click(&edit);
    EXPECT_EQ(edit.selectedText(), "1,25");
    edit.deselect();
    UiDriver::click(&edit);
    EXPECT_TRUE(edit.selectedText().isEmpty());
}

TEST(DateEdit, PickerReportsAChosenDayOrACancel)
{
    DateEdit edit;
    edit.setObjectName("DateEdit1");
    edit.show();
    // Dates are shown as day.month.year with points.
    edit.setDate(QDate(2026, 12, 15));
    EXPECT_EQ(edit.text(), "15.12.2026");
    // The calendar is made when it is first opened, not with the field (a window has several).
    EXPECT_EQ(edit.findChild<QCalendarWidget*>(), nullptr);
    // The picker starts closed.
    EXPECT_FALSE(edit.isPickerOpen());
    int closed = 0, cancelled = 0;
    QObject::connect(&edit, &DateEdit::closePicker, &edit, [&] { ++closed; });
    QObject::connect(&edit, &DateEdit::pickerCancelled, &edit, [&] { ++cancelled; });

    edit.openPicker();
    EXPECT_TRUE(edit.isPickerOpen());
    // A click on a day sets the date, closes the picker and emits closePicker once.
    emit edit.calendar()->clicked(QDate(2026, 12, 3));
    EXPECT_FALSE(edit.isPickerOpen());
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(edit.date(), QDate(2026, 12, 3));

    edit.openPicker();
    // Hiding the calendar while it is open counts as a cancel: pickerCancelled fires, closePicker
    // does not, and the date stays.
    edit.calendar()->hide();
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(edit.date(), QDate(2026, 12, 3));
}

TEST(TextInputPanel, MemoFormPutsTheCursorAtTheEndAndOkHides)
{
    QWidget window;
    window.resize(400, 300);
    auto* panel = new TextInputPanel(&window);
    panel->resize(400, 300);
    window.show();
    QApplication::processEvents();
    int accepted = 0, rejected = 0;
    QObject::connect(panel, &TextInputPanel::accepted, panel, [&] { ++accepted; });
    QObject::connect(panel, &TextInputPanel::rejected, panel, [&] { ++rejected; });

    // The memo form shows the multi-line editor, hides the one-line edit, sets the caption and
    // puts the cursor after the last character.
    panel->showMemo("Zusatztext", "Erste Zeile\nzweite Zeile");
    auto* memo = UiDriver::find<QPlainTextEdit>(window, "Memo_Eingabe");
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(memo->isVisible());
    EXPECT_FALSE(UiDriver::find<QLineEdit>(window, "Edit_Eingabe")->isVisible());
    EXPECT_EQ(UiDriver::find<QLabel>(window, "Label_FeldName")->text(), "Zusatztext");
    EXPECT_EQ(memo->textCursor().position(), memo->toPlainText().size());
    // Return breaks the line here; OK takes the text.
    UiDriver::key(memo, Qt::Key_Return, "\n");
    // Return inserts a line break in the memo and does not accept.
    EXPECT_EQ(accepted, 0);
    UiDriver::type(memo, "3");
    // OK takes the memo text with the added line, emits accepted and hides the panel.
    UiDriver::click(UiDriver::find<QPushButton>(window, "BtnText_OK"));
    EXPECT_EQ(accepted, 1);
    EXPECT_EQ(panel->text(), "Erste Zeile\nzweite Zeile\n3");
    EXPECT_FALSE(panel->isVisible());

    // The one-line form with digits only confirms on Return.
    panel->showEdit("Auftragsnummer", "", true);
    // With the third argument true, the letter key is rejected and only the digits get in.
    auto* edit = UiDriver::find<QLineEdit>(window, "Edit_Eingabe");
    // Return in the one-line form accepts it, and panel text() gives "42".
    UiDriver::key(edit, Qt::Key_A, "a");
    UiDriver::type(edit, "42");
    UiDriver::key(edit, Qt::Key_Return);
    EXPECT_EQ(accepted, 2);
    EXPECT_EQ(panel->text(), "42");

    // The cancel button's name starts with a small b while the OK button's starts with a capital,
    // and lookups by object name are case-sensitive.
    panel->showDate("Datum", QDate(2026, 1, 2));
    UiDriver::click(UiDriver::find<QPushButton>(window, "btnText_Abbrechen"));
    EXPECT_EQ(rejected, 1);
    EXPECT_FALSE(panel->isVisible());
}

TEST(TimePickerPanel, Screenshot)
{
    Editor e;
    // The same preset as the confirm test, so the screenshot shows 16:00 with the caption.
    e.bis->setHourMinute(16, 0);
    e.panel->open(e.bis, QString::fromUtf8("Tätigkeit - BIS"), 15, 45);
    QApplication::processEvents();
    EXPECT_TRUE(UiDriver::screenshot(e.window, "uikit_time_spinner"));
}
