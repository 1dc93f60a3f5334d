// The whole road in temp folders: a client older than the published one, the client's update
// check, the updater run as a real process, the restart helper, and the new client started.

#include "UpdaterFixture.h"

#include "desktop/TWindowsForm.h"
#include "store/Tdm.h"

#include "platform/os/ExeVersion.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace {
QString buildFile(const QString& relative)
{
    const QString bin = qEnvironmentVariable("MORAVEL_BINARY_DIR");
    return QFileInfo((bin.isEmpty() ? QStringLiteral(".") : bin) + '/' + relative).absoluteFilePath();
}
}

TEST_F(UpdaterTest, FromTheUpdateCheckToTheRestartedNewClient)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString app = root.filePath("app");
    const QString home = root.filePath("home");
    const QString runTemp = root.filePath("tmp");
    for (const QString& d : {app, home, runTemp, root.filePath("appdata")})
        ASSERT_TRUE(QDir().mkpath(d));
    ASSERT_TRUE(QFile::copy(buildFile("updater/MoravelLiveUpdate"), app + "/MoravelLiveUpdate"));
    ASSERT_TRUE(QFile::copy(buildFile("tests/lu_versioned_app"), app + "/Moravel"));
    QFile::setPermissions(app + "/Moravel", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QFile fresh(buildFile("tests/lu_versioned_app_new"));
    ASSERT_TRUE(fresh.open(QIODevice::ReadOnly));
    const QByteArray freshBytes = fresh.readAll();
    offer("/update/Moravel_NEW", freshBytes.toStdString());
    const std::string control =
        "[update]\nnewversion=1.0.0.1\nlocalversion={APP}\\Moravel\n"
        "[application]\nappupdate=1\nappname={APP}\\Moravel\nappparam=--restarted\nappcomps=Moravel_NEW\n"
        "[files]\ncount=1\n[file1]\nurl=" + server->url("/update/Moravel_NEW").toStdString() + "\nnewversion=1.0.0.1\n";
    offer("/update/MoravelWindowsClient/MoravelWinClientUpdate.INF", control);
    const QString controlUrl = server->url("/update/MoravelWindowsClient/MoravelWinClientUpdate.INF");

    // The client's check: the published version is newer than its own.
    IniFile conf;
    conf.setValue("TLS", "CAFile", ca->caFile());
    conf.setValue("Update", "ControlFileUrl", controlUrl);
    conf.setValue("Update", "PublicKey", keys->publicHex());
    InstallSettings::setForTesting(conf);
    qputenv("APPDATA", QFile::encodeName(root.filePath("appdata")));
    const QString published = TWindowsForm::LeseVeroeffentlichteVersion();
    qunsetenv("APPDATA");
    EXPECT_EQ(published, "1.0.0.1");
    const QString own = ExeVersion::readVersionData(app + "/Moravel").FileVersion;
    ASSERT_LT(Tdm::GibVersionsinfoAlsZahl(own), Tdm::GibVersionsinfoAlsZahl(published));

    // The client starts the updater from its folder without arguments and ends.
    ASSERT_TRUE(conf.save(app + "/moravel.conf"));
    const QString started = root.filePath("started.log");
    QProcess updater;
    updater.setWorkingDirectory(app);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("TMPDIR", runTemp);
    env.insert("XDG_CONFIG_HOME", home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("MORAVEL_CONFIG", app + "/moravel.conf");
    env.insert("MORAVEL_STARTED_LOG", started);
    updater.setProcessEnvironment(env);
    updater.start(app + "/MoravelLiveUpdate", {});
    ASSERT_TRUE(updater.waitForStarted());
    const bool ended = updater.waitForFinished(60000);
    if (!ended) {
        updater.kill();
        updater.waitForFinished();
    }
    ASSERT_TRUE(ended) << updater.readAllStandardError().toStdString();

    // The helper waits for the updater, installs the new client and starts it.
    QString log;
    for (int i = 0; i < 1000 && !log.contains("arg=--restarted"); ++i) {
        QThread::msleep(20);
        QFile f(started);
        if (f.open(QIODevice::ReadOnly))
            log = QString::fromUtf8(f.readAll());
    }
    EXPECT_EQ(log, "version=1.0.0.1\narg=--restarted\n");
    EXPECT_EQ(ExeVersion::readVersionData(app + "/Moravel").FileVersion, "1.0.0.1");
    EXPECT_TRUE(QFileInfo(app + "/Moravel").isExecutable());
    // Nothing of the run is left in the temp folder or the documents folder.
    for (int i = 0; i < 200 && !QDir(runTemp).entryList({"moravel-update-*"}, QDir::Dirs).isEmpty(); ++i)
        QThread::msleep(20);
    EXPECT_TRUE(QDir(runTemp).entryList({"moravel-update-*"}, QDir::Dirs).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(runTemp + "/LUPDATE.INI"));
}

TEST_F(UpdaterTest, TheUpdaterEndsOnSigtermAndLeavesNothingBehind)
{
    QTemporaryDir root;
    const QString app = root.filePath("app");
    const QString runTemp = root.filePath("tmp");
    for (const QString& d : {app, runTemp, root.filePath("home")})
        ASSERT_TRUE(QDir().mkpath(d));
    ASSERT_TRUE(QFile::copy(buildFile("updater/MoravelLiveUpdate"), app + "/MoravelLiveUpdate"));
    IniFile conf;
    conf.setValue("TLS", "CAFile", ca->caFile());
    conf.setValue("Update", "ControlFileUrl", server->url("/none/Control.INF")); // nothing published
    conf.setValue("Update", "PublicKey", keys->publicHex());
    ASSERT_TRUE(conf.save(app + "/moravel.conf"));
    QProcess updater;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", root.filePath("home"));
    env.insert("TMPDIR", runTemp);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("MORAVEL_CONFIG", app + "/moravel.conf");
    updater.setProcessEnvironment(env);
    updater.start(app + "/MoravelLiveUpdate", {});
    ASSERT_TRUE(updater.waitForStarted());
    // The window stays open after a check that finds nothing; wait until the check has asked.
    for (int i = 0; i < 1000 && server->requests("/none/Control.INF") == 0; ++i)
        QThread::msleep(10);
    updater.terminate(); // SIGTERM
    const bool ended = updater.waitForFinished(30000);
    if (!ended) {
        updater.kill();
        updater.waitForFinished();
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(updater.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(updater.exitCode(), 0);
    EXPECT_TRUE(QDir(runTemp).entryList({"moravel-update-*"}, QDir::Dirs).isEmpty());
}
