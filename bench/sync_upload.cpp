// The synchronisation against the reference remote service on loopback: the upload of 1,000
// finished time entries (target below 5 s), the window's responsiveness during a whole run that
// uploads 1,000 entries (no stall of the UI thread above 100 ms), one idle checking pass of a
// check thread (target below 5 ms of CPU), and that pass with 15,000 entries awaiting their ids
// (at most 40 remote requests, below 200 ms).

#include "BenchMain.h"
#include "BenchService.h"
#include "Clock.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "DbTransaction.h"
#include "InstallSettings.h"
#include "LocalSchema.h"
#include "remote-service/Certificates.h"
#include "remote-service/RemoteService.h"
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

namespace {


struct Env {
    QTemporaryDir dir;
    std::unique_ptr<RemoteService> service;
    DbConnection ui;

    Env()
    {
        service = BenchService::start(dir, "Moravel Bench CA");

        DbConnectionOptions o;
        o.path = dir.filePath("Moravel.sqlite");
        ui.setOptions(o);
        for (const TableDef& t : localSchemaTables())
            ui.exec(createTableSql(t));
        ui.exec("insert into INTERNAL (KEYVALUE, INTVALUE) values ('Mandant_ID', 1)");
        ui.exec("insert into MandantenLogIn (FirmaPin, UserKurz, MandantID, LastSyncDate) values (4711, 'demo', 1, '"
                + Clock::now().toDbText() + "')");
        ui.close();
    }

    void insertEntries(int first, int count)
    {
        const TDateTime now = Clock::now();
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

    std::unique_ptr<TDatenAusCloudThread> thread(TSyncThreadType typ)
    {
        auto t = TDatenAusCloudThread::CreateOhneStart(typ, ui.clone(), 4711, nullptr, 0, "V 1.52.0");
        t->Vorbereiten();
        return t;
    }
};

Env& env()
{
    static Env* e = new Env;
    return *e;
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
    int first = 1;
    for (auto _ : state) {
        state.PauseTiming();
        e.insertEntries(first, 1000);
        first += 1000;
        auto t = e.thread(TSyncThreadType::sttSyncData);
        state.ResumeTiming();
        t->SendeZeiten();
    }
    state.counters["rows"] = 1000;
}
BENCHMARK(BM_Upload1000FinishedTimeEntries)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A whole run on its own thread while the UI thread runs its event loop: a timer every 10 ms
// records the largest gap between two of its ticks, and every 200 ms the UI reads the local file as
// the window would, waiting for the file while the thread holds it (that wait counts in the gap of
// the next tick). Reports of the run go through the UI thread as in the program.
void BM_RunKeepsWindowResponsive(benchmark::State& state)
{
    Env& e = env();
    int first = 100001;
    double largestGapMs = 0;
    double largestReadMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        e.insertEntries(first, 1000);
        first += 1000;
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
                    DbQuery q(&e.ui);
                    q.setSql("select count(*) from Z_ERFASSUNG where Owner = 1");
                    q.open();
                    benchmark::DoNotOptimize(q.field(0).asInteger());
                }
                e.ui.close();
                largestReadMs = std::max(largestReadMs, static_cast<double>(read.nsecsElapsed()) / 1e6);
                sinceRead.restart();
            }
        });
        auto run = TDatenAusCloudThread::CreateWithSync(
            e.ui.clone(), 4711, QString(), 101,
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
BENCHMARK(BM_RunKeepsWindowResponsive)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A due pass of a check thread that finds nothing: the local tests and the server's stamp.
void BM_CheckPassIdle(benchmark::State& state)
{
    Env& e = env();
    // Idle means in step: the uploaded entries carry the ids the office gave them, as the download
    // leaves them (otherwise each pass asks the server about every one of them).
    e.ui.exec("update Z_ERFASSUNG set ZER_ID = -ZER_ID where ZER_ID < 0");
    e.ui.close();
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

// The same pass while 15,000 entries known to the server still wait for their ids (the office has
// not given them yet): the pass asks the server whether each is there, in blocks (targets: at most
// 40 remote requests a pass, below 200 ms).
void BM_CheckPassIdleWith15000AwaitingIds(benchmark::State& state)
{
    Env& e = env();
    const int count = 15000;
    e.ui.exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) "
                             "insert into Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_ERFDAT, Owner, CloudStatus, komplett) "
                             "select 1, -900000 - i, -900000 - i, strftime('%Y-%m-%d %H:%M:%f', 'now', '-' || (i % 200) || ' days'), "
                             "0, 1, 0 from n")
                  .arg(count));
    std::string values;
    {
        DbQuery q(&e.ui);
        q.setSql("select ZER_ID, MobileID, ZER_ERFDAT from Z_ERFASSUNG where ZER_ID <= -900000");
        q.open();
        for (; !q.eof(); q.next())
            values += (values.empty() ? "" : ", ") + std::string("(1, ") + std::to_string(q.field(0).asInteger()) + ", "
                + std::to_string(q.field(1).asInteger()) + ", '" + q.field(2).asString().toStdString() + "')";
    }
    e.ui.close();
    e.service->database().adminQuery("insert into Z_Erfassung (Mandant_ID, ZER_ID, MobileID, ZER_ERFDAT) values " + values);
    auto t = e.thread(TSyncThreadType::sttCheckUpdate);
    t->LastSyncTimeStampSET(t->GibServerZeitstempel());
    long long requests = 0;
    for (auto _ : state) {
        const long long before = e.service->requestCount();
        benchmark::DoNotOptimize(t->Pruefdurchgang());
        requests += e.service->requestCount() - before;
    }
    state.counters["requests_per_pass"] = benchmark::Counter(static_cast<double>(requests) / static_cast<double>(state.iterations()));
    e.ui.exec("delete from Z_ERFASSUNG where ZER_ID <= -900000 and Owner = 0");
    e.ui.close();
}
BENCHMARK(BM_CheckPassIdleWith15000AwaitingIds)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv);
}
