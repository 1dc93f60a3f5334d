// The planner window on the offscreen platform, driven through its planner control as a user
// would: double click, drag, resize, the delete key, the editing panel and the team
// administration, each checked in the local file.

#include "planner/TFormPlanner.h"
#include "planner/TdmPlanner.h"
#include "support/PlanningTestDb.h"
#include "support/RemoteServiceFixture.h"
#include "uikit/UiDriver.h"

#include "platform/core/DialogService.h"
#include "platform/core/Guid.h"
#include "store/TDM_Sqlite.h"
#include "sync/TDatenAusCloudThread.h"
#include "uikit/ColorBox.h"
#include "uikit/ColorPanel.h"
#include "uikit/DateEdit.h"
#include "uikit/Drawer.h"
#include "uikit/PlannerView.h"
#include "uikit/RowListView.h"
#include "uikit/Switch.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const QString TeamA = TestGuid::n(1);
const QString TeamB = TestGuid::n(2);
const QString Job = TestGuid::n(21);

class PlannerWindowTest : public ::testing::Test {
protected:
    PlannerWindowTest() : planner(*db.dm)
    {
        dialogs = new ScriptedDialogService();
        DialogService::setInstance(dialogs);
        db.dm->InternalSchreibeINT(QStringLiteral("User_LPE_ID"), PlanningTestDb::UserLPE);
        db.team(TeamA, QStringLiteral("Alpha"), 0xFF3060C0u);
        db.team(TeamB, QStringLiteral("Beta"));
        db.member(TeamA, PlanningTestDb::UserLPE, 1);
        db.person(PlanningTestDb::UserLPE, QStringLiteral("Muster Max"));
        db.person(101, QStringLiteral("Beispiel Berta"));
        // Tuesday 10 March 2026, 08:00 to 12:00, team Alpha.
        db.job(Job, QDate(2026, 3, 10), TeamA, QStringLiteral("Montage"));
    }
    ~PlannerWindowTest() override
    {
        delete form;
        DialogService::setInstance(nullptr);
    }

    void open(int level = 3)
    {
        db.setPlanungLevel(PlanningTestDb::UserLPE, level);
        form = new TFormPlanner();
        form->resize(1200, 800);
        form->show();
        QApplication::processEvents();
    }
    PlannerView& view() { return *form->UIPackPlanner1; }
    QWidget* vp() { return view().viewport(); }

    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent e(type, QPointF(at), QPointF(vp()->mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                      Qt::NoModifier);
        QApplication::sendEvent(vp(), &e);
    }
    void drag(QPoint from, QPoint to)
    {
        mouse(QEvent::MouseButtonPress, from);
        mouse(QEvent::MouseMove, from + QPoint(0, 5));
        mouse(QEvent::MouseMove, to);
        mouse(QEvent::MouseButtonRelease, to);
        QApplication::processEvents();
    }
    QRect jobRect()
    {
        const int i = view().findItem(Job);
        EXPECT_GE(i, 0);
        return view().itemRect(i);
    }
    QString jobText(const char* column, const QString& guid = Job)
    {
        return db.text(QStringLiteral("select %1 from Planung where MPL_GUID = '%2'").arg(QLatin1String(column), guid));
    }
    int jobInt(const char* column, const QString& guid = Job)
    {
        return db.integer(QStringLiteral("select %1 from Planung where MPL_GUID = '%2'").arg(QLatin1String(column), guid));
    }
    static QString at(int d, int h, int m = 0) { return TDateTime::encode(2026, 3, d, h, m).toDbText(); }

    PlanningTestDb db;
    TdmPlanner planner;
    ScriptedDialogService* dialogs = nullptr;
    TFormPlanner* form = nullptr;
};

}

