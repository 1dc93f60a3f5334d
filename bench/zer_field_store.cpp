// One field store of a time entry on a local file on disk with 100,000 entries, as the entry editor
// makes it: the UI connection stays open between stores (the deferred close has not run yet).
// Reports the median and the 99th percentile of single calls (targets: below 1 ms and 5 ms), on
// a new entry and on one that carries the server's id, and the close of a running entry; each in
// the program's journal mode (write-ahead log) and, as the baseline, in the rollback journal with
// a disk sync per commit of earlier releases. The costs case stores a new quantity first (two
// statements' worth of commits), since recomputing unchanged amounts writes nothing.

#include "BenchMain.h"
#include "platform/core/Clock.h"
#include "platform/core/DialogService.h"
#include "platform/core/ManualScheduler.h"
#include "platform/os/Folders.h"
#include "store/TDM_Sqlite.h"
#include "store/Tdm.h"
#include "store/ZerStatements.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <vector>

namespace {

class Store {
public:
    explicit Store(bool rollback) : rollbackJournal(rollback)
    {
        TDM_Sqlite::setRollbackJournalForMeasurement(rollback);
        QDir().mkpath(tmp.filePath("prog/DB"));
        Folders::setProgramFolderForTesting(tmp.filePath("prog"));
        qputenv("MORAVEL_PROTECT_KEYFILE", tmp.filePath("keys/protect.key").toUtf8());
        Scheduler::setInstance(new ManualScheduler());
        DialogService::setInstance(new ScriptedDialogService());
        clock = new FixedClock(QDateTime(QDate(2024, 5, 6), QTime(8, 7, 30)));
        Clock::setInstance(clock);
        tdm = std::make_unique<Tdm>();
        sqlite = std::make_unique<TDM_Sqlite>();
        tdm->FMandantID = 7;
        tdm->AngemeldeteLPE = tdm->AktuelleLPE = 11;
        tdm->AngemeldeterUserKurz = "ABC";
        exec("INSERT INTO A_PERSONAL (Mandant_ID, LPE_ID, LPE_KostenStd, LPE_VerrechnenStd) VALUES (7, 11, 40, 65)");
        exec("INSERT INTO Z_KOSTENART (Mandant_ID, ZKA_Nr, ZKA_StundenFaktor) VALUES (7, '100', 1.5)");
        // 100,000 entries as the download leaves them: server ids, identities spread over the day.
        exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 99998)"
             " INSERT INTO Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_LPE, ZER_Type, ZER_ZKA, ZER_Datum, ZER_Von, ZER_Bis,"
             " ZER_Std100, ZER_Text, Owner, CloudStatus, ZER_MUTUSER)"
             " SELECT 7, i, -((i * 7919) % 86399990) - 10, 11 + i % 20, 1 + i % 3, '100', '2024-04-01 00:00:00.000',"
             " '1899-12-30 08:00:00.000', '1899-12-30 09:00:00.000', 1, 'Arbeit an Objekt ' || i, 0, 2, 'SRV' FROM n");
        ownEntry = tdm->ZER_Neu(Clock::now());
        tdm->ZER_speichernKA(ownEntry, "100");
        tdm->ZER_speichernType(ownEntry, 2);
        clock->set(QDateTime(QDate(2024, 5, 6), QTime(9, 0, 0)));
        rekeyedEntry = tdm->ZER_Neu(Clock::now());
        exec(QString("UPDATE Z_ERFASSUNG SET ZER_ID = 200000 WHERE MobileID = %1").arg(rekeyedEntry));
    }
    ~Store()
    {
        sqlite.reset();
        tdm.reset();
        Scheduler::setInstance(nullptr);
        DialogService::setInstance(nullptr);
        Clock::resetInstance();
        Folders::setProgramFolderForTesting(QString());
        TDM_Sqlite::setRollbackJournalForMeasurement(false);
    }
    void exec(const QString& sql)
    {
        auto q = tdm->GetQueryInstance();
        q->setSql(sql);
        q->execSql();
    }
    QTemporaryDir tmp;
    std::unique_ptr<Tdm> tdm;
    std::unique_ptr<TDM_Sqlite> sqlite;
    std::int32_t ownEntry = 0;
    std::int32_t rekeyedEntry = 0;
    FixedClock* clock = nullptr;
    bool rollbackJournal;
};

// One store at a time (the data modules are the program's single ones), made anew for the other
// journal mode.
Store& store(const benchmark::State& state)
{
    static std::unique_ptr<Store> s;
    const bool rollback = state.range(0) == 0;
    if (!s || s->rollbackJournal != rollback) {
        s.reset();
        s = std::make_unique<Store>(rollback);
    }
    return *s;
}

template <typename F>
void measure(benchmark::State& state, F&& op)
{
    std::vector<double> us;
    us.reserve(20000);
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        op();
        const auto t1 = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::sort(us.begin(), us.end());
    if (!us.empty()) {
        state.counters["median_us"] = us[us.size() / 2];
        state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    }
}

void BM_ZER_speichernZeiten(benchmark::State& state)
{
    Store& s = store(state);
    int k = 0;
    measure(state, [&] {
        const int minutes = 60 + (k++ % 400);
        s.tdm->ZER_speichernZeiten(s.ownEntry, TDateTime::encodeTime(8, 0), TDateTime::encodeTime(8, 0).addDays(minutes / 1440.0),
                                   TDateTime(minutes / 1440.0), minutes / 60.0, false, false);
    });
}

void BM_ZER_speichernKosten(benchmark::State& state)
{
    Store& s = store(state);
    int k = 0;
    measure(state, [&] {
        // A new quantity each time, so that every store really changes the row.
        s.tdm->ZER_speichernAnzahl(s.ownEntry, 1.0 + (k++ % 100) / 4.0);
        s.tdm->ZER_speichernKosten(s.ownEntry);
    });
}

// An entry that already carries the server's id is found by its MobileID through its index.
void BM_ZER_speichernZeiten_ServerId(benchmark::State& state)
{
    Store& s = store(state);
    measure(state, [&] {
        s.tdm->ZER_speichernZeiten(s.rekeyedEntry, TDateTime::encodeTime(9, 0), TDateTime::encodeTime(10, 0),
                                   TDateTime::encodeTime(1, 0), 1.0, false, false);
    });
}

// Closing a running entry: times, costs, unlocked and finished in one transaction.
void BM_ZER_Schliessen(benchmark::State& state)
{
    Store& s = store(state);
    int k = 0;
    measure(state, [&] {
        const int minutes = 30 + (k++ % 400);
        ZerStatements::schliesseEintrag(*s.tdm, s.ownEntry, TDateTime::encodeTime(8, 0),
                                        TDateTime::encodeTime(8, 0).addDays(minutes / 1440.0), TDateTime(minutes / 1440.0),
                                        minutes / 60.0);
    });
}

}

// Argument wal: 0 the rollback journal of earlier releases (baseline), 1 the write-ahead log.
BENCHMARK(BM_ZER_speichernZeiten)->ArgName("wal")->Arg(0)->Arg(1)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZER_speichernKosten)->ArgName("wal")->Arg(0)->Arg(1)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZER_speichernZeiten_ServerId)->ArgName("wal")->Arg(0)->Arg(1)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZER_Schliessen)->ArgName("wal")->Arg(0)->Arg(1)->Iterations(2000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks<QCoreApplication>(argc, argv);
}
