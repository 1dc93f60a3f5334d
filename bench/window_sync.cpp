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
#include "Clock.h"
#include "Folders.h"
#include "SyncBenchService.h"
#include "TDM_Sqlite.h"
#include "TVerschluesseln.h"
#include "Tdm.h"
#include "desktop/TFrameTagInfo.h"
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

// A new local file for the next measurement, and no step waiting from an earlier one.
void startAfresh(const Env& e)
{
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(e.dbPath() + QLatin1String(suffix));
    TDatenAusCloudThread::WartezeitenZuruecksetzen();
}

// The gaps from now until the symbol of the window's runs has come and gone again; elapsedMs is
// -1 when it did not.
LoopGaps measureRuns(const TWindowsForm& w)
{
    bool symbolShown = false;
    LoopGaps g = measureGaps(600000, [&] {
        symbolShown = symbolShown || w.Image_Synch->isVisible();
        return symbolShown && !w.Image_Synch->isVisible();
    });
    if (!symbolShown || w.Image_Synch->isVisible())
        g.elapsedMs = -1;
    return g;
}

// The baselines beside the runs: the same window with its check thread, idle for as long (only
// while its session holds, since a session that ended has no thread), then without threads (the
// check thread told to end, and ended).
struct Baselines {
    LoopGaps idle, bare;
    bool angemeldet = false, ended = false;
};
Baselines measureBaselines(const TWindowsForm& w, const Tdm& dm, qint64 runsMs)
{
    Baselines b;
    const qint64 idleMs = std::max<qint64>(runsMs, 1000);
    b.idle = measureGaps(idleMs, {});
    b.angemeldet = w.bAngemeldet && dm.FDatenAusCloudThread != nullptr;
    TDatenAusCloudThread::BeendeAlleThreads();
    b.ended = TDatenAusCloudThread::WarteAufAlleThreads(30000);
    QApplication::processEvents();
    b.bare = measureGaps(idleMs, {});
    return b;
}

void reportBaselines(benchmark::State& state, const Baselines& b)
{
    state.counters["idle_loop_gap_ms"] = b.idle.maxMs;
    state.counters["idle_loop_gap_own_ms"] = b.idle.maxOwnMs;
    state.counters["idle_loop_wait_ms"] = b.idle.maxWaitMs;
    state.counters["idle_gaps_over_16ms"] = b.idle.over16;
    state.counters["nothread_loop_gap_ms"] = b.bare.maxMs;
    state.counters["nothread_loop_gap_own_ms"] = b.bare.maxOwnMs;
    state.counters["nothread_loop_wait_ms"] = b.bare.maxWaitMs;
    state.counters["nothread_gaps_over_16ms"] = b.bare.over16;
}

void closeWindow(QPointer<TWindowsForm>& w)
{
    w->close(); // the window deletes itself when closed
    QApplication::processEvents();
    delete w.data();
    TDatenAusCloudThread::BeendeAlleThreads();
    TDatenAusCloudThread::WarteAufAlleThreads(30000);
}

