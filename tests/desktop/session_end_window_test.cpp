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

#include "uikit/RowListView.h"
#include "uikit/SelectionOverlay.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <functional>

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
        benutzer(1, "Bea Berg", "bea", 1, Person);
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
    // A program user of the tenant (its password its short name), with a login the device keeps.
    void benutzer(int userId, const char* name, const char* kurz, int gruppe, int person)
    {
        execUi(QString("INSERT INTO Moravel_User (Mandant_ID, USR_UserID, USR_UserName, USR_Kurz, USR_UserPW, USR_BER_ID, "
                       "USR_UserBO, FlagGeloescht) VALUES (%1, %2, '%3', '%4', '%5', %6, %7, 0)")
                   .arg(Mandant).arg(userId).arg(name, kurz)
                   .arg(*PasswordProtection::forCurrentUser().protect(kurz))
                   .arg(gruppe).arg(person));
        tdm->LoginDatenSpeichern(4711, "geheim", kurz, kurz, "Muster AG", name, Mandant);
    }
    // A second user, of planning level 1 and another person.
    void zweiterBenutzer()
    {
        execUi(QString("INSERT INTO Moravel_Gruppen (Mandant_ID, BER_ID, BER_Bezeichnung, BER_Planung) VALUES (%1, 2, 'Monteure', 1)").arg(Mandant));
        benutzer(2, "Carl Kunz", "carl", 2, Zweite);
    }
    void alsZweiterAnmelden()
    {
        main->findChild<QLineEdit*>("Edit_userKurz")->setText("carl");
        main->findChild<QLineEdit*>("Edit_userKennwort")->setText("carl");
        main->btn_EinloggenClick();
    }
    static constexpr int Zweite = 12;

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
    const int zweite = Zweite;
    execUi(QString("INSERT INTO Planung_Team (Mandant_ID, MTM_GUID, MTM_Bezeichnung) VALUES (%1, '%2', 'Montage')").arg(Mandant).arg(team));
    execUi(QString("INSERT INTO Planung_TeamPersonal (Mandant_ID, MTP_GUID_Team, MTP_LPE_ID) VALUES (%1, '%2', %3)")
               .arg(Mandant).arg(team).arg(zweite));
    execUi(QString("INSERT INTO Planung (Mandant_ID, MPL_GUID, MPL_Datum, MPL_von, MPL_bis, MPL_MTM_GUID, MPL_Betreff) VALUES "
                   "(%1, '%2', '2024-05-06 00:00:00.000', '2024-05-06 08:00:00.000', '2024-05-06 12:00:00.000', '%3', 'Dach')")
               .arg(Mandant).arg(job, team));
    zweiterBenutzer();

    openMain();
    ASSERT_TRUE(main->bAngemeldet);
    main->Button_PlannerClick();
    QPointer<TFormPlanner> planner = main->findChild<TFormPlanner*>("FormPlanner");
    ASSERT_TRUE(planner);
    ASSERT_EQ(planner->FBerPlanung, 3);
    ASSERT_EQ(planner->FUserLPE_ID, 0);
    ASSERT_GE(planner->UIPackPlanner1->findItem(job), 0);

    alsZweiterAnmelden();
    ASSERT_TRUE(main->bAngemeldet);
    ASSERT_EQ(tdm->AktuelleLPE, zweite);
    // The planner went with the first user's session; opened again, it is the second user's.
    EXPECT_FALSE(planner->isVisible());
    main->Button_PlannerClick();
    ASSERT_TRUE(planner->isVisible());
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

