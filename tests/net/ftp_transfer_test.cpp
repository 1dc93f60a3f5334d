#include "support/LoopbackFtp.h"
#include "support/TestTls.h"

#include "platform/core/InstallSettings.h"
#include "platform/net/Transfer.h"

#include <gtest/gtest.h>

namespace {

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

Transfer::Result fetch(Transfer::Session& s, const QString& url, QByteArray* body)
{
    return s.get(url, Transfer::ResponseHandler(), [&](const char* d, qsizetype n) { body->append(d, n); return true; });
}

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
    if (!server)
        GTEST_SKIP() << why.toStdString();
    const QByteArray data = payload(300000);
    ASSERT_TRUE(server->put("d/file.bin", data));

    Transfer::Session plain(ftpOptions(*server, false));
    EXPECT_EQ(plain.ftpFileSize(server->url("d/file.bin")), std::optional<qint64>(data.size()));
    QByteArray body;
    auto r = fetch(plain, server->url("d/file.bin"), &body);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(body, data);

    body.clear();
    r = fetch(plain, server->url("d/none.bin"), &body);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.response.status, 550);
    EXPECT_FALSE(plain.ftpFileSize(server->url("d/none.bin")).has_value());

    // A wrong password is refused.
    Transfer::Options wrong = ftpOptions(*server, false);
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
    EXPECT_TRUE(body.isEmpty());
}

TEST(NetFtp, TlsServerWithTheTestCa)
{
    QString why;
    const auto server = LoopbackFtp::startTls(&why);
    if (!server)
        GTEST_SKIP() << why.toStdString();
    InstallSettings::setForTesting(IniFile());
    TestTls::trustSharedCa();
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
    Transfer::Session untrusted(ftpOptions(*server, true));
    body.clear();
    r = fetch(untrusted, server->url("pub/file.bin"), &body);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(body.isEmpty());
}
