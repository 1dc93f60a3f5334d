// The window's synchronisation control: which thread runs after each status report, the
// indicator and progress label, and the hidden analysis trigger.

#include "StartLink.h"

#include "support/ClosedPort.h"
#include "support/LocalStoreFixture.h"
#include "support/LoopbackFtp.h"
#include "support/RemoteServiceFixture.h"
#include "support/SmallDisk.h"
#include "support/TestTls.h"

#include "desktop/TWindowsForm.h"
#include "platform/core/InstallSettings.h"
#include "platform/net/CurlLibrary.h"
#include "sync/TDatenAusCloudThread.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <functional>

namespace {

class SyncControlTest : public LocalStoreFixture {
protected:
    void SetUp() override
    {
        LocalStoreFixture::SetUp();
        // No server: every thread started here waits for the network until it is told to end.
        IniFile ini;
        ini.setValue("Remote", "Host", "127.0.0.1:1");
        InstallSettings::setForTesting(ini);
        TDatenAusCloudThread::setWarteSchritteForTesting(1);
        openModules();
        ASSERT_TRUE(sqlite->isReady());
        window = new TWindowsForm();
        window->show();
        QApplication::processEvents();
        window->bAngemeldet = true;
    }
    void TearDown() override
    {
        if (window) {
            window->close();
            QApplication::processEvents();
        }
        // The window never waits for its threads; the test does, as the program's exit does: every
        // thread still running (the analysis upload is not stopped by closing) is told to end, and
        // ends before the store and the file it uses go.
        TDatenAusCloudThread::BeendeAlleThreads();
        EXPECT_TRUE(TDatenAusCloudThread::WarteAufAlleThreads(10000));
        LocalStoreFixture::TearDown();
        InstallSettings::setForTesting(IniFile());
    }
    std::shared_ptr<SyncThreadState> current() const { return tdm->FDatenAusCloudThread; }
    bool indicator() const { return window->Image_Synch->isVisibleTo(window); }

    QPointer<TWindowsForm> window;
};

}

TEST_F(SyncControlTest, EveryStatusLeadsToTheRightThreadAndIndicator)
{
    window->StarteUpdatePruefung(true);
    auto check = current();
    ASSERT_TRUE(check);
    EXPECT_FALSE(indicator());

    // Work found: the check thread is stopped and a sync thread follows, with the indicator.
    window->SyncEreignis(TSyncStatus::SyncUpdatesVorhanden, 0);
    auto sync = current();
    ASSERT_TRUE(sync);
    EXPECT_NE(sync, check);
    EXPECT_TRUE(check->Terminated());
    EXPECT_TRUE(indicator());

    // Restart: a new sync thread.
    window->SyncEreignis(TSyncStatus::SyncRestart, 0);
    auto sync2 = current();
    EXPECT_NE(sync2, sync);
    EXPECT_TRUE(sync->Terminated());
    EXPECT_TRUE(indicator());

    // Progress shows the remaining rows while above 0.
    window->SyncEreignis(TSyncStatus::SyncFortschritt, 1234);
    EXPECT_TRUE(window->Label_SyncFortschritt->isVisibleTo(window));
    EXPECT_EQ(window->Label_SyncFortschritt->text(), "1234");
    window->SyncEreignis(TSyncStatus::SyncFortschritt, 0);
    EXPECT_FALSE(window->Label_SyncFortschritt->isVisibleTo(window));

    // Settings from the server: planner button and server hint.
    tdm->InternalSchreibeBool("PlanungAktiv", false);
    tdm->InternalSchreibeINT("ServerVersion", 20);
    window->SyncEreignis(TSyncStatus::SyncEinstellungen, 0);
    EXPECT_FALSE(window->Button_Planner->isVisibleTo(window));
    EXPECT_TRUE(window->LabelInfoServerupdate->isVisibleTo(window));
    tdm->InternalSchreibeINT("ServerVersion", 25);
    window->SyncEreignis(TSyncStatus::SyncEinstellungen, 0);
    EXPECT_FALSE(window->LabelInfoServerupdate->isVisibleTo(window));
    EXPECT_EQ(window->Button1->text(), "Benutzerdaten");

    // Records and planning changed: the thread runs on.
    window->SyncEreignis(TSyncStatus::SyncZeiten, 0);
    window->SyncEreignis(TSyncStatus::SyncPlanung, 0);
    window->SyncEreignis(TSyncStatus::SyncTeamAenderung, 0);
    EXPECT_EQ(current(), sync2);
    EXPECT_FALSE(sync2->Terminated());

    // Done: indicator off, a check thread again.
    window->SyncEreignis(TSyncStatus::SyncUpdateFertig, 0);
    auto check2 = current();
    ASSERT_TRUE(check2);
    EXPECT_NE(check2, sync2);
    EXPECT_TRUE(sync2->Terminated());
    EXPECT_FALSE(indicator());

    // Wrong keys: no thread any more, one message.
    window->SyncEreignis(TSyncStatus::SyncCryptoError, 0);
    EXPECT_FALSE(current());
    EXPECT_TRUE(check2->Terminated());
    EXPECT_FALSE(indicator());
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_EQ(dialogs->messages.front(), QStringLiteral("Bitte überprüfen sie die Benutzerdaten.\nDas Synchronisieren ist nicht möglich."));
}

