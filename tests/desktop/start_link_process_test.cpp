// The start link on the command line of the real program, started as a process on a device that
// stores the link's login, against a server that takes the connection and never answers: the link
// leaves the process's command line once read, the window is there while the server is asked, a
// termination signal ends the program meanwhile, and after a short bound the device's users
// decide (the synchronisation that the login starts then asks the server in its turn).

#include "ClientProcessFixture.h"

#include "support/SilentListener.h"
#include "support/TestEnv.h"

#include "platform/core/InstallSettings.h"

#include <QFile>
#include <QProcess>
#include <csignal>

namespace {

class StartLinkProcessTest : public ClientProcessFixture {
protected:
    void SetUp() override
    {
        ClientProcessFixture::SetUp();
        // The start itself logs nobody in (so no synchronisation of its own asks the server): the
        // link's login is the one stored.
        prepareDevice([this] { tdm->InternalSchreibeTXT("User_Kurz", ""); });
        // The program's server now takes the connection and never answers; its own waits are far
        // longer than this test waits.
        IniFile ini = *InstallSettings::snapshot();
        ini.setValue("Remote", "Host", silent.host());
        ini.setValue("Remote", "TimeoutMs", "600000");
        ini.setValue("Remote", "ConnectTimeoutMs", "600000");
        ASSERT_TRUE(ini.save(confPath()));
    }
    void TearDown() override
    {
        if (client.state() != QProcess::NotRunning) {
            client.kill();
            client.waitForFinished(10000);
        }
        ClientProcessFixture::TearDown();
    }
    void start(const QString& probe = QString())
    {
        QProcessEnvironment env = clientEnvironment();
        if (!probe.isEmpty())
            env.insert("MORAVEL_STARTUP_PROBE", probe);
        client.setProcessEnvironment(env);
        client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.start(TestEnv::buildFile("desktop/Moravel"), {demoStartLink()});
        ASSERT_TRUE(client.waitForStarted(30000));
    }
    // Waits, bounded, until the condition holds or the program has ended.
    bool bis(int ms, const std::function<bool()>& cond)
    {
        within(ms, [&] { return cond() || client.state() == QProcess::NotRunning; });
        return cond();
    }
    QByteArray befehlszeile()
    {
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(client.processId()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void beendeMitSignal()
    {
        ::kill(static_cast<pid_t>(client.processId()), SIGTERM);
        ASSERT_TRUE(client.waitForFinished(30000)) << "a termination signal ended the program at once";
        EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(client.exitCode(), 0);
    }

    SilentListener silent;
    QProcess client;
};

}

TEST_F(StartLinkProcessTest, TheLinkLeavesTheCommandLineAndAServerThatNeverAnswersHoldsNothingUp)
{
    const QByteArray link = demoStartLink().toUtf8();
    const QByteArray geheim = link.mid(QByteArrayLiteral("moravel://").size());

    // The window is painted while the server is asked (the start-up probe then closes it, which
    // gives the wait up).
    const QString probe = tmp.filePath("probe.txt");
    start(probe);
    ASSERT_TRUE(client.waitForFinished(60000));
    EXPECT_EQ(client.exitCode(), 0);
    QFile gezeigt(probe);
    ASSERT_TRUE(gezeigt.open(QIODevice::ReadOnly));
    EXPECT_EQ(gezeigt.readAll(), QByteArray("shown\n"));

    // While the server is asked: the command line no longer holds the link, and a termination
    // signal ends the program.
    int vorher = silent.accepted();
    start();
    ASSERT_TRUE(bis(60000, [&] { return silent.accepted() > vorher; }));
    const QByteArray zeile = befehlszeile();
    ASSERT_FALSE(zeile.isEmpty());
    EXPECT_TRUE(zeile.startsWith(TestEnv::buildFile("desktop/Moravel").toUtf8())) << zeile.toStdString();
    EXPECT_FALSE(zeile.contains(geheim.left(16))) << zeile.toStdString();
    beendeMitSignal();

    // After the bound the device's users decide: the login goes on and its synchronisation asks
    // the server in its turn, after the link's check.
    vorher = silent.accepted();
    start();
    EXPECT_TRUE(bis(60000, [&] { return silent.accepted() >= vorher + 2; })) << silent.accepted() - vorher;
    beendeMitSignal();
}
