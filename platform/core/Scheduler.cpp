#include "Scheduler.h"
#include "FailureText.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {
std::mutex g_schedulerMutex;
std::unique_ptr<Scheduler> g_scheduler;
std::atomic<bool> g_loopEnded{false};

bool onUiThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void postToUi(Scheduler::Task uiTask)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(uiTask), Qt::QueuedConnection);
}

bool loopEnded()
{
    return g_loopEnded.load() || !QCoreApplication::instance() || QCoreApplication::closingDown();
}
}

Scheduler& Scheduler::instance()
{
    std::lock_guard<std::mutex> lock(g_schedulerMutex);
    if (!g_scheduler)
        g_scheduler = std::make_unique<QtScheduler>();
    return *g_scheduler;
}

void Scheduler::setInstance(Scheduler* scheduler)
{
    std::lock_guard<std::mutex> lock(g_schedulerMutex);
    g_scheduler.reset(scheduler);
}

QtScheduler::QtScheduler()
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        g_loopEnded = false;
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { g_loopEnded = true; });
    }
}

void QtScheduler::later(int delayMs, Task uiTask)
{
    // The pool task must not reach back into this object: it may be replaced while the task sleeps.
    runOnPool([delayMs, uiTask = std::move(uiTask)]() mutable {
        if (delayMs > 0)
            QThread::msleep(static_cast<unsigned long>(delayMs));
        postToUi(std::move(uiTask));
    });
}

void QtScheduler::timerOnUi(int delayMs, Task uiTask)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QTimer::singleShot(std::max(0, delayMs), app, std::move(uiTask));
}

QThreadPool& Scheduler::waitingPool()
{
    // Not Qt's global pool: Qt's painting hands the fill of a large area to that pool's threads
    // and waits for them on the UI thread, so a task that sleeps or waits there (as many as it has
    // threads, two on two cores) would hold the window's paint until it ended. The tasks here
    // mostly sleep: more threads than cores cost nothing.
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool();
        p->setMaxThreadCount(std::max(16, QThread::idealThreadCount()));
        return p;
    }();
    return *pool;
}

void QtScheduler::runOnPool(Task task)
{
    waitingPool().start(std::move(task));
}

void QtScheduler::queueToUi(Task uiTask)
{
    postToUi(std::move(uiTask));
}

bool QtScheduler::reportToUi(Task uiTask, std::function<bool()> abandoned)
{
    if (loopEnded())
        return false;
    if (onUiThread()) {
        uiTask();
        return true;
    }
    // Not a BlockingQueuedConnection: that would hang for good once the loop stops delivering.
    struct State {
        std::mutex m;
        std::condition_variable cv;
        enum { Pending, Running, Done, Cancelled } phase = Pending;
    };
    auto state = std::make_shared<State>();
    postToUi([state, uiTask = std::move(uiTask)] {
        {
            std::lock_guard<std::mutex> lock(state->m);
            if (state->phase != State::Pending)
                return;
            state->phase = State::Running;
        }
        try {
            uiTask();
        } catch (...) {
            FailureText::logCaught(QStringLiteral("Bericht an das Fenster nicht ganz verarbeitet"));
        }
        std::lock_guard<std::mutex> lock(state->m);
        state->phase = State::Done;
        state->cv.notify_all();
    });
    std::unique_lock<std::mutex> lock(state->m);
    for (;;) {
        if (state->cv.wait_for(lock, std::chrono::milliseconds(20), [&] { return state->phase == State::Done; }))
            return true;
        if (state->phase == State::Pending && (loopEnded() || (abandoned && abandoned()))) {
            state->phase = State::Cancelled;
            return false;
        }
    }
}