TEST_F(SyncControlTest, NothingStartsWhileEditingOrLoggedOut)
{
    window->StarteUpdatePruefung(true);
    window->SyncEreignis(TSyncStatus::SyncUpdatesVorhanden, 0);
    auto sync = current();
    // An entry is open in the editor when the run ends: the thread stops, no check follows.
    window->Button_Fertig->setText("Speichern");
    window->ZeigeBereich(2, true);
    window->Button_Fertig->show();
    ASSERT_TRUE(window->BearbeitetEintrag());
    window->SyncEreignis(TSyncStatus::SyncUpdateFertig, 0);
    EXPECT_FALSE(current());
    EXPECT_TRUE(sync->Terminated());
    EXPECT_FALSE(indicator());
    window->StarteUpdatePruefung(false);
    EXPECT_FALSE(current());
    window->StarteUpdatePruefung(true); // the save itself forces the start
    EXPECT_TRUE(current());

    window->bAngemeldet = false;
    window->BeendeCloudThread();
    window->StarteUpdatePruefung(true);
    window->StarteSynchronisation();
    EXPECT_FALSE(current());
}

TEST_F(SyncControlTest, ClosingWithARunningThreadIsClean)
{
    window->StarteUpdatePruefung(true);
    auto check = current();
    ASSERT_TRUE(check);
    window->close();
    QApplication::processEvents();
    EXPECT_TRUE(check->Terminated());
    EXPECT_FALSE(tdm->FDatenAusCloudThread);
}

TEST_F(SyncControlTest, ThreeClicksOnTheVersionLabelOfferTheAnalysisCopy)
{
    Clock::setInstance(new FixedClock(QDateTime(QDate(2026, 3, 10), QTime(10, 0, 0))));
    tdm->Arbeitsdatum = Clock::today();
    auto* clock = new FixedClock(QDateTime(QDate(2026, 3, 10), QTime(10, 0, 0)));
    Clock::setInstance(clock);
    dialogs->scriptAnswer(true);
    window->LabelVersionClick();
    clock->advanceMSecs(2000);
    window->LabelVersionClick();
    EXPECT_TRUE(dialogs->questions.isEmpty());
    clock->advanceMSecs(2000);
    window->LabelVersionClick(); // third within 5 s
    ASSERT_EQ(dialogs->questions.size(), 1);
    EXPECT_EQ(dialogs->questions.front(), "Analysedaten hochladen?");
    EXPECT_FALSE(tdm->InternalLeseTXT("TagesDumpDatum", QString()).isEmpty());
    // The copy went to an upload thread of its own, which sends it and deletes it.
    EXPECT_TRUE(tdm->FFTPUploadThread);

    window->LabelVersionClick(); // the fourth does not ask again
    EXPECT_EQ(dialogs->questions.size(), 1);
    clock->advanceMSecs(6000);  // a new count
    window->LabelVersionClick();
    window->LabelVersionClick();
    EXPECT_EQ(dialogs->questions.size(), 1);
}

