/*
 * Keeps every scheduled task in one vector with a virtual due time and a sequence number, and runs
 * tasks only when a test calls runPending() or advance(), on that calling thread. All scheduling
 * calls funnel into later(). reportToUi adds a blocking handshake for callers on other threads,
 * released when the task finishes, when abandoned() says so, or by endEventLoop(). m_mutex guards
 * the items, the clock and the ended flag, and is never held while a task runs.
 */
#include "ManualScheduler.h"

#include <algorithm>
#include <chrono>

// The thread that constructs the scheduler counts as the UI thread for reportToUi.
ManualScheduler::ManualScheduler() : m_uiThread(std::this_thread::get_id()) {}

void ManualScheduler::later(int delayMs, Task uiTask)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Negative delays become zero, and m_seq orders tasks that fall due together in the order they
    // were queued.
    m_items.push_back({m_now + std::max(0, delayMs), m_seq++, std::move(uiTask)});
}

void ManualScheduler::timerOnUi(int delayMs, Task uiTask) { later(delayMs, std::move(uiTask)); }

void ManualScheduler::runOnPool(Task task) { later(0, std::move(task)); }

void ManualScheduler::queueToUi(Task uiTask) { later(0, std::move(uiTask)); }

bool ManualScheduler::reportToUi(Task uiTask, std::function<bool()> abandoned)
{
    if (std::this_thread::get_id() == m_uiThread) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_ended)
                return false;
        }
        uiTask();
        return true;
    }
    enum Phase { Pending, Running, Done, Withdrawn };
    // The phase is shared with the queued task so that whichever side acts first wins: the task
    // runs only while the phase is Pending, and a waiter withdraws only while it is Pending.
    auto phase = std::make_shared<Phase>(Pending);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ended)
            return false;
        m_items.push_back({m_now, m_seq++, [this, phase, uiTask = std::move(uiTask)] {
                               {
                                   std::lock_guard<std::mutex> l(m_mutex);
                                   if (*phase != Pending)
                                       return;
                                   *phase = Running;
                               }
                               uiTask();
                               std::lock_guard<std::mutex> l(m_mutex);
                               *phase = Done;
                               m_cv.notify_all();
                           }});
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // The waiter wakes at least every 20 ms to ask `abandoned`. Some other thread must call
        // runPending() or advance() for the task to run. After endEventLoop() the waiter returns
        // false unless the task had already finished.
        if (m_cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return *phase == Done || m_ended; }))
            return *phase == Done;
        if (*phase == Pending && abandoned) {
            // Asked without the lock: the predicate may take locks of its own.
            lock.unlock();
            const bool gone = abandoned();
            lock.lock();
            if (gone && *phase == Pending) {
                *phase = Withdrawn;
                return false;
            }
        }
    }
}

bool ManualScheduler::takeDue(Item& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto best = m_items.end();
    for (auto it = m_items.begin(); it != m_items.end(); ++it)
        if (it->due <= m_now && (best == m_items.end() || it->due < best->due || (it->due == best->due && it->seq < best->seq)))
            best = it;
    if (best == m_items.end())
        return false;
    // The item is taken out under the lock, and the lock is dropped before it runs, so a running
    // task can queue further work.
    out = std::move(*best);
    m_items.erase(best);
    return true;
}

int ManualScheduler::runPending()
{
    int n = 0;
    Item item;
    while (takeDue(item)) {
        item.task();
        ++n;
    }
    return n;
}

int ManualScheduler::advance(int ms)
{
    int n = runPending();
    // For example, from time 0 with tasks due at 30 and 50, advance(40) first moves the clock to
    // 30 and runs that task, then moves to 40 and returns. The task due at 50 stays pending.
    const std::int64_t target = nowMs() + std::max(0, ms);
    for (;;) {
        std::int64_t next = target;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            for (const auto& i : m_items)
                if (i.due > m_now && i.due < next)
                    next = i.due;
            // The clock jumps only to the next due time, so tasks queued during a step with a
            // short delay still run in order of due time before the target is reached.
            m_now = next;
        }
        n += runPending();
        if (next >= target)
            return n;
    }
}

std::int64_t ManualScheduler::nowMs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_now;
}

std::int64_t ManualScheduler::nextDueMs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Tasks that are already due but not yet run count too, so the result may be at or before
    // nowMs().
    std::int64_t next = -1;
    for (const auto& i : m_items)
        if (next < 0 || i.due < next)
            next = i.due;
    return next;
}

int ManualScheduler::pendingCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_items.size());
}

void ManualScheduler::endEventLoop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ended = true;
    m_cv.notify_all();
}
