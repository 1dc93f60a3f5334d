// Terminal mode through the real window: the lock screen, sign-in by personnel number on the number
// pad or from a badge scan, numbers that match nobody, the idle lock on the test clock, and the
// Escape key.

#include "StartLink.h"

#include "support/LocalStoreFixture.h"
#include "support/RemoteServiceFixture.h"
#include "support/TestEnv.h"
#include "tests/uikit/UiDriver.h"

#include "desktop/TWindowsForm.h"
#include "platform/core/InstallSettings.h"
#include "platform/os/PasswordProtection.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace {

class TerminalWindowTest : public LocalStoreFixture {
protected:
    void SetUp() override
    {
        LocalStoreFixture::SetUp();
        remote = std::make_unique<RemoteServiceFixture>();
        openModules();
        window = new TWindowsForm();
        window->show();
        QApplication::processEvents();
        // The device's tenant: the demo user signs in once by start link, which stores the
        // tenant's program users on the device.
        window->VerarbeiteStartLink(demoStartLink());
        ASSERT_TRUE(window->bAngemeldet);
        ASSERT_EQ(tdm->AktuelleLPE, 101);
        // The persons arrive with the master data; here they are written directly. Personnel
        // number 7 belongs to a person of another tenant with a program user of that tenant.
        execUi("insert into A_PERSONAL (Mandant_ID, LPE_ID, LPE_Nr, LPE_Suchbez) values "
               "(1, 101, 1, 'Muster Daniel'), (1, 102, 2, 'Keller Anna'), (1, 104, 4, 'Ohne Benutzer'), (2, 201, 7, 'Fremd')");
        execUi("insert into Moravel_User (Mandant_ID, USR_UserID, USR_UserName, USR_Kurz, USR_UserPW, USR_BER_ID, USR_UserBO) "
               "values (2, 9, 'Fremd', 'fremd', 'fremd', 1, 201)");
        tdm->InternalSchreibeBool("TerminalAktiv", true);
        tdm->InternalSchreibeINT("TerminalTimeOut", 30);
        window->TerminalSperren();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        if (window) {
            window->close();
            delete window;
            QApplication::processEvents();
        }
        tdm->RemoteDatabase1.disconnect();
        LocalStoreFixture::TearDown();
        remote.reset();
    }
    QLineEdit* terminalEdit() { return window->findChild<QLineEdit*>("Edit_Terminal"); }
    void click(const char* name)
    {
        auto* b = window->findChild<QPushButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(b->isVisible()) << name;
        b->click();
        QApplication::processEvents();
    }
    bool locked() { return window->findChild<QWidget*>("Layout_Terminal")->isVisible(); }
    // Passes virtual time for the window's timers in one-second steps.
    void wait(int seconds)
    {
        for (int i = 0; i < seconds; ++i)
            scheduler->advance(1000);
    }

    std::unique_ptr<RemoteServiceFixture> remote;
    QPointer<TWindowsForm> window;
};

TEST_F(TerminalWindowTest, LockScreenCoversTheWindowAndTheNumberPadSignsInAPerson)
{
    ASSERT_TRUE(locked());
    auto* lock = window->findChild<QWidget*>("Layout_Terminal");
    EXPECT_EQ(lock->geometry(), window->centralWidget()->rect());
    EXPECT_EQ(window->findChild<QWidget*>("TerminalKeyboard")->size(), QSize(321, 401));
    EXPECT_EQ(window->findChild<QPushButton*>("Button_TerminalLogin")->text(), "Log In");
    // The program's icon, not its name.
    auto* logo = window->findChild<QLabel*>("Image_TerminalLogo");
    EXPECT_FALSE(logo->pixmap().isNull());
    EXPECT_EQ(logo->text(), "");
    UiDriver::focus(terminalEdit());
    QDir().mkpath(TestEnv::binaryDir() + "/screenshots");
    window->grab().save(TestEnv::binaryDir() + "/screenshots/terminal_locked.png");

    click("NumberPad_2");
    click("NumberPad_5");
    click("NumberPad_Back");
    EXPECT_EQ(terminalEdit()->text(), "2");
    click("Button_TerminalLogin");
    EXPECT_FALSE(locked());
    EXPECT_EQ(tdm->AktuelleLPE, 102);
    EXPECT_EQ(window->findChild<QLineEdit*>("Edit_userKurz")->text(), "anna");
    EXPECT_TRUE(window->TerminalTimerAktiv());
    EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join("; ").toStdString();
}

