// The start-up probe of the benchmark: the real program started with MORAVEL_STARTUP_PROBE reports
// its painted window once and ends as closed by its close button, leaving its local file closed.

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(StartupProbe, TheClientReportsItsPaintedWindowAndEndsAsClosed)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    for (const char* dir : {"appdata", "home", "child-tmp", "runtime"})
        ASSERT_TRUE(QDir().mkpath(tmp.filePath(dir)));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("APPDATA", tmp.filePath("appdata"));
    env.insert("HOME", tmp.filePath("home"));
    env.insert("TMPDIR", tmp.filePath("child-tmp"));
    env.insert("XDG_RUNTIME_DIR", tmp.filePath("runtime"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("MORAVEL_CONFIG", tmp.filePath("moravel.conf"));
    env.insert("MORAVEL_PROTECT_KEYFILE", tmp.filePath("keys/protect.key"));
    env.insert("MORAVEL_STARTUP_PROBE", tmp.filePath("probe.txt"));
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
