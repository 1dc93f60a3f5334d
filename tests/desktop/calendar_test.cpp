// The month calendar: its range of weeks, the hours per day from the file, the colours and the
// limits, and what clicks on days and arrows do in the main window.

#include "tests/store/BusinessFixture.h"
#include "support/TestEnv.h"

#include "desktop/TFrameKalenderHeader.h"
#include "desktop/TFrameTagInfo.h"
#include "desktop/TFrameTagesInfo.h"
#include "desktop/TKalenderAnsicht.h"
#include "desktop/TWindowsForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>

namespace {

TDateTime day(int y, int m, int d) { return TDateTime::encode(y, m, d); }

class CalendarTest : public BusinessFixture {
protected:
    void SetUp() override
    {
        BusinessFixture::SetUp();
        setNow(2021, 4, 14, 9, 0);
        tdm->Arbeitsdatum = Clock::now();
        execUi("INSERT INTO INTERNAL (KEYVALUE, INTVALUE) VALUES ('MaxAlterDerZeiten', 30)");
        giveGroup(Person, 1);
    }
    void TearDown() override
    {
        if (window) {
            window->close();
            QApplication::processEvents();
        }
        BusinessFixture::TearDown();
    }
    TWindowsForm* makeWindow()
    {
        window = new TWindowsForm();
        window->resize(1000, 800);
        window->show();
        QApplication::processEvents();
        window->ZeigeBereich(0, true);
        return window;
    }
    TKalenderAnsicht* view() const { return qobject_cast<TKalenderAnsicht*>(tdm->FKalenderAnsicht); }
    TFrameTagesInfo* frameOf(TDateTime d) const
    {
        for (TFrameTagesInfo* f : view()->Tage())
            if (f->Datum().value() == d.value())
                return f;
        return nullptr;
    }
    void zpz(int id, TDateTime tag, double std, int geloescht = 0)
    {
        execUi(QString("INSERT INTO Z_PRAESENZZEIT (Mandant_ID, ZPZ_ID, ZPZ_LPE_ID, ZPZ_Datum, ZPZ_Std100, geloescht, MobileID) "
                       "VALUES (%1, %2, %3, '%4', %5, %6, %2)").arg(Mandant).arg(id).arg(Person).arg(tag.toDbText()).arg(std).arg(geloescht));
    }
    void zer(int id, TDateTime tag, double std, int type = 1, int geloescht = 0, int person = Person)
    {
        execUi(QString("INSERT INTO Z_ERFASSUNG (Mandant_ID, ZER_ID, ZER_LPE, ZER_Type, ZER_Datum, ZER_Std100, geloescht, MobileID) "
                       "VALUES (%1, %2, %3, %4, '%5', %6, %7, %2)").arg(Mandant).arg(id).arg(person).arg(type).arg(tag.toDbText()).arg(std).arg(geloescht));
    }
    void click(TDateTime d)
    {
        TFrameTagesInfo* f = frameOf(d);
        ASSERT_TRUE(f);
        f->FrameClick();
        scheduler->advance(50);
        QApplication::processEvents();
    }

    QPointer<TWindowsForm> window;
};

}

TEST(KalenderAnsicht, WholeWeeksAroundTheMonth)
{
    struct Case {
        TDateTime month;
        TDateTime first, last;
        int rows;
    };
    const std::vector<Case> cases = {
        {day(2021, 2, 10), day(2021, 1, 25), day(2021, 3, 7), 6},   // starts Monday, ends Sunday
        {day(2021, 4, 30), day(2021, 3, 29), day(2021, 5, 2), 5},
        {day(2026, 3, 29), day(2026, 2, 23), day(2026, 4, 5), 6},   // the change to summer time
        {day(2026, 10, 25), day(2026, 9, 28), day(2026, 11, 1), 5}, // and back
    };
    TKalenderAnsicht v;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.month.toDbText().toStdString());
        v.setAktuellerMonat(c.month);
        EXPECT_EQ(v.AnzeigeErsterTag().value(), c.first.value());
        EXPECT_EQ(v.AnzeigeLetzterTag().dateOnly().value(), c.last.value());
        EXPECT_EQ(v.AnzeigeAnzahlRows(), c.rows);
        v.StarteAnsicht();
        ASSERT_EQ(v.Tage().size(), size_t(c.rows * 7));
        // One frame a day, every day once, also across a change of daylight-saving time.
        for (size_t i = 0; i < v.Tage().size(); ++i)
            EXPECT_EQ(v.Tage()[i]->Datum().value(), c.first.addDays(double(i)).value()) << i;
    }
}

