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

    // The tenant of the synchronisation benchmarks (PIN 4711, id 1, no keys) with 50,000 master-data
    // rows and 20,000 time entries of today: 70,000 rows a first full synchronisation downloads.
    void seedTenant70000()
    {
        ServiceDatabase& db = service->database();
        db.reset("INSERT INTO Mandant (Mandant_ID, Mandant_PIN, Mandant_Firma, Mandant_CryptoCheck, Mandant_MaxAlterZeiten) "
                 "VALUES (1, 4711, 'Bench AG', 'Bench AG', 3650);"
                 "INSERT INTO SyncVersion (Mandant_ID, dtServer, dtClients, ID_Planung) VALUES (1, '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000', 1);");
        for (const Seed& s : kMasterData)
            db.fill(s.table, s.rows, 1, 1, nlohmann::json::object());
        db.fill(kTimeEntries.table, kTimeEntries.rows, 1, 1,
                {{"MobileID", "-(n.i + 1) * 1000"}, {"ZER_Datum", "strftime('%Y-%m-%d 00:00:00.000', 'now')"}});
    }

    struct Seed {
        const char* table;
        int rows;
    };
    static constexpr Seed kMasterData[] = {{"A_Adressen", 20000}, {"A_Personal", 2000}, {"P_PROJEKT", 5000}, {"P_PROJEKTPHASEN", 5000},
                                           {"R_KAUFTRAG", 10000}, {"Z_KOSTENART", 3000}, {"M_Material", 5000}};
    static constexpr Seed kTimeEntries = {"Z_Erfassung", 20000};
    static constexpr int kTotalRows = 70000;

    // 100,000 time entries of tenant 1 in 2024 that the server knew once (and no longer has): a full
    // resynchronisation marks them all and purges them at its end.
    static constexpr const char* kKnownEntries100000 =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)"
        " INSERT INTO Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_LPE, ZER_Datum, ZER_Text, Owner, CloudStatus, komplett)"
        " SELECT 1, i, -i * 1000, 101 + i % 20, strftime('%Y-%m-%d 00:00:00.000', '2024-01-01', '+' || (i % 365) || ' days'),"
        " 'Arbeit an Objekt ' || i, 0, 2, 0 FROM n";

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
