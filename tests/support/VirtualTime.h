#pragma once
// Virtual time for a test's clock and scheduler together.

#include "platform/core/Clock.h"
#include "platform/core/ManualScheduler.h"

#include <algorithm>
#include <cstdint>

// Moves both forward by `ms`, from one due task to the next, so that each task sees the clock at
// its own due time, as with a millisecond at a time, without stepping through the idle ones.
inline void passVirtualTime(FixedClock& clock, ManualScheduler& scheduler, int ms)
{
    while (ms > 0) {
        scheduler.runPending();
        const std::int64_t next = scheduler.nextDueMs();
        const std::int64_t until = next < 0 ? ms : next - scheduler.nowMs();
        const int step = static_cast<int>(std::clamp<std::int64_t>(until, 1, ms));
        clock.advanceMSecs(step);
        scheduler.advance(step);
        ms -= step;
    }
}
