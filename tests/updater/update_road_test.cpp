// The whole road in temp folders: a client older than the published one, the client's update
// check, the updater run as a real process, the restart helper, and the new client started; and
// the releases that must not be offered.

#include "support/TestEnv.h"
#include "UpdaterFixture.h"
#include "support/SilentListener.h"

#include "desktop/TWindowsForm.h"
#include "store/Tdm.h"

#include "platform/core/UpdateAddress.h"
#include "platform/os/ExeVersion.h"
#include "platform/os/ReleaseVersion.h"
#include "updater/TLiveUpdate.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <optional>

namespace {
using TestEnv::buildFile;


// Runs the publisher's tool: completes and signs the control file with the files beside it.
bool publish(const QString& secretKey, const QString& control, const QString& folder)
{
    QProcess tool;
    tool.start(buildFile("updater/moravel-update-sign"), {"publish", secretKey, control, folder});
    return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// A key pair of the publisher's tool; answers the public key.
QString makeKey(const QString& secretKey)
{
    QProcess tool;
    tool.start(buildFile("updater/moravel-update-sign"), {"keygen", secretKey});
    tool.waitForFinished(30000);
    return QString::fromLatin1(tool.readAllStandardOutput()).trimmed();
}

// The published files of a folder on the loopback server, each under /update/ + its name.
void serveFolder(LoopbackHttps& server, const QString& folder, const QString& urlFolder)
{
    for (const QString& name : QDir(folder).entryList(QDir::Files))
        server.put((urlFolder + name).toStdString(), readFile(folder + '/' + name).toStdString());
}

// Publishes as a publisher does: a key pair, the control file completed and signed by the tool,
// the folder's files offered under /update/ and the control file at the fixed path. Then sets
// the installation settings the way moravel.conf.example shows them: [Update] Host only.
std::optional<IniFile> publishForHostOnly(LoopbackHttps& server, const TestCa& ca, const QString& secret, const QString& control,
                                          const QString& published)
{
    const QString publicKey = makeKey(secret);
    if (publicKey.size() != 64 || !publish(secret, control, published))
        return std::nullopt;
    serveFolder(server, published, "/update/");
    server.put("/update/MoravelWindowsClient/MoravelWinClientUpdate.INF", readFile(control).toStdString());
    server.put("/update/MoravelWindowsClient/MoravelWinClientUpdate.INF.sig", readFile(control + ".sig").toStdString());
    IniFile conf;
    conf.setValue("TLS", "CAFile", ca.caFile());
    conf.setValue("Update", "Host", QStringLiteral("127.0.0.1:%1").arg(server.port()));
    conf.setValue("Update", "PublicKey", publicKey);
    InstallSettings::setForTesting(conf);
    return conf;
}

// Sets an environment variable for the scope and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray* value) : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};
}

// Set up as moravel.conf.example shows it: [Update] Host only, no APPDATA (a Linux desktop). The
// client's check and the updater both reach the control file over HTTPS at the fixed path; the
// publisher's tool wrote the sizes and hashes the updater checks.
TEST_F(UpdaterTest, FromTheUpdateCheckToTheRestartedNewClient)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString app = root.filePath("app");
    const QString home = root.filePath("home");
    const QString data = root.filePath("data");
    const QString runTemp = root.filePath("tmp");
    const QString published = root.filePath("published");
    for (const QString& d : {app, home, data, runTemp, published})
        ASSERT_TRUE(QDir().mkpath(d));
    ASSERT_TRUE(QFile::copy(buildFile("updater/MoravelLiveUpdate"), app + "/MoravelLiveUpdate"));
    ASSERT_TRUE(QFile::copy(buildFile("tests/lu_versioned_app"), app + "/Moravel"));
    QFile::setPermissions(app + "/Moravel", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Another user's LUPDATE.INI waiting in the shared temp folder, naming a file of the victim.
    const QString victim = root.filePath("victim.txt");
    ASSERT_TRUE(writeFile(victim, "keep me"));
    ASSERT_TRUE(writeFile(runTemp + "/LUPDATE.INI", "[CONFIG]\nLOGFILENAME=" + victim.toUtf8() + "\n"));

    ASSERT_TRUE(QFile::copy(buildFile("tests/lu_versioned_app_new"), published + "/Moravel_NEW"));
    const QString control = published + "/MoravelWinClientUpdate.INF";
    ASSERT_TRUE(writeFile(control,
        "[update]\nnewversion=1.0.0.1\nlocalversion={APP}\\Moravel\n"
        "[application]\nappupdate=1\nappname={APP}\\Moravel\nappparam=--restarted\nappcomps=Moravel_NEW\n"
        "[files]\ncount=1\n[file1]\nurl=" + server->url("/update/Moravel_NEW").toUtf8() + "\nnewversion=1.0.0.1\n"));
    const auto conf = publishForHostOnly(*server, *ca, root.filePath("sign.key"), control, published);
    ASSERT_TRUE(conf);
    const IniFile written = *IniFile::load(control);
    EXPECT_EQ(written.readString("file1", "bytes"), QString::number(QFileInfo(published + "/Moravel_NEW").size()));
    EXPECT_EQ(written.readString("file1", "sha256").size(), 64);

    // The client's check, without APPDATA: its copy goes to the user's data folder, as the
    // database does, and the published version is newer than its own.
    QString offered;
    {
        const QByteArray dataHome = QFile::encodeName(data);
        ScopedEnv noAppData("APPDATA", nullptr);
        ScopedEnv xdg("XDG_DATA_HOME", &dataHome);
        offered = TWindowsForm::LeseVeroeffentlichteVersion();
    }
    EXPECT_EQ(offered, "1.0.0.1");
    EXPECT_TRUE(QFileInfo(data + "/Moravel").isDir());
    EXPECT_FALSE(QFileInfo::exists(data + "/Moravel/MoravelTemp.txt"));
    EXPECT_EQ(server->requests("/update/MoravelWindowsClient/MoravelWinClientUpdate.INF"), 1);
    const QString own = ExeVersion::readVersionData(app + "/Moravel").FileVersion;
    ASSERT_LT(Tdm::GibVersionsinfoAlsZahl(own), Tdm::GibVersionsinfoAlsZahl(offered));

    // The client starts the updater from its folder without arguments and ends.
    ASSERT_TRUE(conf->save(app + "/moravel.conf"));
    const QString started = root.filePath("started.log");
    QProcess updater;
    updater.setWorkingDirectory(app);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("TMPDIR", runTemp);
    env.insert("XDG_CONFIG_HOME", home);
    env.insert("XDG_DATA_HOME", data);
    env.remove("XDG_DOCUMENTS_DIR");
    env.remove("APPDATA");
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
    EXPECT_GE(server->requests("/update/MoravelWindowsClient/MoravelWinClientUpdate.INF"), 3); // the updater's check and run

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
    // Nothing of the run is left in the temp folder; the helper's log line is in the user's own
    // data folder, and the INI another user left in the shared folder was never read.
    for (int i = 0; i < 200 && !QDir(runTemp).entryList({"moravel-update-*"}, QDir::Dirs).isEmpty(); ++i)
        QThread::msleep(20);
    EXPECT_TRUE(QDir(runTemp).entryList({"moravel-update-*"}, QDir::Dirs).isEmpty());
    for (int i = 0; i < 200 && !readFile(data + "/Moravel/LUPDATE.LOG").contains("UPD has EXE restarted"); ++i)
        QThread::msleep(20);
    EXPECT_TRUE(readFile(data + "/Moravel/LUPDATE.LOG").contains("UPD has EXE restarted"));
    EXPECT_EQ(readFile(victim), "keep me");
    EXPECT_FALSE(QFileInfo::exists(runTemp + "/LUPDATE.LOG"));
}

// A release published as this build's version is not offered to a client of this build: the
// window, the version record, the client's check and the publisher's tool read one version.
TEST_F(UpdaterTest, TheOwnReleaseIsNotOfferedToItself)
{
    QTemporaryDir root;
    const QString app = root.filePath("app");
    const QString published = root.filePath("published");
    for (const QString& d : {app, published, root.filePath("appdata")})
        ASSERT_TRUE(QDir().mkpath(d));
    const QString client = buildFile("desktop/Moravel");
    const QString own = ExeVersion::readVersionData(client).FileVersion;
    EXPECT_EQ(own, ReleaseVersion::buildFileVersion());
    EXPECT_EQ(TWindowsForm::VersionText(), " V " + ReleaseVersion::displayText(own));
    EXPECT_EQ(TWindowsForm::VersionText(), " V " + ReleaseVersion::buildVersion());

    ASSERT_TRUE(QFile::copy(client, app + "/Moravel"));
    ASSERT_TRUE(QFile::copy(client, published + "/Moravel_NEW"));
    Folders::setProgramFolderForTesting(app);
    const QString control = published + "/MoravelWinClientUpdate.INF";
    ASSERT_TRUE(writeFile(control,
        "[update]\nlocalversion={APP}\\Moravel\n[application]\nappupdate=1\nappname={APP}\\Moravel\nappcomps=Moravel_NEW\n"
        "[files]\ncount=1\n[file1]\nurl=" + server->url("/update/Moravel_NEW").toUtf8() + "\n"));
    ASSERT_TRUE(publishForHostOnly(*server, *ca, root.filePath("sign.key"), control, published));
    EXPECT_EQ(IniFile::load(control)->readString("file1", "newversion"), own);
    EXPECT_EQ(IniFile::load(control)->readString("update", "newversion"), own);
    QString offered;
    {
        const QByteArray appData = QFile::encodeName(root.filePath("appdata"));
        ScopedEnv env("APPDATA", &appData);
        offered = TWindowsForm::LeseVeroeffentlichteVersion();
    }
    EXPECT_EQ(offered, own);
    EXPECT_FALSE(Tdm::GibVersionsinfoAlsZahl(own) < Tdm::GibVersionsinfoAlsZahl(offered)) << "no button";

    TLiveUpdate engine;
    engine.UpdateUpdate = wuuSilent;
    engine.URL = UpdateAddress::controlFileUrl();
    EXPECT_FALSE(engine.NewVersionAvailable(false));
    EXPECT_EQ(engine.NewVersionInfo, own);
}

namespace {
// The updater as a process of its own: copied into a program folder with its configuration
// beside it, a home and a temp folder of its own.
class UpdaterProcess {
public:
    UpdaterProcess() : app(root.filePath("app")), runTemp(root.filePath("tmp"))
    {
        for (const QString& d : {app, runTemp, root.filePath("home")})
            ready = QDir().mkpath(d) && ready;
        ready = ready && QFile::copy(buildFile("updater/MoravelLiveUpdate"), app + "/MoravelLiveUpdate");
    }
    bool start(const IniFile& conf)
    {
        if (!ready || !conf.save(app + "/moravel.conf"))
            return false;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", root.filePath("home"));
        env.insert("TMPDIR", runTemp);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("MORAVEL_CONFIG", app + "/moravel.conf");
        process.setProcessEnvironment(env);
        process.start(app + "/MoravelLiveUpdate", {});
        return process.waitForStarted();
    }
    // SIGTERM; true when the updater ended within `ms` (it is killed otherwise).
    bool terminateWithin(int ms)
    {
        process.terminate();
        const bool ended = process.waitForFinished(ms);
        if (!ended) {
            process.kill();
            process.waitForFinished();
        }
        return ended;
    }
    bool leftNoTempFolder() const { return QDir(runTemp).entryList({"moravel-update-*"}, QDir::Dirs).isEmpty(); }

