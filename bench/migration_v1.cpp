// Upgrade of a version-1 file holding 100,000 time entries to the current version.
#include "BenchSupport.h"

static void BM_MigrateVersion1With100kEntries(benchmark::State& state)
{
    BenchSupport::Env env;
    const QString templ = env.tmp.filePath("v1.sqlite");
    {
        Tdm dm;
        TDM_Sqlite sqlite(1);
        BenchSupport::insertTimeEntries(dm, static_cast<int>(state.range(0)));
    }
    // The prepared file is moved aside so that every iteration upgrades a fresh copy of it.
    QFile::rename(env.dbPath(), templ);
    for (auto _ : state) {
        // Removing and copying the file stays out of the measured time.
        state.PauseTiming();
        QFile::remove(env.dbPath());
        QFile::copy(templ, env.dbPath());
        state.ResumeTiming();
        // Opening the copied file is the measured upgrade; the file counts as migrated only when
        // it is ready and reads DBVERSION 60.
        Tdm dm;
        TDM_Sqlite sqlite;
        if (!sqlite.isReady() || dm.InternalLeseINT("DBVERSION", 0) != 60)
            state.SkipWithError("migration failed");
    }
    // The process's peak memory over all runs, setup included.
    state.counters["peak_MB"] = BenchSupport::peakMemoryMB();
}
BENCHMARK(BM_MigrateVersion1With100kEntries)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) { return BenchSupport::runBenchmarks(argc, argv); }
