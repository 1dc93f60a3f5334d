#include "support/TestEnv.h"
#include "UpdaterFixture.h"

#include "updater/VerifiedDownload.h"

#include <QFileInfo>
#include <QProcess>

// Many blocks of uneven sizes, more than the hashing queue holds: the check covers exactly the
// bytes written, in their order, and the file holds them.
TEST(VerifiedDownload, ChecksExactlyTheBytesWritten)
{
    TestKeys keys;
    QTemporaryDir dir;
    std::string all;
    VerifiedDownload d;
    ASSERT_TRUE(d.open(dir.path(), QStringLiteral("LUPD")));
    EXPECT_TRUE(QFileInfo(d.path()).fileName().startsWith("LUPD"));
    for (int i = 0; i < 200; ++i) {
        const std::string block(size_t(1 + (i * 7919) % 20000), char('a' + i % 26));
        ASSERT_TRUE(d.write(block.data(), qsizetype(block.size())));
        all += block;
    }
    ASSERT_TRUE(d.close());
    EXPECT_EQ(readFile(d.path()), QByteArray::fromStdString(all));
    const QByteArray key(reinterpret_cast<const char*>(keys.pk), sizeof keys.pk);
    EXPECT_TRUE(d.verify(QByteArray::fromStdString(keys.sign(all)), key));
    EXPECT_FALSE(d.verify(QByteArray::fromStdString(keys.sign(all)), key)); // one check only

    VerifiedDownload other;
    ASSERT_TRUE(other.open(dir.path(), QStringLiteral("LUPD")));
    ASSERT_TRUE(other.write(all.data(), qsizetype(all.size()) - 1));
    ASSERT_TRUE(other.close());
    EXPECT_FALSE(other.verify(QByteArray::fromStdString(keys.sign(all)), key));
    EXPECT_TRUE(other.discard());
    EXPECT_FALSE(QFileInfo::exists(other.path()));
}

// The publisher's tool signs what the updater accepts, under the key it printed.
TEST(VerifiedDownload, ThePublishersToolSignsWhatTheUpdaterAccepts)
{
    QTemporaryDir dir;
    const QString tool = TestEnv::buildFile(QStringLiteral("updater/moravel-update-sign"));
    QProcess keygen;
    keygen.start(tool, {"keygen", dir.filePath("secret.key")});
    ASSERT_TRUE(keygen.waitForFinished(10000));
    ASSERT_EQ(keygen.exitCode(), 0);
    const QByteArray key = QByteArray::fromHex(keygen.readAllStandardOutput().trimmed());
    EXPECT_EQ(QFileInfo(dir.filePath("secret.key")).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    const QByteArray content(100000, 'z');
    ASSERT_TRUE(writeFile(dir.filePath("Moravel_NEW"), content));
    ASSERT_EQ(QProcess::execute(tool, {"sign", dir.filePath("secret.key"), dir.filePath("Moravel_NEW")}), 0);
    UpdateSignature::Check check;
    check.update(content.constData(), content.size());
    EXPECT_TRUE(check.verify(readFile(dir.filePath("Moravel_NEW.sig")), key));
    // A second key pair is not made over the first.
    EXPECT_NE(QProcess::execute(tool, {"keygen", dir.filePath("secret.key")}), 0);
}
