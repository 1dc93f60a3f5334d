// The shared description of the remote database: checked against the wire schema written out below,
// and its server DDL executed on a real SQLite file with the service's collation.

#include "platform/remote/RemoteTables.h"
#include "support/TestEnv.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <string>
#include <vector>

namespace {

// "name kind" pairs separated by commas; kind as the wire schema names it.
std::vector<std::pair<std::string, std::string>> parseColumns(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> result;
    size_t pos = 0;
    // Splits on commas, trims blanks at both ends, then splits at the last blank into name and
    // kind; " ZER_ID int" becomes ("ZER_ID", "int"). Each item needs a name and a kind separated
    // by a blank.
    while (pos < text.size()) {
        size_t end = text.find(',', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string item = text.substr(pos, end - pos);
        const size_t a = item.find_first_not_of(' ');
        const size_t b = item.find_last_not_of(' ');
        item = item.substr(a, b - a + 1);
        const size_t sp = item.rfind(' ');
        result.emplace_back(item.substr(0, sp), item.substr(sp + 1));
        // On the last item end equals size, so pos passes size and the loop ends.
        pos = end + 1;
    }
    return result;
}

// Spells each kind as the expected lists do. Any value outside the enumerators gives "?", which
// matches no listed kind, so the comparison fails.
std::string kindName(RemoteKind k)
{
    switch (k) {
    case RemoteKind::Int: return "int";
    case RemoteKind::Int64: return "int64";
    case RemoteKind::Num: return "num";
    case RemoteKind::Dt: return "dt";
    case RemoteKind::Txt: return "txt";
    case RemoteKind::Enc: return "enc";
    case RemoteKind::Bool: return "bool";
    case RemoteKind::Guid: return "guid";
    case RemoteKind::Colour: return "colour";
    }
    return "?";
}

// Looks the table up, asserts the exact column count, then compares name and kind position by
// position. An added, dropped or reordered column fails. The ASSERTs here return only from this
// helper.
void expectColumns(const char* tableName, const std::string& expected)
{
    SCOPED_TRACE(tableName);
    const RemoteTableDef* t = findRemoteTable(tableName);
    ASSERT_NE(t, nullptr);
    const auto want = parseColumns(expected);
    ASSERT_EQ(t->columns.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(t->columns[i].name.toStdString(), want[i].first) << "column " << i;
        EXPECT_EQ(kindName(t->columns[i].kind), want[i].second) << want[i].first;
    }
}

// Case-blind (ASCII) comparison that ignores trailing blanks, as the service registers it.
int rtrimNoCase(void*, int n1, const void* p1, int n2, const void* p2)
{
    auto* a = static_cast<const unsigned char*>(p1);
    auto* b = static_cast<const unsigned char*>(p2);
    while (n1 > 0 && a[n1 - 1] == ' ')
        --n1;
    while (n2 > 0 && b[n2 - 1] == ' ')
        --n2;
    for (int i = 0; i < n1 && i < n2; ++i) {
        const int x = std::tolower(a[i]), y = std::tolower(b[i]);
        if (x != y)
            return x - y;
    }
    return n1 - n2;
}

// Each test gets a new SQLite file in its own temporary directory. The collation is registered
// under RemoteTextCollation before the schema statements run, so columns declared with that
// collation can be created.
class RemoteServerSchema : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QByteArray path = m_dir.filePath("remote.db").toUtf8();
        ASSERT_EQ(sqlite3_open(path.constData(), &m_db), SQLITE_OK);
        ASSERT_EQ(sqlite3_create_collation(m_db, RemoteTextCollation, SQLITE_UTF8, nullptr, rtrimNoCase), SQLITE_OK);
        // Every schema statement must succeed, which exec reports as an empty string. A failing
        // statement's SQL is printed.
        for (const QString& sql : remoteServerSchemaSql())
            ASSERT_EQ(exec(sql), "") << sql.toStdString();
    }
    void TearDown() override { sqlite3_close(m_db); }