// Without libcurl nothing is synchronised: the window says so once in a message and keeps it in the
// top bar, which every start of a check puts back (a login writes its tenant there).
TEST_F(SyncControlTest, WithoutLibcurlTheWindowSaysThatNothingIsSynchronised)
{
    const QString fehlt = "libcurl konnte nicht geladen werden, es ist keine Übertragung möglich";
    dialogs->messages.clear();
    CurlLibrary::failForTesting("libcurl.so.4: cannot open shared object file");
    scheduler->runPending();
    EXPECT_EQ(window->Label_TopInfo->text(), "Keine Synchronisation: " + fehlt + ".");
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_TRUE(dialogs->messages.front().startsWith("Keine Synchronisation: " + fehlt + ". Ihre Einträge bleiben")) << dialogs->messages.front().toStdString();
    window->Label_TopInfo->setText("Demo GmbH   -   demo");
    window->StarteUpdatePruefung(true);
    EXPECT_EQ(window->Label_TopInfo->text(), "Keine Synchronisation: " + fehlt + ".");
    // Said once: a second report (another thread that found it) adds no message.
    window->ZeigeKeineUebertragung(fehlt);
    EXPECT_EQ(dialogs->messages.size(), 1);
    CurlLibrary::failForTesting(QString());
}

// The analysis upload against an FTP server that refuses the login and one that is down: the top
// bar and a message say that it failed and why, in German, nothing says "fertig", the copy is gone
// and the local file is where it was.
TEST_F(SyncControlTest, AFailedAnalysisUploadSaysSoAndWhyAndNeverFertig)
{
    QString why;
    LoopbackFtp* ftp = LoopbackFtp::sharedTls(&why);
    MORAVEL_SKIP_WITHOUT(ftp, why);
    auto* clock = new FixedClock(QDateTime(QDate(2026, 3, 10), QTime(10, 0, 0)));
    Clock::setInstance(clock);
    tdm->Arbeitsdatum = Clock::today();
    struct Case {
        const char* what;
        bool down;
        const char* reason;
    };
    for (const Case& c : {Case{"login refused", false, "Der Server hat die Anmeldung abgelehnt"},
                          Case{"server down", true, "Die Verbindung wurde vom Server abgelehnt"}}) {
        SCOPED_TRACE(c.what);
        IniFile ini;
        ini.setValue("Remote", "Host", "127.0.0.1:1");
        ini.setValue("FTP", "Host", QStringLiteral("127.0.0.1:%1").arg(c.down ? closedLoopbackPort() : ftp->port()));
        ini.setValue("FTP", "User", ftp->user());
        ini.setValue("FTP", "Password", c.down ? ftp->password() : QStringLiteral("wrong@moravel.test"));
        InstallSettings::setForTesting(ini);
        TestTls::trustSharedCa();
        window->Label_TopInfo->clear();
        dialogs->messages.clear();
        dialogs->scriptAnswer(true);
        clock->advanceMSecs(6000); // a new count of clicks
        for (int i = 0; i < 3; ++i)
            window->LabelVersionClick();
        ASSERT_TRUE(runEventsUntil([&] { return window->Label_TopInfo->text().startsWith("Upload fehlgeschlagen"); }, 30000, 20));
        const QString top = window->Label_TopInfo->text();
        EXPECT_TRUE(top.contains(QString::fromUtf8(c.reason))) << top.toStdString();
        EXPECT_FALSE(top.contains("fertig", Qt::CaseInsensitive)) << top.toStdString();
        ASSERT_EQ(dialogs->messages.size(), 1);
        const QString said = dialogs->messages.front();
        EXPECT_TRUE(said.startsWith("Die Analysedaten konnten nicht hochgeladen werden: ")) << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromUtf8(c.reason))) << said.toStdString();
        EXPECT_TRUE(said.contains("unverändert")) << said.toStdString();
        EXPECT_FALSE(said.contains("fertig", Qt::CaseInsensitive));
        // The copy went, the user's file stayed.
        EXPECT_TRUE(QDir(programDir + "/DB").entryList({"dump_*"}, QDir::Files).isEmpty());
        EXPECT_TRUE(QFile::exists(dbPath()));
    }
}

