// The client's background check for a newer published version and the start of the updater.

#include "support/LocalStoreFixture.h"
#include "support/LoopbackHttps.h"
#include "support/TestEnv.h"

#include "desktop/TWindowsForm.h"

#include "platform/core/InstallSettings.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QThread>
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
        ini.setValue("Update", "ControlFileUrl", server->url("/update/MoravelWindowsClient/MoravelWinClientUpdate.INF"));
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
    void publish(const std::string& text) { server->put("/update/MoravelWindowsClient/MoravelWinClientUpdate.INF", text); }
    QPushButton* button() const { return window->findChild<QPushButton*>("Button_UpdateVerfuegbar"); }

    std::unique_ptr<LoopbackHttps> server;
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
    server->remove("/update/MoravelWindowsClient/MoravelWinClientUpdate.INF");
    EXPECT_EQ(TWindowsForm::LeseVeroeffentlichteVersion(), "-");
}

TEST_F(UpdateCheckTest, AgreementStartsTheUpdaterAndEndsTheClient)
{
    bool ended = false;
    TWindowsForm::FBeendeSofort = [] { qputenv("MORAVEL_TEST_ENDED", "1"); };
    qunsetenv("MORAVEL_TEST_ENDED");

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

    // The updater is there: started from the program folder without arguments, the client ends.
    const QString marker = tmp.filePath("updater-started.txt");
    const QString updater = programDir + "/MoravelLiveUpdate";
    QFile f(updater);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("#!/bin/sh\necho \"$#:$(pwd)\" > '" + marker + "'\n").toUtf8());
    f.close();
    ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    dialogs->scriptAnswer(true);
    window->Button_UpdateVerfuegbarClick();
    ended = qEnvironmentVariableIsSet("MORAVEL_TEST_ENDED");
    EXPECT_TRUE(ended);
    for (int i = 0; i < 300 && !QFileInfo::exists(marker); ++i)
        QThread::msleep(10);
    QThread::msleep(20);
    QFile m(marker);
    ASSERT_TRUE(m.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(m.readAll()).trimmed(), "0:" + QFileInfo(programDir).canonicalFilePath());
    qunsetenv("MORAVEL_TEST_ENDED");
}
