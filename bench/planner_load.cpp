// Loading a planner range: 425 days with 5,000 jobs of 50 teams (5 members each) into items and
// positions, as the planner window does on every rebuild. Reports the process's peak memory.
#include "BenchMain.h"
#include "PlanningBenchData.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

using namespace PlanningBench;

namespace {

long peakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_PlannerRangeLoad(benchmark::State& state)
{
    static PlanungsDaten daten;
    TdmPlanner planner(*daten.dm);
    const TDateTime von = daten.erster;
    const TDateTime bis = von.addDays(Tage);
    size_t items = 0;
    for (auto _ : state) {
        TPlannerModel model;
        model.Mode = TPlannerMode::pmMultiResDay;
        planner.LadeResourcen(model, QString());
        planner.LadeDaten(von, bis, model, 0, 3, QString(), false);
        items = model.Items.size();
        benchmark::DoNotOptimize(model.Items.data());
    }
    if (items != size_t(Jobs))
        state.SkipWithError("the range did not load every job");
    state.counters["items"] = static_cast<double>(items);
    state.counters["peak_rss_MB"] = static_cast<double>(peakRssKb()) / 1024.0;
}
BENCHMARK(BM_PlannerRangeLoad)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks<QCoreApplication>(argc, argv);
}
