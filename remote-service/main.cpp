// moravel-remote-service: the reference remote-database service for tests and the demo.
//   moravel-remote-service --db FILE --listen 127.0.0.1:PORT [--cert FILE --key FILE | --tls-dir DIR]
//                          [--admin-port PORT] [--admin-token-file FILE] [--seed FILE]
//                          [--legacy-map FILE] [--config FILE]
// The service user and password, the legacy access key and the admin token come from the config
// file (INI: [Service] User, Password, LegacyAccessKey, AdminToken) or the environment
// (MORAVEL_SERVICE_USER, MORAVEL_SERVICE_PASSWORD, MORAVEL_LEGACY_KEY, MORAVEL_ADMIN_TOKEN), never from
// the command line, where other users could read them.

#include "Certificates.h"
#include "RemoteService.h"
#include "platform/core/IniFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace {

// Written only by the signal handler; a volatile sig_atomic_t is the type a handler may set. main
// polls it every 100 ms.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

// Returns exit code 2, so callers can simply return usage().
int usage()
{
    std::cerr << "usage: moravel-remote-service --db FILE --listen HOST:PORT [--cert FILE --key FILE | --tls-dir DIR]\n"
                 "       [--admin-port PORT] [--seed FILE] [--legacy-map FILE] [--config FILE] [--allow-remote]\n";
    return 2;
}

// Reads the whole file in binary mode, so its bytes reach the string unchanged.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A set, non-empty environment variable wins over the INI file; an empty one falls back to the
// file's [Service] key.
std::string setting(const IniFile& ini, const char* key, const char* env)
{
    const char* v = std::getenv(env);
    if (v && *v)
        return v;
    return ini.readString("Service", key).toStdString();
}

// The "127." prefix test accepts any 127.x.y.z address. For IPv6 only "::1" counts, which the
// --listen parsing has already stripped of its brackets.
bool isLoopback(const std::string& host)
{
    return host == "127.0.0.1" || host == "::1" || host == "localhost" || host.rfind("127.", 0) == 0;
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ServiceConfig cfg;
    std::string tlsDir, seedFile, legacyFile, configFile;
    bool allowRemote = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Throws when the flag is the last argument; the catch below reports it together with the
        // usage text.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::runtime_error("missing value after " + a);
            return argv[++i];
        };
        try {
            if (a == "--db") cfg.dbPath = next();
            else if (a == "--listen") {
                const std::string v = next();
                // Splits at the last colon, so "[::1]:8443" yields the host "[::1]" and port 8443,
                // and the brackets are then removed. A port that is not a number makes std::stoi
                // throw, which ends in usage().
                const auto colon = v.rfind(':');
                if (colon == std::string::npos)
                    return usage();
                cfg.listenHost = v.substr(0, colon);
                if (cfg.listenHost.size() > 2 && cfg.listenHost.front() == '[')
                    cfg.listenHost = cfg.listenHost.substr(1, cfg.listenHost.size() - 2);
                cfg.port = std::stoi(v.substr(colon + 1));
            }
            else if (a == "--cert") cfg.certFile = next();
            else if (a == "--key") cfg.keyFile = next();
            else if (a == "--tls-dir") tlsDir = next();
            else if (a == "--admin-port") cfg.adminPort = std::stoi(next());
            else if (a == "--seed") seedFile = next();
            else if (a == "--legacy-map") legacyFile = next();
            else if (a == "--config") configFile = next();
            else if (a == "--allow-remote") allowRemote = true;
            else return usage();
        } catch (const std::exception& e) {
            std::cerr << e.what() << "\n";
            return usage();
        }
    }
    // --db is the only option that must be given.
    if (cfg.dbPath.empty())
        return usage();
    // Checked before any config file or environment value is read.
    if (!isLoopback(cfg.listenHost) && !allowRemote) {
        std::cerr << "refusing to listen on " << cfg.listenHost << " without --allow-remote\n";
        return 2;
    }
    try {
        IniFile ini;
        if (!configFile.empty()) {
            auto loaded = IniFile::load(QString::fromStdString(configFile));
            if (!loaded)
                throw std::runtime_error("cannot read " + configFile);
            ini = *loaded;
        }
        cfg.user = setting(ini, "User", "MORAVEL_SERVICE_USER");
        cfg.password = setting(ini, "Password", "MORAVEL_SERVICE_PASSWORD");
        cfg.legacyAccessKey = setting(ini, "LegacyAccessKey", "MORAVEL_LEGACY_KEY");
        cfg.adminToken = setting(ini, "AdminToken", "MORAVEL_ADMIN_TOKEN");
        // Without an admin token the admin port becomes -1, whatever --admin-port said.
        if (cfg.adminToken.empty())
            cfg.adminPort = -1;
        if (!seedFile.empty())
            cfg.demoSeedSql = readFile(seedFile);
        if (!legacyFile.empty())
            cfg.legacyMap = RemoteService::loadLegacyMap(legacyFile);

        // If either the cert or the key path is missing, both are replaced by fixed file names in
        // tlsDir, which defaults to the database's directory.
        if (cfg.certFile.empty() || cfg.keyFile.empty()) {
            // First start without a certificate: make a private CA and a server certificate once.
            if (tlsDir.empty())
                tlsDir = QFileInfo(QString::fromStdString(cfg.dbPath)).absolutePath().toStdString();
            const std::string ca = tlsDir + "/service-ca.pem";
            cfg.certFile = tlsDir + "/service-cert.pem";
            cfg.keyFile = tlsDir + "/service-key.pem";
            // New certificates are made only when one of the two files is missing; on later starts
            // the existing files are used again.
            if (!QFile::exists(QString::fromStdString(cfg.certFile)) || !QFile::exists(QString::fromStdString(cfg.keyFile))) {
                Certificates::writeFiles(Certificates::makeCaAndServer("Moravel Remote Service CA", 825), ca,
                                         cfg.certFile, cfg.keyFile);
                std::cout << "made a certificate; clients trust " << ca << "\n";
            }
        }
        // Checked before the service opens the database file, so the demo seed runs only when the
        // file did not yet exist.
        const bool fresh = !QFile::exists(QString::fromStdString(cfg.dbPath));
        RemoteService service(cfg);
        service.start();
        if (fresh && !cfg.demoSeedSql.empty())
            service.database().reset(cfg.demoSeedSql);
        std::cout << "listening on " << cfg.listenHost << ":" << service.port();
        if (service.adminPort() > 0)
            std::cout << ", admin on 127.0.0.1:" << service.adminPort();
        std::cout << std::endl;
        // The handlers only set g_stop; the loop below notices it and stops the service before
        // main returns.
        std::signal(SIGINT, onSignal);
        std::signal(SIGTERM, onSignal);
        while (!g_stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        service.stop();
    } catch (const std::exception& e) {
        std::cerr << "moravel-remote-service: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
