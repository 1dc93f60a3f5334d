/*
 * Tests two store helpers. The first is a list of owned table-ID holders, whose ID starts at 0 and
 * returns exactly what was set, even a large negative value. The second is a day-hours collection,
 * whose date lookup compares only the calendar day and returns the first matching index, or -1.
 */
#include "store/TTagesStunden.h"
#include "store/TTable_IDs.h"

#include <gtest/gtest.h>

TEST(HelperClasses, TableIdStartsAtZeroAndKeepsWhatIsWritten)
{
    TTable_IDsList list;
    list.push_back(std::make_unique<TTable_IDs>());
    EXPECT_EQ(list.front()->Table_ID(), 0);
    list.front()->setTable_ID(-86399999);
    EXPECT_EQ(list.front()->Table_ID(), -86399999);
}

TEST(HelperClasses, TagesStundenCarriesItsValues)
{
    auto day = TTagesStunden::CreateMitDatumUndZPZundZER(TDateTime::encode(2024, 3, 1), 8.5, 7.25);
    EXPECT_EQ(day->Datum().value(), TDateTime::encode(2024, 3, 1).value());
    EXPECT_EQ(day->PraesenzZeit(), 8.5);
    EXPECT_EQ(day->ArbeitsZeit(), 7.25);
}

TEST(HelperClasses, CollectionFindsFirstItemOfTheSameDay)
{
    TTagesStundenCollection days;
    // An empty collection finds nothing and reports -1.
    EXPECT_EQ(days.GibIndexZuDatum(TDateTime::encode(2024, 3, 1)), -1);

    days.Add(TTagesStunden::CreateMitDatumUndZPZundZER(TDateTime::encode(2024, 2, 29), 1, 1));
    days.Add(TTagesStunden::CreateMitDatumUndZPZundZER(TDateTime::encode(2024, 3, 1), 2, 2));
    days.Add(TTagesStunden::CreateMitDatumUndZPZundZER(TDateTime::encode(2024, 3, 1, 12), 3, 3));

    // The result is index 1, not 2, because both the midnight and the noon entry of 1 March match
    // 23:59 on that day, and the one added first wins.
    EXPECT_EQ(days.GibIndexZuDatum(TDateTime::encode(2024, 3, 1, 23, 59)), 1);
    EXPECT_EQ(days.GibIndexZuDatum(TDateTime::encode(2024, 2, 29, 0, 0)), 0);
    EXPECT_EQ(days.GibIndexZuDatum(TDateTime::encode(2024, 3, 2)), -1);
    EXPECT_EQ(days.Items(2)->PraesenzZeit(), 3.0);
}
