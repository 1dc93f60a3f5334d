// Once nobody is logged in (a session ended, a start link refused), no input of the window books
// anything: a scan, the terminal's number pad and its keys, and the planner, opened before or
// asked for afterwards.

#include "MainWindowFixture.h"
#include "StartLink.h"

#include "planner/TFormPlanner.h"
#include "planner/TdmPlanner.h"
#include "store/Tdm_barcode.h"
#include "uikit/PlannerView.h"
#include "support/VirtualTime.h"

#include <QLineEdit>

namespace {

class SessionEndWindowTest : public MainWindowEditor {
protected:
    void SetUp() override
    {
        MainWindowEditor::SetUp();
        planer = std::make_unique<TdmPlanner>(*tdm);
        barcode = std::make_unique<Tdm_barcode>();
        giveGroup(Person, 1, "BER_Runden = 15, BER_Praesenzzeit = 1, BER_ZPZ_automatik = 1, BER_Planung = 3");
        tdm->InternalSchreibeBool("BarcodeScanAktiv", true);
        tdm->InternalSchreibeBool("PlanungAktiv", true);
        tdm->InternalSchreibeBool("TerminalAktiv", true);
        // A person who signs in on the terminal with personnel number 1, by a login the device keeps.
        execUi(QString("UPDATE A_PERSONAL SET LPE_Nr = 1 WHERE LPE_ID = %1").arg(Person));
        execUi(QString("INSERT INTO Moravel_User (Mandant_ID, USR_UserID, USR_UserName, USR_Kurz, USR_UserPW, USR_BER_ID, "
                       "USR_UserBO, FlagGeloescht) VALUES (%1, 1, 'Bea Berg', 'bea', '%2', 1, %3, 0)")
                   .arg(Mandant)
                   .arg(*PasswordProtection::forCurrentUser().protect("bea"))
                   .arg(Person));
        tdm->LoginDatenSpeichern(4711, "geheim", "bea", "bea", "Muster AG", "Bea Berg", Mandant);
    }
    void TearDown() override
    {
        MainWindowEditor::TearDown();
        barcode.reset();
        planer.reset();
    }
    // One scan: the code's keys 5 ms apart, the scanner's Enter, then the silence that ends it.
    void scan(const QString& code)
    {
        for (const QChar c : code) {
            UiDriver::key(QApplication::focusWidget() ? QApplication::focusWidget() : main.data(), Qt::Key_unknown, QString(c));
            passVirtualTime(*clock, *scheduler, 5);
        }
        UiDriver::key(QApplication::focusWidget() ? QApplication::focusWidget() : main.data(), Qt::Key_Return, "\r");
        passVirtualTime(*clock, *scheduler, 400);
    }
    QString gebucht()
    {
        return scalarUi("SELECT (SELECT count(*) FROM Z_ERFASSUNG) || '/' || (SELECT count(*) FROM Z_PRAESENZZEIT) || '/' || "
                        "(SELECT count(*) FROM Planung)");
    }
    bool gesperrt() { return main->findChild<QWidget*>("Layout_Terminal")->isVisible(); }

    std::unique_ptr<TdmPlanner> planer;
    std::unique_ptr<Tdm_barcode> barcode;
};

}

TEST_F(SessionEndWindowTest, NothingIsBookedOnceNobodyIsLoggedIn)
{
    const struct {
        const char* name;
        std::function<void()> beenden;
    } faelle[] = {
        {"session ended", [&] { main->BeendeSitzung(QStringLiteral("Die Anmeldung ist beendet.")); }},
        // Not stored, and no server to check it: refused.
        {"start link refused",
         [&] { main->VerarbeiteStartLink(startLink(TWindowsForm::StartLinkTag() + "|14711|2geheim|3zoe|4zoe|50|60|70")); }},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        openMain();
        ASSERT_TRUE(main->bAngemeldet);
        ASSERT_EQ(tdm->AktuelleLPE, Person);
        main->BeendeCloudThread();
        main->Button_PlannerClick();
        QPointer<TFormPlanner> planner = main->findChild<TFormPlanner*>("FormPlanner");
        ASSERT_TRUE(planner && planner->isVisible());
        main->TerminalSperren();
        ASSERT_TRUE(gesperrt());
        dialogs->messages.clear();
        const QString vorher = gebucht();

        fall.beenden();
        ASSERT_FALSE(main->bAngemeldet);
        EXPECT_EQ(dialogs->messages.size(), 1);
        // Nobody to book for, and the login form in reach: the lock screen, whose number pad
        // signs in nobody now, is gone.
        EXPECT_EQ(tdm->AktuelleLPE, 0);
        EXPECT_EQ(tdm->AngemeldeteLPE, 0);
        EXPECT_TRUE(tdm->AngemeldeterUserKurz.isEmpty());
        EXPECT_EQ(tdm->FMandantID, 0);
        EXPECT_FALSE(gesperrt());
        EXPECT_EQ(main->AktuellerBereich(), 3);
        EXPECT_FALSE(planner && planner->isVisible());

        // A scan of an arrival and one of a cost type; the keys reach the focused field.
        auto* feld = main->findChild<QLineEdit*>("Edit_userKurz");
        UiDriver::focus(feld);
        feld->clear();
        scan("KOMMT");
        scan("/100");
        EXPECT_EQ(feld->text(), "KOMMT/100");
        // The terminal: a lock asked for does not lock, the number pad signs in nobody, "+" books nothing.
        main->TerminalSperren();
        EXPECT_FALSE(gesperrt());
        auto* nummer = main->findChild<QLineEdit*>("Edit_Terminal");
        nummer->setText("1");
        main->TerminalAnmelden();
        EXPECT_FALSE(main->bAngemeldet);
        UiDriver::key(main.data(), Qt::Key_Plus, "+");
        // The planner does not open, and the one that was open makes no job.
        main->Button_PlannerClick();
        EXPECT_FALSE(planner && planner->isVisible());
        if (planner)
            planner->NeuerEintragAnPosition(TDateTime::encode(2024, 5, 6, 9, 0), 0);
        QApplication::processEvents();
        EXPECT_EQ(gebucht(), vorher);
        EXPECT_FALSE(main->bAngemeldet);
        EXPECT_EQ(tdm->FDatenAusCloudThread, nullptr);

        main->close();
        QApplication::processEvents();
    }
}

