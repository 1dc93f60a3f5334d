// The planner window on the offscreen platform, driven through its planner control as a user
// would: double click, drag, resize, the delete key, the editing panel and the team
// administration, each checked in the local file.

#include "planner/TFormPlanner.h"
#include "planner/TdmPlanner.h"
#include "desktop/FitCheck.h"
#include "desktop/ScreenRun.h"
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
#include <QScreen>
#include <QScrollBar>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString TeamAlpha = TestGuid::n(1);
const QString TeamBeta = TestGuid::n(2);
// The one job every test starts with; the constructor sets its day, team and title.
const QString Job = TestGuid::n(21);

// Each test gets a new database with teams Alpha and Beta, the user as member of Alpha, two
// persons and one job. A scripted dialog service records every message and question and answers
// questions from a queue. The window is built only by open, so a test can write settings before
// it.
class PlannerWindowTest : public ::testing::Test {
protected:
    PlannerWindowTest() : planner(*db.dm)
    {
        // The scripted service is installed before any window exists and removed again in the
        // destructor.
        dialogs = new ScriptedDialogService();
        DialogService::setInstance(dialogs);
        // The window finds the user's own person through this setting.
        db.dm->InternalSchreibeINT(QStringLiteral("User_LPE_ID"), PlanningTestDb::UserLPE);
        db.team(TeamAlpha, QStringLiteral("Alpha"), 0xFF3060C0u);
        db.team(TeamBeta, QStringLiteral("Beta"));
        db.member(TeamAlpha, PlanningTestDb::UserLPE, 1);
        db.person(PlanningTestDb::UserLPE, QStringLiteral("Muster Max"));
        db.person(101, QStringLiteral("Beispiel Berta"));
        // Tuesday 10 March 2026, 08:00 to 12:00, team Alpha.
        db.job(Job, QDate(2026, 3, 10), TeamAlpha, QStringLiteral("Montage"));
    }
    // The window is deleted first, while the dialog service it reports to is still installed.
    ~PlannerWindowTest() override
    {
        delete form;
        DialogService::setInstance(nullptr);
    }

    void open(int level = 3)
    {
        // The level is written before the window is built, so the window gets the rights of that
        // level.
        db.setPlanungLevel(PlanningTestDb::UserLPE, level);
        form = new TFormPlanner();
        // A fixed size gives every test the same geometry, so pixel offsets such as 50 px for two
        // units of 30 minutes hold throughout.
        form->resize(1200, 800);
        form->show();
        // Lets the window finish its layout before any coordinates are read.
        QApplication::processEvents();
    }
    // Opens the window anew, so that it reads the settings written since.
    void reopen(int level = 3)
    {
        // form is cleared first, so the destructor never deletes the old window a second time.
        delete form;
        form = nullptr;
        open(level);
    }
    // The horizontal views: the test's week in sight.
    void zeigeTestwoche()
    {
        // The scroll value is the x of Monday 9 March, row 0, less the grid's left edge, so that
        // day starts at the left of the grid.
        view().horizontalScrollBar()->setValue(view().pointOf(TDateTime::encode(2026, 3, 9), 0).x() - view().gridRect().left());
        QApplication::processEvents();
    }
    // The synchronisation's connection takes the file and holds it past the window's wait.
    std::unique_ptr<DbConnection> halteDateiFest()
    {
        // The window's connection is made to give up after 50 ms and closed; a clone opened as the
        // synchronisation's then holds the file until the caller closes it. The caller owns the
        // returned connection.
        TMeineFDConnection* ui = TMeineFDConnection::getInstance();
        DbConnectionOptions o = ui->options();
        o.leaseTimeoutMs = 50;
        ui->setOptions(o);
        ui->close();
        auto sync = ui->clone();
        sync->open();
        return sync;
    }
    // The team list's row of the team with that name, -1 when none (the last of several).
    int teamZeile(const char* name)
    {
        int zeile = -1;
        for (int i = 0; i < form->TeamListview->count(); ++i)
            if (form->TeamListview->item(i).partText(QStringLiteral("TeamText")) == QLatin1String(name))
                zeile = i;
        return zeile;
    }
    PlannerView& view() { return *form->UIPackPlanner1; }
    QWidget* vp() { return view().viewport(); }

    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        // Presses and moves report the left button as held, and a release reports none; a move's
        // own button is NoButton, as Qt sends it.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent e(type, QPointF(at), QPointF(vp()->mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                      Qt::NoModifier);
        // sendEvent delivers at once to the viewport, without the event queue.
        QApplication::sendEvent(vp(), &e);
    }
    void drag(QPoint from, QPoint to)
    {
        // A first move of 5 px comes before the move to the target, so the view sees a press,
        // several moves and a release, as from a real drag.
        mouse(QEvent::MouseButtonPress, from);
        mouse(QEvent::MouseMove, from + QPoint(0, 5));
        mouse(QEvent::MouseMove, to);
        mouse(QEvent::MouseButtonRelease, to);
        // Lets the window finish whatever the release started.
        QApplication::processEvents();
    }
    QRect jobRect()
    {
        // A missing job is reported here; findItem then gives a negative index.
        const int i = view().findItem(Job);
        EXPECT_GE(i, 0);
        return view().itemRect(i);
    }
    QString jobText(const char* column, const QString& guid = Job)
    {
        // Reads one column of a job as text; jobInt reads it as a number. The column name is
        // pasted into the query.
        return db.text(QStringLiteral("select %1 from Planung where MPL_GUID = '%2'").arg(QLatin1String(column), guid));
    }
    int jobInt(const char* column, const QString& guid = Job)
    {
        return db.integer(QStringLiteral("select %1 from Planung where MPL_GUID = '%2'").arg(QLatin1String(column), guid));
    }
    // A time in March 2026 as the database text, for comparing with stored columns.
    static QString at(int d, int h, int m = 0) { return TDateTime::encode(2026, 3, d, h, m).toDbText(); }

    PlanningTestDb db;
    TdmPlanner planner;
    ScriptedDialogService* dialogs = nullptr;
    TFormPlanner* form = nullptr;
};

}

TEST_F(PlannerWindowTest, ShowsTheDaysFromTodayWithHeaderAndOpenCount)
{
    // An open job in the past, before today.
    db.job(TestGuid::n(22), QDate(2026, 3, 2), TeamAlpha, QStringLiteral("alt und offen"));
    open();
    EXPECT_EQ(form->windowTitle(), "Kalender / Planung");
    EXPECT_FALSE(form->windowIcon().isNull());
    // The window opens in the day view with five days from today.
    EXPECT_EQ(view().mode(), PlannerView::Mode::MultiDay);
    EXPECT_EQ(view().days(), 5);
    // 10 to 14 March, all in week 11.
    EXPECT_EQ(form->Planung_Label_OBEN->text(), "10.03.2026 bis 14.03.2026  / KW 11");
    EXPECT_TRUE(form->btn_zurueck_offen->isVisibleTo(form));
    // The button counts the one past open job.
    EXPECT_EQ(form->btn_zurueck_offen->text(), "1 offene");
    EXPECT_GE(view().findItem(Job), 0);
    // Back to the open job: the view starts at its beginning.
    form->btn_zurueck_offen->click();
    // FPlanDatumEins is the view's first day, now the open job's start at 2 March 08:00.
    EXPECT_EQ(form->FPlanDatumEins.toDbText(), at(2, 8));
    UiDriver::screenshot(*form, QStringLiteral("planner_vertical_days"));
}

TEST_F(PlannerWindowTest, HeaderOfFiveDaysAcrossAWeekAndTheTimeLine)
{
    // 12 to 16 December crosses from week 50 into week 51, so the header names both weeks.
    EXPECT_EQ(TFormPlanner::KopfText(TDateTime::encode(2026, 12, 12), 5), "12.12.2026 bis 16.12.2026  / KW 50 - KW 51");
    // Units of 15 minutes.
    db.dm->InternalSchreibeINT(QStringLiteral("PlanungStdTeilung"), 15);
    open();
    // Units count from midnight: 24 units of 15 minutes is 06:00, and unit 75 starts at 18:45, so
    // the time line runs from 06:00 to 19:00.
    EXPECT_EQ(view().firstUnit(), 24);
    EXPECT_EQ(view().lastUnit(), 75);
    // A division no hour holds falls back to the default.
    db.dm->InternalSchreibeINT(QStringLiteral("PlanungStdTeilung"), 0);
    form->AktualisierePlanner();
    // The default unit is 30 minutes.
    EXPECT_EQ(view().unitMinutes(), 30);
    EXPECT_EQ(form->ComboBox_Teilung->currentText(), "15"); // as it was loaded
}

