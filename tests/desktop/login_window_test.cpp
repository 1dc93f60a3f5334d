#include "EditorShows.h"
#include "StartLink.h"

#include "support/LocalStoreFixture.h"
#include "support/RemoteServiceFixture.h"
#include "support/SilentListener.h"
#include "support/TestEnv.h"
#include "support/TestTls.h"

#include "desktop/TWindowsForm.h"
#include "platform/core/InstallSettings.h"
#include "platform/os/PasswordProtection.h"
#include "sync/TDatenAusCloudThread.h"
#include "desktop/TFrameTagInfo.h"
#include "tests/uikit/UiDriver.h"
#include "uikit/RowListView.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

class LoginWindowTest : public LocalStoreFixture {
protected:
    void SetUp() override
    {
        LocalStoreFixture::SetUp();
        remote = std::make_unique<RemoteServiceFixture>();
        IniFile ini = *InstallSettings::snapshot();
        ini.setValue("TestData", "FirmaPin", "4711");
        ini.setValue("TestData", "FirmaKennwort", "demomandat");
        ini.setValue("TestData", "User", "demo");
        ini.setValue("TestData", "UserKennwort", "test");
        InstallSettings::setForTesting(ini);
        openModules();
    }
    void TearDown() override
    {
        closeWindow();
        // A window's synchronisation thread would otherwise make the database file again after
        // the temporary folder is gone.
        TDatenAusCloudThread::BeendeAlleThreads();
        EXPECT_TRUE(TDatenAusCloudThread::WarteAufAlleThreads(30000));
        tdm->RemoteDatabase1.disconnect();
        LocalStoreFixture::TearDown();
        remote.reset();
    }
    TWindowsForm* makeWindow()
    {
        window = new TWindowsForm();
        window->show();
        QApplication::processEvents();
        return window;
    }
    void closeWindow()
    {
        if (window) {
            window->close();
            delete window;
            QApplication::processEvents();
        }
    }
    QLineEdit* edit(const char* name) { return window->findChild<QLineEdit*>(name); }
    int cachedLogins() { return scalarUi("select count(*) from MandantenLogIn").toInt(); }
    void loginByButton(const char* kurz, const char* kennwort)
    {
        edit("Edit_FirmaPin")->setText("4711");
        edit("Edit_FirmaKennwort")->setText("demomandat");
        edit("Edit_userKurz")->setText(kurz);
        edit("Edit_userKennwort")->setText(kennwort);
        window->btn_EinloggenClick();
    }
    // Ends the window's thread and waits until no thread body runs any more.
    void endThreads()
    {
        if (window)
            window->BeendeCloudThread();
        TDatenAusCloudThread::BeendeAlleThreads();
        ASSERT_TRUE(TDatenAusCloudThread::WarteAufAlleThreads(30000));
    }
    // Lets the window's threads run, their reports reach the window and its timers fire, until
    // `done` holds; false when it still does not after a minute.
    bool runUntil(const std::function<bool()>& done) { return runEventsUntil(done, 60000, 100); }
    static QString annaLink() { return startLink(TWindowsForm::StartLinkTag() + "|14711|2demomandat|3anna|4anna|50|60|70"); }

    std::unique_ptr<RemoteServiceFixture> remote;
    QPointer<TWindowsForm> window;
};

}

