#pragma once
// The minute grid of a permission group: rounding of stamped times and the minute column of the
// time picker. Pure arithmetic; the business module supplies the person's step.

#include "platform/core/DateTime.h"

#include <optional>

namespace TimeRounding {

// Modes as the callers pass them: 0 to the nearest step, 1 upwards, 2 downwards, anything else
// one step further up.
// Drops seconds and milliseconds and rounds the minute to a multiple of step (ties to even).
// A step of 0 or less counts as 1. Minutes at or past 60 carry into the hour, hour 24 into the
// next calendar day. Gives nullopt only when the value has no calendar date.
std::optional<TDateTime> roundToGrid(TDateTime zeit, int wieRunden, int step);

struct MinuteColumn {
    int increment;
    int maximum;
};
// Increment and upper bound of the picker's minute column for a step (60 minus the step when the
// step divides 60).
MinuteColumn minuteColumnFor(int step);

}
