// What is measured: start-up to the first window shown (offscreen), as the main routine does it:
// the data modules, opening the local file and the schema run on it, the main window built and
// shown, its first events handled; not the process start, the login or the closing. Argument 1:
// on a local file of 100 MB (100,000 time entries, MORAVEL_BENCH_ENTRIES sets another count, and
// pictures up to 100 MB); argument 0, the baseline of the same run: on a new, empty file.
#include "BenchSupport.h"
#include "TWindowsForm.h"

#include <QFileInfo>

static void BM_StartupToFirstWindow(benchmark::State& state)
{
    BenchSupport::Env env;
    {
        Tdm dm;
        TDM_Sqlite sqlite;
        if (state.range(0) == 1)
            BenchSupport::fillTo100MB(dm);
    }
    state.counters["db_MB"] = static_cast<double>(QFileInfo(env.dbPath()).size()) / (1024.0 * 1024.0);
    for (auto _ : state) {
        Tdm dm;
        TDM_Sqlite sqlite;
        auto* w = new TWindowsForm();
        w->show();
        while (!w->isVisible())
            QApplication::processEvents();
        QApplication::processEvents();
        state.PauseTiming();
        delete w; // not closed: the closing sequence's pause is not part of the start
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = BenchSupport::peakMemoryMB();
    state.counters["entries"] = state.range(0) == 1 ? BenchSupport::entryCount() : 0;
}
BENCHMARK(BM_StartupToFirstWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) { return BenchSupport::runBenchmarks(argc, argv); }
