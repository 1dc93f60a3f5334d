#include "UpdaterFixture.h"

#include "support/LoopbackFtp.h"
#include "support/TestTls.h"

#include "updater/TLiveUpdate.h"

#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>

namespace {

class StatusEngine : public TLiveUpdate {
public:
    std::vector<int> statuses;
    void DoStatus(int message, const QString& parameter, int statusCode, int errorCode) override
    {
        statuses.push_back(message);
        TLiveUpdate::DoStatus(message, parameter, statusCode, errorCode);
    }
    bool saw(int message) const { return std::find(statuses.begin(), statuses.end(), message) != statuses.end(); }
};

ino_t inodeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// The engine fetches everything from the server's folder "upd", in passive mode, bounded in time.
void useFtpServer(TLiveUpdate& engine, const LoopbackFtp& ftp)
{
    engine.UpdateType = ftpUpdate;
    engine.Host = QStringLiteral("127.0.0.1");
    engine.Port = ftp.port();
    engine.UserID = ftp.user();
    engine.Password = ftp.password();
    engine.FTPPassive = true;
    engine.FTPDirectory = QStringLiteral("upd");
    engine.timeout = 5000;
    engine.receivetimeout = 10000;
}

QByteArray payload(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 2654435761u) >> 24);
    return data;
}

}

// The engine's FTP transfers against vsftpd with explicit TLS, the way an FTP update server runs.
class UpdaterFtp : public UpdaterTest {
protected:
    void SetUp() override
    {
        // The server and its certificate live outside the test's temp folder, which the
        // fixture watches for files the engine leaves.
        QString why;
        ftp = LoopbackFtp::sharedTls(&why);
        MORAVEL_SKIP_WITHOUT(ftp, why);
        UpdaterTest::SetUp();
        TestTls::trustSharedCa(); // vsftpd's certificate comes from the shared test CA
        ASSERT_TRUE(install.isValid());
        Folders::setProgramFolderForTesting(install.path()); // the updater's own folder, {APP}
        useFtpServer(engine, *ftp);
        engine.UpdateUpdate = wuuSilent;
    }
    // Offers `data` in the server's update folder with its signature beside it.
    void offerFtp(const QString& name, const QByteArray& data)
    {
        ASSERT_TRUE(ftp->put("upd/" + name, data));
        ASSERT_TRUE(ftp->put("upd/" + name + ".sig", QByteArray::fromStdString(keys->sign(data.toStdString()))));
    }
    LoopbackFtp* ftp = nullptr; // one server for the whole program
    StatusEngine engine;
    QTemporaryDir install;
};

TEST_F(UpdaterFtp, DownloadReplacesTheTargetWholeOrNotAtAll)
{
    const QString target = install.filePath("payload.bin");
    ASSERT_TRUE(writeFile(target, "installed"));
    const ino_t before = inodeOf(target);
    const QByteArray data = payload(3 * 1024 * 1024 + 17);
    offerFtp("payload.bin", data);
    ASSERT_EQ(engine.StartConnection(), 0);
    ASSERT_EQ(engine.FTPConnect(), 0);
    qint64 expected = 0;
    engine.OnFileProgress = [&](const QString&, qint64, qint64 total) { expected = total; };
    EXPECT_TRUE(engine.URLGetFile(ftp->url("upd/payload.bin"), install.path(), false));
    EXPECT_EQ(readFile(target), data);
    EXPECT_EQ(expected, data.size()); // the size the server told before the transfer
    EXPECT_NE(inodeOf(target), before); // a new file took the old one's name in one step
    EXPECT_TRUE(engine.saw(974));

    // Missing on the server: nothing placed, the old file stays, no temporary file is left.
    engine.statuses.clear();
    EXPECT_FALSE(engine.URLGetFile(ftp->url("upd/missing.bin"), install.path(), false));
    EXPECT_TRUE(engine.saw(925));
    EXPECT_TRUE(engine.saw(946));
    EXPECT_TRUE(engine.saw(917));
    EXPECT_FALSE(QFileInfo::exists(install.filePath("missing.bin")));

    // Bytes that differ from the signed ones never reach the target.
    ASSERT_TRUE(ftp->put("upd/payload.bin", data + "tail"));
    EXPECT_FALSE(engine.URLGetFile(ftp->url("upd/payload.bin"), install.path(), false));
    EXPECT_TRUE(engine.LastSignatureFailed());
    EXPECT_EQ(readFile(target), data);
    engine.StopConnection();
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(',').toStdString();
    EXPECT_EQ(QDir(install.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"payload.bin"});
}