TEST_F(PlannerWindowTest, ShowsTheDaysFromTodayWithHeaderAndOpenCount)
{
    db.job(TestGuid::n(22), QDate(2026, 3, 2), TeamA, QStringLiteral("alt und offen"));
    open();
    EXPECT_EQ(form->windowTitle(), "Kalender / Planung");
    EXPECT_FALSE(form->windowIcon().isNull());
    EXPECT_EQ(view().mode(), PlannerView::Mode::MultiDay);
    EXPECT_EQ(view().days(), 5);
    EXPECT_EQ(form->Planung_Label_OBEN->text(), "10.03.2026 bis 14.03.2026  / KW 11");
    EXPECT_TRUE(form->btn_zurueck_offen->isVisibleTo(form));
    EXPECT_EQ(form->btn_zurueck_offen->text(), "1 offene");
    EXPECT_GE(view().findItem(Job), 0);
    // Back to the open job: the view starts at its beginning.
    form->btn_zurueck_offen->click();
    EXPECT_EQ(form->FPlanDatumEins.toDbText(), at(2, 8));
    UiDriver::screenshot(*form, QStringLiteral("planner_vertical_days"));
}

TEST_F(PlannerWindowTest, HeaderOfFiveDaysAcrossAWeekAndTheTimeLine)
{
    EXPECT_EQ(TFormPlanner::KopfText(TDateTime::encode(2026, 12, 12), 5), "12.12.2026 bis 16.12.2026  / KW 50 - KW 51");
    db.dm->InternalSchreibeINT(QStringLiteral("PlanungStdTeilung"), 15);
    open();
    EXPECT_EQ(view().firstUnit(), 24);
    EXPECT_EQ(view().lastUnit(), 75);
    // A division no hour holds falls back to the default.
    db.dm->InternalSchreibeINT(QStringLiteral("PlanungStdTeilung"), 0);
    form->AktualisierePlanner();
    EXPECT_EQ(view().unitMinutes(), 30);
    EXPECT_EQ(form->ComboBox_Teilung->currentText(), "15"); // as it was loaded
}

TEST_F(PlannerWindowTest, DoubleClickOnAFreeCellCreatesTheJobAndItsPanelStoresIt)
{
    open();
    const QPoint cell = view().pointOf(TDateTime::encode(2026, 3, 11, 14, 0), 0) + QPoint(20, 5);
    mouse(QEvent::MouseButtonDblClick, cell);
    QApplication::processEvents();
    ASSERT_TRUE(form->Panel_Details->isVisible());
    const QString neu = form->FPlanungAktuelleGUID;
    ASSERT_TRUE(Guid::isGuidText(neu));
    EXPECT_EQ(jobText("MPL_von", neu), at(11, 14));
    EXPECT_EQ(jobText("MPL_bis", neu), at(11, 15));
    EXPECT_EQ(jobInt("gesperrt", neu), 1);
    EXPECT_EQ(jobText("MPL_MTM_GUID", neu), OhneTeamGUID);
    form->Edit_Betreff->setText(QStringLiteral("Besprechung"));
    form->Button_DetailsOK->click();
    EXPECT_FALSE(form->Panel_Details->isVisible());
    EXPECT_EQ(jobInt("gesperrt", neu), 0);
    EXPECT_EQ(jobInt("Owner", neu), 1);
    EXPECT_EQ(jobText("MPL_Betreff", neu), "Besprechung");
    EXPECT_TRUE(db.dm->InternalLeseBool(QStringLiteral("StarteSyncSofort"), false));
}

TEST_F(PlannerWindowTest, ADiscardedNewJobIsRemoved)
{
    open();
    mouse(QEvent::MouseButtonDblClick, view().pointOf(TDateTime::encode(2026, 3, 12, 9, 0), 0) + QPoint(20, 5));
    const QString neu = form->FPlanungAktuelleGUID;
    ASSERT_EQ(jobInt("gesperrt", neu), 1);
    form->Button_DetailsAbbrechen->click();
    EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung where MPL_GUID = '%1'").arg(neu)), 0);
}

TEST_F(PlannerWindowTest, ADragMovesTheJobAndStoresIt)
{
    open();
    const QRect r = jobRect();
    drag(r.center(), r.center() + QPoint(0, 50)); // two units of 30 minutes
    EXPECT_EQ(jobText("MPL_von"), at(10, 9));
    EXPECT_EQ(jobText("MPL_bis"), at(10, 13));
    EXPECT_EQ(jobInt("Owner"), 1);
    EXPECT_EQ(jobInt("gesperrt"), 0);
    // The team stays: days without team columns never change it.
    EXPECT_EQ(jobText("MPL_MTM_GUID"), TeamA);
    EXPECT_TRUE(db.dm->InternalLeseBool(QStringLiteral("StarteSyncSofort"), false));
    // To the next day's column.
    const QRect r2 = jobRect();
    drag(r2.center(), r2.center() + QPoint(r2.width() + 8, 0));
    EXPECT_EQ(jobText("MPL_von"), at(11, 9));
    EXPECT_EQ(jobText("MPL_Datum"), TDateTime::encode(2026, 3, 11).toDbText());
}

