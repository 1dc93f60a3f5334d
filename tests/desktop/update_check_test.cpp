// The client's background check for a newer published version and the start of the updater.

#include "support/LocalStoreFixture.h"
#include "support/LoopbackHttps.h"
#include "support/SilentListener.h"
#include "support/SigningKeys.h"
#include "support/TestEnv.h"
#include "support/WarningLog.h"

#include "desktop/TWindowsForm.h"
#include "store/Tdm.h"

#include "platform/core/InstallSettings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <optional>
#include <sys/stat.h>

namespace {

class UpdateCheckTest : public LocalStoreFixture {
protected:
    static TestCa* ca;
    static void SetUpTestSuite() { ca = new TestCa; }
    static void TearDownTestSuite()
    {
        delete ca;
        ca = nullptr;
    }
    void SetUp() override
    {
        LocalStoreFixture::SetUp();
        ASSERT_TRUE(ca->isValid());
        server = std::make_unique<LoopbackHttps>(*ca);
        ASSERT_TRUE(server->isRunning());
        IniFile ini;
        ini.setValue("TLS", "CAFile", ca->caFile());
        ini.setValue("Update", "ControlFileUrl", server->url(ControlPath));
        ini.setValue("Update", "PublicKey", keys.publicHex());
        InstallSettings::setForTesting(ini);
        appData = tmp.filePath("appdata");
        QDir().mkpath(appData);
        qputenv("APPDATA", QFile::encodeName(appData));
        openModules();
        window = new TWindowsForm();
        // The small test program carries the version record 1.0.0.0.
        window->FVersionsDatei = TestEnv::binaryDir() + "/tests/lu_versioned_app";
        window->show();
        scheduler->runPending(); // the start's own check finds nothing yet
        QApplication::processEvents();
    }
    void TearDown() override
    {
        if (window) {
            window->close();
            QApplication::processEvents();
        }
        TWindowsForm::FBeendeSofort = nullptr;
        server.reset();
        qunsetenv("APPDATA");
        InstallSettings::setForTesting(IniFile());
        LocalStoreFixture::TearDown();
    }
    static constexpr const char* ControlPath = "/update/MoravelWindowsClient/MoravelWinClientUpdate.INF";
    // Offers `text` as the control file, signed as the publisher signs it.
    void publish(const std::string& text, const std::string& signature)
    {
        server->put(ControlPath, text);
        server->put(std::string(ControlPath) + ".sig", signature);
    }
    void publish(const std::string& text) { publish(text, keys.sign(text)); }
    QPushButton* button() const { return window->findChild<QPushButton*>("Button_UpdateVerfuegbar"); }

    std::unique_ptr<LoopbackHttps> server;
    TestKeys keys;
    QString appData;
    QPointer<TWindowsForm> window;
};
TestCa* UpdateCheckTest::ca = nullptr;

}

TEST_F(UpdateCheckTest, ButtonShowsExactlyForANewerPublishedVersion)
{
    EXPECT_EQ(button()->text(), "Update verfügbar...");
    struct Row { std::string control; bool shown; bool error; };
    const Row rows[] = {
        {"[file1]\nnewversion=1.0.0.1\n", true, false},
        {"[file1]\nnewversion=1.0.0.0\n", false, false},
        {"[file1]\nnewversion=1.1\n", false, false}, // two parts give six digits against sixteen
        {"[update]\nnewversion=9.0.0.0\n", false, false},
        {"[file1]\nnewversion=eins.zwei\n", false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.control);
        button()->hide();
        dialogs->messages.clear();
        publish(r.control);
        window->PruefeAufLiveUpdate();
        scheduler->runPending();
        EXPECT_EQ(button()->isVisibleTo(window), r.shown);
        EXPECT_EQ(!dialogs->messages.isEmpty(), r.error);
        EXPECT_FALSE(QFileInfo::exists(appData + "/Moravel/MoravelTemp.txt"));
    }
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(appData + "/Moravel").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // No control file at all: silent, the button stays as it was.
    server->remove(ControlPath);
    EXPECT_EQ(TWindowsForm::LeseVeroeffentlichteVersion(), "-");
}