TEST_F(UpdaterFtp, WrongPasswordFindsNothing)
{
    offerFtp("Control.INF", "[update]\nunconditional=1\n[files]\ncount=0\n");
    engine.URL = ftp->url("upd/Control.INF");
    engine.Password += 'x';
    EXPECT_FALSE(engine.NewVersionAvailable(false));
    EXPECT_TRUE(engine.saw(923));
    EXPECT_TRUE(engine.saw(976)); // the login's failure
    EXPECT_FALSE(engine.saw(926)); // no control file was read
    EXPECT_FALSE(engine.InProgress);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(',').toStdString();
}

TEST_F(UpdaterFtp, WholeRunFromAnFtpServer)
{
    const QString installed = install.filePath("Moravel.dat");
    ASSERT_TRUE(writeFile(installed, "old contents"));
    const QByteArray fresh = payload(200000);
    offerFtp("Moravel.dat", fresh);
    // Over FTP the control file, the signatures and the files all come from the engine's host
    // and folder; a file's address gives its name.
    offerFtp("Control.INF",
             ("[update]\nnewsize=" + QString::number(fresh.size()) + "\nlocalversion=" + installed + "\n"
              "[files]\ncount=1\n"
              "[file1]\nurl=" + ftp->url("upd/Moravel.dat") + "\ntargetdir=" + install.path() + "\n").toUtf8()
             + QByteArray::fromStdString(contentKeys(fresh.toStdString())));
    engine.URL = ftp->url("upd/Control.INF");
    bool success = false;
    engine.OnSuccess = [&] { success = true; };
    engine.DoUpdate(false);
    EXPECT_TRUE(success);
    EXPECT_EQ(readFile(installed), fresh);
    EXPECT_FALSE(engine.InProgress);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(',').toStdString();

    // The installed file now has the new size: a second run finds nothing to do.
    success = false;
    EXPECT_FALSE(engine.NewVersionAvailable(false));
}

// Our FTP transfers always ask for TLS: a plain FTP server gets no login and gives no file.
TEST_F(UpdaterTest, PlainFtpServerIsRefused)
{
    // The fixture points TMPDIR at the watched folder; the server's own files go elsewhere.
    const QByteArray watched = qgetenv("TMPDIR");
    qunsetenv("TMPDIR");
    QString why;
    const auto ftp = LoopbackFtp::startPlain(&why);
    qputenv("TMPDIR", watched);
    MORAVEL_SKIP_WITHOUT(ftp, why);
    const QByteArray data("plain data");
    ASSERT_TRUE(ftp->put("upd/file.bin", data));
    ASSERT_TRUE(ftp->put("upd/file.bin.sig", QByteArray::fromStdString(keys->sign(data.toStdString()))));
    QTemporaryDir install;
    StatusEngine engine;
    useFtpServer(engine, *ftp);
    ASSERT_EQ(engine.StartConnection(), 0);
    EXPECT_EQ(engine.FTPConnect(), -1);
    EXPECT_FALSE(engine.URLGetFile(ftp->url("upd/file.bin"), install.path(), false));
    EXPECT_FALSE(QFileInfo::exists(install.filePath("file.bin")));
    engine.StopConnection();
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(',').toStdString();
}
