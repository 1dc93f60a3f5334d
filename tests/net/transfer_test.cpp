/*
 * Tests Transfer::Session over HTTPS against LoopbackHttps, which serves bodies put into it with a
 * length, without one, or cut short. The fixture creates a TestCa, starts the server with it and
 * installs settings whose TLS CAFile names that CA, so sessions trust the server until a test
 * installs empty settings. The get helper passes a response handler that records the response and
 * accepts only a status below 300, and a sink that appends to a string. Tests cover the response
 * coming before the body, failures, cancelling, reading a local file in blocks, stalls and giving
 * up, and the German sentence for each libcurl failure.
 */
#include "support/ClosedPort.h"
#include "support/LoopbackHttps.h"
#include "support/SilentListener.h"

#include "platform/core/InstallSettings.h"
#include "platform/net/CurlReason.h"
#include "platform/net/Transfer.h"

#include <QTemporaryDir>
#include <curl/curl.h>
#include <gtest/gtest.h>

class NetTransfer : public ::testing::Test {
protected:
    // Settings are installed for every test, because some tests replace them with empty ones to
    // make the server untrusted.
    void SetUp() override
    {
        ASSERT_TRUE(ca.isValid());
        ASSERT_TRUE(server.isRunning());
        IniFile ini;
        ini.setValue(QStringLiteral("TLS"), QStringLiteral("CAFile"), ca.caFile());
        InstallSettings::setForTesting(ini);
    }
    // Refusing any status of 300 or more is what makes a 404 end as stopped, with the error page
    // never reaching body.
    Transfer::Result get(const QString& url, std::string* body, Transfer::Response* seen = nullptr)
    {
        Transfer::Session s(Transfer::Options{});
        return s.get(url, [&](const Transfer::Response& r) { if (seen) *seen = r; return r.status < 300; },
                     [&](const char* d, qsizetype n) { body->append(d, size_t(n)); return true; });
    }
    // ca is declared before server because members are built in declaration order and the server
    // is built from the CA.
    TestCa ca;
    LoopbackHttps server{ca};
};

TEST_F(NetTransfer, StatusAndLengthComeBeforeTheBody)
{
    server.put("/a", std::string(10000, 'a'));
    std::string body;
    Transfer::Response seen;
    auto r = get(server.url("/a"), &body, &seen);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(seen.status, 200);
    EXPECT_EQ(seen.announcedLength, 10000);
    EXPECT_EQ(body.size(), 10000u);

    body.clear();
    r = get(server.url("/missing"), &body, &seen);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(seen.status, 404);
    EXPECT_TRUE(body.empty()); // the error page never reaches the handler

    // NoLength serves the body without a length, so announcedLength is -1 and the body still
    // arrives in full.
    server.put("/chunked", std::string(9000, 'c'), LoopbackHttps::Mode::NoLength);
    body.clear();
    r = get(server.url("/chunked"), &body, &seen);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(seen.announcedLength, -1);
    EXPECT_EQ(body.size(), 9000u);
}

TEST_F(NetTransfer, FailuresAreReported)
{
    // ShortBody sends fewer bytes than it announces; the transfer fails, and received stays below
    // the 20,000 announced.
    server.put("/short", std::string(20000, 's'), LoopbackHttps::Mode::ShortBody);
    std::string body;
    auto r = get(server.url("/short"), &body);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
    EXPECT_LT(r.received, 20000);

    r = get(QStringLiteral("https://127.0.0.1:1/x"), &body);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.stopped);
    // Nothing was answered, so the status stays 0 and the failure is not counted as stopped.
    EXPECT_EQ(r.response.status, 0);

    // Without the test CA the server is not trusted.
    InstallSettings::setForTesting(IniFile());
    server.put("/a", "x");
    r = get(server.url("/a"), &body);
    EXPECT_FALSE(r.ok);
}

TEST_F(NetTransfer, CancelAndFiles)
{
    server.put("/big", std::string(300000, 'b'));
    Transfer::Session s(Transfer::Options{});
    qint64 seen = 0;
    // The sink returns false once 50,000 bytes or more have arrived, which stops the transfer long
    // before all 300,000.
    const auto r = s.get(server.url("/big"), Transfer::ResponseHandler(), [&](const char*, qsizetype n) { seen += n; return seen < 50000; });
    EXPECT_TRUE(r.stopped);
    EXPECT_LT(seen, 300000);

    QTemporaryDir dir;
    QFile f(dir.filePath("f"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(70000, 'f'));
    f.close();
    int blocks = 0;
    qint64 size = 0;
    // 70,000 bytes read in blocks of 32,768 give 32,768 + 32,768 + 4,464, so three blocks; the
    // response handler gets the file size as announcedLength.
    const auto fr = Transfer::readFile(f.fileName(), 32768, [&](const Transfer::Response& resp) { size = resp.announcedLength; return true; },
                                       [&](const char*, qsizetype) { ++blocks; return true; });
    EXPECT_TRUE(fr.ok);
    EXPECT_EQ(size, 70000);
    EXPECT_EQ(blocks, 3);
    // A file that does not exist fails even with empty handlers.
    EXPECT_FALSE(Transfer::readFile(dir.filePath("none"), 10, {}, {}).ok);
}

// A server that takes the connection and sends nothing: the transfer ends after the time it
// may stand still, as timed out with a German reason, or at once when the caller gives it up.
TEST_F(NetTransfer, ATransferThatStandsStillEndsAfterItsBoundOrWhenGivenUp)
{
    SilentListener silent;
    const QString url = QStringLiteral("https://%1/x").arg(silent.host());
    Transfer::Options o;
    // With a 300 ms bound the transfer ends as stalled with libcurl's timeout code, and the
    // expected sentence names 1 s.
    o.receiveTimeoutMs = 300;
    Transfer::Session stalls(o);
    Transfer::Result r = stalls.get(url, {}, {});
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.stalled);
    EXPECT_EQ(r.curlCode, int(CURLE_OPERATION_TIMEDOUT));
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("Vom Server kam 1 s lang nichts"))) << r.error.toStdString();

    int asked = 0;
    // A receive bound of 0 leaves keepGoing as the only end: it answers false on its fifth call,
    // the transfer ends as aborted by callback and is neither stopped nor stalled, and the count
    // of exactly 5 shows it is not asked again.
    o.receiveTimeoutMs = 0;
    o.keepGoing = [&] { return ++asked < 5; };
    Transfer::Session givenUp(o);
    r = givenUp.get(url, {}, {});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.stopped);
    EXPECT_FALSE(r.stalled);
    EXPECT_EQ(r.curlCode, int(CURLE_ABORTED_BY_CALLBACK));
    EXPECT_EQ(asked, 5);
}

