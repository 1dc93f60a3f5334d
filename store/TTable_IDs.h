#pragma once
// One record id, collected in lists by the upload of the synchronisation.

#include <QtGlobal>

#include <memory>
#include <vector>

class TTable_IDs {
public:
    qint32 Table_ID() const { return FTable_ID; }
    void setTable_ID(qint32 value) { FTable_ID = value; }

private:
    qint32 FTable_ID = 0;
};

// The list owns its items.
using TTable_IDsList = std::vector<std::unique_ptr<TTable_IDs>>;
