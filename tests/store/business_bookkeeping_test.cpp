/*
 * Checks static helpers of Tdm (version text to number, contrast and colour conversion, line-break
 * removal) and three instance operations: temporary picture names, the sync restart request and
 * the analysis copy of the database. The analysis test seeds credentials in four tables and in a
 * setting. It then inspects the copy both as raw bytes and through a separate connection, and
 * checks that the live file is left unchanged.
 */
#include "BusinessFixture.h"

#include <QFile>
#include <QFileInfo>

namespace {

using Bookkeeping = BusinessFixture;

TEST_F(Bookkeeping, VersionNumbers)
{
    // Each dot-separated part takes five decimal places. For example, 2.1 gives 2·100000 + 1 =
    // 200001, and 1.52.0 gives 1·10^10 + 52·10^5 + 0. A part longer than five digits keeps its
    // first five, so 987654 counts as 98765.
    const struct { const char* text; std::int64_t number; } cases[] = {
        { "1.52.0", 10005200000LL }, { "2.1", 200001 }, { "1.987654", 198765 }, { "7", 7 }, { "3.0.0.12", 3000000000000012LL },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Tdm::GibVersionsinfoAlsZahl(c.text), c.number) << c.text;
    // Empty text, a non-digit part and six parts are rejected with std::invalid_argument rather
    // than turned into a number.
    for (const char* bad : { "", "1.x", "abc", "1.2.3.4.5.6" })
        EXPECT_THROW(Tdm::GibVersionsinfoAlsZahl(bad), std::invalid_argument) << bad;
}

TEST_F(Bookkeeping, ColoursAndLineBreaks)
{
    // The switch between white and black lies between these two values: 0x808080 still gets white,
    // one more in the lowest byte gets black.
    EXPECT_EQ(Tdm::KontrastFarbe(0xFF808080u), 0xFFFFFFFFu);
    EXPECT_EQ(Tdm::KontrastFarbe(0xFF808081u), 0xFF000000u);
    // The top byte counts too: 0 and 0xFF000000 differ only there and get opposite results.
    EXPECT_EQ(Tdm::KontrastFarbe(0u), 0xFF000000u);
    EXPECT_EQ(Tdm::KontrastFarbe(0x00FFFFFFu), 0xFF000000u);
    EXPECT_EQ(Tdm::KontrastFarbe(0xFF000000u), 0xFFFFFFFFu);
    // The first and third bytes swap and the result is opaque in both cases, so the incoming top
    // byte, such as 0x7F, is dropped.
    EXPECT_EQ(Tdm::ColorToAlphaColor_Aus_ostrada(0x00112233u), 0xFF332211u);
    EXPECT_EQ(Tdm::ColorToAlphaColor_Aus_ostrada(0x7F0000FFu), 0xFFFF0000u);
    // CR and LF each become one space, so CRLF turns into two.
    EXPECT_EQ(Tdm::entferneZeilenumbruch("a\r\nb\nc\rd"), "a  b c d");
}

TEST_F(Bookkeeping, TempPictureNamesStayInAPrivateFolder)
{
    const QString a = tdm->GibTempBildname("foto1.jpg");
    EXPECT_TRUE(a.endsWith("/foto1.jpg"));
    const QFileInfo folder(QFileInfo(a).absolutePath());
    EXPECT_TRUE(folder.isDir());
    // The folder must not be readable or writable by group or others.
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), 0);
    // Directory parts are stripped for both backslash and slash, so names that climb upward still
    // land in the same folder.
    EXPECT_EQ(QFileInfo(tdm->GibTempBildname("..\\..\\etc\\passwd")).absolutePath(), folder.absoluteFilePath());
    EXPECT_TRUE(tdm->GibTempBildname("../../x.jpg").endsWith("/x.jpg"));
    EXPECT_EQ(QFileInfo(tdm->GibTempBildname("..")).absolutePath(), folder.absoluteFilePath());
}

TEST_F(Bookkeeping, UpdateRestartAsksTheRunningThread)
{
    // Without a sync thread only the stored setting is raised.
    tdm->UpdateRestart();
    EXPECT_TRUE(tdm->InternalLeseBool("StarteSyncSofort", false));
    tdm->InternalSchreibeBool("StarteSyncSofort", false);
    auto state = std::make_shared<SyncThreadState>();
    tdm->FDatenAusCloudThread = state;
    tdm->UpdateRestart();
    // With a thread attached, its flag is set as well as the setting.
    EXPECT_TRUE(state->bStarteSyncSofort);
    EXPECT_TRUE(tdm->InternalLeseBool("StarteSyncSofort", false));
}

