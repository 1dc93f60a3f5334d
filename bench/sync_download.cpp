// The first full synchronisation of a tenant with 50,000 master-data rows and 20,000 time entries
// from the reference remote service on loopback: rows per second and peak memory of the runs (a
// run stops after 10,000 rows and the next continues, as the window would start them), side by
// side with a baseline that fetches the same pages and inserts the same rows with the same
// statements and does nothing else. Targets: at least half the baseline's rate, below 150 MB.
//
// The local file lies in memory where the machine offers it (/dev/shm): both sides commit every
// row on its own, and the disk would measure the same fsync on both.

#include "BenchMain.h"
#include "BenchService.h"
#include "Clock.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "InstallSettings.h"
#include "LocalSchema.h"
#include "TVerschluesseln.h"
#include "platform/remote/RemoteConnection.h"
#include "platform/remote/RemoteDataset.h"
#include "remote-service/Certificates.h"
#include "remote-service/RemoteService.h"
#include "sync/DownloadSupport.h"
#include "sync/TDatenAusCloudThread.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <fstream>
#include <memory>

namespace {


struct Seed {
    const char* table;
    int rows;
};
// 50,000 master-data rows and 20,000 time entries.
const Seed kMasterData[] = {{"A_Adressen", 20000}, {"A_Personal", 2000}, {"P_PROJEKT", 5000}, {"P_PROJEKTPHASEN", 5000},
                            {"R_KAUFTRAG", 10000}, {"Z_KOSTENART", 3000}, {"M_Material", 5000}};
const Seed kTimeEntries = {"Z_Erfassung", 20000};
constexpr int kTotalRows = 70000;

QString tempRoot()
{
    return QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm/moravel-bench-XXXXXX")
                                                            : QDir::tempPath() + QStringLiteral("/moravel-bench-XXXXXX");
}

// Peak resident memory since the last reset (Linux: clear_refs 5 resets the high-water mark).
void resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}
double peakMemoryMB()
{
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmHWM:") {
            double kb = 0;
            in >> kb;
            return kb / 1024.0;
        }
        in.ignore(1 << 20, '\n');
    }
    return 0;
}

struct Env {
    QTemporaryDir dir{tempRoot()};
    std::unique_ptr<RemoteService> service;

    Env()
    {
        qputenv("MORAVEL_PROTECT_KEYFILE", dir.filePath("protect.key").toUtf8());
        service = BenchService::start(dir, "Moravel Bench CA");
        ServiceDatabase& db = service->database();
        db.reset("INSERT INTO Mandant (Mandant_ID, Mandant_PIN, Mandant_Firma, Mandant_CryptoCheck, Mandant_MaxAlterZeiten) "
                 "VALUES (1, 4711, 'Bench AG', 'Bench AG', 3650);"
                 "INSERT INTO SyncVersion (Mandant_ID, dtServer, dtClients, ID_Planung) VALUES (1, '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000', 1);");
        for (const Seed& s : kMasterData)
            db.fill(s.table, s.rows, 1, 1, nlohmann::json::object());
        db.fill(kTimeEntries.table, kTimeEntries.rows, 1, 1,
                {{"MobileID", "-(n.i + 1) * 1000"}, {"ZER_Datum", "strftime('%Y-%m-%d 00:00:00.000', 'now')"}});
    }

    // A new local file of a logged-in tenant that has never synchronised.
    std::unique_ptr<DbConnection> localFile(const QString& name)
    {
        DbConnectionOptions o;
        o.path = dir.filePath(name);
        QFile::remove(o.path);
        auto ui = std::make_unique<DbConnection>(o);
        for (const TableDef& t : localSchemaTables())
            ui->exec(createTableSql(t));
        ui->exec("insert into INTERNAL (KEYVALUE, INTVALUE) values ('Mandant_ID', 1)");
        ui->exec("insert into INTERNAL (KEYVALUE, TXTVALUE) values ('Firma_Name', 'Bench AG')");
        ui->exec("insert into MandantenLogIn (FirmaPin, UserKurz, MandantID, LastSyncDate) values (4711, 'demo', 1, '"
                 + Clock::now().toDbText() + "')");
        ui->close();
        return ui;
    }
};

Env& env()
{
    static Env* e = new Env;
    return *e;
}

