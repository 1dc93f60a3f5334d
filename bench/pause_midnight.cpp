// Pauses and the midnight split on a local file with 20,000 older time entries and attendance
// records: a pause start and a pause end for a person with 20 running entries, and the midnight
// split on a device on which 50 persons left work running from yesterday, for one person and for
// all 50 in turn (each picked, its rights read, then split). Reports the median and the 99th percentile of single calls.

#include "BenchSupport.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <vector>

namespace {

constexpr int Mandant = 7;
constexpr int Person = 11;
constexpr int ErstePerson = 100;   // the 50 persons of the midnight split: 100 .. 149

class Store : public BenchSupport::BusinessStore {
public:
    Store()
        : BusinessStore(QDateTime(QDate(2024, 5, 6), QTime(12, 7, 30)), Mandant, Person, "ABC")
    {
        exec("INSERT INTO Moravel_Gruppen (Mandant_ID, BER_ID, BER_Bezeichnung, BER_Runden, BER_Praesenzzeit, BER_ZPZ_automatik,"
             " BER_Mitternacht, BER_MitternachtStunden) VALUES (7, 1, 'G', 15, 1, 1, 1, 2)");
        exec("WITH RECURSIVE n(i) AS (SELECT 11 UNION ALL SELECT CASE WHEN i = 11 THEN 100 ELSE i + 1 END FROM n WHERE i < 149)"
             " INSERT INTO Moravel_User (Mandant_ID, USR_UserID, USR_UserName, USR_Kurz, USR_BER_ID, USR_UserBO)"
             " SELECT 7, i, 'User ' || i, 'U' || i, 1, i FROM n");
        exec("INSERT INTO A_PERSONAL (Mandant_ID, LPE_ID, LPE_KostenStd, LPE_VerrechnenStd) VALUES (7, 11, 40, 65)");
        exec("INSERT INTO Z_KOSTENART (Mandant_ID, ZKA_Nr, ZKA_StundenFaktor, ZKA_Type) VALUES (7, '100', 1, 1)");
        // Older records as the download leaves them, spread over persons and days.
        exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)"
             " INSERT INTO Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_LPE, ZER_Type, ZER_ZKA, ZER_Datum, ZER_Von, ZER_Bis,"
             " ZER_Std100, Owner, CloudStatus, BisIstNULL)"
             " SELECT 7, i, i, 11 + i % 150, 1, '100', date('2024-04-01', '+' || (i % 30) || ' days') || ' 00:00:00.000',"
             " '1899-12-30 08:00:00.000', '1899-12-30 09:00:00.000', 1, 0, 2, 0 FROM n");
        exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)"
             " INSERT INTO Z_Praesenzzeit (Mandant_ID, ZPZ_ID, MobileID, ZPZ_LPE_ID, ZPZ_Datum, ZPZ_Von, ZPZ_Bis, ZPZ_Std100,"
             " Owner, CloudStatus)"
             " SELECT 7, i, i, 11 + i % 150, date('2024-04-01', '+' || (i % 30) || ' days') || ' 00:00:00.000',"
             " '1899-12-30 07:00:00.000', '1899-12-30 16:00:00.000', 9, 0, 2 FROM n");
    }
    // `count` running entries (one every ten minutes) and one running attendance of the person on
    // that day from `stunde`, with identities of their own; the person's earlier local rows go first.
    void laufendeArbeit(int person, const QString& tag, int stunde, int count, int ersteId)
    {
        exec(QString("DELETE FROM Z_ERFASSUNG WHERE ZER_LPE = %1 AND MobileID < 0").arg(person));
        exec(QString("DELETE FROM Z_Praesenzzeit WHERE ZPZ_LPE_ID = %1 AND MobileID < 0").arg(person));
        const QString von = QStringLiteral("'1899-12-30 ' || printf('%02d:%02d', ") + QString::number(stunde)
            + QStringLiteral(" + i / 6, (i % 6) * 10) || ':00.000'");
        exec(QString("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                     " INSERT INTO Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_LPE, ZER_Type, ZER_ZKA, ZER_Datum, ZER_Von,"
                     " ZER_Std100, Owner, komplett, VonIstNULL, BisIstNULL, StdIstNULL, ZER_Text, ZER_Verrechnen)"
                     " SELECT 7, -(%2 + i), -(%2 + i), %3, 1, '100', '%4 00:00:00.000', ")
                 .arg(count - 1).arg(ersteId).arg(person).arg(tag)
             + von + QStringLiteral(", 0, 1, 1, 0, 1, 1, 'Arbeit', 'V' FROM n"));
        exec(QString("INSERT INTO Z_Praesenzzeit (Mandant_ID, ZPZ_ID, MobileID, ZPZ_LPE_ID, ZPZ_Datum, ZPZ_Von, Owner, BisIstNULL,"
                     " StdIstNULL) VALUES (7, -%1, -%1, %2, '%3 00:00:00.000', '1899-12-30 %4:00:00.000', 1, 1, 1)")
                 .arg(ersteId).arg(person).arg(tag).arg(stunde, 2, 10, QLatin1Char('0')));
    }
};

