#pragma once
// The service's SQLite database: the remote tables with their triggers and views, the server's SQL
// functions, the text collation, and an authorizer that lets client statements read and write the
// known tables only. All calls are serialised; the HTTP threads share one instance.

#include "ServiceSchema.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A refused or failed statement: the HTTP status and the message the client shows.
struct ServiceError : std::runtime_error {
    ServiceError(int s, const std::string& m) : std::runtime_error(m), status(s) {}
    int status;
};

class ServiceDatabase {
public:
    ServiceDatabase() = default;
    ~ServiceDatabase();
    ServiceDatabase(const ServiceDatabase&) = delete;
    ServiceDatabase& operator=(const ServiceDatabase&) = delete;

    // Opens (creating the schema when the file is new). Throws std::runtime_error.
    void open(const std::string& path);
    // Drops everything and makes the empty schema again, then runs the trusted seed SQL (may be empty).
    void reset(const std::string& seedSql);

    // One client request: {"sql", "params", "mode"} -> {"columns", "rows", "rowsAffected"}.
    // Throws ServiceError (4xx for the client's mistakes).
    nlohmann::json execute(const nlohmann::json& request);

    // Trusted statements of the admin endpoint: no authorizer, several statements allowed; returns
    // the rows of the last one.
    nlohmann::json adminQuery(const std::string& sql);

    // Trusted bulk seed of the admin endpoint: `count` rows of one table in one statement, with
    // values made from the row number (ids from `first` on, texts "<column> <id>", markers 0);
    // `values` names further columns with SQL expressions over the row's id `i`. The triggers give
    // every row its own growing stamp. Returns the number of rows written.
    int fill(const std::string& table, int count, int first, int tenant, const nlohmann::json& values);

    // The back office of the tenant: uploaded time entries and attendance records (ids <= 0) get
    // the next positive ids, and their team links follow. Returns the number of rows renumbered.
    int runBackOffice();

    const std::set<std::string>& knownTables() const { return m_known; }

private:
    void configure();
    void createSchema();
    void exec(const std::string& sql);
    nlohmann::json runStatement(const std::string& sql, const nlohmann::json& params, bool wantRows,
                                bool authorize, std::int64_t& changes);
    void forgetStatements();
    static int authorizer(void* self, int action, const char* a, const char* b, const char* db, const char* trigger);

    std::recursive_mutex m_mutex;
    sqlite3* m_db = nullptr;
    std::string m_path;
    std::set<std::string> m_known; // lower-case names of the tables and views clients may use
    std::unordered_map<std::string, sqlite3_stmt*> m_statements;          // prepared client statements
    std::unordered_map<std::string, std::vector<std::string>> m_translations; // client text -> SQLite statements
    std::unordered_map<std::string, std::vector<std::string>> m_parameterNames; // SQLite statement -> its parameters
    bool m_authorizing = false;
};