TEST(KalenderAnsicht, DayFrameLabelsAndContrast)
{
    TFrameTagesInfo f;
    EXPECT_TRUE(f.Label_Praesenz->isHidden());
    EXPECT_TRUE(f.Label_Arbeit->isHidden());
    f.SetDatum(day(2021, 4, 7));
    f.SetArbeitszeit(7.5);
    f.SetPraesenzzeit(0);
    EXPECT_EQ(f.Label_Tag->text(), "7");
    EXPECT_EQ(f.Label_Arbeit->text(), "7,50");
    EXPECT_EQ(f.Label_Praesenz->text(), "");
    EXPECT_FALSE(f.Label_Praesenz->isHidden());
    f.SetHinterGrundFarbe(0xFF008000u);
    EXPECT_TRUE(f.Label_Tag->styleSheet().contains("#ffffff"));
    f.SetHinterGrundFarbe(0xFFF5F5F5u);
    EXPECT_TRUE(f.Label_Tag->styleSheet().contains("#000000"));
}

TEST_F(CalendarTest, HoursPerDayComeFromTheFile)
{
    // A day with attendance only; a day with both; an entry split at midnight into its two days;
    // deleted rows, other kinds of entries and other persons left out.
    zpz(-1, day(2021, 4, 5), 8.0);
    zpz(-2, day(2021, 4, 6), 4.0);
    zer(-3, day(2021, 4, 6), 3.25);
    zer(-4, day(2021, 4, 6), 0.5, 0);
    zer(-5, day(2021, 4, 8), 2.0);      // 22:00 - 24:00
    zer(-6, day(2021, 4, 9), 1.5);      // 00:00 - 01:30
    zer(-7, day(2021, 4, 9), 9.0, 1, 1); // deleted
    zpz(-8, day(2021, 4, 9), 9.0, 1);    // deleted
    zer(-9, day(2021, 4, 9), 5.0, 5);    // material
    zer(-10, day(2021, 4, 9), 6.0, 1, 0, Person + 1);
    zer(-11, day(2021, 3, 29), 1.0);     // shown, of the month before
    makeWindow();
    window->FrameTagInfo->SchliesseMonatskalender(true);
    ASSERT_TRUE(view());
    struct Row {
        TDateTime tag;
        const char* praesenz;
        const char* arbeit;
    };
    const std::vector<Row> table = {
        {day(2021, 4, 5), "8,00", ""},  {day(2021, 4, 6), "4,00", "3,75"}, {day(2021, 4, 7), "", ""},
        {day(2021, 4, 8), "", "2,00"},  {day(2021, 4, 9), "", "1,50"},     {day(2021, 3, 29), "", "1,00"},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.tag.toDbText().toStdString());
        TFrameTagesInfo* f = frameOf(r.tag);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->Label_Praesenz->text(), r.praesenz);
        EXPECT_EQ(f->Label_Arbeit->text(), r.arbeit);
    }
    EXPECT_EQ(view()->Header()->Label1->text(), "April 2021");
    QApplication::processEvents();
    window->grab().save(TestEnv::binaryDir() + "/calendar_month.png");
}