TEST_F(PlannerWindowTest, AResizeStoresTheNewEndAndNeverLessThanOneUnit)
{
    open();
    QRect r = jobRect();
    const QPoint grip(r.center().x(), r.bottom() - 2);
    drag(grip, grip + QPoint(0, 50));
    EXPECT_EQ(jobText("MPL_von"), at(10, 8));
    EXPECT_EQ(jobText("MPL_bis"), at(10, 13));
    // Sized to nothing or less: one unit remains.
    r = jobRect();
    const QPoint grip2(r.center().x(), r.bottom() - 2);
    drag(grip2, QPoint(grip2.x(), view().gridRect().top() + 3));
    EXPECT_EQ(jobText("MPL_von"), at(10, 8));
    EXPECT_EQ(jobText("MPL_bis"), at(10, 8, 30));
}

TEST_F(PlannerWindowTest, ADropOutsideTheShownRangeChangesNothing)
{
    open();
    const QRect r = jobRect();
    drag(r.center(), QPoint(r.center().x(), 5)); // onto the header
    drag(r.center(), QPoint(view().viewport()->width() + 40, r.center().y()));
    EXPECT_EQ(jobText("MPL_von"), at(10, 8));
    EXPECT_EQ(jobInt("Owner"), 0);
    EXPECT_FALSE(db.dm->InternalLeseBool(QStringLiteral("StarteSyncSofort"), false));
}

TEST_F(PlannerWindowTest, TheDeleteKeyAsksAndOnlyYesDeletes)
{
    open();
    const QRect r = jobRect();
    mouse(QEvent::MouseButtonPress, r.center());
    mouse(QEvent::MouseButtonRelease, r.center());
    dialogs->scriptAnswer(false);
    UiDriver::key(vp(), Qt::Key_Delete);
    ASSERT_EQ(dialogs->questions.size(), 1);
    EXPECT_EQ(dialogs->questions.front(), "Soll der Eintrag endgültig gelöscht werden?");
    EXPECT_EQ(jobInt("geloescht"), 0);
    EXPECT_FALSE(db.dm->InternalLeseBool(QStringLiteral("StarteSyncSofort"), false));
    dialogs->scriptAnswer(true);
    UiDriver::key(vp(), Qt::Key_Delete);
    EXPECT_EQ(jobInt("geloescht"), 1);
    EXPECT_EQ(jobInt("Owner"), 1);
    EXPECT_TRUE(db.dm->InternalLeseBool(QStringLiteral("PlanungsDatenGeloescht"), false));
    EXPECT_LT(view().findItem(Job), 0);
}

TEST_F(PlannerWindowTest, ALevelOneUserSeesButCannotMoveOrEditTimes)
{
    open(1);
    EXPECT_FALSE(form->Switch_Teams->isEnabled());
    EXPECT_FALSE(form->btn_TeamAuswahlAnzeige->isVisibleTo(form));
    const QRect r = jobRect();
    drag(r.center(), r.center() + QPoint(0, 50));
    EXPECT_EQ(jobText("MPL_von"), at(10, 8));
    mouse(QEvent::MouseButtonDblClick, jobRect().center());
    ASSERT_TRUE(form->Panel_Details->isVisible());
    EXPECT_FALSE(form->DateEdit_von->isEnabled());
    EXPECT_FALSE(form->Edit_Betreff->isEnabled());
    EXPECT_TRUE(form->PlannerSwitchErledigt->isEnabled());
    // The done switch stores at once, and the item shows the done mark.
    form->PlannerSwitchErledigt->click();
    EXPECT_EQ(jobInt("MPL_Erledigt"), 1);
    form->Button_DetailsOK->click();
    EXPECT_EQ(view().items().at(size_t(view().findItem(Job))).tag, 1);
}

