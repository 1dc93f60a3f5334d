// Rebuilding the day overview from the local file: a day with 200 work-time entries in a file
// of 100,000, as each save, delete or day change does it.

#include "BenchSupport.h"

#include "Clock.h"
#include "desktop/TDayHost.h"
#include "desktop/TFrameTagInfo.h"

#include <QDateTime>

static void BM_DayOverviewRebuild200Of100000(benchmark::State& state)
{
    BenchSupport::Env env;
    Clock::setInstance(new FixedClock(QDateTime(QDate(2024, 6, 3), QTime(12, 0))));
    {
        Tdm dm;
        TDM_Sqlite sqlite;
        dm.FMandantID = 1;
        dm.AngemeldeteLPE = dm.AktuelleLPE = 7;
        dm.Arbeitsdatum = Clock::now();
        {
            auto q = dm.GetQueryInstance();
            DbTransaction tx(*q->connection());
            q->setSql("insert into Z_ERFASSUNG (Mandant_ID, ZER_ID, ZER_LPE, MobileID, ZER_Type, ZER_Datum, ZER_Von, ZER_Bis, ZER_Std100,"
                      " ZER_Bezeichnung, CloudStatus) values (1, :id, 7, :id, 1, :tag, :von, :bis, 0.25, :txt, 1)");
            const TDateTime tag = TDateTime::encode(2024, 6, 3);
            for (int i = 1; i <= 100000; ++i) {
                // Every 500th entry falls on the day shown: 200 rows there, the rest spread over the year.
                const bool heute = i % 500 == 0;
                q->paramByName("id").setAsInteger(-i);
                q->paramByName("tag").setAsDate(heute ? tag : TDateTime::encode(2024, 1, 1).addDays(i % 360 == 154 ? 155 : i % 360));
                q->paramByName("von").setAsDateTime(TDateTime::encodeTime(6, 0).addMSecs(std::int64_t(i % 700) * 60000));
                q->paramByName("bis").setAsDateTime(TDateTime::encodeTime(6, 15).addMSecs(std::int64_t(i % 700) * 60000));
                q->paramByName("txt").setAsString(QStringLiteral("Montage Heizung %1").arg(i));
                q->execSql();
            }
            tx.commit();
        }
        TDayHost host;
        bool speichern = true;
        TFrameTagInfo frame(host, speichern);
        frame.resize(420, 800);
        frame.show();
        QApplication::processEvents();
        for (auto _ : state) {
            frame.ZeigeTagesUebersicht(true, true);
            QApplication::processEvents();
        }
        state.counters["rows"] = frame.ListView_Uebersicht->count();
    }
    Clock::resetInstance();
}
BENCHMARK(BM_DayOverviewRebuild200Of100000)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv) { return BenchSupport::runBenchmarks(argc, argv); }
