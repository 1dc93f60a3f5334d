// The restart helper as a real process on a temp program folder.

#include "support/TestEnv.h"
#include "UpdaterFixture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using TestEnv::buildFile;

int mode(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

class RestartHelperProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        for (const char* d : {"app", "src", "home", "tmp", "outside"})
            ASSERT_TRUE(QDir().mkpath(root.filePath(QLatin1String(d))));
        app = root.filePath("app");
        src = root.filePath("src");
        shared = root.filePath("tmp");
        // No Documents folder in home: the log goes to the user's own data folder, never to the
        // shared temp folder.
        logFolder = root.filePath("data/Moravel");
    }

    // Runs the helper with `args` in the program folder; answers its exit code.
    int helper(const QStringList& args, const QStringList& extraEnv = {})
    {
        QProcess p;
        p.setWorkingDirectory(app);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), root.filePath("home"));
        env.insert(QStringLiteral("TMPDIR"), root.filePath("tmp"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath("home"));
        env.insert(QStringLiteral("MORAVEL_STARTED_LOG"), root.filePath("started.log"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath("data"));
        env.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
        env.remove(QStringLiteral("ProgramFiles"));
        for (const QString& e : extraEnv)
            env.insert(e.section('=', 0, 0), e.section('=', 1));
        p.setProcessEnvironment(env);
        p.start(buildFile(QStringLiteral("updater/lusetup")), args);
        if (!p.waitForFinished(60000))
            return -1;
        stderrText = QString::fromLocal8Bit(p.readAllStandardError());
        return p.exitCode();
    }
    QStringList logLines() const
    {
        QStringList out;
        for (const QString& l : QString::fromUtf8(readFile(logFolder + "/LUPDATE.LOG")).split('\n', Qt::SkipEmptyParts))
            out << l.mid(l.indexOf(QLatin1String(" : [000] ")) + 9);
        return out;
    }
    // Waits (bounded) until the restarted program has logged `count` starts: it runs on its own,
    // and one still writing when the test ends would leave its log behind the removed folder.
    bool waitForStarts(int count)
    {
        for (int i = 0; i < 400; ++i) {
            const QStringList lines = QString::fromUtf8(readFile(root.filePath("started.log"))).split('\n', Qt::SkipEmptyParts);
            if (lines.filter(QRegularExpression(QStringLiteral("^version="))).size() >= count)
                return true;
            QThread::msleep(25);
        }
        return false;
    }
    QString finishedPid()
    {
        QProcess p;
        p.start(QStringLiteral("true"));
        p.waitForFinished();
        return QString::number(p.processId() > 0 ? p.processId() : 999999);
    }

    QTemporaryDir root;
    QString app, src, shared, logFolder, stderrText;
};

}

