#pragma once
// Every "pool task sleeps, then hands something to the UI thread" goes through here, so tests can
// drive time and the UI queue by hand (ManualScheduler) while the program uses the Qt thread pool
// and event loop (QtScheduler, the default).

#include <functional>

class QThreadPool;

class Scheduler {
public:
    using Task = std::function<void()>;
    virtual ~Scheduler() = default;

    static Scheduler& instance();
    // Takes ownership; nullptr restores the Qt scheduler.
    static void setInstance(Scheduler* scheduler);

    // Runs `uiTask` on the UI thread no earlier than `delayMs` from now (a pool task sleeps, then
    // queues it). The request cannot be cancelled; the task decides by the state it finds.
    virtual void later(int delayMs, Task uiTask) = 0;
    // Runs `uiTask` on the UI thread no earlier than `delayMs` from now, by a timer of the UI
    // thread's event loop: no pool thread waits for it. Call it on the UI thread. Not cancellable.
    virtual void timerOnUi(int delayMs, Task uiTask) = 0;
    // Runs `task` on a pool thread (of waitingPool() in the program).
    virtual void runOnPool(Task task) = 0;
    // The pool of the tasks that sleep or wait (for a delay, the network), apart from Qt's global
    // pool, whose threads Qt's painting borrows and waits for on the UI thread. Never destroyed:
    // a task may still sleep when the program ends.
    static QThreadPool& waitingPool();
    // Queues `uiTask` to the UI thread's event loop and returns at once.
    virtual void queueToUi(Task uiTask) = 0;
    // Runs `uiTask` on the UI thread and waits until it returned. Never sent once the event loop has
    // ended (or is ending): then returns false without running it. On the UI thread it runs at once.
    // `abandoned` (when given) is asked at every wait step while the task is not yet running; true
    // withdraws the report (false, never run): a reporter told to end must not wait for a busy
    // window, nor have its report delivered after it ended.
    virtual bool reportToUi(Task uiTask, std::function<bool()> abandoned = {}) = 0;
};

class QtScheduler : public Scheduler {
public:
    QtScheduler();
    void later(int delayMs, Task uiTask) override;
    void timerOnUi(int delayMs, Task uiTask) override;
    void runOnPool(Task task) override;
    void queueToUi(Task uiTask) override;
    bool reportToUi(Task uiTask, std::function<bool()> abandoned = {}) override;
};
