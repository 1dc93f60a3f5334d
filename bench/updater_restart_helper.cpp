// The restart helper installing 100 components (50 MB: copies of _NEW files, one cabinet, SZDD
// files) into a program folder, against plain copies of the same component files, by turns in the same run.
#include "BenchMain.h"
#include "updater/FileHelpers.h"
#include "updater/RestartHelper.h"

#include "platform/os/UserFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <unistd.h>
#include <vector>

namespace {
constexpr int Copies = 90;
constexpr int Compressed = 9;
constexpr qint64 ComponentSize = 500 * 1024; // 100 components of about 500 KB: 50 MB

bool run(const QString& program, const QStringList& args, const QString& dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(program, args);
    return p.waitForFinished(120000) && p.exitCode() == 0;
}

QByteArray content(int seed, qint64 size)
{
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = quint32(seed) * 2654435761u + 1;
    for (qint64 i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = char((x >> 16) & 0x3f); // compressible like program data, not like zeros
    }
    return b;
}

bool write(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

struct Components {
    QTemporaryDir dir;
    QString src, app, cabCopy;
    QStringList names;
    bool ok = false;
    Components()
    {
        src = dir.filePath("src");
        app = dir.filePath("app");
        QDir().mkpath(src);
        QDir().mkpath(app);
        QDir().mkpath(dir.filePath("cab"));
        ok = true;
        for (int i = 0; i < Copies && ok; ++i) {
            const QString n = QStringLiteral("part%1.bin_NEW").arg(i);
            ok = write(src + '/' + n, content(i, ComponentSize));
            names << n;
        }
        for (int i = 0; i < Compressed && ok; ++i) {
            const QString n = QStringLiteral("data%1.dat").arg(i);
            ok = write(src + '/' + n, content(100 + i, ComponentSize)) && run("mscompress", {n}, src) && QFile::remove(src + '/' + n);
            names << n + QLatin1Char('_'); // mscompress appends the "_" and stores no missing character
        }
        for (int i = 0; i < 10 && ok; ++i)
            ok = write(dir.filePath(QStringLiteral("cab/f%1.bin").arg(i)), content(200 + i, ComponentSize));
        QStringList files;
        for (int i = 0; i < 10; ++i)
            files << QStringLiteral("f%1.bin").arg(i);
        cabCopy = dir.filePath("bundle.cab");
        ok = ok && run("gcab", QStringList{"-c", cabCopy} + files, dir.filePath("cab"));
        names << QStringLiteral("bundle.cab");
    }
    // The helper removes an extracted cabinet; each run gets it back.
    bool restoreCabinet() const
    {
        QFile::remove(src + "/bundle.cab");
        return QFile::copy(cabCopy, src + "/bundle.cab");
    }
};

Components& components()
{
    static Components c;
    return c;
}

// One install of the 100 components by the helper; its time in milliseconds.
double helperInstall(Components& c)
{
    RestartHelper::Folders folders;
    folders.application = c.app;
    folders.temp = UserFolders::systemTemp();
    const RestartHelper::Log log(QString(), false);
    c.restoreCabinet();
    QElapsedTimer t;
    t.start();
    for (const QString& n : c.names)
        RestartHelper::ProcessComponent(n, c.src + '/', c.app + '/', folders, log);
    flushFileSystem(c.app); // as the helper does before it starts the application
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// The same component files copied as they are, block by block, each to disk before the next
// when `durable`; the time in milliseconds.
double plainCopies(Components& c, bool durable)
{
    const QString plain = c.dir.filePath(durable ? "synced" : "plain");
    QDir().mkpath(plain);
    c.restoreCabinet();
    std::vector<char> buffer(1 << 16);
    QElapsedTimer t;
    t.start();
    for (const QString& n : c.names) {
        QFile in(c.src + '/' + n), out(plain + '/' + n);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            continue;
        for (qint64 r; (r = in.read(buffer.data(), qint64(buffer.size()))) > 0;)
            out.write(buffer.data(), r);
        if (durable && out.flush())
            ::fdatasync(out.handle());
    }
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// The helper, the baseline (plain copies) and, for comparison, the same copies each synced to disk
// (as the helper's are; the helper also expands the compressed files, and syncs its folders but
// not file by file), by turns in each iteration, so a load on the machine meets all three alike.
// The figures are the fastest of each (medians beside them) and helper_over_plain, the median of
// each helper run against the copies after it; target: within 2.
void BM_HelperInstalls100Components(benchmark::State& state)
{
    Components& c = components();
    if (!c.ok) {
        state.SkipWithError("fixture failed (mscompress, gcab)");
        return;
    }
    std::vector<double> helper, plain, synced;
    for (auto _ : state) {
        helper.push_back(helperInstall(c));
        plain.push_back(plainCopies(c, false));
        synced.push_back(plainCopies(c, true));
    }
    if (QFileInfo(c.app + "/part0.bin").size() != ComponentSize || QFileInfo(c.app + "/data0.dat").size() != ComponentSize
        || QFileInfo(c.app + "/f9.bin").size() != ComponentSize)
        state.SkipWithError("components were not installed");
    const auto best = [](std::vector<double> v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); };
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["helper_ms"] = best(helper);
    state.counters["plain_ms"] = best(plain);
    state.counters["synced_ms"] = best(synced);
    // Each helper run against the copies right after it, so that a load that comes and goes
    // meets both: the median of those ratios.
    std::vector<double> ratios;
    for (std::size_t i = 0; i < helper.size() && i < plain.size(); ++i)
        if (plain[i] > 0)
            ratios.push_back(helper[i] / plain[i]);
    state.counters["helper_over_plain"] = median(ratios);
    state.counters["best_helper_over_best_plain"] = best(plain) > 0 ? best(helper) / best(plain) : 0;
    state.counters["median_helper_ms"] = median(helper);
    state.counters["median_plain_ms"] = median(plain);
}
BENCHMARK(BM_HelperInstalls100Components)->Unit(benchmark::kMillisecond)->Iterations(9)->UseRealTime();
}

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks<QCoreApplication>(argc, argv);
}
