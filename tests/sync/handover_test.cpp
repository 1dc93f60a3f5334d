// The hand-over of the local file between the window's connection and a real synchronisation
// thread's clone, on a real file: the window announces itself and goes on at once, and the
// file's lease alone keeps the two connections apart.

#include "support/LocalStoreFixture.h"

#include "sync/TDatenAusCloudThread.h"

#include <atomic>
#include <thread>

namespace {

class HandoverTest : public LocalStoreFixture {
protected:
    void SetUp() override
    {
        LocalStoreFixture::SetUp();
        openReadyModules();
        if (HasFatalFailure())
            return;
        thread = TDatenAusCloudThread::CreateOhneStart(TSyncThreadType::sttCheckUpdate, TMeineFDConnection::getInstance()->clone(),
                                                       4711, nullptr, 0, QString());
        tdm->FDatenAusCloudThread = thread->State();
    }
    void TearDown() override
    {
        tdm->FDatenAusCloudThread = nullptr;
        thread.reset();
        LocalStoreFixture::TearDown();
    }
    // Waits, bounded, until `cond` holds.
    static bool until(const std::function<bool()>& cond)
    {
        for (int i = 0; i < 20000 && !cond(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return cond();
    }
    std::unique_ptr<TDatenAusCloudThread> thread;
};

// The window asks for the file in the middle of a hold of the thread: its statement runs once the
// hold has ended (the hold's own statements go on), and the thread's next step waits until the
// window has closed its connection. Every write of both sides lands, none fails.
TEST_F(HandoverTest, TheWindowsStatementInTheMiddleOfAThreadsHoldRunsAfterTheHold)
{
    SyncThreadState& s = *thread->State();
    std::atomic<bool> haelt{false}, holdEnded{false}, nextStepDone{false}, failed{false};
    std::thread worker([&] {
        try {
            {
                auto hold = thread->NeueLokaleQuery();
                hold->setSql(QStringLiteral("select count(*) from INTERNAL"));
                hold->open();
                haelt = true;
                // The window announces itself while the thread holds the file.
                if (!until([&] { return s.bSQLiteGesperrt.load(); }))
                    failed = true;
                auto q = thread->NeueLokaleQuery();
                q->setSql(QStringLiteral("INSERT OR REPLACE INTO INTERNAL (KEYVALUE,INTVALUE) VALUES ('ImHalt', 1)"));
                q->execSql();
            }
            holdEnded = true;
            thread->InternalSchreibeINT(QStringLiteral("NaechsterSchritt"), 3);
            nextStepDone = true;
        } catch (...) {
            failed = true;
        }
    });
    ASSERT_TRUE(until([&] { return haelt.load(); }));
    {
        auto q = tdm->GetQueryInstance();
        EXPECT_TRUE(s.bSQLiteGesperrt.load());
        q->setSql(QStringLiteral("INSERT OR REPLACE INTO INTERNAL (KEYVALUE,INTVALUE) VALUES ('Fenster', 2)"));
        EXPECT_NO_THROW(q->execSql());
        EXPECT_TRUE(holdEnded.load());
        EXPECT_TRUE(TMeineFDConnection::getInstance()->isOpen());
        EXPECT_FALSE(s.bSQLiteInVerwendung.load());
    }
    // The window keeps the file until its deferred close; the thread's next step waits for it.
    EXPECT_FALSE(nextStepDone.load());
    scheduler->advance(100);
    EXPECT_FALSE(s.bSQLiteGesperrt.load());
    worker.join();
    EXPECT_FALSE(failed.load());
    EXPECT_TRUE(nextStepDone.load());
    EXPECT_FALSE(s.bSQLiteInVerwendung.load());
    EXPECT_EQ(scalarUi(QStringLiteral("select group_concat(KEYVALUE || '=' || INTVALUE, ',') from (select KEYVALUE, INTVALUE from INTERNAL"
                                      " where KEYVALUE in ('ImHalt', 'Fenster', 'NaechsterSchritt') order by INTVALUE)")),
              QStringLiteral("ImHalt=1,Fenster=2,NaechsterSchritt=3"));
}

}
