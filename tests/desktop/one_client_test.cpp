// One client per local file: a second client started on the same data folder while the first
// runs and uploads says so and ends without touching anything, so every waiting entry reaches the
// server once; the lock goes with the first client's end. Both are the real program, as processes.

#include "ClientProcessFixture.h"

#include "support/TestEnv.h"

#include "desktop/TWindowsForm.h"
#include "platform/db/DbFileGuard.h"
#include "sync/TDatenAusCloudThread.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <csignal>

namespace {

constexpr int kEntries = 500;

class OneClientTest : public ClientProcessFixture {
protected:
    void SetUp() override
    {
        ClientProcessFixture::SetUp();
        remote->installSettings(confPath());
    }
    void TearDown() override
    {
        for (QProcess* p : {&first, &second})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
        ClientProcessFixture::TearDown();
    }

    // The device after the demo user signed in, with entries waiting for upload.
    void prepareDevice()
    {
        ClientProcessFixture::prepareDevice([this] {
            const QString now = Clock::now().toDbText();
            const QString day = Clock::today().toDbText();
            execUi(QString("WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < %1)"
                           " INSERT INTO Z_ERFASSUNG (Mandant_ID, ZER_ID, ZER_LPE, ZER_ZKA, ZER_Type, ZER_Datum, ZER_Von, ZER_Bis,"
                           " ZER_Std100, ZER_Text, ZER_ERFDAT, ZER_ERFUSER, ZER_MUTDAT, ZER_MUTUSER, Owner, MobileID, gesperrt,"
                           " komplett, CloudStatus, geloescht)"
                           " SELECT 1, -1000 * k, 101, 'KA1', 1, '%2', '1899-12-30 08:00:00.000', '1899-12-30 09:30:00.000', 1.5,"
                           " 'Montage', '%3', 'demo-mv', '%3', 'demo-mv', 1, -1000 * k, 0, 0, 0, 0 FROM n")
                       .arg(kEntries)
                       .arg(day, now));
            ASSERT_EQ(scalarUi("SELECT count(*) FROM Z_ERFASSUNG WHERE Owner = 1").toInt(), kEntries);
        });
    }

    void start(QProcess& p)
    {
        p.setProcessEnvironment(clientEnvironment());
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start(TestEnv::buildFile("desktop/Moravel"), {});
        ASSERT_TRUE(p.waitForStarted(30000));
    }

    int serverEntries(const char* what)
    {
        const auto j = remote->adminSql(std::string("select ") + what + " from Z_Erfassung where Mandant_ID = 1 and MobileID < 0"
                                        " and MobileID % 1000 = 0");
        return j["rows"].empty() ? -1 : j["rows"][0][0].get<int>();
    }

    QProcess first;
    QProcess second;
};

TEST_F(OneClientTest, ASecondClientOnTheSameFileSaysSoAndEndsAndEveryEntryReachesTheServerOnce)
{
    prepareDevice();
    if (HasFatalFailure())
        return;
    remote->admin("journal/clear");
    start(first);
    // The first client holds the file (and its lock) once it talks to the server.
    ASSERT_TRUE(within(120000, [&] { return !remote->journal().empty() || first.state() == QProcess::NotRunning; }));
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();

    start(second);
    QByteArray said;
    ASSERT_TRUE(within(60000, [&] {
        second.waitForReadyRead(10);
        said += second.readAllStandardError();
        return said.contains("Moravel arbeitet bereits") || second.state() == QProcess::NotRunning;
    }));
    EXPECT_TRUE(QString::fromLocal8Bit(said).contains("Moravel arbeitet bereits mit der lokalen Datenbank \"" + appDbPath() + "\""))
        << said.toStdString();
    // Its message waits for an answer; a termination signal ends the program as the answer would.
    if (second.state() != QProcess::NotRunning)
        ::kill(static_cast<pid_t>(second.processId()), SIGTERM);
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);

    // The first client uploads every entry, once.
    EXPECT_TRUE(within(240000, [&] { return serverEntries("count(*)") >= kEntries; })) << serverEntries("count(*)");
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(serverEntries("count(*)"), kEntries);
    EXPECT_EQ(serverEntries("count(distinct MobileID)"), kEntries);

    // Its lock went with it: the next program gets the file.
    EXPECT_FALSE(QFile::exists(DbFileLock::lockPath(appDbPath())));
    DbFileLock::Result r = DbFileLock::Result::Failed;
    EXPECT_NE(DbFileLock::take(appDbPath(), &r), nullptr);
    EXPECT_EQ(r, DbFileLock::Result::Taken);
}

} // namespace
