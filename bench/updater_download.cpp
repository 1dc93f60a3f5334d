// Download and verification of a 50 MB signed payload over loopback HTTPS through the update
// engine: throughput, and the peak resident memory of the process afterwards (blocks only,
// never the whole file in memory). Then the whole update road with a 50 MB client: control file,
// updater process, restart helper, restarted client.
#include "BenchHttps.h"
#include "BenchMain.h"
#include "updater/TLiveUpdate.h"

#include <QCoreApplication>
#include <QDir>
#include <sodium.h>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {
constexpr size_t PayloadSize = 50u * 1024 * 1024;

std::shared_ptr<std::string> payloadOf(size_t size)
{
    auto payload = std::make_shared<std::string>(size, '\0');
    for (size_t i = 0; i < size; ++i)
        (*payload)[i] = char((i * 2654435761u) >> 24);
    return payload;
}

void BM_SignedHttpsDownload(benchmark::State& state)
{
    BenchSupport::SignedHttps server;
    if (!server.ok()) {
        state.SkipWithError("openssl or libsodium failed");
        return;
    }
    server.offer("/payload.bin", payloadOf(PayloadSize));
    InstallSettings::setForTesting(server.settings());
    QTemporaryDir dir;
    const QString d = dir.path();
    const QString url = server.url("/payload.bin");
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
    if (!ok || QFileInfo(d + "/target/payload.bin").size() != qint64(PayloadSize))
        state.SkipWithError("download failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PayloadSize));
    // The test server holds the payload itself (50 MB); the counter shows the engine's part.
    state.counters["peak_rss_MB"] = double(after.ru_maxrss) / 1024.0;
    state.counters["engine_growth_MB"] = double(after.ru_maxrss - before.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_SignedHttpsDownload)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The size and SHA-256 the signed control file names for a file's bytes.
std::string contentKeysOf(const std::string& body)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(body.data()), body.size());
    return "bytes=" + std::to_string(body.size()) + "\nsha256="
        + QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex().toStdString() + "\n";
}

QString built(const QString& relative) { return QCoreApplication::applicationDirPath() + "/../" + relative; }

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Control file to restarted client: the updater as a process finds the newer client, fetches it
// (50 MB, signed), hands over to the helper, which installs it and starts it.
void BM_WholeUpdateRoad(benchmark::State& state)
{
    BenchSupport::SignedHttps server;
    const QByteArray oldClient = fileBytes(built("tests/lu_versioned_app"));
    const QByteArray newClient = fileBytes(built("tests/lu_versioned_app_new"));
    const QByteArray updater = fileBytes(built("updater/MoravelLiveUpdate"));
    if (!server.ok() || oldClient.isEmpty() || newClient.isEmpty() || updater.isEmpty()) {
        state.SkipWithError("needs openssl, the updater and the versioned test programs (build the tests)");
        return;
    }
    // Padding after the program's last section keeps it runnable and its version record readable.
    auto client = std::make_shared<std::string>(newClient.toStdString());
    client->resize(PayloadSize, '\0');
    server.offer("/upd/Moravel_NEW", client);
    const std::string control =
        "[update]\nnewversion=1.0.0.1\nlocalversion={APP}\\Moravel\n[application]\nappupdate=1\nappname={APP}\\Moravel\n"
        "appcomps=Moravel_NEW\n[files]\ncount=1\n[file1]\nurl=" + server.url("/upd/Moravel_NEW").toStdString() + "\n"
        + contentKeysOf(*client);
    server.offer("/upd/Control.INF", std::make_shared<const std::string>(control));
    IniFile conf = server.settings();
    conf.setValue("Update", "ControlFileUrl", server.url("/upd/Control.INF"));

    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir root;
        const QString app = root.filePath("app");
        for (const char* d : {"app", "home", "tmp"})
            QDir().mkpath(root.filePath(QLatin1String(d)));
        auto put = [](const QString& path, const QByteArray& data) {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(data);
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        put(app + "/MoravelLiveUpdate", updater);
        put(app + "/Moravel", oldClient);
        conf.save(app + "/moravel.conf");
        const QString started = root.filePath("started.log");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", root.filePath("home"));
        env.insert("TMPDIR", root.filePath("tmp"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("MORAVEL_CONFIG", app + "/moravel.conf");
        env.insert("MORAVEL_STARTED_LOG", started);
        state.ResumeTiming();

        QProcess p;
        p.setWorkingDirectory(app);
        p.setProcessEnvironment(env);
        p.start(app + "/MoravelLiveUpdate", {});
        if (!p.waitForFinished(120000)) {
            p.kill();
            p.waitForFinished();
            ok = false;
            break;
        }
        QElapsedTimer wait;
        wait.start();
        // The restarted client creates its log before it writes the line: wait for the line.
        while (!fileBytes(started).contains('\n') && wait.elapsed() < 60000)
            QThread::msleep(2);
        state.PauseTiming();
        ok = ok && fileBytes(started).startsWith("version=1.0.0.1");
        state.ResumeTiming();
    }
    if (!ok)
        state.SkipWithError("the road did not end with the new client");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PayloadSize));
}
BENCHMARK(BM_WholeUpdateRoad)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
}

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks<QCoreApplication>(argc, argv);
}
