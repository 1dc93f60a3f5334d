// The schema run at every start on a file that already has the current version.
#include "BenchSupport.h"

static bool fileReady(benchmark::State& state, const TDM_Sqlite& sqlite)
{
    if (!sqlite.isReady())
        state.SkipWithError("database not ready");
    return sqlite.isReady();
}

static void schemaRunAtStart(Tdm& dm)
{
    dm.SQLiteVerbinden(false); // the start opens the file too
    dm.SQLiteDB_Erstellen();
}

static void BM_SchemaRunOnCurrentFile(benchmark::State& state)
{
    BenchSupport::Env env;
    Tdm dm;
    TDM_Sqlite sqlite;
    if (!fileReady(state, sqlite))
        return;
    for (auto _ : state) {
        schemaRunAtStart(dm);
    }
    state.counters["peak_MB"] = BenchSupport::peakMemoryMB();
}
BENCHMARK(BM_SchemaRunOnCurrentFile)->Unit(benchmark::kMillisecond);

// What is measured: the first start after the upgrade that adds the start time to the time
// entries' day index: the schema run on a file of 100,000 time entries (MORAVEL_BENCH_ENTRIES sets
// another count) and 100 MB whose day index is that of the previous release, so that it drops it
// and builds the new one once. Baseline: BM_SchemaRunOnCurrentFile, a start on a current file.
static void BM_SchemaRunBuildsDayIndexesOnce(benchmark::State& state)
{
    BenchSupport::Env env;
    Tdm dm;
    TDM_Sqlite sqlite;
    if (!fileReady(state, sqlite))
        return;
    BenchSupport::fillTo100MB(dm);
    const auto exec = [&dm](const char* sql) {
        auto q = dm.GetQueryInstance();
        q->setSql(sql);
        q->execSql();
    };
    const auto dayIndexes = [&dm] {
        auto q = dm.GetQueryInstance();
        q->setSql("select count(*) from sqlite_master where type = 'index' and name in "
                  "('Z_ERFASSUNG_LPE_Datum_Von', 'Z_PRAESENZZEIT_LPE_Datum')");
        q->open();
        return q->field(0).asInteger();
    };
    for (auto _ : state) {
        state.PauseTiming();
        exec("drop index if exists Z_ERFASSUNG_LPE_Datum_Von");
        exec("create index Z_ERFASSUNG_LPE_Datum on Z_ERFASSUNG (Mandant_ID, ZER_LPE, ZER_Datum)");
        state.ResumeTiming();
        schemaRunAtStart(dm);
    }
    if (dayIndexes() != 2)
        state.SkipWithError("the schema run did not build the day indexes");
    state.counters["entries"] = BenchSupport::entryCount();
}
BENCHMARK(BM_SchemaRunBuildsDayIndexesOnce)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) { return BenchSupport::runBenchmarks(argc, argv); }
