// What is measured: how long the real main window's event loop goes without turning while its real
// synchronisation thread synchronises with the reference remote service on loopback. A 1 ms timer
// on the window's thread records the longest gap between two of its firings (max_loop_gap_ms),
// from the moment the window's check thread is started until the run that completes has reported
// its end (the check thread finds the work, the window starts the runs, each run stops after
// 10,000 rows and the window starts the next). Its baseline, in the same run: the same window
// idle afterwards for as long as the synchronisation took, its check thread polling
// (idle_loop_gap_ms). Target: the first at most 16 ms (one frame) above the second.
// The idle window has a baseline of its own, in the same run: the same window once every thread
// has ended, idle as long again (nothread_loop_gap_ms, nothread_loop_wait_ms). Target: the idle
// window's longest wait within one gap (idle_loop_wait_ms) at most 16 ms above the one without
// threads, so a poll of the check thread never keeps the window waiting longer than a frame.
//
// Argument 0: a first full synchronisation of a tenant with 70,000 rows into a new file.
// Argument 1: a full resynchronisation of a file with 100,000 entries known to the server, which
// still has 20,000 of them (every entry is marked, the downloads clear the marks of those that
// came, and the end of the time entries and the last run purge the rest).

#include "BenchMain.h"
#include "BenchSupport.h"
#include "Folders.h"
#include "SyncBenchService.h"
#include "TDM_Sqlite.h"
#include "TVerschluesseln.h"
#include "Tdm.h"
#include "desktop/TWindowsForm.h"
#include "sync/TDatenAusCloudThread.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <memory>

namespace {

struct Env {
    SyncBench::Service remote;
    BenchSupport::DataFolder dataFolder{remote.dir.filePath("appdata")};
    QString programDir;
    Env()
    {
        remote.seedTenant70000();
        // The tenant's user "ABC" (person 101) on the server too, enciphered with the tenant's keys
        // (none): the synchronisations keep the session whose window is measured.
        const TVerschluesseln keys(0, 0, 0, false);
        const auto enc = [&](const char* s) { return keys.Verschluesseln(QString::fromLatin1(s)).toStdString(); };
        remote.service->database().adminQuery("INSERT INTO Moravel_User (Mandant_ID, USR_UserID, USR_UserName, USR_Kurz, USR_UserPW, "
                                        "USR_BER_ID, USR_UserBO, FlagGeloescht) VALUES (1, 0, '" + enc("Daniel Muster") + "', '"
                                        + enc("ABC") + "', '" + enc("pw") + "', 0, 101, 0)");
        programDir = remote.dir.filePath("prog");
        QDir().mkpath(programDir + "/DB");
        Folders::setProgramFolderForTesting(programDir);
    }
    ~Env() { Folders::setProgramFolderForTesting(QString()); }
    QString dbPath() const { return programDir + "/DB/Moravel.sqlite"; }
};

Env& env()
{
    return BenchSupport::sharedSetUp<Env>();
}

// The calling thread's time on a CPU and its time waiting for one, from the scheduler's
// statistics (nanoseconds each): what of a gap the thread ran, and what it only waited for a core
// (other programs' load), so the rest is what it slept or waited for something.
struct ThreadTimes {
    int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    ~ThreadTimes()
    {
        if (fd >= 0)
            ::close(fd);
    }
    ThreadTimes() = default;
    ThreadTimes(const ThreadTimes&) = delete;
    ThreadTimes& operator=(const ThreadTimes&) = delete;
    bool read(long long& onCpu, long long& waitingForCpu) const
    {
        char buf[128];
        const ssize_t n = fd >= 0 ? ::pread(fd, buf, sizeof buf - 1, 0) : -1;
        if (n <= 0)
            return false;
        buf[n] = 0;
        return std::sscanf(buf, "%lld %lld", &onCpu, &waitingForCpu) == 2;
    }
};

// The gaps between two firings of a 1 ms timer on the calling thread, while `until` is false
// (asked every 50 ms) and at most `limitMs`: the longest, the longest without the time the thread
// waited for a core (the gap had the machine been idle), and the longest time it slept or waited
// within one gap (a wait for the file, a lock, the thread).
struct LoopGaps {
    double maxMs = 0;
    double maxOwnMs = 0;
    double maxWaitMs = 0;
    int over16 = 0;
    qint64 elapsedMs = 0;
};
LoopGaps measureGaps(qint64 limitMs, const std::function<bool()>& until)
{
    LoopGaps g;
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    const ThreadTimes times;
    long long cpu0 = 0, queue0 = 0;
    const bool haveTimes = times.read(cpu0, queue0);
    QElapsedTimer total, sinceTick;
    total.start();
    sinceTick.start();
    qint64 lastCheck = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double gap = static_cast<double>(sinceTick.nsecsElapsed()) / 1e6;
        sinceTick.restart();
        g.maxMs = std::max(g.maxMs, gap);
        if (gap > 16)
            ++g.over16;
        long long cpu = 0, queue = 0;
        if (haveTimes && times.read(cpu, queue)) {
            const double ownMs = gap - static_cast<double>(queue - queue0) / 1e6;
            g.maxOwnMs = std::max(g.maxOwnMs, ownMs);
            g.maxWaitMs = std::max(g.maxWaitMs, ownMs - static_cast<double>(cpu - cpu0) / 1e6);
            cpu0 = cpu;
            queue0 = queue;
        }
        const qint64 now = total.elapsed();
        if (now >= limitMs || (until && now - lastCheck >= 50 && (lastCheck = now, until())))
            loop.quit();
    });
    tick.start();
    loop.exec();
    g.elapsedMs = total.elapsed();
    return g;
}