TEST_F(RestartHelperProcess, InstallsEveryKindOfComponentIntoTheProgramFolder)
{
    // Program file replaced, keeping its mode.
    ASSERT_TRUE(writeFile(app + "/Moravel", "old client"));
    ::chmod(QFile::encodeName(app + "/Moravel").constData(), 0750);
    ASSERT_TRUE(writeFile(src + "/Moravel_NEW", "new client"));
    // SZDD file expanded under its stored name, the compressed file kept.
    const QString packed = msCompress(src, "data.dat", QByteArray(5000, 'x') + "tail");
    ASSERT_FALSE(packed.isEmpty());
    // Not compressed: nothing written.
    ASSERT_TRUE(writeFile(src + "/plain.txt", "as it is"));
    // A cabinet with a sub-folder.
    QDir().mkpath(root.filePath("cab/sub"));
    ASSERT_TRUE(writeFile(root.filePath("cab/sub/x.txt"), "from the cabinet"));
    ASSERT_TRUE(runToEnd(QStringLiteral("gcab"), {"-c", src + "/bundle.cab", "sub/x.txt"}, root.filePath("cab")));
    // A corrupt cabinet and a corrupt SZDD file.
    ASSERT_TRUE(writeFile(src + "/broken.cab", "MSCF but not really a cabinet"));
    QByteArray badSzdd = readFile(src + '/' + packed).left(20);
    ASSERT_TRUE(writeFile(src + "/bad.da_", badSzdd));
    ASSERT_TRUE(writeFile(app + "/bad.dat", "kept"));
    // A list file with good and bad targets.
    ASSERT_TRUE(writeFile(src + "/a_NEW", "a"));
    ASSERT_TRUE(writeFile(src + "/c_NEW", "c"));
    ASSERT_TRUE(writeFile(src + "/list.INF",
        "[FILES]\nCOUNT=4\nFILE1=a_NEW\nTARGET1={APP}\\data\nFILE2=c_NEW\nTARGET2=" + root.filePath("outside").toUtf8() +
        "\nFILE3=c_NEW\nTARGET3={APP}\\..\\outside\nFILE4=../c_NEW\nTARGET4={APP}\n"));
    // A replacement that cannot be placed (a folder stands where the file goes): nothing changes.
    ASSERT_TRUE(writeFile(src + "/Blocked_NEW", "new"));
    ASSERT_TRUE(QDir().mkpath(app + "/Blocked"));
    ASSERT_TRUE(writeFile(app + "/Blocked/inside", "kept"));
    // A program component, run and waited for, then removed.
    ASSERT_TRUE(writeFile(src + "/setup.EXE", "#!/bin/sh\necho ran > ran.txt\n"));
    ::chmod(QFile::encodeName(src + "/setup.EXE").constData(), 0755);

    const QStringList components{"Moravel_NEW", "Missing_NEW", packed, "plain.txt", "bundle.cab", "broken.cab",
                                 "bad.da_", "list.INF", "setup.EXE", "Blocked_NEW", "../c_NEW", root.filePath("src/c_NEW")};
    EXPECT_EQ(helper(QStringList{finishedPid(), "L", "null", " ", src} + components), 0) << stderrText.toStdString();

    struct Expect { const char* path; QByteArray content; };
    const Expect expected[] = {
        {"Moravel", "new client"},
        {"data.dat", QByteArray(5000, 'x') + "tail"},
        {"sub/x.txt", "from the cabinet"},
        {"bad.dat", "kept"},
        {"data/a", "a"},
        {"ran.txt", "ran\n"},
        {"Blocked/inside", "kept"},
    };
    for (const auto& e : expected)
        EXPECT_EQ(readFile(app + '/' + QLatin1String(e.path)), e.content) << e.path;
    EXPECT_EQ(mode(app + "/Moravel"), 0750);
    for (const char* absent : {"plain.txt", "Missing", "c", "bundle.cab"})
        EXPECT_FALSE(QFileInfo::exists(app + '/' + QLatin1String(absent))) << absent;
    EXPECT_FALSE(QFileInfo::exists(root.filePath("outside/c")));
    EXPECT_FALSE(QFileInfo::exists(root.filePath("c")));
    EXPECT_TRUE(QFileInfo::exists(src + '/' + packed)) << "the compressed file stays";
    EXPECT_FALSE(QFileInfo::exists(src + "/bundle.cab")) << "an extracted cabinet is removed";
    EXPECT_TRUE(QFileInfo::exists(src + "/broken.cab"));
    EXPECT_FALSE(QFileInfo::exists(src + "/setup.EXE"));

    const QStringList log = logLines();
    EXPECT_EQ(log.value(0), "UPD v2.0.4.0 started");
    EXPECT_EQ(log.value(1), "UPD current directory: " + app);
    EXPECT_TRUE(log.value(2).startsWith("UPD waited from ")) << log.value(2).toStdString();
    EXPECT_TRUE(log.contains("Upd copying file : " + src + "/Moravel_NEW to " + app + "/Moravel"));
    EXPECT_TRUE(log.contains("Upd lzexpand dest. filename data.dat"));
    EXPECT_TRUE(log.contains("Upd cab extract bundle.cab " + app + '/'));
    EXPECT_TRUE(log.contains("Upd cabextract failed"));
    EXPECT_TRUE(log.contains("Upd inf file: " + src + "/list.INF"));
    EXPECT_TRUE(log.contains("upd inf 1 : a_NEW {APP}\\data"));
    EXPECT_TRUE(log.contains("Upd execute setup.EXE " + app + '/'));
    EXPECT_TRUE(log.contains("Upd refused component name : ../c_NEW"));
    EXPECT_TRUE(log.contains("Upd copy error " + src + "/Blocked_NEW to " + app + "/Blocked"));
    EXPECT_TRUE(log.filter("Upd refused target folder").size() >= 2);
    EXPECT_TRUE(log.filter("Missing").isEmpty()) << "a missing _NEW file is skipped without a word";
    EXPECT_FALSE(log.contains("UPD has EXE restarted")) << "null: nothing started";
    EXPECT_FALSE(QFileInfo::exists(shared + "/LUPDATE.INI"));
}