// A control file the updater would refuse offers nothing: the check finds no version and the
// button stays hidden, so "Update verfügbar..." never leads to a refused run.
TEST_F(UpdateCheckTest, AControlFileTheUpdaterRefusesOffersNoUpdate)
{
    const std::string head = "[file1]\nnewversion=1.0.0.1\nurl=https://127.0.0.1/update/Moravel_NEW\n";
    const std::string complete = "[files]\ncount=1\n" + head + contentKeys("neu");
    const TestKeys otherKeys;
    const std::string noBytes = "[files]\ncount=1\n" + head + "sha256=" + std::string(64, 'a') + "\n";
    const std::string noHash = "[files]\ncount=1\n" + head + "bytes=3\n";
    const std::string neither = "[files]\ncount=1\n" + head;
    const std::string secondBare = "[files]\ncount=2\n" + head + contentKeys("neu") + "[file2]\nurl=x\n";
    // The updater places files only inside the program folder and the folders its prefixes name,
    // and never along a "..", even one that stays inside.
    const auto withTarget = [&](const QString& target) {
        return "[files]\ncount=1\n" + head + "targetdir=" + target.toStdString() + "\n" + contentKeys("neu");
    };
    const std::string outside = withTarget("/etc/moravel");
    const std::string upAndOut = withTarget("{APP}\\..\\elsewhere");
    const std::string upAndIn = withTarget(programDir + "/sub/../sub2");
    // A version below the installed file's, named where the updater reads it first.
    const std::string older = "[update]\nnewversion=0.9\nlocalversion=" + window->FVersionsDatei.toStdString() + "\n" + complete;
    struct Row { const char* kind; std::string control; std::optional<std::string> signature; bool keyInstalled; };
    const Row rows[] = {
        {"no signature", complete, std::nullopt, true},
        {"signed with another key", complete, otherKeys.sign(complete), true},
        {"signature of other bytes", complete, keys.sign(complete + "\n"), true},
        {"signature file not a signature", complete, std::string("kaputt"), true},
        {"no public key installed", complete, keys.sign(complete), false},
        // Signed properly: only their missing keys refuse them.
        {"section without bytes", noBytes, keys.sign(noBytes), true},
        {"section without a hash", noHash, keys.sign(noHash), true},
        {"section without size and hash", neither, keys.sign(neither), true},
        {"second section without size and hash", secondBare, keys.sign(secondBare), true},
        {"target folder outside the program folder", outside, keys.sign(outside), true},
        {"target folder leaving the program folder by ..", upAndOut, keys.sign(upAndOut), true},
        {"target folder with .. that stays inside", upAndIn, keys.sign(upAndIn), true},
        {"version below the installed one", older, keys.sign(older), true},
    };
    const IniFile settings = *InstallSettings::snapshot();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        server->put(ControlPath, r.control);
        if (r.signature)
            server->put(std::string(ControlPath) + ".sig", *r.signature);
        else
            server->remove(std::string(ControlPath) + ".sig");
        IniFile ini = settings;
        if (!r.keyInstalled)
            ini.setValue("Update", "PublicKey", "");
        InstallSettings::setForTesting(ini);
        EXPECT_EQ(TWindowsForm::LeseVeroeffentlichteVersion(), "-");
        button()->hide();
        window->PruefeAufLiveUpdate();
        scheduler->runPending();
        EXPECT_FALSE(button()->isVisibleTo(window));
        EXPECT_FALSE(QFileInfo::exists(appData + "/Moravel/MoravelTemp.txt"));
        InstallSettings::setForTesting(settings);
    }
    // The same file signed and complete is offered, also with targets the updater accepts.
    publish(complete);
    EXPECT_EQ(TWindowsForm::LeseVeroeffentlichteVersion(), "1.0.0.1");
    for (const QString& target : {QString("{APP}"), QString("{APP}\\sub\\new"), programDir + "/DB", QString("{TMP}\\x"), QString("{DOC}")}) {
        SCOPED_TRACE(target.toStdString());
        publish(withTarget(target));
        EXPECT_EQ(TWindowsForm::LeseVeroeffentlichteVersion(), "1.0.0.1");
    }
}

// A host that streams the control file or its signature without end is cut off at once: the
// control file and its signature are a few KB, and the check finds nothing.
TEST_F(UpdateCheckTest, AnEndlessControlFileOrSignatureOffersNothing)
{
    // Blocks of some KB, as a host streams them.
    const std::string control = "[file1]\nnewversion=1.0.0.1\n;" + std::string(4096, 'x') + "\n";
    const std::string sigPath = std::string(ControlPath) + ".sig";
    for (const bool endlessControl : {true, false}) {
        SCOPED_TRACE(endlessControl ? "control file" : "signature");
        server->put(ControlPath, control, endlessControl ? LoopbackHttps::Mode::Endless : LoopbackHttps::Mode::Normal);
        server->put(sigPath, endlessControl ? keys.sign(control) : std::string(4096, 's'),
                    endlessControl ? LoopbackHttps::Mode::Normal : LoopbackHttps::Mode::Endless);
        const std::size_t before = server->endlessBytesSent();
        EXPECT_EQ(TWindowsForm::LeseVeroeffentlichteVersion(), "-");
        // What the host sent beyond the cap is what lay in the connection's buffers when it closed.
        EXPECT_LT(server->endlessBytesSent() - before, std::size_t(32) << 20);
        EXPECT_FALSE(QFileInfo::exists(appData + "/Moravel/MoravelTemp.txt"));
    }
}

