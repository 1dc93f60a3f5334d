/*
 * Tests the updater's two unpackers: SZDD expansion through LZExpandFile and LZExpandFileTo, and
 * cabinet extraction through ExtractCabinet. The SZDD inputs are built three ways: by hand with
 * szdd and literalsOnly, with coded back references, or by the COMPRESS tool through msCompress.
 * Cabinets come from the gcab tool, and one is patched afterwards. The checks cover the bytes
 * written and the output name, which comes from the header's missing last character. They also
 * cover whether the packed source is kept, and refusal of names or entries that leave the target
 * folder or pass through links.
 */
#include "UpdaterFixture.h"

#include "updater/FileHelpers.h"
#include "updater/cabfdi.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// The SZDD header of MS-DOS COMPRESS, then the LZSS body (given already coded).
QByteArray szdd(char missing, quint32 length, const QByteArray& body)
{
    // Eight magic bytes, then 'A', then the character that replaces the trailing underscore of the
    // packed name, then the unpacked length as four bytes, lowest byte first.
    QByteArray out("SZDD\x88\xf0\x27\x33", 8);
    out += 'A';
    out += missing;
    for (int i = 0; i < 4; ++i)
        out += char((length >> (8 * i)) & 0xFF);
    return out + body;
}

// Codes `plain` with literals only: a flag byte of 0xFF before every eight bytes.
QByteArray literalsOnly(const QByteArray& plain)
{
    // For example, ten bytes "0123456789" become FF "01234567" FF "89". The last flag still claims
    // eight literals, and the header's length is what ends the expansion.
    QByteArray body;
    for (qsizetype i = 0; i < plain.size(); i += 8) {
        body += char(0xFF);
        body += plain.mid(i, 8);
    }
    return body;
}

// Runs "gcab -c" inside workDir, so the entries keep relative names such as bin/lang/de.qm and
// carry their sub-folders into the cabinet.
bool gcab(const QString& cab, const QString& workDir, const QStringList& files)
{
    return runToEnd(QStringLiteral("gcab"), QStringList{QStringLiteral("-c"), cab} + files, workDir);
}
}

TEST(UpdaterSzdd, ExpandsLiteralsAndBackReferences)
{
    QTemporaryDir dir;
    const QByteArray plain = "Moravel restart helper\nsecond line\n";
    const QString packed = dir.filePath("lusetup.ex_");
    // The missing character 'e' turns lusetup.ex_ into lusetup.exe. LZExpandFile returns that new
    // path and removes the packed file, as the next lines check.
    ASSERT_TRUE(writeFile(packed, szdd('e', quint32(plain.size()), literalsOnly(plain))));
    EXPECT_EQ(LZExpandFile(packed), dir.filePath("lusetup.exe"));
    EXPECT_EQ(readFile(dir.filePath("lusetup.exe")), plain);
    EXPECT_FALSE(QFile::exists(packed));

    // "abc" as literals, then six bytes copied from window position 4080, where "abc" began.
    const QString rep = dir.filePath("rep.tx_");
    ASSERT_TRUE(writeFile(rep, szdd('t', 9, QByteArray("\x07" "abc" "\xf0\xf3", 6))));
    EXPECT_EQ(LZExpandFile(rep), dir.filePath("rep.txt"));
    EXPECT_EQ(readFile(dir.filePath("rep.txt")), "abcabcabc");
}

// What the COMPRESS tool writes comes back byte for byte: repeats reach back across the window's
// wrap, and the file is longer than the expansion's read and write buffers.
TEST(UpdaterSzdd, ExpandsWhatCompressWrote)
{
    QTemporaryDir dir;
    QByteArray plain;
    // A fixed seed with a linear congruential step gives the same 200 KiB of text on every run.
    quint32 x = 12345;
    while (plain.size() < 200 * 1024) {
        x = x * 1103515245u + 12345u;
        const QByteArray word = QByteArray::number(x >> 20, 36);
        // When either bit of 0x300 is set, a new base-36 word is appended. Otherwise the last 20
        // to 4019 bytes are appended again. For example, (x >> 8) % 4000 == 0 repeats the last 20
        // bytes. While plain is still short, right() returns all of it.
        plain += (x & 0x300) ? word : plain.right(int(x >> 8) % 4000 + 20); // new text or a repeat
    }
    const QString packed = msCompress(dir.path(), QStringLiteral("big.bin"), plain);
    ASSERT_FALSE(packed.isEmpty());
    ASSERT_LT(QFileInfo(dir.filePath(packed)).size(), plain.size()); // there were back references
    ASSERT_TRUE(QDir().mkpath(dir.filePath("out")));
    // LZExpandFileTo writes into the given folder and returns the path there. Unlike LZExpandFile,
    // it leaves the packed file in place.
    EXPECT_EQ(LZExpandFileTo(dir.filePath(packed), dir.filePath("out")), dir.filePath("out/big.bin"));
    EXPECT_EQ(readFile(dir.filePath("out/big.bin")), plain);
    EXPECT_TRUE(QFile::exists(dir.filePath(packed)));
}

