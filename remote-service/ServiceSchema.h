#pragma once
// The remote tables as the service holds them, and the SQL that makes them in SQLite: column kinds
// become declared types the protocol reports back, text and GUID columns get the collation that
// ignores case and trailing blanks, and the server's own duties become triggers and views.

#include <string>
#include <vector>

struct ServiceColumn {
    std::string name;
    std::string kind; // int, int64, num, dt, txt, enc, bool, guid, colour, identity
};

struct ServiceTable {
    std::string name;
    std::vector<ServiceColumn> columns;
    std::string typeCode;   // the change view's code, empty when the table is not in it
    bool isView = false;    // views are made by viewSql()
};

namespace ServiceSchema {
// Name of the collation of text and GUID columns.
constexpr const char* TextCollation = "MVTEXT";

const std::vector<ServiceTable>& tables();
// CREATE TABLE, trigger and view statements, in order.
std::vector<std::string> createStatements(const std::vector<ServiceTable>& tables);
// Declared type for a kind, as reported back to the client.
std::string declaredType(const std::string& kind);
}
