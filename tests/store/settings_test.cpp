/*
 * Tests the device's settings table INTERNAL on a real store file, through the tdm read and write
 * methods for integers, booleans and texts. It covers defaults for missing or wrongly typed
 * values, keys and values passed as bound values, password keys protected at rest, and a round
 * trip of every catalogue key. Each fixture opens the modules in SetUp before any test body runs.
 */
#include "support/LocalStoreFixture.h"

#include "store/DeviceSettings.h"

#include <QFile>

namespace {

class SettingsTest : public LocalStoreFixture {
protected:
    void SetUp() override
    {
        LocalStoreFixture::SetUp();
        openModules();
        // If the store is not ready, SetUp stops here and the test body never runs against it.
        ASSERT_TRUE(sqlite->isReady());
    }
};

TEST_F(SettingsTest, IntegersBooleansAndTextsFollowTheirKinds)
{
    EXPECT_EQ(tdm->InternalLeseINT("Neu", 17), 17);
    tdm->InternalSchreibeINT("Neu", 5);
    EXPECT_EQ(tdm->InternalLeseINT("Neu", 17), 5);
    // A text written over an integer: the integer column is back at its stored default.
    tdm->InternalSchreibeTXT("Neu", "abc");
    // A write replaces the whole row, so INTVALUE holds its stored default 0. The caller's 17 is
    // used only when the key is missing or its value is of the wrong kind.
    EXPECT_EQ(tdm->InternalLeseINT("Neu", 17), 0);
    EXPECT_EQ(tdm->InternalLeseTXT("Neu", "x"), "abc");
    tdm->InternalSchreibeINT("Neu", 3);
    // Writing integer 3 leaves TXTVALUE as '', which reads as "" and not as the default "x".
    EXPECT_EQ(tdm->InternalLeseTXT("Neu", "x"), "");

    // Booleans read from INTVALUE: 0 is false and any other number, such as 5, is true. The
    // missing key gives the default.
    EXPECT_TRUE(tdm->InternalLeseBool("Schalter", true));
    tdm->InternalSchreibeINT("Schalter", 0);
    EXPECT_FALSE(tdm->InternalLeseBool("Schalter", true));
    tdm->InternalSchreibeINT("Schalter", 5);
    EXPECT_TRUE(tdm->InternalLeseBool("Schalter", false));
    tdm->InternalSchreibeBool("Schalter", false);
    // A boolean false is stored as the integer 0.
    EXPECT_EQ(tdm->InternalLeseINT("Schalter", 9), 0);

    tdm->InternalSchreibeTXT("Leer", "");
    // A stored empty text reads as empty; only an absent key gives the default.
    EXPECT_EQ(tdm->InternalLeseTXT("Leer", "Standard"), "");
    EXPECT_EQ(tdm->InternalLeseTXT("Fehlt", "Standard"), "Standard");
    // Keys compare exactly.
    EXPECT_EQ(tdm->InternalLeseINT("neu", 42), 42);
}

TEST_F(SettingsTest, WriteReplacesTheWholeRow)
{
    // A date is set first, so the write below has something to clear.
    execUi("update INTERNAL set DTVALUE = '2024-01-01 00:00:00.000' where KEYVALUE = 'DBVERSION'");
    tdm->InternalSchreibeINT("DBVERSION", 60);
    // After the integer write, DTVALUE is null and TXTVALUE is '': no column of the old row
    // survives.
    EXPECT_EQ(scalarUi("select count(*) from INTERNAL where KEYVALUE = 'DBVERSION' and DTVALUE is null and TXTVALUE = ''"), "1");
}

TEST_F(SettingsTest, AValueOfTheWrongKindReadsAsTheDefault)
{
    // A text, a real 2.5, a NULL and a blob in the read column each read as the caller's default.
    execUi("insert or replace into INTERNAL (KEYVALUE, INTVALUE) values ('Kaputt', 'nicht-zahl')");
    EXPECT_EQ(tdm->InternalLeseINT("Kaputt", 11), 11);
    // The boolean read of the same bad row also falls back to its default.
    EXPECT_TRUE(tdm->InternalLeseBool("Kaputt", true));
    execUi("insert or replace into INTERNAL (KEYVALUE, INTVALUE) values ('Bruch', 2.5)");
    EXPECT_EQ(tdm->InternalLeseINT("Bruch", 11), 11);
    execUi("insert or replace into INTERNAL (KEYVALUE, INTVALUE, TXTVALUE) values ('Nix', NULL, NULL)");
    EXPECT_EQ(tdm->InternalLeseINT("Nix", 4), 4);
    EXPECT_EQ(tdm->InternalLeseTXT("Nix", "d"), "d");
    execUi("insert or replace into INTERNAL (KEYVALUE, TXTVALUE) values ('Bin', x'0102')");
    EXPECT_EQ(tdm->InternalLeseTXT("Bin", "d"), "d");
}

TEST_F(SettingsTest, KeysAndValuesAreBoundNotPlacedInTheText)
{
    // Spliced into SQL text, this string would close the literal and drop the table. Its exact
    // round trip shows it is bound.
    const QString evil = "x'); drop table INTERNAL; --";
    tdm->InternalSchreibeTXT(evil, evil);
    EXPECT_EQ(tdm->InternalLeseTXT(evil, ""), evil);
    // DBVERSION still reads the 60 from the schema run, so INTERNAL survived the write.
    EXPECT_EQ(tdm->InternalLeseINT("DBVERSION", 0), 60);
}

TEST_F(SettingsTest, PasswordsAreProtectedAtRestAndReadBackInClear)
{
    const QString secret = QString::fromUtf8("Geheim-Passwört-4711");
    // For each password key the stored value starts with "mvp1:" and holds no clear text, while
    // the read returns the clear value.
    for (const char* key : {"Firma_Kennwort", "User_Kennwort", "Firma_Pin_Kennwort_bisher"}) {
        tdm->InternalSchreibeTXT(key, secret + key);
        EXPECT_EQ(tdm->InternalLeseTXT(key, ""), secret + key) << key;
        const QString stored = scalarUi(QString("select TXTVALUE from INTERNAL where KEYVALUE = '%1'").arg(key));
        EXPECT_TRUE(stored.startsWith("mvp1:")) << stored.toStdString();
        EXPECT_FALSE(stored.contains("Geheim"));
    }
    // An ordinary text stays as it is.
    tdm->InternalSchreibeTXT("User_Name", "Anna");
    EXPECT_EQ(scalarUi("select TXTVALUE from INTERNAL where KEYVALUE = 'User_Name'"), "Anna");
    // A password stored before protection existed still reads.
    execUi("insert or replace into INTERNAL (KEYVALUE, TXTVALUE) values ('User_Kennwort', 'alt')");
    // A stored value without the prefix reads back as it is.
    EXPECT_EQ(tdm->InternalLeseTXT("User_Kennwort", ""), "alt");
    tdm->InternalSchreibeTXT("User_Kennwort", secret);

    // The clear password is nowhere in the file's bytes (UTF-16 or UTF-8).
    closeModules();
    QFile f(dbPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // These are the secret's UTF-16 bytes in host order, size() * 2 of them, taken from the
    // string's own buffer.
    const QByteArray utf16(reinterpret_cast<const char*>(secret.utf16()), secret.size() * 2);
    EXPECT_FALSE(bytes.contains(utf16));
    EXPECT_FALSE(bytes.contains(secret.toUtf8()));
    EXPECT_FALSE(bytes.contains(QByteArray("Geheim")));
    const QFile::Permissions perms = QFile::permissions(tmp.filePath("keys/protect.key"));
    // The key file must carry no group or other read or write bits.
    EXPECT_EQ(perms & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
}

TEST_F(SettingsTest, APasswordThatCannotBeOpenedReadsAsTheDefault)
{
    tdm->InternalSchreibeTXT("Firma_Kennwort", "pw");
    // Another user's key: the stored value cannot be opened.
    qputenv("MORAVEL_PROTECT_KEYFILE", tmp.filePath("other/protect.key").toUtf8());
    EXPECT_EQ(tdm->InternalLeseTXT("Firma_Kennwort", ""), "");
}

}

namespace {

class SettingsCatalogueTest : public LocalStoreFixture {
protected:
    void SetUp() override
    {
        LocalStoreFixture::SetUp();
        openModules();
    }
};

// Every known key, written with a value of its kind and read back; a missing key gives its default.
TEST_F(SettingsCatalogueTest, EveryKeyRoundTripsWithItsKind)
{
    // The catalogue has exactly 48 entries, so adding or removing one fails here until the count
    // is changed.
    EXPECT_EQ(DeviceSettings::alle().size(), 48u);
    for (const TEinstellung& e : DeviceSettings::alle()) {
        const QString key = QString::fromLatin1(e.key);
        // These keys already hold values from the schema run, so a first read would not give the
        // default.
        if (key == "DBVERSION" || key == "SYNCVERSION" || key == "SyncVersionPlanung" || key == "DeviceGUID" || key == "UpdateInfoAusblenden")
            continue; // written by the schema run
        switch (e.art) {
        case TEinstellungsArt::Integer:
            EXPECT_EQ(tdm->InternalLeseINT(key, e.standardZahl), e.standardZahl) << e.key;
            tdm->InternalSchreibeINT(key, 1234);
            EXPECT_EQ(tdm->InternalLeseINT(key, e.standardZahl), 1234) << e.key;
            break;
        case TEinstellungsArt::Boolean:
            EXPECT_EQ(tdm->InternalLeseBool(key, e.standardZahl != 0), e.standardZahl != 0) << e.key;
            // Writing the opposite of the default makes the read-back differ from it, which proves
            // the write took effect.
            tdm->InternalSchreibeBool(key, e.standardZahl == 0);
            EXPECT_EQ(tdm->InternalLeseBool(key, e.standardZahl != 0), e.standardZahl == 0) << e.key;
            break;
        case TEinstellungsArt::Text:
            EXPECT_EQ(tdm->InternalLeseTXT(key, e.standardText), e.standardText) << e.key;
            tdm->InternalSchreibeTXT(key, "Wert ä");
            EXPECT_EQ(tdm->InternalLeseTXT(key, ""), QString::fromUtf8("Wert ä")) << e.key;
            // Only text entries are checked against the catalogue's geschuetzt flag.
            EXPECT_EQ(Tdm::IstGeschuetzteEinstellung(key), e.geschuetzt);
            break;
        }
    }
}

}