TEST_F(PlannerWindowTest, TeamColumnsAndTheHorizontalView)
{
    open();
    form->MultiView1->showMaster();
    form->Switch_Teams->click();
    EXPECT_EQ(view().mode(), PlannerView::Mode::MultiResDay);
    EXPECT_EQ(view().resourceCount(), 3); // ohne, Alpha, Beta
    EXPECT_EQ(view().positionCount(), 15);
    UiDriver::screenshot(*form, QStringLiteral("planner_vertical_teams"));
    // Moving the job into Beta's column of the same day changes its team.
    const QRect r = jobRect();
    drag(r.center(), r.center() + QPoint(view().gridRect().width() / 15, 0));
    EXPECT_EQ(jobText("MPL_MTM_GUID"), TeamB);

    form->Switch_AnsichtQuer->click();
    form->MultiView1->hideMaster();
    EXPECT_EQ(view().mode(), PlannerView::Mode::HalfDayPeriod);
    EXPECT_EQ(form->Planung_Label_OBEN->text(), "Planung");
    EXPECT_FALSE(form->btn_vorEinzel->isVisibleTo(form));
    // From "MaxAlterDerZeiten" days ago to a year ahead.
    EXPECT_EQ(view().periodStart().dateOnly().toDbText(), TDateTime::encode(2026, 1, 9).toDbText());
    EXPECT_EQ(view().periodEnd().dateOnly().toDbText(), TDateTime::encode(2027, 3, 10).toDbText());
    view().horizontalScrollBar()->setValue(view().pointOf(TDateTime::encode(2026, 3, 9), 0).x() - view().gridRect().left());
    QApplication::processEvents();
    UiDriver::screenshot(*form, QStringLiteral("planner_horizontal_teams"));
    // A double click in Alpha's row makes a job of twelve hours for Alpha.
    const QPoint cell = view().pointOf(TDateTime::encode(2026, 3, 12, 12, 0), 1) + QPoint(10, 10);
    mouse(QEvent::MouseButtonDblClick, cell);
    const QString neu = form->FPlanungAktuelleGUID;
    EXPECT_EQ(jobText("MPL_von", neu), at(12, 12));
    EXPECT_EQ(jobText("MPL_bis", neu), at(13, 0));
    EXPECT_EQ(jobText("MPL_MTM_GUID", neu), TeamA);
}

