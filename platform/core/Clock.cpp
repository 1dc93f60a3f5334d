#include "Clock.h"

#include <atomic>
#include <mutex>

namespace {
std::mutex g_clockMutex;
std::unique_ptr<Clock> g_clock;
}

QDateTime Clock::currentDateTimeImpl() const { return QDateTime::currentDateTime(); }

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
