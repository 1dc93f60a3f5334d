// The remote protocol on loopback: statements per second over one kept-alive connection, and the
// fetch and decode of one page of 2,000 address rows (time and the client's peak heap).

#include "BenchMain.h"
#include "platform/core/InstallSettings.h"
#include "platform/remote/RemoteDataset.h"
#include "remote-service/Certificates.h"
#include "remote-service/RemoteService.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <malloc.h>
#include <memory>
#include <new>

namespace {

std::atomic<long long> g_current{0};
std::atomic<long long> g_peak{0};

// Adds the block's usable size, which can exceed the requested size, to the running total, then
// raises the peak without a lock: when another thread changed g_peak first, compare_exchange_weak
// reloads it into peak and the loop tries again, stopping once the peak is at least the new total.
void noteAlloc(void* p)
{
    if (!p)
        return;
    const long long now = g_current += static_cast<long long>(malloc_usable_size(p));
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
}

}

// Every operator new in the process goes through this counter; a request of zero bytes asks malloc
// for one, so a non-null pointer comes back, and a failed malloc throws std::bad_alloc.
void* operator new(std::size_t n)
{
    void* p = std::malloc(n ? n : 1);
    if (!p)
        throw std::bad_alloc();
    noteAlloc(p);
    return p;
}
// Subtracts the same usable size that noteAlloc added, so g_current falls back by exactly what the
// block counted; a null pointer is neither counted nor freed.
void operator delete(void* p) noexcept
{
    if (p)
        g_current -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
// The sized form forwards to the unsized one, so both kinds of delete subtract the same amount.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// Builds the whole loopback once: a temporary folder with a generated CA and server certificate, a
// started RemoteService on its own database, 2,000 address rows, and install settings that point
// the client at that service.
struct Loopback {
    QTemporaryDir dir{QDir::tempPath() + "/moravel-bench-XXXXXX"};
    std::unique_ptr<RemoteService> service;

    Loopback()
    {
        const std::string d = dir.path().toStdString();
        Certificates::writeFiles(Certificates::makeCaAndServer("Bench CA"), d + "/ca.pem", d + "/cert.pem", d + "/key.pem");
        ServiceConfig cfg;
        cfg.dbPath = d + "/remote.sqlite";
        cfg.certFile = d + "/cert.pem";
        cfg.keyFile = d + "/key.pem";
        cfg.adminPort = -1;
        cfg.user = "[bench-user]";
        cfg.password = "[bench-password]";
        service = std::make_unique<RemoteService>(cfg);
        service->start();
        std::string sql = "INSERT INTO Mandant (Mandant_ID, Mandant_PIN) VALUES (1, 1);"
                          "INSERT INTO SyncVersion (Mandant_ID) VALUES (1);";
        // 2,000 rows: the same count as the top(2000) page, the row count checked per fetch, and
        // the ID range 0 to 1999 the lookups cycle through.
        for (int i = 0; i < 2000; ++i) {
            const std::string n = std::to_string(i);
            sql += "INSERT INTO A_Adressen (Mandant_ID, ADR_ID, ADR_Nr, ADR_Sortierung, ADR_Anrede, ADR_Name, ADR_Vorname, "
                   "ADR_Zusatz, ADR_Strasse, ADR_Postfach, ADR_Land, ADR_PLZ, ADR_Ort, ADR_Kanton, ADR_Tel1, ADR_FAX, "
                   "ADR_Tel2, ADR_TEL3BESCHR, ADR_TEL3, ADR_TEL4BESCHR, ADR_TEL4, ADR_Email, FlagGeloescht) VALUES (1, " +
                   n + ", " + n + ", '5A3F9C01B2E4" + n + "', '9D3C21', 'A1B2C3D4E5F60718293A" + n +
                   "', 'FFEE01020304', '', '0A0B0C0D0E0F10111213141516', '', '4348', '38303031', '5AC3BC72696368', "
                   "'5A48', '3034342031323320343520" + n + "', '', '', '', '', '', '', '6E616D6540657861', 0);";
        }
        service->database().reset(sql);
        IniFile ini;
        ini.setValue("Remote", "Host", QStringLiteral("127.0.0.1:%1").arg(service->port()));
        ini.setValue("Remote", "User", "[bench-user]");
        ini.setValue("Remote", "Password", "[bench-password]");
        ini.setValue("TLS", "CAFile", dir.filePath("ca.pem"));
        InstallSettings::setForTesting(ini);
    }
};

// A function-local static: built on the first call from any of the three benchmarks and shared by
// all of them afterwards.
Loopback& loopback()
{
    static Loopback l;
    return l;
}

void BM_LookupStatementsOverOneConnection(benchmark::State& state)
{
    loopback();
    // The connection is opened once, outside the loop, so its setup is not part of any measured
    // statement.
    RemoteConnection connection;
    if (!connection.connectFromSettings()) {
        state.SkipWithError("no connection");
        return;
    }
    RemoteDataset ds(connection);
    ds.setSql("select top(1) ADR_Name, ADR_Ort from A_Adressen where Mandant_ID = :Mandant and ADR_ID = :ID");
    ds.setInt("Mandant", 1);
    int id = 0;
    for (auto _ : state) {
        // The ID wraps at 2,000: iteration 2,000 looks up ID 0 again, so every lookup names a
        // seeded row.
        ds.setInt("ID", id++ % 2000);
        ds.open();
        benchmark::DoNotOptimize(ds.field("ADR_Name").asString());
    }
    // Counting one item per iteration makes the reported rate statements per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LookupStatementsOverOneConnection)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

const char* pageSql = "select top(2000) * from A_Adressen where Mandant_ID = :Mandant and MUTTimeStamp > :Stamp "
                      "order by MUTTimeStamp";

void BM_FetchAndDecodeAddressPage(benchmark::State& state)
{
    loopback();
    RemoteConnection connection;
    connection.connectFromSettings();
    RemoteDataset ds(connection);
    ds.setSql(pageSql);
    ds.setInt("Mandant", 1);
    ds.setDateTime("Stamp", TDateTime::encode(2000, 1, 1));
    for (auto _ : state) {
        ds.open();
        // Each open must return all 2,000 seeded rows, or the benchmark is marked as failed.
        if (ds.recordCount() != 2000)
            state.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_FetchAndDecodeAddressPage)->Unit(benchmark::kMillisecond);

// The client's side alone: inflate and decode of the page as it came over the wire, and the peak
// heap that decoding takes on top of the compressed answer.
void BM_DecodeAddressPage(benchmark::State& state)
{
    loopback();
    HttpClient http;
    http.setBasicAuth("[bench-user]", "[bench-password]");
    std::vector<RemoteParam> params{{"Mandant", RemoteType::Int, QVariant(1LL)},
                                    {"Stamp", RemoteType::DateTime, QVariant("2000-01-01 00:00:00.000")}};
    // The request is sent once, before the loop, and its body is kept as received with the deflate
    // encoding asked for, so the loop times only inflate and decode.
    const HttpResponse r = http.post(HttpClient::httpsUrl(InstallSettings::text("Remote", "Host"), RemoteConnection::PrimaryPath),
                                     RemoteConnection::encodeRequest(pageSql, params, RemoteConnection::Mode::Open),
                                     {{"Content-Type", "application/json"}, {"Accept-Encoding", "deflate"}});
    const QByteArray encoding = r.header("Content-Encoding");
    long long peak = 0;
    for (auto _ : state) {
        // The peak is measured against the total before the decode: g_peak is set to that base,
        // and the rise is kept. For example, with a base of 10 MB and a highest total of 34 MB
        // during the decode, the rise is 24 MB; the largest rise over all iterations is reported.
        const long long base = g_current.load();
        g_peak = base;
        RemoteResult result = RemoteConnection::decodeAnswer(r.body, encoding);
        peak = std::max(peak, g_peak.load() - base);
        benchmark::DoNotOptimize(result.rowCount);
    }
    // The size of the compressed body as it came over the wire.
    state.counters["wire_bytes"] = static_cast<double>(r.body.size());
    state.counters["peak_heap_MB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
}
BENCHMARK(BM_DecodeAddressPage)->Unit(benchmark::kMillisecond);

}

int main(int argc, char** argv) { return BenchSupport::runBenchmarks<QCoreApplication>(argc, argv); }