void BM_WindowDuringSynchronisation(benchmark::State& state)
{
    Env& e = env();
    const bool resync = state.range(0) == 1;
    for (auto _ : state) {
        startAfresh(e);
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
            const LoopGaps sync = measureRuns(*w);
            const bool finished = sync.elapsedMs >= 0;
            const Baselines base = measureBaselines(*w, dm, sync.elapsedMs);
            reportBaselines(state, base);
            state.counters["max_loop_gap_ms"] = sync.maxMs;
            state.counters["max_loop_gap_own_ms"] = sync.maxOwnMs;
            state.counters["max_loop_wait_ms"] = sync.maxWaitMs;
            state.counters["gaps_over_16ms"] = sync.over16;
            state.counters["sync_s"] = static_cast<double>(sync.elapsedMs) / 1000.0;
            state.counters["entries"] = [&] {
                auto q = dm.GetQueryInstance();
                q->setSql("select count(*) from Z_ERFASSUNG");
                q->open();
                return q->field(0).asInteger();
            }();
            closeWindow(w);
            if (!finished)
                state.SkipWithError("the synchronisation did not finish");
            else if (!base.angemeldet)
                state.SkipWithError("the session ended: the idle window had no check thread");
            else if (!base.ended)
                state.SkipWithError("the check thread did not end");
        }
    }
}
BENCHMARK(BM_WindowDuringSynchronisation)->ArgName("resync")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The heavy day: a second tenant (PIN 4712, id 2) with the same 70,000 rows, of whose 20,000 time
// entries of today 1,000 are the logged-in user's (person 101), as a leader's day with the team's
// copies, a terminal's shared day or an import gives her. Made once, beside the first tenant.
constexpr int kHeavyTenant = 2, kHeavyPin = 4712, kHeavyDayEntries = 1000;
void seedHeavyTenant(Env& e)
{
    static bool seeded = false;
    if (seeded)
        return;
    seeded = true;
    ServiceDatabase& db = e.remote.service->database();
    db.adminQuery("INSERT INTO Mandant (Mandant_ID, Mandant_PIN, Mandant_Firma, Mandant_CryptoCheck, Mandant_MaxAlterZeiten) "
                  "VALUES (2, 4712, 'Bench AG', 'Bench AG', 3650);"
                  "INSERT INTO SyncVersion (Mandant_ID, dtServer, dtClients, ID_Planung) VALUES (2, '2026-01-01 00:00:00.000', "
                  "'2026-01-01 00:00:00.000', 1);");
    for (const SyncBench::Service::Seed& s : SyncBench::Service::kMasterData)
        db.fill(s.table, s.rows, 1, kHeavyTenant, nlohmann::json::object());
    db.fill(SyncBench::Service::kTimeEntries.table, SyncBench::Service::kTimeEntries.rows, 1, kHeavyTenant,
            {{"MobileID", "-(n.i + 1) * 1000"}, {"ZER_Datum", "strftime('%Y-%m-%d 00:00:00.000', 'now')"},
             {"ZER_LPE", "CASE WHEN n.i % 20 = 0 THEN 101 ELSE n.i % 7 END"}});
    const TVerschluesseln keys(0, 0, 0, false);
    const auto enc = [&](const char* s) { return keys.Verschluesseln(QString::fromLatin1(s)).toStdString(); };
    db.adminQuery("INSERT INTO Moravel_User (Mandant_ID, USR_UserID, USR_UserName, USR_Kurz, USR_UserPW, USR_BER_ID, USR_UserBO, "
                  "FlagGeloescht) VALUES (2, 0, '" + enc("Daniel Muster") + "', '" + enc("ABC") + "', '" + enc("pw") + "', 0, 101, 0)");
}

// What a delta run brings to the heavy day, a little of each kind: rows changed, one moved to
// another day, one to another person, one deleted on the server and one new.
void changeHeavyDay(Env& e, int round)
{
    ServiceDatabase& db = e.remote.service->database();
    const std::string r = std::to_string(round);
    // The user's rows are those of n.i % 20 = 0, ZER_ID = 1 + n.i.
    db.adminQuery("UPDATE Z_Erfassung SET ZER_Bezeichnung = 'Runde " + r + "' WHERE Mandant_ID = 2 AND ZER_LPE = 101 AND ZER_ID % 200 = 1;"
                  "UPDATE Z_Erfassung SET ZER_Datum = strftime('%Y-%m-%d 00:00:00.000', 'now', '-1 day') WHERE Mandant_ID = 2 AND ZER_ID = "
                  + std::to_string(1 + 20 * (3 * round + 1)) + ";"
                  "UPDATE Z_Erfassung SET ZER_LPE = 102 WHERE Mandant_ID = 2 AND ZER_ID = " + std::to_string(1 + 20 * (3 * round + 2)) + ";"
                  "UPDATE Z_Erfassung SET FlagGeloescht = 1 WHERE Mandant_ID = 2 AND ZER_ID = " + std::to_string(1 + 20 * (3 * round + 3)) + ";");
    db.fill(SyncBench::Service::kTimeEntries.table, 1, 900000 + round, kHeavyTenant,
            {{"MobileID", "-" + std::to_string(7000 + round)}, {"ZER_Datum", "strftime('%Y-%m-%d 00:00:00.000', 'now')"},
             {"ZER_LPE", "101"}, {"ZER_Type", "1"}});
}

