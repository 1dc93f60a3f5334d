// The first full synchronisation of a tenant with 50,000 master-data rows and 20,000 time entries
// from the reference remote service on loopback: rows per second and peak memory of the runs (a
// run stops after 10,000 rows and the next continues, as the window would start them), side by
// side with a baseline that fetches the same pages and inserts the same rows with the same
// statements and does nothing else. Targets: at least half the baseline's rate, below 150 MB.
// Both on a local file on disk, in the program's journal mode (write-ahead log) and in the rollback
// journal of earlier releases. Also the longest wait of the window's reads while a full
// resynchronisation marks and purges a local file of 100,000 entries (target below 16 ms, one
// frame), with the median and the 99th percentile of those reads and, as the baseline, the same
// read while nothing else uses the file.

#include "BenchMain.h"
#include "Clock.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "InstallSettings.h"
#include "LocalSchema.h"
#include "TVerschluesseln.h"
#include "platform/remote/RemoteConnection.h"
#include "platform/remote/RemoteDataset.h"
#include "SyncBenchService.h"
#include "sync/DownloadSupport.h"
#include "sync/TDatenAusCloudThread.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Seed = SyncBench::Service::Seed;
constexpr auto& kMasterData = SyncBench::Service::kMasterData;
constexpr int kTotalRows = SyncBench::Service::kTotalRows;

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
    SyncBench::Service remote;

    Env() { remote.seedTenant70000(); }

    // A new local file of a logged-in tenant that has never synchronised.
    std::unique_ptr<DbConnection> localFile(const QString& name, int journal)
    {
        return remote.localFile(name + QLatin1Char('-') + QLatin1String(SyncBench::journalName(journal)) + QStringLiteral(".sqlite"),
                                journal, QStringLiteral("Bench AG"));
    }
};

Env& env()
{
    return BenchSupport::sharedSetUp<Env>();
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
    const int stored = localRows(ui);
    if (stored == 0)
        state.SkipWithError("the download stored nothing");
    state.counters["rows_stored"] = stored;
}

void BM_FirstFullSynchronisation(benchmark::State& state)
{
    Env& e = env();
    for (auto _ : state) {
        auto ui = e.localFile("download", static_cast<int>(state.range(0)));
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
BENCHMARK(BM_FirstFullSynchronisation)->ArgName("wal")->Arg(SyncBench::Rollback)->Arg(SyncBench::WriteAheadLog)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The same pages and the same insert statements, nothing else: no bookkeeping, no reconciliation.
void BM_BaselineSamePagesSameInserts(benchmark::State& state)
{
    Env& e = env();
    for (auto _ : state) {
        auto ui = e.localFile("baseline", static_cast<int>(state.range(0)));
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
BENCHMARK(BM_BaselineSamePagesSameInserts)->ArgName("wal")->Arg(SyncBench::Rollback)->Arg(SyncBench::WriteAheadLog)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A full resynchronisation of a file with 100,000 entries known to the server, of which the server
// still has 20,000: every entry is marked, the downloads clear the marks of those that came, and
// the last run purges the rest. The UI thread reads the file every 50 ms meanwhile, as the window
// would; the longest of those reads is the longest the window waits for the file.
void BM_FullResyncOf100000EntriesKeepsWindowResponsive(benchmark::State& state)
{
    Env& e = env();
    for (auto _ : state) {
        state.PauseTiming();
        auto ui = e.localFile("resync", static_cast<int>(state.range(0)));
        ui->exec(SyncBench::Service::kKnownEntries100000);
        ui->close();
        state.ResumeTiming();

        std::vector<double> readsMs;
        QEventLoop loop;
        QElapsedTimer sinceRead;
        QTimer tick;
        tick.setInterval(10);
        const auto readDay = [&] {
            QElapsedTimer read;
            read.start();
            {
                DbQuery q(ui.get());
                // The day overview's read of one person's day.
                q.setSql("select * from Z_ERFASSUNG where Mandant_ID = 1 and ZER_LPE = 101 and ZER_Datum = '2024-04-01 00:00:00.000'"
                         " order by ZER_Von");
                q.open();
                benchmark::DoNotOptimize(q.fetchAll().size());
            }
            // As the window's deferred close: with a write-ahead log the handle is kept, not closed.
            if (ui->isWriteAheadLog())
                ui->releaseFile();
            else
                ui->close();
            return static_cast<double>(read.nsecsElapsed()) / 1e6;
        };
        // The baseline: the same read while nothing else uses the file.
        std::vector<double> quietMs;
        for (int i = 0; i < 21; ++i)
            quietMs.push_back(readDay());
        QObject::connect(&tick, &QTimer::timeout, [&] {
            if (sinceRead.elapsed() < 50)
                return;
            readsMs.push_back(readDay());
            sinceRead.restart();
        });
        int runs = 0;
        bool finished = false;
        std::function<void()> startRun = [&] {
            ++runs;
            TDatenAusCloudThread::CreateWithSync(
                ui->clone(), 4711, QString(), 101,
                [&](TDatenAusCloudThread*, TSyncStatus s, int) {
                    if (s == TSyncStatus::SyncRestart && runs < 20)
                        QTimer::singleShot(0, &loop, startRun);
                    if (s == TSyncStatus::SyncUpdateFertig) {
                        finished = true;
                        loop.quit();
                    }
                },
                0, 1, false, "V 1.52.0");
        };
        startRun();
        sinceRead.start();
        tick.start();
        QTimer::singleShot(300000, &loop, &QEventLoop::quit);
        loop.exec();
        tick.stop();
        TDatenAusCloudThread::BeendeAlleThreads();
        TDatenAusCloudThread::WarteAufAlleThreads(10000);
        if (!finished)
            state.SkipWithError("the resynchronisation did not finish");
        const auto quantile = [](std::vector<double> v, double q) {
            if (v.empty())
                return 0.0;
            std::sort(v.begin(), v.end());
            return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
        };
        state.counters["max_ui_read_ms"] = quantile(readsMs, 1.0);
        state.counters["p99_ui_read_ms"] = quantile(readsMs, 0.99);
        state.counters["median_ui_read_ms"] = quantile(readsMs, 0.5);
        state.counters["ui_reads_over_16ms"] = static_cast<double>(std::count_if(readsMs.begin(), readsMs.end(), [](double ms) { return ms > 16; }));
        state.counters["ui_reads"] = static_cast<double>(readsMs.size());
        state.counters["quiet_ui_read_ms"] = quantile(quietMs, 0.5);
        state.counters["runs"] = runs;
        state.counters["entries_left"] = [&] {
            DbQuery q(ui.get());
            q.setSql("select count(*) from Z_ERFASSUNG");
            q.open();
            const int n = q.field(0).asInteger();
            q.close();
            ui->close();
            return n;
        }();
    }
}
BENCHMARK(BM_FullResyncOf100000EntriesKeepsWindowResponsive)->ArgName("wal")->Arg(SyncBench::Rollback)->Arg(SyncBench::WriteAheadLog)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks<QCoreApplication>(argc, argv);
}
