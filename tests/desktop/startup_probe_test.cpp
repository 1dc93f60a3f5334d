// The start-up probe of the benchmark: the real program started with MORAVEL_STARTUP_PROBE reports
// its painted window once and ends as closed by its close button, leaving its local file closed.

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The client's environment in a temp folder of its own: data, home, temp and runtime folders, no
// installation settings (no server to talk to), the probe writing to `probe`.
QProcessEnvironment clientEnvironment(const QTemporaryDir& tmp, const QString& probe)
{
    for (const char* dir : {"appdata", "home", "child-tmp", "runtime"})
        QDir().mkpath(tmp.filePath(dir));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("APPDATA", tmp.filePath("appdata"));
    env.insert("HOME", tmp.filePath("home"));
    env.insert("TMPDIR", tmp.filePath("child-tmp"));
    env.insert("XDG_RUNTIME_DIR", tmp.filePath("runtime"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("MORAVEL_CONFIG", tmp.filePath("moravel.conf"));
    env.insert("MORAVEL_PROTECT_KEYFILE", tmp.filePath("keys/protect.key"));
    env.insert("MORAVEL_STARTUP_PROBE", probe);
    return env;
}

}

TEST(StartupProbe, TheClientReportsItsPaintedWindowAndEndsAsClosed)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QProcessEnvironment env = clientEnvironment(tmp, tmp.filePath("probe.txt"));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(TestEnv::buildFile("desktop/Moravel"), {});
    ASSERT_TRUE(p.waitForFinished(120000)) << p.readAllStandardError().toStdString();
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile probe(tmp.filePath("probe.txt"));
    ASSERT_TRUE(probe.open(QIODevice::ReadOnly));
    EXPECT_EQ(probe.readAll(), QByteArray("shown\n"));
    const QString db = tmp.filePath("appdata/Moravel/DB/Moravel.sqlite");
    EXPECT_TRUE(QFile::exists(db));
    EXPECT_FALSE(QFile::exists(db + "-wal"));
}

// What only a transfer needs stays off the way to the first window: libcurl and the libraries
// behind it are loaded with the first transfer, and a start without one never loads them. The
// loader reports each library it loads on the same stream as the probe, in the order of events.
TEST(StartupProbe, TheFirstWindowIsPaintedBeforeTheTransferLibraryIsLoaded)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QProcessEnvironment env = clientEnvironment(tmp, "/dev/stderr");
    env.insert("LD_DEBUG", "files");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(TestEnv::buildFile("desktop/Moravel"), {});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0);
    const QByteArray log = p.readAllStandardError();
    const qsizetype shown = log.indexOf("shown\n");
    ASSERT_GE(shown, 0) << log.right(2000).toStdString();
    const QByteArray beforePaint = log.left(shown);
    ASSERT_TRUE(beforePaint.contains("file=libsqlite3.so")) << "the loader did not report its libraries";
    EXPECT_FALSE(beforePaint.contains("libcurl"));
    EXPECT_FALSE(log.contains("libcurl")) << "loaded by a start without a transfer";
}