TEST_F(PlannerWindowTest, DoubleClickOnAFreeCellCreatesTheJobAndItsPanelStoresIt)
{
    open();
    // 20 px right and 5 px below the start of 14:00 on 11 March, first column: inside a free cell.
    const QPoint cell = view().pointOf(TDateTime::encode(2026, 3, 11, 14, 0), 0) + QPoint(20, 5);
    mouse(QEvent::MouseButtonDblClick, cell);
    QApplication::processEvents();
    ASSERT_TRUE(form->Panel_Details->isVisible());
    const QString neu = form->FPlanungAktuelleGUID;
    ASSERT_TRUE(Guid::isGuidText(neu));
    // A new job is one hour long, from the clicked time.
    EXPECT_EQ(jobText("MPL_von", neu), at(11, 14));
    EXPECT_EQ(jobText("MPL_bis", neu), at(11, 15));
    // The job is stored at once and stays gesperrt while its panel is open; in the day view it
    // gets no team.
    EXPECT_EQ(jobInt("gesperrt", neu), 1);
    EXPECT_EQ(jobText("MPL_MTM_GUID", neu), OhneTeamGUID);
    form->Edit_Betreff->setText(QStringLiteral("Besprechung"));
    form->Button_DetailsOK->click();
    EXPECT_FALSE(form->Panel_Details->isVisible());
    EXPECT_EQ(jobInt("gesperrt", neu), 0);
    EXPECT_EQ(jobInt("Owner", neu), 1);
    EXPECT_EQ(jobText("MPL_Betreff", neu), "Besprechung");
    // Storing asks for a synchronisation right away through this setting.
    EXPECT_TRUE(db.dm->InternalLeseBool(QStringLiteral("StarteSyncSofort"), false));
}

// A new job the file refuses opens no editing panel: the window says why, and nothing is stored.
TEST_F(PlannerWindowTest, ANewJobWhoseInsertFailsOpensNoPanelAndSaysWhy)
{
    // The trigger makes every insert into Planung fail with the given text, as a refusing file
    // would.
    db.exec(QStringLiteral("create trigger keine_neuen before insert on Planung begin "
                           "select raise(abort, 'Planung gesperrt'); end"));
    open();
    const int vorher = db.integer(QStringLiteral("select count(*) from Planung"));
    mouse(QEvent::MouseButtonDblClick, view().pointOf(TDateTime::encode(2026, 3, 11, 14, 0), 0) + QPoint(20, 5));
    QApplication::processEvents();
    EXPECT_FALSE(form->Panel_Details->isVisible());
    ASSERT_EQ(dialogs->messages.size(), 1);
    // The message joins the window's own text and the database's reason.
    EXPECT_EQ(dialogs->messages.front(), "Der Eintrag konnte nicht angelegt werden: Planung gesperrt");
    EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung")), vorher);
    // No synchronisation is asked for.
    EXPECT_FALSE(db.dm->InternalLeseBool(QStringLiteral("StarteSyncSofort"), false));
    // The planner goes on: the next double click once the file takes it again makes its job.
    db.exec(QStringLiteral("drop trigger keine_neuen"));
    mouse(QEvent::MouseButtonDblClick, view().pointOf(TDateTime::encode(2026, 3, 11, 14, 0), 0) + QPoint(20, 5));
    QApplication::processEvents();
    EXPECT_TRUE(form->Panel_Details->isVisible());
    EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung")), vorher + 1);
}

