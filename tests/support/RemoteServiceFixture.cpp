/*
 * Starts the remote service in this process with the shared test TLS files, a new admin token and
 * a database in its own temporary folder. It can then reset the database through the admin route,
 * and finally points the installation settings at the service. admin() is the one path for admin
 * requests and throws on any failure.
 */
#include "RemoteServiceFixture.h"

#include "TestEnv.h"
#include "TestTls.h"
#include "platform/core/InstallSettings.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QUuid>
#include <stdexcept>

RemoteServiceFixture::RemoteServiceFixture(const std::string& seed)
    : m_dir(QDir::tempPath() + QStringLiteral("/moravel-remote-XXXXXX"))
{
    const TestTls::Files& tls = TestTls::shared();
    // A new token for each fixture; admin() sends it in the admin header.
    m_adminToken = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    ServiceConfig cfg;
    cfg.dbPath = m_dir.filePath(QStringLiteral("remote.sqlite")).toStdString();
    cfg.certFile = tls.certFile.toStdString();
    cfg.keyFile = tls.keyFile.toStdString();
    cfg.adminToken = m_adminToken;
    cfg.user = User;
    cfg.password = Password;
    cfg.legacyAccessKey = LegacyKey;
    cfg.demoSeedSql = demoSeedSql();
    cfg.keepAliveSeconds = 1; // tests stop the service while clients still hold connections
    m_service = std::make_unique<RemoteService>(cfg);
    m_service->start();
    // "none" skips the reset request; any other seed name is passed to it.
    if (seed != "none")
        admin("reset", {{"seed", seed}});
    // Called after start(), so host() already has the service's port.
    installSettings();
}

RemoteServiceFixture::~RemoteServiceFixture()
{
    m_service->stop();
}

std::string RemoteServiceFixture::demoSeedSql()
{
    QFile f(TestEnv::sourceDir() + QStringLiteral("/remote-service/demo-seed.sql"));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("demo seed not found");
    return f.readAll().toStdString();
}

nlohmann::json RemoteServiceFixture::admin(const std::string& route, const nlohmann::json& body)
{
    // A new client for each call. It checks the service certificate against the test CA and waits
    // up to 30 seconds for an answer.
    httplib::SSLClient client("127.0.0.1", m_service->adminPort());
    client.set_ca_cert_path(TestTls::shared().caFile.toLocal8Bit().constData());
    client.enable_server_certificate_verification(true);
    client.set_read_timeout(30, 0);
    const httplib::Headers headers{{RemoteService::AdminTokenHeader, m_adminToken}};
    auto res = client.Post(("/admin/" + route).c_str(), headers, body.dump(), "application/json");
    if (!res)
        throw std::runtime_error("admin request failed: " + httplib::to_string(res.error()));
    if (res->status != 200)
        throw std::runtime_error("admin " + route + ": " + std::to_string(res->status) + " " + res->body);
    // An answer body that is not JSON makes parse throw as well.
    return nlohmann::json::parse(res->body);
}

void RemoteServiceFixture::installSettings(const QString& confFile)
{
    // Starts from a copy of the current settings and overrides only these keys; Remote and Legacy
    // get the same host.
    IniFile ini = *InstallSettings::snapshot();
    ini.setValue("Remote", "Host", host());
    ini.setValue("Remote", "User", User);
    ini.setValue("Remote", "Password", Password);
    ini.setValue("Legacy", "Host", host());
    ini.setValue("Legacy", "AccessKey", LegacyKey);
    ini.setValue("TLS", "CAFile", TestTls::shared().caFile);
    InstallSettings::setForTesting(ini);
    if (!confFile.isEmpty() && !ini.save(confFile))
        throw std::runtime_error("cannot write " + confFile.toStdString());
}
