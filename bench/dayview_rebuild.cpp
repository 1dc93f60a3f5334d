// What is measured: rebuilding the day overview from the local file, a day with 200 work-time
// entries in a file of 100,000 (MORAVEL_BENCH_ENTRIES sets another count), as each save, delete or
// day change does it: the whole rebuild, list and widgets included (rebuild_ms), and the part of it
// spent in SQLite (sql_ms: compiling, binding, stepping, reading, resetting; every call into the
// library, timed), so the SQL of the rebuild is seen apart from building the rows. The floor
// (floor_ms): the statements one rebuild runs (read from SQLite's trace, values in place), each
// prepared once and only run and read, all in one read transaction: the rebuild runs nearly all of
// its statements while its query of the day's entries is open, so inside that query's read
// transaction, and a statement run on its own would pay SQLite's locks of the write-ahead log's
// index on top. Target: sql_over_floor, the rebuild's SQL against the floor, within 1.5. Rebuild
// and floor run by turns, each figure is the fastest of the 20 (medians beside them), so a load
// on the machine meets both alike.

#include "BenchSupport.h"

#include "Clock.h"
#include "desktop/TDayHost.h"
#include "desktop/TFrameTagInfo.h"

#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <dlfcn.h>
#include <x86intrin.h>
#include <sqlite3.h>
#include <vector>