    // Returns an empty string on success, or else SQLite's message. It frees the buffer that
    // sqlite3_exec allocated, and falls back to "error" when SQLite gave no text.
    std::string exec(const QString& sql)
    {
        char* err = nullptr;
        if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err) == SQLITE_OK)
            return {};
        std::string msg = err ? err : "error";
        sqlite3_free(err);
        return msg;
    }

    // Prepares one statement and collects column 0 of each row as text, with NULL shown as
    // "<null>". A prepare failure is recorded and yields an empty list. Stepping stops at the
    // first result that is not a row, so an error midway just ends the list.
    std::vector<std::string> column(const QString& sql)
    {
        std::vector<std::string> values;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(m_db);
            return values;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char* v = sqlite3_column_text(st, 0);
            values.push_back(v ? reinterpret_cast<const char*>(v) : "<null>");
        }
        sqlite3_finalize(st);
        return values;
    }

    QTemporaryDir m_dir;
    sqlite3* m_db = nullptr;
};

} // namespace

TEST(RemoteTables, KeyTablesHaveTheWireColumnsInOrder)
{
    // Lists every column of each key table, with its kind, in wire order.
    expectColumns("Z_Erfassung",
                  "Mandant_ID int, ZER_ID int, ZER_LPE int, ZER_PRO int, ZER_ZKA enc, ZER_ZKS enc, ZER_Type int, "
                  "ZER_LA enc, ZER_Datum dt, ZER_Tag enc, ZER_Von dt, ZER_Bis dt, ZER_Std dt, ZER_Std100 num, "
                  "ZER_Text enc, ZER_Km int, ZER_Ansatz num, ZER_Betrag num, ZER_RechnungsBetrag num, "
                  "ZER_MWSTC int, ZER_StundenFaktor num, ZER_Leistung int, ZER_KostenStd num, ZER_Verrechnet int, "
                  "ZER_VerrechneterBetrag num, ZER_ERFDAT dt, ZER_ERFUSER enc, ZER_MUTDAT dt, ZER_MUTUSER enc, "
                  "ZER_MAT_ID int, ZER_RKA_ID_A int, ZER_RKA_ID_W int, ZER_ADR_ID int, ZER_Konto enc, "
                  "ZER_GanzerTag int, ZER_Eigensch int, ZER_Jahr int, ZER_Monat int, ZER_ZSP_Abteilung enc, "
                  "ZER_MWStExkl int, ZER_StdETyp int, ZER_ExportNr enc, ZER_ExportDatum dt, ZER_ExportUSER enc, "
                  "ZER_Verrechnen enc, ZER_Gesperrt int, ZER_SperrUSER enc, ZER_SperrDatum dt, ZER_RDA_ID int, "
                  "ZER_Bezeichnung enc, ZER_Feiertag enc, ZER_ID_WEB int, ZER_AKT_ID int, ZER_SSP_ID int, "
                  "ZER_MOP_Nr enc, ZER_MOP_OPKey int, ZER_MPR_AuftragNr int, ZER_MPR_LosNr int, ZER_MPR_Nr enc, "
                  "ObjektAdresse enc, ObjektAuftrag enc, ObjektWerkAuftrag enc, ObjektProjekt enc, Owner int, "
                  "MobileID int, geloescht int, VonIstNULL int, BisIstNULL int, StdIstNULL int, OSVERSION txt, "
                  "AppVersion txt, MUTTimeStamp dt, FlagGeloescht bool");
    expectColumns("Z_PRAESENZZEIT",
                  "Mandant_ID int, ZPZ_ID int, ZPZ_LPE_ID int, ZPZ_Datum dt, ZPZ_Von dt, ZPZ_Bis dt, ZPZ_Std dt, "
                  "ZPZ_Std100 num, ZPZ_Jahr int, ZPZ_Monat int, ZPZ_Tag int, ZPZ_ERFDAT dt, ZPZ_ERFUSER enc, "
                  "ZPZ_MUTDAT dt, ZPZ_MUTUSER enc, geloescht int, MobileID int, Owner int, VonIstNULL int, "
                  "BisIstNULL int, StdIstNULL int, OSVERSION txt, AppVersion txt, MUTTimeStamp dt, FlagGeloescht bool");
    expectColumns("A_Personal",
                  "Mandant_ID int, LPE_ID int, LPE_Nr int, LPE_Suchbez enc, LPE_Kürzel enc, LPE_KostenStd num, "
                  "LPE_VerrechnenStd num, LPE_Kennwort enc, MUTTimeStamp dt, FlagGeloescht bool");
    expectColumns("Planung",
                  "Mandant_ID int, MPL_GUID guid, MPL_Datum dt, MPL_OrderNr int, MPL_Betreff enc, MPL_Text enc, "
                  "MPL_PRO int, MPL_RKA_ID_A int, MPL_RKA_ID_W int, MPL_ADR_ID int, MPL_MTM_GUID guid, "
                  "MPL_ERFDAT dt, MPL_ERFUSER enc, MPL_MUTDAT dt, MPL_MUTUSER enc, Owner int, gesperrt int, "
                  "komplett int, erledigt int, geloescht int, ObjektAdresse enc, ObjektAuftrag enc, "
                  "ObjektWerkAuftrag enc, ObjektProjekt enc, MPL_KA enc, MPL_Erledigt int, MPL_von dt, MPL_bis dt, "
                  "MPL_TER_Backcolor enc, MUTTimeStamp dt, FlagGeloescht bool");
    expectColumns("Planung_Team",
                  "Mandant_ID int, MTM_GUID guid, MTM_Bezeichnung txt, MTM_Farbe colour, MTM_ERFDAT dt, "
                  "MTM_ERFUSER txt, MTM_MUTDAT dt, MTM_MUTUSER txt, SyncVersion int");
    expectColumns("Moravel_Team",
                  "Mandant_ID int, MVT_ZER_ID int, MVT_MobileID int, MVT_GUID guid, MVT_Inaktiv bool, "
                  "MVT_ERFDAT dt, MVT_ERFUSER enc, MVT_MUTDAT dt, MVT_MUTUSER enc, Owner int, MUTTimeStamp dt, "
                  "FlagGeloescht bool");
    expectColumns("Moravel_Fotos",
                  "Mandant_ID int, PIC_ID int, PIC_ObjTyp txt, PIC_ObjID int, PIC_BildName txt, PIC_TimeStamp dt, "
                  "PIC_User txt, MobileID int64, Owner int, OwnerFTP int, PIC_ZER_ID int64");
    expectColumns("Mandant",
                  "Mandant_ID int, Mandant_PIN int, Mandant_Kennwort txt, Mandant_inaktiv int, Mandant_Firma txt, "
                  "Mandant_Status int, Mandant_PlanungAktiv int, Mandant_ServerVersion int, Mandant_CryptoCheck txt, "
                  "Mandant_MaxAlterZeiten int, Mandant_BarcodeScanAktiv int");
    expectColumns("SyncVersion", "Mandant_ID int, dtServer dt, dtClients dt, ID_Planung int");
    expectColumns("Dump_Z_PRAESENZZEIT",
                  "Mandant_ID int, ZPZ_ID int, ZPZ_LPE_ID int, ZPZ_Datum dt, ZPZ_Von dt, ZPZ_Bis dt, ZPZ_Std dt, "
                  "ZPZ_Std100 num, ZPZ_Jahr int, ZPZ_Monat int, ZPZ_Tag int, ZPZ_ERFDAT dt, ZPZ_ERFUSER txt, "
                  "ZPZ_MUTDAT dt, ZPZ_MUTUSER txt, SyncVersion int, gesperrt int, komplett int, Owner int, "
                  "MobileID int, ZeitStempel dt");
    // The two views are described like tables and checked the same way.
    expectColumns(RemoteChangeView, "Mandant_ID int, MUTTimeStamp dt, typ txt");
    expectColumns(RemotePlanningKeysView, "Mandant_ID int, typ txt, guid txt, lpe int");
}

