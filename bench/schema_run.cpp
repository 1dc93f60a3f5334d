// The schema run at every start on a file that already has the current version.
#include "BenchSupport.h"

static void BM_SchemaRunOnCurrentFile(benchmark::State& state)
{
    BenchSupport::Env env;
    Tdm dm;
    TDM_Sqlite sqlite;
    if (!sqlite.isReady()) {
        state.SkipWithError("database not ready");
        return;
    }
    for (auto _ : state) {
        dm.SQLiteVerbinden(false); // the start opens the file too
        dm.SQLiteDB_Erstellen();
    }
    state.counters["peak_MB"] = BenchSupport::peakMemoryMB();
}
BENCHMARK(BM_SchemaRunOnCurrentFile)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return BenchSupport::runBenchmarks(argc, argv); }
