#pragma once
// What the planner control shows: items (one per planned job) on positions (one per team column),
// in plain values so that the data module can fill it without a widget and the planner widget can
// bind to it.
#include "platform/core/DateTime.h"

#include <QString>
#include <cstdint>
#include <vector>

// In the order the planner control numbers its modes.
enum class TPlannerMode {
    pmDay,
    pmDayPeriod,
    pmHalfDayPeriod,
    pmMultiDay,
    pmMultiResDay,
    pmMultiDayRes,
    pmMonth,
    pmMultiMonth,
    pmCustom
};

// The modes that lay items out in team columns: only there does an item's position mean a team.
inline bool plannerModeZeigtTeams(TPlannerMode mode)
{
    return mode == TPlannerMode::pmDayPeriod || mode == TPlannerMode::pmHalfDayPeriod
        || mode == TPlannerMode::pmMultiResDay;
}

struct TPlannerItem {
    TDateTime StartTime;
    TDateTime EndTime;
    QString Title;
    bool ShowTitle = false;
    QString Text;        // markup: <b>, <br> and escaped text
    QString Hint;        // plain text
    QString DBKey;       // the job's GUID text, 38 characters, upper case
    int Tag = 0;         // 1 = the job is done
    int Resource = 0;    // index into the positions
    std::uint32_t Color = 0;          // ARGB
    std::uint32_t FontColor = 0;      // ARGB
    std::uint32_t TitleFontColor = 0; // ARGB
    bool Sizeable = false;
    bool Movable = false;
    bool Deletable = false;
};

struct TPlannerPosition {
    QString DBKey;       // the team's GUID text, or OhneTeamGUID for the column without team
    QString Text;
};

struct TPlannerModel {
    TPlannerMode Mode = TPlannerMode::pmDay;
    std::uint32_t DefaultItemColor = 0xFFFFFFFFu; // colour of the control's default item
    std::vector<TPlannerItem> Items;
    std::vector<TPlannerPosition> Positions;

    // The first item with that key, or nullptr (a job shows as one item).
    const TPlannerItem* findItem(const QString& dbKey) const
    {
        for (const TPlannerItem& item : Items)
            if (item.DBKey == dbKey)
                return &item;
        return nullptr;
    }
};
