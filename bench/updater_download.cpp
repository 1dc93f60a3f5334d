// Download and verification of a 50 MB signed payload over loopback HTTPS through the update
// engine: throughput, and the peak resident memory of the process afterwards (blocks only,
// never the whole file in memory).
#include "BenchMain.h"
#include "updater/TLiveUpdate.h"

#include "platform/core/InstallSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sodium.h>
#include <sys/resource.h>
#include <thread>

namespace {
constexpr size_t PayloadSize = 50u * 1024 * 1024;

bool openssl(const QString& dir, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("openssl"), args);
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

void BM_SignedHttpsDownload(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString d = dir.path();
    QFile ext(d + "/ext.cnf");
    ext.open(QIODevice::WriteOnly);
    ext.write("subjectAltName=IP:127.0.0.1\n");
    ext.close();
    const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    if (!openssl(d, QStringList{"req", "-x509"} + ec + QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "1", "-subj", "/CN=Bench CA", "-addext", "basicConstraints=critical,CA:TRUE"})
        || !openssl(d, QStringList{"req"} + ec + QStringList{"-keyout", "s.key", "-out", "s.csr", "-subj", "/CN=127.0.0.1"})
        || !openssl(d, {"x509", "-req", "-in", "s.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out", "s.pem", "-days", "1", "-extfile", "ext.cnf"})) {
        state.SkipWithError("openssl failed");
        return;
    }
    if (sodium_init() < 0) {
        state.SkipWithError("libsodium failed");
        return;
    }
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    auto payload = std::make_shared<std::string>(PayloadSize, '\0');
    for (size_t i = 0; i < PayloadSize; ++i)
        (*payload)[i] = char((i * 2654435761u) >> 24);
    crypto_sign_state st;
    crypto_sign_init(&st);
    crypto_sign_update(&st, reinterpret_cast<const unsigned char*>(payload->data()), payload->size());
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_final_create(&st, sig, nullptr, sk);
    const std::string signature(reinterpret_cast<char*>(sig), sizeof sig);

    httplib::SSLServer server((d + "/s.pem").toLocal8Bit().constData(), (d + "/s.key").toLocal8Bit().constData());
    server.Get("/payload.bin", [payload](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(payload->size(), "application/octet-stream", [payload](size_t off, size_t len, httplib::DataSink& sink) {
            sink.write(payload->data() + off, std::min<size_t>(len, 1 << 20));
            return true;
        });
    });
    server.Get("/payload.bin.sig", [&](const httplib::Request&, httplib::Response& res) { res.set_content(signature, "application/octet-stream"); });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread t([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::yield();

    IniFile ini;
    ini.setValue("TLS", "CAFile", d + "/ca.pem");
    ini.setValue("Update", "PublicKey", QString::fromLatin1(QByteArray(reinterpret_cast<char*>(pk), sizeof pk).toHex()));
    InstallSettings::setForTesting(ini);
    const QString url = QStringLiteral("https://127.0.0.1:%1/payload.bin").arg(port);
    QDir().mkpath(d + "/target");
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    bool ok = true;
    for (auto _ : state) {
        TLiveUpdate engine;
        engine.StartConnection();
        ok = engine.URLGetFile(url, d + "/target", false) && ok;
        engine.StopConnection();
    }
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    server.stop();
    t.join();
    if (!ok || QFileInfo(d + "/target/payload.bin").size() != qint64(PayloadSize))
        state.SkipWithError("download failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PayloadSize));
    // The test server holds the payload itself (50 MB); the counter shows the engine's part.
    state.counters["peak_rss_MB"] = double(after.ru_maxrss) / 1024.0;
    state.counters["engine_growth_MB"] = double(after.ru_maxrss - before.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_SignedHttpsDownload)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
}

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks<QCoreApplication>(argc, argv);
}
