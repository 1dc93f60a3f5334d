#pragma once
// The remote tables as the service holds them in SQLite: the shared description of the remote
// database, plus what the tenant's server does on its own (change stamps and the server stamp kept
// by triggers, indexes for the lookups the client makes).

#include <string>
#include <vector>

namespace ServiceSchema {
// CREATE TABLE, CREATE VIEW, index and trigger statements, in order. The triggers call the SQL
// function moravel_stamp(), which the database registers.
std::vector<std::string> createStatements();
}
