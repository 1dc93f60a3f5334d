// Scanned codes: parsing a mix of every kind the scanner sends on one core, and the booking of a
// scanned cost type in the real window, from the moment the collector hands the code over (the
// keyboard's 200 ms of silence that decide a burst come before it) to the finished row in the file.

#include "BenchSupport.h"

#include "Clock.h"
#include "desktop/TWindowsForm.h"
#include "store/Tdm_barcode.h"
#include "sync/TDatenAusCloudThread.h"

#include <QApplication>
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

static void BM_ScannedCostTypeToBookedRow(benchmark::State& state)
{
    BenchSupport::Env env;
    auto* clock = new FixedClock(QDateTime(QDate(2026, 12, 15), QTime(7, 0)));
    Clock::setInstance(clock);
    {
        Tdm dm;
        TDM_Sqlite sqlite;
        Tdm_barcode barcode;
        BenchSupport::insertTimeEntries(dm, 20000);
        {
            auto q = dm.GetQueryInstance();
            q->setSql("insert into Z_KOSTENART (Mandant_ID, ZKA_Nr, ZKA_Bezeichnung, ZKA_TYPE, ZKA_StundenFaktor) values (1, 'K100', 'Montage', 1, 1)");
            q->execSql();
            q->setSql("insert into A_PERSONAL (Mandant_ID, LPE_ID, LPE_Nr, LPE_KostenStd) values (1, 7, 7, 50)");
            q->execSql();
        }
        // Person 7 logged in, as the window finds her at its start: nobody's code books nothing.
        BenchSupport::NoServer keinServer;
        BenchSupport::storeLogin(dm, {.mandant = 1, .person = 7, .userId = 7});
        TWindowsForm window;
        window.show();
        QApplication::processEvents();
        if (!window.bAngemeldet)
            state.SkipWithError("the person is not logged in: no code would be booked"); // and nothing is measured
        int booked = 0;
        for (auto _ : state) {
            clock->advanceMSecs(61000); // each code a minute later: its own MobileID
            window.WennBarcode(QStringLiteral("/K100"));
            ++booked;
            state.PauseTiming();
            QApplication::processEvents();
            state.ResumeTiming();
        }
        auto q = dm.GetQueryInstance();
        q->setSql("select count(*) from Z_ERFASSUNG where ZER_ZKA = 'K100' and komplett = 0");
        q->open();
        const int rows = q->field(0).asInteger();
        q.reset();
        if (rows != booked)
            state.SkipWithError("not every scanned cost type was booked");
        state.counters["rows"] = rows;
        state.counters["booked"] = booked;
        window.BeendeCloudThread();
    }
    TDatenAusCloudThread::BeendeAlleThreads();
    TDatenAusCloudThread::WarteAufAlleThreads(10000);
    Clock::resetInstance();
}
BENCHMARK(BM_ScannedCostTypeToBookedRow)->Unit(benchmark::kMillisecond)->Iterations(100);

int main(int argc, char** argv) { return BenchSupport::runBenchmarks(argc, argv); }
