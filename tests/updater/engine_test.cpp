#include "support/TestEnv.h"
#include "UpdaterFixture.h"
#include "support/SilentListener.h"

#include "updater/FileHelpers.h"
#include "updater/TLiveUpdate.h"

#include "platform/os/ReleaseVersion.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <csignal>
#include <map>
#include <sys/resource.h>

namespace {

class RecordingEngine : public TLiveUpdate {
public:
    std::vector<std::pair<int, QString>> statuses;
    std::map<int, std::pair<int, int>> codes; // the status and error code of each message's last report
    void DoStatus(int message, const QString& parameter, int statusCode, int errorCode) override
    {
        statuses.emplace_back(message, parameter);
        codes[message] = {statusCode, errorCode};
        TLiveUpdate::DoStatus(message, parameter, statusCode, errorCode);
    }
    bool saw(int message, const QString& parameter = QString()) const
    {
        for (const auto& [m, p] : statuses)
            if (m == message && (parameter.isEmpty() || p == parameter))
                return true;
        return false;
    }
};

QString binaryWithVersion()
{
    static const QString path = TestEnv::buildFile(QStringLiteral("updater/MoravelLiveUpdate"));
    return path;
}

}

class UpdaterEngine : public UpdaterTest {
protected:
    void SetUp() override
    {
        UpdaterTest::SetUp();
        ASSERT_TRUE(install.isValid());
        Folders::setProgramFolderForTesting(install.path()); // the updater's own folder, {APP}
        engine.URL = server->url("/upd/Control.INF");
        engine.UpdateUpdate = wuuSilent;
    }
    std::string control(const QString& text) { return text.toStdString(); }
    RecordingEngine engine;
    QTemporaryDir install;
};

TEST_F(UpdaterEngine, MissingControlFileFindsNothingAndLeavesNothing)
{
    EXPECT_FALSE(engine.NewVersionAvailable(false));
    EXPECT_TRUE(engine.saw(916, "404"));
    EXPECT_TRUE(engine.saw(925));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(',').toStdString();
    EXPECT_FALSE(engine.InProgress);
}

