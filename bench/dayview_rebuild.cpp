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
//
// And the day overview of a team leader against the team links a file gathers over the year
// (BM_DayOverviewTeamHistory): a day of 50 entries, none of them in a team group, and a day of 50
// of which 40 belong to groups of four (the leader's entry and three members' copies), rebuilt in
// a file with 100,000 link rows of earlier days and in the same file without them, by turns, each
// after a rebuild that is not counted (the switch of files compiles the statements anew). Target:
// history_over_none, each day's fastest rebuild with the history against the same without it,
// within 1.2; beside it the median of the turns' ratios (median_history_over_none).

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

// The day overview as the window shows it, at the window's size.
struct DayFrame {
    TDayHost host;
    bool speichern = true;
    TFrameTagInfo frame{host, speichern};
    DayFrame()
    {
        frame.resize(420, 800);
        frame.show();
        QApplication::processEvents();
    }
};

// The fastest and the median of a series of measurements, times a unit.
template <typename T>
double fastest(std::vector<T> v, double unit = 1.0)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : double(v.front()) * unit;
}

template <typename T>
double median(std::vector<T> v, double unit = 1.0)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : double(v[v.size() / 2]) * unit;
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
        DayFrame ansicht;
        TFrameTagInfo& frame = ansicht.frame;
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
        const auto best = [&](const std::vector<unsigned long long>& v) { return fastest(v, msPerTick); };
        const auto median = [&](const std::vector<unsigned long long>& v) { return ::median(v, msPerTick); };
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

namespace {

// The leader (person 17; the entries of the year in the file are person 7's) and the members.
constexpr int kLeader = 17;

// A record of the leader or a member, numbered by the server, made by the leader.
void insertRecord(DbQuery& q, int id, int mobileId, int person, TDateTime tag, int minute)
{
    q.paramByName("id").setAsInteger(id);
    q.paramByName("mobile").setAsInteger(mobileId);
    q.paramByName("lpe").setAsInteger(person);
    q.paramByName("tag").setAsDate(tag);
    q.paramByName("von").setAsDateTime(TDateTime::encodeTime(6, 0).addMSecs(std::int64_t(minute) * 60000));
    q.paramByName("bis").setAsDateTime(TDateTime::encodeTime(6, 8).addMSecs(std::int64_t(minute) * 60000));
    q.paramByName("erf").setAsDateTime(tag.addMSecs(std::int64_t(6 * 60 + minute) * 60000));
    q.paramByName("txt").setAsString(QStringLiteral("Montage Heizung %1").arg(id));
    q.execSql();
}

void insertLink(DbQuery& q, int id, int mobileId, const QString& guid, TDateTime erfdat)
{
    q.paramByName("id").setAsInteger(id);
    q.paramByName("mobile").setAsInteger(mobileId);
    q.paramByName("guid").setAsGuid(guid);
    q.paramByName("erf").setAsDateTime(erfdat);
    q.execSql();
}

QString guidOf(int group)
{
    return QStringLiteral("{%1-0000-4000-8000-000000000000}").arg(group, 8, 16, QLatin1Char('0')).toUpper();
}

const char* const kLinkInsert = "insert into Moravel_Team (Mandant_ID, MVT_ZER_ID, MVT_MobileID, MVT_GUID, MVT_Inaktiv, MVT_ERFDAT,"
                                " MVT_ERFUSER, MVT_MUTDAT, MVT_MUTUSER, Owner) values (1, :id, :mobile, :guid, 0, :erf, 'BEN-mv', :erf,"
                                " 'BEN-mv', 0)";

// The two days of the leader: 50 entries on the first, none in a team group; 50 on the second, 40
// of them each in a group with three members' copies. MobileIDs from the time of day of each.
void insertLeaderDays(Tdm& dm, TDateTime ohneGruppen, TDateTime mitGruppen)
{
    auto r = dm.GetQueryInstance();
    DbTransaction tx(*r->connection());
    r->setSql("insert into Z_ERFASSUNG (Mandant_ID, ZER_ID, ZER_LPE, MobileID, ZER_Type, ZER_ZKA, ZER_Datum, ZER_Von, ZER_Bis, ZER_Std100,"
              " ZER_Text, ZER_ERFDAT, ZER_ERFUSER, CloudStatus) values (1, :id, :lpe, :mobile, 1, '100', :tag, :von, :bis, 0.13, :txt,"
              " :erf, 'BEN-mv', 1)");
    auto l = dm.GetQueryInstance();
    l->setSql(kLinkInsert);
    for (int k = 0; k < 50; ++k) {
        const int minute = k * 9;
        // Seconds apart on the two days: the same time of day would give the same MobileIDs.
        const int mobile1 = -((6 * 60 + minute) * 60000 + 7000), mobile2 = -((6 * 60 + minute) * 60000 + 13000);
        insertRecord(*r, 600000 + k, mobile1, kLeader, ohneGruppen, minute);
        const int leader = 700000 + k * 4;
        insertRecord(*r, leader, mobile2, kLeader, mitGruppen, minute);
        if (k >= 40)
            continue;
        const TDateTime erf = mitGruppen.addMSecs(std::int64_t(6 * 60 + minute + 9) * 60000);
        insertLink(*l, leader, mobile2, guidOf(0x40000000 + k), erf);
        for (int m = 1; m <= 3; ++m) {
            insertRecord(*r, leader + m, mobile2 + m, kLeader + m, mitGruppen, minute);
            insertLink(*l, leader + m, mobile2 + m, guidOf(0x40000000 + k), erf);
        }
    }
    tx.commit();
}

// 100,000 link rows of earlier days: groups of four, their records long purged, their MobileIDs
// from times of day spread over the day.
void insertLinkHistory(Tdm& dm, TDateTime vorTag)
{
    auto l = dm.GetQueryInstance();
    DbTransaction tx(*l->connection());
    l->setSql(kLinkInsert);
    std::uint32_t zufall = 12345;
    for (int g = 0; g < 25000; ++g) {
        zufall = zufall * 1103515245u + 12345u;
        const int mobile = -int(3 + (zufall >> 4) % 86399990);
        const TDateTime erf = vorTag.addDays(-1 - g / 100).addMSecs(-std::int64_t(mobile));
        for (int m = 0; m < 4; ++m)
            insertLink(*l, 2000000 + g * 4 + m, mobile + m, guidOf(g), erf);
    }
    tx.commit();
}

// The window's connection goes on with another file.
void useFile(const QString& path)
{
    TMeineFDConnection* conn = TMeineFDConnection::getInstance();
    conn->close();
    DbConnectionOptions o = conn->options();
    o.path = path;
    conn->setOptions(o);
    conn->open();
}

}

