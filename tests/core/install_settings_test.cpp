/*
 * Checks InstallSettings three ways: it reads the file named by the MORAVEL_CONFIG environment
 * variable, it splits a host entry into a name and a port, and the commented example file stays
 * complete. The last test scans the program's sources with regular expressions for each section
 * and key passed to a settings read, either directly or through a one-argument helper, and
 * requires every pair it finds in moravel.conf.example.
 */
#include "platform/core/InstallSettings.h"
#include "support/TestEnv.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <set>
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
    // reload() follows so the settings come from this file rather than from what was loaded
    // before.
    InstallSettings::reload();
    EXPECT_EQ(InstallSettings::configPath(), path);
    // The file has [Remote] Host and the test asks for remote/host, so the lookup ignores case.
    EXPECT_EQ(InstallSettings::text("remote", "host"), "127.0.0.1:8443");
    // A key missing from the file yields the default given as the third argument.
    EXPECT_EQ(InstallSettings::text("Remote", "Password", "dflt"), "dflt");
    // Unset and reload so later tests don't read this temporary file.
    qunsetenv("MORAVEL_CONFIG");
    InstallSettings::reload();
}

TEST(InstallSettings, HostCarriesAnOptionalPort)
{
    using P = std::pair<QString, int>;
    EXPECT_EQ(InstallSettings::splitHost("example.org"), P("example.org", 443));
    EXPECT_EQ(InstallSettings::splitHost("127.0.0.1:8443"), P("127.0.0.1", 8443));
    // A suffix that is not a number, or (next line) lies outside the port range, is dropped and
    // 443 is used.
    EXPECT_EQ(InstallSettings::splitHost("host:notaport"), P("host", 443));
    EXPECT_EQ(InstallSettings::splitHost("host:70000"), P("host", 443));
    // Brackets keep an IPv6 address's colons from being taken as the port separator, and they are
    // stripped from the name.
    EXPECT_EQ(InstallSettings::splitHost("[::1]:9000"), P("::1", 9000));
    EXPECT_EQ(InstallSettings::splitHost("[::1]"), P("::1", 443));
}

namespace {

using KeySet = std::set<std::pair<QString, QString>>;

// The sections and keys that the program's sources ask InstallSettings for: calls with a literal
// section and key, and calls through a small helper that takes the key ("keySetting("Key1", ...)").
KeySet keysTheCodeReads()
{
    // Captures the section and key of a text, integer or flag call whose first two arguments are
    // both QStringLiteral or QLatin1String literals.
    static const QRegularExpression literal(
        R"re(InstallSettings::(?:text|integer|flag)\(\s*(?:QStringLiteral|QLatin1String)\("(\w+)"\)\s*,\s*(?:QStringLiteral|QLatin1String)\("(\w+)"\))re");
    // Captures a helper's name and its fixed section: a function taking const char* key whose
    // body, up to its first closing brace, passes that key through QString::fromLatin1.
    static const QRegularExpression helper(
        R"re((\w+)\(const char\* key[^)]*\)\s*\{[^}]*InstallSettings::(?:text|integer|flag)\(\s*(?:QStringLiteral|QLatin1String)\("(\w+)"\)\s*,\s*QString::fromLatin1\(key\))re");
    KeySet keys;
    std::vector<std::pair<QString, QString>> helpers; // name, section
    QStringList texts;
    for (const char* folder : {"desktop", "planner", "platform", "store", "sync", "uikit", "updater"}) {
        QDirIterator it(TestEnv::sourceDir() + "/" + folder, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly))
                texts << QString::fromUtf8(f.readAll());
        }
    }
    for (const QString& text : texts) {
        for (auto m = literal.globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            keys.emplace(match.captured(1), match.captured(2));
        }
        for (auto m = helper.globalMatch(text); m.hasNext();) {
            const auto match = m.next();
            helpers.emplace_back(match.captured(1), match.captured(2));
        }
    }
    for (const auto& [name, section] : helpers) {
        // A helper call counts only with a string literal as its first argument, so the helper's
        // own definition adds nothing.
        const QRegularExpression call(QStringLiteral(R"re(\b%1\("(\w+)")re").arg(name));
        for (const QString& text : texts)
            for (auto m = call.globalMatch(text); m.hasNext();)
                keys.emplace(section, m.next().captured(1));
    }
    return keys;
}

}

// The commented example of the settings file lists every section and key the program reads, so a
// newcomer who points the client at another server finds them all in one place.
TEST(InstallSettings, ExampleFileListsEveryKeyTheCodeReads)
{
    const auto example = IniFile::load(TestEnv::sourceDir() + "/moravel.conf.example");
    ASSERT_TRUE(example);
    const KeySet read = keysTheCodeReads();
    // The scan finds the readers at all, including those behind a helper.
    for (const auto& known : KeySet{{"Remote", "Host"}, {"TLS", "CAFile"}, {"StartLink", "Key1"}, {"TestData", "UserKennwort"}})
        EXPECT_TRUE(read.count(known)) << known.first.toStdString() << "/" << known.second.toStdString();
    // Only one direction is checked: keys in the example that no code reads don't fail the test.
    for (const auto& [section, key] : read)
        EXPECT_TRUE(example->hasKey(section, key))
            << "moravel.conf.example lacks [" << section.toStdString() << "] " << key.toStdString();
}