TEST(RemoteTables, EncipheredColumnsOfEveryTable)
{
    // Every table that has enciphered columns, with all of them; every other table has none.
    const std::map<std::string, std::string> expected = {
        {"A_Adressen", "ADR_Sortierung,ADR_Anrede,ADR_Name,ADR_Vorname,ADR_Zusatz,ADR_Strasse,ADR_Postfach,"
                       "ADR_Land,ADR_PLZ,ADR_Ort,ADR_Kanton,ADR_Tel1,ADR_FAX,ADR_Tel2,ADR_TEL3BESCHR,ADR_TEL3,"
                       "ADR_TEL4BESCHR,ADR_TEL4,ADR_Email"},
        {"A_Personal", "LPE_Suchbez,LPE_Kürzel,LPE_Kennwort"},
        {"Moravel_Gruppen", "BER_Bezeichnung"},
        {"Moravel_GruppenKA", "GKA_KA"},
        {"Moravel_GruppenKS", "GKS_KS"},
        {"Moravel_User", "USR_UserName,USR_Kurz,USR_UserPW"},
        {"P_PROJEKT", "PRO_Nr,PRO_Bezeichnung,PRO_Beschreibung,PRO_KS,FakturaCode"},
        {"P_PROJEKTPHASEN", "PPH_Nr,PPH_Bezeichnung"},
        {"P_PROJEKTPHASEN_DETAIL", "PPD_ZKA_Nr"},
        {"R_KAUFTRAG", "RKA_ExtAufNr,RKA_Bezeichnung,RKA_Status,RKA_StatusText,RKA_KS,FakturaCode"},
        {"R_KWERKAUFTRAG", "RKA_ExtAufNr,RKA_Bezeichnung,RKA_Status,RKA_StatusText,RKA_KS,FakturaCode"},
        {"Z_KOSTENART", "ZKA_Bezeichnung,ZKA_Konto,ZKA_KS,ZKA_Lohnart,ZKA_LohnartStd,ZKA_Verrechnen"},
        {"Z_KOSTENSTELLE", "ZKS_Bezeichnung"},
        {"Moravel_Filter", "MVF_Tabelle,MVF_Name,MVF_SQL"},
        {"M_Material", "MAT_Nr,MAT_AlternativNr,MAT_EANCODE,MAT_BerCode,MAT_Suchbezeichnung,MAT_Gruppe,"
                       "MAT_Mengeneinheit,MAT_Bezeichnung,MTE_ZusatzText"},
        {"Moravel_Team", "MVT_ERFUSER,MVT_MUTUSER"},
        {"Moravel_TeamZPZ", "MVT_ERFUSER,MVT_MUTUSER"},
        {"Z_Erfassung", "ZER_ZKA,ZER_ZKS,ZER_LA,ZER_Tag,ZER_Text,ZER_ERFUSER,ZER_MUTUSER,ZER_Konto,"
                        "ZER_ZSP_Abteilung,ZER_ExportNr,ZER_ExportUSER,ZER_Verrechnen,ZER_SperrUSER,"
                        "ZER_Bezeichnung,ZER_Feiertag,ZER_MOP_Nr,ZER_MPR_Nr,ObjektAdresse,ObjektAuftrag,"
                        "ObjektWerkAuftrag,ObjektProjekt"},
        {"Z_PRAESENZZEIT", "ZPZ_ERFUSER,ZPZ_MUTUSER"},
        {"Planung", "MPL_Betreff,MPL_Text,MPL_ERFUSER,MPL_MUTUSER,ObjektAdresse,ObjektAuftrag,ObjektWerkAuftrag,"
                    "ObjektProjekt,MPL_KA,MPL_TER_Backcolor"},
    };
    // Every described table is checked, and one without an entry in the map must report no
    // enciphered columns. The join follows column order, so the order within each expected list
    // matters.
    for (const RemoteTableDef& t : remoteTables()) {
        const auto it = expected.find(t.name.toStdString());
        const std::string want = it == expected.end() ? std::string() : it->second;
        EXPECT_EQ(remoteEncipheredColumns(t).join(',').toStdString(), want) << t.name.toStdString();
    }
    // Every key of the map must name a described table, so a misspelt key cannot pass unnoticed.
    for (const auto& [name, columns] : expected)
        EXPECT_NE(findRemoteTable(QString::fromStdString(name)), nullptr) << name;
}

