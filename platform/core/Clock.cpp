/*
 * Reads of the current time go through one optional installed Clock, guarded by one global mutex,
 * and fall back to the system clocks when none is installed. setInstance deletes the previous
 * clock under the same lock, so no reader can still be inside it.
 */
#include "Clock.h"

#include <atomic>
#include <chrono>
#include <mutex>

namespace {
std::mutex g_clockMutex;
std::unique_ptr<Clock> g_clock;

// The steady clock's epoch is unspecified, so only differences between readings mean anything.
qint64 steadyMSecs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}

QDateTime Clock::currentDateTimeImpl() const { return QDateTime::currentDateTime(); }

qint64 Clock::currentMSecsSinceEpochImpl() const { return QDateTime::currentMSecsSinceEpoch(); }

qint64 Clock::currentMSecsSinceEpoch()
{
    // The lock is held during the virtual call, so an installed clock must not call these static
    // functions itself, since std::mutex is not recursive.
    std::lock_guard<std::mutex> lock(g_clockMutex);
    if (g_clock)
        return g_clock->currentMSecsSinceEpochImpl();
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 Clock::monotonicMSecsImpl() const
{
    return steadyMSecs();
}

qint64 Clock::monotonicMSecs()
{
    std::lock_guard<std::mutex> lock(g_clockMutex);
    if (g_clock)
        return g_clock->monotonicMSecsImpl();
    return steadyMSecs();
}

QDateTime Clock::currentDateTime()
{
    std::lock_guard<std::mutex> lock(g_clockMutex);
    if (g_clock)
        return g_clock->currentDateTimeImpl();
    return QDateTime::currentDateTime();
}

void Clock::setInstance(Clock* clock)
{
    std::lock_guard<std::mutex> lock(g_clockMutex);
    g_clock.reset(clock);
}
