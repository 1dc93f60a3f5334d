#include "platform/core/InstallSettings.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(InstallSettings, ReadsTheFileNamedByTheEnvironment)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("moravel.conf");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Remote]\nHost=127.0.0.1:8443\nUser=svc\n[TLS]\nCAFile=/tmp/ca.pem\n");
    f.close();
    qputenv("MORAVEL_CONFIG", path.toLocal8Bit());
    InstallSettings::reload();
    EXPECT_EQ(InstallSettings::configPath(), path);
    EXPECT_EQ(InstallSettings::text("remote", "host"), "127.0.0.1:8443");
    EXPECT_EQ(InstallSettings::text("Remote", "Password", "dflt"), "dflt");
    qunsetenv("MORAVEL_CONFIG");
    InstallSettings::reload();
}

TEST(InstallSettings, HostCarriesAnOptionalPort)
{
    using P = std::pair<QString, int>;
    EXPECT_EQ(InstallSettings::splitHost("example.org"), P("example.org", 443));
    EXPECT_EQ(InstallSettings::splitHost("127.0.0.1:8443"), P("127.0.0.1", 8443));
    EXPECT_EQ(InstallSettings::splitHost("host:notaport"), P("host", 443));
    EXPECT_EQ(InstallSettings::splitHost("host:70000"), P("host", 443));
    EXPECT_EQ(InstallSettings::splitHost("[::1]:9000"), P("::1", 9000));
    EXPECT_EQ(InstallSettings::splitHost("[::1]"), P("::1", 443));
}