// A planner left open by a user of planning level 3 takes the rights of the next login, a user of
// level 1 who only sees the jobs of the teams they belong to: a move and a delete of a job are
// refused, even when asked for by a view that still shows it movable.
TEST_F(SessionEndWindowTest, AnOpenPlannerTakesTheRightsAndThePersonFilterOfTheNextLogin)
{
    const QString team = QStringLiteral("{00000000-0000-0000-0000-000000000031}");
    const QString job = QStringLiteral("{00000000-0000-0000-0000-000000000032}");
    const int zweite = 12;
    execUi(QString("INSERT INTO Planung_Team (Mandant_ID, MTM_GUID, MTM_Bezeichnung) VALUES (%1, '%2', 'Montage')").arg(Mandant).arg(team));
    execUi(QString("INSERT INTO Planung_TeamPersonal (Mandant_ID, MTP_GUID_Team, MTP_LPE_ID) VALUES (%1, '%2', %3)")
               .arg(Mandant).arg(team).arg(zweite));
    execUi(QString("INSERT INTO Planung (Mandant_ID, MPL_GUID, MPL_Datum, MPL_von, MPL_bis, MPL_MTM_GUID, MPL_Betreff) VALUES "
                   "(%1, '%2', '2024-05-06 00:00:00.000', '2024-05-06 08:00:00.000', '2024-05-06 12:00:00.000', '%3', 'Dach')")
               .arg(Mandant).arg(job, team));
    // The second user, of level 1, with a login the device keeps.
    execUi(QString("INSERT INTO Moravel_Gruppen (Mandant_ID, BER_ID, BER_Bezeichnung, BER_Planung) VALUES (%1, 2, 'Monteure', 1)").arg(Mandant));
    execUi(QString("INSERT INTO Moravel_User (Mandant_ID, USR_UserID, USR_UserName, USR_Kurz, USR_UserPW, USR_BER_ID, "
                   "USR_UserBO, FlagGeloescht) VALUES (%1, 2, 'Carl Kunz', 'carl', '%2', 2, %3, 0)")
               .arg(Mandant)
               .arg(*PasswordProtection::forCurrentUser().protect("carl"))
               .arg(zweite));
    tdm->LoginDatenSpeichern(4711, "geheim", "carl", "carl", "Muster AG", "Carl Kunz", Mandant);

    openMain();
    ASSERT_TRUE(main->bAngemeldet);
    main->Button_PlannerClick();
    QPointer<TFormPlanner> planner = main->findChild<TFormPlanner*>("FormPlanner");
    ASSERT_TRUE(planner);
    ASSERT_EQ(planner->FBerPlanung, 3);
    ASSERT_EQ(planner->FUserLPE_ID, 0);
    ASSERT_GE(planner->UIPackPlanner1->findItem(job), 0);

    main->findChild<QLineEdit*>("Edit_userKurz")->setText("carl");
    main->findChild<QLineEdit*>("Edit_userKennwort")->setText("carl");
    main->btn_EinloggenClick();
    ASSERT_TRUE(main->bAngemeldet);
    ASSERT_EQ(tdm->AktuelleLPE, zweite);
    EXPECT_EQ(planner->FBerPlanung, 1);
    EXPECT_EQ(planner->FUserLPE_ID, zweite);
    const int index = planner->UIPackPlanner1->findItem(job);
    ASSERT_GE(index, 0); // a job of the user's own team
    EXPECT_FALSE(planner->UIPackPlanner1->items().at(size_t(index)).movable);
    dialogs->messages.clear();
    planner->UIPackPlanner1AfterMoveItem(index, TDateTime::encode(2024, 5, 6, 9, 0), TDateTime::encode(2024, 5, 6, 13, 0), 0);
    planner->UIPackPlanner1BeforeDeleteItem(planner->UIPackPlanner1->findItem(job));
    EXPECT_TRUE(dialogs->questions.isEmpty());
    EXPECT_EQ(scalarUi(QString("SELECT MPL_von || ' ' || geloescht || ' ' || Owner FROM Planung WHERE MPL_GUID = '%1'").arg(job)),
              "2024-05-06 08:00:00.000 0 0");
    main->close();
    QApplication::processEvents();
}