// A store of the planner that does not happen (the file refuses it, or its job or team is gone)
// is said with its reason, and nothing is shown as stored that the file does not hold.
TEST_F(PlannerWindowTest, AStoreThatDoesNotHappenIsSaidWithItsReason)
{
    // Creates a trigger named nein on the table for the event, which aborts with 'gesperrt'; each
    // case drops it again.
    const auto weigert = [&](const char* tabelle, const char* wann) {
        db.exec(QStringLiteral("create trigger nein before %1 on %2 begin select raise(abort, 'gesperrt'); end")
                    .arg(QLatin1String(wann), QLatin1String(tabelle)));
    };
    // Opens the test job's panel by double click.
    const auto oeffneJob = [&] {
        mouse(QEvent::MouseButtonDblClick, jobRect().center());
        ASSERT_TRUE(form->Panel_Details->isVisible());
    };
    // Opens the team administration and chooses the row of the named team.
    const auto zurTeamverwaltung = [&](const char* team) {
        form->PlanungBtnTeamVerwaltungClick();
        form->TeamListviewItemClick(teamZeile(team));
        ASSERT_FALSE(form->FTeamAktuelleGUID.isEmpty());
    };
    // One case: a name for the trace, the steps, the one message expected and the checks made
    // afterwards.
    struct Fall {
        const char* name;
        std::function<void()> tun;
        const char* meldung;
        std::function<void()> pruefe;
    };
    const std::vector<Fall> faelle = {
        {"a move of a job that is gone",
         [&] {
             // The rect is taken before the delete, while the view still shows the job.
             const QRect r = jobRect();
             db.exec(QStringLiteral("delete from Planung where MPL_GUID = '%1'").arg(Job));
             drag(r.center(), r.center() + QPoint(0, 50));
         },
         "Der Eintrag konnte nicht gespeichert werden: Der Eintrag ist nicht mehr vorhanden.",
         [&] {
             // After the failed store the view drops the job, and no synchronisation is asked for.
             EXPECT_LT(view().findItem(Job), 0);
             EXPECT_FALSE(db.dm->InternalLeseBool(QStringLiteral("StarteSyncSofort"), false));
         }},
        {"a delete of a job that is gone",
         [&] {
             const QRect r = jobRect();
             // A press and a release select the job for the delete key.
             mouse(QEvent::MouseButtonPress, r.center());
             mouse(QEvent::MouseButtonRelease, r.center());
             db.exec(QStringLiteral("delete from Planung where MPL_GUID = '%1'").arg(Job));
             // The question is answered yes, so the delete is tried.
             dialogs->scriptAnswer(true);
             UiDriver::key(vp(), Qt::Key_Delete);
         },
         "Der Eintrag konnte nicht gelöscht werden: Der Eintrag ist nicht mehr vorhanden.",
         [&] { EXPECT_FALSE(db.dm->InternalLeseBool(QStringLiteral("PlanungsDatenGeloescht"), false)); }},
        {"the done switch",
         [&] {
             oeffneJob();
             // The trigger comes after the panel opened, so only the switch's own store is
             // refused.
             weigert("Planung", "update of MPL_Erledigt");
             form->PlannerSwitchErledigt->click();
         },
         "Der Eintrag konnte nicht gespeichert werden: gesperrt",
         [&] {
             // The switch goes back to match the column.
             EXPECT_FALSE(form->PlannerSwitchErledigt->isChecked());
             EXPECT_EQ(jobInt("MPL_Erledigt"), 0);
         }},
        {"the panel's subject",
         [&] {
             oeffneJob();
             form->Edit_Betreff->setText(QStringLiteral("Dach"));
             weigert("Planung", "update of MPL_Betreff");
             form->Button_DetailsOK->click();
         },
         "Der Eintrag konnte nicht gespeichert werden: gesperrt",
         [&] {
             EXPECT_TRUE(form->Panel_Details->isVisible());   // to try again
             EXPECT_EQ(jobText("MPL_Betreff"), "Montage");
         }},
        {"a text of the detail list",
         [&] {
             oeffneJob();
             // The text entry is opened the way a detail row opens it: field, type, then the
             // entry.
             form->FPlanungAktuellesEditierFeld = QStringLiteral("MPL_Text");
             form->FPlanungAktuellesEditierFeldTyp = tetMemo;
             form->ZeigeEingabeFuerFeld(tetMemo, QStringLiteral("alt"), QStringLiteral("Beschreibung:"));
             form->Memo_Eingabe->setPlainText(QStringLiteral("neu"));
             weigert("Planung", "update of MPL_Text");
             form->BtnText_OKClick();
         },
         "Der Eintrag konnte nicht gespeichert werden: gesperrt",
         [&] { EXPECT_TRUE(form->pnlTextEingabe->isVisible()); }},
        {"a job's team that is gone",
         [&] {
             oeffneJob();
             form->ZeigeAuswahl(awtTeam);
             int beta = -1;
             for (int i = 0; i < form->ListView_Auswahl->count(); ++i)
                 if (form->ListView_Auswahl->item(i).partText(QStringLiteral("AuswahlGuid")).startsWith(TeamBeta))
                     beta = i;
             ASSERT_GE(beta, 0);
             // Beta is deleted after the list is shown, so the list still offers it.
             db.exec(QStringLiteral("delete from Planung_Team where MTM_GUID = '%1'").arg(TeamBeta));
             form->ListView_AuswahlItemClick(beta);
         },
         "Der Eintrag konnte nicht gespeichert werden: Das Team ist nicht mehr vorhanden.",
         [&] { EXPECT_EQ(jobText("MPL_MTM_GUID"), TeamAlpha); }},
        {"a leader the download removed while the list was open",
         [&] {
             zurTeamverwaltung("Beta");
             form->TeamButton_LeaderAuswahlClick();
             int berta = -1;
             for (int i = 0; i < form->ListView_Auswahl->count(); ++i)
                 if (form->ListView_Auswahl->item(i).tag == 101)
                     berta = i;
             ASSERT_GE(berta, 0);
             // Berta is deleted while the list still shows her row.
             db.exec(QStringLiteral("delete from A_Personal where LPE_ID = 101"));
             form->ListView_AuswahlItemClick(berta);
         },
         "Der gewählte Eintrag ist nicht mehr vorhanden!",
         [&] {
             EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung_TeamPersonal where MTP_GUID_Team = '%1'").arg(TeamBeta)), 0);
             // Berta is put back for the cases that follow.
             db.person(101, QStringLiteral("Beispiel Berta"));
         }},
        {"a team's colour",
         [&] {
             zurTeamverwaltung("Alpha");
             // The first click opens the colour panel and the second stores its colour, so the
             // trigger goes in between.
             form->TeamColorBoxClick();
             weigert("Planung_Team", "update of MTM_Farbe");
             form->TeamColorBoxClick();
         },
         "Das Team konnte nicht gespeichert werden: gesperrt",
         [&] { EXPECT_EQ(db.integer(QStringLiteral("select MTM_Farbe from Planung_Team where MTM_GUID = '%1'").arg(TeamAlpha)), int(0xFF3060C0u)); }},
        {"a team's delete",
         [&] {
             zurTeamverwaltung("Alpha");
             // Deleting the team's members is refused; the team's row has to stay as well, so the
             // delete is all or nothing.
             weigert("Planung_TeamPersonal", "delete");
             dialogs->scriptAnswer(true);
             form->Button_TeamLoeschenClick();
         },
         "Das Team konnte nicht gelöscht werden: gesperrt",
         [&] {
             EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung_Team where MTM_GUID = '%1'").arg(TeamAlpha)), 1);
             EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung_TeamPersonal where MTP_GUID_Team = '%1'").arg(TeamAlpha)), 1);
         }},
        {"a new team",
         [&] {
             form->PlanungBtnTeamVerwaltungClick();
             // Any new team row is refused.
             weigert("Planung_Team", "insert");
             form->TeamButtonNeuClick();
         },
         "Das Team konnte nicht angelegt werden: gesperrt",
         [&] { EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung_Team")), 2); }},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        // Each case starts in a newly built window.
        reopen();
        dialogs->messages.clear();
        f.tun();
        QApplication::processEvents();
        // The trigger goes before the checks and the reset below, which read and write the same
        // tables.
        db.exec(QStringLiteral("drop trigger if exists nein"));
        // Exactly one message; on failure, all of them are printed.
        ASSERT_EQ(dialogs->messages.size(), 1) << dialogs->messages.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(dialogs->messages.front(), f.meldung);
        f.pruefe();
        // The next case starts from the test's teams and job.
        delete form;
        form = nullptr;
        db.exec(QStringLiteral("delete from Planung"));
        db.exec(QStringLiteral("delete from Planung_Team"));
        db.exec(QStringLiteral("delete from Planung_TeamPersonal"));
        // The flags the cases check are cleared as well.
        db.dm->InternalSchreibeBool(QStringLiteral("StarteSyncSofort"), false);
        db.dm->InternalSchreibeBool(QStringLiteral("PlanungsDatenGeloescht"), false);
        db.team(TeamAlpha, QStringLiteral("Alpha"), 0xFF3060C0u);
        db.team(TeamBeta, QStringLiteral("Beta"));
        db.member(TeamAlpha, PlanningTestDb::UserLPE, 1);
        db.job(Job, QDate(2026, 3, 10), TeamAlpha, QStringLiteral("Montage"));
    }
}

TEST_F(PlannerWindowTest, ADiscardedNewJobIsRemoved)
{
    open();
    mouse(QEvent::MouseButtonDblClick, view().pointOf(TDateTime::encode(2026, 3, 12, 9, 0), 0) + QPoint(20, 5));
    const QString neu = form->FPlanungAktuelleGUID;
    ASSERT_EQ(jobInt("gesperrt", neu), 1);
    // Cancel on a new job deletes its row.
    form->Button_DetailsAbbrechen->click();
    EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung where MPL_GUID = '%1'").arg(neu)), 0);
}

TEST_F(PlannerWindowTest, ADragMovesTheJobAndStoresIt)
{
    open();
    const QRect r = jobRect();
    // At 25 px per unit, 08:00 to 12:00 moves by an hour.
    drag(r.center(), r.center() + QPoint(0, 50)); // two units of 30 minutes
    EXPECT_EQ(jobText("MPL_von"), at(10, 9));
    EXPECT_EQ(jobText("MPL_bis"), at(10, 13));
    // The move marks the job for upload and leaves it not gesperrt.
    EXPECT_EQ(jobInt("Owner"), 1);
    EXPECT_EQ(jobInt("gesperrt"), 0);
    // The team stays: days without team columns never change it.
    EXPECT_EQ(jobText("MPL_MTM_GUID"), TeamAlpha);
    EXPECT_TRUE(db.dm->InternalLeseBool(QStringLiteral("StarteSyncSofort"), false));
    // To the next day's column.
    const QRect r2 = jobRect();
    // One column width plus 8 px lands in the next day's column at the same height.
    drag(r2.center(), r2.center() + QPoint(r2.width() + 8, 0));
    EXPECT_EQ(jobText("MPL_von"), at(11, 9));
    // MPL_Datum follows the new day.
    EXPECT_EQ(jobText("MPL_Datum"), TDateTime::encode(2026, 3, 11).toDbText());
}

TEST_F(PlannerWindowTest, AResizeStoresTheNewEndAndNeverLessThanOneUnit)
{
    open();
    QRect r = jobRect();
    // 2 px above the bottom edge is the resize grip.
    const QPoint grip(r.center().x(), r.bottom() - 2);
    drag(grip, grip + QPoint(0, 50));
    EXPECT_EQ(jobText("MPL_von"), at(10, 8));
    // The start stays; the end moves an hour later.
    EXPECT_EQ(jobText("MPL_bis"), at(10, 13));
    // Sized to nothing or less: one unit remains.
    r = jobRect();
    const QPoint grip2(r.center().x(), r.bottom() - 2);
    // Dragged above the job's start, up to the grid's top.
    drag(grip2, QPoint(grip2.x(), view().gridRect().top() + 3));
    EXPECT_EQ(jobText("MPL_von"), at(10, 8));
    // One unit of 30 minutes after 08:00 remains.
    EXPECT_EQ(jobText("MPL_bis"), at(10, 8, 30));
}

TEST_F(PlannerWindowTest, ADropOutsideTheShownRangeChangesNothing)
{
    open();
    const QRect r = jobRect();
    // y = 5 lies on the header.
    drag(r.center(), QPoint(r.center().x(), 5)); // onto the header
    // The second drop is 40 px right of the viewport.
    drag(r.center(), QPoint(view().viewport()->width() + 40, r.center().y()));
    EXPECT_EQ(jobText("MPL_von"), at(10, 8));
    // Owner 0: nothing was stored.
    EXPECT_EQ(jobInt("Owner"), 0);
    EXPECT_FALSE(db.dm->InternalLeseBool(QStringLiteral("StarteSyncSofort"), false));
}

TEST_F(PlannerWindowTest, TheDeleteKeyAsksAndOnlyYesDeletes)
{
    open();
    const QRect r = jobRect();
    mouse(QEvent::MouseButtonPress, r.center());
    mouse(QEvent::MouseButtonRelease, r.center());
    // The scripted answer is no.
    dialogs->scriptAnswer(false);
    UiDriver::key(vp(), Qt::Key_Delete);
    ASSERT_EQ(dialogs->questions.size(), 1);
    EXPECT_EQ(dialogs->questions.front(), "Soll der Eintrag endgültig gelöscht werden?");
    EXPECT_EQ(jobInt("geloescht"), 0);
    EXPECT_FALSE(db.dm->InternalLeseBool(QStringLiteral("StarteSyncSofort"), false));
    dialogs->scriptAnswer(true);
    UiDriver::key(vp(), Qt::Key_Delete);
    // Yes marks the job geloescht and sets Owner; the deletion flag is set and the view drops the
    // job.
    EXPECT_EQ(jobInt("geloescht"), 1);
    EXPECT_EQ(jobInt("Owner"), 1);
    EXPECT_TRUE(db.dm->InternalLeseBool(QStringLiteral("PlanungsDatenGeloescht"), false));
    EXPECT_LT(view().findItem(Job), 0);
}

TEST_F(PlannerWindowTest, ALevelOneUserSeesButCannotMoveOrEditTimes)
{
    open(1);
    // At level 1 the team columns cannot be switched on, and the team drawer's button is hidden.
    EXPECT_FALSE(form->Switch_Teams->isEnabled());
    EXPECT_FALSE(form->btn_TeamAuswahlAnzeige->isVisibleTo(form));
    const QRect r = jobRect();
    drag(r.center(), r.center() + QPoint(0, 50));
    // The drag did not move the job.
    EXPECT_EQ(jobText("MPL_von"), at(10, 8));
    mouse(QEvent::MouseButtonDblClick, jobRect().center());
    ASSERT_TRUE(form->Panel_Details->isVisible());
    // Times and subject are locked; only the done switch works.
    EXPECT_FALSE(form->DateEdit_von->isEnabled());
    EXPECT_FALSE(form->Edit_Betreff->isEnabled());
    EXPECT_TRUE(form->PlannerSwitchErledigt->isEnabled());
    // The done switch stores at once, and the item shows the done mark.
    form->PlannerSwitchErledigt->click();
    EXPECT_EQ(jobInt("MPL_Erledigt"), 1);
    form->Button_DetailsOK->click();
    // The item's tag carries the done mark.
    EXPECT_EQ(view().items().at(size_t(view().findItem(Job))).tag, 1);
}

TEST_F(PlannerWindowTest, TeamColumnsAndTheHorizontalView)
{
    open();
    // The team switch lies in the side panel, which is opened first.
    form->MultiView1->showMaster();
    form->Switch_Teams->click();
    EXPECT_EQ(view().mode(), PlannerView::Mode::MultiResDay);
    EXPECT_EQ(view().resourceCount(), 3); // ohne, Alpha, Beta
    // Three columns for each of five days.
    EXPECT_EQ(view().positionCount(), 15);
    UiDriver::screenshot(*form, QStringLiteral("planner_vertical_teams"));
    // Moving the job into Beta's column of the same day changes its team.
    const QRect r = jobRect();
    // One fifteenth of the grid is one column, so the job lands in Beta's column on the same day.
    drag(r.center(), r.center() + QPoint(view().gridRect().width() / 15, 0));
    EXPECT_EQ(jobText("MPL_MTM_GUID"), TeamBeta);

    // The horizontal view is switched on and the side panel closed again.
    form->Switch_AnsichtQuer->click();
    form->MultiView1->hideMaster();
    EXPECT_EQ(view().mode(), PlannerView::Mode::HalfDayPeriod);
    EXPECT_EQ(form->Planung_Label_OBEN->text(), "Planung");
    // The horizontal view has no single-day buttons.
    EXPECT_FALSE(form->btn_vorEinzel->isVisibleTo(form));
    // From "MaxAlterDerZeiten" days ago to a year ahead.
    EXPECT_EQ(view().periodStart().dateOnly().toDbText(), TDateTime::encode(2026, 1, 9).toDbText());
    EXPECT_EQ(view().periodEnd().dateOnly().toDbText(), TDateTime::encode(2027, 3, 10).toDbText());
    zeigeTestwoche();
    UiDriver::screenshot(*form, QStringLiteral("planner_horizontal_teams"));
    // A double click in Alpha's row makes a job of twelve hours for Alpha.
    const QPoint cell = view().pointOf(TDateTime::encode(2026, 3, 12, 12, 0), 1) + QPoint(10, 10);
    // In the half-day view a double click makes a job of twelve hours: from 12:00 on 12 March to
    // midnight.
    mouse(QEvent::MouseButtonDblClick, cell);
    const QString neu = form->FPlanungAktuelleGUID;
    EXPECT_EQ(jobText("MPL_von", neu), at(12, 12));
    EXPECT_EQ(jobText("MPL_bis", neu), at(13, 0));
    EXPECT_EQ(jobText("MPL_MTM_GUID", neu), TeamAlpha);
}

// The one row of the horizontal view without team rows stands for the first team it shows, so a
// job made there stays in sight under a team filter.
TEST_F(PlannerWindowTest, ANewJobInTheOneRowOfTheHorizontalViewTakesTheTeamItShows)
{
    // One case: the teams ticked as active, whether the view shows half days, and the team the new
    // job must get.
    struct Fall {
        const char* name;
        QStringList filter;
        bool halbeTage;
        QString team;
    };
    // With Beta and Alpha ticked, the job takes Alpha and not Beta, which was ticked first; with
    // nothing ticked, every team is shown and the job gets OhneTeamGUID.
    for (const Fall& f : {Fall{"only Beta shown, days", {TeamBeta}, false, TeamBeta},
                          Fall{"only Beta shown, half days", {TeamBeta}, true, TeamBeta},
                          Fall{"Alpha and Beta shown", {TeamBeta, TeamAlpha}, true, TeamAlpha},
                          Fall{"every team shown", {}, true, OhneTeamGUID}}) {
        SCOPED_TRACE(f.name);
        // The cell is free again: a double click on the job of the case before would open it.
        db.exec(QStringLiteral("delete from Planung where MPL_GUID <> '%1'").arg(Job));
        // The active teams are cleared, then the case's teams are ticked.
        planner.AktiveTeamsLoeschen();
        for (const QString& t : f.filter)
            ASSERT_TRUE(planner.AktiveTeamsToogleTeam(t, true));
        // The settings are written before reopen, which reads them.
        db.dm->InternalSchreibeBool(QStringLiteral("PlanungAnsichtQuer"), true);
        db.dm->InternalSchreibeBool(QStringLiteral("PlanungAnsichtQuerHalbeTage"), f.halbeTage);
        db.dm->InternalSchreibeBool(QStringLiteral("PlanungZeigeTeams"), false);
        reopen();
        ASSERT_FALSE(form->Switch_Teams->isChecked());
        // Team rows off: the view has one row.
        ASSERT_EQ(view().resourceCount(), 1);
        zeigeTestwoche();
        mouse(QEvent::MouseButtonDblClick, view().pointOf(TDateTime::encode(2026, 3, 12, 12, 0), 0) + QPoint(10, 10));
        QApplication::processEvents();
        const QString neu = form->FPlanungAktuelleGUID;
        ASSERT_TRUE(Guid::isGuidText(neu));
        EXPECT_EQ(jobText("MPL_MTM_GUID", neu), f.team);
        // Shown in the row it was made in, and kept there once stored.
        EXPECT_GE(view().findItem(neu), 0);
        form->Edit_Betreff->setText(QStringLiteral("Aufmaß"));
        form->Button_DetailsOK->click();
        EXPECT_EQ(jobInt("gesperrt", neu), 0);
        // The job stays in sight after it is stored.
        EXPECT_GE(view().findItem(neu), 0);
    }
}

TEST_F(PlannerWindowTest, TeamAdministrationCreatesATeamThatTheNextPlanningStepSends)
{
    // The remote service fixture is set up before the window for the sending step at the end.
    RemoteServiceFixture service;
    service.installSettings();
    open();
    form->PlanungBtnTeamVerwaltungClick();
    ASSERT_TRUE(form->Layout_Team->isVisible());
    const int vorher = form->TeamListview->count();
    // Each click adds one team row.
    form->TeamButtonNeu->click();
    ASSERT_EQ(form->TeamListview->count(), vorher + 1);
    // The new team, named "Team", gets a leader and a colour.
    const int zeile = teamZeile("Team");
    ASSERT_GE(zeile, 0);
    form->TeamListviewItemClick(zeile);
    const QString neu = form->FTeamAktuelleGUID;
    ASSERT_TRUE(Guid::isGuidText(neu));
    // Delete is enabled once a team is chosen.
    EXPECT_TRUE(form->Button_TeamLoeschen->isEnabled());
    form->TeamButton_LeaderAuswahlClick();
    ASSERT_TRUE(form->Layout_Auswahl->isVisible());
    EXPECT_EQ(form->Label_AuswahlOben->text(), "Personal");
    int berta = -1;
    // Berta is found by her tag, her person number 101.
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
    // The second click on the box stores the colour: 0x20A040 with full alpha is 0xFF20A040.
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
    // The window's connection is closed so the thread's clone can open the file.
    TMeineFDConnection::getInstance()->close();
    auto t = TDatenAusCloudThread::CreateOhneStart(TSyncThreadType::sttSyncData, TMeineFDConnection::getInstance()->clone(), 4711,
                                                   {}, 0);
    t->Vorbereiten();
    // Vorbereiten runs first; FPlanungAktiv is set before SendeTeams.
    t->FPlanungAktiv = true;
    t->SendeTeams();
    // The thread is ended before the service is read.
    t.reset();
    auto j = service.adminSql("select MTM_Bezeichnung, MTM_Farbe from Planung_Team where MTM_GUID = '" + neu.toStdString() + "'");
    ASSERT_EQ(j["rows"].size(), 1u);
    // On the service, the team carries its leader's name.
    EXPECT_EQ(j["rows"][0][0].get<std::string>(), "Beispiel Berta");
    auto m = service.adminSql("select MTP_LPE_ID, MTP_Leader from Planung_TeamPersonal where MTP_GUID_Team = '" + neu.toStdString() + "'");
    ASSERT_EQ(m["rows"].size(), 1u);
    // Berta is its only member.
    EXPECT_EQ(m["rows"][0][0].get<int>(), 101);
    EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung_Team where Owner = 1")), 0);
}

TEST_F(PlannerWindowTest, TeamAdministrationIsLevelThreeOnly)
{
    open(2);
    // At level 2 the team panel stays hidden.
    form->PlanungBtnTeamVerwaltungClick();
    EXPECT_FALSE(form->Layout_Team->isVisible());
    // Calling the handler directly creates nothing either.
    form->TeamButtonNeuClick();
    EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung_Team")), 2);
}

TEST_F(PlannerWindowTest, DetailRowsOpenTheirEntryAndTheDelayedSecondOverlay)
{
    open();
    // With BER_Typ and BER_Art set this way, the panel lists a text row and an object row.
    db.exec(QStringLiteral("update Moravel_Gruppen set BER_Typ = '11111', BER_Art = '11111'"));
    mouse(QEvent::MouseButtonDblClick, jobRect().center());
    ASSERT_TRUE(form->Panel_Details->isVisible());
    int textZeile = -1, objektZeile = -1;
    // Rows are found by their tag, which holds the field type.
    for (int i = 0; i < form->PlanungDetailsListView->count(); ++i) {
        if (form->PlanungDetailsListView->item(i).tag == tetMemo)
            textZeile = i;
        if (form->PlanungDetailsListView->item(i).tag == tetObjekt)
            objektZeile = i;
    }
    ASSERT_GE(textZeile, 0);
    form->PlanungDetailsListViewItemClick(textZeile);
    ASSERT_TRUE(form->pnlTextEingabe->isVisible());
    // The label tells how to break a line.
    EXPECT_TRUE(form->Label_FeldName->text().endsWith(" (Zeilenumbruch mit Shift-Enter)"));
    form->Memo_Eingabe->setPlainText(QStringLiteral("Dach <prüfen>"));
    form->BtnText_OKClick();
    EXPECT_FALSE(form->pnlTextEingabe->isVisible());
    // The text is stored as typed, without escaping.
    EXPECT_EQ(jobText("MPL_Text"), "Dach <prüfen>");

    ASSERT_GE(objektZeile, 0);
    form->PlanungDetailsListViewItemClick(objektZeile);
    ASSERT_TRUE(form->Layout_Auswahl->isVisible());
    EXPECT_EQ(form->Label_AuswahlOben->text(), "Art");
    // The pick is the last row whose detail starts with 'W'.
    int werk = -1;
    for (int i = 0; i < form->ListView_Auswahl->count(); ++i)
        if (form->ListView_Auswahl->item(i).partText(QStringLiteral("AuswahlDetail")).startsWith(QLatin1Char('W')))
            werk = i;
    ASSERT_GE(werk, 0);
    form->ListView_AuswahlItemClick(werk);
    // The pick closes the list; the work order list opens by itself 100 ms later.
    EXPECT_FALSE(form->Layout_Auswahl->isVisible());
    // 100 ms later the work orders open.
    QElapsedTimer warte;
    warte.start();
    // Events are handled for up to 5 s so the timer can fire.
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
    // The cursor goes to the end, so the break comes after "Zeile 1".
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
    // An empty integer entry.
    form->ZeigeEingabeFuerFeld(tetInteger, QString(), QStringLiteral("Nr."));
    form->BtnText_OKClick();
    // One message says the entry is no whole number.
    EXPECT_EQ(dialogs->messages.size(), 1);
    EXPECT_TRUE(form->pnlTextEingabe->isVisible());
    EXPECT_EQ(jobInt("MPL_OrderNr"), 0);
    form->Edit_Eingabe->setText(QStringLiteral("12"));
    // Enter stores the number.
    UiDriver::key(form->Edit_Eingabe, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_FALSE(form->pnlTextEingabe->isVisible());
    EXPECT_EQ(jobInt("MPL_OrderNr"), 12);
}

TEST_F(PlannerWindowTest, ALevelTwoPlannerCannotChooseTheTeamButGetsHisOwnForNewJobs)
{
    open(2);
    // A double click at 10:00 on 12 March.
    mouse(QEvent::MouseButtonDblClick, view().pointOf(TDateTime::encode(2026, 3, 12, 10, 0), 0) + QPoint(20, 5));
    const QString neu = form->FPlanungAktuelleGUID;
    // At level 2 a new job gets the user's own team.
    EXPECT_EQ(jobText("MPL_MTM_GUID", neu), TeamAlpha);
    int teamZeile = -1;
    for (int i = 0; i < form->PlanungDetailsListView->count(); ++i)
        if (form->PlanungDetailsListView->item(i).tag == tetTeam)
            teamZeile = i;
    ASSERT_GE(teamZeile, 0);
    form->PlanungDetailsListViewItemClick(teamZeile);
    // At level 2 the team row opens no pick list.
    EXPECT_FALSE(form->Layout_Auswahl->isVisible());
    form->Button_DetailsOK->click();
    EXPECT_EQ(jobInt("gesperrt", neu), 0);
}

TEST_F(PlannerWindowTest, WhileTheEditingPanelIsOpenNothingElseOfTheWindowActsOnJobs)
{
    open();
    mouse(QEvent::MouseButtonDblClick, view().pointOf(TDateTime::encode(2026, 3, 12, 9, 0), 0) + QPoint(20, 5));
    ASSERT_TRUE(form->Panel_Details->isVisible());
    const QString neu = form->FPlanungAktuelleGUID;
    // The test job's rect, taken while the new job's panel is open.
    const QRect r = jobRect();
    // Whatever reaches the planner or the tool bar meanwhile: the panel keeps its new job, the
    // other job stays as it was, no question is asked and no drawer opens.
    struct Versuch {
        const char* name;
        std::function<void()> tun;
    };
    const std::vector<Versuch> versuche = {
        {"double click on another job", [&] { mouse(QEvent::MouseButtonDblClick, r.center()); }},
        {"double click on a free cell", [&] { mouse(QEvent::MouseButtonDblClick, view().pointOf(TDateTime::encode(2026, 3, 13, 9, 0), 0) + QPoint(20, 5)); }},
        {"drag of another job", [&] { drag(r.center(), r.center() + QPoint(0, 50)); }},
        {"resize of another job", [&] { drag(QPoint(r.center().x(), r.bottom() - 2), QPoint(r.center().x(), r.bottom() + 48)); }},
        {"delete key", [&] {
             mouse(QEvent::MouseButtonPress, r.center());
             mouse(QEvent::MouseButtonRelease, r.center());
             dialogs->scriptAnswer(true);
             UiDriver::key(vp(), Qt::Key_Delete);
         }},
        {"Schliessen", [&] { form->Button8->click(); }},
        {"side panel", [&] { form->Button1->click(); }},
        {"team drawer", [&] { form->btn_TeamAuswahlAnzeige->click(); }},
        {"next day", [&] { form->btn_vorEinzel->click(); }},
    };
    for (const Versuch& v : versuche) {
        SCOPED_TRACE(v.name);
        v.tun();
        QApplication::processEvents();
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(form->Panel_Details->isVisible());
        EXPECT_EQ(form->FPlanungAktuelleGUID, neu);
        EXPECT_FALSE(form->MultiView1->isOpen());
        EXPECT_FALSE(form->MultiView_AnzeigeTeams->isOpen());
        EXPECT_EQ(jobText("MPL_von"), at(10, 8));
        EXPECT_EQ(jobText("MPL_bis"), at(10, 12));
        EXPECT_EQ(jobInt("Owner"), 0);
        EXPECT_EQ(jobInt("geloescht"), 0);
        // Two rows: the test job and the new one.
        EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung")), 2);
        EXPECT_TRUE(dialogs->questions.isEmpty());
    }
    // The yes left over from the delete-key attempt is dropped, so it answers no later question.
    dialogs->answers.clear();
    form->Button_DetailsOK->click();
    EXPECT_EQ(jobInt("gesperrt", neu), 0);
    EXPECT_EQ(jobInt("Owner", neu), 1);
    // Closed, the window acts on jobs again.
    form->btn_vorEinzel->click();
    // The next-day button moves the five days to 11 to 15 March.
    EXPECT_EQ(form->Planung_Label_OBEN->text(), "11.03.2026 bis 15.03.2026  / KW 11");
}

TEST_F(PlannerWindowTest, ClosingTheWindowWhileANewJobIsOpenDiscardsIt)
{
    open();
    mouse(QEvent::MouseButtonDblClick, view().pointOf(TDateTime::encode(2026, 3, 12, 9, 0), 0) + QPoint(20, 5));
    const QString neu = form->FPlanungAktuelleGUID;
    ASSERT_EQ(jobInt("gesperrt", neu), 1);
    // Closing discards the new, still gesperrt job.
    form->close();
    EXPECT_FALSE(form->Panel_Details->isVisible());
    EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung where MPL_GUID = '%1'").arg(neu)), 0);
    // Shown again, the window is free.
    form->show();
    QApplication::processEvents();
    // The view is enabled again.
    EXPECT_TRUE(view().isEnabled());
    EXPECT_GE(view().findItem(Job), 0);
}

TEST_F(PlannerWindowTest, AWindowThatEndsWithTheProgramWhileANewJobIsOpenDiscardsIt)
{
    // The program's end deletes the window without closing it.
    open();
    mouse(QEvent::MouseButtonDblClick, view().pointOf(TDateTime::encode(2026, 3, 12, 9, 0), 0) + QPoint(20, 5));
    const QString neu = form->FPlanungAktuelleGUID;
    ASSERT_EQ(jobInt("gesperrt", neu), 1);
    delete form;
    form = nullptr;
    // Only the new job is deleted; the stored job stays.
    EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung where MPL_GUID = '%1'").arg(neu)), 0);
    EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung where MPL_GUID = '%1'").arg(Job)), 1);
}

TEST_F(PlannerWindowTest, ACancelledNewJobIsRemovedWhateverWasToggled)
{
    open();
    // One click marks the job done and two clicks take it back; cancel removes it either way.
    for (int schalter : {1, 2}) {
        SCOPED_TRACE(schalter);
        mouse(QEvent::MouseButtonDblClick, view().pointOf(TDateTime::encode(2026, 3, 12, 9, 0), 0) + QPoint(20, 5));
        const QString neu = form->FPlanungAktuelleGUID;
        ASSERT_NE(neu, Job);
        for (int i = 0; i < schalter; ++i)
            form->PlannerSwitchErledigt->click();
        // Not confirmed yet: nothing of it is waiting for upload.
        EXPECT_EQ(jobInt("Owner", neu), 0);
        form->Button_DetailsAbbrechen->click();
        EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung where MPL_GUID = '%1'").arg(neu)), 0);
    }
    // Confirmed, the new job takes the switch's state with it.
    mouse(QEvent::MouseButtonDblClick, view().pointOf(TDateTime::encode(2026, 3, 12, 9, 0), 0) + QPoint(20, 5));
    const QString neu = form->FPlanungAktuelleGUID;
    form->PlannerSwitchErledigt->click();
    form->Button_DetailsOK->click();
    // Confirmed, the job keeps the done mark, is marked for upload and is no longer gesperrt.
    EXPECT_EQ(jobInt("MPL_Erledigt", neu), 1);
    EXPECT_EQ(jobInt("Owner", neu), 1);
    EXPECT_EQ(jobInt("gesperrt", neu), 0);
}

TEST_F(PlannerWindowTest, AMoveOrResizeKeepsTheJobsTeamUnlessItIsDroppedOnAnotherTeam)
{
    // A team the device has no row of (deleted here, or not yet downloaded).
    const QString fremd = TestGuid::n(9);
    db.exec(QStringLiteral("update Planung set MPL_MTM_GUID = '%1' where MPL_GUID = '%2'").arg(fremd, Job));
    // One case: horizontal view or not, and team rows or columns or not.
    struct Fall {
        const char* name;
        bool quer;
        bool teams;
    };
    for (const Fall& f : {Fall{"one row, half days", true, false}, Fall{"team rows, half days", true, true},
                          Fall{"team columns", false, true}, Fall{"days", false, false}}) {
        SCOPED_TRACE(f.name);
        // Each case starts from 08:00 to 12:00 with Owner 0.
        db.exec(QStringLiteral("update Planung set MPL_von = '%1', MPL_bis = '%2', Owner = 0 where MPL_GUID = '%3'")
                    .arg(at(10, 8), at(10, 12), Job));
        db.dm->InternalSchreibeBool(QStringLiteral("PlanungAnsichtQuer"), f.quer);
        db.dm->InternalSchreibeBool(QStringLiteral("PlanungZeigeTeams"), f.teams);
        reopen();
        if (f.quer)
            zeigeTestwoche();
        QRect r = jobRect();
        // Along the time line only: one unit later.
        const QPoint weiter = f.quer ? QPoint(75, 0) : QPoint(0, 25);
        // 75 px across in the horizontal views and 25 px down in the day views.
        drag(r.center(), r.center() + weiter);
        EXPECT_NE(jobText("MPL_von"), at(10, 8));
        EXPECT_EQ(jobInt("Owner"), 1);
        // The unknown team is kept, in the team views as well.
        EXPECT_EQ(jobText("MPL_MTM_GUID"), fremd);
        r = jobRect();
        // The grip is at the right edge in the horizontal views and at the bottom in the day
        // views.
        const QPoint grip = f.quer ? QPoint(r.right() - 2, r.center().y()) : QPoint(r.center().x(), r.bottom() - 2);
        drag(grip, grip + weiter);
        EXPECT_EQ(jobText("MPL_MTM_GUID"), fremd);
    }
    // Dropped on Beta's row (after "ohne" and Alpha), the job is Beta's.
    db.dm->InternalSchreibeBool(QStringLiteral("PlanungAnsichtQuer"), true);
    db.dm->InternalSchreibeBool(QStringLiteral("PlanungZeigeTeams"), true);
    reopen();
    zeigeTestwoche();
    const QRect r = jobRect();
    // Row 2 is Beta's; 20 px below the row's top lands inside it.
    drag(r.center(), QPoint(r.center().x(), view().pointOf(TDateTime::encode(2026, 3, 10), 2).y() + 20));
    EXPECT_EQ(jobText("MPL_MTM_GUID"), TeamBeta);
}

TEST_F(PlannerWindowTest, ADatabaseErrorInAHandlerIsShownAndTheProgramGoesOn)
{
    open();
    mouse(QEvent::MouseButtonDblClick, jobRect().center());
    ASSERT_TRUE(form->Panel_Details->isVisible());
    form->Edit_Betreff->setText(QStringLiteral("Montage Dach"));
    // From here the file is held by the other connection; grund is the window's text for that.
    auto sync = halteDateiFest();
    const QString grund = QStringLiteral("Die Datenbank ist gerade von der Synchronisation belegt. Bitte versuchen Sie es gleich noch einmal.");
    const QString belegt = QStringLiteral("Die Planung konnte die lokale Datenbank nicht lesen oder schreiben: ") + grund;
    form->Button_DetailsOK->click();
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_EQ(dialogs->messages.back(), QStringLiteral("Der Eintrag konnte nicht gespeichert werden: ") + grund);
    EXPECT_TRUE(form->Panel_Details->isVisible()); // to try again
    // Cancel leaves the stored job as it was.
    form->Button_DetailsAbbrechen->click();
    const QRect r = jobRect();
    struct Fall {
        const char* name;
        std::function<void()> tun;
        QString meldung;
    };
    // Moving the view, reloading, dragging and the team views give the general read-or-write
    // message; a new job gives its own text.
    const std::vector<Fall> faelle = {
        {"next day", [&] { form->btn_vorEinzel->click(); }, belegt},
        {"today", [&] { form->ButtonRefresh->click(); }, belegt},
        {"drag", [&] { drag(r.center(), r.center() + QPoint(0, 50)); }, belegt},
        {"double click on a free cell",
         [&] { mouse(QEvent::MouseButtonDblClick, view().pointOf(TDateTime::encode(2026, 3, 13, 9, 0), 0) + QPoint(20, 5)); },
         QStringLiteral("Der Eintrag konnte nicht angelegt werden: ") + grund},
        {"team drawer", [&] { form->btn_TeamAuswahlAnzeige->click(); }, belegt},
        {"team administration", [&] { form->PlanungBtnTeamVerwaltung->click(); }, belegt},
    };
    for (const Fall& f : faelle) {
        SCOPED_TRACE(f.name);
        const qsizetype vorher = dialogs->messages.size();
        f.tun();
        QApplication::processEvents();
        ASSERT_EQ(dialogs->messages.size(), vorher + 1);
        EXPECT_EQ(dialogs->messages.back(), f.meldung);
        EXPECT_TRUE(form->isVisible());
        // The drawer is hidden so the next case starts without it.
        form->MultiView_AnzeigeTeams->hide();
    }
    // The file free again, the window works on.
    sync->close();
    sync.reset();
    const qsizetype vorher = dialogs->messages.size();
    mouse(QEvent::MouseButtonDblClick, jobRect().center());
    ASSERT_TRUE(form->Panel_Details->isVisible());
    form->Edit_Betreff->setText(QStringLiteral("Montage Dach"));
    form->Button_DetailsOK->click();
    EXPECT_FALSE(form->Panel_Details->isVisible());
    EXPECT_EQ(jobText("MPL_Betreff"), "Montage Dach");
    // No new message.
    EXPECT_EQ(dialogs->messages.size(), vorher);
}

TEST_F(PlannerWindowTest, DetailRowsAreSizedForTheThirteenPixelTextTheyDraw)
{
    // A text long enough to wrap over several lines.
    db.exec(QStringLiteral("update Planung set MPL_Text = 'Das Dach der Halle wird an der Nordseite neu eingedeckt. "
                           "Vorher werden die alten Ziegel abgetragen und entsorgt. Der Kran steht ab sieben Uhr bereit.' "
                           "where MPL_GUID = '%1'").arg(Job));
    open();
    // Whatever font the desktop gives the list.
    for (int px : {11, 13, 20}) {
        SCOPED_TRACE(px);
        QFont f = form->PlanungDetailsListView->font();
        f.setPixelSize(px);
        form->PlanungDetailsListView->setFont(f);
        mouse(QEvent::MouseButtonDblClick, jobRect().center());
        ASSERT_TRUE(form->Panel_Details->isVisible());
        RowListView& liste = *form->PlanungDetailsListView;
        ASSERT_GE(liste.count(), 4);
        bool langerWert = false;
        for (int i = 0; i < liste.count(); ++i) {
            const RowItem& row = liste.item(i);
            const RowPart* wert = row.part(QStringLiteral("Wert"));
            const RowPart* bez = row.part(QStringLiteral("Bezeichnung"));
            ASSERT_TRUE(wert && bez);
            SCOPED_TRACE(bez->text.toStdString());
            // The parts draw at 13 px whatever font the list has.
            EXPECT_EQ(wert->fontSize, 13);
            EXPECT_EQ(bez->fontSize, 13);
            if (wert->text.trimmed().isEmpty())
                continue;
            // The value's measured height at its width matches the part's height within 1 px.
            const int gezeichnet = liste.measureTextHeight(i, QStringLiteral("Wert"), wert->width);
            EXPECT_LE(gezeichnet, wert->height);
            EXPECT_GE(gezeichnet + 1, wert->height);
            // The row is 44 px, or 5 px below the value's bottom if that is more.
            EXPECT_EQ(row.height, std::max(44, int(wert->offset.y() + wert->height) + 5));
            // At least one value needs more than three lines of 13 px, which is 39 px.
            langerWert = langerWert || gezeichnet > 3 * 13;
        }
        EXPECT_TRUE(langerWert);
        // Cancel closes the panel for the next font size.
        form->Button_DetailsAbbrechen->click();
    }
}

// A click on a row whose team a synchronisation removed meanwhile chooses nothing, also after
// another team was chosen, so "Löschen" cannot delete that other team; the list shows the teams
// that are there.
TEST_F(PlannerWindowTest, AClickOnATeamRowWhoseTeamIsGoneChoosesNothing)
{
    // One pass without and one with a team chosen before.
    for (const bool vorherGewaehlt : {false, true}) {
        SCOPED_TRACE(vorherGewaehlt ? "Alpha chosen before" : "nothing chosen before");
        // Beta is deleted and made again, so each pass starts with it, whatever the pass before
        // left.
        db.exec(QStringLiteral("delete from Planung_Team where MTM_GUID = '%1'").arg(TeamBeta));
        db.team(TeamBeta, QStringLiteral("Beta"));
        reopen();
        form->PlanungBtnTeamVerwaltungClick();
        ASSERT_TRUE(form->Layout_Team->isVisible());
        if (vorherGewaehlt) {
            form->TeamListviewItemClick(teamZeile("Alpha"));
            ASSERT_EQ(form->FTeamAktuelleGUID, TeamAlpha);
            ASSERT_TRUE(form->Button_TeamLoeschen->isEnabled());
        }
        const int beta = teamZeile("Beta");
        ASSERT_GE(beta, 0);
        // Removed meanwhile (the synchronisation's cleanup), the row still listed.
        db.exec(QStringLiteral("delete from Planung_Team where MTM_GUID = '%1'").arg(TeamBeta));
        form->TeamListviewItemClick(beta);
        // Nothing is chosen, and the team's buttons are off.
        EXPECT_TRUE(form->FTeamAktuelleGUID.isEmpty());
        EXPECT_FALSE(form->TeamButton_LeaderAuswahl->isEnabled());
        EXPECT_FALSE(form->Button_TeamLoeschen->isEnabled());
        EXPECT_FALSE(form->TeamColorBox->isEnabled());
        EXPECT_EQ(form->TeamLabelLeader->text(), "Team - Leader bitte auswählen");
        // The list is reloaded: Beta is gone and Alpha stays.
        EXPECT_EQ(teamZeile("Beta"), -1);
        EXPECT_GE(teamZeile("Alpha"), 0);
        // "Löschen" deletes nothing: Alpha keeps its row and its member.
        dialogs->scriptAnswer(true);
        form->Button_TeamLoeschenClick();
        EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung_Team where MTM_GUID = '%1'").arg(TeamAlpha)), 1);
        EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung_TeamPersonal where MTP_GUID_Team = '%1'").arg(TeamAlpha)), 1);
        // A team that is there is chosen.
        form->TeamListviewItemClick(teamZeile("Alpha"));
        EXPECT_EQ(form->FTeamAktuelleGUID, TeamAlpha);
        EXPECT_TRUE(form->Button_TeamLoeschen->isEnabled());
    }
}

TEST_F(PlannerWindowTest, ShortJobsInTheHalfDayViewShowTheirTextAndDoneMark)
{
    const QString kurz2 = TestGuid::n(23);
    // The test job runs from 08:00 to 09:00 and is done.
    db.exec(QStringLiteral("update Planung set MPL_von = '%1', MPL_bis = '%2', MPL_Erledigt = 1 where MPL_GUID = '%3'")
                .arg(at(10, 8), at(10, 9), Job));
    db.job(kurz2, QDate(2026, 3, 10), TeamAlpha, QStringLiteral("Abnahme"));
    // kurz2 runs from 09:00 to 10:00, right after it.
    db.exec(QStringLiteral("update Planung set MPL_von = '%1', MPL_bis = '%2' where MPL_GUID = '%3'").arg(at(10, 9), at(10, 10), kurz2));
    db.dm->InternalSchreibeBool(QStringLiteral("PlanungAnsichtQuer"), true);
    for (const bool halbeTage : {true, false}) {
        SCOPED_TRACE(halbeTage);
        db.dm->InternalSchreibeBool(QStringLiteral("PlanungAnsichtQuerHalbeTage"), halbeTage);
        reopen();
        zeigeTestwoche();
        const QRect a = view().itemRect(view().findItem(Job));
        const QRect b = view().itemRect(view().findItem(kurz2));
        // As wide as a unit of the time line, side by side where they would overlap so.
        for (const QRect& r : {a, b}) {
            // 75 px is one unit of the time line; 2 px less is allowed.
            EXPECT_GE(r.width(), 75 - 2);
            EXPECT_GE(r.height(), 28);
        }
        // They touch at 09:00 but must not overlap.
        EXPECT_FALSE(a.intersects(b));
        // The title fits with 6 px to spare.
        EXPECT_GE(a.width() - 6, QFontMetrics(view().font()).horizontalAdvance(QStringLiteral("Montage")));
        // The done mark is drawn in its bottom-right corner.
        const QImage bild = view().viewport()->grab().toImage();
        // Sampled 12 px right of and 4 px below the top left of a 26 px square at the item's
        // bottom-right corner.
        const QColor mitte = bild.pixelColor(a.right() + 1 - 26 + 12, a.bottom() + 1 - 26 + 4);
        // The done mark's green.
        EXPECT_EQ(mitte, QColor(46, 160, 67));
        UiDriver::screenshot(*form, halbeTage ? QStringLiteral("planner_horizontal_short_jobs_half_days")
                                              : QStringLiteral("planner_horizontal_short_jobs_days"));
    }
}

// Every control of the planner's views, drawers and overlays shows its whole text and lies inside
// the window, which keeps to the screen; run once per screen size (see ScreenRun), with a
// screenshot of each view under the build folder.
TEST_F(PlannerWindowTest, EveryControlShowsItsWholeTextAt800x600And1366x768And1920x1080)
{
    const QString inside = ScreenRun::inside();
    // Outside a screen run, the test starts itself once for each size and returns; inside one,
    // inside names the size as "WxH".
    if (inside.isEmpty()) {
        ScreenRun::runAt("PlannerWindowTest.EveryControlShowsItsWholeTextAt800x600And1366x768And1920x1080",
                         {QSize(800, 600), QSize(1366, 768), QSize(1920, 1080)});
        return;
    }
    db.job(TestGuid::n(22), QDate(2026, 3, 2), TeamAlpha, QStringLiteral("alt und offen"));
    db.exec(QStringLiteral("update Planung set MPL_Text = 'Das Dach der Halle wird an der Nordseite neu eingedeckt. "
                           "Vorher werden die alten Ziegel abgetragen.' where MPL_GUID = '%1'").arg(Job));
    db.setPlanungLevel(PlanningTestDb::UserLPE, 3);
    form = new TFormPlanner();
    form->show();
    QApplication::processEvents();
    const QRect avail = form->screen()->availableGeometry();
    // The run's screen has the size asked for.
    ASSERT_EQ(QStringLiteral("%1x%2").arg(avail.width()).arg(avail.height()), inside);
    auto pruefe = [&](const char* ansicht) {
        SCOPED_TRACE(ansicht);
        QApplication::processEvents();
        const QRect frame = form->frameGeometry();
        // The whole frame, borders included, fits the available screen.
        EXPECT_TRUE(avail.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        // Every control problem FitCheck finds is printed, and none is allowed.
        const QStringList probleme = FitCheck::problems(*form);
        EXPECT_TRUE(probleme.isEmpty()) << probleme.join(QLatin1Char('\n')).toStdString();
        UiDriver::screenshot(*form, QStringLiteral("planner-%1-%2").arg(inside, QLatin1String(ansicht)));
    };
    pruefe("tage");
    form->MultiView1->showMaster();
    pruefe("seitenleiste");
    form->Switch_Teams->click();
    form->MultiView1->hideMaster();
    pruefe("teamspalten");
    form->MultiView_AnzeigeTeams->showMaster();
    pruefe("teamauswahl");
    form->MultiView_AnzeigeTeams->hideMaster();
    mouse(QEvent::MouseButtonDblClick, jobRect().center());
    ASSERT_TRUE(form->Panel_Details->isVisible());
    pruefe("eintrag");
    form->FPlanungAktuellesEditierFeld = QStringLiteral("MPL_Text");
    form->FPlanungAktuellesEditierFeldTyp = tetMemo;
    form->ZeigeEingabeFuerFeld(tetMemo, QStringLiteral("Zeile"), QStringLiteral("Beschreibung:"));
    pruefe("texteingabe");
    // The text entry is cancelled before the pick lists.
    form->btnText_AbbrechenClick();
    // The job panel's pick lists, each opened through its row as a user opens it.
    const struct {
        int feld;
        const char* name;
    } auswahl[] = {{tetObjekt, "auswahl_art"}, {tetKostenArt, "auswahl_kostenart"}, {tetTeam, "auswahl_team"}};
    for (const auto& a : auswahl) {
        int zeile = -1;
        for (int i = 0; i < form->PlanungDetailsListView->count(); ++i)
            if (form->PlanungDetailsListView->item(i).tag == a.feld)
                zeile = i;
        ASSERT_GE(zeile, 0) << a.name;
        form->PlanungDetailsListViewItemClick(zeile);
        ASSERT_TRUE(form->ListView_Auswahl->isVisible()) << a.name;
        pruefe(a.name);
        // Each list is closed before the next one.
        form->Button_auswahlAbbruchClick();
    }
    form->Button_DetailsAbbrechen->click();
    form->MultiView1->showMaster();
    form->Switch_AnsichtQuer->click();
    form->MultiView1->hideMaster();
    pruefe("quer");
    form->PlanungBtnTeamVerwaltungClick();
    // The first team row is chosen and its colour panel opened.
    form->TeamListviewItemClick(0);
    form->TeamColorBoxClick();
    pruefe("teamverwaltung");
    form->TeamButton_LeaderAuswahl->click();
    ASSERT_TRUE(form->ListView_Auswahl->isVisible());
    pruefe("teamverwaltung_leiter");
}

TEST_F(PlannerWindowTest, APickThatFailedLeavesThePickListWorking)
{
    open();
    form->PlanungBtnTeamVerwaltungClick();
    const int alpha = teamZeile("Alpha");
    ASSERT_GE(alpha, 0);
    form->TeamListviewItemClick(alpha);
    int berta = -1;
    auto waehleBerta = [&] {
        form->TeamButton_LeaderAuswahl->click();
        berta = -1;
        for (int i = 0; i < form->ListView_Auswahl->count(); ++i)
            if (form->ListView_Auswahl->item(i).tag == 101)
                berta = i;
    };
    waehleBerta();
    ASSERT_GE(berta, 0);
    // The file is held while the pick is made, so storing the leader fails with one message.
    auto sync = halteDateiFest();
    emit form->ListView_Auswahl->itemClicked(berta); // as a click on the row
    EXPECT_EQ(dialogs->messages.size(), 1);
    sync->close();
    sync.reset();
    // With the file free again, the list is opened anew and the same pick works.
    waehleBerta();
    ASSERT_GE(berta, 0);
    emit form->ListView_Auswahl->itemClicked(berta); // as a click on the row
    EXPECT_EQ(form->TeamLabelLeader->text(), "Beispiel Berta");
    // Berta is Alpha's leader: one row with MTP_Leader = 1.
    EXPECT_EQ(db.integer(QStringLiteral("select count(*) from Planung_TeamPersonal where MTP_GUID_Team = '%1' and MTP_LPE_ID = 101 "
                                        "and MTP_Leader = 1").arg(TeamAlpha)),
              1);
}
