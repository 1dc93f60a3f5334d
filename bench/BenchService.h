#pragma once
// The reference remote service of the synchronisation benchmarks: started on loopback with a
// test CA made in the caller's folder, and the installation settings pointed at it.
#include "InstallSettings.h"
#include "remote-service/Certificates.h"
#include "remote-service/RemoteService.h"

#include <QTemporaryDir>
#include <memory>

namespace BenchService {

inline constexpr const char* User = "[11111111-2222-3333-4444-555555555555]";
inline constexpr const char* Password = "[66666666-7777-8888-9999-000000000000]";

inline std::unique_ptr<RemoteService> start(const QTemporaryDir& dir, const char* caName)
{
    const CertificateSet set = Certificates::makeCaAndServer(caName);
    const QString ca = dir.filePath("ca.pem"), cert = dir.filePath("server.pem"), key = dir.filePath("server.key");
    Certificates::writeFiles(set, ca.toStdString(), cert.toStdString(), key.toStdString());
    ServiceConfig cfg;
    cfg.dbPath = dir.filePath("remote.sqlite").toStdString();
    cfg.certFile = cert.toStdString();
    cfg.keyFile = key.toStdString();
    cfg.adminPort = -1;
    cfg.user = User;
    cfg.password = Password;
    auto service = std::make_unique<RemoteService>(cfg);
    service->start();
    IniFile ini;
    ini.setValue("Remote", "Host", QStringLiteral("127.0.0.1:%1").arg(service->port()));
    ini.setValue("Remote", "User", User);
    ini.setValue("Remote", "Password", Password);
    ini.setValue("TLS", "CAFile", ca);
    InstallSettings::setForTesting(ini);
    return service;
}

}
