/*
 * Checks the date-time value type, the replaceable clock, German date and number formatting and
 * parsing, GUID texts and the INI reader against concrete inputs. Each test pins expected text or
 * numbers, so a change in rounding, separators or case shows up at once.
 */
#include "platform/core/Clock.h"
#include "platform/core/DateTime.h"
#include "platform/core/Formats.h"
#include "platform/core/Guid.h"
#include "platform/core/IniFile.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

TEST(DateTime, ValuesMatchTheOriginalEpoch)
{
    // Values count days from the base day (value 0), so two days later is 2.0; the fraction is the
    // time of day, with 6:00 as 0.25 and noon adding 0.5.
    EXPECT_DOUBLE_EQ(TDateTime::encode(1899, 12, 30).value(), 0.0);
    EXPECT_DOUBLE_EQ(TDateTime::encode(1900, 1, 1).value(), 2.0);
    EXPECT_DOUBLE_EQ(TDateTime::encode(2026, 12, 15, 12).value(), 46371.5);
    EXPECT_DOUBLE_EQ(TDateTime::encodeTime(6, 0).value(), 0.25);
    // Before the base date the day is negative and the time still counts forward.
    const TDateTime before(-1.25);
    // The day part -1 gives the day before the base day, and the 0.25 is 6:00.
    EXPECT_EQ(before.date(), QDate(1899, 12, 29));
    EXPECT_EQ(before.time(), QTime(6, 0));
}

TEST(DateTime, DbTextRoundTripsWithLiteralSeparators)
{
    struct Case { TDateTime value; const char* text; };
    const Case cases[] = {
        {TDateTime::encode(2026, 12, 15, 8, 5, 9, 7), "2026-12-15 08:05:09.007"},
        {TDateTime::encodeTime(23, 59, 59, 999), "1899-12-30 23:59:59.999"},
        {TDateTime(1.0), "1899-12-31 00:00:00.000"}, // 24:00 as a time of day
        {TDateTime::encode(2000, 1, 1), "2000-01-01 00:00:00.000"},
    };
    // Each case checks the text from toDbText, then parses that text back and compares whole
    // milliseconds, so any drift in the fraction would fail here.
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.toDbText(), QString::fromLatin1(c.text));
        const auto back = TDateTime::fromDbText(QString::fromLatin1(c.text));
        ASSERT_TRUE(back.has_value()) << c.text;
        EXPECT_EQ(back->toMSecs(), c.value.toMSecs()) << c.text;
    }
    // Rejected are empty text, dotted dates, month 13, hour 25, trailing characters and letters; a
    // date without a time, by contrast, is accepted.
    for (const char* bad : {"", "1.1.2000", "2000-13-01", "2000-01-01 25:00:00", "2000-01-01X", "abcd-ef-gh"})
        EXPECT_FALSE(TDateTime::fromDbText(QString::fromLatin1(bad)).has_value()) << bad;
    EXPECT_TRUE(TDateTime::fromDbText("2000-01-01").has_value());
}

TEST(DateTime, DayAndTimeParts)
{
    const TDateTime t = TDateTime::encode(2026, 2, 28, 23, 30);
    EXPECT_EQ(t.dateOnly().toDbText(), "2026-02-28 00:00:00.000");
    EXPECT_EQ(t.timeOnly().toDbText(), "1899-12-30 23:30:00.000");
    // 23:30 plus 30 minutes crosses midnight, and since February has no 29th that year, the result
    // is the first of March.
    EXPECT_EQ(t.addMSecs(30 * 60000).toDbText(), "2026-03-01 00:00:00.000");
}

TEST(Clock, InjectedClockIsUsed)
{
    // setInstance replaces the clock for every caller until resetInstance; the test restores it so
    // later tests see the real clock, and only bounds the real value from below.
    Clock::setInstance(new FixedClock(QDateTime(QDate(2026, 12, 15), QTime(0, 0))));
    EXPECT_EQ(Clock::today().toDbText(), "2026-12-15 00:00:00.000");
    Clock::resetInstance();
    EXPECT_GT(Clock::today().value(), 46000.0);
}

TEST(Formats, OriginalLettersInGerman)
{
    const TDateTime t = TDateTime::encode(2026, 3, 2, 7, 4, 5);
    EXPECT_EQ(Formats::formatDateTime("hh:nn", t), "07:04");
    // mm means month unless it follows hh; nn always means minutes.
    EXPECT_EQ(Formats::formatDateTime("hh:mm", t), "07:04"); // mm after hh means minutes
    EXPECT_EQ(Formats::formatDateTime("dd.mm.yyyy", t), "02.03.2026");
    EXPECT_EQ(Formats::formatDateTime("ddd, d. mmmm yyyy", t), "Mo, 2. März 2026");
    EXPECT_EQ(Formats::formatDateTime("dddd", t), "Montag");
    // Quoted text is copied unchanged; yy is the two-digit year.
    EXPECT_EQ(Formats::formatDateTime("\"KW\" yy", t), "KW 26");
    EXPECT_EQ(Formats::formatFloat("0.00", 0.125), "0,12"); // an exact tie goes to even
    // German separators: the dot groups thousands and the comma marks decimals.
    EXPECT_EQ(Formats::formatFloat("#,##0.00", 1234567.5), "1.234.567,50");
    EXPECT_EQ(Formats::formatFloat("0", -3.0), "-3");
    EXPECT_EQ(Formats::parseGermanFloat("1.234,5").value(), 1234.5);
    EXPECT_FALSE(Formats::parseGermanFloat("abc").has_value());
}

TEST(Guid, TextsAreBracedUpperCase)
{
    const QString g = Guid::newGuidText();
    // 38 characters: 32 hex digits, 4 dashes and two braces.
    EXPECT_EQ(g.size(), 38);
    EXPECT_EQ(g, g.toUpper());
    EXPECT_TRUE(Guid::isGuidText(g));
    // normalize upper-cases the text and drops trailing blanks.
    EXPECT_EQ(Guid::normalize(g.toLower() + "   "), g);
    EXPECT_FALSE(Guid::isGuidText("{not-a-guid}"));
}

TEST(IniFile, KeysIgnoreCaseAndValuesStayAsWritten)
{
    const IniFile ini = IniFile::fromText(
        "\xEF\xBB\xBF; comment\r\n[File1]\r\nNewVersion=1.2.3.4\r\nlist=a,b\\c\r\n[other]\nn = 42 \nbad=x1\n");
    EXPECT_EQ(ini.readString("file1", "newversion"), "1.2.3.4");
    EXPECT_EQ(ini.readString("FILE1", "LIST"), "a,b\\c");
    EXPECT_EQ(ini.readInt("other", "n"), 42);
    // A value that is not a whole number falls back to the given default.
    EXPECT_EQ(ini.readInt("other", "bad", 7), 7);
    EXPECT_FALSE(ini.hasKey("other", "missing"));
    // The text round trip keeps every value and still accepts a new section.
    IniFile copy = IniFile::fromText(ini.toText());
    copy.setValue("New", "Key", "v");
    EXPECT_EQ(copy.readString("file1", "list"), "a,b\\c");
    EXPECT_EQ(copy.readString("new", "key"), "v");
}