TEST_F(LoginWindowTest, StartLinkLogsTheDemoUserInAndTheNextStartReadsTheStoredLogin)
{
    auto* w = makeWindow();
    // An active team left on the device by an earlier login of the tenant, and one of another tenant.
    for (const char* row : {"(1, 101)", "(1, 102)", "(5, 7)"})
        execUi(QString("insert into Moravel_TeamAktiveLPE (Mandant_ID, MVA_LPE_ID) values ") + row);
    // Fields in another order than their digits.
    w->VerarbeiteStartLink(startLink(TWindowsForm::StartLinkTag() + "|3demo|14711|4test|2demomandat|50|60|70"));
    EXPECT_TRUE(w->bAngemeldet);
    EXPECT_EQ(w->AktuellerBereich(), 2);
    EXPECT_EQ(w->findChild<QLabel*>("Label_TopInfo")->text(), "Demo Handwerk AG   -   Daniel Muster");
    EXPECT_TRUE(tdm->InternalLeseBool("User_Anmeldung_OK", false));
    EXPECT_EQ(tdm->InternalLeseINT("User_LPE_ID", 0), 101);
    EXPECT_EQ(tdm->InternalLeseTXT("Firma_Pin_Kennwort_bisher", ""), "4711demomandat");
    EXPECT_EQ(tdm->AktuelleLPE, 101);
    EXPECT_TRUE(tdm->FBER_Teamerfassung);
    // The login starts the tenant's team afresh and leaves the other tenant's alone.
    EXPECT_EQ(scalarUi("select count(*) from Moravel_TeamAktiveLPE where Mandant_ID = 1"), "0");
    EXPECT_EQ(scalarUi("select count(*) from Moravel_TeamAktiveLPE where Mandant_ID = 5"), "1");
    EXPECT_EQ(tdm->Arbeitsdatum.dateOnly().value(), Clock::today().value());
    EXPECT_EQ(edit("Edit_userKennwort")->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join("; ").toStdString();
    w->grab().save(TestEnv::binaryDir() + "/login-after-start-link.png");
    closeWindow();

    remote.reset(); // the next start works offline
    tdm->AngemeldeterUserID = 0;
    auto* again = makeWindow();
    EXPECT_TRUE(again->bAngemeldet);
    EXPECT_EQ(tdm->FMandantID, 1);
    EXPECT_EQ(tdm->AngemeldeterUserID, 1); // the planner's team permissions go by it
    EXPECT_EQ(edit("Edit_FirmaPin")->text(), "4711");
}

TEST_F(LoginWindowTest, MalformedStartLinksAreIgnoredAndStoreNothing)
{
    auto* w = makeWindow();
    for (const QString& bad : {QStringLiteral("moravel://nonsense"), QStringLiteral("moravel://"),
                               startLink("OTHER1|14711|2demomandat|3demo|4test"),
                               startLink(TWindowsForm::StartLinkTag() + "|10|2demomandat|3demo|4test"),
                               startLink(TWindowsForm::StartLinkTag() + "|14711|2demomandat|3demo|4")}) {
        w->VerarbeiteStartLink(bad);
        EXPECT_FALSE(w->bAngemeldet);
    }
    EXPECT_EQ(w->AktuellerBereich(), 3);
    EXPECT_EQ(cachedLogins(), 0);
    EXPECT_EQ(tdm->InternalLeseTXT("Firma_PIN", "none"), "none");
}

TEST_F(LoginWindowTest, WrongDataGiveTheMessagesAndChangeNoStoredLogin)
{
    auto* w = makeWindow();
    w->findChild<QPushButton*>("btn_Einloggen")->click();
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_EQ(dialogs->messages.last(), "Bitte alle Felder ausfüllen");

    edit("Edit_FirmaPin")->setText("4711");
    edit("Edit_FirmaKennwort")->setText("demomandat");
    edit("Edit_userKurz")->setText("demo");
    edit("Edit_userKennwort")->setText("falsch");
    w->btn_EinloggenClick();
    EXPECT_EQ(dialogs->messages.last(), "Die eingegebenen Daten sind nicht korrekt!");
    EXPECT_FALSE(tdm->InternalLeseBool("User_Anmeldung_OK", true));

    edit("Edit_FirmaPin")->setText("47x1");
    tdm->AngemeldeterFirmaName = "Alte Firma";
    w->btn_EinloggenClick();
    EXPECT_EQ(dialogs->messages.last(), "'47x1' ist kein gültiger Integerwert");
    EXPECT_TRUE(tdm->AngemeldeterFirmaName.isEmpty());

    // An unknown tenant is wrong data too.
    edit("Edit_FirmaPin")->setText("4712");
    w->btn_EinloggenClick();
    EXPECT_EQ(dialogs->messages.last(), "Die eingegebenen Daten sind nicht korrekt!");

    // A server whose certificate is not trusted, then one that cannot be reached: no cached
    // login, and the message says so instead of blaming the data.
    edit("Edit_FirmaPin")->setText("4711");
    edit("Edit_userKennwort")->setText("test");
    IniFile ini = *InstallSettings::snapshot();
    const IniFile trusted = ini;
    ini.setValue("TLS", "CAFile", TestTls::untrusted().caFile);
    InstallSettings::setForTesting(ini);
    w->btn_EinloggenClick();
    EXPECT_TRUE(dialogs->messages.last().startsWith(
        "Der Server konnte nicht erreicht werden: Das Zertifikat des Servers ist nicht vertrauenswürdig ("))
        << dialogs->messages.last().toStdString();
    InstallSettings::setForTesting(trusted);
    remote.reset();
    w->btn_EinloggenClick();
    EXPECT_TRUE(dialogs->messages.last().startsWith("Der Server konnte nicht erreicht werden: Die Verbindung wurde vom Server abgelehnt ("))
        << dialogs->messages.last().toStdString();
    EXPECT_FALSE(dialogs->messages.last().contains("Zertifikat"));
    EXPECT_FALSE(w->bAngemeldet);
    EXPECT_EQ(cachedLogins(), 0);
    EXPECT_EQ(tdm->InternalLeseTXT("Firma_PIN", "none"), "none");
    EXPECT_EQ(w->AktuellerBereich(), 3);
}

// Another user of the device logs in with the right PIN and passwords but wrong keys: she is
// refused, the device's users and groups stay as the first user's login left them, and the first
// user's stored login works at the next start.
TEST_F(LoginWindowTest, ALoginWithWrongKeysLeavesTheDevicesUsersAndTheStoredLoginWorks)
{
    auto* w = makeWindow();
    loginByButton("demo", "test");
    ASSERT_TRUE(w->bAngemeldet);
    endThreads();
    const auto geraet = [&] {
        return (scalarUi("select group_concat(USR_UserID || '|' || USR_UserName || '|' || USR_Kurz || '|' || USR_UserPW || '|' "
                         "|| USR_BER_ID || '|' || USR_UserBO, ';') from Moravel_User")
                + "\n" + scalarUi("select group_concat(BER_ID || '|' || BER_Bezeichnung, ';') from Moravel_Gruppen")
                + "\n" + scalarUi("select group_concat(KEYVALUE || '=' || coalesce(TXTVALUE, '') || '/' || coalesce(INTVALUE, ''), ';')"
                                   " from INTERNAL where KEYVALUE like 'Firma%' or KEYVALUE like 'User_%' or KEYVALUE like 'Mandant%'"
                                   " or KEYVALUE like '%Version%'"))
            .toStdString();
    };
    tdm->InternalSchreibeBool("User_Anmeldung_OK", false); // what the refusal writes
    const std::string vorher = geraet();
    tdm->InternalSchreibeBool("User_Anmeldung_OK", true);
    dialogs->messages.clear();
    edit("Edit_Crypto1")->setText("17");
    edit("Edit_Crypto2")->setText("4");
    edit("Edit_Crypto3")->setText("9");
    loginByButton("anna", "anna");
    EXPECT_FALSE(w->bAngemeldet);
    EXPECT_EQ(dialogs->messages, QStringList{"Die eingegebenen Daten sind nicht korrekt!"});
    EXPECT_EQ(geraet(), vorher);
    closeWindow();

    dialogs->messages.clear();
    auto* again = makeWindow();
    EXPECT_TRUE(again->bAngemeldet);
    EXPECT_EQ(tdm->AngemeldeterUserKurz, "demo");
    EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join("; ").toStdString();
}

// One person with two accounts in two groups: each login, and the next start with its stored
// login, has the rights of the account logged in with, whichever row of the person comes first.
TEST_F(LoginWindowTest, EachAccountOfOnePersonLogsInWithItsOwnGroupsRights)
{
    remote->adminSql("insert into Moravel_User (Mandant_ID, USR_UserID, USR_UserName, USR_Kurz, USR_UserPW, USR_BER_ID, USR_UserBO,"
                     " FlagGeloescht) values (1, 4, 'Daniel als Monteur', 'dm', 'dm', 2, 101, 0)");
    auto* w = makeWindow();
    const auto rechte = [&] {
        return QStringLiteral("Planung=%1 Team=%2 startstop=%3 Gruppe=%4")
            .arg(tdm->GibBerechtigungInteger("BER_Planung", tdm->AngemeldeteLPE))
            .arg(tdm->FBER_Teamerfassung)
            .arg(tdm->GibBerechtigungBoolean("BER_ZER_startstop", tdm->AngemeldeteLPE))
            .arg(tdm->GibUserBerID(tdm->AngemeldeteLPE))
            .toStdString();
    };
    for (int runde = 0; runde < 2; ++runde) {
        for (const auto& [kurz, erwartet] : {std::pair{"dm", "Planung=1 Team=0 startstop=1 Gruppe=2"},
                                             std::pair{"demo", "Planung=3 Team=1 startstop=0 Gruppe=1"}}) {
            SCOPED_TRACE(kurz);
            loginByButton(kurz, kurz == std::string("demo") ? "test" : kurz);
            ASSERT_TRUE(w->bAngemeldet);
            EXPECT_EQ(tdm->AngemeldeteLPE, 101);
            EXPECT_EQ(rechte(), erwartet);
            endThreads();
        }
    }
    loginByButton("dm", "dm");
    endThreads();
    closeWindow();
    remote.reset();
    makeWindow();
    EXPECT_EQ(tdm->AngemeldeterUserKurz, "dm");
    EXPECT_EQ(rechte(), "Planung=1 Team=0 startstop=1 Gruppe=2");
}

TEST_F(LoginWindowTest, AServerFailureAtLoginIsNamedAsSuch)
{
    auto* w = makeWindow();
    edit("Edit_FirmaPin")->setText("4711");
    edit("Edit_FirmaKennwort")->setText("demomandat");
    edit("Edit_userKurz")->setText("demo");
    edit("Edit_userKennwort")->setText("test");
    remote->admin("fault", {{"match", "from mandant where mandant_pin"}, {"status", 500}, {"message", "Datenbank nicht verfügbar"}});
    w->btn_EinloggenClick();
    EXPECT_EQ(dialogs->messages.last(), "Der Server hat die Anmeldung nicht prüfen können: Datenbank nicht verfügbar");
    EXPECT_FALSE(w->bAngemeldet);
    EXPECT_EQ(cachedLogins(), 0);
}

TEST_F(LoginWindowTest, AUserRemovedOnTheServerIsRefusedAtOnceAndOfflineTheDeviceDecides)
{
    auto* w = makeWindow();
    edit("Edit_FirmaPin")->setText("4711");
    edit("Edit_FirmaKennwort")->setText("demomandat");
    edit("Edit_userKurz")->setText("anna");
    edit("Edit_userKennwort")->setText("anna");
    w->btn_EinloggenClick();
    ASSERT_TRUE(w->bAngemeldet);
    ASSERT_EQ(cachedLogins(), 1);
    // Removed on the server; the device's row is not marked yet.
    remote->adminSql("update Moravel_User set FlagGeloescht = 1 where USR_Kurz = 'anna'");
    w->btn_EinloggenClick();
    EXPECT_FALSE(w->bAngemeldet);
    EXPECT_EQ(dialogs->messages.last(), "Die eingegebenen Daten sind nicht korrekt!");
    EXPECT_FALSE(tdm->InternalLeseBool("User_Anmeldung_OK", true));
    remote.reset();
    w->btn_EinloggenClick();
    EXPECT_TRUE(w->bAngemeldet);
}

// A start link whose login the device has stored is checked against the server as the login
// button's login is: while the server answers, a user it removed is refused at once, with the
// reason and without touching what is stored; a server that fails or never answers cannot judge,
// and the device's users decide.
TEST_F(LoginWindowTest, AStoredLoginByStartLinkOrButtonIsCheckedAgainstTheServerWhileItAnswers)
{
    auto* w = makeWindow();
    loginByButton("anna", "anna"); // cached, with the tenant's users on the device
    ASSERT_TRUE(w->bAngemeldet);
    SilentListener silent;
    int stummVorher = 0;
    const IniFile normal = *InstallSettings::snapshot();
    // Whether the server of the case was asked: the reference service or the silent one.
    const auto dienstGefragt = [&] {
        for (const auto& e : remote->journal())
            if (QString::fromStdString(e["sql"].get<std::string>()).contains("from Mandant where Mandant_PIN", Qt::CaseInsensitive))
                return true;
        return false;
    };
    const struct {
        const char* name;
        std::function<void()> machen;
        std::function<bool()> gefragt;
        bool angemeldet;
    } faelle[] = {
        {"user flagged", [&] { remote->adminSql("update Moravel_User set FlagGeloescht = 1 where USR_Kurz = 'anna'"); },
         dienstGefragt, false},
        {"user row gone", [&] { remote->adminSql("delete from Moravel_User where USR_Kurz = 'anna'"); }, dienstGefragt, false},
        {"server 500",
         [&] { remote->admin("fault", {{"match", "from mandant where mandant_pin"}, {"status", 500}, {"message", "kaputt"}}); },
         dienstGefragt, true},
        {"server silent",
         [&] {
             IniFile ini = normal;
             ini.setValue("Remote", "Host", silent.host());
             ini.setValue("Remote", "ConnectTimeoutMs", "300");
             ini.setValue("Remote", "TimeoutMs", "300");
             InstallSettings::setForTesting(ini);
             tdm->RemoteDatabase1.setTimeoutsMs(300, 300);
             stummVorher = silent.accepted();
         },
         [&] { return silent.accepted() > stummVorher; }, true},
    };
    for (const bool perLink : {true, false}) {
        for (const auto& fall : faelle) {
            SCOPED_TRACE(std::string(perLink ? "start link, " : "login button, ") + fall.name);
            InstallSettings::setForTesting(normal);
            tdm->RemoteDatabase1.setTimeoutsMs(60000, 10000); // the component's own
            remote->admin("reset", {{"seed", "demo"}});
            remote->admin("faults/clear");
            // A session of the demo user first, which a refused login ends and whose stored login
            // a refused start link leaves as it was.
            loginByButton("demo", "test");
            ASSERT_TRUE(w->bAngemeldet);
            endThreads();
            dialogs->messages.clear();
            remote->admin("journal/clear");
            fall.machen();
            if (perLink)
                w->VerarbeiteStartLink(annaLink());
            else
                loginByButton("anna", "anna");
            EXPECT_TRUE(fall.gefragt());
            EXPECT_EQ(w->bAngemeldet, fall.angemeldet);
            EXPECT_EQ(tdm->FDatenAusCloudThread != nullptr, fall.angemeldet); // the synchronisation
            if (fall.angemeldet) {
                EXPECT_EQ(tdm->AktuelleLPE, 102);
                EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join("; ").toStdString();
                continue;
            }
            EXPECT_EQ(dialogs->messages, QStringList{"Die eingegebenen Daten sind nicht korrekt!"});
            EXPECT_EQ(tdm->AngemeldeterUserID, 0);
            EXPECT_FALSE(tdm->InternalLeseBool("User_Anmeldung_OK", true));
            if (perLink) {
                EXPECT_EQ(w->AktuellerBereich(), 3);
                EXPECT_EQ(w->findChild<QLabel*>("Label_TopInfo")->text(), "Benutzerdaten bitte angeben...");
            }
            // Nothing stored is lost: the stored login, the cached logins and the device's users stay.
            EXPECT_EQ(tdm->InternalLeseTXT("User_Kurz", ""), "demo");
            EXPECT_EQ(cachedLogins(), 2);
            EXPECT_EQ(scalarUi("select count(*) from Moravel_User where Mandant_ID = 1 and FlagGeloescht = 0"), "3");
            // And nothing starts later.
            w->StarteUpdatePruefung(false);
            EXPECT_EQ(tdm->FDatenAusCloudThread, nullptr);
        }
    }
}

// The start with the stored login stays as quick as it was, deciding by the device's users: the
// first synchronisation after it finds the user removed and ends the session.
TEST_F(LoginWindowTest, AStartWithTheStoredLoginOfARemovedUserIsEndedByItsFirstSynchronisation)
{
    makeWindow();
    loginByButton("anna", "anna");
    ASSERT_TRUE(window->bAngemeldet);
    closeWindow();
    endThreads();
    remote->adminSql("update Moravel_User set FlagGeloescht = 1 where USR_Kurz = 'anna'");

    auto* w = makeWindow();
    ASSERT_TRUE(w->bAngemeldet);
    ASSERT_TRUE(tdm->FDatenAusCloudThread);
    ASSERT_TRUE(runUntil([&] { return !w->bAngemeldet; }));
    EXPECT_EQ(dialogs->messages, QStringList{TWindowsForm::UserEntferntText("anna")});
    EXPECT_EQ(w->AktuellerBereich(), 3);
    EXPECT_EQ(w->findChild<QLabel*>("Label_TopInfo")->text(), "Benutzerdaten bitte angeben...");
    EXPECT_EQ(tdm->FDatenAusCloudThread, nullptr);
    EXPECT_EQ(tdm->AngemeldeterUserID, 0);
    // The stored login stays as it was, and the next start refuses it.
    EXPECT_EQ(cachedLogins(), 1);
    closeWindow();
    endThreads();
    EXPECT_FALSE(makeWindow()->bAngemeldet);
    EXPECT_EQ(tdm->FDatenAusCloudThread, nullptr);
}

// A synchronisation that brings the logged-in user flagged by the server ends the session; what
// the user saved before stays on the device and goes up. The first synchronisation has gone
// through, so the flag is the server's word, not a mark of a resynchronisation; the run's
// download fails after the users came, so no purge removes the flagged row before it is judged.
TEST_F(LoginWindowTest, ASessionWhoseUserASynchronisationRemovesEndsAndItsEntriesStayAndGoUp)
{
    auto* w = makeWindow();
    w->VerarbeiteStartLink(annaLink());
    ASSERT_TRUE(w->bAngemeldet);
    ASSERT_EQ(tdm->AktuelleLPE, 102);
    ASSERT_TRUE(runUntil([&] { return scalarUi("select LastSyncDate from MandantenLogIn where UserKurz = 'anna'") > "2001"; }));
    ASSERT_TRUE(w->bAngemeldet);
    endThreads();
    const int eintrag = tdm->ZER_Neu(Clock::now());
    tdm->ZER_speichernBez(eintrag, QStringLiteral("Dach decken"));
    tdm->ZER_speichernKA(eintrag, QStringLiteral("100"));
    tdm->ZER_speichernIstKomplett(eintrag, true);
    ASSERT_EQ(scalarUi(QString("select ZER_ZKA || komplett || gesperrt || Owner from Z_ERFASSUNG where MobileID = %1").arg(eintrag)),
              "100001");
    remote->adminSql("update Moravel_User set FlagGeloescht = 1 where USR_Kurz = 'anna'");
    remote->admin("fault", {{"match", "from m_material "}, {"action", "fail"}});

    w->StarteUpdatePruefung(false);
    ASSERT_TRUE(runUntil([&] { return !w->bAngemeldet; }));
    EXPECT_EQ(dialogs->messages, QStringList{TWindowsForm::UserEntferntText("anna")});
    EXPECT_EQ(w->AktuellerBereich(), 3);
    EXPECT_EQ(tdm->FDatenAusCloudThread, nullptr);
    EXPECT_EQ(scalarUi("select FlagGeloescht from Moravel_User where USR_Kurz = 'anna'"), "1"); // as the server sent it
    EXPECT_EQ(scalarUi(QString("select ZER_Bezeichnung || ' ' || CloudStatus from Z_ERFASSUNG where MobileID = %1").arg(eintrag)),
              "Dach decken 1");
    const auto oben = remote->adminSql(QString("select ZER_LPE from Z_ERFASSUNG where MobileID = %1").arg(eintrag).toStdString());
    ASSERT_EQ(oben["rows"].size(), 1u) << oben.dump();
    EXPECT_EQ(oben["rows"][0][0].get<int>(), 102);
}

// A full resynchronisation that does not complete ends no session and refuses no stored login: its
// marks on the users are the device's own clean-up, not the server's word. For each way it stops
// (its download fails, an edit stops it and is then saved, the client ends in its middle), the
// session goes on, the stored login and a start link log in again, the stored login works
// offline, and the next run completes the resynchronisation with the session on.
TEST_F(LoginWindowTest, AFullResynchronisationThatDoesNotCompleteEndsNoSessionAndTheNextRunCompletesIt)
{
    makeWindow();
    loginByButton("anna", "anna");
    ASSERT_TRUE(window->bAngemeldet);
    closeWindow();
    endThreads();
    const IniFile normal = *InstallSettings::snapshot();
    const auto markiert = [&] { return scalarUi("select count(*) from Moravel_User where Mandant_ID = 1 and FlagGeloescht = 1").toInt(); };
    const auto vollstaendig = [&] {
        return markiert() == 0 && scalarUi("select INTVALUE from INTERNAL where KEYVALUE = 'BinAmSynchen'") == "0"
            && scalarUi("select LastSyncDate from MandantenLogIn where UserKurz = 'anna'") > "2001";
    };
    const auto gedroppt = [&] {
        for (const auto& e : remote->journal())
            if (e.value("note", std::string()) == "dropped before")
                return true;
        return false;
    };
    enum class Wie { DownloadScheitert, BearbeitenUndSpeichern, ProgrammEndet };
    for (const Wie wie : {Wie::DownloadScheitert, Wie::BearbeitenUndSpeichern, Wie::ProgrammEndet}) {
        SCOPED_TRACE(wie == Wie::DownloadScheitert ? "download fails" : wie == Wie::BearbeitenUndSpeichern ? "edit, then save" : "client ends");
        // A device whose next run is a full resynchronisation.
        execUi("delete from SyncFortschritt");
        execUi("update MandantenLogIn set LastSyncDate = '', SyncTimeStamp = ''");
        execUi("update Moravel_User set FlagGeloescht = 0");
        execUi("update INTERNAL set INTVALUE = 0 where KEYVALUE = 'BinAmSynchen'");
        TDatenAusCloudThread::WartezeitenZuruecksetzen();
        remote->admin("journal/clear");
        dialogs->messages.clear();
        if (wie == Wie::DownloadScheitert)
            remote->admin("fault", {{"match", "select top (2000) * from z_erfassung"}, {"action", "drop"}});
        // Once the run has marked the users (in its report at the start of the download at the
        // latest), an edit stops it, or the client's end does.
        int eintrag = 0;
        QTimer anhalten;
        QObject::connect(&anhalten, &QTimer::timeout, [&] {
            if (!window || !tdm->FDatenAusCloudThread || markiert() == 0)
                return;
            anhalten.stop();
            if (wie == Wie::BearbeitenUndSpeichern) {
                // A new entry from the day overview's "Neu" row, locked for editing.
                RowListView& liste = *window->FrameTagInfo->ListView_Uebersicht;
                for (int i = 0; i < liste.count(); ++i)
                    if (liste.item(i).partText("ItemTyp") == "ZERNEU") {
                        // The click builds the list again, with a "Neu" row of its own after the new entry.
                        window->FrameTagInfo->ListView_UebersichtItemClick(i);
                        break;
                    }
                eintrag = window->ZerEditor->FEditZER_MobileID;
            } else {
                window->BeendeCloudThread();
            }
        });
        if (wie != Wie::DownloadScheitert)
            anhalten.start(0);
        auto* w = makeWindow();
        ASSERT_TRUE(w->bAngemeldet);
        if (wie == Wie::DownloadScheitert) {
            ASSERT_TRUE(runUntil([&] { return gedroppt() && !w->Image_Synch->isVisible(); }));
        } else {
            // The stopped run ends; a report it was sending meanwhile still reaches the window.
            ASSERT_TRUE(runUntil([&] { return !anhalten.isActive() && TDatenAusCloudThread::LaufendeThreads() == 0; }));
        }
        if (wie == Wie::BearbeitenUndSpeichern) {
            ASSERT_NE(eintrag, 0);
            tdm->ZER_speichernKA(eintrag, QStringLiteral("100"));
            w->ZerEditor->LadeZERInEingabe(RecordKey(eintrag));
            w->ZerEditor->Button_FertigClick(); // saved: the window asks whether the user is still there
            EXPECT_EQ(scalarUi(QString("select komplett || gesperrt || Owner from Z_ERFASSUNG where MobileID = %1").arg(eintrag)), "001");
        }
        EXPECT_TRUE(w->bAngemeldet);
        EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join("; ").toStdString();
        closeWindow();
        endThreads();
        ASSERT_GT(markiert(), 0); // the run left its marks

        // The stored login works offline.
        IniFile offline = normal;
        offline.setValue("Remote", "Host", "127.0.0.1:1");
        InstallSettings::setForTesting(offline);
        tdm->RemoteDatabase1.disconnect();
        EXPECT_TRUE(makeWindow()->bAngemeldet);
        closeWindow();
        endThreads();
        InstallSettings::setForTesting(normal);
        tdm->RemoteDatabase1.disconnect();

        // The stored login, and a start link of it, log in while the server answers; the next run
        // completes the resynchronisation, and the session stays.
        TDatenAusCloudThread::WartezeitenZuruecksetzen();
        w = makeWindow();
        EXPECT_TRUE(w->bAngemeldet);
        w->VerarbeiteStartLink(annaLink());
        EXPECT_TRUE(w->bAngemeldet);
        ASSERT_TRUE(runUntil(vollstaendig));
        EXPECT_TRUE(w->bAngemeldet);
        EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join("; ").toStdString();
        EXPECT_EQ(scalarUi("select count(*) from Moravel_User where Mandant_ID = 1"), "3");
        if (wie == Wie::BearbeitenUndSpeichern) {
            EXPECT_TRUE(runUntil([&] {
                return remote->adminSql(QString("select count(*) from Z_ERFASSUNG where MobileID = %1").arg(eintrag).toStdString())
                           ["rows"][0][0].get<int>() == 1;
            }));
        }
        closeWindow();
        endThreads();
    }
}

// The key check at login whose statement the server fails names the server, as the other login
// steps do, instead of blaming the user's data; nobody is logged in and the stored keys stay.
TEST_F(LoginWindowTest, AKeyCheckTheServerFailsAtLoginIsNamedAsTheServers)
{
    auto* w = makeWindow();
    loginByButton("demo", "test");
    ASSERT_TRUE(w->bAngemeldet);
    endThreads();
    execUi("update MandantenLogIn set Crypto1 = 7, Crypto2 = 11, Crypto3 = 13");
    dialogs->messages.clear();
    // The server fails every look at the keys: the check of the stored login (which then cannot
    // judge, so the device decides) and the key check after it.
    for (int i = 0; i < 2; ++i)
        remote->admin("fault", {{"match", "mandant_cryptocheck from mandant"}, {"status", 500}, {"message", "Datenbank nicht verfügbar"}});
    loginByButton("demo", "test");
    EXPECT_EQ(dialogs->messages, QStringList{"Der Server hat die Anmeldung nicht prüfen können: Datenbank nicht verfügbar"});
    EXPECT_FALSE(w->bAngemeldet);
    EXPECT_EQ(tdm->FDatenAusCloudThread, nullptr);
    EXPECT_EQ(scalarUi("select Crypto1 || ',' || Crypto2 || ',' || Crypto3 from MandantenLogIn"), "7,11,13");
    // Once the server answers the keys are checked and stored.
    loginByButton("demo", "test");
    EXPECT_TRUE(w->bAngemeldet);
    EXPECT_EQ(scalarUi("select Crypto1 || ',' || Crypto2 || ',' || Crypto3 from MandantenLogIn"), "0,0,0");
}

TEST_F(LoginWindowTest, AStartLinkOfAnotherTenantWhoseStoredLoginFailsLogsOutAndStartsNothing)
{
    auto* w = makeWindow();
    w->VerarbeiteStartLink(demoStartLink());
    ASSERT_TRUE(w->bAngemeldet);
    EXPECT_EQ(tdm->AngemeldeterUserID, 1);
    // A stored login of a second tenant whose password the server has changed since.
    tdm->LoginDatenSpeichern(5000, "geheimfirm", "eva", "pass", "Schlüssel GmbH", "Eva Roth", 2);
    execUi("insert into Moravel_User (Mandant_ID, USR_UserID, USR_UserName, USR_Kurz, USR_UserPW, USR_BER_ID, "
           "USR_UserBO, FlagGeloescht) values (2, 20, 'Eva Roth', 'eva', '"
           + *PasswordProtection::forCurrentUser().protect("neu") + "', 5, 220, 0)");
    w->BeendeCloudThread();
    w->VerarbeiteStartLink(startLink(TWindowsForm::StartLinkTag() + "|15000|2geheimfirm|3eva|4pass|50|60|70"));
    EXPECT_FALSE(w->bAngemeldet);
    EXPECT_EQ(w->AktuellerBereich(), 3);
    EXPECT_EQ(w->findChild<QLabel*>("Label_TopInfo")->text(), "Benutzerdaten bitte angeben...");
    EXPECT_EQ(tdm->FDatenAusCloudThread, nullptr);
    EXPECT_EQ(tdm->AngemeldeterUserID, 0);
    // Nothing starts later either.
    w->StarteUpdatePruefung(false);
    EXPECT_EQ(tdm->FDatenAusCloudThread, nullptr);
}

TEST_F(LoginWindowTest, AServerThatNeverAnswersLeavesTheWindowPaintingAndClosable)
{
    SilentListener silent;
    IniFile ini = *InstallSettings::snapshot();
    ini.setValue("Remote", "Host", silent.host());
    ini.setValue("Remote", "ConnectTimeoutMs", "30000"); // far longer than the test may wait
    InstallSettings::setForTesting(ini);
    auto* w = makeWindow();
    edit("Edit_FirmaPin")->setText("4711");
    edit("Edit_FirmaKennwort")->setText("demomandat");
    edit("Edit_userKurz")->setText("demo");
    edit("Edit_userKennwort")->setText("test");

    // A timer of the window's thread that sees the connection the server took and never answers:
    // it can only run while the login waits if the window goes on handling its events.
    bool imLogin = false;
    int tickWaehrendWarten = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!imLogin || silent.accepted() == 0 || tickWaehrendWarten++ > 0)
            return;
        w->update();
        w->close();
    });
    timer.start(5);
    imLogin = true;
    w->btn_EinloggenClick();
    imLogin = false;
    timer.stop();
    EXPECT_GT(tickWaehrendWarten, 0);
    EXPECT_EQ(silent.accepted(), 1);
    // The close gave the attempt up: nobody logged in, nothing stored, no message after closing.
    ASSERT_TRUE(tdm->LoginServerNichtErreicht());
    EXPECT_TRUE(tdm->LoginServerNichtErreicht()->message().startsWith("Die Anfrage wurde abgebrochen"))
        << tdm->LoginServerNichtErreicht()->message().toStdString();
    EXPECT_FALSE(w->bAngemeldet);
    EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join("; ").toStdString();
    EXPECT_EQ(cachedLogins(), 0);
    // The close that waited for the login now happens.
    ASSERT_TRUE(window);
    EXPECT_TRUE(w->isVisible());
    QApplication::processEvents();
    EXPECT_TRUE(!window || !window->isVisible());
}