TEST_F(TerminalWindowTest, ABadgeScanWithItsPrefixSignsInTheSamePerson)
{
    UiDriver::focus(terminalEdit());
    UiDriver::key(terminalEdit(), Qt::Key_Percent, "%");
    UiDriver::type(terminalEdit(), "2");
    UiDriver::key(terminalEdit(), Qt::Key_Return, "\r");
    QApplication::processEvents();
    EXPECT_FALSE(locked());
    EXPECT_EQ(tdm->AktuelleLPE, 102);
}

TEST_F(TerminalWindowTest, NumbersThatMatchNobodyKeepTheDeviceLocked)
{
    // Unknown, zero, not a number, a person without a program user, another tenant's person.
    for (const char* nummer : {"99", "0", "abc", "%", "-3", "4", "7"}) {
        terminalEdit()->setText(nummer);
        click("Button_TerminalLogin");
        EXPECT_TRUE(locked()) << nummer;
        EXPECT_TRUE(terminalEdit()->text().isEmpty()) << nummer;
        EXPECT_EQ(QApplication::focusWidget(), terminalEdit()) << nummer;
        EXPECT_EQ(tdm->AktuelleLPE, 101) << nummer;
    }
    EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join("; ").toStdString();
}

TEST_F(TerminalWindowTest, AFailedSignInKeepsTheDeviceLocked)
{
    // The password kept on the device is out of date: the server refuses Anna.
    const auto stale = PasswordProtection::forCurrentUser().protect("veraltet");
    ASSERT_TRUE(stale.has_value());
    execUi("update Moravel_User set USR_UserPW = '" + *stale + "' where Mandant_ID = 1 and USR_UserBO = 102");
    terminalEdit()->setText("2");
    click("Button_TerminalLogin");
    EXPECT_TRUE(locked());
    EXPECT_FALSE(dialogs->messages.isEmpty());
    EXPECT_FALSE(window->TerminalTimerAktiv());
}

// A person with a removed account and a live one signs in with the live one, also when SQLite
// meets the removed one first (its row stored before the live one's).
TEST_F(TerminalWindowTest, APersonWithARemovedAndALiveAccountSignsInWithTheLiveOne)
{
    execUi("create temp table anna as select * from Moravel_User where Mandant_ID = 1 and USR_UserBO = 102");
    execUi("delete from Moravel_User where Mandant_ID = 1 and USR_UserBO = 102");
    execUi("insert into Moravel_User (Mandant_ID, USR_UserID, USR_UserName, USR_Kurz, USR_UserPW, USR_BER_ID, USR_UserBO, FlagGeloescht)"
           " select Mandant_ID, 0, 'Anna alt', 'alt-anna', USR_UserPW, USR_BER_ID, USR_UserBO, 1 from anna");
    execUi("insert into Moravel_User select * from anna");
    execUi("drop table anna");
    terminalEdit()->setText("2");
    click("Button_TerminalLogin");
    EXPECT_FALSE(locked());
    EXPECT_EQ(tdm->AktuelleLPE, 102);
    EXPECT_EQ(window->findChild<QLineEdit*>("Edit_userKurz")->text(), "anna");
    EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join("; ").toStdString();
}

TEST_F(TerminalWindowTest, IdleTimeLocksAgainButNotWhileAnEntryIsOpen)
{
    terminalEdit()->setText("1");
    click("Button_TerminalLogin");
    ASSERT_FALSE(locked());
    wait(29);
    EXPECT_FALSE(locked());
    wait(1);
    EXPECT_TRUE(locked());

    // Signed in again; opening an entry stops the idle timer, so the screen stays open.
    terminalEdit()->setText("1");
    click("Button_TerminalLogin");
    ASSERT_FALSE(locked());
    window->TerminalTimerSchalten(false); // what the editors do when they open an entry
    wait(60);
    EXPECT_FALSE(locked());
    window->TerminalTimerSchalten(true); // ... and after the save
    wait(30);
    EXPECT_TRUE(locked());
}