TEST(RemoteTables, ColumnMarksForTheClient)
{
    // Table and column lookups ignore letter case. local() gives the client-side name, so
    // LPE_Kürzel maps to LPE_Kuerzel while plain names come back unchanged.
    const RemoteTableDef& personal = *findRemoteTable("a_personal");
    EXPECT_EQ(findRemoteColumn(personal, "LPE_Kürzel")->local(), "LPE_Kuerzel");
    EXPECT_EQ(findRemoteColumn(personal, "LPE_Suchbez")->local(), "LPE_Suchbez");

    const RemoteTableDef& zer = *findRemoteTable("Z_ERFASSUNG");
    QStringList readOnly, writeOnly, longText;
    // Collects names per flag in column order. One column may carry several flags and land in more
    // than one list.
    for (const RemoteColumnDef& c : zer.columns) {
        if (c.has(RemoteColumnFlag::ReadOnly))
            readOnly << c.name;
        if (c.has(RemoteColumnFlag::WriteOnly))
            writeOnly << c.name;
        if (c.has(RemoteColumnFlag::LongText))
            longText << c.name;
    }
    EXPECT_EQ(readOnly, (QStringList{"ObjektAdresse", "ObjektAuftrag", "ObjektWerkAuftrag", "ObjektProjekt",
                                     "FlagGeloescht"}));
    EXPECT_EQ(writeOnly, (QStringList{"OSVERSION", "AppVersion"}));
    EXPECT_EQ(longText, QStringList{"ZER_Text"});
    EXPECT_TRUE(findRemoteColumn(zer, "MUTTimeStamp")->has(RemoteColumnFlag::ServerMaintained));

    EXPECT_TRUE(findRemoteColumn(*findRemoteTable("Z_KOSTENART"), "Mandant_ID")->has(RemoteColumnFlag::ReadAsText));
    EXPECT_TRUE(findRemoteColumn(*findRemoteTable("Z_KOSTENSTELLE"), "Mandant_ID")->has(RemoteColumnFlag::ReadAsText));
    EXPECT_TRUE(findRemoteColumn(*findRemoteTable("Planung"), "MPL_OrderNr")->has(RemoteColumnFlag::ReadOnly));
    EXPECT_TRUE(findRemoteColumn(*findRemoteTable("Moravel_Fotos"), "PIC_ID")->has(RemoteColumnFlag::Identity));

    // The change view has a MUTTimeStamp column yet reports no change stamp, so the answer is not
    // the column's presence alone.
    EXPECT_TRUE(remoteHasChangeStamp(zer));
    EXPECT_FALSE(remoteHasChangeStamp(*findRemoteTable("Planung_Team")));
    EXPECT_FALSE(remoteHasChangeStamp(*findRemoteTable(RemoteChangeView)));
    // A name with SQL appended finds nothing; only a whole table name matches.
    EXPECT_EQ(findRemoteTable("Z_ERFASSUNG; DROP TABLE Mandant"), nullptr);

    // Kinds map to wire types: Enc travels as text and Colour as int64.
    EXPECT_EQ(remoteWireType(RemoteKind::Enc), "text");
    EXPECT_EQ(remoteWireType(RemoteKind::Colour), "int64");
    EXPECT_EQ(remoteWireType(RemoteKind::Guid), "guid");
    EXPECT_EQ(remoteWireType(RemoteKind::Dt), "datetime");
}

