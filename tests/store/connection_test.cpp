/*
 * Tests the shared UI database connection. Each query taken from tdm raises a use count, and
 * freeing the last one schedules a close 100 ms later on the fixture's scheduler, which the tests
 * advance by hand. While queries are live, the attached sync-thread state shows the file as
 * locked, and a UI query waits while the thread marks the file in use. A lease shared with a clone
 * decides which side may open the file. The folder tests cover where the database file is placed.
 */
#include "support/LocalStoreFixture.h"

#include "platform/db/DbError.h"

#include <QFileInfo>
#include <chrono>
#include <thread>

namespace {

class ConnectionTest : public LocalStoreFixture {
protected:
    void SetUp() override
    {
        LocalStoreFixture::SetUp();
        // Setup stops early if opening failed, so the assertions below never run on a broken
        // store.
        openReadyModules();
        if (HasFatalFailure())
            return;
        conn = TMeineFDConnection::getInstance();
        ASSERT_NE(conn, nullptr);
        // Every test starts from a closed connection, so the first query is what opens it.
        ASSERT_FALSE(conn->isOpen());
    }
    TMeineFDConnection* conn = nullptr;
};

TEST_F(ConnectionTest, OneQueryClosesTheConnectionAbout100msAfterItIsFreed)
{
    auto thread = std::make_shared<SyncThreadState>();
    tdm->FDatenAusCloudThread = thread;
    {
        auto q = tdm->GetQueryInstance();
        // Taking a query counts it and marks the file as locked for the thread, before any SQL
        // runs.
        EXPECT_EQ(conn->CountConnections(), 1);
        EXPECT_TRUE(thread->bSQLiteGesperrt.load());
        q->setSql("select 1");
        q->open();
        EXPECT_TRUE(conn->isOpen());
    }
    EXPECT_EQ(conn->CountConnections(), 0);
    // Freeing the only query schedules exactly one close task instead of closing at once.
    EXPECT_EQ(scheduler->pendingCount(), 1);
    // After 99 ms nothing has fired; the 100th millisecond runs the close, which also clears the
    // lock flag and gives up the lease.
    scheduler->advance(99);
    EXPECT_TRUE(conn->isOpen());
    EXPECT_TRUE(thread->bSQLiteGesperrt.load());
    scheduler->advance(1);
    EXPECT_FALSE(conn->isOpen());
    EXPECT_FALSE(thread->bSQLiteGesperrt.load());
    EXPECT_FALSE(conn->lease()->isHeld());
}

TEST_F(ConnectionTest, AQueryMadeWithinTheDelayKeepsTheConnectionOpen)
{
    {
        auto q = tdm->GetQueryInstance();
        q->setSql("select 1");
        q->open();
    }
    scheduler->advance(50);
    auto second = tdm->GetQueryInstance();
    second->setSql("select 1");
    second->open();
    // The close task queued at 0 fires at 100, within this step, and leaves the connection open
    // because the second query is still live.
    scheduler->advance(60); // the first close request finds a live query and does nothing
    EXPECT_TRUE(conn->isOpen());
    // Freeing the second query queues a new task 100 ms later, at 210, which the next two steps
    // reach.
    second.reset();
    scheduler->advance(99);
    EXPECT_TRUE(conn->isOpen());
    scheduler->advance(1);
    EXPECT_FALSE(conn->isOpen());
}

TEST_F(ConnectionTest, CountBelowZeroIsStoredAsZeroAndClosedConnectionSchedulesNothing)
{
    // A negative count is clamped to 0, and on a closed connection that schedules nothing.
    conn->SetCountConnections(-3);
    EXPECT_EQ(conn->CountConnections(), 0);
    EXPECT_EQ(scheduler->pendingCount(), 0); // closed: no close task
    ASSERT_TRUE(tdm->SQLiteVerbinden(true));
    conn->SetCountConnections(-1);
    EXPECT_EQ(conn->CountConnections(), 0);
    // On an open connection the same clamp to 0 queues the usual close.
    EXPECT_EQ(scheduler->pendingCount(), 1);
    scheduler->advance(100);
    EXPECT_FALSE(conn->isOpen());
}

TEST_F(ConnectionTest, WithoutAThreadNoFlagIsTouched)
{
    auto q = tdm->GetQueryInstance();
    q->setSql("select 1");
    const auto t0 = std::chrono::steady_clock::now();
    q->open();
    // Without a thread state there is no flag to wait for, so opening takes well under a second.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1)); // no wait for a flag, even when loaded
}

TEST_F(ConnectionTest, UiQueryWaitsWhileTheThreadUsesTheFile)
{
    auto thread = std::make_shared<SyncThreadState>();
    tdm->FDatenAusCloudThread = thread;
    thread->bSQLiteInVerwendung = true;
    auto q = tdm->GetQueryInstance();
    q->setSql("select 1");
    // Timed from before the releaser starts: on a loaded machine this thread may lose the processor
    // for longer than the releaser sleeps, and the flag must still have been set when the wait began.
    const auto t0 = std::chrono::steady_clock::now();
    std::thread releaser([thread] {
        // After 80 ms the flag drops, and open must have waited for that.
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
        thread->bSQLiteInVerwendung = false;
    });
    q->open();
    const auto waited = std::chrono::steady_clock::now() - t0;
    releaser.join();
    EXPECT_GE(waited, std::chrono::milliseconds(75));
    EXPECT_LT(waited, std::chrono::seconds(10)); // it ends once the flag drops, even on a loaded machine
}

TEST_F(ConnectionTest, TheThreadsCloneGetsTheFileOnlyAfterTheDeferredClose)
{
    // The clone stands for the synchronisation thread: it shares the file's lease.
    DbConnectionOptions o = conn->options();
    // A short lease timeout makes the clone's open fail soon with DbError while the UI side holds
    // the lease.
    o.leaseTimeoutMs = 50;
    conn->setOptions(o);
    // The clone shares the file's lease with conn.
    auto clone = conn->clone();
    {
        auto q = tdm->GetQueryInstance();
        q->setSql("select 1");
        q->open();
    }
    EXPECT_THROW(clone->open(), DbError); // the UI connection still holds the lease
    // Only the deferred close releases the lease, after which the clone can open.
    scheduler->advance(100);
    EXPECT_NO_THROW(clone->open());
    EXPECT_FALSE(tdm->SQLiteVerbinden(true)); // now the UI side cannot have it
    clone->close();
    // Once the clone closes, the UI side gets the lease back.
    EXPECT_TRUE(tdm->SQLiteVerbinden(true));
}

TEST_F(ConnectionTest, SQLiteVerbindenChangesOnlyWhatDiffers)
{
    // Each call returns whether the connection is open afterwards, and repeating a request changes
    // nothing.
    EXPECT_FALSE(tdm->SQLiteVerbinden(false));
    EXPECT_TRUE(tdm->SQLiteVerbinden(true));
    EXPECT_TRUE(tdm->SQLiteVerbinden(true));
    EXPECT_FALSE(tdm->SQLiteVerbinden(false));
}

class FolderTest : public LocalStoreFixture {};

TEST_F(FolderTest, DbFolderBesideTheProgramWins)
{
    const QString appData = tmp.filePath("appdata");
    QDir().mkpath(appData);
    qputenv("APPDATA", appData.toUtf8());
    Tdm d;
    // A DB folder beside the program is used as it is, and nothing is created under APPDATA.
    EXPECT_EQ(d.GetDBFilePathAndName(), programDir + "/DB/Moravel.sqlite");
    EXPECT_FALSE(QFileInfo::exists(appData + "/Moravel"));
    qunsetenv("APPDATA");
}

TEST_F(FolderTest, WithoutItTheFoldersUnderAppDataAreMadeAndReused)
{
    // Removing that folder forces the lookup under APPDATA.
    QDir(programDir + "/DB").removeRecursively();
    const QString appData = tmp.filePath("appdata");
    QDir().mkpath(appData);
    qputenv("APPDATA", appData.toUtf8());
    Tdm d;
    EXPECT_EQ(d.GetDBFilePathAndName(), appData + "/Moravel/DB/Moravel.sqlite");
    EXPECT_TRUE(QFileInfo(appData + "/Moravel/DB").isDir());
    // A second lookup gives the same path and reuses the folder made by the first.
    EXPECT_EQ(d.GetDBFilePathAndName(), appData + "/Moravel/DB/Moravel.sqlite");

    // Without APPDATA the user's data folder stands in.
    qunsetenv("APPDATA");
    const QString xdg = tmp.filePath("xdg");
    QDir().mkpath(xdg);
    const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", xdg.toUtf8());
    // With APPDATA unset, XDG_DATA_HOME is used, and the same folder chain is made under it.
    EXPECT_EQ(d.GetDBFilePathAndName(), xdg + "/Moravel/DB/Moravel.sqlite");
    EXPECT_TRUE(QFileInfo(xdg + "/Moravel/DB").isDir());
    // The old value is put back so later tests see the environment unchanged.
    if (oldXdg.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldXdg);
}

}