TEST_F(LoginWindowTest, TestDataButtonFillsTheLoginAndDeleteRemovesAStoredOne)
{
    auto* w = makeWindow();
    dialogs->scriptAnswer(true);
    w->findChild<QPushButton*>("btn_Testdaten")->click();
    EXPECT_EQ(dialogs->questions.last(), "Testdaten Eintragen?");
    EXPECT_EQ(edit("Edit_FirmaPin")->text(), "4711");
    EXPECT_EQ(edit("Edit_userKurz")->text(), "demo");
    EXPECT_EQ(edit("Edit_Crypto2")->text(), "0");
    EXPECT_FALSE(w->bAngemeldet); // filling in does not log in
    w->btn_EinloggenClick();
    EXPECT_TRUE(w->bAngemeldet);
    EXPECT_EQ(cachedLogins(), 1);

    dialogs->scriptAnswer(false);
    w->Button_LoginDeleteClick();
    EXPECT_EQ(cachedLogins(), 1);
    dialogs->scriptAnswer(true);
    w->Button_LoginDeleteClick();
    EXPECT_EQ(cachedLogins(), 0);
}

TEST_F(LoginWindowTest, EachLoginFirstDisconnectsTheRemoteDatabase)
{
    auto* w = makeWindow();
    ASSERT_TRUE(tdm->ConnectRemoteDB());
    ASSERT_TRUE(tdm->RemoteDatabase1.isConnected());
    // Even a login that stops at the empty fields leaves no session of the previous tenant open.
    w->findChild<QPushButton*>("btn_Einloggen")->click();
    EXPECT_EQ(dialogs->messages.value(0), "Bitte alle Felder ausfüllen");
    EXPECT_FALSE(tdm->RemoteDatabase1.isConnected());

    ASSERT_TRUE(tdm->ConnectRemoteDB());
    w->TrenneRemoteDatenbank();
    EXPECT_FALSE(tdm->RemoteDatabase1.isConnected());
}

