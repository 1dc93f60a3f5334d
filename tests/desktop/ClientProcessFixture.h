#pragma once
// The real client program as a child process on a data folder of the test's own: a device the
// demo user of the reference service has signed in on, closed and whole in that folder, and the
// environment that makes the program use it (its settings file and key file, no display).

#include "StartLink.h"

#include "support/LocalStoreFixture.h"
#include "support/RemoteServiceFixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>
#include <functional>
#include <memory>

class ClientProcessFixture : public LocalStoreFixture {
protected:
    void SetUp() override
    {
        LocalStoreFixture::SetUp();
        remote = std::make_unique<RemoteServiceFixture>();
        appData = tmp.filePath("appdata");
        for (const QString& d : {appData + "/Moravel/DB", tmp.filePath("home"), tmp.filePath("child-tmp")})
            ASSERT_TRUE(QDir().mkpath(d));
    }
    void TearDown() override
    {
        closeModules();
        LocalStoreFixture::TearDown();
        remote.reset();
    }

    // The device as a client leaves it after the demo user signed in; `vorDemSchliessen` changes
    // it further before it is closed and moved into the programs' data folder.
    void prepareDevice(const std::function<void()>& vorDemSchliessen = {})
    {
        openModules();
        {
            auto* window = new TWindowsForm();
            signInDemo(*window);
            if (::testing::Test::HasFatalFailure())
                return;
            window->close();
            delete window;
            QApplication::processEvents();
        }
        tdm->RemoteDatabase1.disconnect();
        if (vorDemSchliessen)
            vorDemSchliessen();
        closeModules();
        ASSERT_TRUE(QFile::rename(dbPath(), appDbPath()));
    }

    QString appDbPath() const { return appData + "/Moravel/DB/Moravel.sqlite"; }
    QString confPath() const { return tmp.filePath("moravel.conf"); }

    QProcessEnvironment clientEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("APPDATA", appData);
        env.insert("HOME", tmp.filePath("home"));
        env.insert("TMPDIR", tmp.filePath("child-tmp"));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("MORAVEL_CONFIG", confPath());
        env.insert("MORAVEL_PROTECT_KEYFILE", tmp.filePath("keys/protect.key"));
        return env;
    }

    // Waits, bounded, until the condition holds; false when it did not within `ms`.
    static bool within(int ms, const std::function<bool()>& cond)
    {
        QElapsedTimer t;
        t.start();
        while (!cond()) {
            if (t.elapsed() > ms)
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    std::unique_ptr<RemoteServiceFixture> remote;
    QString appData;
};
