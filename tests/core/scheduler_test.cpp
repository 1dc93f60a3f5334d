/*
 * Tests the schedulers and the dialog service. ManualScheduler runs tasks only when the test
 * advances its clock or drains its queue, so order and blocking reports can be checked step by
 * step. The QtScheduler tests pump Qt's event loop with a time cap, then check the delay, the
 * thread the task ran on, and that Qt's global thread pool stays free. ScriptedDialogService
 * returns scripted answers and records each question and message.
 */
#include "platform/core/DialogService.h"
#include "platform/core/ManualScheduler.h"
#include "platform/core/Scheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThreadPool>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(ManualSchedulerTest, RunsTasksInTimeOrderOnlyWhenTimeMoves)
{
    ManualScheduler s;
    std::vector<int> order;
    // Trace: at 9 only the UI-queued task has run. At 15 both tasks due at 10 run in the order
    // given, and the one the second schedules for 10+5 runs in the same advance. At 99 only the
    // task due at 100 is left.
    s.later(100, [&] { order.push_back(100); });
    s.later(10, [&] { order.push_back(10); });
    s.queueToUi([&] { order.push_back(0); });
    s.later(10, [&] { order.push_back(11); s.later(5, [&] { order.push_back(15); }); });
    EXPECT_TRUE(order.empty());
    s.advance(9);
    EXPECT_EQ(order, (std::vector<int>{0}));
    s.advance(6);
    EXPECT_EQ(order, (std::vector<int>{0, 10, 11, 15}));
    s.advance(84);
    EXPECT_EQ(s.pendingCount(), 1);
    s.advance(1);
    EXPECT_EQ(order.back(), 100);
    EXPECT_EQ(s.nowMs(), 100);
}

TEST(ManualSchedulerTest, BlockingReportWaitsForTheUiAndIsRefusedAfterTheLoopEnded)
{
    ManualScheduler s;
    std::atomic<int> ran{0};
    std::atomic<int> answered{-1};
    // The worker blocks until the UI side runs the task; the bool tells whether it ran.
    std::thread worker([&] { answered = s.reportToUi([&] { ++ran; }) ? 1 : 0; });
    // Spin until the report is queued, so runPending below finds it.
    while (s.pendingCount() == 0)
        std::this_thread::yield();
    EXPECT_EQ(answered.load(), -1); // still waiting for the UI
    s.runPending();
    worker.join();
    EXPECT_EQ(ran.load(), 1);
    EXPECT_EQ(answered.load(), 1);

    std::thread waiting([&] { answered = s.reportToUi([&] { ++ran; }) ? 1 : 0; });
    while (s.pendingCount() == 0)
        std::this_thread::yield();
    // Ending the loop releases the waiting report with false, and its task never runs.
    s.endEventLoop();
    waiting.join();
    EXPECT_EQ(answered.load(), 0);
    // After the end, reports are refused at once from any thread, so ran stays 1.
    EXPECT_FALSE(s.reportToUi([&] { ++ran; }));
    std::thread late([&] { answered = s.reportToUi([&] { ++ran; }) ? 1 : 0; });
    late.join();
    EXPECT_EQ(answered.load(), 0);
    EXPECT_EQ(ran.load(), 1);
}

TEST(QtSchedulerTest, LaterRunsOnTheUiThreadAfterTheDelay)
{
    QtScheduler s;
    QElapsedTimer t;
    t.start();
    std::atomic<bool> done{false};
    std::thread::id where;
    s.later(30, [&] { where = std::this_thread::get_id(); done = true; });
    // The two-second cap makes a task that never fires fail the test instead of hanging it.
    while (!done && t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(done);
    EXPECT_GE(t.elapsed(), 30);
    EXPECT_EQ(where, std::this_thread::get_id());
}

TEST(QtSchedulerTest, TimerOnUiRunsAfterTheDelayWithoutAPoolThreadWaiting)
{
    // Waiting for earlier pool tasks lets the count below start from zero.
    QThreadPool::globalInstance()->waitForDone(2000); // tasks of earlier tests
    QtScheduler s;
    QElapsedTimer t;
    t.start();
    std::atomic<bool> done{false};
    std::thread::id where;
    int busyPoolThreads = -1;
    s.timerOnUi(30, [&] { where = std::this_thread::get_id(); done = true; });
    // Read while the timer is pending; a busy global pool thread here would be one waiting out the
    // delay.
    busyPoolThreads = QThreadPool::globalInstance()->activeThreadCount();
    while (!done && t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(done);
    EXPECT_GE(t.elapsed(), 30);
    EXPECT_EQ(where, std::this_thread::get_id());
    EXPECT_EQ(busyPoolThreads, 0);
}

// Qt's painting hands the fill of a large area to the threads of Qt's global pool and waits for
// them on the UI thread: a pool task that sleeps or waits there (as many as the pool has threads,
// two on two cores) held every such paint until one of them ended. The scheduler's pool tasks take
// no thread of Qt's global pool.
TEST(QtSchedulerTest, PoolTasksThatSleepOrWaitLeaveQtsGlobalPoolFree)
{
    QThreadPool::globalInstance()->waitForDone(2000); // tasks of earlier tests
    QtScheduler s;
    std::atomic<int> done{0};
    // One task more than the global pool has threads, so if each took one, at least one would have
    // to queue.
    const int n = QThreadPool::globalInstance()->maxThreadCount() + 1;
    for (int i = 0; i < n; ++i) {
        s.later(200, [&] { ++done; });
        s.runOnPool([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            ++done;
        });
    }
    // Read right after all 2n tasks were handed over: none of them holds a global pool thread.
    EXPECT_EQ(QThreadPool::globalInstance()->activeThreadCount(), 0);
    QElapsedTimer t;
    t.start();
    while (done < 2 * n && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(done.load(), 2 * n);
}

TEST(QtSchedulerTest, BlockingReportFromAPoolThreadRunsOnTheUiThread)
{
    QtScheduler s;
    std::atomic<int> result{-1};
    std::thread::id where;
    std::thread worker([&] { result = s.reportToUi([&] { where = std::this_thread::get_id(); }) ? 1 : 0; });
    QElapsedTimer t;
    t.start();
    // Events are pumped here while the worker waits, because the report runs on this thread.
    while (result == -1 && t.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    worker.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(where, std::this_thread::get_id());
    EXPECT_TRUE(s.reportToUi([] {})); // on the UI thread it runs at once
}

TEST(DialogServiceTest, ScriptedAnswersThenNo)
{
    auto* d = new ScriptedDialogService();
    DialogService::setInstance(d);
    d->scriptAnswer(true);
    EXPECT_TRUE(DialogService::instance().askYesNo("Analysedaten hochladen?"));
    // The single scripted answer was used by the first question, so this one, with none left, gets
    // no.
    EXPECT_FALSE(DialogService::instance().askYesNo("Nochmal?"));
    DialogService::instance().showMessage("Hallo");
    EXPECT_EQ(d->questions, (QStringList{"Analysedaten hochladen?", "Nochmal?"}));
    EXPECT_EQ(d->messages, QStringList{"Hallo"});
    DialogService::setInstance(nullptr);
    // With no instance set, instance() still returns a service, and it answers no.
    EXPECT_FALSE(DialogService::instance().askYesNo("ohne Fenster"));
}

}