TEST_F(TerminalWindowTest, AVeryLongIdleTimeDoesNotLockAtOnce)
{
    // Idle times whose milliseconds do not fit 32 bits: the count once wrapped to a negative or a
    // tiny interval, and the screen locked right after every login.
    for (const int sekunden : {2147484, 4294968, 2147483647}) {
        tdm->InternalSchreibeINT("TerminalTimeOut", sekunden);
        terminalEdit()->setText("1");
        click("Button_TerminalLogin");
        ASSERT_FALSE(locked()) << sekunden;
        wait(5);
        EXPECT_FALSE(locked()) << sekunden;
        EXPECT_TRUE(window->TerminalTimerAktiv()) << sekunden;
        window->TerminalSperren();
    }
}

TEST_F(TerminalWindowTest, EscapeAndTheLockButtonLockOnlyInTerminalMode)
{
    terminalEdit()->setText("1");
    click("Button_TerminalLogin");
    ASSERT_FALSE(locked());
    window->ZeigeTagesUebersicht(true, true);
    click("Button_TerminalSperren");
    EXPECT_TRUE(locked());

    terminalEdit()->setText("1");
    click("Button_TerminalLogin");
    UiDriver::focus(window);
    UiDriver::key(window, Qt::Key_Escape);
    EXPECT_TRUE(locked());

    // With terminal mode off the key belongs to whatever has the focus, and the button is gone.
    terminalEdit()->setText("1");
    click("Button_TerminalLogin");
    tdm->InternalSchreibeBool("TerminalAktiv", false);
    window->ZeigeTagesUebersicht(true, true);
    UiDriver::focus(window);
    UiDriver::key(window, Qt::Key_Escape);
    EXPECT_FALSE(locked());
    EXPECT_FALSE(window->findChild<QPushButton*>("Button_TerminalSperren")->isVisible());
}

TEST_F(TerminalWindowTest, PlusAndMinusStartAndEndTheLastPersonsAttendanceFromTheLockScreen)
{
    terminalEdit()->setText("1");
    click("Button_TerminalLogin");
    window->TerminalSperren();
    UiDriver::focus(terminalEdit());
    const auto open = [this] {
        return scalarUi("select count(*) from Z_Praesenzzeit where ZPZ_LPE_ID = 101 and BisIstNULL = 1 and geloescht = 0").toInt();
    };
    UiDriver::key(terminalEdit(), Qt::Key_Plus, "+");
    EXPECT_EQ(open(), 1);
    EXPECT_TRUE(terminalEdit()->text().isEmpty()) << "the key acted and was not typed";
    UiDriver::key(terminalEdit(), Qt::Key_Minus, "-");
    EXPECT_EQ(open(), 0);
    EXPECT_EQ(scalarUi("select count(*) from Z_Praesenzzeit where ZPZ_LPE_ID = 101 and geloescht = 0").toInt(), 1);

    // A text field of the window takes "+" as text.
    terminalEdit()->setText("1");
    click("Button_TerminalLogin");
    auto* search = window->findChild<QLineEdit*>("Edit_userKurz");
    window->ZeigeBereich(3, true);
    UiDriver::focus(search);
    UiDriver::key(search, Qt::Key_Plus, "+");
    EXPECT_EQ(open(), 0);
}