TEST_F(RestartHelperProcess, RestartsTheApplicationWithItsArgumentsAndLogsByTheSwitch)
{
    ASSERT_TRUE(QFile::copy(buildFile("tests/lu_versioned_app"), app + "/Moravel"));
    struct Row { const char* logging; QString params; QStringList args; QStringList log; };
    const Row rows[] = {
        {"X", " ", {}, {"UPD has EXE restarted"}},
        {"L", "\"a b\" c", {"a b", "c"}, {"UPD v2.0.4.0 started"}},
    };
    for (const Row& r : rows) {
        QFile::remove(logFolder + "/LUPDATE.LOG");
        QFile::remove(root.filePath("started.log"));
        // The updater names the log in LUPDATE.INI beside the components; the helper reads it
        // and deletes the file.
        ASSERT_TRUE(writeFile(src + "/LUPDATE.INI", "[CONFIG]\nLOGFILENAME=LUPDATE.LOG\n"));
        EXPECT_EQ(helper({finishedPid(), r.logging, app + "/Moravel", r.params, src}), 0) << stderrText.toStdString();
        QStringList started;
        for (int i = 0; i < 200 && started.isEmpty(); ++i) {
            started = QString::fromUtf8(readFile(root.filePath("started.log"))).split('\n', Qt::SkipEmptyParts);
            if (started.value(0).startsWith("<"))
                started.clear();
            if (started.isEmpty())
                QThread::msleep(25);
        }
        QStringList expectedStart{"version=1.0.0.0"};
        for (const QString& a : r.args)
            expectedStart << "arg=" + a;
        EXPECT_EQ(started, expectedStart) << r.logging;
        const QStringList log = logLines();
        for (const QString& l : r.log)
            EXPECT_TRUE(log.contains(l)) << l.toStdString();
        EXPECT_EQ(log.last(), "UPD has EXE restarted");
        if (QLatin1String(r.logging) == QLatin1String("X"))
            EXPECT_EQ(log.size(), 1) << log.join('|').toStdString();
        else
            EXPECT_TRUE(log.contains("UPD restart " + app + "/Moravel \"a b\" c"));
        EXPECT_FALSE(QFileInfo::exists(src + "/LUPDATE.INI"));
    }
}

TEST_F(RestartHelperProcess, BadInputEndsCleanly)
{
    ASSERT_TRUE(writeFile(src + "/Moravel_NEW", "new"));
    // Not a process id: nothing waited for, installed or started.
    for (const QString& pid : {QString(), QStringLiteral("12ab"), QStringLiteral("-5"), QStringLiteral("0")}) {
        EXPECT_EQ(helper({pid, "L", app + "/missing", " ", src, "Moravel_NEW"}), 2) << pid.toStdString();
        EXPECT_FALSE(QFileInfo::exists(app + "/Moravel"));
        EXPECT_FALSE(QFileInfo::exists(logFolder + "/LUPDATE.LOG"));
    }
    // The component folder is missing: nothing placed, and the failing restart is no success.
    EXPECT_EQ(helper({finishedPid(), "X", app + "/missing", " ", root.filePath("gone"), "Moravel_NEW"}), 1);
    EXPECT_FALSE(QFileInfo::exists(app + "/Moravel"));
    const QStringList log = logLines();
    EXPECT_TRUE(log.filter("UPD component folder not found").size() == 1) << log.join('|').toStdString();
    EXPECT_TRUE(log.filter("UPD restart failed").size() == 1);
    EXPECT_FALSE(log.contains("UPD has EXE restarted"));
}

TEST_F(RestartHelperProcess, WaitsForTheUpdaterToEnd)
{
    QProcess updater;
    updater.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(updater.waitForStarted());
    ASSERT_TRUE(writeFile(src + "/Moravel_NEW", "new"));
    QProcess p;
    p.setWorkingDirectory(app);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), root.filePath("home"));
    env.insert(QStringLiteral("TMPDIR"), root.filePath("tmp"));
    p.setProcessEnvironment(env);
    p.start(buildFile(QStringLiteral("updater/lusetup")), {QString::number(updater.processId()), "X", "null", " ", src, "Moravel_NEW"});
    ASSERT_TRUE(p.waitForStarted());
    QThread::msleep(300);
    EXPECT_FALSE(QFileInfo::exists(app + "/Moravel")) << "nothing is installed while the updater runs";
    updater.kill(); // the updater ends
    ASSERT_TRUE(updater.waitForFinished(10000));
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(readFile(app + "/Moravel"), "new");
}

