#pragma once
// The reference remote service for tests: runs in this process on free loopback ports, with the
// test CA, a database in a private temporary folder and matching installation settings
// ([Remote] Host/User/Password, [Legacy] Host/AccessKey, [TLS] CAFile). Stops when destroyed.

#include "remote-service/RemoteService.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <nlohmann/json.hpp>

class RemoteServiceFixture {
public:
    static constexpr const char* User = "[11111111-2222-3333-4444-555555555555]";
    static constexpr const char* Password = "[66666666-7777-8888-9999-000000000000]";
    static constexpr const char* LegacyKey = "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}";

    // seed: "demo" loads remote-service/demo-seed.sql, "none" leaves the tables empty.
    explicit RemoteServiceFixture(const std::string& seed = "demo");
    ~RemoteServiceFixture();

    int port() const { return m_service->port(); }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    RemoteService& service() { return *m_service; }

    // One admin request (route such as "sql", "fault", "journal"); throws std::runtime_error
    // when the service does not answer 200.
    nlohmann::json admin(const std::string& route, const nlohmann::json& body = nlohmann::json::object());
    nlohmann::json adminSql(const std::string& sql) { return admin("sql", {{"sql", sql}}); }
    // The statements received since the last reset or clear.
    nlohmann::json journal() { return admin("journal")["statements"]; }

    // Writes the installation settings for this service into the in-memory settings (and, when a
    // path is given, into that file too, for a client started as a child process).
    void installSettings(const QString& confFile = QString());

    static std::string demoSeedSql();

private:
    QTemporaryDir m_dir;
    std::string m_adminToken;
    std::unique_ptr<RemoteService> m_service;
};