// libcurl's failures as the user reads them: one German sentence for each kind (Result::reason),
// libcurl's own text after it in the log only (Result::logText).
TEST_F(NetTransfer, EachKindOfTransferFailureHasItsGermanSentence)
{
    // Two TLS codes share one sentence, a receive error and an empty reply share another, and a
    // redirect loop falls to the general sentence.
    const struct {
        CURLcode code;
        const char* sentence;
    } faelle[] = {
        {CURLE_COULDNT_RESOLVE_HOST, "Der Servername wurde nicht gefunden"},
        {CURLE_COULDNT_CONNECT, "Die Verbindung wurde vom Server abgelehnt"},
        {CURLE_OPERATION_TIMEDOUT, "Der Server hat nicht rechtzeitig geantwortet"},
        {CURLE_PEER_FAILED_VERIFICATION, "Das Zertifikat des Servers ist nicht vertrauenswürdig"},
        {CURLE_SSL_CONNECT_ERROR, "Das Zertifikat des Servers ist nicht vertrauenswürdig"},
        {CURLE_USE_SSL_FAILED, "Der Server bietet keine verschlüsselte Verbindung an"},
        {CURLE_LOGIN_DENIED, "Der Server hat die Anmeldung abgelehnt"},
        {CURLE_REMOTE_ACCESS_DENIED, "Der Server hat den Zugriff auf den Ordner verweigert"},
        {CURLE_UPLOAD_FAILED, "Der Server hat die Datei nicht angenommen"},
        {CURLE_REMOTE_DISK_FULL, "Der Speicher des Servers ist voll"},
        {CURLE_RECV_ERROR, "Die Verbindung zum Server wurde unterbrochen"},
        {CURLE_GOT_NOTHING, "Die Verbindung zum Server wurde unterbrochen"},
        {CURLE_WEIRD_SERVER_REPLY, "Der Server hat nicht wie erwartet geantwortet"},
        {CURLE_TOO_MANY_REDIRECTS, "Die Übertragung ist fehlgeschlagen"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(CurlReason::sentence(f.code), QString::fromUtf8(f.sentence)) << f.code;

    // Real failures: a server that is down, a certificate nobody trusts, a TLS handshake that
    // stalls past the connection's time limit.
    const struct {
        const char* name;
        QString url;
        bool trusted;
        const char* sentence;
    } echte[] = {
        {"server down", QStringLiteral("https://127.0.0.1:%1/x").arg(closedLoopbackPort()), true, "Die Verbindung wurde vom Server abgelehnt"},
        {"certificate refused", server.url(QStringLiteral("/x")), false, "Das Zertifikat des Servers ist nicht vertrauenswürdig"},
    };
    for (const auto& f : echte) {
        SCOPED_TRACE(f.name);
        // The untrusted case installs empty settings, so the CA file is gone for this request and
        // for the timeout case after the loop.
        if (!f.trusted)
            InstallSettings::setForTesting(IniFile());
        std::string body;
        const Transfer::Result r = get(f.url, &body);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.reason, QString::fromUtf8(f.sentence));
        EXPECT_FALSE(r.error.isEmpty());
        // logText is the sentence followed by libcurl's text in brackets.
        EXPECT_EQ(r.logText(), r.reason + " (" + r.error + ")");
    }
    SilentListener silent;
    Transfer::Options o;
    // The silent listener accepts the connection but never answers the TLS handshake, so the 300
    // ms connect bound ends it with the timeout sentence.
    o.connectTimeoutMs = 300;
    Transfer::Session handshake(o);
    const Transfer::Result r = handshake.get(QStringLiteral("https://%1/x").arg(silent.host()), {}, {});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.reason, "Der Server hat nicht rechtzeitig geantwortet") << r.logText().toStdString();
    EXPECT_TRUE(r.logText().startsWith(r.reason + " (")) << r.logText().toStdString();
}