void BM_WindowDuringSynchronisation(benchmark::State& state)
{
    Env& e = env();
    const bool resync = state.range(0) == 1;
    for (auto _ : state) {
        for (const char* suffix : {"", "-wal", "-shm"})
            QFile::remove(e.dbPath() + QLatin1String(suffix));
        TDatenAusCloudThread::WartezeitenZuruecksetzen();
        {
            Tdm dm;
            TDM_Sqlite sqlite;
            BenchSupport::storeLogin(dm); // the tenant's user "ABC", person 101
            if (resync) {
                auto q = dm.GetQueryInstance();
                q->setSql(SyncBench::Service::kKnownEntries100000);
                q->execSql();
            }
            QPointer<TWindowsForm> w = new TWindowsForm();
            w->show();
            QApplication::processEvents();
            // From the check thread the window started until the symbol of the runs goes again.
            bool symbolShown = false;
            const LoopGaps sync = measureGaps(600000, [&] {
                symbolShown = symbolShown || w->Image_Synch->isVisible();
                return symbolShown && !w->Image_Synch->isVisible();
            });
            const bool finished = symbolShown && !w->Image_Synch->isVisible();
            // The same window with its check thread, idle for as long: only while its session holds,
            // since a session that ended has no thread.
            const qint64 idleMs = std::max<qint64>(sync.elapsedMs, 1000);
            const LoopGaps idle = measureGaps(idleMs, {});
            const bool angemeldet = w->bAngemeldet && dm.FDatenAusCloudThread != nullptr;
            // The same window without threads: the check thread told to end, and ended.
            TDatenAusCloudThread::BeendeAlleThreads();
            const bool ended = TDatenAusCloudThread::WarteAufAlleThreads(30000);
            QApplication::processEvents();
            const LoopGaps bare = measureGaps(idleMs, {});
            state.counters["max_loop_gap_ms"] = sync.maxMs;
            state.counters["idle_loop_gap_ms"] = idle.maxMs;
            state.counters["max_loop_gap_own_ms"] = sync.maxOwnMs;
            state.counters["idle_loop_gap_own_ms"] = idle.maxOwnMs;
            state.counters["max_loop_wait_ms"] = sync.maxWaitMs;
            state.counters["idle_loop_wait_ms"] = idle.maxWaitMs;
            state.counters["gaps_over_16ms"] = sync.over16;
            state.counters["idle_gaps_over_16ms"] = idle.over16;
            state.counters["nothread_loop_gap_ms"] = bare.maxMs;
            state.counters["nothread_loop_gap_own_ms"] = bare.maxOwnMs;
            state.counters["nothread_loop_wait_ms"] = bare.maxWaitMs;
            state.counters["nothread_gaps_over_16ms"] = bare.over16;
            state.counters["sync_s"] = static_cast<double>(sync.elapsedMs) / 1000.0;
            state.counters["entries"] = [&] {
                auto q = dm.GetQueryInstance();
                q->setSql("select count(*) from Z_ERFASSUNG");
                q->open();
                return q->field(0).asInteger();
            }();
            w->close(); // the window deletes itself when closed
            QApplication::processEvents();
            delete w.data();
            TDatenAusCloudThread::BeendeAlleThreads();
            TDatenAusCloudThread::WarteAufAlleThreads(30000);
            if (!finished)
                state.SkipWithError("the synchronisation did not finish");
            else if (!angemeldet)
                state.SkipWithError("the session ended: the idle window had no check thread");
            else if (!ended)
                state.SkipWithError("the check thread did not end");
        }
    }
}
BENCHMARK(BM_WindowDuringSynchronisation)->ArgName("resync")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv);
}
