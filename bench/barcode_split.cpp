// Parsing scanned codes: a mix of every kind the scanner sends (person, attendance, cost type with
// extras, object, quantity with article, plain article), one after the other on one core.

#include "BenchMain.h"
#include "store/Tdm_barcode.h"

#include <benchmark/benchmark.h>

static void BM_BarcodeSplit(benchmark::State& state)
{
    Tdm_barcode dm;
    const QString codes[] = {
        QStringLiteral("%4711/KOMMT"), QStringLiteral("/K100*F2*TBaustelle*KKS7"), QStringLiteral("$A.7788/K100"),
        QStringLiteral("+3-4098765000013"), QStringLiteral("4098765000013"), QStringLiteral("!.512"),
        QStringLiteral("%4711"), QStringLiteral("$P-88"),
    };
    std::size_t i = 0;
    for (auto _ : state) {
        auto d = dm.BarcodeSplit(codes[i++ % std::size(codes)]);
        benchmark::DoNotOptimize(d);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BarcodeSplit);

int main(int argc, char** argv) { return BenchSupport::runBenchmarks<QCoreApplication>(argc, argv); }
