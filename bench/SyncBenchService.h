#pragma once
// What the synchronisation benchmarks share: the reference remote service on loopback with a test
// CA, the installation settings that point the client at it, and new local files on disk, written
// as the program writes them (write-ahead log) or, as the baseline, with the rollback journal and
// its disk sync per commit that earlier releases used.

#include "Clock.h"
#include "DbConnection.h"
#include "InstallSettings.h"
#include "LocalSchema.h"
#include "remote-service/Certificates.h"
#include "remote-service/RemoteService.h"

#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace SyncBench {

// The journal of a measured local file: benchmark argument 0 or 1.
enum Journal { Rollback = 0, WriteAheadLog = 1 };
inline const char* journalName(int journal) { return journal == WriteAheadLog ? "wal" : "rollback"; }

struct Service {
    static constexpr const char* kUser = "[11111111-2222-3333-4444-555555555555]";
    static constexpr const char* kPassword = "[66666666-7777-8888-9999-000000000000]";

    // On disk (the system's temporary folder), as a user's file is.
    QTemporaryDir dir;
    std::unique_ptr<RemoteService> service;

    Service() { start(); }
    // In a folder of the caller's choice, e.g. in memory, where the disk syncs of the service's
    // database would otherwise cover what is measured.
    explicit Service(const QString& dirTemplate)
        : dir(dirTemplate)
    {
        start();
    }

    // The test CA the service's certificate is signed with.
    QString caFile() const { return dir.filePath("ca.pem"); }

    // The installation settings that point the client at the service.
    IniFile installSettings() const
    {
        IniFile ini;
        ini.setValue("Remote", "Host", QStringLiteral("127.0.0.1:%1").arg(service->port()));
        ini.setValue("Remote", "User", kUser);
        ini.setValue("Remote", "Password", kPassword);
        ini.setValue("TLS", "CAFile", caFile());
        return ini;
    }

    // A new local file of the logged-in demo tenant (PIN 4711, id 1) with the current schema,
    // closed and ready for a thread's clone.
    std::unique_ptr<DbConnection> localFile(const QString& name, int journal, const QString& firmaName = QString())
    {
        DbConnectionOptions o;
        o.path = dir.filePath(name);
        QFile::remove(o.path);
        o.writeAheadLog = journal == WriteAheadLog;
        o.autoCheckpoint = false; // as the window's connection
        auto ui = std::make_unique<DbConnection>(o);
        if (o.writeAheadLog)
            ui->useWriteAheadLog();
        for (const TableDef& t : localSchemaTables())
            ui->exec(createTableSql(t));
        for (const IndexDef& i : localSchemaIndexes())
            ui->exec(createIndexSql(i));
        ui->exec("insert into INTERNAL (KEYVALUE, INTVALUE) values ('Mandant_ID', 1)");
        if (!firmaName.isEmpty())
            ui->exec("insert into INTERNAL (KEYVALUE, TXTVALUE) values ('Firma_Name', '" + firmaName + "')");
        ui->exec("insert into MandantenLogIn (FirmaPin, UserKurz, MandantID, LastSyncDate) values (4711, 'demo', 1, '"
                 + Clock::now().toDbText() + "')");
        ui->close();
        return ui;
    }

private:
    void start()
    {
        qputenv("MORAVEL_PROTECT_KEYFILE", dir.filePath("protect.key").toUtf8());
        const CertificateSet set = Certificates::makeCaAndServer("Moravel Bench CA");
        const QString cert = dir.filePath("server.pem"), key = dir.filePath("server.key");
        Certificates::writeFiles(set, caFile().toStdString(), cert.toStdString(), key.toStdString());
        ServiceConfig cfg;
        cfg.dbPath = dir.filePath("remote.sqlite").toStdString();
        cfg.certFile = cert.toStdString();
        cfg.keyFile = key.toStdString();
        cfg.adminPort = -1;
        cfg.user = kUser;
        cfg.password = kPassword;
        service = std::make_unique<RemoteService>(cfg);
        service->start();
        InstallSettings::setForTesting(installSettings());
    }
};

}