int localRows(DbConnection& ui)
{
    int n = 0;
    {
        DbQuery q(&ui);
        for (const char* t : {"A_ADRESSEN", "A_PERSONAL", "P_PROJEKT", "P_PROJEKTPHASEN", "R_KAUFTRAG", "Z_KOSTENART",
                              "M_Material", "Z_ERFASSUNG"}) {
            q.setSql(QStringLiteral("select count(*) from ") + QLatin1String(t));
            q.open();
            n += q.field(0).asInteger();
        }
    }
    ui.close();
    return n;
}

// The figures of one measured download into `ui`, timed from `timer`.
void report(benchmark::State& state, const QElapsedTimer& timer, DbConnection& ui)
{
    const double seconds = static_cast<double>(timer.elapsed()) / 1000.0;
    state.counters["rows_per_s"] = kTotalRows / seconds;
    state.counters["peak_MB"] = peakMemoryMB();
    state.counters["rows_stored"] = localRows(ui);
}

void BM_FirstFullSynchronisation(benchmark::State& state)
{
    Env& e = env();
    for (auto _ : state) {
        auto ui = e.localFile("download.sqlite");
        resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        int runs = 0;
        // Each run stops at the row limit and the next continues, until one completes.
        for (bool complete = false; !complete && runs < 20; ++runs) {
            auto t = TDatenAusCloudThread::CreateOhneStart(TSyncThreadType::sttSyncData, ui->clone(), 4711, nullptr, 0, "V 1.52.0");
            t->Vorbereiten();
            t->Synchronisiere();
            complete = !t->Terminated();
        }
        report(state, timer, *ui);
        state.counters["runs"] = runs;
    }
}
BENCHMARK(BM_FirstFullSynchronisation)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The same pages and the same insert statements, nothing else: no bookkeeping, no reconciliation.
void BM_BaselineSamePagesSameInserts(benchmark::State& state)
{
    Env& e = env();
    for (auto _ : state) {
        auto ui = e.localFile("baseline.sqlite");
        resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        RemoteConnection connection;
        connection.connectFromSettings();
        RemoteDataset remote(connection);
        const TVerschluesseln noKeys(0, 0, 0, false);
        auto tableRows = [&](const QString& pageSql, const QString& insertSql, const std::vector<const RemoteColumnDef*>& columns) {
            TDateTime stamp = TDateTime::encode(2000, 1, 1);
            for (;;) {
                remote.setSql(pageSql);
                remote.setInt("Mandant_ID", 1);
                remote.setDateTime("MUTTimeStamp", stamp);
                remote.open();
                if (remote.eof())
                    break;
                DbQuery q(ui.get());
                for (; !remote.eof(); remote.next()) {
                    q.setSql(insertSql);
                    DownloadRows::bind(remote, columns, q, noKeys);
                    q.execSql();
                    stamp = remote.field("MUTTimeStamp").asDateTime();
                }
                q.setConnection(nullptr);
                ui->close();
            }
        };
        for (const Seed& s : kMasterData) {
            const QString name = QString::fromLatin1(s.table);
            const auto columns = DownloadRows::storedColumns(*findRemoteTable(name));
            tableRows(" select top(2000) * from " + name + " where Mandant_ID = :Mandant_ID and (MUTTimeStamp > :MUTTimeStamp)  And FlagGeloescht = 0  Order by MUTTimeStamp ",
                      DownloadRows::insertSql(" INSERT OR REPLACE INTO " + name + " ( ", columns), columns);
        }
        const auto columns = DownloadRows::storedColumns(*findRemoteTable("Z_Erfassung"));
        tableRows("select top (2000) * from Z_Erfassung\nwhere  Owner = 0  and Mandant_ID = :Mandant_ID\nand (MUTTimeStamp > :MUTTimeStamp) \n And FlagGeloescht = 0 \nOrder By MUTTimeStamp",
                  DownloadRows::insertSql(" INSERT or REPLACE into Z_Erfassung (     Mandant_ID , ZER_ID , ", columns, 2,
                                          {{"CloudStatus", "2"}}),
                  columns);
        report(state, timer, *ui);
    }
}
BENCHMARK(BM_BaselineSamePagesSameInserts)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks<QCoreApplication>(argc, argv);
}