TEST(RemoteTables, ChangeViewCodes)
{
    // The first entries of remoteChangeCodes must be these codes, in this order, with their tables
    // matched regardless of letter case. Later entries are allowed.
    const std::vector<std::pair<std::string, std::string>> tested = {
        {"A_A", "A_Adressen"},      {"A_P", "A_Personal"},         {"U_G", "Moravel_Gruppen"},
        {"U_K", "Moravel_GruppenKA"}, {"U_S", "Moravel_GruppenKS"}, {"U_T", "Moravel_GruppenTeam"},
        {"U_U", "Moravel_User"},    {"P_P", "P_PROJEKT"},          {"P_1", "P_PROJEKTPHASEN"},
        {"P_2", "P_PROJEKTPHASEN_DETAIL"}, {"R_A", "R_KAUFTRAG"},  {"R_W", "R_KWERKAUFTRAG"},
        {"Z_KA", "Z_KOSTENART"},    {"Z_KS", "Z_KOSTENSTELLE"},    {"MVF", "Moravel_Filter"},
        {"ZPT", "Moravel_TeamZPZ"}, {"ZET", "Moravel_Team"},
    };
    const auto& codes = remoteChangeCodes();
    ASSERT_GE(codes.size(), tested.size());
    for (size_t i = 0; i < tested.size(); ++i) {
        EXPECT_EQ(codes[i].code.toStdString(), tested[i].first);
        EXPECT_EQ(codes[i].table.compare(QString::fromStdString(tested[i].second), Qt::CaseInsensitive), 0)
            << tested[i].first;
        EXPECT_TRUE(codes[i].testedByClient);
    }
    // The client finds a code by a text search in the joined list, so no code may hide another.
    for (const RemoteChangeCode& a : codes) {
        // The pointer difference is the entry's index, so testedByClient must be true exactly for
        // the first tested.size() entries and false for every later one.
        EXPECT_EQ(a.testedByClient, &a - codes.data() < std::ptrdiff_t(tested.size()));
        // Every code must name a described table that carries a change stamp.
        EXPECT_TRUE(remoteHasChangeStamp(*findRemoteTable(a.table))) << a.code.toStdString();
        for (const RemoteChangeCode& b : codes) {
            if (&a != &b) {
                // "Z_KA" and "Z_KS" may coexist, but a code "Z_K" would be contained in both and
                // fail here.
                EXPECT_FALSE(a.code.contains(b.code)) << a.code.toStdString() << " holds " << b.code.toStdString();
            }
        }
    }
}

