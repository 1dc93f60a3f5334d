/*
 * Checks the operating-system layer, one part per test. ExeVersion must report nothing for files
 * that have no version record. KeyStore must find keys and value names whatever their case or
 * separator. Process must start programs without a shell and wait for processes it did not start.
 * UserFolders must make a temporary folder that only its owner can enter.
 */
#include "platform/os/ExeVersion.h"
#include "platform/os/KeyStore.h"
#include "platform/os/Process.h"
#include "platform/os/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

TEST(OsExeVersion, FilesWithoutRecordHaveNone)
{
    QTemporaryDir dir;
    EXPECT_FALSE(ExeVersion::readRecord(QStringLiteral("/bin/sh")));
    // A file without a record gives a fixed version whose high part is -1 rather than an error.
    EXPECT_EQ(ExeVersion::readFixedVersion(QStringLiteral("/bin/sh")).high, -1);
    QFile text(dir.filePath("t.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // The 36 bytes are the marker text, its NUL and one key=value pair; a plain text file holding
    // them still gives no record.
    text.write("MORAVEL-VERSION-RECORD\0FileVersion=9", 36);
    text.close();
    EXPECT_FALSE(ExeVersion::readRecord(text.fileName()));
    // A truncated program file is read safely.
    QFile sh(QStringLiteral("/bin/sh"));
    ASSERT_TRUE(sh.open(QIODevice::ReadOnly));
    QFile cut(dir.filePath("cut"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // Only the first 200 bytes of a real program are copied, so any offset read from its header
    // can point past the end of the file.
    cut.write(sh.read(200));
    cut.close();
    EXPECT_FALSE(ExeVersion::readRecord(cut.fileName()));
    EXPECT_FALSE(ExeVersion::readRecord(dir.filePath("missing")));
}

TEST(OsKeyStore, KeysAndNamesIgnoreCase)
{
    QTemporaryDir dir;
    KeyStore store(dir.filePath("sub/store.ini"));
    EXPECT_FALSE(store.readString("Software\\Moravel\\Update", "LastURL"));
    ASSERT_TRUE(store.writeString("Software\\Moravel\\Update", "LastURL", "https://h/x.inf"));
    EXPECT_EQ(store.readString("software/moravel/UPDATE", "lasturl").value_or(QString()), "https://h/x.inf");
    EXPECT_TRUE(store.keyExists("Software\\Moravel\\Update"));
    ASSERT_TRUE(store.createKey("Software\\Empty"));
    // A second KeyStore on the same file finds the empty key, so createKey writes it out and does
    // not only keep it in memory.
    EXPECT_TRUE(KeyStore(dir.filePath("sub/store.ini")).keyExists("software\\empty"));
    EXPECT_FALSE(store.writeString("Software\\X", "a", "two\nlines"));
}

TEST(OsProcess, SpawnsWithoutShellAndWaitsForOthers)
{
    QTemporaryDir dir;
    const QString out = dir.filePath("out file; rm -rf x");
    // The argument goes to the program as it is: no shell parses the ';'.
    const pid_t pid = Process::spawn(QStringLiteral("/usr/bin/touch"), {out}, dir.path());
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(Process::waitForExit(pid, 10000));
    EXPECT_TRUE(QFileInfo::exists(out));
    QString error;
    EXPECT_EQ(Process::spawn(dir.filePath("nope"), {}, QString(), &error), -1);
    EXPECT_FALSE(error.isEmpty());

    // A process that is not our child: the shell's background job.
    QProcess sh;
    // The shell prints the pid of its background sleep and exits; the sleep is then no child of
    // this process, so the waits below cover a pid that waitpid cannot be used on.
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 0.5 & echo $!")});
    ASSERT_TRUE(sh.waitForFinished(5000));
    const pid_t other = pid_t(sh.readAllStandardOutput().trimmed().toInt());
    ASSERT_GT(other, 0);
    EXPECT_TRUE(Process::isRunning(other));
    // Half a second of sleep outlasts a 50 ms wait, which gives false while the process still
    // runs.
    EXPECT_FALSE(Process::waitForExit(other, 50));
    EXPECT_TRUE(Process::waitForExit(other, 10000));
    EXPECT_FALSE(Process::isRunning(other));
}

TEST(OsUserFolders, PrivateTempIsOnlyOurs)
{
    const QString folder = UserFolders::createPrivateTemp(QStringLiteral("moravel-test-"));
    ASSERT_FALSE(folder.isEmpty());
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    // Only the permission bits are compared: 0700 is read, write and search for the owner and
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(QDir().rmdir(folder));
    EXPECT_TRUE(QFileInfo(UserFolders::documents()).isDir());
    // With no trailing slash, callers join a name with a single '/'.
    EXPECT_FALSE(UserFolders::systemTemp().endsWith('/'));
}