// What is measured: the real window on the heavy day through the runs a user meets, each from the
// moment its work is there until the run has reported its end: the first full synchronisation
// (heavy_full_gap_ms), three delta runs that change a few of the day's rows (heavy_delta_gap_ms, the
// longest of the three) and a full resynchronisation of the file (heavy_resync_gap_ms). Baseline,
// in the same run: the same window idle afterwards for as long as the runs took, its check thread
// polling (idle_loop_gap_ms), and without threads (nothread_loop_gap_ms). Target: every run's
// longest gap at most 16 ms (one frame) above the idle window's.
void BM_WindowHeavyDay(benchmark::State& state)
{
    Env& e = env();
    seedHeavyTenant(e);
    for (auto _ : state) {
        startAfresh(e);
        {
            Tdm dm;
            TDM_Sqlite sqlite;
            BenchSupport::Login heavy;
            heavy.mandant = kHeavyTenant;
            heavy.pin = kHeavyPin;
            BenchSupport::storeLogin(dm, heavy);
            QPointer<TWindowsForm> w = new TWindowsForm();
            w->show();
            QApplication::processEvents();
            const auto runGaps = [&] { return measureRuns(*w); };
            const auto heavyRows = [&] {
                auto q = dm.GetQueryInstance();
                q->setSql("select count(*) from Z_ERFASSUNG where ZER_LPE = 101 and Mandant_ID = 2 and geloescht = 0 and ZER_Datum = :tag");
                q->paramByName("tag").setAsDate(Clock::today());
                q->open();
                return q->field(0).asInteger();
            };
            bool finished = true;
            qint64 totalMs = 0;
            const LoopGaps full = runGaps();
            finished = finished && full.elapsedMs >= 0;
            totalMs += full.elapsedMs;
            const int rowsAfterFull = w->FrameTagInfo->ListView_Uebersicht->count();
            const int heavyAfterFull = heavyRows();
            LoopGaps delta;
            for (int round = 0; round < 3 && finished; ++round) {
                changeHeavyDay(e, round);
                const LoopGaps g = runGaps();
                finished = g.elapsedMs >= 0;
                totalMs += g.elapsedMs;
                delta.maxMs = std::max(delta.maxMs, g.maxMs);
                delta.maxOwnMs = std::max(delta.maxOwnMs, g.maxOwnMs);
                delta.over16 += g.over16;
            }
            // The stamps back at the start of time: the next run is a full resynchronisation.
            {
                auto q = dm.GetQueryInstance();
                q->setSql("update SyncFortschritt set ZeitStempel = '2000-01-01 00:00:00.000' where Mandant_ID = 2");
                q->execSql();
                q->setSql("update MandantenLogIn set SyncTimeStamp = '2000-01-01 00:00:00.000' where MandantID = 2");
                q->execSql();
            }
            const LoopGaps resync = finished ? runGaps() : LoopGaps{};
            finished = finished && resync.elapsedMs >= 0;
            totalMs += std::max<qint64>(resync.elapsedMs, 0);
            const int heavyAtEnd = heavyRows();
            const int shownAtEnd = w->FrameTagInfo->ListView_Uebersicht->count();
            const Baselines base = measureBaselines(*w, dm, totalMs);
            reportBaselines(state, base);
            state.counters["heavy_full_gap_ms"] = full.maxMs;
            state.counters["heavy_delta_gap_ms"] = delta.maxMs;
            state.counters["heavy_resync_gap_ms"] = resync.maxMs;
            state.counters["heavy_full_gap_own_ms"] = full.maxOwnMs;
            state.counters["heavy_delta_gap_own_ms"] = delta.maxOwnMs;
            state.counters["heavy_resync_gap_own_ms"] = resync.maxOwnMs;
            state.counters["heavy_gaps_over_16ms"] = full.over16 + delta.over16 + resync.over16;
            state.counters["heavy_over_idle_ms"] = std::max({full.maxMs, delta.maxMs, resync.maxMs}) - base.idle.maxMs;
            state.counters["sync_s"] = static_cast<double>(totalMs) / 1000.0;
            state.counters["day_entries"] = heavyAtEnd;
            state.counters["day_rows"] = shownAtEnd;
            closeWindow(w);
            // The day the runs measure must be the heavy one, shown: else nothing named was measured.
            if (!finished)
                state.SkipWithError("a synchronisation did not finish");
            else if (heavyAfterFull != kHeavyDayEntries || rowsAfterFull < kHeavyDayEntries)
                state.SkipWithError("the first synchronisation did not bring the heavy day into the overview");
            else if (shownAtEnd < heavyAtEnd || heavyAtEnd < kHeavyDayEntries - 6)
                state.SkipWithError("the overview does not show the heavy day after the runs");
            else if (!base.angemeldet)
                state.SkipWithError("the session ended: the idle window had no check thread");
            else if (!base.ended)
                state.SkipWithError("the check thread did not end");
        }
    }
}
BENCHMARK(BM_WindowHeavyDay)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv);
}