// However a session ends, nothing the user opened in it stays shown or usable for whoever comes
// next: the entry she left open in the editor is let go (unlocked, no longer remembered for a
// restart), the planner's job panel, its text entry and its team administration are taken down
// with the planner, and a job's text typed but not confirmed reaches the job by no later "OK".
TEST_F(SessionEndWindowTest, EverySessionEndTakesDownWhatTheUserOpenedAndLetsHerEntryGo)
{
    const QString team = QStringLiteral("{00000000-0000-0000-0000-000000000041}");
    const QString job = QStringLiteral("{00000000-0000-0000-0000-000000000042}");
    execUi(QString("INSERT INTO Planung_Team (Mandant_ID, MTM_GUID, MTM_Bezeichnung) VALUES (%1, '%2', 'Montage')").arg(Mandant).arg(team));
    execUi(QString("INSERT INTO Planung (Mandant_ID, MPL_GUID, MPL_Datum, MPL_von, MPL_bis, MPL_MTM_GUID, MPL_Betreff, MPL_Text) VALUES "
                   "(%1, '%2', '2024-05-06 00:00:00.000', '2024-05-06 08:00:00.000', '2024-05-06 12:00:00.000', '%3', 'Dach', 'alt')")
               .arg(Mandant).arg(job, team));
    zweiterBenutzer();
    tdm->InternalSchreibeBool("TerminalAktiv", false);

    const struct {
        const char* name;
        std::function<void()> beenden;
    } enden[] = {
        {"logout on request", [&] {
             tdm->InternalSchreibeBool("TerminalAktiv", true);
             main->Button_TerminalSperrenClick();
         }},
        {"another user's login", [&] { alsZweiterAnmelden(); }},
        {"a refused login", [&] {
             main->findChild<QLineEdit*>("Edit_userKennwort")->setText("falsch");
             main->btn_EinloggenClick();
         }},
        {"idle lock", [&] {
             tdm->InternalSchreibeBool("TerminalAktiv", true);
             main->Timer_TerminalTimer();
         }},
        {"removal by the server", [&] { main->BeendeSitzung(TWindowsForm::UserEntferntText("ABC")); }},
    };
    QPointer<TFormPlanner> planner;
    const auto oeffnePlaner = [&] {
        main->Button_PlannerClick();
        planner = main->findChild<TFormPlanner*>("FormPlanner");
        ASSERT_TRUE(planner && planner->isVisible());
        ASSERT_EQ(planner->FBerPlanung, 3);
    };
    const struct {
        const char* name;
        std::function<void()> oeffnen;
    } offen[] = {
        {"an entry left open in the editor", [&] {
             clickRow(rowOfKind("ZERNEU"));
             ASSERT_NE(editor->FEditZER_MobileID, 0);
             ASSERT_EQ(tdm->Zer_AktuelleMobileIDlese(), editor->FEditZER_MobileID);
         }},
        {"the planner with a selected job and its text entry", [&] {
             oeffnePlaner();
             planner->OeffneEintrag(job, false);
             ASSERT_TRUE(planner->Panel_Details->isVisible());
             planner->FPlanungAktuellesEditierFeld = QStringLiteral("MPL_Text");
             planner->FPlanungAktuellesEditierFeldTyp = tetMemo;
             planner->ZeigeEingabeFuerFeld(tetMemo, QStringLiteral("alt"), QStringLiteral("Text"));
             ASSERT_TRUE(planner->pnlTextEingabe->isVisible());
             planner->Memo_Eingabe->setPlainText(QStringLiteral("vom ersten Benutzer"));
         }},
        {"the team administration", [&] {
             oeffnePlaner();
             planner->PlanungBtnTeamVerwaltungClick();
             ASSERT_TRUE(planner->Layout_Team->isVisible());
             ASSERT_GT(planner->TeamListview->count(), 0);
         }},
    };
    for (const auto& ende : enden) {
        for (const auto& was : offen) {
            SCOPED_TRACE(std::string(ende.name) + " with " + was.name);
            tdm->InternalSchreibeBool("TerminalAktiv", false);
            tdm->InternalSchreibeTXT("User_Kurz", "ABC");
            tdm->InternalSchreibeTXT("User_Kennwort", "pw");
            tdm->InternalSchreibeINT("User_LPE_ID", Person);
            tdm->InternalSchreibeBool("User_Anmeldung_OK", true);
            tdm->InternalSchreibeINT("Mandant_ID", Mandant);
            execUi("UPDATE Planung_Team SET Owner = 0");
            openMain();
            ASSERT_TRUE(main->bAngemeldet);
            main->BeendeCloudThread();
            was.oeffnen();
            if (HasFatalFailure())
                return;
            const int eintrag = editor->FEditZER_MobileID;
            dialogs->messages.clear();

            ende.beenden();
            QApplication::processEvents();

            // The editor holds no record, and the entry is let go as the editor lets go of one.
            EXPECT_EQ(editor->FEditZER_MobileID, 0);
            EXPECT_EQ(tdm->Zer_AktuelleMobileIDlese(), 0);
            if (eintrag != 0) {
                EXPECT_EQ(scalarUi(QString("SELECT gesperrt || '/' || Owner FROM Z_ERFASSUNG WHERE MobileID = %1").arg(eintrag)), "0/1");
            }
            if (planner) {
                EXPECT_FALSE(planner->isVisible());
                EXPECT_FALSE(planner->Panel_Details->isVisibleTo(planner));
                EXPECT_FALSE(planner->pnlTextEingabe->isVisibleTo(planner));
                EXPECT_FALSE(planner->Layout_Auswahl->isVisibleTo(planner));
                EXPECT_FALSE(planner->Layout_Team->isVisibleTo(planner));
                EXPECT_TRUE(planner->FPlanungAktuelleGUID.isEmpty());
                EXPECT_LT(planner->UIPackPlanner1->findItem(job), 0);
                // An "OK" that still reached the text entry stores nothing into the job.
                planner->BtnText_OKClick();
            }
            EXPECT_EQ(scalarUi(QString("SELECT MPL_Text || '/' || Owner || '/' || gesperrt FROM Planung WHERE MPL_GUID = '%1'").arg(job)),
                      "alt/0/0");
            // What the team administration changed reaches the server as after its "Zurück".
            if (std::string(was.name) == "the team administration") {
                EXPECT_EQ(scalarUi("SELECT min(Owner) FROM Planung_Team"), "1");
            }

            if (main->bAngemeldet && !gesperrt()) {
                // The next user finds the planner as it opens for her: her rights, nothing open.
                main->Button_PlannerClick();
                planner = main->findChild<TFormPlanner*>("FormPlanner");
                ASSERT_TRUE(planner && planner->isVisible());
                EXPECT_EQ(planner->FBerPlanung, 1);
                EXPECT_FALSE(planner->Panel_Details->isVisibleTo(planner));
                EXPECT_FALSE(planner->pnlTextEingabe->isVisibleTo(planner));
                EXPECT_FALSE(planner->Layout_Team->isVisibleTo(planner));
                planner->BtnText_OKClick();
                EXPECT_EQ(scalarUi(QString("SELECT MPL_Text FROM Planung WHERE MPL_GUID = '%1'").arg(job)), "alt");
            }
            main->close();
            QApplication::processEvents();
            planner = nullptr;
        }
    }
}