// A terminal that starts without a stored login, and is then signed in by a start link or by the
// login form, locks as a terminal does after every other start: the lock screen over the window,
// and the idle timer armed once a person signs in on it.
TEST_F(TerminalWindowTest, AStartWithoutAStoredLoginLocksOnceTheFirstLoginSucceeds)
{
    const struct {
        const char* name;
        std::function<void()> anmelden;
    } wege[] = {
        {"start link", [&] { window->VerarbeiteStartLink(demoStartLink()); }},
        {"login form", [&] {
             window->findChild<QLineEdit*>("Edit_FirmaPin")->setText("4711");
             window->findChild<QLineEdit*>("Edit_FirmaKennwort")->setText("demomandat");
             window->findChild<QLineEdit*>("Edit_userKurz")->setText("demo");
             window->findChild<QLineEdit*>("Edit_userKennwort")->setText("test");
             for (const char* feld : {"Edit_Crypto1", "Edit_Crypto2", "Edit_Crypto3"})
                 window->findChild<QLineEdit*>(feld)->setText("0");
             window->btn_EinloggenClick();
         }},
    };
    for (const auto& weg : wege) {
        SCOPED_TRACE(weg.name);
        window->close();
        delete window;
        QApplication::processEvents();
        // Nothing of a login on the device: the window starts on the login form.
        tdm->LoginDatenLoeschen(4711, "demo");
        tdm->InternalSchreibeTXT("Firma_PIN", "");
        tdm->InternalSchreibeBool("User_Anmeldung_OK", false);
        tdm->AnmeldungVergessen(true);   // as the program starts: nobody, no tenant
        window = new TWindowsForm();
        window->show();
        QApplication::processEvents();
        ASSERT_FALSE(window->bAngemeldet);
        ASSERT_FALSE(locked());
        ASSERT_EQ(window->AktuellerBereich(), 3);

        weg.anmelden();
        ASSERT_TRUE(window->bAngemeldet);
        EXPECT_TRUE(locked());
        EXPECT_FALSE(window->TerminalTimerAktiv());
        terminalEdit()->setText("2");
        click("Button_TerminalLogin");
        EXPECT_FALSE(locked());
        EXPECT_EQ(tdm->AktuelleLPE, 102);
        EXPECT_TRUE(window->TerminalTimerAktiv());
        wait(30);
        EXPECT_TRUE(locked());
    }
}

// An arrival or leave by key that the file refuses is said with its reason, not dropped.
TEST_F(TerminalWindowTest, PlusAndMinusThatTheFileRefusesSayWhy)
{
    terminalEdit()->setText("1");
    click("Button_TerminalLogin");
    window->TerminalSperren();
    UiDriver::focus(terminalEdit());
    for (const auto& f : {std::pair<const char*, Qt::Key>{"+", Qt::Key_Plus}, std::pair<const char*, Qt::Key>{"-", Qt::Key_Minus}}) {
        SCOPED_TRACE(f.first);
        if (*f.first == '-') {
            UiDriver::key(terminalEdit(), Qt::Key_Plus, "+"); // a running attendance to end
            execUi("create trigger nein before update on Z_Praesenzzeit begin select raise(abort, 'gesperrt'); end");
        } else {
            execUi("create trigger nein before insert on Z_Praesenzzeit begin select raise(abort, 'gesperrt'); end");
        }
        dialogs->messages.clear();
        UiDriver::key(terminalEdit(), f.second, f.first);
        execUi("drop trigger nein");
        ASSERT_EQ(dialogs->messages.size(), 1);
        EXPECT_EQ(dialogs->messages.front(), "Die Präsenzzeit konnte nicht gespeichert werden: gesperrt");
    }
}

// A leave by key whose last store fails (the finished state) leaves the running attendance as it
// was, not ended without being finished.
TEST_F(TerminalWindowTest, ALeaveByKeyThatFailsHalfWayLeavesTheAttendanceAsItWas)
{
    terminalEdit()->setText("1");
    click("Button_TerminalLogin");
    window->TerminalSperren();
    UiDriver::focus(terminalEdit());
    UiDriver::key(terminalEdit(), Qt::Key_Plus, "+");
    const auto stand = [&] { return scalarUi("select group_concat(BisIstNULL || ':' || komplett || ':' || gesperrt) from Z_Praesenzzeit"); };
    const QString vorher = stand();
    ASSERT_FALSE(vorher.isEmpty());
    execUi("create trigger nein before update of komplett on Z_Praesenzzeit begin select raise(abort, 'gesperrt'); end");
    dialogs->messages.clear();
    UiDriver::key(terminalEdit(), Qt::Key_Minus, "-");
    execUi("drop trigger nein");
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_EQ(dialogs->messages.front(), "Die Präsenzzeit konnte nicht gespeichert werden: gesperrt");
    EXPECT_EQ(stand(), vorher);
}

} // namespace