TEST_F(CalendarTest, ColoursFollowMonthTodayWeekendAndLimits)
{
    makeWindow();
    window->FrameTagInfo->SchliesseMonatskalender(true);
    ASSERT_TRUE(view());
    // Limits: 30 days back; no right to the future, so today is the last day.
    EXPECT_EQ(frameOf(day(2021, 4, 14))->HinterGrundFarbe(), 0xFF006400u);  // today
    EXPECT_EQ(frameOf(day(2021, 4, 13))->HinterGrundFarbe(), 0xFF008000u);  // a Tuesday
    EXPECT_EQ(frameOf(day(2021, 4, 11))->HinterGrundFarbe(), 0xFF90EE90u);  // a Sunday
    EXPECT_EQ(frameOf(day(2021, 4, 15))->HinterGrundFarbe(), 0xFFF5F5F5u);  // tomorrow
    EXPECT_EQ(frameOf(day(2021, 3, 31))->HinterGrundFarbe(), 0xFFF5F5F5u);  // another month
    tdm->Arbeitsdatum = day(2021, 3, 20);
    window->ZeigeMonatskalender(tdm->Arbeitsdatum);
    EXPECT_EQ(frameOf(day(2021, 3, 14))->HinterGrundFarbe(), 0xFFF5F5F5u);  // before the past limit
    EXPECT_EQ(frameOf(day(2021, 3, 15))->HinterGrundFarbe(), 0xFF008000u);

    // A day before the limit does nothing.
    click(day(2021, 3, 14));
    EXPECT_TRUE(view());
    EXPECT_EQ(tdm->Arbeitsdatum.value(), day(2021, 3, 20).value());
}

TEST_F(CalendarTest, ClicksMoveMonthsOrOpenTheDay)
{
    giveGroup(Person, 1, "BER_InZukunftErlauben = 1");
    makeWindow();
    QTabWidget* tabs = window->TabControl1; // made when first reached
    tabs->setCurrentIndex(1); // the tab "Kalender" opens the calendar
    ASSERT_TRUE(view());
    EXPECT_TRUE(window->FrameTagInfo->Layout_Kalender->isVisible());

    // A grey day of the next month moves the calendar there without choosing the day.
    click(day(2021, 5, 1));
    ASSERT_TRUE(view());
    EXPECT_EQ(view()->Header()->Label1->text(), "Mai 2021");
    EXPECT_EQ(tdm->Arbeitsdatum.value(), day(2021, 5, 1).value());

    // The left arrow goes back a month.
    view()->Header()->Button_PfeilLinks->click();
    scheduler->advance(50);
    EXPECT_EQ(view()->Header()->Label1->text(), "April 2021");

    // A day of the shown month becomes the working date and the calendar closes.
    click(day(2021, 4, 12));
    EXPECT_FALSE(view());
    EXPECT_EQ(tdm->Arbeitsdatum.value(), day(2021, 4, 12).value());
    EXPECT_FALSE(window->FrameTagInfo->Layout_Kalender->isVisible());
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_TRUE(window->FrameTagInfo->Label_TopDatum->text().contains("12.04.2021"));
}

TEST_F(CalendarTest, RightArrowStopsAtTodayWithoutTheRightAndTheSwitchSetsTheMode)
{
    makeWindow();
    auto* knopf = window->FrameTagInfo->Image_KalenderAnzeigen;
    EXPECT_TRUE(knopf->isVisible()); // calendar mode by default
    EXPECT_FALSE(window->FrameTagInfo->btn_TagPlus->isVisible());
    knopf->click();
    ASSERT_TRUE(view());
    view()->Header()->ButtonPfeilRechts->click();
    scheduler->advance(50);
    EXPECT_EQ(view()->Header()->Label1->text(), "April 2021");
    // The button again closes it and shows today.
    knopf->click();
    EXPECT_FALSE(view());

    window->Switch_Kalenderansicht->click();
    EXPECT_FALSE(tdm->InternalLeseBool("Kalenderansicht", true));
    EXPECT_FALSE(knopf->isVisible());
    EXPECT_TRUE(window->FrameTagInfo->btn_TagPlus->isVisible());
}
