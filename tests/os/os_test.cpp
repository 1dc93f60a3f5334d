/*
 * Tests PasswordProtection, which turns a password into marked, unreadable text with a key file it
 * makes on first use, and Folders, which finds the program folder and the per-user data folder.
 * The second test puts back the program folder and XDG_DATA_HOME it changes, so later tests see
 * the real ones.
 */
#include "platform/os/Folders.h"
#include "platform/os/PasswordProtection.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(PasswordProtectionTest, ProtectsWithAPrivateKeyAndReadsBack)
{
    QTemporaryDir dir;
    // Only "user" exists, so the first protect has to make the key's own folder below it as well.
    const QString keyFile = dir.filePath("user/Moravel/protect.key");
    QDir().mkpath(dir.filePath("user"));
    PasswordProtection p(keyFile);
    const QString clear = QString::fromUtf8("Kennwört 123");
    const auto prot = p.protect(clear);
    ASSERT_TRUE(prot.has_value());
    EXPECT_TRUE(PasswordProtection::isProtected(*prot));
    EXPECT_FALSE(prot->contains("123"));
    EXPECT_NE(*p.protect(clear), *prot); // a fresh nonce every time
    EXPECT_EQ(*p.unprotect(*prot), clear);
    // The key file holds 32 bytes.
    EXPECT_EQ(QFileInfo(keyFile).size(), 32);
    // Masking out the owner's read and write bits must leave nothing: no execute bit and no access
    // for group or others.
    EXPECT_EQ(QFile::permissions(keyFile) & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());
    EXPECT_EQ(QFile::permissions(dir.filePath("user/Moravel")) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

    // Empty stays empty; values from before protection come back as they are.
    EXPECT_EQ(*p.protect(""), "");
    EXPECT_EQ(*p.unprotect("alt"), "alt");
    // Damaged or from another key: not readable.
    QString damaged = *prot;
    // Changing one character near the end alters the protected body, so unprotect must fail rather
    // than return some other text.
    damaged[damaged.size() - 3] = damaged[damaged.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(p.unprotect(damaged).has_value());
    // The prefix is right but the body is too short to be read.
    EXPECT_FALSE(p.unprotect("mvp1:xx").has_value());
    PasswordProtection other(dir.filePath("other.key"));
    EXPECT_FALSE(other.unprotect(*prot).has_value());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("other.key"))); // reading never makes a key
}

TEST(FoldersTest, ProgramFolderAndUserFolders)
{
    EXPECT_TRUE(QFileInfo(Folders::programFolder()).isDir());
    Folders::setProgramFolderForTesting("/tmp/x");
    EXPECT_EQ(Folders::programFolder(), "/tmp/x");
    // An empty text ends the override, so programFolder gives the real folder again.
    Folders::setProgramFolderForTesting(QString());
    const QByteArray old = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/data/home");
    EXPECT_EQ(Folders::userDataFolder(), "/data/home");
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules require, and the
    // default below the home folder is used.
    qputenv("XDG_DATA_HOME", "relative");
    EXPECT_EQ(Folders::userDataFolder(), QDir::homePath() + "/.local/share");
    if (old.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", old);
}

}
