// The synchronisation against the reference remote service on loopback: the upload of 1,000
// finished time entries (target below 2 s), on a local file on disk in the program's journal mode
// and, as the baseline, in the rollback journal of earlier releases, the window's responsiveness during a whole run that
// uploads 1,000 entries (no stall of the UI thread above 100 ms) and one idle checking pass of a
// check thread (target below 5 ms of CPU).

#include "BenchMain.h"
#include "Clock.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "DbTransaction.h"
#include "InstallSettings.h"
#include "LocalSchema.h"
#include "SyncBenchService.h"
#include "sync/TDatenAusCloudThread.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <atomic>
#include <ctime>
#include <memory>
#include <vector>

namespace {

// Entries get ids never used before in this process, so repetitions upload new rows.
int g_nextEntry = 1;

struct Env {
    SyncBench::Service remote;
    std::unique_ptr<DbConnection> local;
    int journal = -1;

    // The local file of the measured journal mode, made anew when the mode changes.
    DbConnection& file(int j)
    {
        if (j != journal) {
            local = remote.localFile(QStringLiteral("Moravel-%1.sqlite").arg(SyncBench::journalName(j)), j);
            journal = j;
        }
        return *local;
    }
    DbConnection& ui() { return *local; }

    void insertEntries(int first, int count)
    {
        const TDateTime now = Clock::now();
        DbConnection& ui = *local;
        DbTransaction tx(ui);
        DbQuery q(&ui);
        q.setSql("insert into Z_ERFASSUNG (Mandant_ID, ZER_ID, ZER_LPE, ZER_ZKA, ZER_Type, ZER_Datum, ZER_Von, ZER_Bis, "
                 "ZER_Std100, ZER_Text, ZER_ERFDAT, ZER_ERFUSER, ZER_MUTDAT, ZER_MUTUSER, Owner, MobileID, komplett) "
                 "values (1, :id, 101, 'KA1', 1, :tag, :von, :bis, 1.5, :txt, :now, 'demo-mv', :now, 'demo-mv', 1, :id, 0)");
        for (int i = first; i < first + count; ++i) {
            q.paramByName("id").setAsInteger(-i);
            q.paramByName("tag").setAsDate(now);
            q.paramByName("von").setAsDateTime(TDateTime::encodeTime(8, 0));
            q.paramByName("bis").setAsDateTime(TDateTime::encodeTime(9, 30));
            q.paramByName("txt").setAsString(QStringLiteral("Montage Heizung, Kunde %1").arg(i));
            q.paramByName("now").setAsDateTime(now);
            q.execSql();
        }
        tx.commit();
        ui.close();
    }

    // Entries still waiting for their upload.
    int waiting()
    {
        int n = 0;
        {
            DbQuery q(local.get());
            q.setSql("select count(*) from Z_ERFASSUNG where Owner = 1");
            q.open();
            n = q.field(0).asInteger();
        }
        local->close();
        return n;
    }

    std::unique_ptr<TDatenAusCloudThread> thread(TSyncThreadType typ)
    {
        auto t = TDatenAusCloudThread::CreateOhneStart(typ, local->clone(), 4711, nullptr, 0, "V 1.52.0");
        t->Vorbereiten();
        return t;
    }
};

Env& env()
{
    return BenchSupport::sharedSetUp<Env>();
}

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void BM_Upload1000FinishedTimeEntries(benchmark::State& state)
{
    Env& e = env();
    e.file(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        e.insertEntries(g_nextEntry, 1000);
        g_nextEntry += 1000;
        auto t = e.thread(TSyncThreadType::sttSyncData);
        state.ResumeTiming();
        t->SendeZeiten();
    }
    if (e.waiting() > 0)
        state.SkipWithError("not every finished entry went up");
    state.counters["rows"] = 1000;
}
// Three uploads of new entries each; the "min" line is the fastest (a load on the machine only
// slows an upload down).
BENCHMARK(BM_Upload1000FinishedTimeEntries)->ArgName("wal")->Arg(SyncBench::Rollback)->Arg(SyncBench::WriteAheadLog)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime()
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

// A whole run on its own thread while the UI thread runs its event loop: a timer every 10 ms
// records the largest gap between two of its ticks, and every 200 ms the UI reads the local file as
// the window would, waiting for the file while the thread holds it (that wait counts in the gap of
// the next tick). Reports of the run go through the UI thread as in the program.
void BM_RunKeepsWindowResponsive(benchmark::State& state)
{
    Env& e = env();
    e.file(static_cast<int>(state.range(0)));
    double largestGapMs = 0;
    double largestReadMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        e.insertEntries(g_nextEntry, 1000);
        g_nextEntry += 1000;
        state.ResumeTiming();

        QEventLoop loop;
        std::atomic<bool> finished{false};
        QElapsedTimer sinceTick;
        QElapsedTimer sinceRead;
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            largestGapMs = std::max(largestGapMs, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
            if (sinceRead.elapsed() >= 200) {
                QElapsedTimer read;
                read.start();
                {
                    DbQuery q(&e.ui());
                    q.setSql("select count(*) from Z_ERFASSUNG where Owner = 1");
                    q.open();
                    benchmark::DoNotOptimize(q.field(0).asInteger());
                }
                e.ui().close();
                largestReadMs = std::max(largestReadMs, static_cast<double>(read.nsecsElapsed()) / 1e6);
                sinceRead.restart();
            }
        });
        auto run = TDatenAusCloudThread::CreateWithSync(
            e.ui().clone(), 4711, QString(), 101,
            [&](TDatenAusCloudThread*, TSyncStatus s, int) {
                if (s == TSyncStatus::SyncUpdateFertig) {
                    finished = true;
                    loop.quit();
                }
            },
            0, 1, false, "V 1.52.0");
        sinceTick.start();
        sinceRead.start();
        tick.start();
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
        tick.stop();
        run->Terminate();
        TDatenAusCloudThread::WarteAufAlleThreads(10000);
        if (!finished)
            state.SkipWithError("the run did not finish");
    }
    state.counters["max_ui_gap_ms"] = largestGapMs;
    state.counters["max_ui_read_ms"] = largestReadMs;
}
BENCHMARK(BM_RunKeepsWindowResponsive)->ArgName("wal")->Arg(SyncBench::Rollback)->Arg(SyncBench::WriteAheadLog)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A due pass of a check thread that finds nothing: the local tests and the server's stamp.
void BM_CheckPassIdle(benchmark::State& state)
{
    Env& e = env();
    e.file(SyncBench::WriteAheadLog);
    // Idle means in step: the uploaded entries carry the ids the office gave them, as the download
    // leaves them (otherwise each pass asks the server about every one of them).
    e.ui().exec("update Z_ERFASSUNG set ZER_ID = -ZER_ID where ZER_ID < 0");
    e.ui().close();
    auto t = e.thread(TSyncThreadType::sttCheckUpdate);
    t->LastSyncTimeStampSET(t->GibServerZeitstempel()); // in step with the server: nothing to find
    double cpu = 0;
    for (auto _ : state) {
        const double before = cpuSeconds();
        benchmark::DoNotOptimize(t->Pruefdurchgang());
        cpu += cpuSeconds() - before;
    }
    state.counters["cpu_ms_per_pass"] = benchmark::Counter(cpu * 1000.0 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CheckPassIdle)->Unit(benchmark::kMillisecond)->Iterations(50);

}

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv);
}
