// The synchronisation against the reference remote service on loopback: the upload of 1,000
// finished time entries (target below 5 s) and one idle checking pass of a check thread (target
// below 5 ms of CPU).

#include "BenchMain.h"
#include "Clock.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "DbTransaction.h"
#include "InstallSettings.h"
#include "LocalSchema.h"
#include "remote-service/Certificates.h"
#include "remote-service/RemoteService.h"
#include "sync/Thread.DatenAusCloud1.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>

namespace {

constexpr const char* kUser = "[11111111-2222-3333-4444-555555555555]";
constexpr const char* kPassword = "[66666666-7777-8888-9999-000000000000]";

struct Env {
    QTemporaryDir dir;
    std::unique_ptr<RemoteService> service;
    DbConnection ui;

    Env()
    {
        const CertificateSet set = Certificates::makeCaAndServer("Moravel Bench CA");
        const QString ca = dir.filePath("ca.pem"), cert = dir.filePath("server.pem"), key = dir.filePath("server.key");
        Certificates::writeFiles(set, ca.toStdString(), cert.toStdString(), key.toStdString());
        ServiceConfig cfg;
        cfg.dbPath = dir.filePath("remote.sqlite").toStdString();
        cfg.certFile = cert.toStdString();
        cfg.keyFile = key.toStdString();
        cfg.adminPort = -1;
        cfg.user = kUser;
        cfg.password = kPassword;
        service = std::make_unique<RemoteService>(cfg);
        service->start();
        IniFile ini;
        ini.setValue("Remote", "Host", QStringLiteral("127.0.0.1:%1").arg(service->port()));
        ini.setValue("Remote", "User", kUser);
        ini.setValue("Remote", "Password", kPassword);
        ini.setValue("TLS", "CAFile", ca);
        InstallSettings::setForTesting(ini);

        DbConnectionOptions o;
        o.path = dir.filePath("Moravel.sqlite");
        ui.setOptions(o);
        for (const TableDef& t : localSchemaTables())
            ui.exec(createTableSql(t));
        ui.exec("insert into INTERNAL (KEYVALUE, INTVALUE) values ('Mandant_ID', 1)");
        ui.exec("insert into MandantenLogIn (FirmaPin, UserKurz, MandantID, LastSyncDate) values (4711, 'demo', 1, '"
                + Clock::now().toDbText() + "')");
        ui.close();
    }

    void insertEntries(int first, int count)
    {
        const TDateTime now = Clock::now();
        DbTransaction tx(ui);
        DbQuery q(&ui);
        q.setSql("insert into Z_ERFASSUNG (Mandant_ID, ZER_ID, ZER_LPE, ZER_ZKA, ZER_Type, ZER_Datum, ZER_Von, ZER_Bis, "
                 "ZER_Std100, ZER_Text, ZER_ERFDAT, ZER_ERFUSER, ZER_MUTDAT, ZER_MUTUSER, Owner, MobileID, komplett) "
                 "values (1, :id, 101, 'KA1', 1, :tag, :von, :bis, 1.5, :txt, :now, 'demo-mv', :now, 'demo-mv', 1, :id, 0)");
        for (int i = first; i < first + count; ++i) {
            q.paramByName("id").setAsInteger(-i);
            q.paramByName("tag").setAsDate(now);
            q.paramByName("von").setAsDateTime(TDateTime::encodeTime(8, 0));
            q.paramByName("bis").setAsDateTime(TDateTime::encodeTime(9, 30));
            q.paramByName("txt").setAsString(QStringLiteral("Montage Heizung, Kunde %1").arg(i));
            q.paramByName("now").setAsDateTime(now);
            q.execSql();
        }
        tx.commit();
        ui.close();
    }

    std::unique_ptr<TDatenAusCloudThread> thread(TSyncThreadType typ)
    {
        auto t = TDatenAusCloudThread::CreateOhneStart(typ, ui.clone(), 4711, nullptr, 0, "V 1.52.0");
        t->Vorbereiten();
        return t;
    }
};

Env& env()
{
    static Env* e = new Env;
    return *e;
}

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void BM_Upload1000FinishedTimeEntries(benchmark::State& state)
{
    Env& e = env();
    int first = 1;
    for (auto _ : state) {
        state.PauseTiming();
        e.insertEntries(first, 1000);
        first += 1000;
        auto t = e.thread(TSyncThreadType::sttSyncData);
        state.ResumeTiming();
        t->SendeZeiten();
    }
    state.counters["rows"] = 1000;
}
BENCHMARK(BM_Upload1000FinishedTimeEntries)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A due pass of a check thread that finds nothing: the local tests and the server's stamp.
void BM_CheckPassIdle(benchmark::State& state)
{
    Env& e = env();
    auto t = e.thread(TSyncThreadType::sttCheckUpdate);
    t->LastSyncTimeStampSET(t->GibServerZeitstempel()); // in step with the server: nothing to find
    double cpu = 0;
    for (auto _ : state) {
        const double before = cpuSeconds();
        benchmark::DoNotOptimize(t->Pruefdurchgang());
        cpu += cpuSeconds() - before;
    }
    state.counters["cpu_ms_per_pass"] = benchmark::Counter(cpu * 1000.0 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_CheckPassIdle)->Unit(benchmark::kMillisecond)->Iterations(50);

}

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks(argc, argv);
}