TEST_F(RemoteServerSchema, EveryTableAndViewIsCreated)
{
    for (const RemoteTableDef& t : remoteTables()) {
        const auto type = column(QStringLiteral("SELECT type FROM sqlite_master WHERE name = '%1'").arg(t.name));
        ASSERT_EQ(type.size(), 1u) << t.name.toStdString();
        EXPECT_EQ(type[0], t.isView() ? "view" : "table") << t.name.toStdString();
        // The server's columns are the described ones, in order.
        const auto names = column(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(t.name));
        std::vector<std::string> want;
        for (const QString& n : remoteColumnNames(t))
            want.push_back(n.toStdString());
        EXPECT_EQ(names, want) << t.name.toStdString();
    }
}

TEST_F(RemoteServerSchema, TextsCompareWithoutCaseAndTrailingBlanks)
{
    // The stored value has two trailing blanks and mixed case, yet the query with 'abc' must find
    // it through the collation.
    ASSERT_EQ(exec("INSERT INTO Moravel_User (Mandant_ID, USR_UserID, USR_Kurz, MUTTimeStamp) "
                   "VALUES (7, 1, 'AbC  ', '2026-01-01 00:00:00.000')"), "");
    EXPECT_EQ(column("SELECT USR_UserID FROM Moravel_User WHERE USR_Kurz = 'abc'"), std::vector<std::string>{"1"});
    // A row inserted with its key only takes the kinds' defaults.
    EXPECT_EQ(column("SELECT USR_UserBO || '/' || USR_UserName || '/' || FlagGeloescht FROM Moravel_User"),
              std::vector<std::string>{"0//0"});
    // Team GUIDs match in any letter case.
    ASSERT_EQ(exec("INSERT INTO Planung_Team (Mandant_ID, MTM_GUID) VALUES (7, '{ABCDEF00-0000-0000-0000-000000000001}')"), "");
    // The second GUID differs only in letter case, so the key treats it as a duplicate and the
    // insert must fail.
    EXPECT_NE(exec("INSERT INTO Planung_Team (Mandant_ID, MTM_GUID) VALUES (7, '{abcdef00-0000-0000-0000-000000000001}')"), "");
}

