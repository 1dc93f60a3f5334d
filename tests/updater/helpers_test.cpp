/*
 * Unit tests for the updater's file helpers: Base64 encoding, the byte-sum and CRC checksums, file
 * sizes, folder creation, case-insensitive lookup and atomic placement. The Checksums fixture
 * writes each input into its own numbered file in a temporary folder, and the tests compare each
 * helper's result with fixed values.
 */
#include "UpdaterFixture.h"

#include "updater/FileHelpers.h"
#include "updater/LuBase64.h"
#include "updater/lucrc32.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

TEST(UpdaterBase64, TableOfTexts)
{
    // Each character contributes only its low byte, so U+00E9 encodes as the byte 0xE9 and U+01FF
    // as 0xFF ("/w==").
    const std::pair<QString, QString> cases[] = {
        {QString(), QString()}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"user:pass", "dXNlcjpwYXNz"}, {QString(QChar(0xE9)), "6Q=="}, {QString(QChar(0x1FF)), "/w=="},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(Base64Encode(in), out) << in.toStdString();
}

class Checksums : public ::testing::Test {
protected:
    // Numbering the files f0, f1 and so on gives every call in a test a distinct path; a failed
    // write is reported, but the path is still returned.
    QString file(const QByteArray& data)
    {
        const QString p = dir.filePath(QStringLiteral("f%1").arg(n++));
        EXPECT_TRUE(writeFile(p, data));
        return p;
    }
    QTemporaryDir dir;
    int n = 0;
};

TEST_F(Checksums, ByteSumAndCrcVariantByTheRules)
{
    // The sum starts at -1, so "abc" gives 97+98+99-1 = 293, and an empty or missing file stays at
    // -1.
    EXPECT_EQ(ByteSumChecksum(file("abc")), 293);
    EXPECT_EQ(ByteSumChecksum(file(QByteArray())), -1);
    EXPECT_EQ(ByteSumChecksum(dir.filePath("missing")), -1);
    EXPECT_EQ(FileCRC32(file("abc")), 1821220161);
    EXPECT_EQ(FileCRC32(file("a")), -390611388);
    // An empty file and a missing one both give 0.
    EXPECT_EQ(FileCRC32(file(QByteArray())), 0);
    EXPECT_EQ(FileCRC32(dir.filePath("missing")), 0);
    // High bytes count unsigned: 0xFF * 2 - 1.
    EXPECT_EQ(ByteSumChecksum(file(QByteArray("\xff\xff", 2))), 509);
}

TEST_F(Checksums, BlockBoundariesAndTheStandardCrcDiffers)
{
    // The 8202 bytes span two full 4096-byte blocks and a 10-byte tail; the reference sum starts
    // at 0xFFFFFFFF and wraps as unsigned.
    QByteArray data(4096 * 2 + 10, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 + 3);
    std::uint32_t sum = 0xFFFFFFFFu;
    for (char c : data)
        sum += static_cast<unsigned char>(c);
    EXPECT_EQ(ByteSumChecksum(file(data)), std::int32_t(sum));
    EXPECT_EQ(ByteSumChecksum(file(QByteArray(4096, '\1'))), 4095);
    const QString abc = file("abc");
    // zlib's standard CRC-32 of the same bytes must not match FileCRC32.
    const auto standard = std::int32_t(crc32(0, reinterpret_cast<const Bytef*>("abc"), 3));
    EXPECT_NE(FileCRC32(abc), standard);
}

TEST_F(Checksums, SizesAndFolders)
{
    EXPECT_EQ(GetLocalFileSize(file("12345")), 5);
    EXPECT_LE(GetLocalFileSize(dir.filePath("missing")), 0);
    // Backslashes count as separators, so this creates a/b/c; a path under a plain file fails.
    const QString deep = dir.filePath(QStringLiteral("a\\b/c\\"));
    EXPECT_TRUE(ForceFolders(deep));
    EXPECT_TRUE(QFileInfo(dir.filePath("a/b/c")).isDir());
    EXPECT_TRUE(ForceFolders(dir.path()));
    EXPECT_FALSE(ForceFolders(file("x") + "/sub"));
}

TEST_F(Checksums, FindsFilesWithoutRegardToCase)
{
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Prog/Bin")));
    ASSERT_TRUE(writeFile(dir.filePath("Prog/Bin/Moravel"), "x"));
    // A path that does not fully exist comes back as given.
    EXPECT_EQ(findIgnoringCase(dir.filePath("PROG\\bin\\MORAVEL")), dir.filePath("Prog/Bin/Moravel"));
    EXPECT_EQ(findIgnoringCase(dir.filePath("prog/bin/new.exe")), dir.filePath("prog/bin/new.exe"));
}

TEST_F(Checksums, PlacingKeepsTheModeOfTheReplacedFile)
{
    const QString target = file("old");
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup));
    const QString fresh = file("new");
    QString error;
    ASSERT_TRUE(placeFileAtomically(fresh, target, &error)) << error.toStdString();
    EXPECT_EQ(readFile(target), "new");
    EXPECT_FALSE(QFile::exists(fresh));
    EXPECT_TRUE(QFileInfo(target).permissions().testFlag(QFile::ExeOwner));
    EXPECT_FALSE(QFileInfo(target).permissions().testFlag(QFile::WriteOwner));

    // A program that is new gets 0755.
    const QString program = file(QByteArray("\x7f" "ELF rest", 8));
    const QString placed = dir.filePath("newprog");
    ASSERT_TRUE(placeFileAtomically(program, placed));
    EXPECT_TRUE(QFileInfo(placed).permissions().testFlag(QFile::ExeOther));

    // A target that cannot be replaced keeps what it holds; the new file does not stay behind.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("folder/inner")));
    const QString other = file("data");
    // Placing onto a folder fails, and the source file is removed anyway.
    EXPECT_FALSE(placeFileAtomically(other, dir.filePath("folder")));
    EXPECT_FALSE(QFile::exists(other));
    EXPECT_TRUE(QFileInfo(dir.filePath("folder/inner")).isDir());
}