TEST_F(Bookkeeping, AnalysisCopyLeavesNoSecretsAndStopsTheThread)
{
    tdm->AngemeldeteLPE = 11;
    execUi("INSERT INTO MandantenLogIn (FirmaPin, FirmaPW, UserKurz, UserPW, Crypto1, Crypto2, Crypto3, MandantID)"
           " VALUES (1234, 'geheim-firma', 'ABC', 'geheim-user', 11, 22, 33, 7)");
    execUi("INSERT INTO Moravel_User (Mandant_ID, USR_UserID, USR_UserPW, USR_UserBO) VALUES (7, 1, 'geheim-usr', 11)");
    execUi("INSERT INTO A_PERSONAL (Mandant_ID, LPE_ID, LPE_Kennwort) VALUES (7, 11, 'geheim-lpe')");
    tdm->InternalSchreibeTXT("User_Kennwort", "geheim-setting");
    tdm->InternalSchreibeTXT("Firma_Name", "Muster AG");
    // An entry row lets the test confirm that ordinary data reaches the copy.
    const int id = tdm->ZER_Neu(Clock::now());
    auto state = std::make_shared<SyncThreadState>();
    tdm->FDatenAusCloudThread = state;
    // The fixed clock gives the file name its stamp, down to the 42 milliseconds.
    setNow(2024, 5, 6, 14, 3, 9, 42);

    const QString path = tdm->DumpZuCloudLaden(TDateTime::encode(2024, 5, 2, 17, 0));
    // The name joins tenant 7, person 11 and the clock time, not the date passed in.
    EXPECT_EQ(path, programDir + "/DB/dump_M7_U11_20240506_140309042.sqlite");
    // Making the copy ends the sync thread and drops the pointer to it.
    EXPECT_TRUE(state->Terminated());
    EXPECT_FALSE(tdm->FDatenAusCloudThread);
    // The date passed in is stored day first, separated by dots.
    EXPECT_EQ(tdm->InternalLeseTXT("TagesDumpDatum", ""), "02.05.2024");
    // The live file keeps everything.
    EXPECT_EQ(scalarUi("SELECT Crypto2 FROM MandantenLogIn"), "22");
    EXPECT_EQ(tdm->InternalLeseTXT("User_Kennwort", ""), "geheim-setting");

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    // Each secret is searched as UTF-8 bytes and as UTF-16 code units, so neither encoding may
    // leave a trace in the copy.
    for (const char* secret : { "geheim-firma", "geheim-user", "geheim-usr", "geheim-lpe" }) {
        EXPECT_FALSE(bytes.contains(secret)) << secret;
        EXPECT_FALSE(bytes.contains(QString(secret).toUtf8().constData())) << secret;
        const QString s(secret);
        EXPECT_FALSE(bytes.contains(QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2))) << secret;
    }
    DbConnectionOptions o;
    o.path = path;
    o.createIfMissing = false;
    DbConnection copy(o);
    // The three key columns are zeroed in the copy, giving a sum of 0.
    EXPECT_EQ(scalar(copy, "SELECT Crypto1 + Crypto2 + Crypto3 FROM MandantenLogIn"), "0");
    EXPECT_EQ(scalar(copy, "SELECT TXTVALUE FROM INTERNAL WHERE KEYVALUE = 'Firma_Name'"), "Muster AG");
    EXPECT_EQ(scalar(copy, QString("SELECT COUNT(*) FROM Z_ERFASSUNG WHERE MobileID = %1").arg(id)), "1");
    copy.close();

    // The same name again overwrites the copy; a folder in its way makes the copy fail quietly.
    EXPECT_EQ(tdm->DumpZuCloudLaden(TDateTime::encode(2024, 5, 2)), path);
    QFile::remove(path);
    // A directory at the copy's path keeps the file from being written, and the call returns an
    // empty path instead of throwing.
    QDir().mkpath(path + "/blocked");
    EXPECT_EQ(tdm->DumpZuCloudLaden(TDateTime::encode(2024, 5, 2)), "");
}

}
