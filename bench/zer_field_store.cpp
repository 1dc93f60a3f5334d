// What is measured: one field store of a time entry on a local file on disk with 100,000 entries
// (MORAVEL_BENCH_ENTRIES sets another count), as the entry editor
// makes it: the UI connection stays open between stores (the deferred close has not run yet).
// Reports the median and the 99th percentile of single calls (targets: below 1 ms and 5 ms), on
// a new entry and on one that carries the server's id, and the close of a running entry; each in
// the program's journal mode (write-ahead log) and, as the baseline, in the rollback journal with
// a disk sync per commit of earlier releases. The costs case stores a new quantity first (two
// statements' worth of commits), since recomputing unchanged amounts writes nothing. Every store
// writes new times, so SQLite really writes the row; a call that changes no row stops its
// benchmark with an error. Each entry is addressed by the key the editor holds, read from its row
// (id, MobileID, person, creation day). Beside each store, as its floor: the UPDATE that store ran
// last, prepared once on the same connection, on the same entry, bound with the same key and the
// same kind of new values (target: the store within 1.5 times of it).

#include "BenchSupport.h"
#include "store/ZerStatements.h"
#include "store/TDM_Sqlite.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <vector>

namespace {

class Store : public BenchSupport::BusinessStore {
public:
    explicit Store(bool rollback)
        : BusinessStore(QDateTime(QDate(2024, 5, 6), QTime(8, 7, 30)), 7, 11, "ABC", rollback), rollbackJournal(rollback)
    {
        exec("INSERT INTO A_PERSONAL (Mandant_ID, LPE_ID, LPE_KostenStd, LPE_VerrechnenStd) VALUES (7, 11, 40, 65)");
        exec("INSERT INTO Z_KOSTENART (Mandant_ID, ZKA_Nr, ZKA_StundenFaktor) VALUES (7, '100', 1.5)");
        // The entries as the download leaves them: server ids, identities spread over the day.
        exec(QString("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)").arg(BenchSupport::entryCount() - 2) +
             " INSERT INTO Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_LPE, ZER_Type, ZER_ZKA, ZER_Datum, ZER_Von, ZER_Bis,"
             " ZER_Std100, ZER_Text, Owner, CloudStatus, ZER_MUTUSER)"
             " SELECT 7, i, -((i * 7919) % 86399990) - 10, 11 + i % 20, 1 + i % 3, '100', '2024-04-01 00:00:00.000',"
             " '1899-12-30 08:00:00.000', '1899-12-30 09:00:00.000', 1, 'Arbeit an Objekt ' || i, 0, 2, 'SRV' FROM n");
        const std::int32_t own = tdm->ZER_Neu(Clock::now());
        tdm->ZER_speichernKA(own, "100");
        tdm->ZER_speichernType(own, 2);
        ownEntry = editorKey(own);
        clock->set(QDateTime(QDate(2024, 5, 6), QTime(9, 0, 0)));
        // An entry of this device that the download has given the server's id since.
        const std::int32_t uploaded = tdm->ZER_Neu(Clock::now());
        const std::int32_t serverId = 2 * BenchSupport::entryCount();
        exec(QString("UPDATE Z_ERFASSUNG SET ZER_ID = %1 WHERE Mandant_ID = 7 AND ZER_ID = %2 AND MobileID = %2").arg(serverId).arg(uploaded));
        rekeyedEntry = editorKey(RecordKey(serverId, uploaded, 0, TDateTime()));
    }
    // The key as the entry editor holds it: read from the entry's row.
    RecordKey editorKey(const RecordKey& key)
    {
        auto q = ZerStatements::select(*tdm, key, "ZER_ID, MobileID, ZER_LPE, ZER_ERFDAT");
        if (q->eof())
            qFatal("benchmark entry %d %d not found", key.id, key.MobileID);
        return ZerStatements::schluesselAusZeile(*q, ZerStatements::Zeiten);
    }
    RecordKey ownEntry;
    RecordKey rekeyedEntry;
    bool rollbackJournal;
};

// One store at a time (the data modules are the program's single ones), made anew for the other
// journal mode.
Store& store(const benchmark::State& state)
{
    static std::unique_ptr<Store> s;
    const bool rollback = state.range(0) == 0;
    if (!s || s->rollbackJournal != rollback) {
        s.reset();
        s = std::make_unique<Store>(rollback);
    }
    return *s;
}

// Each call must write a row: a store that finds no entry would measure nothing.
template <typename F>
void measure(benchmark::State& state, F&& op)
{
    sqlite3* db = TMeineFDConnection::getInstance()->handle();
    std::vector<double> us;
    us.reserve(20000);
    for (auto _ : state) {
        const int written = sqlite3_total_changes(db);
        const auto t0 = std::chrono::steady_clock::now();
        op();
        const auto t1 = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        if (sqlite3_total_changes(db) == written) {
            state.SkipWithError("a call changed no row");
            break;
        }
    }
    std::sort(us.begin(), us.end());
    if (!us.empty()) {
        state.counters["median_us"] = us[us.size() / 2];
        state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
    }
}

// A store of new times, as the editor makes it after a change of the end.
void storeTimes(Store& s, const RecordKey& entry, int k)
{
    const int minutes = 60 + (k % 400);
    s.tdm->ZER_speichernZeiten(entry, TDateTime::encodeTime(8, 0), TDateTime::encodeTime(8, 0).addDays(minutes / 1440.0),
                               TDateTime(minutes / 1440.0), minutes / 60.0, false, false);
}

void BM_ZER_speichernZeiten(benchmark::State& state)
{
    Store& s = store(state);
    int k = 0;
    measure(state, [&] { storeTimes(s, s.ownEntry, k++); });
}

void BM_ZER_speichernKosten(benchmark::State& state)
{
    Store& s = store(state);
    int k = 0;
    measure(state, [&] {
        // A new quantity each time, so that every store really changes the row.
        s.tdm->ZER_speichernAnzahl(s.ownEntry, 1.0 + (k++ % 100) / 4.0);
        s.tdm->ZER_speichernKosten(s.ownEntry);
    });
}

// An entry that already carries the server's id, addressed by it.
void BM_ZER_speichernZeiten_ServerId(benchmark::State& state)
{
    Store& s = store(state);
    int k = 0;
    measure(state, [&] { storeTimes(s, s.rekeyedEntry, k++); });
}

// The UPDATE text a store of times runs last (the one that finds the row), read from SQLite.
QString lastUpdateOf(Store& s, const RecordKey& entry)
{
    sqlite3* db = TMeineFDConnection::getInstance()->handle();
    static QString last;
    last.clear();
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, [](unsigned, void*, void* p, void*) {
        const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(p)));
        if (sql.startsWith(QLatin1String("UPDATE"), Qt::CaseInsensitive))
            last = sql;
        return 0;
    }, nullptr);
    storeTimes(s, entry, 0);
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    return last;
}

