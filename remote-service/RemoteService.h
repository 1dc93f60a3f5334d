#pragma once
// The reference remote-database service: our protocol over HTTPS on loopback (or where told), the
// legacy decryption endpoint, and a separate admin endpoint for tests and the demo.

#include "ServiceDatabase.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

struct ServiceConfig {
    std::string dbPath;
    std::string listenHost = "127.0.0.1";
    int port = 0;          // 0: any free port
    std::string certFile;
    std::string keyFile;
    std::string adminHost = "127.0.0.1";
    int adminPort = 0;     // 0: any free port; -1: no admin endpoint
    std::string adminToken;
    std::string user;      // the service credentials that clients send with HTTP Basic
    std::string password;
    std::string legacyAccessKey;
    std::map<std::string, std::string> legacyMap; // enciphered text -> plain text
    std::string demoSeedSql; // what "reset" with seed "demo" loads
    // How long an idle kept-alive connection stays open; stopping the service waits for idle
    // connections up to this long.
    int keepAliveSeconds = 30;
    std::set<std::string> paths = {"/moravel/remotedb/Version3b/", "/moravel/remotedb/Version3a/"};
    // The statement journal keeps the latest this many statements; older ones are dropped (and
    // counted), so a long run with the admin endpoint on keeps its memory bounded.
    std::size_t journalLimit = 20000;
};

class RemoteService {
public:
    explicit RemoteService(ServiceConfig config);
    ~RemoteService();
    RemoteService(const RemoteService&) = delete;
    RemoteService& operator=(const RemoteService&) = delete;

    // Opens the database and starts listening. Throws std::runtime_error.
    void start();
    void stop();
    int port() const { return m_port; }
    int adminPort() const { return m_adminPort; }
    // Statements received on the protocol paths since the start, journal or not.
    long long requestCount() const { return m_requests.load(); }
    // Changes ServiceConfig::journalLimit of the running service; a longer journal is cut at once.
    void setJournalLimit(std::size_t limit);
    ServiceDatabase& database() { return m_db; }

    static constexpr const char* LegacyPath = "/lizenz/service/Version1/EntschluessleAlteToolDLL/";
    static constexpr const char* AdminTokenHeader = "X-Admin-Token";

    // Reads a legacy map fixture: a JSON object of enciphered text -> plain text.
    static std::map<std::string, std::string> loadLegacyMap(const std::string& path);

private:
    struct Impl;
    struct Fault {
        std::string match; // lower-case part of the statement text; empty matches every statement
        int remaining = 1; // counts matching statements down to the one that fails
        std::string action = "fail"; // fail | drop
        std::string when = "before"; // drop before or after executing
        int status = 500;
        std::string message = "Eingespielter Fehler";
    };

    nlohmann::json handleAdmin(const std::string& route, const nlohmann::json& body);
    bool credentialsMatch(const std::string& authorization) const;
    void cutJournal(); // with m_stateMutex held

    ServiceConfig m_config;
    ServiceDatabase m_db;
    std::unique_ptr<Impl> m_impl;
    int m_port = 0;
    int m_adminPort = 0;
    std::mutex m_stateMutex; // journal, faults, paths, legacy map
    std::deque<nlohmann::json> m_journal;
    long long m_journalDropped = 0;
    std::atomic<long long> m_requests{0};
    std::vector<Fault> m_faults;
    std::set<std::string> m_paths;
    std::vector<unsigned char> m_credentialHash;
    std::vector<unsigned char> m_tokenHash;
    std::vector<unsigned char> m_accessKeyHash;
};