// Another user's login leaves nothing of the previous user's records in the editors: they show
// what the next start with that user's stored login shows.
// Another user's login, by the button or by a start link whose login the device stores for the
// same tenant, leaves nothing of the previous user's records in the editors. A start link of the
// user already logged in keeps what the editors show.
TEST_F(LoginWindowTest, AnotherUsersLoginLeavesNoRecordOfThePreviousUserInTheEditors)
{
    auto* w = makeWindow();
    loginByButton("anna", "anna"); // stored, for the start link below
    endThreads();
    // The row of that record and kind (an entry and an attendance made in the same millisecond
    // share their MobileID).
    auto klick = [&](int satz, const char* typ) {
        RowListView* liste = w->FrameTagInfo->ListView_Uebersicht;
        for (int i = 0; i < liste->count(); ++i)
            if (!liste->item(i).isHeader() && liste->item(i).tag == satz && liste->item(i).partText("ItemTyp") == typ)
                UiDriver::click(liste->viewport(), liste->rowRect(i).center());
        QApplication::processEvents();
    };
    const struct {
        const char* name;
        std::function<void()> anmelden;
        int person;
    } faelle[] = {
        {"login button", [&] { loginByButton("anna", "anna"); }, 102},
        {"start link of a stored login", [&] { w->VerarbeiteStartLink(annaLink()); }, 102},
        {"start link of the same user", [&] { w->VerarbeiteStartLink(demoStartLink()); }, 101},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.name);
        w->VerarbeiteStartLink(demoStartLink());
        ASSERT_TRUE(w->bAngemeldet);
        endThreads();
        const int arbeit = tdm->ZER_Neu(Clock::now());
        tdm->ZER_speichernBez(arbeit, QStringLiteral("Dach decken"));
        const int anwesend = tdm->ZPZ_Neu(Clock::now(), tdm->AktuelleLPE);
        w->ZeigeTagesUebersicht(true, true);
        klick(anwesend, "ZPZ");
        klick(arbeit, "ZER");
        const QStringList vorher = editorsShow(*w);
        ASSERT_TRUE(vorher.contains(QStringLiteral("ZPZ %1").arg(anwesend))) << vorher.join("; ").toStdString();
        ASSERT_TRUE(vorher.contains(QStringLiteral("ZER %1").arg(arbeit))) << vorher.join("; ").toStdString();
        ASSERT_TRUE(vorher.contains("Edit_Bezeichnung: Dach decken")) << vorher.join("; ").toStdString();
        dialogs->messages.clear();

        fall.anmelden();
        ASSERT_TRUE(w->bAngemeldet);
        ASSERT_EQ(tdm->AktuelleLPE, fall.person);
        EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join("; ").toStdString();
        endThreads();
        const QStringList nachAnmeldung = editorsShow(*w);
        if (fall.person == 101) {
            EXPECT_EQ(nachAnmeldung, vorher);
            continue;
        }
        EXPECT_FALSE(w->ZerEditor->isEnabled());
        closeWindow();
        EXPECT_EQ(nachAnmeldung, editorsShow(*makeWindow())) << "what a fresh start shows";
        EXPECT_EQ(tdm->AktuelleLPE, 102);
        endThreads();
        w = window;
    }
}