// The floor of a store of times: its UPDATE prepared once, run with new times each call.
void preparedOnce(benchmark::State& state, RecordKey Store::*entry)
{
    Store& s = store(state);
    const QByteArray sql = lastUpdateOf(s, s.*entry).toUtf8();
    sqlite3* db = TMeineFDConnection::getInstance()->handle();
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        state.SkipWithError(sqlite3_errmsg(db));
        return;
    }
    auto text = [&](int i, const QString& v) {
        sqlite3_bind_text16(stmt, i, v.utf16(), static_cast<int>(v.size() * 2), SQLITE_TRANSIENT);
    };
    const RecordKey key = s.*entry;
    int k = 0;
    measure(state, [&] {
        const int minutes = 60 + (k++ % 400);
        const TDateTime von = TDateTime::encodeTime(8, 0), bis = von.addDays(minutes / 1440.0);
        for (int i = 1; i <= sqlite3_bind_parameter_count(stmt); ++i) {
            const QString name = QString::fromUtf8(sqlite3_bind_parameter_name(stmt, i)).mid(1).toLower();
            if (name == "von")
                text(i, von.toDbText());
            else if (name == "bis")
                text(i, bis.toDbText());
            else if (name == "std")
                text(i, TDateTime(minutes / 1440.0).toDbText());
            else if (name == "std100")
                sqlite3_bind_double(stmt, i, minutes / 60.0);
            else if (name == "auditdat")
                text(i, Clock::now().toDbText());
            else if (name == "audituser")
                text(i, QStringLiteral("ABC-mv"));
            else if (name == "satzid")
                sqlite3_bind_int64(stmt, i, key.id);
            else if (name == "mobileid")
                sqlite3_bind_int64(stmt, i, key.MobileID);
            else if (name == "satzlpe")
                sqlite3_bind_int64(stmt, i, key.id == key.MobileID ? key.person : 0);
            else
                sqlite3_bind_int64(stmt, i, 0);
        }
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    });
    sqlite3_finalize(stmt);
}

void BM_PreparedUpdateOnce(benchmark::State& state) { preparedOnce(state, &Store::ownEntry); }
void BM_PreparedUpdateOnce_ServerId(benchmark::State& state) { preparedOnce(state, &Store::rekeyedEntry); }

// Closing a running entry: times, costs, unlocked and finished in one transaction.
void BM_ZER_Schliessen(benchmark::State& state)
{
    Store& s = store(state);
    int k = 0;
    measure(state, [&] {
        const int minutes = 30 + (k++ % 400);
        ZerStatements::schliesseEintrag(*s.tdm, s.ownEntry, TDateTime::encodeTime(8, 0),
                                        TDateTime::encodeTime(8, 0).addDays(minutes / 1440.0), TDateTime(minutes / 1440.0),
                                        minutes / 60.0);
    });
}

}

// Argument wal: 0 the rollback journal of earlier releases (baseline), 1 the write-ahead log.
BENCHMARK(BM_ZER_speichernZeiten)->ArgName("wal")->Arg(0)->Arg(1)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreparedUpdateOnce)->ArgName("wal")->Arg(0)->Arg(1)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZER_speichernKosten)->ArgName("wal")->Arg(0)->Arg(1)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZER_speichernZeiten_ServerId)->ArgName("wal")->Arg(0)->Arg(1)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PreparedUpdateOnce_ServerId)->ArgName("wal")->Arg(0)->Arg(1)->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZER_Schliessen)->ArgName("wal")->Arg(0)->Arg(1)->Iterations(2000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks<QCoreApplication>(argc, argv);
}