TEST_F(UpdaterEngine, UnsignedOrWronglySignedControlFileIsRefused)
{
    const std::string text = "[update]\nunconditional=1\n[files]\ncount=1\n[file1]\nurl=" + server->url("/upd/a.txt").toStdString() + "\n" + contentKeys("payload");
    offer("/upd/a.txt", "payload");
    server->put("/upd/Control.INF", text); // no signature beside it
    EXPECT_FALSE(engine.NewVersionAvailable(false));
    EXPECT_TRUE(engine.saw(927));

    engine.statuses.clear();
    server->put("/upd/Control.INF.sig", keys->sign(text + "tampered"));
    EXPECT_FALSE(engine.NewVersionAvailable(false));
    EXPECT_TRUE(engine.saw(927));

    engine.statuses.clear();
    offer("/upd/Control.INF", "[update]\nmalformed line without equals\n[[[\n");
    EXPECT_FALSE(engine.NewVersionAvailable(false));
    EXPECT_TRUE(engine.saw(926));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(UpdaterEngine, SignedControlFileWithUnconditionalUpdate)
{
    offer("/upd/a.txt", "payload");
    offer("/upd/Control.INF", "[update]\nunconditional=1\n[files]\ncount=1\n[file1]\nurl=" + server->url("/upd/a.txt").toStdString() + "\n" + contentKeys("payload"));
    EXPECT_TRUE(engine.NewVersionAvailable(false));
    EXPECT_TRUE(engine.saw(926));
    // Unconditional without a file section: nothing to fetch.
    offer("/upd/Control.INF", "[update]\nunconditional=yes\n");
    EXPECT_FALSE(engine.NewVersionAvailable(false));
    EXPECT_TRUE(leftovers().isEmpty());
}

TEST_F(UpdaterEngine, VersionCheckKinds)
{
    const QString local = install.filePath("Moravel.dat");
    ASSERT_TRUE(writeFile(local, "12345"));
    const QString one = install.filePath("one.dat");
    ASSERT_TRUE(writeFile(one, QByteArray("\x01", 1))); // byte sum 0
    const QString noVersion = install.filePath("plain.bin");
    ASSERT_TRUE(writeFile(noVersion, "no record"));
    const QString sum = QString::number(ByteSumChecksum(local));
    const QString exe = binaryWithVersion();
    ASSERT_TRUE(QFileInfo(exe).isFile()) << exe.toStdString();
    struct Case { QString update; TLiveUpdateVersionCheck check; int result; };
    const Case cases[] = {
        {"date=31/12/2018\nlocalversion=" + install.filePath("missing"), vcUpdateOnly, 6},
        {"date=31/12/2018\nlocalversion=" + local, vcUpdateOnly, 7}, // the file is newer than the date
        {"date=31/12/2018\ntime=10:00\nlocalversion=" + local + "\nunconditional=1", vcUpdateOnly, 8},
        {"unconditional=1", vcUpdateOnly, 8},
        {"newsize=5\nlocalversion=" + local, vcUpdateOnly, 7},
        {"newsize=6\nlocalversion=" + local, vcUpdateOnly, 9},
        {"newsize=6\nlocalversion=" + install.filePath("MORAVEL.DAT"), vcUpdateOnly, 9},
        {"newchecksum=" + sum + "\nlocalversion=" + local, vcUpdateOnly, 7},
        {"newchecksum=77\nlocalversion=" + local, vcUpdateOnly, 10},
        {"newchecksum=77\nlocalversion=" + one, vcUpdateOnly, 7},
        {"newversion=" + ReleaseVersion::buildVersion() + ".1\nlocalversion=" + exe, vcUpdateOnly, 11},
        {"newversion=" + ReleaseVersion::buildFileVersion().replace('.', ',') + "\nlocalversion=" + exe, vcUpdateOnly, 7},
        {"newversion=0.9.9.9\nlocalversion=" + exe, vcUpdateOnly, 7},
        {"newversion=1.2.3.4.5\nlocalversion=" + exe, vcAlways, 7},
        {"newversion=2\nlocalversion=" + noVersion, vcUpdateOnly, 7},
        {"newversion=2\nlocalversion=" + noVersion, vcAlways, 11},
        {"newversion=2\nlocalversion=" + install.filePath("gone"), vcUpdateOnly, 7},
        {"newversion=2\nlocalversion=" + install.filePath("gone"), vcAlways, 11},
        {"newversion=2", vcUpdateOnly, 7}, // no local file named: nothing to compare
        {QString(), vcUpdateOnly, 7},
    };
    for (const auto& c : cases) {
        const QString cf = install.filePath("check.inf");
        ASSERT_TRUE(writeFile(cf, ("[update]\n" + c.update + "\n").toUtf8()));
        engine.ControlFileName = cf;
        engine.VersionCheck = c.check;
        EXPECT_EQ(engine.DoVersionCheck(), c.result) << c.update.toStdString();
    }
    engine.ControlFileName.clear();
    engine.OnCustomValidate = [](const QString&, const QString&, bool& update) { update = !update; };
    const QString cf = install.filePath("check.inf");
    ASSERT_TRUE(writeFile(cf, "[update]\n"));
    engine.ControlFileName = cf;
    EXPECT_EQ(engine.DoVersionCheck(), 12);
    engine.ControlFileName.clear();
}

TEST_F(UpdaterEngine, TransferFailurePaths)
{
    ASSERT_EQ(engine.StartConnection(), 0);
    const QString target = install.filePath("data.bin");
    ASSERT_TRUE(writeFile(target, "installed"));
    const std::string big(100000, 'x');

    EXPECT_FALSE(engine.URLGetFile(server->url("/f/data.bin"), install.path(), false));
    EXPECT_TRUE(engine.saw(916, "404"));

    offer("/s/data.bin", big, LoopbackHttps::Mode::ShortBody);
    EXPECT_FALSE(engine.URLGetFile(server->url("/s/data.bin"), install.path(), false));
    EXPECT_TRUE(engine.saw(908));

    // Signed, but what arrives differs from what was signed.
    server->put("/bad/data.bin", big);
    server->put("/bad/data.bin.sig", keys->sign(big + "!"));
    EXPECT_FALSE(engine.URLGetFile(server->url("/bad/data.bin"), install.path(), false));
    EXPECT_TRUE(engine.LastSignatureFailed());
    EXPECT_EQ(readFile(target), "installed");

    // The disk fills up in the middle of the download.
    offer("/full/data.bin", big);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 20000;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool full = engine.URLGetFile(server->url("/full/data.bin"), install.path(), false);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(full);
    EXPECT_EQ(readFile(target), "installed");

    // A target that cannot be replaced.
    ASSERT_TRUE(QDir().mkpath(install.filePath("blocked/inner")));
    offer("/x/blocked", "data");
    EXPECT_FALSE(engine.URLGetFile(server->url("/x/blocked"), install.path(), false));
    EXPECT_TRUE(engine.saw(973));

    const QStringList left = QDir(install.path()).entryList(QStringList{"LUPD*"}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(',').toStdString();
    EXPECT_EQ(readFile(target), "installed");

    // Nobody listens on this port. The reason is German, libcurl's text follows it, and both are
    // in the log although logging is off.
    engine.statuses.clear();
    const QString log = install.filePath("update.log");
    engine.LogFileName = log;
    ASSERT_FALSE(engine.Logging);
    EXPECT_FALSE(engine.URLGetFile(QStringLiteral("https://127.0.0.1:1/a.bin"), install.path(), false));
    EXPECT_TRUE(engine.saw(917));
    EXPECT_TRUE(engine.saw(976));
    const QString logged = QString::fromUtf8(readFile(log));
    EXPECT_TRUE(logged.contains("[976] System error : Die Verbindung wurde vom Server abgelehnt (")) << logged.toStdString();
    EXPECT_FALSE(logged.contains("[917]")) << "only the failure's reason is written with logging off";
    engine.StopConnection();
}

TEST_F(UpdaterEngine, TransferSuccessCases)
{
    ASSERT_EQ(engine.StartConnection(), 0);
    offer("/n/plain.txt", std::string(30000, 'n'), LoopbackHttps::Mode::NoLength);
    EXPECT_TRUE(engine.URLGetFile(server->url("/n/plain.txt"), install.path(), false));
    EXPECT_EQ(readFile(install.filePath("plain.txt")).size(), 30000);

    offer("/z/empty.txt", "");
    EXPECT_FALSE(engine.URLGetFile(server->url("/z/empty.txt"), install.path(), false));
    EXPECT_TRUE(QFileInfo(install.filePath("empty.txt")).isFile());
    EXPECT_EQ(QFileInfo(install.filePath("empty.txt")).size(), 0);

    // The name is the part after the last '?'.
    offer("/q/setup.exe", "setup");
    const QString withQuery = server->url("/q/setup.exe") + "?x=1";
    server->put("/q/setup.exe?x=1.sig", keys->sign("setup"));
    EXPECT_EQ(engine.URLtoFile(withQuery), "x=1");
    EXPECT_EQ(TLiveUpdate::URLToDomain("https://host.example:8443/a/b\\c"), "host.example:8443");
    EXPECT_EQ(TLiveUpdate::URLToDomain("host\\share/x"), "host");

    // Progress reaches the total and a cancel stops the download.
    offer("/p/big.bin", std::string(50000, 'p'));
    qint64 last = 0;
    engine.OnFileProgress = [&](const QString&, qint64 pos, qint64) { last = pos; };
    EXPECT_TRUE(engine.URLGetFile(server->url("/p/big.bin"), install.path(), false));
    EXPECT_EQ(last, 50000);
    engine.OnProgressCancel = [&](bool& cancel) { cancel = last >= 8192; };
    ASSERT_TRUE(QFile::remove(install.filePath("big.bin")));
    EXPECT_FALSE(engine.URLGetFile(server->url("/p/big.bin"), install.path(), false));
    EXPECT_TRUE(engine.Cancelled);
    EXPECT_TRUE(engine.saw(964));
    EXPECT_FALSE(QFile::exists(install.filePath("big.bin")));
    engine.StopConnection();
}

// A server that takes the connection and never sends a byte: with the time-outs left at 0 the
// check and the run each end after the bound that stands for 0, as failed downloads with their
// status; nothing is placed and nothing is left.
TEST_F(UpdaterEngine, ACheckAndARunAgainstAServerThatSendsNothingEndWithinTheBound)
{
    ASSERT_EQ(engine.timeout, 0);
    ASSERT_EQ(engine.receivetimeout, 0);
    EXPECT_EQ(TLiveUpdate::DefaultTimeoutMs, 30000);
    const DefaultTimeout bound(500);
    SilentListener silent;
    QElapsedTimer took;
    took.start();
    engine.URL = QStringLiteral("https://%1/upd/Control.INF").arg(silent.host());
    EXPECT_FALSE(engine.NewVersionAvailable(false));
    EXPECT_TRUE(engine.saw(917, engine.URL));
    EXPECT_TRUE(engine.saw(925));
    EXPECT_GE(silent.accepted(), 1);

    // The run: the control file comes, the server of its file sends nothing.
    const QString installed = install.filePath("Moravel.dat");
    ASSERT_TRUE(writeFile(installed, "old contents"));
    const QString fileUrl = QStringLiteral("https://%1/upd/Moravel.dat").arg(silent.host());
    offer("/upd/Control.INF", ("[update]\nnewversion=1.0.0.1\nnewsize=99\nlocalversion=" + installed + "\n[files]\ncount=1\n[file1]\nurl="
                               + fileUrl + "\ntargetdir=" + install.path() + "\n").toStdString()
                                  + contentKeys("new contents"));
    engine.URL = server->url("/upd/Control.INF");
    engine.statuses.clear();
    engine.DoUpdate(false);
    EXPECT_TRUE(engine.saw(915, fileUrl));
    EXPECT_TRUE(engine.saw(917, fileUrl));
    EXPECT_EQ(readFile(installed), "old contents");
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(',').toStdString();
    // Bounded by the stand-in, far below the minutes a transfer without time-out waits.
    EXPECT_LT(took.elapsed(), 60000);
}

namespace {
// The fixed part of every transfer's total bound, small for one test.
struct TransferBound {
    explicit TransferBound(int ms) { TLiveUpdate::setTransferBoundForTesting(ms); }
    ~TransferBound() { TLiveUpdate::setTransferBoundForTesting(0); }
};

bool sawReason(const RecordingEngine& engine, const QString& part)
{
    for (const auto& [m, p] : engine.statuses)
        if (m == 976 && p.contains(part))
            return true;
    return false;
}
}

// A server that sends a byte now and then, never silent long enough to count as stalled: the
// control file and a file each end at their total bound (for the file, its signed size at the
// slowest rate counted on, beyond the fixed part), as failed downloads with the reason said;
// nothing is placed and no partial file is left.
TEST_F(UpdaterEngine, ADrippingTransferEndsAtItsTotalBound)
{
    EXPECT_EQ(TLiveUpdate::TransferBoundMs, 300000);
    const TransferBound bound(1000);
    const std::string controlText = "[update]\nunconditional=1\n" + std::string(4000, ';') + "\n";
    offer("/upd/Control.INF", controlText, LoopbackHttps::Mode::Drip); // 80 s a whole
    EXPECT_FALSE(engine.NewVersionAvailable(false));
    EXPECT_TRUE(sawReason(engine, "dauerte länger als 1 s")) << "the reason is said";
    EXPECT_TRUE(engine.saw(925));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(',').toStdString();
    EXPECT_FALSE(QFileInfo::exists(engine.WinTempDir() + "Control.INF"));

    // The run: the control file comes at once, its file drips (2,048 bytes: 40 s a whole, 1.25 s
    // allowed).
    const QString installed = install.filePath("Moravel.dat");
    ASSERT_TRUE(writeFile(installed, "old contents"));
    const std::string contents(2048, 'n');
    offer("/upd/Moravel.dat", contents, LoopbackHttps::Mode::Drip);
    offer("/upd/Control.INF", "[update]\nunconditional=1\n[files]\ncount=1\n[file1]\nurl=" + server->url("/upd/Moravel.dat").toStdString()
                                  + "\ntargetdir=" + install.path().toStdString() + "\n" + contentKeys(contents));
    bool success = false;
    engine.OnSuccess = [&] { success = true; };
    engine.statuses.clear();
    engine.DoUpdate(false);
    EXPECT_TRUE(engine.saw(915, server->url("/upd/Moravel.dat")));
    EXPECT_TRUE(sawReason(engine, "dauerte länger als 2 s")) << "the reason is said";
    EXPECT_TRUE(engine.saw(946));
    EXPECT_FALSE(success);
    EXPECT_EQ(readFile(installed), "old contents");
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(',').toStdString();
}

TEST_F(UpdaterEngine, FileCopyUpdate)
{
    QTemporaryDir source;
    ASSERT_TRUE(writeFile(source.filePath("tool.bin"), "new tool"));
    ASSERT_TRUE(writeFile(source.filePath("tool.bin.sig"), QByteArray::fromStdString(keys->sign("new tool"))));
    engine.UpdateType = fileUpdate;
    ASSERT_EQ(engine.StartConnection(), 0);
    EXPECT_TRUE(engine.URLGetFile(source.filePath("tool.bin"), install.path(), false));
    EXPECT_EQ(readFile(install.filePath("tool.bin")), "new tool");
    EXPECT_FALSE(engine.URLGetFile(source.filePath("missing.bin"), install.path(), false));
    EXPECT_TRUE(engine.saw(913));
    EXPECT_FALSE(engine.URLGetFile(install.filePath("tool.bin"), install.filePath("tool.bin"), false));
    EXPECT_TRUE(engine.saw(912));
    engine.StopConnection();
}

TEST_F(UpdaterEngine, WholeRunReplacesTheInstalledFile)
{
    const QString installed = install.filePath("Moravel.dat");
    ASSERT_TRUE(writeFile(installed, "old contents"));
    ASSERT_TRUE(QFile::setPermissions(installed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup));
    const QString other = install.filePath("other.dat");
    ASSERT_TRUE(writeFile(other, "other old"));
    offer("/upd/Moravel.dat", "new contents");
    server->put("/upd/other.dat", "forged");
    server->put("/upd/other.dat.sig", keys->sign("genuine"));
    const QString dir = install.path();
    offer("/upd/Control.INF",
          ("[update]\nnewversion=1.0.0.1\nnewsize=99\nlocalversion=" + installed + "\n"
           "[application]\nappupdate=1\nappname={APP}\\Moravel\nappcomps=Moravel\n"
           "[files]\ncount=2\n"
           "[file1]\nurl=" + server->url("/upd/Moravel.dat") + "\ntargetdir=" + dir + "\n"
           + QString::fromStdString(contentKeys("new contents")) +
           "[file2]\nurl=" + server->url("/upd/other.dat") + "\ntargetdir=" + dir + "\n"
           + QString::fromStdString(contentKeys("other new"))).toStdString());
    bool success = false;
    engine.OnSuccess = [&] { success = true; };
    engine.DoUpdate(false);
    EXPECT_EQ(engine.codes[963], std::make_pair(0, 0)); // the run's start, with the engine's version
    EXPECT_EQ(readFile(installed), "new contents");
    EXPECT_EQ(QFileInfo(installed).permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeOther),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup);
    EXPECT_EQ(readFile(other), "other old"); // never placed: its signature does not match
    EXPECT_TRUE(engine.saw(946));
    EXPECT_FALSE(success);
    EXPECT_FALSE(engine.AppCompsIncluded()); // "Moravel" is not "Moravel.dat"
    EXPECT_FALSE(engine.AppNeedsRestart());
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(',').toStdString();

    // Both genuine now: the run succeeds.
    offer("/upd/other.dat", "other new");
    engine.statuses.clear();
    engine.DoUpdate(false);
    EXPECT_EQ(readFile(other), "other new");
    EXPECT_TRUE(success);
}

TEST_F(UpdaterEngine, ComponentsStayForTheRestartHelper)
{
    const QString installed = install.filePath("Moravel");
    ASSERT_TRUE(writeFile(installed, "old program"));
    offer("/upd/Moravel", "\x7f" "ELF new program");
    offer("/upd/Control.INF",
          ("[update]\nunconditional=1\n[application]\nappupdate=1\nappname={APP}\\Moravel\nappcomps={APP}\\MORAVEL lib.so\n"
           "[files]\ncount=1\n[file1]\nurl=" + server->url("/upd/Moravel") + "\ntargetdir=" + install.path() + "\n").toStdString()
          + contentKeys("\x7f" "ELF new program"));
    engine.DoUpdate(false);
    EXPECT_TRUE(engine.AppCompsIncluded());
    EXPECT_TRUE(engine.AppNeedsRestart());
    EXPECT_EQ(readFile(installed), "old program");
    EXPECT_TRUE(engine.saw(962, "Moravel"));
    ASSERT_EQ(leftovers().size(), 1);
    EXPECT_TRUE(leftovers().first().endsWith("/Moravel"));
    EXPECT_EQ(engine.AppParam(), " ");
}

// Any file the publisher ever signed carries a valid signature; the signed control file's size
// and hash say which bytes belong to this name. A download that differs is refused like one
// with a bad signature, and nothing is placed.
TEST_F(UpdaterEngine, ASubstitutedSignedFileIsRefusedAndNothingIsPlaced)
{
    const QString installed = install.filePath("data.dat");
    const std::string genuine = "the genuine data file";
    const std::string script = "#!/bin/sh\necho another signed file\n";
    std::string longerSize = contentKeys(genuine);
    longerSize.replace(longerSize.find('='), 1, "=1"); // "bytes=1<n>": a size that differs
    unsigned char d512[crypto_hash_sha512_BYTES];
    crypto_hash_sha512(d512, reinterpret_cast<const unsigned char*>(genuine.data()), genuine.size());
    const std::string sha512Keys = "bytes=" + std::to_string(genuine.size()) + "\nsha512="
        + QByteArray(reinterpret_cast<const char*>(d512), sizeof d512).toHex().toUpper().toStdString() + "\n";
    std::string hashOnly = contentKeys(genuine);
    hashOnly.erase(0, hashOnly.find('\n') + 1); // without its "bytes=" line
    // `fetched`: a control file with a section that binds its download to no size and hash is
    // refused as a whole (927) before any file is asked for, so a host that streams without end
    // cannot fill the disk with it.
    struct Row { const char* name; std::string served; std::string keys; bool placed; bool fetched; };
    const Row rows[] = {
        {"another signed file at this address", script, contentKeys(genuine), false, true},
        {"the genuine file with a size that differs", genuine, longerSize, false, true},
        {"a file section without size and hash", genuine, "", false, false},
        {"a file section with a size only", genuine, "bytes=" + std::to_string(genuine.size()) + "\n", false, false},
        {"a file section with a hash only", genuine, hashOnly, false, false},
        {"the genuine file, SHA-256", genuine, contentKeys(genuine), true, true},
        {"the genuine file, SHA-512 in upper case", genuine, sha512Keys, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const int askedBefore = server->requests("/upd/data.dat");
        ASSERT_TRUE(writeFile(installed, "installed"));
        offer("/upd/data.dat", r.served);
        offer("/upd/Control.INF", "[update]\nunconditional=1\n[files]\ncount=1\n[file1]\nurl=" + server->url("/upd/data.dat").toStdString()
                                      + "\ntargetdir=" + install.path().toStdString() + "\n" + r.keys);
        bool success = false;
        engine.OnSuccess = [&] { success = true; };
        engine.statuses.clear();
        engine.DoUpdate(false);
        EXPECT_EQ(readFile(installed), r.placed ? QByteArray::fromStdString(genuine) : QByteArray("installed"));
        EXPECT_EQ(success, r.placed);
        EXPECT_EQ(engine.saw(946), !r.placed && r.fetched);
        EXPECT_EQ(engine.saw(927), !r.fetched);
        EXPECT_EQ(server->requests("/upd/data.dat") > askedBefore, r.fetched);
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(',').toStdString();
    }
}

// An older release, validly signed, served again as the newest: refused before anything runs.
TEST_F(UpdaterEngine, AReplayedOlderReleaseIsRefused)
{
    const QString app = install.filePath("Moravel");
    ASSERT_TRUE(QFile::copy(binaryWithVersion(), app)); // carries this build's version
    const QString own = ReleaseVersion::buildFileVersion();
    const TFileVersion ownVersion = ParseVersionText(own);
    const QString older = VersionToText({ownVersion.high - 1, ownVersion.low});
    const QString newer = VersionToText({ownVersion.high, ownVersion.low + 1});
    offer("/upd/data.dat", "old release data");
    struct Row { QString updateVersion; QString fileVersion; bool refused; };
    const Row rows[] = {
        {"newversion=" + older + "\n", QString(), true},
        {QString(), "newversion=" + older + "\n", true}, // the key the client's check reads
        {"newversion=" + own + "\n", QString(), false},
        {"newversion=" + newer + "\n", "newversion=" + older + "\n", false},
        {QString(), QString(), false}, // no version named: the other checks decide
    };
    for (const Row& r : rows) {
        SCOPED_TRACE((r.updateVersion + r.fileVersion).toStdString());
        const QString text = "[update]\nunconditional=1\nlocalversion={APP}\\Moravel\n" + r.updateVersion
            + "[files]\ncount=1\n[file1]\nurl=" + server->url("/upd/data.dat") + "\ntargetdir=" + install.path() + "\n"
            + r.fileVersion + QString::fromStdString(contentKeys("old release data"));
        offer("/upd/Control.INF", text.toStdString());
        engine.statuses.clear();
        EXPECT_EQ(engine.NewVersionAvailable(false), !r.refused);
        EXPECT_EQ(engine.saw(927), r.refused);
        QFile::remove(install.filePath("data.dat"));
        engine.DoUpdate(false);
        EXPECT_EQ(QFileInfo::exists(install.filePath("data.dat")), !r.refused);
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(',').toStdString();
    }
}

// A host that streams without end is cut off once the file passes the size the signed control
// file names: the temp folder does not fill up, and the run fails as for a file that differs.
TEST_F(UpdaterEngine, AFileThatNeverEndsIsStoppedAtItsSize)
{
    const QString installed = install.filePath("data.dat");
    ASSERT_TRUE(writeFile(installed, "installed"));
    const std::string genuine(100000, 'g');
    offer("/upd/data.dat", genuine, LoopbackHttps::Mode::Endless);
    offer("/upd/Control.INF", "[update]\nunconditional=1\n[files]\ncount=1\n[file1]\nurl=" + server->url("/upd/data.dat").toStdString()
                                  + "\ntargetdir=" + install.path().toStdString() + "\n" + contentKeys(genuine));
    bool success = false;
    engine.OnSuccess = [&] { success = true; };
    engine.DoUpdate(false);
    EXPECT_FALSE(success);
    EXPECT_TRUE(engine.saw(946));
    EXPECT_EQ(readFile(installed), QByteArray("installed"));
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(',').toStdString();
    // What the host sent beyond the size is what lay in the connection's buffers when it closed.
    EXPECT_LT(server->endlessBytesSent(), std::size_t(32) << 20);
}

// The control file and its what's-new and licence texts name no size; they are a few KB, so a
// host that streams one of them without end is cut off at 1 MB: the partial file goes, the run
// ends with its status and a line in the log, and nothing is shown or placed.
TEST_F(UpdaterEngine, AnEndlessControlFileOrTextIsStoppedAtOneMegabyte)
{
    struct TextEngine : RecordingEngine {
        int dialogs = 0;
        int WhatsNewDialog(const QByteArray&) override { return ++dialogs, 0; }
        int EULADialog(const QByteArray&) override { return ++dialogs, 0; }
    };
    const QString log = install.filePath("update.log");
    const QString placed = install.filePath("data.dat");
    offer("/upd/data.dat", "new data");
    offer("/upd/endless.txt", std::string(4096, 't'), LoopbackHttps::Mode::Endless);
    const std::string endless = server->url("/upd/endless.txt").toStdString();
    const std::string files = "[files]\ncount=1\n[file1]\nurl=" + server->url("/upd/data.dat").toStdString() + "\ntargetdir="
        + install.path().toStdString() + "\n" + contentKeys("new data");
    struct Row { const char* name; std::string control; LoopbackHttps::Mode mode; int status; QString parameter; };
    const Row rows[] = {
        {"the control file", "[update]\nunconditional=1\n" + files, LoopbackHttps::Mode::Endless, 925, QString()},
        {"its what's-new text", "[update]\nunconditional=1\n[whatsnew]\nfile=" + endless + "\n" + files, LoopbackHttps::Mode::Normal, 946,
         QString::fromStdString(endless)},
        {"its licence text", "[update]\nunconditional=1\n[eula]\nfile=" + endless + "\n" + files, LoopbackHttps::Mode::Normal, 946,
         QString::fromStdString(endless)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QFile::remove(log);
        offer("/upd/Control.INF", r.control, r.mode);
        TextEngine e;
        e.URL = engine.URL;
        e.UpdateUpdate = wuuSilent;
        e.LogFileName = log;
        bool success = false;
        e.OnSuccess = [&] { success = true; };
        const std::size_t before = server->endlessBytesSent();
        e.DoUpdate(false);
        EXPECT_FALSE(success);
        EXPECT_EQ(e.dialogs, 0);
        EXPECT_TRUE(e.saw(r.status, r.parameter));
        EXPECT_FALSE(QFileInfo::exists(placed));
        EXPECT_TRUE(readFile(log).contains("stopped: more than 1048576 bytes")) << readFile(log).toStdString();
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(',').toStdString();
        // What the host sent beyond the cap is what lay in the connection's buffers when it closed.
        EXPECT_LT(server->endlessBytesSent() - before, std::size_t(32) << 20);
    }
}

// A cabinet that cannot be extracted at all fails the run with its status and a line in the log.
TEST_F(UpdaterEngine, ACabinetRefusedAsAWholeFailsTheRun)
{
    const QString log = install.filePath("update.log");
    engine.LogFileName = log;
    engine.ExtractCAB = true;
    const std::string notACabinet = "MSCF but nothing a cabinet holds";
    offer("/upd/data.cab", notACabinet);
    offer("/upd/Control.INF", "[update]\nunconditional=1\n[files]\ncount=1\n[file1]\nurl=" + server->url("/upd/data.cab").toStdString()
                                  + "\ntargetdir=" + install.path().toStdString() + "\ncompressed=1\n" + contentKeys(notACabinet));
    bool success = false;
    engine.OnSuccess = [&] { success = true; };
    engine.DoUpdate(false);
    EXPECT_FALSE(success);
    EXPECT_TRUE(engine.saw(947));
    EXPECT_TRUE(readFile(log).contains("data.cab")) << readFile(log).toStdString();
}