static void BM_DayOverviewTeamHistory(benchmark::State& state)
{
    BenchSupport::Env env;
    Clock::setInstance(new FixedClock(QDateTime(QDate(2024, 6, 5), QTime(18, 0))));
    {
        Tdm dm;
        TDM_Sqlite sqlite;
        dm.FMandantID = 1;
        dm.AngemeldeteLPE = dm.AktuelleLPE = kLeader;
        dm.FBER_Teamerfassung = true;
        const TDateTime ohneGruppen = TDateTime::encode(2024, 6, 4), mitGruppen = TDateTime::encode(2024, 6, 5);
        dm.Arbeitsdatum = ohneGruppen;
        BenchSupport::insertTimeEntries(dm, BenchSupport::entryCount());
        insertLeaderDays(dm, ohneGruppen, mitGruppen);
        // The same file without the history, beside it.
        const QString mitHistorie = env.dbPath(), ohneHistorie = env.tmp.filePath("ohne-historie.sqlite");
        {
            auto q = dm.GetQueryInstance();
            q->setSql("select 1");
            q->open();
            q->connection()->backupTo(ohneHistorie);
        }
        insertLinkHistory(dm, ohneGruppen);
        useFile(ohneHistorie);
        TMeineFDConnection::getInstance()->useWriteAheadLog();

        DayFrame ansicht;
        TFrameTagInfo& frame = ansicht.frame;
        const auto rebuild = [&](TDateTime tag) {
            dm.Arbeitsdatum = tag;
            const auto t0 = std::chrono::steady_clock::now();
            frame.ZeigeTagesUebersicht(true, true);
            const auto t1 = std::chrono::steady_clock::now();
            QApplication::processEvents();
            return std::chrono::duration<double, std::milli>(t1 - t0).count();
        };
        // By [history][grouped day].
        std::vector<double> ms[2][2];
        int zeilen[2][2] = {};
        for (auto _ : state) {
            for (int h : {1, 0}) {
                useFile(h ? mitHistorie : ohneHistorie);
                rebuild(ohneGruppen);
                rebuild(mitGruppen);
                for (int grouped : {0, 1}) {
                    ms[h][grouped].push_back(rebuild(grouped ? mitGruppen : ohneGruppen));
                    zeilen[h][grouped] = frame.ListView_Uebersicht->count();
                }
            }
        }
        useFile(mitHistorie);
        const auto best = [](const std::vector<double>& v) { return fastest(v); };
        const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
        // The machine's load comes in phases that slow both files alike for several turns (on a
        // busy machine a rebuild takes 1.6 or 3.3 ms by turns): the median of each file's own times
        // then falls into one phase for one file and into the other for the other. The median
        // compares the two rebuilds of each turn, made one right after the other.
        const auto medianOfRatios = [&](int grouped) {
            std::vector<double> r;
            for (std::size_t i = 0; i < ms[1][grouped].size() && i < ms[0][grouped].size(); ++i)
                r.push_back(ratio(ms[1][grouped][i], ms[0][grouped][i]));
            return median(r);
        };
        state.counters["none_ms"] = best(ms[0][0]);
        state.counters["history_ms"] = best(ms[1][0]);
        state.counters["history_over_none"] = ratio(best(ms[1][0]), best(ms[0][0]));
        state.counters["median_history_over_none"] = medianOfRatios(0);
        // The medians of the two series on their own, as this benchmark gave them before, beside it.
        state.counters["series_medians_history_over_none"] = ratio(median(ms[1][0]), median(ms[0][0]));
        state.counters["grouped_none_ms"] = best(ms[0][1]);
        state.counters["grouped_history_ms"] = best(ms[1][1]);
        state.counters["grouped_history_over_none"] = ratio(best(ms[1][1]), best(ms[0][1]));
        state.counters["median_grouped_history_over_none"] = medianOfRatios(1);
        state.counters["series_medians_grouped_history_over_none"] = ratio(median(ms[1][1]), median(ms[0][1]));
        // Both files show the same rows.
        state.counters["rows"] = zeilen[1][0];
        state.counters["grouped_rows"] = zeilen[1][1];
        state.counters["rows_differ"] = (zeilen[0][0] != zeilen[1][0] || zeilen[0][1] != zeilen[1][1]) ? 1 : 0;
    }
    Clock::resetInstance();
}
BENCHMARK(BM_DayOverviewTeamHistory)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv) { return BenchSupport::runBenchmarks(argc, argv); }
