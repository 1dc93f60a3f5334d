/*
 * Checks FTP downloads, size queries and uploads made through Transfer::Session against loopback
 * FTP servers: a plain one, and a TLS one whose certificate comes from the shared test CA. Each
 * test builds its session options with ftpOptions, stores a known payload on the server, then
 * checks the bytes that come back, status 550 for a missing file, refusal of a wrong password, and
 * refusal when TLS is demanded but absent or the certificate is untrusted. The TLS tests first
 * install empty settings and then trust the shared CA; installing empty settings again makes the
 * same server untrusted. The last test records accounts, /run and the system FTP service before
 * starting servers and compares them after the servers are gone.
 */
#include "support/LoopbackFtp.h"
#include "support/TestTls.h"

#include "platform/core/InstallSettings.h"
#include "platform/net/Transfer.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Copies the server's own credentials. requireTls decides whether the session insists on TLS. The
// 5 s connect and 10 s receive bounds make a stuck server fail the test instead of hanging it.
Transfer::Options ftpOptions(const LoopbackFtp& server, bool requireTls)
{
    Transfer::Options o;
    o.user = server.user();
    o.password = server.password();
    o.ftpRequireTls = requireTls;
    o.connectTimeoutMs = 5000;
    o.receiveTimeoutMs = 10000;
    return o;
}

// The empty ResponseHandler means no status check comes before the body, and the sink always
// returns true, so only the server or libcurl can end the download early; each block is appended
// to body.
Transfer::Result fetch(Transfer::Session& s, const QString& url, QByteArray* body)
{
    return s.get(url, Transfer::ResponseHandler(), [&](const char* d, qsizetype n) { body->append(d, n); return true; });
}

// Each byte is (i * 131) >> 3 cut to a char, so the content changes along the buffer and a shifted
// or truncated copy does not compare equal; for example i = 1 gives 16, i = 2 gives 32 and i = 8
// gives 131.
QByteArray payload(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 131) >> 3);
    return data;
}

}

TEST(NetFtp, PlainServerServesOnlyWhenTlsIsNotAsked)
{
    QString why;
    const auto server = LoopbackFtp::startPlain(&why);
    MORAVEL_SKIP_WITHOUT(server, why);
    const QByteArray data = payload(300000);
    ASSERT_TRUE(server->put("d/file.bin", data));

    Transfer::Session plain(ftpOptions(*server, false));
    // The size query must report the stored length before any download has been made on this
    // session.
    EXPECT_EQ(plain.ftpFileSize(server->url("d/file.bin")), std::optional<qint64>(data.size()));
    QByteArray body;
    auto r = fetch(plain, server->url("d/file.bin"), &body);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(body, data);

    body.clear();
    // A file that does not exist ends the download with the FTP reply code 550, and the size query
    // then yields no value at all.
    r = fetch(plain, server->url("d/none.bin"), &body);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.response.status, 550);
    EXPECT_FALSE(plain.ftpFileSize(server->url("d/none.bin")).has_value());

    // A wrong password is refused.
    Transfer::Options wrong = ftpOptions(*server, false);
    // Appending one character keeps the user name right and makes only the password wrong.
    wrong.password += 'x';
    Transfer::Session denied(wrong);
    body.clear();
    r = fetch(denied, server->url("d/file.bin"), &body);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_TRUE(body.isEmpty());

    // Our transfers ask for TLS; a server without it gets neither the login nor a byte from us.
    Transfer::Session tls(ftpOptions(*server, true));
    body.clear();
    r = fetch(tls, server->url("d/file.bin"), &body);
    EXPECT_FALSE(r.ok);
    // An empty body shows that the refusal came before any file data was read.
    EXPECT_TRUE(body.isEmpty());
}

TEST(NetFtp, TlsServerWithTheTestCa)
{
    QString why;
    LoopbackFtp* server = LoopbackFtp::sharedTls(&why);
    MORAVEL_SKIP_WITHOUT(server, why);
    InstallSettings::setForTesting(IniFile());
    TestTls::trustSharedCa();
    // 1 << 20 is 1,048,576 bytes, so the TLS download spans many blocks.
    const QByteArray data = payload(1 << 20);
    ASSERT_TRUE(server->put("pub/file.bin", data));

    Transfer::Session s(ftpOptions(*server, true));
    EXPECT_EQ(s.ftpFileSize(server->url("pub/file.bin")), std::optional<qint64>(data.size()));
    QByteArray body;
    auto r = fetch(s, server->url("pub/file.bin"), &body);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(body, data);

    body.clear();
    r = fetch(s, server->url("pub/none.bin"), &body);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.response.status, 550);

    Transfer::Options wrong = ftpOptions(*server, true);
    wrong.password += 'x';
    Transfer::Session denied(wrong);
    body.clear();
    r = fetch(denied, server->url("pub/file.bin"), &body);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(body.isEmpty());

    // A server certificate that the installation does not trust ends the transfer.
    InstallSettings::setForTesting(IniFile());
    // A new session is needed, because it reads the now empty settings that no longer hold the
    // test CA.
    Transfer::Session untrusted(ftpOptions(*server, true));
    body.clear();
    r = fetch(untrusted, server->url("pub/file.bin"), &body);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(body.isEmpty());
}

