// The analysis upload thread against a loopback vsftpd over TLS: its reports on the UI thread,
// where the copy goes, that the copy is gone afterwards, and what a failed upload says.

#include "InstallSettings.h"
#include "support/ClosedPort.h"
#include "support/LoopbackFtp.h"
#include "support/TestTls.h"
#include "support/WarningLog.h"
#include "sync/TDatenAusCloudThread.h"
#include "sync/TFTPUpload.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// One report of the upload callback: its phase (1 begin, 2 progress, 3 done, 4 failure in these
// tests), its text, its counter, and whether it ran on the thread that owns the QCoreApplication.
struct Seen {
    int status;
    QString text;
    std::int64_t counter;
    bool onUiThread;
};

class FtpUploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        ftp = LoopbackFtp::sharedTls(&why);
        // Skips the test with the reason in `why` when the shared TLS server cannot be had.
        MORAVEL_SKIP_WITHOUT(ftp, why);
        useLogin(ftp->password());
        // Each test starts with an empty DBUpload folder that exists; the empty .keep file is what
        // creates it.
        ftp->remove("DBUpload");
        ASSERT_TRUE(ftp->put("DBUpload/.keep", ""));
    }
    // Fails the test if any upload thread is still running when the bound runs out.
    void TearDown() override { EXPECT_TRUE(TDatenAusCloudThread::WarteAufAlleThreads(10000)); }

    void useLogin(const QString& password)
    {
        IniFile ini;
        ini.setValue("FTP", "Host", QStringLiteral("127.0.0.1:%1").arg(ftp->port()));
        ini.setValue("FTP", "User", ftp->user());
        ini.setValue("FTP", "Password", password);
        InstallSettings::setForTesting(ini);
        TestTls::trustSharedCa();
    }
    // Writes `size` bytes of 'd' into the temporary folder. The QFile closes at scope end, before
    // the upload reads the file.
    QString copy(const QString& name, int size)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(size, 'd'));
        return path;
    }
    // Starts the upload and lets the UI thread handle its reports until "done" came.
    std::vector<Seen> upload(const QString& path)
    {
        std::vector<Seen> seen;
        // The callback fills `seen` by reference. Reports reach it only while the loop below
        // processes events.
        TFTPUpload* t = TFTPUpload::CreateFTP(path, [&seen](int s, const QString& text, std::int64_t c) {
            seen.push_back({s, text, c, QThread::currentThread() == QCoreApplication::instance()->thread()});
        });
        t->Start();
        QElapsedTimer timer;
        timer.start();
        // Ends once the last report's phase is 3 or more, either done or failed, or after 20000
        // ms. On a timeout it returns what came, so the assertions fail instead of hanging.
        while ((seen.empty() || seen.back().status < 3) && timer.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return seen;
    }
    static std::vector<int> phases(const std::vector<Seen>& seen)
    {
        std::vector<int> p;
        for (const Seen& s : seen)
            p.push_back(s.status);
        return p;
    }

    LoopbackFtp* ftp = nullptr;
    QTemporaryDir dir;
};

}

TEST_F(FtpUploadTest, ReportsBeginStepsAndDoneOnTheUiThreadAndDeletesTheCopy)
{
    // With 250000 bytes, the expected reports are: begin with the full size, two progress reports
    // each at least 100000 further on (for example 100000 and 200000), then "Fertig" with counter
    // 0.
    const QString path = copy("dump_M1_U101_20260310_120000000.sqlite", 250000);
    const auto seen = upload(path);
    EXPECT_EQ(phases(seen), (std::vector<int>{1, 2, 2, 3}));
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].text, "Upload Analysedaten");
    EXPECT_EQ(seen[0].counter, 250000);
    EXPECT_GE(seen[1].counter, 100000);
    EXPECT_GE(seen[2].counter, seen[1].counter + 100000);
    EXPECT_EQ(seen[3].text, "Fertig");
    EXPECT_EQ(seen[3].counter, 0);
    for (const Seen& s : seen)
        EXPECT_TRUE(s.onUiThread);
    EXPECT_EQ(ftp->read("DBUpload/dump_M1_U101_20260310_120000000.sqlite").size(), 250000);
    EXPECT_FALSE(QFile::exists(path));
}

// A failed upload says so and why (phase 4, German, never "Fertig"), logs its reason with
// libcurl's text, and deletes only the copy made for it.
TEST_F(FtpUploadTest, CasesOfSizeFolderLoginAndServer)
{
    struct Case {
        const char* what;
        int size;
        bool folder;
        bool goodLogin;
        bool fileThere;
        bool serverDown;
        std::vector<int> phases;
        const char* storedAs; // empty: nothing stored
        const char* reason;   // of a failure: part of its German text
    };
    // The 50000-byte file crosses no 100000-byte mark, so it reports only begin and done. Without
    // a DBUpload folder it lands at the server root. Each failure reports phase 4 alone.
    const std::vector<Case> cases = {
        {"small file", 50000, true, true, true, false, {1, 3}, "DBUpload/small.sqlite", ""},
        {"no DBUpload folder", 1000, false, true, true, false, {1, 3}, "small.sqlite", ""},
        {"login refused", 1000, true, false, true, false, {4}, "", "Der Server hat die Anmeldung abgelehnt"},
        {"server down", 1000, true, true, true, true, {4}, "", "Die Verbindung wurde vom Server abgelehnt"},
        {"copy missing", 0, true, true, false, false, {4}, "", "Die Kopie der lokalen Datenbank fehlt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both possible targets are cleared so that a file left by an earlier case cannot pass a
        // later check.
        ftp->remove("DBUpload");
        ftp->remove("small.sqlite");
        if (c.folder) {
            ASSERT_TRUE(ftp->put("DBUpload/.keep", ""));
        }
        useLogin(c.goodLogin ? ftp->password() : QStringLiteral("wrong@moravel.test"));
        // Replaces the settings just written with a port where nothing listens, keeping the good
        // login.
        if (c.serverDown) {
            IniFile ini;
            ini.setValue("FTP", "Host", QStringLiteral("127.0.0.1:%1").arg(closedLoopbackPort()));
            ini.setValue("FTP", "User", ftp->user());
            ini.setValue("FTP", "Password", ftp->password());
            InstallSettings::setForTesting(ini);
        }
        // For "copy missing" the path names a file that was never written, so its size of 0 is not
        // used.
        const QString path = c.fileThere ? copy("small.sqlite", c.size) : dir.filePath("small.sqlite");
        // Collects the warnings logged during this case only.
        WarningLog log;
        const auto seen = upload(path);
        EXPECT_EQ(phases(seen), c.phases);
        EXPECT_FALSE(QFile::exists(path));
        for (const Seen& s : seen)
            EXPECT_FALSE(s.text.contains("ertig") && *c.reason) << s.text.toStdString();
        if (*c.reason) {
            ASSERT_FALSE(seen.empty());
            EXPECT_TRUE(seen.back().text.contains(QString::fromUtf8(c.reason))) << seen.back().text.toStdString();
            EXPECT_TRUE(log.lines().join('\n').contains(QString::fromUtf8(c.reason))) << log.lines().join('\n').toStdString();
        } else {
            EXPECT_EQ(seen.back().text, "Fertig");
        }
        if (*c.storedAs) {
            EXPECT_EQ(ftp->read(c.storedAs).size(), c.size);
        } else {
            // After a failure, neither the folder nor the root holds the file.
            EXPECT_FALSE(ftp->exists("DBUpload/small.sqlite") || ftp->exists("small.sqlite"));
        }
    }
}
