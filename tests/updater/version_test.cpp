#include "platform/os/TFileVersion.h"

#include <gtest/gtest.h>

TEST(UpdaterVersion, ParseTable)
{
    struct Case { const char* text; std::int32_t high, low; const char* back; };
    const Case cases[] = {
        {"1.52.0.80", (1 << 16) | 52, 80, "1.52.0.80"},
        {"1,52,0,80", (1 << 16) | 52, 80, "1.52.0.80"},
        {"1.52", (1 << 16) | 52, 0, "1.52.0.0"},
        {"7", 7 << 16, 0, "7.0.0.0"},
        {"2.0.1", 2 << 16, 1 << 16, "2.0.1.0"},
        // A fourth part that is no number, or more than four parts: the low half is invalid, the
        // high half stays as written.
        {"1.2.3.4.5", (1 << 16) | 2, -1, "1.2.65535.65535"},
        {"1.2.3.x", (1 << 16) | 2, -1, "1.2.65535.65535"},
        {"1,2,3,x", (1 << 16) | 2, -1, "1.2.65535.65535"},
        {"1.2.x.4", -1, -1, "65535.65535.65535.65535"},
        {"abc", -1, -1, "65535.65535.65535.65535"},
        {"", -1, -1, "65535.65535.65535.65535"},
        {"40000.1.2.3", std::int32_t(40000u << 16 | 1), (2 << 16) | 3, "40000.1.2.3"},
    };
    for (const auto& c : cases) {
        const TFileVersion v = ParseVersionText(QString::fromLatin1(c.text));
        EXPECT_EQ(v.high, c.high) << c.text;
        EXPECT_EQ(v.low, c.low) << c.text;
        EXPECT_EQ(VersionToText(v), QString::fromLatin1(c.back)) << c.text;
    }
    EXPECT_EQ(ParseVersionText("1.52.0.80"), ParseVersionText("1,52,0,80"));
    EXPECT_EQ(ParseVersionText("1.52"), ParseVersionText("1.52.0.0"));
    EXPECT_EQ(ParseVersionText("1.2.3.4.5"), ParseVersionText("1.2.3.x"));
}

TEST(UpdaterVersion, ComparisonTable)
{
    struct Case { const char* installed; const char* offered; bool newer; };
    const Case cases[] = {
        {"1.52.0.80", "1.52.0.81", true},
        {"1.52.0.80", "1.52.0.80", false},
        {"1.52.0.80", "1.51.9.9", false},
        {"1.52.0.80", "1.53", true},
        {"1.52.0.80", "2", true},
        // The high half is signed: a major part of 32768 and more counts below 1.
        {"1.0.0.0", "40000.0.0.0", false},
        {"1.0.0.0", "1.0.40000.0", false},
        // An invalid low half (-1) counts below every low half: only a higher high half is newer.
        {"1.1.0.0", "1.2.3.x", true},
        {"1.2.0.0", "1.2.3.4.5", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VersionIsNewer(ParseVersionText(c.offered), ParseVersionText(c.installed)), c.newer) << c.installed << " vs " << c.offered;
}
