// One planning step of a synchronisation run that takes 5,000 jobs and 50 teams with their
// members from the reference remote service on loopback into a device that has none yet:
// the download by change stamp, the teams by version, the upload test, the cleanup against the
// server's key list and the permissions. Target: under 3 s. Reports the process's peak memory.

#include "BenchMain.h"
#include "SyncBenchService.h"
#include "BenchSupport.h"
#include "Clock.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "LocalSchema.h"
#include "sync/TDatenAusCloudThread.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int kJobs = 5000;
constexpr int kTeams = 50;
constexpr int kMembers = 250;

struct PlanningService : SyncBench::Service {
    PlanningService()
    {
        ServiceDatabase& db = service->database();
        db.reset("INSERT INTO Mandant (Mandant_ID, Mandant_PIN, Mandant_Firma, Mandant_CryptoCheck, Mandant_PlanungAktiv) "
                 "VALUES (1, 4711, 'Bench AG', 'Bench AG', 1);"
                 "INSERT INTO SyncVersion (Mandant_ID, dtServer, dtClients, ID_Planung) VALUES (1, '2026-01-01 00:00:00.000', '2026-01-01 00:00:00.000', 2);");
        const std::string team = "printf('{%08X-0000-4000-8000-0000000000AA}', 1 + n.i % 50)";
        db.fill("Planung_Team", kTeams, 0, 1, {{"MTM_GUID", "printf('{%08X-0000-4000-8000-0000000000AA}', 1 + n.i)"}, {"SyncVersion", "2"}});
        db.fill("Planung_TeamPersonal", kMembers, 1, 1, {{"MTP_GUID_Team", team}, {"MTP_LPE_ID", "1 + n.i"}, {"SyncVersion", "2"}});
        db.fill("Planung", kJobs, 1, 1,
                {{"MPL_GUID", "printf('{%08X-0000-4000-8000-0000000000BB}', 1 + n.i)"}, {"MPL_MTM_GUID", team},
                 {"MPL_von", "strftime('%Y-%m-%d 08:00:00.000', '2026-01-01', '+' || (n.i % 425) || ' days')"},
                 {"MPL_bis", "strftime('%Y-%m-%d 12:00:00.000', '2026-01-01', '+' || (n.i % 425) || ' days')"}});
        db.fill("Planung_TeamErlaubnis", 1, 1, 1, {{"PTE_TeamGuid", "printf('{%08X-0000-4000-8000-0000000000AA}', 1)"}});
    }

    // A device of the tenant with planning on and nothing planned yet, written as the program writes.
    std::unique_ptr<DbConnection> device()
    {
        auto ui = localFile(QStringLiteral("device.sqlite"), SyncBench::WriteAheadLog);
        ui->exec("insert into INTERNAL (KEYVALUE, INTVALUE) values ('PlanungAktiv', 1)");
        ui->close();
        return ui;
    }
};

int count(DbConnection& ui, const char* table)
{
    int n = 0;
    {
        DbQuery q(&ui);
        q.setSql(QStringLiteral("select count(*) from ") + QLatin1String(table));
        q.open();
        n = q.field(0).asInteger();
    }
    ui.close();
    return n;
}

void BM_PlanningStep5000Jobs50Teams(benchmark::State& state)
{
    PlanningService* const env = &BenchSupport::sharedSetUp<PlanningService>();
    int jobs = 0, teams = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto ui = env->device();
        auto t = TDatenAusCloudThread::CreateOhneStart(TSyncThreadType::sttSyncData, ui->clone(), 4711, nullptr, 0, "V 1.52.0");
        t->Vorbereiten();
        state.ResumeTiming();
        t->SynchronisierePlanung();
        state.PauseTiming();
        t.reset();
        jobs = count(*ui, "Planung");
        teams = count(*ui, "Planung_Team");
        state.ResumeTiming();
    }
    if (jobs != kJobs || teams != kTeams)
        state.SkipWithError("the step did not store every job and team");
    state.counters["jobs_stored"] = jobs;
    state.counters["teams_stored"] = teams;
    state.counters["peak_rss_MB"] = BenchSupport::peakMemoryMB();
}
BENCHMARK(BM_PlanningStep5000Jobs50Teams)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks<QCoreApplication>(argc, argv);
}
