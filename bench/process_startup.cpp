// What is measured: the whole client's start as a user meets it, the real program `Moravel` as a
// process on the offscreen platform, from its start to its first window shown (the dynamic loader,
// Qt, the data modules, the local file of 100 MB and its schema run, the window and its first
// paint); the program's probe (MORAVEL_STARTUP_PROBE) reports the painted window on its standard
// output and closes the window as by its close button. The baseline, by turns with it in
// the same run: an empty Qt Widgets window (bench_empty_window) started the same way. Counters: the
// fastest of each and process_over_empty, the fastest client against the fastest empty window
// (beside it the median of each client run against the empty window right after it). The empty
// window loads no font before its first paint; the same window with one line of text
// (bench_text_window, by turns with both) shows what the first text costs any Qt window:
// process_over_text. The start is one without a stored login (its first screen is the user-data
// area): the figure says what the program costs before its first screen, not its day overview.
// MORAVEL_BENCH_OTHER_CLIENT names another build of the client (an earlier release) to start by
// turns with the others on the same file: other_ms, other_over_empty.
#include "BenchSupport.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <vector>

namespace {

QString built(const QString& relative) { return QCoreApplication::applicationDirPath() + "/../" + relative; }

// A private data folder (APPDATA) holding a local file of 100 MB, a home and temp folders, and the
// key file the client reads.
struct Device {
    QTemporaryDir tmp;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    bool ok = false;
    Device()
    {
        const QString appData = tmp.filePath("appdata");
        for (const char* dir : {"home", "child-tmp", "runtime"})
            QDir().mkpath(tmp.filePath(dir));
        QDir().mkpath(appData + "/Moravel/DB");
        {
            BenchSupport::Env filling;
            {
                Tdm dm;
                TDM_Sqlite sqlite;
                BenchSupport::fillTo100MB(dm);
            }
            QFile::remove(appData + "/Moravel/DB/Moravel.sqlite");
            ok = QFile::rename(filling.dbPath(), appData + "/Moravel/DB/Moravel.sqlite");
            QFile::copy(filling.tmp.filePath("protect.key"), tmp.filePath("protect.key")); // made when first needed
            Folders::setProgramFolderForTesting(QString());
        }
        ok = ok && QFileInfo(appData + "/Moravel/DB/Moravel.sqlite").size() > 90LL * 1024 * 1024;
        env.insert("APPDATA", appData);
        env.insert("HOME", tmp.filePath("home"));
        env.insert("TMPDIR", tmp.filePath("child-tmp"));
        env.insert("XDG_RUNTIME_DIR", tmp.filePath("runtime"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("MORAVEL_CONFIG", tmp.filePath("moravel.conf")); // none: no server to talk to
        env.insert("MORAVEL_PROTECT_KEYFILE", tmp.filePath("protect.key"));
        env.insert("MORAVEL_STARTUP_PROBE", "/dev/stdout");
    }
};

// One start of `program` to its first window shown, in milliseconds (negative when it did not
// report its window); the program then closes and is waited for, outside the time.
double startToWindow(const QString& program, const QProcessEnvironment& env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    QElapsedTimer t;
    t.start();
    p.start(program, {});
    QByteArray out;
    double ms = -1;
    while (p.waitForReadyRead(60000) || p.bytesAvailable() > 0) {
        out += p.readAllStandardOutput();
        if (out.contains("shown\n")) {
            ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
            break;
        }
    }
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished(10000);
        return -1;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? ms : -1;
}

void BM_ProcessStartToFirstWindow(benchmark::State& state)
{
    Device& device = BenchSupport::sharedSetUp<Device>();
    if (!device.ok) {
        state.SkipWithError("the local file of 100 MB could not be made");
        return;
    }
    const QString client = built("desktop/Moravel");
    const QString empty = built("bench/bench_empty_window");
    const QString text = built("bench/bench_text_window");
    // A first start of each, unmeasured: all then find the program files in the page cache, and
    // the client's local file has no log left from its making.
    if (startToWindow(client, device.env) < 0 || startToWindow(empty, device.env) < 0 || startToWindow(text, device.env) < 0) {
        state.SkipWithError("a program did not show its window (MORAVEL_STARTUP_PROBE)");
        return;
    }
    const QString other = qEnvironmentVariable("MORAVEL_BENCH_OTHER_CLIENT");
    if (!other.isEmpty() && startToWindow(other, device.env) < 0) {
        state.SkipWithError("the other client (MORAVEL_BENCH_OTHER_CLIENT) did not show its window");
        return;
    }
    std::vector<double> clientMs, emptyMs, textMs, otherMs;
    for (auto _ : state) {
        clientMs.push_back(startToWindow(client, device.env));
        emptyMs.push_back(startToWindow(empty, device.env));
        textMs.push_back(startToWindow(text, device.env));
        if (!other.isEmpty())
            otherMs.push_back(startToWindow(other, device.env));
    }
    const auto failed = [](const std::vector<double>& v) { return std::any_of(v.begin(), v.end(), [](double ms) { return ms < 0; }); };
    if (failed(clientMs) || failed(emptyMs) || failed(textMs) || failed(otherMs)) {
        state.SkipWithError("a program did not show its window or did not end normally");
        return;
    }
    const auto best = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::vector<double> ratios;
    for (std::size_t i = 0; i < clientMs.size(); ++i)
        ratios.push_back(clientMs[i] / emptyMs[i]);
    state.counters["client_ms"] = best(clientMs);
    state.counters["empty_ms"] = best(emptyMs);
    state.counters["process_over_empty"] = best(clientMs) / best(emptyMs);
    state.counters["median_ratio"] = median(ratios);
    state.counters["median_client_ms"] = median(clientMs);
    state.counters["median_empty_ms"] = median(emptyMs);
    state.counters["text_ms"] = best(textMs);
    state.counters["process_over_text"] = best(clientMs) / best(textMs);
    if (!otherMs.empty()) {
        state.counters["other_ms"] = best(otherMs);
        state.counters["other_over_empty"] = best(otherMs) / best(emptyMs);
    }
}
BENCHMARK(BM_ProcessStartToFirstWindow)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();

}

int main(int argc, char** argv) { return BenchSupport::runBenchmarks(argc, argv); }