TEST_F(RemoteServerSchema, ViewsListChangesAndPlanningKeys)
{
    // Rows for Mandant 7 go into three stamped tables, one of them flagged deleted, plus one row
    // for Mandant 8.
    ASSERT_EQ(exec("INSERT INTO A_Adressen (Mandant_ID, ADR_ID, MUTTimeStamp) VALUES (7, 1, '2026-01-01 00:00:00.001')"), "");
    ASSERT_EQ(exec("INSERT INTO Moravel_Gruppen (Mandant_ID, BER_ID, MUTTimeStamp, FlagGeloescht) "
                   "VALUES (7, 2, '2026-01-02 00:00:00.000', 1)"), "");
    ASSERT_EQ(exec("INSERT INTO Z_Erfassung (Mandant_ID, ZER_ID, MUTTimeStamp) VALUES (7, -5, '2026-01-03 00:00:00.000')"), "");
    ASSERT_EQ(exec("INSERT INTO Moravel_User (Mandant_ID, USR_UserID, MUTTimeStamp) VALUES (8, 3, '2026-01-04 00:00:00.000')"), "");

    // All three Mandant 7 tables appear once each after grouping. The deleted row is still listed
    // and the Mandant 8 row is not.
    EXPECT_EQ(column(QStringLiteral("SELECT typ FROM %1 WHERE Mandant_ID = 7 AND MUTTimeStamp > '2026-01-01 00:00:00.000' "
                                    "GROUP BY typ ORDER BY typ").arg(RemoteChangeView)),
              (std::vector<std::string>{"A_A", "U_G", "Z_ER"}));
    // The strict comparison excludes the address row, whose stamp equals the bound, which leaves
    // 2.
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(Mandant_ID) FROM %1 WHERE Mandant_ID = 7 "
                                    "AND MUTTimeStamp > '2026-01-01 00:00:00.001'").arg(RemoteChangeView)),
              std::vector<std::string>{"2"});

    // Two planning rows, one flagged deleted, plus a team and one team member with LPE 42.
    ASSERT_EQ(exec("INSERT INTO Planung (Mandant_ID, MPL_GUID) VALUES (7, '{00000000-0000-0000-0000-00000000000A}')"), "");
    ASSERT_EQ(exec("INSERT INTO Planung (Mandant_ID, MPL_GUID, FlagGeloescht) VALUES (7, '{00000000-0000-0000-0000-00000000000B}', 1)"), "");
    ASSERT_EQ(exec("INSERT INTO Planung_Team (Mandant_ID, MTM_GUID) VALUES (7, '{00000000-0000-0000-0000-00000000000C}')"), "");
    ASSERT_EQ(exec("INSERT INTO Planung_TeamPersonal (Mandant_ID, MTP_GUID_Team, MTP_LPE_ID) "
                   "VALUES (7, '{00000000-0000-0000-0000-00000000000C}', 42)"), "");
    // The deleted planning row is absent. The team's GUID appears twice, as P_PT with lpe 0 and as
    // P_PP carrying the member's LPE.
    EXPECT_EQ(column(QStringLiteral("SELECT typ || ' ' || guid || ' ' || lpe FROM %1 WHERE Mandant_ID = 7 ORDER BY typ")
                         .arg(RemotePlanningKeysView)),
              (std::vector<std::string>{"P_PL {00000000-0000-0000-0000-00000000000A} 0",
                                        "P_PP {00000000-0000-0000-0000-00000000000C} 42",
                                        "P_PT {00000000-0000-0000-0000-00000000000C} 0"}));
}

TEST_F(RemoteServerSchema, PhotoInsertGetsAnIdentity)
{
    // MobileID is given a value that does not fit in 32 bits, and the second row leaves it out.
    ASSERT_EQ(exec("INSERT INTO Moravel_Fotos (Mandant_ID, PIC_BildName, MobileID) VALUES (7, 'a.jpg', -5000000000)"), "");
    ASSERT_EQ(exec("INSERT INTO Moravel_Fotos (Mandant_ID, PIC_BildName) VALUES (7, 'b.jpg')"), "");
    // PIC_ID is assigned from 1 upward. The full 64-bit MobileID is kept, and the omitted one
    // defaults to 0.
    EXPECT_EQ(column("SELECT PIC_ID || ':' || MobileID FROM Moravel_Fotos ORDER BY PIC_ID"),
              (std::vector<std::string>{"1:-5000000000", "2:0"}));
}
