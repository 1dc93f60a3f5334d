// The save of one time entry for a team of 50 members on a local file with 100,000 entries, as
// the entry editor makes it: the single save of the same entry for comparison, the first save of
// a team group (50 copies with their links, each member's running entries closed, costs, unlock,
// finish), and the re-save that keeps the 50 copies in step (the former copies deleted, their
// links deactivated, fresh copies and links written). Each iteration saves its own entry, made
// outside the measured time. Reports the median and the 99th percentile of single calls.

#include "BenchSupport.h"

#include <QCoreApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int Mitglieder = 50;
constexpr int Leiter = 11;

class Store : public BenchSupport::BusinessStore {
public:
    Store() : BusinessStore(QDateTime(QDate(2024, 5, 6), QTime(6, 0, 0)), 7, Leiter, "ABC")
    {
        tdm->FBER_Teamerfassung = true;
        tdm->AktuellerZerTyp = 1;
        tdm->Arbeitsdatum = Clock::now();
        exec("INSERT INTO Moravel_Gruppen (Mandant_ID, BER_ID, BER_Bezeichnung, BER_Teamerfassung, BER_Runden) VALUES (7, 1, 'Leitung', 1, 1)");
        exec("INSERT INTO Z_KOSTENART (Mandant_ID, ZKA_Nr, ZKA_StundenFaktor) VALUES (7, '100', 1.5)");
        // The leader and 50 members, each a user of the tenant with a cost rate.
        exec(QString("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                     " INSERT INTO Moravel_User (Mandant_ID, USR_UserID, USR_UserName, USR_Kurz, USR_BER_ID, USR_UserBO)"
                     " SELECT 7, 1000 + i, 'Person ' || (100 + i), 'P' || i, 1, %2 + i FROM n").arg(Mitglieder).arg(Leiter));
        exec(QString("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                     " INSERT INTO A_PERSONAL (Mandant_ID, LPE_ID, LPE_KostenStd, LPE_VerrechnenStd) SELECT 7, %2 + i, 30 + i, 65 FROM n")
                 .arg(Mitglieder).arg(Leiter));
        // 100,000 entries of earlier days as the download leaves them, identities spread over the day.
        exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)"
             " INSERT INTO Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_LPE, ZER_Type, ZER_ZKA, ZER_Datum, ZER_Von, ZER_Bis,"
             " ZER_Std100, ZER_Text, Owner, CloudStatus, ZER_MUTUSER)"
             " SELECT 7, i, -((i * 7919) % 86399990) - 10, 11 + i % 51, 1 + i % 3, '100', '2024-04-01 00:00:00.000',"
             " '1899-12-30 08:00:00.000', '1899-12-30 09:00:00.000', 1, 'Arbeit an Objekt ' || i, 0, 2, 'SRV' FROM n");
        for (int i = 0; i <= Mitglieder; ++i)
            tdm->TeamToggleTeamInListView(Leiter + i, true);
    }
    // A finished entry of the leader, locked in the editor: a second later each time, so each one
    // and its copies get identities of their own.
    std::int32_t neuerEintrag()
    {
        clock->advanceMSecs(1000);
        const std::int32_t id = tdm->ZER_Neu(Clock::now());
        tdm->ZER_speichernKA(id, "100");
        tdm->ZER_speichernZeiten(id, TDateTime::encodeTime(8, 0), TDateTime::encodeTime(10, 0), TDateTime::encodeTime(2, 0), 2.0,
                                 false, false);
        tdm->ZER_SetzeSperre(id, true);
        return id;
    }
};

Store& store()
{
    static Store s;
    return s;
}

// Times `op` on what `prepare` made, outside the measured time.
template <typename P, typename F>
void measure(benchmark::State& state, P&& prepare, F&& op)
{
    std::vector<double> ms;
    for (auto _ : state) {
        state.PauseTiming();
        const std::int32_t id = prepare();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        op(id);
        const auto t1 = std::chrono::steady_clock::now();
        ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    }
}

// The editor's save of a single entry: the person's running entries closed, costs, unlock, finish.
void BM_SingleSave(benchmark::State& state)
{
    Store& s = store();
    measure(state, [&] { return s.neuerEintrag(); },
            [&](std::int32_t id) {
                s.tdm->ZER_offeneZeitenAbschliessen(s.tdm->Arbeitsdatum, TDateTime::encodeTime(8, 0), Leiter, id, false, true, false);
                s.tdm->ZER_speichernKosten(id);
                s.tdm->ZER_SetzeSperre(id, false);
                s.tdm->ZER_speichernIstKomplett(id, true);
            });
}

void BM_TeamSave50(benchmark::State& state)
{
    Store& s = store();
    measure(state, [&] { return s.neuerEintrag(); },
            [&](std::int32_t id) {
                if (!s.tdm->TeamZerSpeichernFuerAlle(id))
                    state.SkipWithError("team save failed");
            });
}

void BM_TeamResave50(benchmark::State& state)
{
    Store& s = store();
    measure(state,
            [&] {
                const std::int32_t id = s.neuerEintrag();
                s.tdm->TeamZerSpeichernFuerAlle(id);
                s.tdm->ZER_SetzeSperre(id, true);
                return id;
            },
            [&](std::int32_t id) {
                if (!s.tdm->TeamZerSpeichernFuerAlle(id))
                    state.SkipWithError("team re-save failed");
            });
}

}

BENCHMARK(BM_SingleSave)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TeamSave50)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TeamResave50)->Iterations(40)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks<QCoreApplication>(argc, argv);
}
