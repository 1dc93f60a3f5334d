#pragma once
// A scheduler for tests: nothing runs until the test says so. Time is virtual and moves only by
// advance(); pool tasks and UI tasks run on the thread that calls runPending()/advance().

#include "Scheduler.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

class ManualScheduler : public Scheduler {
public:
    ManualScheduler();

    void later(int delayMs, Task uiTask) override;
    void timerOnUi(int delayMs, Task uiTask) override;
    void runOnPool(Task task) override;
    void queueToUi(Task uiTask) override;
    bool reportToUi(Task uiTask, std::function<bool()> abandoned = {}) override;

    // Runs every task that is due now (including tasks queued by the tasks it runs); returns how many.
    int runPending();
    // Moves virtual time forward step by step, running what falls due on the way.
    int advance(int ms);
    std::int64_t nowMs() const;
    // The virtual time of the earliest task waiting, -1 when none waits: a test that moves its clock
    // together with this scheduler can step from one due task to the next.
    std::int64_t nextDueMs() const;
    int pendingCount() const;
    // The event loop has ended: blocking reports are refused from now on, waiting ones released.
    void endEventLoop();

private:
    struct Item { std::int64_t due; std::uint64_t seq; Task task; };
    bool takeDue(Item& out);

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Item> m_items;
    std::int64_t m_now = 0;
    std::uint64_t m_seq = 0;
    bool m_ended = false;
    std::thread::id m_uiThread;
};
