// Rebuilding the day overview from the local file: a day with 200 work-time entries in a file
// of 100,000, as each save, delete or day change does it. Beside it, as its floor, the statements
// one rebuild runs (read from SQLite's trace), each prepared once and only run and read
// (target: the rebuild within 1.5 times of them). Argument: 0 the rebuild, 1 its statements.

#include "BenchSupport.h"

#include "Clock.h"
#include "desktop/TDayHost.h"
#include "desktop/TFrameTagInfo.h"

#include <QDateTime>
#include <sqlite3.h>
#include <vector>

namespace {
std::vector<QByteArray>* g_traced = nullptr;

// The texts of the statements SQLite runs meanwhile, with their values in place.
std::vector<QByteArray> statementsOf(sqlite3* db, const std::function<void()>& work)
{
    std::vector<QByteArray> texts;
    g_traced = &texts;
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, [](unsigned, void*, void* p, void* x) {
        if (qstrncmp(static_cast<const char*>(x), "--", 2) == 0)
            return 0; // a trigger's statement runs within its own
        char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(p));
        g_traced->emplace_back(sql);
        sqlite3_free(sql);
        return 0;
    }, nullptr);
    work();
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    g_traced = nullptr;
    return texts;
}

// Runs the prepared statements to their end and reads every column of every row.
void runAndRead(const std::vector<sqlite3_stmt*>& stmts)
{
    for (sqlite3_stmt* s : stmts) {
        while (sqlite3_step(s) == SQLITE_ROW)
            for (int i = 0, n = sqlite3_column_count(s); i < n; ++i)
                if (sqlite3_column_type(s, i) == SQLITE_TEXT)
                    benchmark::DoNotOptimize(sqlite3_column_text16(s, i));
                else
                    benchmark::DoNotOptimize(sqlite3_column_double(s, i));
        sqlite3_reset(s);
    }
}
}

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
            const int entries = BenchSupport::entryCount();
            for (int i = 1; i <= entries; ++i) {
                // 200 entries fall on the day shown, the rest spread over the year.
                const bool heute = i % (entries / 200) == 0 && i / (entries / 200) <= 200;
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
        if (state.range(0) == 0) {
            for (auto _ : state) {
                frame.ZeigeTagesUebersicht(true, true);
                QApplication::processEvents();
            }
        } else {
            TMeineFDConnection* conn = TMeineFDConnection::getInstance();
            conn->open();
            const std::vector<QByteArray> texts = statementsOf(conn->handle(), [&] {
                frame.ZeigeTagesUebersicht(true, true);
            });
            conn->open();
            std::vector<sqlite3_stmt*> stmts;
            for (const QByteArray& t : texts) {
                sqlite3_stmt* st = nullptr;
                if (sqlite3_prepare_v2(conn->handle(), t.constData(), -1, &st, nullptr) == SQLITE_OK && st)
                    stmts.push_back(st);
            }
            for (auto _ : state)
                runAndRead(stmts);
            for (sqlite3_stmt* st : stmts)
                sqlite3_finalize(st);
            state.counters["statements"] = static_cast<double>(stmts.size());
        }
        state.counters["rows"] = frame.ListView_Uebersicht->count();
    }
    Clock::resetInstance();
}
BENCHMARK(BM_DayOverviewRebuild200Of100000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv) { return BenchSupport::runBenchmarks(argc, argv); }