TEST_F(PlannerWindowTest, TeamAdministrationCreatesATeamThatTheNextPlanningStepSends)
{
    RemoteServiceFixture service;
    service.installSettings();
    open();
    form->PlanungBtnTeamVerwaltungClick();
    ASSERT_TRUE(form->Layout_Team->isVisible());
    const int vorher = form->TeamListview->count();
    form->TeamButtonNeu->click();
    ASSERT_EQ(form->TeamListview->count(), vorher + 1);
    // The new team, named "Team", gets a leader and a colour.
    int zeile = -1;
    for (int i = 0; i < form->TeamListview->count(); ++i)
        if (form->TeamListview->item(i).partText(QStringLiteral("TeamText")) == QLatin1String("Team"))
            zeile = i;
    ASSERT_GE(zeile, 0);
    form->TeamListviewItemClick(zeile);
    const QString neu = form->FTeamAktuelleGUID;
    ASSERT_TRUE(Guid::isGuidText(neu));
    EXPECT_TRUE(form->Button_TeamLoeschen->isEnabled());
    form->TeamButton_LeaderAuswahlClick();
    ASSERT_TRUE(form->Layout_Auswahl->isVisible());
    EXPECT_EQ(form->Label_AuswahlOben->text(), "Personal");
    int berta = -1;
    for (int i = 0; i < form->ListView_Auswahl->count(); ++i)
        if (form->ListView_Auswahl->item(i).tag == 101)
            berta = i;
    ASSERT_GE(berta, 0);
    form->ListView_AuswahlItemClick(berta);
    EXPECT_EQ(form->TeamLabelLeader->text(), "Beispiel Berta");
    form->TeamColorBoxClick();
    ASSERT_TRUE(form->TeamColorPanel->isVisible());
    // A text that is no colour is refused; a colour is taken.
    form->TeamColorPanel->textEdit()->setText(QStringLiteral("blaugrün"));
    emit form->TeamColorPanel->textEdit()->editingFinished();
    EXPECT_EQ(form->TeamColorBox->color(), QColor(Qt::white));
    form->TeamColorPanel->textEdit()->setText(QStringLiteral("#20A040"));
    emit form->TeamColorPanel->textEdit()->editingFinished();
    EXPECT_EQ(form->TeamColorBox->color(), QColor(0x20, 0xA0, 0x40));
    form->TeamColorBoxClick();
    EXPECT_EQ(db.integer(QStringLiteral("select MTM_Farbe from Planung_Team where MTM_GUID = '%1'").arg(neu)), int(0xFF20A040u));
    UiDriver::screenshot(*form, QStringLiteral("planner_team_administration"));
    form->TeamBtnSchliessen->click();
    EXPECT_FALSE(form->Layout_Team->isVisible());
    EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung_Team where Owner = 0")), 0);

    // The next planning step sends the device's team list with the new team and its leader.
    db.dm->InternalSchreibeINT(QStringLiteral("Mandant_ID"), PlanningTestDb::Mandant);
    db.exec(QStringLiteral("insert into MandantenLogIn (FirmaPin, UserKurz, FirmaName, MandantID, Crypto1, Crypto2, Crypto3) "
                           "values (4711, 'abc', 'Test', %1, 0, 0, 0)").arg(PlanningTestDb::Mandant));
    TMeineFDConnection::getInstance()->close();
    auto t = TDatenAusCloudThread::CreateOhneStart(TSyncThreadType::sttSyncData, TMeineFDConnection::getInstance()->clone(), 4711,
                                                   {}, 0);
    t->Vorbereiten();
    t->FPlanungAktiv = true;
    t->SendeTeams();
    t.reset();
    auto j = service.adminSql("select MTM_Bezeichnung, MTM_Farbe from Planung_Team where MTM_GUID = '" + neu.toStdString() + "'");
    ASSERT_EQ(j["rows"].size(), 1u);
    EXPECT_EQ(j["rows"][0][0].get<std::string>(), "Beispiel Berta");
    auto m = service.adminSql("select MTP_LPE_ID, MTP_Leader from Planung_TeamPersonal where MTP_GUID_Team = '" + neu.toStdString() + "'");
    ASSERT_EQ(m["rows"].size(), 1u);
    EXPECT_EQ(m["rows"][0][0].get<int>(), 101);
    EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung_Team where Owner = 1")), 0);
}

TEST_F(PlannerWindowTest, TeamAdministrationIsLevelThreeOnly)
{
    open(2);
    form->PlanungBtnTeamVerwaltungClick();
    EXPECT_FALSE(form->Layout_Team->isVisible());
    form->TeamButtonNeuClick();
    EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung_Team")), 2);
}