// Every call of the program into SQLite passes here and is timed while g_timing is set: this
// program's definitions stand before the library's, which they call.
namespace {
bool g_timing = false;
// Counted in the processor's time-stamp ticks: the system clock costs more than many of the calls.
unsigned long long g_ticksInSqlite = 0;
long g_calls = 0;

template <typename Fn>
Fn next(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

template <typename Fn, typename... A>
auto timed(Fn fn, A... a)
{
    if (!g_timing)
        return fn(a...);
    ++g_calls;
    const unsigned long long t0 = __rdtsc();
    auto r = fn(a...);
    g_ticksInSqlite += __rdtsc() - t0;
    return r;
}
}

#define MORAVEL_TIMED(ret, name, params, args)                                  \
    extern "C" ret name params                                                  \
    {                                                                           \
        static const auto real = next<ret(*) params>(#name);                    \
        return timed(real, MORAVEL_UNPAREN args);                               \
    }
#define MORAVEL_UNPAREN(...) __VA_ARGS__
MORAVEL_TIMED(int, sqlite3_prepare_v2, (sqlite3* db, const char* sql, int n, sqlite3_stmt** st, const char** tail), (db, sql, n, st, tail))
MORAVEL_TIMED(int, sqlite3_prepare_v3, (sqlite3* db, const char* sql, int n, unsigned f, sqlite3_stmt** st, const char** tail), (db, sql, n, f, st, tail))
MORAVEL_TIMED(int, sqlite3_step, (sqlite3_stmt* st), (st))
MORAVEL_TIMED(int, sqlite3_reset, (sqlite3_stmt* st), (st))
MORAVEL_TIMED(int, sqlite3_clear_bindings, (sqlite3_stmt* st), (st))
MORAVEL_TIMED(int, sqlite3_finalize, (sqlite3_stmt* st), (st))
MORAVEL_TIMED(int, sqlite3_bind_int64, (sqlite3_stmt* st, int i, sqlite3_int64 v), (st, i, v))
MORAVEL_TIMED(int, sqlite3_bind_double, (sqlite3_stmt* st, int i, double v), (st, i, v))
MORAVEL_TIMED(int, sqlite3_bind_text16, (sqlite3_stmt* st, int i, const void* v, int n, void (*d)(void*)), (st, i, v, n, d))
MORAVEL_TIMED(int, sqlite3_bind_blob64, (sqlite3_stmt* st, int i, const void* v, sqlite3_uint64 n, void (*d)(void*)), (st, i, v, n, d))
MORAVEL_TIMED(int, sqlite3_bind_parameter_count, (sqlite3_stmt* st), (st))
MORAVEL_TIMED(const char*, sqlite3_bind_parameter_name, (sqlite3_stmt* st, int i), (st, i))
MORAVEL_TIMED(int, sqlite3_column_count, (sqlite3_stmt* st), (st))
MORAVEL_TIMED(const char*, sqlite3_column_name, (sqlite3_stmt* st, int i), (st, i))
MORAVEL_TIMED(int, sqlite3_bind_null, (sqlite3_stmt* st, int i), (st, i))
MORAVEL_TIMED(int, sqlite3_column_type, (sqlite3_stmt* st, int i), (st, i))
MORAVEL_TIMED(sqlite3_int64, sqlite3_column_int64, (sqlite3_stmt* st, int i), (st, i))
MORAVEL_TIMED(double, sqlite3_column_double, (sqlite3_stmt* st, int i), (st, i))
MORAVEL_TIMED(const void*, sqlite3_column_text16, (sqlite3_stmt* st, int i), (st, i))
MORAVEL_TIMED(const void*, sqlite3_column_blob, (sqlite3_stmt* st, int i), (st, i))
MORAVEL_TIMED(int, sqlite3_column_bytes, (sqlite3_stmt* st, int i), (st, i))
MORAVEL_TIMED(int, sqlite3_column_bytes16, (sqlite3_stmt* st, int i), (st, i))
MORAVEL_TIMED(int, sqlite3_stmt_status, (sqlite3_stmt* st, int op, int reset), (st, op, reset))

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

static void BM_DayOverviewRebuild200(benchmark::State& state)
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
        // Rebuild and floor by turns, so that both meet the same load of the machine; the
        // figures are the fastest of each and their median.
        std::vector<unsigned long long> sqlTicks, floorTicks, rebuildTicks;
        unsigned long long ticks = 0;
        std::chrono::nanoseconds wall{0};
        long calls = 0;
        for (auto _ : state) {
            g_ticksInSqlite = 0;
            g_calls = 0;
            const auto t0 = std::chrono::steady_clock::now();
            const unsigned long long k0 = __rdtsc();
            g_timing = true;
            frame.ZeigeTagesUebersicht(true, true);
            g_timing = false;
            const unsigned long long k1 = __rdtsc();
            sqlTicks.push_back(g_ticksInSqlite);
            rebuildTicks.push_back(k1 - k0);
            calls += g_calls;
            QApplication::processEvents();
            conn->open();
            const unsigned long long f0 = __rdtsc();
            sqlite3_exec(conn->handle(), "BEGIN", nullptr, nullptr, nullptr);
            runAndRead(stmts);
            sqlite3_exec(conn->handle(), "COMMIT", nullptr, nullptr, nullptr);
            const unsigned long long f1 = __rdtsc();
            floorTicks.push_back(f1 - f0);
            ticks += (k1 - k0) + (f1 - f0);
            wall += std::chrono::steady_clock::now() - t0;
        }
        for (sqlite3_stmt* st : stmts)
            sqlite3_finalize(st);
        // The time-stamp ticks in milliseconds, from the wall time of the measured parts.
        const double msPerTick = std::chrono::duration<double, std::milli>(wall).count() / double(std::max(ticks, 1ULL));
        const auto best = [&](std::vector<unsigned long long> v) {
            std::sort(v.begin(), v.end());
            return v.empty() ? 0.0 : double(v.front()) * msPerTick;
        };
        const auto median = [&](std::vector<unsigned long long> v) {
            std::sort(v.begin(), v.end());
            return v.empty() ? 0.0 : double(v[v.size() / 2]) * msPerTick;
        };
        state.counters["rebuild_ms"] = best(rebuildTicks);
        state.counters["sql_ms"] = best(sqlTicks);
        state.counters["floor_ms"] = best(floorTicks);
        state.counters["sql_over_floor"] = best(floorTicks) > 0 ? best(sqlTicks) / best(floorTicks) : 0;
        state.counters["median_sql_ms"] = median(sqlTicks);
        state.counters["median_floor_ms"] = median(floorTicks);
        state.counters["sqlite_calls"] = double(calls) / double(std::max<std::size_t>(sqlTicks.size(), 1));
        state.counters["statements"] = static_cast<double>(stmts.size());
        state.counters["rows"] = frame.ListView_Uebersicht->count();
        state.counters["entries"] = BenchSupport::entryCount();
    }
    Clock::resetInstance();
}
BENCHMARK(BM_DayOverviewRebuild200)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv) { return BenchSupport::runBenchmarks(argc, argv); }
