#include "TimeRounding.h"

#include "Rounding.h"

#include <QDate>

#include <cmath>

namespace TimeRounding {

namespace {
int effectiveStep(int step) { return step > 0 ? step : 1; }

// Minutes that already sit on the grid of the small steps keep their value in the biased modes.
int gridNumberFor(int step)
{
    switch (step) {
    case 1: return 5;
    case 2: return 10;
    case 3: return 15;
    case 4: return 20;
    case 5: return 30;
    default: return 0;
    }
}
}

std::optional<TDateTime> roundToGrid(TDateTime zeit, int wieRunden, int step)
{
    // 0001-01-01 to 9999-12-31; anything else is not a date-time of this program.
    if (!std::isfinite(zeit.value()) || zeit.value() < -693593.0 || zeit.value() >= 2958466.0)
        return std::nullopt;
    step = effectiveStep(step);
    double bias = 0.0;
    switch (wieRunden) {
    case 0: bias = 0.0; break;
    case 1: bias = 0.5; break;
    case 2: bias = -0.5; break;
    default: bias = 1.0; break;
    }

    QDate day = zeit.date();
    if (!day.isValid())
        return std::nullopt;
    const int msOfDay = zeit.msecOfDay();
    int hour = msOfDay / 3600000;
    int minute = (msOfDay / 60000) % 60;

    const int grid = gridNumberFor(step);
    if (grid > 0 && (minute == 0 || minute % grid == 0))
        bias = 0.0;

    // Never below 0: the smallest argument is -0.5, which rounds to the even 0.
    minute = int(Rounding::halfEven(double(minute) / step + bias)) * step;
    hour += minute / 60;
    minute %= 60;
    if (hour >= 24) {
        day = day.addDays(hour / 24);
        hour %= 24;
    }
    if (!day.isValid())
        return std::nullopt;
    return TDateTime::encode(day.year(), day.month(), day.day(), hour, minute);
}

MinuteColumn minuteColumnFor(int step)
{
    step = effectiveStep(step);
    const double upper = step * (60.0 / step - 1.0);
    return { step, int(Rounding::halfEven(upper)) };
}

}
