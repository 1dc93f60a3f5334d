#pragma once
// The key of one time entry or attendance record: its own id within the tenant. MobileID alone
// is no key: it repeats from day to day and from device to device, and a downloaded row of
// another person may carry the same one.
//
// A record made on this device starts with its MobileID as its id. The synchronisation later
// gives it the server's id, keeping its MobileID, person and creation day (the rule by which the
// download knows it is the same record). A key made from a loaded row remembers those, so a write
// to a record re-keyed meanwhile still finds it, and only it.

#include "DateTime.h"

#include <cstdint>

struct RecordKey {
    std::int32_t id = 0;        // ZER_ID or ZPZ_ID
    std::int32_t MobileID = 0;
    int person = 0;             // the record's person when the key was made; 0 when not known
    TDateTime erfasst;          // its creation stamp; only the day counts

    RecordKey() = default;
    // A record of this device that has no server id yet: its id is its MobileID. Implicit, so a
    // record just made is addressed by the MobileID its maker returned.
    RecordKey(std::int32_t mobileId) : id(mobileId), MobileID(mobileId) {}
    RecordKey(std::int32_t ownId, std::int32_t mobileId, int lpe, TDateTime erfdat)
        : id(ownId), MobileID(mobileId), person(lpe), erfasst(erfdat)
    {
    }

    // Whether the synchronisation may still give the record another id, and the key knows
    // enough to find it then.
    bool findableAfterRekey() const { return id == MobileID && person != 0 && erfasst.value() != 0.0; }
};
