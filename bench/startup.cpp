// Start-up to the first window shown (offscreen) on a 100 MB local database: the data modules,
// the schema run and the main window, as the main routine does it.
#include "BenchSupport.h"
#include "TWindowsForm.h"

#include <QElapsedTimer>
#include <QFileInfo>

namespace {
void fillTo100MB(Tdm& dm)
{
    BenchSupport::insertTimeEntries(dm, 100000);
    auto q = dm.GetQueryInstance();
    DbTransaction tx(*q->connection());
    q->setSql("insert into Moravel_Fotos (Mandant_ID, PIC_ID, PIC_Bild, PIC_BildName) values (1, :id, :bild, 'foto.jpg')");
    const QByteArray bild(512 * 1024, 'j');
    for (int i = 1; QFileInfo(dm.GetDBFilePathAndName()).size() < 100LL * 1024 * 1024 && i < 1000; ++i) {
        q->paramByName("id").setAsInteger(i);
        q->paramByName("bild").setAsBlob(bild);
        q->execSql();
        if (i % 20 == 0) {
            tx.commit();
            q->connection()->beginTransaction();
        }
    }
    if (q->connection()->inTransaction())
        q->connection()->commit();
}
}

static void BM_StartupToFirstWindow(benchmark::State& state)
{
    BenchSupport::Env env;
    {
        Tdm dm;
        TDM_Sqlite sqlite;
        fillTo100MB(dm);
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
}
BENCHMARK(BM_StartupToFirstWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) { return BenchSupport::runBenchmarks(argc, argv); }