TEST_F(PlannerWindowTest, DetailRowsOpenTheirEntryAndTheDelayedSecondOverlay)
{
    open();
    db.exec(QStringLiteral("update Moravel_Gruppen set BER_Typ = '11111', BER_Art = '11111'"));
    mouse(QEvent::MouseButtonDblClick, jobRect().center());
    ASSERT_TRUE(form->Panel_Details->isVisible());
    int textZeile = -1, objektZeile = -1;
    for (int i = 0; i < form->PlanungDetailsListView->count(); ++i) {
        if (form->PlanungDetailsListView->item(i).tag == tetMemo)
            textZeile = i;
        if (form->PlanungDetailsListView->item(i).tag == tetObjekt)
            objektZeile = i;
    }
    ASSERT_GE(textZeile, 0);
    form->PlanungDetailsListViewItemClick(textZeile);
    ASSERT_TRUE(form->pnlTextEingabe->isVisible());
    EXPECT_TRUE(form->Label_FeldName->text().endsWith(" (Zeilenumbruch mit Shift-Enter)"));
    form->Memo_Eingabe->setPlainText(QStringLiteral("Dach <prüfen>"));
    form->BtnText_OKClick();
    EXPECT_FALSE(form->pnlTextEingabe->isVisible());
    EXPECT_EQ(jobText("MPL_Text"), "Dach <prüfen>");

    ASSERT_GE(objektZeile, 0);
    form->PlanungDetailsListViewItemClick(objektZeile);
    ASSERT_TRUE(form->Layout_Auswahl->isVisible());
    EXPECT_EQ(form->Label_AuswahlOben->text(), "Art");
    int werk = -1;
    for (int i = 0; i < form->ListView_Auswahl->count(); ++i)
        if (form->ListView_Auswahl->item(i).partText(QStringLiteral("AuswahlDetail")).startsWith(QLatin1Char('W')))
            werk = i;
    ASSERT_GE(werk, 0);
    form->ListView_AuswahlItemClick(werk);
    EXPECT_FALSE(form->Layout_Auswahl->isVisible());
    // 100 ms later the work orders open.
    QElapsedTimer warte;
    warte.start();
    while (!form->Layout_Auswahl->isVisible() && warte.elapsed() < 5000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    ASSERT_TRUE(form->Layout_Auswahl->isVisible());
    EXPECT_EQ(form->Label_AuswahlOben->text(), "Werkauftrag");
}

TEST_F(PlannerWindowTest, TextEntryKeysAndAnOrderNumberThatIsNoNumber)
{
    open();
    mouse(QEvent::MouseButtonDblClick, jobRect().center());
    ASSERT_TRUE(form->Panel_Details->isVisible());
    form->FPlanungAktuellesEditierFeld = QStringLiteral("MPL_Text");
    form->FPlanungAktuellesEditierFeldTyp = tetMemo;
    form->ZeigeEingabeFuerFeld(tetMemo, QStringLiteral("Zeile 1"), QStringLiteral("Text"));
    form->Memo_Eingabe->moveCursor(QTextCursor::End);
    // Shift+Enter breaks the line, Enter stores.
    QKeyEvent shiftEnter(QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier, QStringLiteral("\r"));
    QApplication::sendEvent(form->Memo_Eingabe, &shiftEnter);
    EXPECT_TRUE(form->pnlTextEingabe->isVisible());
    form->Memo_Eingabe->insertPlainText(QStringLiteral("Zeile 2"));
    UiDriver::key(form->Memo_Eingabe, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_FALSE(form->pnlTextEingabe->isVisible());
    EXPECT_EQ(jobText("MPL_Text"), "Zeile 1\nZeile 2");

    // An order number that is no whole number is said so; nothing is stored, the entry stays.
    form->FPlanungAktuellesEditierFeldTyp = tetInteger;
    form->ZeigeEingabeFuerFeld(tetInteger, QString(), QStringLiteral("Nr."));
    form->BtnText_OKClick();
    EXPECT_EQ(dialogs->messages.size(), 1);
    EXPECT_TRUE(form->pnlTextEingabe->isVisible());
    EXPECT_EQ(jobInt("MPL_OrderNr"), 0);
    form->Edit_Eingabe->setText(QStringLiteral("12"));
    UiDriver::key(form->Edit_Eingabe, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_FALSE(form->pnlTextEingabe->isVisible());
    EXPECT_EQ(jobInt("MPL_OrderNr"), 12);
}

TEST_F(PlannerWindowTest, ALevelTwoPlannerCannotChooseTheTeamButGetsHisOwnForNewJobs)
{
    open(2);
    mouse(QEvent::MouseButtonDblClick, view().pointOf(TDateTime::encode(2026, 3, 12, 10, 0), 0) + QPoint(20, 5));
    const QString neu = form->FPlanungAktuelleGUID;
    EXPECT_EQ(jobText("MPL_MTM_GUID", neu), TeamA);
    int teamZeile = -1;
    for (int i = 0; i < form->PlanungDetailsListView->count(); ++i)
        if (form->PlanungDetailsListView->item(i).tag == tetTeam)
            teamZeile = i;
    ASSERT_GE(teamZeile, 0);
    form->PlanungDetailsListViewItemClick(teamZeile);
    EXPECT_FALSE(form->Layout_Auswahl->isVisible());
    form->Button_DetailsOK->click();
    EXPECT_EQ(jobInt("gesperrt", neu), 0);
}