// A restart reopens the entry that was left open only for the person it belongs to: with another
// person logged in it stays closed, and is let go instead of staying locked for hours.
TEST_F(SessionEndWindowTest, ARestartWithAnotherPersonLoggedInDoesNotReopenTheEntry)
{
    zweiterBenutzer();
    tdm->InternalSchreibeBool("TerminalAktiv", false);
    openMain();
    clickRow(rowOfKind("ZERNEU"));
    const int eintrag = editor->FEditZER_MobileID;
    ASSERT_NE(eintrag, 0);
    ASSERT_EQ(tdm->Zer_AktuelleMobileIDlese(), eintrag);
    main->close();
    QApplication::processEvents();

    // The device's stored login is now the second user's (as a login the first one never saw end).
    tdm->InternalSchreibeTXT("User_Kurz", "carl");
    tdm->InternalSchreibeTXT("User_Kennwort", "carl");
    tdm->InternalSchreibeINT("User_LPE_ID", Zweite);
    tdm->InternalSchreibeTXT("User_Name", "Carl Kunz");
    openMain();
    ASSERT_TRUE(main->bAngemeldet);
    ASSERT_EQ(tdm->AktuelleLPE, Zweite);
    EXPECT_EQ(editor->FEditZER_MobileID, 0);
    EXPECT_FALSE(editor->isEnabled());
    EXPECT_TRUE(frame->isEnabled());
    EXPECT_FALSE(main->BearbeitetEintrag());
    EXPECT_EQ(tdm->Zer_AktuelleMobileIDlese(), 0);
    EXPECT_EQ(scalarUi(QString("SELECT gesperrt || '/' || Owner FROM Z_ERFASSUNG WHERE MobileID = %1").arg(eintrag)), "0/1");
}