// A background check that fails shows the user nothing new, but writes its reason to the log:
// a missing control file, a missing signature, a refused one.
TEST_F(UpdateCheckTest, AFailedCheckWritesItsReasonAndShowsNothing)
{
    const std::string control = "[file1]\nnewversion=1.0.0.1\n";
    const std::string sigPath = std::string(ControlPath) + ".sig";
    const TestKeys otherKeys;
    struct Row { const char* kind; bool control; std::optional<std::string> signature; const char* grund; };
    const Row rows[] = {
        {"no control file", false, std::nullopt, "Status 404"},
        {"no signature", true, std::nullopt, ".sig: der Server antwortete mit Status 404"},
        {"signed with another key", true, otherKeys.sign(control), "abgelehnt"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        r.control ? server->put(ControlPath, control) : server->remove(ControlPath);
        r.signature ? server->put(sigPath, *r.signature) : server->remove(sigPath);
        dialogs->messages.clear();
        WarningLog log;
        EXPECT_EQ(TWindowsForm::LeseVeroeffentlichteVersion(), "-");
        EXPECT_TRUE(dialogs->messages.isEmpty());
        ASSERT_EQ(log.lines().size(), 1) << log.lines().join("; ").toStdString();
        EXPECT_TRUE(log.lines().front().startsWith("Update-Prüfung fehlgeschlagen: ")) << log.lines().front().toStdString();
        EXPECT_TRUE(log.lines().front().contains(r.grund)) << log.lines().front().toStdString();
    }
    // A check that finds the file writes nothing.
    publish(control);
    WarningLog log;
    EXPECT_EQ(TWindowsForm::LeseVeroeffentlichteVersion(), "1.0.0.1");
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join("; ").toStdString();
}

// A server that takes the connection and sends nothing: the check ends within its time-outs (10 s
// to connect, the TLS handshake included; 30 s for the whole request) and offers nothing.
TEST_F(UpdateCheckTest, AServerThatSendsNothingOffersNothingWithinTheCheckTimeOuts)
{
    SilentListener silent;
    IniFile ini = *InstallSettings::snapshot();
    ini.setValue("Update", "ControlFileUrl", QStringLiteral("https://%1/x.INF").arg(silent.host()));
    InstallSettings::setForTesting(ini);
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(TWindowsForm::LeseVeroeffentlichteVersion(), "-");
    EXPECT_GE(silent.accepted(), 1);
    EXPECT_LT(took.elapsed(), 60000);
    EXPECT_FALSE(QFileInfo::exists(appData + "/Moravel/MoravelTemp.txt"));
}

TEST_F(UpdateCheckTest, AgreementStartsTheUpdaterAndEndsTheClient)
{
    bool ended = false;
    TWindowsForm::FBeendeSofort = [] { qputenv("MORAVEL_TEST_ENDED", "1"); };
    qunsetenv("MORAVEL_TEST_ENDED");
    // A picture in the client's cache, which must not outlive a client that ends at once.
    ASSERT_TRUE(Tdm::SchreibeTempBild("cache.jpg", "jpeg"));
    const QString cache = QFileInfo(Tdm::GibTempBildname("cache.jpg")).absolutePath();

    // Declined: nothing happens.
    dialogs->scriptAnswer(false);
    window->Button_UpdateVerfuegbarClick();
    EXPECT_EQ(dialogs->questions.value(0), "Es ist ein Update für Moravel verfügbar. Soll dieses jetzt geladen werden?");
    EXPECT_TRUE(dialogs->messages.isEmpty());

    // No updater beside the client: the message, the client stays.
    dialogs->scriptAnswer(true);
    window->Button_UpdateVerfuegbarClick();
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_TRUE(dialogs->messages[0].contains("(MoravelLiveUpdate.exe)"));
    EXPECT_TRUE(dialogs->messages[0].contains("\rDas Update kann nicht durchgeführt werden."));
    EXPECT_FALSE(qEnvironmentVariableIsSet("MORAVEL_TEST_ENDED"));

    // An updater that is there but cannot be started (no run permission): the message says so,
    // the client stays.
    const QString marker = tmp.filePath("updater-started.txt");
    const QString updater = programDir + "/MoravelLiveUpdate";
    QFile f(updater);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("#!/bin/sh\necho \"$#:$(pwd)\" > '" + marker + "'\n").toUtf8());
    f.close();
    ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    dialogs->messages.clear();
    dialogs->scriptAnswer(true);
    window->Button_UpdateVerfuegbarClick();
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_EQ(dialogs->messages[0], "Die Software für das Liveupdate (MoravelLiveUpdate.exe) konnte nicht gestartet werden.\r"
                                    "Das Update kann nicht durchgeführt werden.");
    EXPECT_FALSE(qEnvironmentVariableIsSet("MORAVEL_TEST_ENDED"));
    EXPECT_TRUE(QFileInfo::exists(cache + "/cache.jpg")); // the client stays, and so does its cache

    // The updater is there: started from the program folder without arguments, the client ends.
    ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    dialogs->scriptAnswer(true);
    window->Button_UpdateVerfuegbarClick();
    ended = qEnvironmentVariableIsSet("MORAVEL_TEST_ENDED");
    EXPECT_TRUE(ended);
    EXPECT_FALSE(QFileInfo::exists(cache)); // no destructor runs on the way out: the cache went first
    for (int i = 0; i < 300 && !QFileInfo::exists(marker); ++i)
        QThread::msleep(10);
    QThread::msleep(20);
    QFile m(marker);
    ASSERT_TRUE(m.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(m.readAll()).trimmed(), "0:" + QFileInfo(programDir).canonicalFilePath());
    qunsetenv("MORAVEL_TEST_ENDED");
}
