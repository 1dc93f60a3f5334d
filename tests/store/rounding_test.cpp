/*
 * Tests rounding of times to a minute grid and of amounts to two places, through
 * TimeRounding::roundToGrid, TimeRounding::minuteColumnFor and Rounding::to2Places. Most tests are
 * tables of cases run in a loop. Each time result is compared with its expected time as database
 * text. The cases cover nearest, upward and downward rounding, rounding one step further, rollover
 * across midnight, month and year, steps that do not divide 60, steps of zero or less, and values
 * that give no result.
 */
#include "store/CostCalculation.h"
#include "store/Rounding.h"
#include "store/TimeRounding.h"

#include <gtest/gtest.h>

namespace {

// One table row: the step in minutes, a mode number passed unchanged to roundToGrid, the input
// time and the time it must round to.
struct RoundCase {
    int step;
    int mode;
    TDateTime in;
    TDateTime expected;
};

// Seconds and milliseconds default to 0, so most rows give only hour and minute.
TDateTime at(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return TDateTime::encode(y, mo, d, h, mi, s, ms);
}

}

TEST(TimeRounding, TableOfStepsAndModes)
{
    const RoundCase cases[] = {
        // to the nearest step
        { 15, 0, at(2024, 5, 6, 10, 7, 45), at(2024, 5, 6, 10, 0) },
        { 15, 0, at(2024, 5, 6, 10, 8), at(2024, 5, 6, 10, 15) },
        { 15, 0, at(2024, 5, 6, 10, 52, 30), at(2024, 5, 6, 10, 45) },
        { 15, 0, at(2024, 5, 6, 10, 53), at(2024, 5, 6, 11, 0) },
        { 5, 0, at(2024, 5, 6, 9, 12), at(2024, 5, 6, 9, 10) },
        { 5, 0, at(2024, 5, 6, 9, 13), at(2024, 5, 6, 9, 15) },
        { 10, 0, at(2024, 5, 6, 14, 5), at(2024, 5, 6, 14, 0) },   // 0.5 to the even 0
        { 10, 0, at(2024, 5, 6, 14, 15), at(2024, 5, 6, 14, 20) }, // 1.5 to 2
        { 10, 0, at(2024, 5, 6, 14, 25), at(2024, 5, 6, 14, 20) }, // 2.5 to 2
        { 1, 0, at(2024, 5, 6, 14, 25, 59, 999), at(2024, 5, 6, 14, 25) },
        { 30, 0, at(2024, 5, 6, 7, 45), at(2024, 5, 6, 8, 0) },    // 1.5 to 2
        { 60, 0, at(2024, 5, 6, 7, 31), at(2024, 5, 6, 8, 0) },
        // across midnight, the end of a month and of a year
        { 5, 0, at(2024, 5, 6, 23, 58), at(2024, 5, 7, 0, 0) },
        { 5, 0, at(2024, 2, 29, 23, 58), at(2024, 3, 1, 0, 0) },
        { 5, 0, at(2024, 12, 31, 23, 58), at(2025, 1, 1, 0, 0) },
        { 15, 1, at(2024, 12, 31, 23, 50), at(2025, 1, 1, 0, 0) },
        // upwards
        { 15, 1, at(2024, 5, 6, 10, 1), at(2024, 5, 6, 10, 15) },
        { 15, 1, at(2024, 5, 6, 10, 15), at(2024, 5, 6, 10, 30) }, // no grid rule above step 5
        { 1, 1, at(2024, 5, 6, 10, 7), at(2024, 5, 6, 10, 8) },    // 7.5 to 8
        { 1, 1, at(2024, 5, 6, 10, 6), at(2024, 5, 6, 10, 6) },    // 6.5 to the even 6
        { 1, 1, at(2024, 5, 6, 10, 5), at(2024, 5, 6, 10, 5) },    // on the grid of 5
        { 5, 1, at(2024, 5, 6, 10, 30), at(2024, 5, 6, 10, 30) },  // on the grid of 30
        { 5, 1, at(2024, 5, 6, 10, 35), at(2024, 5, 6, 10, 40) },  // 7 + 0.5 to 8
        // downwards
        { 15, 2, at(2024, 5, 6, 10, 14), at(2024, 5, 6, 10, 0) },
        { 15, 2, at(2024, 5, 6, 10, 29), at(2024, 5, 6, 10, 15) },
        { 15, 2, at(2024, 5, 6, 10, 0), at(2024, 5, 6, 10, 0) },   // -0.5 to 0, never negative
        { 2, 2, at(2024, 5, 6, 10, 3), at(2024, 5, 6, 10, 2) },    // 1.5 - 0.5 = 1
        { 4, 2, at(2024, 5, 6, 10, 20), at(2024, 5, 6, 10, 20) },  // on the grid of 20
        // one step further
        { 15, 7, at(2024, 5, 6, 10, 1), at(2024, 5, 6, 10, 15) },
        { 15, 7, at(2024, 5, 6, 10, 50), at(2024, 5, 6, 11, 0) },  // 3.33 + 1 to 4
        { 20, 3, at(2024, 12, 31, 23, 59), at(2025, 1, 1, 0, 20) },
        // a step that does not divide 60 carries its minutes into the hour
        { 9, 0, at(2024, 5, 6, 10, 59), at(2024, 5, 6, 11, 3) },
        { 7, 0, at(2024, 12, 31, 23, 59), at(2024, 12, 31, 23, 56) },
        { 9, 0, at(2024, 12, 31, 23, 59), at(2025, 1, 1, 0, 3) },
        // a step of 0 or less counts as 1
        { 0, 0, at(2024, 5, 6, 10, 7, 50), at(2024, 5, 6, 10, 7) },
        { -5, 1, at(2024, 5, 6, 10, 7), at(2024, 5, 6, 10, 8) },
    };
    for (const RoundCase& c : cases) {
        // Mode comes before step in the argument order.
        const auto got = TimeRounding::roundToGrid(c.in, c.mode, c.step);
        // ASSERT ends the test at the first empty result, before got is dereferenced.
        ASSERT_TRUE(got.has_value());
        // Comparing formatted text makes two values equal when they print alike to the
        // millisecond. The message names the failing row.
        EXPECT_EQ(got->toDbText(), c.expected.toDbText())
            << "step " << c.step << " mode " << c.mode << " at " << c.in.toDbText().toStdString();
    }
}