TEST(UpdaterSzdd, PlainFilesStayAndHostileNamesAreRefused)
{
    QTemporaryDir dir;
    const QString plain = dir.filePath("readme.txt");
    ASSERT_TRUE(writeFile(plain, "not compressed"));
    // A file without the SZDD header is no error: its own path comes back and its content is
    // untouched.
    EXPECT_EQ(LZExpandFile(plain), plain);
    EXPECT_EQ(readFile(plain), "not compressed");

    const QString hostile = dir.filePath("x_");
    // The missing character '/' would turn "x_" into "x/", a name with a folder separator. The
    // expansion returns an empty path and keeps the packed file.
    ASSERT_TRUE(writeFile(hostile, szdd('/', 3, literalsOnly("abc"))));
    EXPECT_TRUE(LZExpandFile(hostile).isEmpty());
    EXPECT_TRUE(QFile::exists(hostile));
}

TEST(UpdaterCabinet, ExtractsSubFoldersWithTheirDates)
{
    QTemporaryDir src, dst;
    ASSERT_TRUE(QDir().mkpath(src.filePath("bin/lang")));
    ASSERT_TRUE(writeFile(src.filePath("bin/Moravel"), "program"));
    ASSERT_TRUE(writeFile(src.filePath("bin/lang/de.qm"), "german"));
    ASSERT_TRUE(writeFile(src.filePath("top.txt"), "top"));
    // The timestamp is checked below only to within two seconds, the resolution of the DOS date
    // format that cabinets store.
    const QDateTime stamp(QDate(2019, 5, 17), QTime(10, 30, 0));
    QFile f(src.filePath("top.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    f.close();
    const QString cab = src.filePath("update.cab");
    ASSERT_TRUE(gcab(cab, src.path(), {"bin/Moravel", "bin/lang/de.qm", "top.txt"}));

    // The target is given with a trailing slash here and without one in the tests below; both
    // forms are accepted.
    ASSERT_EQ(ExtractCabinet(cab, dst.path() + "/"), 0);
    EXPECT_EQ(readFile(dst.filePath("bin/Moravel")), "program");
    EXPECT_EQ(readFile(dst.filePath("bin/lang/de.qm")), "german");
    EXPECT_EQ(readFile(dst.filePath("top.txt")), "top");
    EXPECT_LE(qAbs(QFileInfo(dst.filePath("top.txt")).lastModified().secsTo(stamp)), 2);
    EXPECT_TRUE(QDir(dst.path()).entryList(QStringList{"*.tmp"}, QDir::Files | QDir::Hidden).isEmpty());
}

TEST(UpdaterCabinet, RefusesWhatIsNoCabinetAndEntriesThatLeaveTheFolder)
{
    QTemporaryDir src, dst;
    const QString notCab = src.filePath("x.cab");
    ASSERT_TRUE(writeFile(notCab, "MSCF but not really"));
    // Both a file that only starts like a cabinet and a path that does not exist give -1.
    EXPECT_EQ(ExtractCabinet(notCab, dst.path()), -1);
    EXPECT_EQ(ExtractCabinet(src.filePath("missing.cab"), dst.path()), -1);

    // gcab strips "..", so the entry name is patched into the cabinet afterwards: file headers
    // carry no checksum. "abc" + "evil.txt" becomes "..\\evil.txt".
    ASSERT_TRUE(writeFile(src.filePath("good.txt"), "inside"));
    ASSERT_TRUE(writeFile(src.filePath("abcevil.txt"), "outside"));
    const QString evil = src.filePath("evil.cab");
    ASSERT_TRUE(gcab(evil, src.path(), {"good.txt", "abcevil.txt"}));
    QByteArray bytes = readFile(evil);
    const qsizetype at = bytes.indexOf("abcevil.txt");
    ASSERT_GT(at, 0);
    // The three bytes "abc" are overwritten in place, so the name keeps its length and the
    // cabinet's offsets stay valid.
    bytes.replace(at, 3, "..\\");
    ASSERT_TRUE(writeFile(evil, bytes));
    QDir(dst.path()).mkpath("target");
    EXPECT_EQ(ExtractCabinet(evil, dst.filePath("target")), -1);
    EXPECT_FALSE(QFile::exists(dst.filePath("evil.txt")));
    EXPECT_FALSE(QFile::exists(dst.filePath("target/good.txt"))); // nothing is written at all
}

TEST(UpdaterCabinet, NeverWritesThroughALinkInTheTargetFolder)
{
    QTemporaryDir src, dst, outside;
    ASSERT_TRUE(QDir(src.path()).mkpath("sub"));
    ASSERT_TRUE(writeFile(src.filePath("sub/x.txt"), "from the cabinet"));
    ASSERT_TRUE(writeFile(src.filePath("top.txt"), "top"));
    const QString cab = src.filePath("links.cab");
    ASSERT_TRUE(gcab(cab, src.path(), {"sub/x.txt", "top.txt"}));
    ASSERT_TRUE(writeFile(outside.filePath("top.txt"), "outside file"));
    // A linked folder and a linked file already in the target folder, both pointing outside.
    ASSERT_TRUE(QFile::link(outside.path(), dst.filePath("sub")));
    // The cabinet's sub/x.txt would land in the outside folder through the linked "sub". The whole
    // extraction returns -1 instead.
    EXPECT_EQ(ExtractCabinet(cab, dst.path()), -1);
    EXPECT_FALSE(QFile::exists(outside.filePath("x.txt")));
    QFile::remove(dst.filePath("sub"));
    // Now the folder link is gone and top.txt itself is a link to an outside file. Extraction
    // fails again, and the outside file keeps its text.
    ASSERT_TRUE(QFile::link(outside.filePath("top.txt"), dst.filePath("top.txt")));
    EXPECT_EQ(ExtractCabinet(cab, dst.path()), -1);
    EXPECT_EQ(readFile(outside.filePath("top.txt")), "outside file");
}