TEST(NetFtp, UploadCreatesTheFolderAndReportsProgress)
{
    QString why;
    LoopbackFtp* server = LoopbackFtp::sharedTls(&why);
    MORAVEL_SKIP_WITHOUT(server, why);
    InstallSettings::setForTesting(IniFile());
    TestTls::trustSharedCa();
    QTemporaryDir dir;
    // The local file name holds a space; the URLs below carry it as %20, and the server must store
    // it with a real space.
    const QString file = dir.filePath("up load.bin");
    const QByteArray data = payload(700000);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();

    Transfer::Session s(ftpOptions(*server, true));
    // The same store from the file and from its bytes in memory.
    using Store = std::function<Transfer::Result(const QString& url, bool createFolders, const Transfer::ProgressHandler& onProgress)>;
    // Both sources run the very same checks, so the upload from a file and the upload from memory
    // must behave alike.
    const std::vector<std::pair<QString, Store>> sources = {
        {"file", [&](const QString& url, bool c, const Transfer::ProgressHandler& p) { return s.ftpUpload(url, file, c, p); }},
        {"memory", [&](const QString& url, bool c, const Transfer::ProgressHandler& p) { return s.ftpUpload(url, data, c, p); }},
    };
    for (const auto& [source, store] : sources) {
        SCOPED_TRACE(source.toStdString());
        std::vector<qint64> seen;
        // Every progress call must report the payload size as its total; the sent counts are kept
        // to check their order afterwards.
        auto r = store(server->url("new/" + source + "/up%20load.bin"), true, [&](qint64 sent, qint64 total) {
            EXPECT_EQ(total, data.size());
            seen.push_back(sent);
            return true;
        });
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(server->read("new/" + source + "/up load.bin"), data);
        // At least one progress call must come, the last one must report every byte as sent, and
        // the counts must never go down.
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), data.size());
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));

        // Without leave to create folders a missing one is an error, and nothing was stored.
        r = store(server->url("missing/up%20load.bin"), false, Transfer::ProgressHandler());
        EXPECT_FALSE(r.ok);
        // Checking that the folder is absent shows the refused store created nothing on the
        // server.
        EXPECT_FALSE(server->exists("missing"));

        // A handler that says stop cancels the transfer.
        r = store(server->url("new/stopped.bin"), true, [](qint64, qint64) { return false; });
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(r.stopped);
    }
}

namespace {
QString runText(const QString& program, const QStringList& args)
{
    // The output is followed by the exit code, so a change in either shows up in the comparison; a
    // run still going after 10 s yields a fixed marker instead.
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000))
        return QStringLiteral("(did not finish)");
    return QString::fromLocal8Bit(p.readAllStandardOutput()) + QString::number(p.exitCode());
}

// What a test run must leave as it found it: the accounts, the files under /run, and the state
// of the system's own FTP service (its start links and whether it runs).
QStringList machineState()
{
    QStringList s;
    s << runText(QStringLiteral("getent"), {QStringLiteral("passwd")});
    // The walk of /run takes hidden and system entries and descends into subfolders; sorting
    // afterwards keeps the directory's own order out of the comparison.
    QDirIterator it(QStringLiteral("/run"), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    QStringList run;
    while (it.hasNext())
        run << it.next();
    run.sort();
    s << run.join('\n');
    for (const char* d : {"/etc/rc2.d", "/etc/rc3.d", "/etc/rc5.d", "/etc/systemd/system/multi-user.target.wants"}) {
        // Only names containing vsftpd are listed, so only the FTP service's start links count.
        const QStringList links = QDir(QString::fromLatin1(d)).entryList({QStringLiteral("*vsftpd*")}, QDir::AllEntries | QDir::System);
        s << QString::fromLatin1(d) + ':' + links.join(',');
    }
    // systemctl is asked only where /run/systemd/system exists.
    if (QFileInfo::exists(QStringLiteral("/run/systemd/system")))
        s << runText(QStringLiteral("systemctl"), {QStringLiteral("is-active"), QStringLiteral("vsftpd")});
    return s;
}
}

TEST(NetFtp, TheServersLeaveTheMachineAsTheyFoundIt)
{
    const QStringList before = machineState();
    {
        QString why;
        auto tls = LoopbackFtp::startTls(&why);
        MORAVEL_SKIP_WITHOUT(tls, why);
        // A second server with the DiskFull fault is started as well, so its start and teardown
        // fall inside the comparison too.
        auto full = LoopbackFtp::startTls(&why, LoopbackFtp::Fault::DiskFull, 1000);
        MORAVEL_SKIP_WITHOUT(full, why);
        InstallSettings::setForTesting(IniFile());
        TestTls::trustSharedCa();
        ASSERT_TRUE(tls->put("pub/a.bin", "abc"));
        Transfer::Session s(ftpOptions(*tls, true));
        QByteArray body;
        EXPECT_TRUE(fetch(s, tls->url("pub/a.bin"), &body).ok);
        EXPECT_EQ(body, "abc");
    }
    EXPECT_EQ(machineState(), before);
}