namespace {

// The demo user signed in on a device whose local file lies on a small file system, against the
// reference service: the first synchronisation of the demo tenant as the window runs it.
class SyncFullDiskTest : public LocalStoreFixture {
protected:
    void SetUp() override
    {
        LocalStoreFixture::SetUp();
        disk = std::make_unique<SmallDisk>(programDir + "/DB", 8);
        if (!disk->available())
            GTEST_SKIP() << disk->reason().toStdString();
        remote = std::make_unique<RemoteServiceFixture>();
        TDatenAusCloudThread::WartezeitenZuruecksetzen();
        openModules();
        window = new TWindowsForm();
        signInDemo(*window);
    }
    void TearDown() override
    {
        if (window) {
            window->close();
            QApplication::processEvents();
            delete window;
        }
        TDatenAusCloudThread::BeendeAlleThreads();
        EXPECT_TRUE(TDatenAusCloudThread::WarteAufAlleThreads(30000));
        if (tdm)
            tdm->RemoteDatabase1.disconnect();
        LocalStoreFixture::TearDown();
        remote.reset();
        TDatenAusCloudThread::WartezeitenZuruecksetzen();
        disk.reset();
    }
    // Lets the window and its threads work until `done` holds; false after two minutes.
    bool runUntil(const std::function<bool()>& done) { return runEventsUntil(done, 120000, 50); }
    QString topBar() const { return window->Label_TopInfo->text(); }
    bool indicator() const { return window->Image_Synch->isVisibleTo(window); }

    std::unique_ptr<SmallDisk> disk;
    std::unique_ptr<RemoteServiceFixture> remote;
    QPointer<TWindowsForm> window;
};

}

// The first synchronisation runs out of space: the top bar says so while the download waits, and
// the tenant and user come back once there is room again and the download has gone through.
TEST_F(SyncFullDiskTest, TheTopBarSaysTheDiskIsFullWhileTheDownloadWaitsAndForgetsItOnceItWent)
{
    const QString tenantAndUser = topBar();
    ASSERT_FALSE(tenantAndUser.isEmpty());
    auto* clock = new FixedClock(QDateTime::currentDateTime());
    Clock::setInstance(clock);
    disk->fill();
    window->StarteSynchronisation();
    ASSERT_TRUE(runUntil([&] { return topBar() == TWindowsForm::SpeicherVollSyncText(); })) << topBar().toStdString();
    // The run ends, the check thread follows; the notice stays while the download waits.
    ASSERT_TRUE(runUntil([&] { return !indicator(); }));
    EXPECT_EQ(topBar(), TWindowsForm::SpeicherVollSyncText());

    const QString stored = QStringLiteral("select count(*) from A_ADRESSEN where Mandant_ID = 1 and FlagGeloescht = 0");
    const int before = scalarUi(stored).toInt();

    // Room again: once the download's pause is over the check starts a run, the download goes
    // through and the top bar names the tenant and user again.
    disk->free();
    clock->advanceMSecs(61000);
    ASSERT_TRUE(runUntil([&] { return topBar() == tenantAndUser; })) << topBar().toStdString();
    ASSERT_TRUE(runUntil([&] { return !indicator(); }));
    EXPECT_GT(scalarUi(stored).toInt(), before);
    EXPECT_FALSE(TDatenAusCloudThread::SchrittWartet(1, TDatenAusCloudThread::SyncSchritt::Download));
}
