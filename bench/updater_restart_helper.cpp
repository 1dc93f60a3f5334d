// The restart helper installing 100 components (50 MB: copies of _NEW files, one cabinet, SZDD
// files) into a program folder, against plain copies of the same component files in the same run.
#include "BenchMain.h"
#include "updater/FileHelpers.h"
#include "updater/RestartHelper.h"

#include "platform/os/UserFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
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

void BM_HelperInstalls100Components(benchmark::State& state)
{
    Components& c = components();
    if (!c.ok) {
        state.SkipWithError("fixture failed (mscompress, gcab)");
        return;
    }
    RestartHelper::Folders folders;
    folders.application = c.app;
    folders.temp = UserFolders::systemTemp();
    const RestartHelper::Log log(QString(), false);
    for (auto _ : state) {
        state.PauseTiming();
        c.restoreCabinet();
        state.ResumeTiming();
        for (const QString& n : c.names)
            RestartHelper::ProcessComponent(n, c.src + '/', c.app + '/', folders, log);
        flushFileSystem(c.app); // as the helper does before it starts the application
    }
    if (QFileInfo(c.app + "/part0.bin").size() != ComponentSize || QFileInfo(c.app + "/data0.dat").size() != ComponentSize
        || QFileInfo(c.app + "/f9.bin").size() != ComponentSize)
        state.SkipWithError("components were not installed");
}
BENCHMARK(BM_HelperInstalls100Components)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// The same component files copied as they are, block by block, each to disk before the next
// when `durable`.
void plainCopies(benchmark::State& state, bool durable)
{
    Components& c = components();
    if (!c.ok) {
        state.SkipWithError("fixture failed (mscompress, gcab)");
        return;
    }
    const QString plain = c.dir.filePath(durable ? "synced" : "plain");
    QDir().mkpath(plain);
    c.restoreCabinet();
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        for (const QString& n : c.names) {
            QFile in(c.src + '/' + n), out(plain + '/' + n);
            if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
                continue;
            for (qint64 r; (r = in.read(buffer.data(), qint64(buffer.size()))) > 0;)
                out.write(buffer.data(), r);
            if (durable && out.flush())
                ::fdatasync(out.handle());
        }
    }
}

// The baseline.
void BM_PlainCopiesOfTheSameFiles(benchmark::State& state)
{
    plainCopies(state, false);
}
BENCHMARK(BM_PlainCopiesOfTheSameFiles)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// For comparison: what the same copies cost when each file reaches the disk, as the helper's do
// (the helper also expands the compressed files, and syncs its folders but not file by file).
void BM_PlainCopiesSyncedFileByFile(benchmark::State& state)
{
    plainCopies(state, true);
}
BENCHMARK(BM_PlainCopiesSyncedFileByFile)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
}

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks<QCoreApplication>(argc, argv);
}