// A process id that never ends (pid 1) keeps the helper only for its bound; then it goes on, says
// so in the log, installs and restarts.
TEST_F(RestartHelperProcess, AProcessThatNeverEndsIsWaitedForABoundedTime)
{
    ASSERT_TRUE(writeFile(src + "/Moravel_NEW", "new"));
    EXPECT_EQ(helper({"1", "X", "null", " ", src, "Moravel_NEW"}, {"MORAVEL_HELPER_WAIT_MS=200"}), 0) << stderrText.toStdString();
    EXPECT_EQ(readFile(app + "/Moravel"), "new");
    EXPECT_EQ(logLines(), QStringList{"UPD stopped waiting for process 1 after 200 ms, going on"});
}

// LUPDATE.INI names the file the helper appends to: only the updater's own INI beside the
// components counts. One in the shared temp folder, a link, or one of another user is ignored,
// and the log itself is never written through a link.
TEST_F(RestartHelperProcess, AnIniTheUserDoesNotOwnOrThatLiesInASharedFolderIsIgnored)
{
    const QString victim = root.filePath("outside/victim.txt");
    const QByteArray naming = "[CONFIG]\nLOGFILENAME=" + QFile::encodeName(victim) + "\n";
    struct Row { const char* name; std::function<bool()> prepare; };
    const Row rows[] = {
        {"an INI in the shared temp folder", [&] { return writeFile(shared + "/LUPDATE.INI", naming); }},
        {"a link in the component folder", [&] {
             return writeFile(root.filePath("outside/other.ini"), naming)
                 && QFile::link(root.filePath("outside/other.ini"), src + "/LUPDATE.INI");
         }},
        {"another user's INI in the component folder", [&] {
             if (::geteuid() != 0)
                 return writeFile(root.filePath("outside/other.ini"), naming)
                     && QFile::link(root.filePath("outside/other.ini"), src + "/LUPDATE.INI"); // not root: a link stands in
             return writeFile(src + "/LUPDATE.INI", naming) && ::chown(QFile::encodeName(src + "/LUPDATE.INI").constData(), 65534, 65534) == 0;
         }},
    };
    ASSERT_TRUE(QFile::copy(buildFile("tests/lu_versioned_app"), app + "/Moravel"));
    int starts = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QFile::remove(shared + "/LUPDATE.INI");
        QFile::remove(src + "/LUPDATE.INI");
        QFile::remove(root.filePath("outside/other.ini"));
        QFile::remove(logFolder + "/LUPDATE.LOG");
        ASSERT_TRUE(writeFile(victim, "keep me"));
        ASSERT_TRUE(r.prepare());
        EXPECT_EQ(helper({finishedPid(), "X", app + "/Moravel", " ", src}), 0) << stderrText.toStdString();
        EXPECT_EQ(readFile(victim), "keep me");
        EXPECT_EQ(logLines(), QStringList{"UPD has EXE restarted"}) << "the log stays at its own place";
        EXPECT_TRUE(waitForStarts(++starts));
    }
    // The log at its own place is a link to the victim's file: nothing is written through it.
    QFile::remove(src + "/LUPDATE.INI");
    QFile::remove(logFolder + "/LUPDATE.LOG");
    ASSERT_TRUE(QDir().mkpath(logFolder));
    ASSERT_TRUE(QFile::link(victim, logFolder + "/LUPDATE.LOG"));
    EXPECT_EQ(helper({finishedPid(), "X", app + "/Moravel", " ", src}), 0) << stderrText.toStdString();
    EXPECT_EQ(readFile(victim), "keep me");
    EXPECT_TRUE(waitForStarts(++starts));
}

// A list file's count says how many entries it has, but only the entries it holds are processed:
// a count far beyond them (signed, yet wrong) is refused in one line instead of keeping the helper
// busy for hours, and the client still starts.
TEST_F(RestartHelperProcess, AListFileIsReadToTheEntriesItHolds)
{
    ASSERT_TRUE(writeFile(src + "/a_NEW", "a"));
    ASSERT_TRUE(writeFile(src + "/b_NEW", "b"));
    ASSERT_TRUE(writeFile(src + "/list.INF", "[FILES]\nCOUNT=9000000000000000000\nFILE1=a_NEW\nTARGET1={APP}\nFILE2=b_NEW\nTARGET2={APP}\\data\n"));
    EXPECT_EQ(helper({finishedPid(), "X", "null", " ", src, "list.INF"}), 0) << stderrText.toStdString();
    EXPECT_EQ(readFile(app + "/a"), "a");
    EXPECT_EQ(readFile(app + "/data/b"), "b");
    const QStringList log = logLines();
    EXPECT_TRUE(log.contains("Upd inf refused entries 3 to 9000000000000000000 of " + src + "/list.INF: the list holds no more"))
        << log.join('\n').toStdString();
    EXPECT_EQ(log.size(), 1) << log.join('\n').toStdString();
}
