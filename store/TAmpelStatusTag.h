#pragma once
// The traffic-light status of the rows of one person's day, for many rows in one pass. What is the
// same for every row of the pass (the person's booking lock day, the start/stop rights, today) is
// read once, and each booked object's master row is looked up once; a row's own columns come from
// the statement that listed it. Tdm::GibAmpelStatus gives the status of one row through the same
// rules.

#include "DateTime.h"

#include <map>
#include <optional>
#include <utility>

class DbQuery;
class Tdm;

class TAmpelStatusTag {
public:
    TAmpelStatusTag(Tdm& dm, int LPEID);

    // The status of an attendance record of the current tenant; `ZPZ_Datum` is its day column.
    int Praesenzzeit(int Cloudstatus, TDateTime ZPZ_Datum);
    // The status of a time entry of the current tenant; `zeile` stands on its Z_ERFASSUNG row
    // (ZER_Datum, ZER_Verrechnet and the four object links are read from it).
    int Zeiterfassung(int Cloudstatus, const DbQuery& zeile);
    // A status of 3 (may no longer be changed) told apart by where the row stands: 4 on the
    // device, 5 on the server.
    static int Endstatus(int status, int Cloudstatus);

private:
    TDateTime Buchungssperre();
    bool StartStop(bool zer);
    // Whether the master row of a booked object is on the device; a failing read reaches the caller.
    bool ObjektVorhanden(int art, int id);

    Tdm& FDm;
    int FLPEID;
    TDateTime FHeute;
    std::optional<TDateTime> FSperre;
    std::optional<bool> FZPZStartStop, FZERStartStop;
    std::map<std::pair<int, int>, bool> FObjekte;
};