TEST(TimeRounding, TimeOfDayAloneStaysOnItsDay)
{
    // A value with only a time of day lies on the base date 1899-12-30, as the expected text
    // shows.
    const auto got = TimeRounding::roundToGrid(TDateTime::encodeTime(8, 7, 30), 0, 15);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->toDbText(), "1899-12-30 08:00:00.000");
    const auto midnight = TimeRounding::roundToGrid(TDateTime::encodeTime(23, 55), 0, 10);
    ASSERT_TRUE(midnight);
    // 23:55 rounded up to midnight gives day value 1.0, the day after the base date, instead of
    // wrapping back to 0.
    EXPECT_EQ(midnight->value(), 1.0); // 24:00
}

TEST(TimeRounding, NoDateGivesNothing)
{
    // Both NaN and a day count of 1e12 must give an empty optional rather than a time.
    EXPECT_FALSE(TimeRounding::roundToGrid(TDateTime(std::nan("")), 0, 5));
    EXPECT_FALSE(TimeRounding::roundToGrid(TDateTime(1e12), 0, 5));
}

TEST(TimeRounding, MinuteColumnOfThePicker)
{
    // Each row gives a step, the expected increment and the expected highest minute. For example,
    // a step of 7 gives 53, the largest multiple of 7 below 60, and a step of 60 gives 0. Steps of
    // 0 or -3 fall back to 1 and 59.
    const struct { int step, inc, max; } cases[] = {
        { 1, 1, 59 }, { 5, 5, 55 }, { 15, 15, 45 }, { 60, 60, 0 }, { 7, 7, 53 }, { 0, 1, 59 }, { -3, 1, 59 },
    };
    for (const auto& c : cases) {
        const auto col = TimeRounding::minuteColumnFor(c.step);
        EXPECT_EQ(col.increment, c.inc) << c.step;
        EXPECT_EQ(col.maximum, c.max) << c.step;
    }
}

TEST(Rounding, TwoPlacesTiesToEven)
{
    // 0.125 and 0.375 are exact in binary, so they are true ties. They go to the even last digit:
    // 0.12 and 0.38. 162.5 needs no rounding, and a negative tie mirrors the positive one.
    const struct { double in, out; } cases[] = {
        { 0.125, 0.12 }, { 0.375, 0.38 }, { 162.5, 162.5 }, { 2.0 / 3.0, 0.67 }, { -0.125, -0.12 }, { 0.0, 0.0 },
    };
    // EXPECT_DOUBLE_EQ allows a few units in the last place, so 0.67 matches the nearest double.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(Rounding::to2Places(c.in), c.out) << c.in;
}