Store& store()
{
    static Store s;
    return s;
}

void berichte(benchmark::State& state, std::vector<double>& ms)
{
    std::sort(ms.begin(), ms.end());
    if (!ms.empty()) {
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    }
}

template <typename F>
double dauerMs(F&& op)
{
    const auto t0 = std::chrono::steady_clock::now();
    op();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

void BM_PauseStartePause_20Laufende(benchmark::State& state)
{
    Store& s = store();
    std::vector<double> ms;
    for (auto _ : state) {
        s.clock->set(QDateTime(QDate(2024, 5, 6), QTime(12, 7, 30)));
        s.tdm->AktuelleLPE = Person;
        s.tdm->FuelleFBERvariablen();
        s.laufendeArbeit(Person, "2024-05-06", 7, 20, 1000);
        s.tdm->PauseAbbrechen();
        const double t = dauerMs([&] { s.tdm->PauseStartePause(true, Clock::now()); });
        state.SetIterationTime(t / 1000.0);
        ms.push_back(t);
    }
    berichte(state, ms);
}

void BM_PauseBeendenUndFortsetzen_20Laufende(benchmark::State& state)
{
    Store& s = store();
    std::vector<double> ms;
    for (auto _ : state) {
        s.clock->set(QDateTime(QDate(2024, 5, 6), QTime(12, 7, 30)));
        s.tdm->AktuelleLPE = Person;
        s.tdm->FuelleFBERvariablen();
        s.laufendeArbeit(Person, "2024-05-06", 7, 20, 1000);
        s.tdm->PauseStartePause(true, Clock::now());
        s.clock->set(QDateTime(QDate(2024, 5, 6), QTime(12, 38, 0)));
        const double t = dauerMs([&] { s.tdm->PauseBeendenUndFortsetzen(Person, true, Clock::now()); });
        state.SetIterationTime(t / 1000.0);
        ms.push_back(t);
    }
    berichte(state, ms);
}

// One person's split on a device where 50 persons left work running from yesterday: the person
// is picked (its rights read) and split, as at start-up or at the choice of another person.
void BM_MitternachtsStempelung_1Von50Personen(benchmark::State& state)
{
    Store& s = store();
    s.clock->set(QDateTime(QDate(2024, 5, 5), QTime(23, 0, 0)));
    for (int p = 0; p < 50; ++p)
        s.laufendeArbeit(ErstePerson + p, "2024-05-05", 22, 2, 10000 + p * 10);
    std::vector<double> ms;
    int k = 0;
    for (auto _ : state) {
        const int p = k++ % 50;
        s.clock->set(QDateTime(QDate(2024, 5, 5), QTime(23, 0, 0)));
        s.laufendeArbeit(ErstePerson + p, "2024-05-05", 22, 2, 10000 + p * 10);
        s.clock->set(QDateTime(QDate(2024, 5, 6), QTime(0, 20, 0, 0)).addMSecs(3 * k));
        bool gesplittet = false;
        const double t = dauerMs([&] {
            s.tdm->AktuelleLPE = s.tdm->AngemeldeteLPE = ErstePerson + p;
            s.tdm->FuelleFBERvariablen();
            gesplittet = s.tdm->MitternachtsStempelung();
        });
        if (!gesplittet)
            state.SkipWithError("the person was not split");
        state.SetIterationTime(t / 1000.0);
        ms.push_back(t);
    }
    berichte(state, ms);
}

// The whole device: each of the 50 persons is picked, its rights read and its work split.
void BM_MitternachtsStempelung_50Personen(benchmark::State& state)
{
    Store& s = store();
    std::vector<double> ms;
    for (auto _ : state) {
        s.clock->set(QDateTime(QDate(2024, 5, 5), QTime(23, 0, 0)));
        for (int p = 0; p < 50; ++p)
            s.laufendeArbeit(ErstePerson + p, "2024-05-05", 22, 2, 10000 + p * 10);
        s.clock->set(QDateTime(QDate(2024, 5, 6), QTime(0, 20, 0)));
        int gesplittet = 0;
        const double t = dauerMs([&] {
            for (int p = 0; p < 50; ++p) {
                // Each split takes its moment: the next person's records get identities of their own.
                s.clock->set(QDateTime(QDate(2024, 5, 6), QTime(0, 20, 0, 0)).addMSecs(3 * p));
                s.tdm->AktuelleLPE = s.tdm->AngemeldeteLPE = ErstePerson + p;
                s.tdm->FuelleFBERvariablen();
                gesplittet += s.tdm->MitternachtsStempelung() ? 1 : 0;
            }
        });
        if (gesplittet != 50)
            state.SkipWithError("not every person was split");
        state.SetIterationTime(t / 1000.0);
        ms.push_back(t);
    }
    berichte(state, ms);
}

}

BENCHMARK(BM_PauseStartePause_20Laufende)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PauseBeendenUndFortsetzen_20Laufende)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MitternachtsStempelung_1Von50Personen)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MitternachtsStempelung_50Personen)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks<QCoreApplication>(argc, argv);
}