    QTemporaryDir root;
    const QString app;
    const QString runTemp;
    QProcess process;
    bool ready = true;
};
}

TEST_F(UpdaterTest, TheUpdaterEndsOnSigtermAndLeavesNothingBehind)
{
    UpdaterProcess updater;
    IniFile conf;
    conf.setValue("TLS", "CAFile", ca->caFile());
    conf.setValue("Update", "ControlFileUrl", server->url("/none/Control.INF")); // nothing published
    conf.setValue("Update", "PublicKey", keys->publicHex());
    ASSERT_TRUE(updater.start(conf));
    // The window stays open after a check that finds nothing; wait until the check has asked.
    for (int i = 0; i < 1000 && server->requests("/none/Control.INF") == 0; ++i)
        QThread::msleep(10);
    ASSERT_TRUE(updater.terminateWithin(30000));
    EXPECT_EQ(updater.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(updater.process.exitCode(), 0);
    EXPECT_TRUE(updater.leftNoTempFolder());
}

// SIGTERM while the updater waits for a server that took the connection and sends nothing, in
// the check and in the run: it ends within a few seconds (the transfers' own bound is 30 s),
// leaving no temp folder and no partial file.
TEST_F(UpdaterTest, SigtermEndsTheUpdaterWhileItWaitsForAServerThatSendsNothing)
{
    for (const bool inTheRun : {false, true}) {
        SCOPED_TRACE(inTheRun ? "in the run" : "in the check");
        SilentListener silent;
        UpdaterProcess updater;
        IniFile conf;
        conf.setValue("TLS", "CAFile", ca->caFile());
        conf.setValue("Update", "PublicKey", keys->publicHex());
        const QString silentUrl = QStringLiteral("https://%1/upd/").arg(silent.host());
        if (inTheRun) {
            // A newer release whose file lies on the silent server.
            offer("/run/Control.INF",
                  ("[update]\nnewversion=" + ReleaseVersion::buildVersion() + ".1\nlocalversion=" + updater.app + "/MoravelLiveUpdate"
                   + "\n[files]\ncount=1\n[file1]\nurl=" + silentUrl + "data.bin\ntargetdir=" + updater.app + "\n").toStdString()
                      + contentKeys("data"));
            conf.setValue("Update", "ControlFileUrl", server->url("/run/Control.INF"));
        } else {
            conf.setValue("Update", "ControlFileUrl", silentUrl + "Control.INF");
        }
        ASSERT_TRUE(updater.start(conf));
        for (int i = 0; i < 2000 && silent.accepted() == 0 && updater.process.state() == QProcess::Running; ++i)
            QThread::msleep(10);
        ASSERT_GE(silent.accepted(), 1);
        ASSERT_TRUE(updater.terminateWithin(10000));
        EXPECT_EQ(updater.process.exitStatus(), QProcess::NormalExit);
        EXPECT_TRUE(updater.leftNoTempFolder());
        EXPECT_FALSE(QFileInfo::exists(updater.app + "/data.bin"));
    }
}