// A login empties the active team; when the file refuses that, the login says so and goes on.
TEST_F(LoginWindowTest, ALoginWhoseActiveTeamCannotBeEmptiedSaysSo)
{
    auto* w = makeWindow();
    execUi("insert into Moravel_TeamAktiveLPE (Mandant_ID, MVA_LPE_ID) values (1, 102)");
    execUi("create trigger nein before delete on Moravel_TeamAktiveLPE begin select raise(abort, 'gesperrt'); end");
    loginByButton("demo", "test");
    QApplication::processEvents();
    execUi("drop trigger nein");
    EXPECT_TRUE(w->bAngemeldet);
    ASSERT_EQ(dialogs->messages.size(), 1) << dialogs->messages.join("; ").toStdString();
    EXPECT_EQ(dialogs->messages.first(), "Das Team konnte nicht geändert werden: gesperrt");
}

// "Neu laden" before a login has nothing to reload and no synchronisation to run: it says so.
TEST_F(LoginWindowTest, ReloadBeforeALoginSaysWhyNothingIsReloaded)
{
    auto* w = makeWindow();
    auto* neuLaden = w->findChild<QPushButton*>("Button_NeuLaden");
    neuLaden->click();
    EXPECT_EQ(dialogs->messages,
              QStringList{"Bitte zuerst anmelden: Die Daten einer Firma werden erst nach der Anmeldung neu geladen."});
    EXPECT_FALSE(tdm->InternalLeseBool("StarteSyncSofort", false));

    w->VerarbeiteStartLink(demoStartLink());
    ASSERT_TRUE(w->bAngemeldet);
    dialogs->messages.clear();
    neuLaden->click();
    EXPECT_EQ(dialogs->messages, QStringList{"Es werden jetzt alle Daten neu geladen."});
    EXPECT_TRUE(tdm->InternalLeseBool("StarteSyncSofort", false));
}

// "Login löschen" for a PIN and user without a stored login asks nothing and says so.
TEST_F(LoginWindowTest, DeletingALoginThatIsNotStoredSaysSo)
{
    auto* w = makeWindow();
    edit("Edit_FirmaPin")->setText("4711");
    edit("Edit_userKurz")->setText("demo");
    w->findChild<QPushButton*>("Button_LoginDelete")->click();
    EXPECT_TRUE(dialogs->questions.isEmpty());
    EXPECT_EQ(dialogs->messages, QStringList{"Für diese Firmen-PIN und diesen Benutzer ist kein Login gespeichert."});
}
