#include "support/LocalStoreFixture.h"

#include "platform/db/DbError.h"
#include "store/LocalSchema.h"

#include <sqlite3.h>

#include <QFile>
#include <QSet>
#include <map>

namespace {

// Adds to the shared fixture helpers that build files at older versions and read a file's tables
// and indexes in the same text form as the schema definition.
class MigrationTest : public LocalStoreFixture {
protected:
    // A file as the release of that version left it (built by the same run, stopped there).
    void makeFileAtVersion(int version, const QStringList& extraStatements = {})
    {
        // The TDM_Sqlite made with a version brings the file up to that version and no further, as
        // the check below confirms.
        tdm = std::make_unique<Tdm>();
        sqlite = std::make_unique<TDM_Sqlite>(version);
        ASSERT_TRUE(sqlite->isReady());
        ASSERT_EQ(tdm->InternalLeseINT("DBVERSION", 0), version);
        // The extra statements run against the old version's tables, so they may use only the
        // columns that version has.
        for (const QString& s : extraStatements)
            execUi(s);
        // The modules are closed, so the next open starts from the file alone and runs the
        // remaining steps.
        closeModules();
    }

    // The names must stay in alphabetical order, joined by commas without spaces, since they are
    // compared with group_concat's output of the names ordered by name.
    static constexpr const char* kIndexes = "Moravel_Fotos_Owner,Moravel_TeamZPZ_GUID_MobileID,Moravel_TeamZPZ_MobileID,Moravel_TeamZPZ_Owner,"
                                            "Moravel_TeamZPZ_ZPZ_ID,Moravel_Team_GUID_MobileID,Moravel_Team_MobileID,"
                                            "Moravel_Team_Owner,Moravel_Team_ZER_ID,Z_ERFASSUNG_LPE_Datum_Von,Z_ERFASSUNG_MobileID,"
                                            "Z_PRAESENZZEIT_LPE_Datum,Z_PRAESENZZEIT_MobileID";
    // The indexes that were made by a statement (not those of the keys), by name.
    static QString indexesOf(DbConnection& c)
    {
        // Indexes that SQLite makes for primary keys and unique constraints have no sql in
        // sqlite_master, so only those made by a create index statement are listed.
        return scalar(c, "select group_concat(name) from (select name from sqlite_master where type = 'index' and sql is not null"
                         " order by name)");
    }

    std::map<QString, QStringList> columnsOfFile(DbConnection& c)
    {
        std::map<QString, QStringList> result;
        DbQuery t(&c);
        t.setSql("select name from sqlite_master where type = 'table' order by name");
        t.open();
        QStringList names;
        while (!t.eof()) {
            names << t.field(0).asString();
            t.next();
        }
        for (const QString& n : names) {
            DbQuery q(&c);
            q.setSql(QString("select name, type, \"notnull\", dflt_value from pragma_table_info('%1')").arg(n));
            q.open();
            QStringList cols;
            while (!q.eof()) {
                cols << QString("%1 %2 %3 %4").arg(q.field(0).asString(), q.field(1).asString(), q.field(2).asString(), q.field(3).asString()).toUpper();
                q.next();
            }
            result[n.toUpper()] = cols;
        }
        return result;
    }
    static std::map<QString, QStringList> columnsOfSchema()
    {
        std::map<QString, QStringList> result;
        for (const TableDef& t : localSchemaTables()) {
            QStringList cols;
            for (const ColumnDef& c : t.columns)
                cols << QString("%1 %2 %3 %4").arg(c.name, c.type, c.notNull ? "1" : "0", c.defaultSql).toUpper();
            result[t.name.toUpper()] = cols;
        }
        return result;
    }

};

// A file made from nothing must open without a message and get version 60, sync counters of 0, a
// device GUID of 38 characters, UTF-16 text encoding, exactly 37 tables with the schema's columns,
// and the listed indexes.
TEST_F(MigrationTest, NewFileGetsTheWholeSchema)
{
    openModules();
    ASSERT_TRUE(sqlite->isReady());
    EXPECT_TRUE(dialogs->messages.isEmpty());
    EXPECT_EQ(tdm->InternalLeseINT("DBVERSION", 0), 60);
    EXPECT_EQ(tdm->InternalLeseINT("SYNCVERSION", -1), 0);
    EXPECT_EQ(tdm->InternalLeseINT("SyncVersionPlanung", -1), 0);
    EXPECT_EQ(tdm->InternalLeseINT("UpdateInfoAusblenden", -1), 0);
    EXPECT_EQ(tdm->InternalLeseTXT("DeviceGUID", "").size(), 38);
    EXPECT_TRUE(scalarUi("PRAGMA encoding").startsWith("UTF-16"));
    closeModules();
    auto c = rawConnection();
    const auto file = columnsOfFile(*c);
    const auto schema = columnsOfSchema();
    // The count catches tables in the file that the loop over the schema below would not look at.
    EXPECT_EQ(file.size(), 37u);
    for (const auto& [name, cols] : schema) {
        // ASSERT stops the test before file.at is called for a table the file lacks, where it
        // would throw.
        ASSERT_TRUE(file.count(name)) << name.toStdString();
        EXPECT_EQ(file.at(name), cols) << name.toStdString();
    }
    EXPECT_EQ(indexesOf(*c), kIndexes);
}

// The day indexes come with every run to the current version: on an old file that is migrated, on
// a current file made before they existed or with the previous release's day indexes (its rows and
// settings untouched), and on a rebuild. A
// file stopped at an earlier version has none, as its release left it.
TEST_F(MigrationTest, DayIndexesComeWithEveryRunToTheCurrentVersion)
{
    // Version 44 has none of the indexes made by statements yet.
    makeFileAtVersion(44);
    {
        auto c = rawConnection();
        EXPECT_EQ(indexesOf(*c), "");
    }
    // Opening runs the steps from 44 to 60, which create every listed index.
    openModules();
    EXPECT_EQ(scalarUi("select group_concat(name) from (select name from sqlite_master where type = 'index' and sql is not null"
                       " order by name)"), kIndexes);
    // The day's statements find their rows through them.
    const auto plan = [this](const QString& sql) {
        auto q = tdm->GetQueryInstance();
        q->setSql("explain query plan " + sql);
        q->open();
        QString details;
        for (; !q->eof(); q->next())
            details += q->fieldByName("detail").asString() + "\n";
        return details;
    };
    EXPECT_TRUE(plan("select sum(ZPZ_Std100) from Z_Praesenzzeit where zpz_datum = '2024-05-06 00:00:00.000'"
                     " and ZPZ_LPE_ID = 11 and geloescht = 0 and Mandant_ID = 7")
                    .contains("USING INDEX Z_PRAESENZZEIT_LPE_Datum"));
    EXPECT_TRUE(plan("SELECT SUM(ZER_Std100) FROM Z_ERFASSUNG WHERE Mandant_ID = 7 AND ZER_Datum = '2024-05-06 00:00:00.000'"
                     " AND ZER_LPE = 11 AND ZER_Type <= 3 AND geloescht = 0")
                    .contains("USING INDEX Z_ERFASSUNG_LPE_Datum_Von"));
    // The statements that read a person's time entries of a day in the order of their start times
    // get the rows in that order from the index, without sorting a heavy day's wide rows first.
    const struct {
        // The statement, and the index its plan must use.
        const char* sql;
        const char* index;
    } geordnet[] = {
        {"select * from Z_Erfassung where zer_datum = '2024-05-06 00:00:00.000' and ZER_LPE = 11"
         " and Zer_type in (0, 1, 2, 3) and geloescht = 0 and Mandant_ID = 7 order by zer_von",
         "Z_ERFASSUNG_LPE_Datum_Von"},
        {"select * from Z_Erfassung where zer_datum = '2024-05-06 00:00:00.000' and ZER_LPE = 11"
         " and Zer_type in (4, 5, 6, 9) and geloescht = 0 and Mandant_ID = 7 order by zer_von",
         "Z_ERFASSUNG_LPE_Datum_Von"},
        {"SELECT ZER_ID, MobileID, ZER_LPE, ZER_ERFDAT, ZER_Von, BisIstNULL FROM Z_ERFASSUNG WHERE Mandant_ID = 7"
         " AND MobileID <> -5 AND ZER_LPE = 11 AND ZER_Datum = '2024-05-06 00:00:00.000' AND ZER_Type <= 3"
         " AND ZER_Std100 = 0 AND geloescht = 0 ORDER BY ZER_Von",
         "Z_ERFASSUNG_LPE_Datum_Von"},
    };
    // What they return stays: equal start times come in the order they came before, when the rows
    // were sorted after being read.
    execUi("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 40) INSERT INTO Z_ERFASSUNG (Mandant_ID, ZER_ID,"
           " MobileID, ZER_LPE, ZER_Datum, ZER_Type, ZER_Von) SELECT 7, (i * 17) % 41, -i, 11, '2024-05-06 00:00:00.000', 1,"
           " '1899-12-30 0' || (i % 3 + 7) || ':00:00.000' FROM n");
    // Returns the ZER_IDs of the seeded day in start-time order, read from the given table
    // expression. With "not indexed", SQLite may not use an index, so it reads the rows and sorts
    // them.
    const auto reihe = [this](const QString& tabelle) {
        return scalarUi("select group_concat(ZER_ID) from (select ZER_ID from " + tabelle + " where zer_datum = '2024-05-06 00:00:00.000'"
                        " and ZER_LPE = 11 and Zer_type in (0, 1, 2, 3) and geloescht = 0 and Mandant_ID = 7 order by zer_von)");
    };
    // The 40 rows get ZER_IDs (i * 17) % 41, all distinct because 17 and 41 share no factor, and
    // only three start times, 07, 08 or 09 o'clock by i % 3, so about 13 rows share each time. The
    // two orders agree only if the ties come out the same way with and without the index.
    EXPECT_EQ(reihe("Z_Erfassung"), reihe("Z_Erfassung not indexed"));
    // Clears the records, so that the count after the rerun below sees only the record inserted
    // there.
    execUi("delete from Z_ERFASSUNG");
    // Each statement must use its index and must not need a temporary B-tree, which SQLite uses to
    // sort rows after reading them.
    for (const auto& g : geordnet) {
        const QString p = plan(g.sql);
        EXPECT_TRUE(p.contains(QString("USING INDEX ") + g.index)) << g.sql << "\n" << p.toStdString();
        EXPECT_FALSE(p.contains("TEMP B-TREE")) << g.sql << "\n" << p.toStdString();
    }
    // So do the statements on one record that carries the server's id (found by its MobileID).
    EXPECT_TRUE(plan("UPDATE Z_ERFASSUNG SET ZER_Text = 'x' WHERE MobileID = -5 and Mandant_ID = 7")
                    .contains("USING INDEX Z_ERFASSUNG_MobileID"));
    EXPECT_TRUE(plan("select * from Z_PRAESENZZEIT WHERE MobileID = -5 and Mandant_ID = 7")
                    .contains("USING INDEX Z_PRAESENZZEIT_MobileID"));
    // And a record's team group by the record's identity.
    EXPECT_TRUE(plan("SELECT MVT_GUID FROM Moravel_Team WHERE Mandant_ID = 7 AND MVT_MobileID = -5 ORDER BY MVT_Inaktiv LIMIT 1")
                    .contains("USING INDEX Moravel_Team_MobileID"));
    // The photos that wait, without reading the pictures their rows hold before the columns asked for.
    EXPECT_TRUE(plan("select PIC_ID, PIC_BildName, PIC_ZER_ID, MobileID from Moravel_Fotos where Mandant_ID = 7 and Owner in (1, 2)"
                     " and PIC_ZER_ID >= 0 and typeof(PIC_Bild) = 'blob'")
                    .contains("USING INDEX Moravel_Fotos_Owner"));

    // The time entries' day index as the previous release left it, without the start time.
    execUi("drop index Z_ERFASSUNG_LPE_Datum_Von");
    // The attendance day index is dropped as well, so the rerun has to create it again.
    execUi("drop index Z_PRAESENZZEIT_LPE_Datum");
    // The earlier form of the records' day index, without the start time. After the rerun no index
    // of this name may remain.
    execUi("create index Z_ERFASSUNG_LPE_Datum on Z_ERFASSUNG (Mandant_ID, ZER_LPE, ZER_Datum)");
    // The team links' indexes as the previous release left them: one on the group's GUID alone,
    // which the index on the GUID with the MobileID replaces.
    for (const char* i : {"Moravel_Team_GUID_MobileID", "Moravel_TeamZPZ_GUID_MobileID", "Moravel_Team_ZER_ID", "Moravel_TeamZPZ_ZPZ_ID",
                          "Moravel_Team_Owner", "Moravel_TeamZPZ_Owner"})
        execUi(QString("drop index %1").arg(i));
    // The GUID-only indexes of the previous release; they must be gone after the rerun as well.
    execUi("create index Moravel_Team_GUID on Moravel_Team (Mandant_ID, MVT_GUID)");
    execUi("create index Moravel_TeamZPZ_GUID on Moravel_TeamZPZ (Mandant_ID, MVT_GUID)");
    // A record and a removed setting: on a file already at 60, the rerun must create the indexes
    // and leave both as they are.
    execUi("insert into Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID) values (1, -5, -5)");
    execUi("delete from INTERNAL where KEYVALUE = 'SYNCVERSION'");
    closeModules();
    openModules();
    EXPECT_EQ(scalarUi("select group_concat(name) from (select name from sqlite_master where type = 'index' and sql is not null"
                       " order by name)"), kIndexes);
    EXPECT_EQ(tdm->InternalLeseINT("DBVERSION", 0), 60);
    EXPECT_EQ(tdm->InternalLeseINT("SYNCVERSION", -1), -1);
    EXPECT_EQ(scalarUi("select count(*) from Z_ERFASSUNG"), "1");
    // The rebuild must end with the same indexes.
    tdm->SQLiteDB_Neu_Erstellen();
    closeModules();
    auto c = rawConnection();
    EXPECT_EQ(indexesOf(*c), kIndexes);
}

// Deleting a setting and reopening shows that opening a file already at version 60 writes no
// settings: SYNCVERSION stays missing, and the device GUID is the one from before.
TEST_F(MigrationTest, FileAtCurrentVersionIsNotWritten)
{
    openModules();
    execUi("delete from INTERNAL where KEYVALUE = 'SYNCVERSION'");
    const QString guid = tdm->InternalLeseTXT("DeviceGUID", "");
    closeModules();
    openModules();
    EXPECT_EQ(tdm->InternalLeseINT("SYNCVERSION", -1), -1);
    EXPECT_EQ(tdm->InternalLeseTXT("DeviceGUID", ""), guid);
}


// From version 1 the settings survive, while the records and groups written at that version are
// gone. The file then matches the schema table for table.
TEST_F(MigrationTest, VersionOneFileKeepsSettingsAndLosesTheRebuiltTables)
{
    makeFileAtVersion(1, {
        "insert into INTERNAL (KEYVALUE, INTVALUE) values ('TerminalAktiv', 1)",
        "insert into INTERNAL (KEYVALUE, TXTVALUE) values ('User_Name', 'Anna')",
        "insert into Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_Datum, ZER_Von, ZER_Bis, ZER_Std) values "
        "(1, -5, -5, '2024-01-02 00:00:00.000', '1899-12-30 08:00:00.000', '1899-12-30 00:00:00.000', '1899-12-30 00:00:00.000')",
        "insert into Moravel_Gruppen (Mandant_ID, BER_ID, BER_Bezeichnung) values (1, 3, 'Monteure')",
    });
    openModules();
    ASSERT_TRUE(sqlite->isReady());
    EXPECT_EQ(tdm->InternalLeseINT("DBVERSION", 0), 60);
    // The INTVALUE 1 written straight into INTERNAL reads back as true.
    EXPECT_TRUE(tdm->InternalLeseBool("TerminalAktiv", false));
    EXPECT_EQ(tdm->InternalLeseTXT("User_Name", ""), "Anna");
    EXPECT_EQ(scalarUi("select count(*) from Z_ERFASSUNG"), "0");
    EXPECT_EQ(scalarUi("select count(*) from Moravel_Gruppen"), "0");
    closeModules();
    auto c = rawConnection();
    const auto file = columnsOfFile(*c);
    for (const auto& [name, cols] : columnsOfSchema())
        EXPECT_EQ(file.at(name), cols) << name.toStdString();
    EXPECT_EQ(file.size(), 37u);
}

// Steps 30 and 35 build the record, photo and planning tables anew. What waits there to go up was
// never sent and exists nowhere else: it is kept, with the columns of the new form the old one had.
// What the server knows comes again with the next download.
TEST_F(MigrationTest, TablesBuiltAnewKeepWhatWaitsToGoUp)
{
    // Two starting versions: 29 runs both building steps, and 34 runs only step 35.
    const struct {
        int version;
        const char* planning; // the jobs after the upgrade: step 30 builds them anew, step 35 not
    } cases[] = {{29, "{00000000-0000-0000-0000-000000000001}"},
                 {34, "{00000000-0000-0000-0000-000000000001},{00000000-0000-0000-0000-000000000002}"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        // The WAL and shared-memory files are removed too, so nothing of the previous case's file
        // is left beside the new one.
        for (const QString& f : {dbPath(), dbPath() + "-wal", dbPath() + "-shm"})
            QFile::remove(f);
        // Records and attendance rows with CloudStatus 0 are expected to be kept whatever their
        // Owner, and those with status 2 to be dropped. Photos and planning jobs are kept when
        // their Owner is 1.
        makeFileAtVersion(c.version, {
            "insert into Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_Text, Owner, CloudStatus) values "
            "(1, -5, -5, 'geaendert', 1, 0), (1, -6, -6, 'fertig', 0, 0), (1, 7, -7, 'bekannt', 0, 2)",
            "insert into Z_PRAESENZZEIT (Mandant_ID, ZPZ_ID, MobileID, Owner, CloudStatus) values (1, -8, -8, 1, 0), (1, 9, -9, 0, 2)",
            "insert into Moravel_Fotos (Mandant_ID, PIC_ID, PIC_BildName, Owner) values (1, -10, 'neu.jpg', 1), (1, 11, 'alt.jpg', 0)",
            "insert into Planung (Mandant_ID, MPL_GUID, MPL_Betreff, Owner) values "
            "(1, '{00000000-0000-0000-0000-000000000001}', 'neu', 1), (1, '{00000000-0000-0000-0000-000000000002}', 'alt', 0)",
        });
        openModules();
        ASSERT_TRUE(sqlite->isReady());
        EXPECT_EQ(tdm->InternalLeseINT("DBVERSION", 0), 60);
        // Records -6 and -5 keep their texts and owners; record 7, with status 2, is gone.
        EXPECT_EQ(scalarUi("select group_concat(ZER_ID || ':' || ZER_Text || ':' || Owner) from (select * from Z_ERFASSUNG order by ZER_ID)"),
                  "-6:fertig:0,-5:geaendert:1");
        EXPECT_EQ(scalarUi("select group_concat(ZPZ_ID) from Z_PRAESENZZEIT"), "-8");
        EXPECT_EQ(scalarUi("select group_concat(PIC_ID || ':' || PIC_BildName) from Moravel_Fotos"), "-10:neu.jpg");
        // From 29 only the job with Owner 1 remains; from 34 both remain, because step 35 does not
        // rebuild the planning table.
        EXPECT_EQ(scalarUi("select group_concat(MPL_GUID) from (select MPL_GUID from Planung order by MPL_GUID)"), c.planning);
        // No table whose name matches '%_WARTEND' may be left behind.
        EXPECT_EQ(scalarUi("select count(*) from sqlite_master where name like '%_WARTEND'"), "0");
        closeModules();
        auto raw = rawConnection();
        const auto file = columnsOfFile(*raw);
        // Even with kept rows, each rebuilt table still matches the schema exactly.
        for (const auto& [name, cols] : columnsOfSchema())
            EXPECT_EQ(file.at(name), cols) << name.toStdString();
    }
}

TEST_F(MigrationTest, StepsOnTheWayKeepRowsOfTablesThatStay)
{
    // The column name holds a non-ASCII letter and must be quoted. It is built with fromUtf8 so
    // the letter reaches SQLite intact.
    const QString kuerzel = QString::fromUtf8("\"LPE_Kürzel\"");
    makeFileAtVersion(44, {
        QString("insert into A_PERSONAL (Mandant_ID, LPE_ID, LPE_Nr, LPE_Suchbez, %1) values (1, 7, 70, 'Muster', 'MU')").arg(kuerzel),
        "insert into MandantenLogIn (FirmaPin, UserKurz, MandantID, SyncTimeStamp, LastSyncDate) values "
        "(111, 'anna', 1, '2020-06-01 10:00:00.000', '2020-06-01 10:00:00.000')",
        "insert into MandantenLogIn (FirmaPin, UserKurz, MandantID, SyncTimeStamp, LastSyncDate) values "
        "(222, 'bert', 2, '2016-01-01 00:00:00.000', '2016-01-01 00:00:00.000')",
        "insert into SyncFortschritt (Mandant_ID, TabellenName, ZeitStempel) values (1, 'Z_ERFASSUNG', '2020-06-01 10:00:00.000')",
        "insert into Planung_Team (Mandant_ID, MTM_GUID) values (1, '{00000000-0000-0000-0000-000000000001}')",
    });
    openModules();
    ASSERT_TRUE(sqlite->isReady());
    // Step 60 renamed the short-name column and kept the person.
    EXPECT_EQ(scalarUi("select LPE_Kuerzel || '/' || LPE_Suchbez from A_PERSONAL where LPE_ID = 7"), "MU/Muster");
    // Step 45: every tenant downloads everything again, its progress is gone.
    EXPECT_EQ(scalarUi("select group_concat(LastSyncDate, '|') from MandantenLogIn"), "2000-01-01 00:00:00.000|2000-01-01 00:00:00.000");
    EXPECT_EQ(scalarUi("select count(*) from SyncFortschritt"), "0");
    // Step 49: stamps later than 2017-05-01 00:00:00.001 are pulled back, earlier ones stay.
    EXPECT_EQ(scalarUi("select SyncTimeStamp from MandantenLogIn where FirmaPin = 111"), "2017-05-01 00:00:00.001");
    EXPECT_EQ(scalarUi("select SyncTimeStamp from MandantenLogIn where FirmaPin = 222"), "2016-01-01 00:00:00.000");
    // The planning team row written at version 44 is still there.
    EXPECT_EQ(scalarUi("select count(*) from Planung_Team"), "1");
    // A column that a later step adds to the groups table is present.
    EXPECT_EQ(scalarUi("select count(*) from pragma_table_info('Moravel_Gruppen') where name = 'BER_TeamLight'"), "1");
}

// Each case starts from a new file stopped at the given version, with one login and one progress
// row. From 57 both stamps become the first case's value, from 48 both are pulled back to the
// second case's value, and from 58 neither changes. So a step tied to one version runs neither on
// a file that passes it coming from earlier nor on one that starts after it.
TEST_F(MigrationTest, ExactVersionStepsRunOnlyAtTheirVersion)
{
    const QString login = "insert into MandantenLogIn (FirmaPin, UserKurz, MandantID, SyncTimeStamp) values (1, 'a', 1, '2020-01-01 00:00:00.000')";
    const QString progress = "insert into SyncFortschritt (Mandant_ID, TabellenName, ZeitStempel) values (1, 'X', '2020-01-01 00:00:00.000')";
    struct Case { int version; const char* stamp; const char* progress; };
    for (const Case& c : {Case{57, "2000-01-01 00:00:00.000", "2000-01-01 00:00:00.000"},
                          Case{48, "2017-05-01 00:00:00.001", "2017-05-01 00:00:00.001"},
                          Case{58, "2020-01-01 00:00:00.000", "2020-01-01 00:00:00.000"}}) {
        QFile::remove(dbPath());
        makeFileAtVersion(c.version, {login, progress});
        openModules();
        ASSERT_TRUE(sqlite->isReady());
        EXPECT_EQ(scalarUi("select SyncTimeStamp from MandantenLogIn"), c.stamp) << c.version;
        EXPECT_EQ(scalarUi("select ZeitStempel from SyncFortschritt"), c.progress) << c.version;
        closeModules();
    }
}

// A file at version 9 with three MON_ tables: opening removes all of them.
TEST_F(MigrationTest, VersionNineLosesItsPlanningTables)
{
    // The tables get a single throwaway column, since only their names matter.
    makeFileAtVersion(9, {"create table MON_Plan (a int)", "create table MON_Team (a int)", "create table MON_TeamPersonal (a int)"});
    openModules();
    EXPECT_EQ(scalarUi("select count(*) from sqlite_master where name like 'MON_%'"), "0");
}

// TDM_Sqlite(18) runs only step 18 on the version-17 file. The test pins two outcomes: start and
// end lie on the day of MPL_Datum, whose time of day (13:45) plays no part, one hour apart. Order
// number 3 gives 06:00 and order number 25 gives 20:00.
TEST_F(MigrationTest, PlanningHoursFollowTheOrderNumber)
{
    makeFileAtVersion(17, {
        "insert into Planung (Mandant_ID, MPL_GUID, MPL_Datum, MPL_OrderNr) values (1, '{A0000000-0000-0000-0000-000000000001}', '2024-05-06 13:45:00.000', 3)",
        "insert into Planung (Mandant_ID, MPL_GUID, MPL_Datum, MPL_OrderNr) values (1, '{A0000000-0000-0000-0000-000000000002}', '2024-05-06 00:00:00.000', 25)",
    });
    tdm = std::make_unique<Tdm>();
    sqlite = std::make_unique<TDM_Sqlite>(18);
    ASSERT_TRUE(sqlite->isReady());
    EXPECT_EQ(scalarUi("select MPL_von || '|' || MPL_bis from Planung where MPL_OrderNr = 3"), "2024-05-06 06:00:00.000|2024-05-06 07:00:00.000");
    EXPECT_EQ(scalarUi("select MPL_von || '|' || MPL_bis from Planung where MPL_OrderNr = 25"), "2024-05-06 20:00:00.000|2024-05-06 21:00:00.000");
}

// Step 26 sets each flag from whether its time is 00:00: Von at 08:00 gives 0, Bis at 00:00 gives
// 1, Std at 02:00 gives 0, hence "010".
TEST_F(MigrationTest, NullTimeFlagsComeFromZeroTimes)
{
    makeFileAtVersion(25, {
        "insert into Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_Datum, ZER_Von, ZER_Bis, ZER_Std) values "
        "(1, -1, -1, '2024-01-02 00:00:00.000', '1899-12-30 08:00:00.000', '1899-12-30 00:00:00.000', '1899-12-30 02:00:00.000')",
    });
    tdm = std::make_unique<Tdm>();
    sqlite = std::make_unique<TDM_Sqlite>(26);
    EXPECT_EQ(scalarUi("select VonIstNULL || BisIstNULL || StdIstNULL from Z_ERFASSUNG"), "010");
}

// A server look-up that knows only pin 111, as tenant 42, and counts its connects and disconnects;
// reachable decides what connect reports.
class FakeLookup : public RemoteMandantLookup {
public:
    bool connect() override { ++connects; return reachable; }
    int mandantIdForPin(std::int64_t pin) override { return pin == 111 ? 42 : 0; }
    void disconnect() override { ++disconnects; }
    bool reachable = true;
    int connects = 0, disconnects = 0;
};

// Step 34 asks the server for the tenant of each cached login. Pin 111 gets 42, and pin 222,
// unknown to the server, keeps 0. Both logins are handled in one connection, opened and closed
// once.
TEST_F(MigrationTest, TenantIdsAreFilledFromTheServerWhereItKnowsThePin)
{
    makeFileAtVersion(33, {"insert into MandantenLogIn (FirmaPin, UserKurz) values (111, 'a')",
                           "insert into MandantenLogIn (FirmaPin, UserKurz) values (222, 'b')"});
    tdm = std::make_unique<Tdm>();
    auto lookup = std::make_unique<FakeLookup>();
    // A raw pointer is kept so the counters can be read after ownership has moved to the Tdm.
    FakeLookup* fake = lookup.get();
    tdm->setRemoteMandantLookup(std::move(lookup));
    sqlite = std::make_unique<TDM_Sqlite>(34);
    ASSERT_TRUE(sqlite->isReady());
    EXPECT_EQ(scalarUi("select group_concat(MandantID, ',') from (select MandantID from MandantenLogIn order by FirmaPin)"), "42,0");
    EXPECT_EQ(fake->connects, 1);
    EXPECT_EQ(fake->disconnects, 1);
    // 23 characters: the length of the other stamps in these tests, with date, time and
    // milliseconds.
    EXPECT_EQ(scalarUi("select length(SyncTimeStamp) from MandantenLogIn where FirmaPin = 111"), "23");
}

// A step that fails beyond its guard ends the run, and so does a setting or bookmark written in
// the run (they guard themselves) whose error ended SQLite's transaction: the later steps would
// otherwise be written outside it, each on its own, and the file would say 60 with earlier steps
// missing. Either way the file keeps its version, and no step shows, before or after the failure.
TEST_F(MigrationTest, AFailedStepLeavesTheFileAtItsVersion)
{
    // name labels the case, version is the file's starting version, and vorher holds the
    // statements that set up the failure. raise(rollback, ...) in a trigger ends SQLite's whole
    // transaction, which is the failure the second and third cases bring about.
    const struct {
        const char* name;
        int version;
        QStringList vorher;
        const char* spalte;   // a column a step adds, before or after the failure: "table|column"
    } faelle[] = {
        {"a step (45) whose table is gone", 43, {"drop table MandantenLogIn"}, "Moravel_Gruppen|BER_Teamerfassung"},
        {"a setting (step 15)", 14,
         {"create trigger nein before insert on INTERNAL when new.KEYVALUE = 'DeviceGUID' begin select raise(rollback, 'nein'); end"},
         "Z_ERFASSUNG|CloudStatus"},
        {"a tenant's bookmark (step 45)", 43,
         {"insert into MandantenLogIn (FirmaPin, UserKurz, MandantID) values (5, 'anna', 3)",
          "create trigger nein before update on MandantenLogIn begin select raise(rollback, 'nein'); end"},
         "Moravel_Gruppen|BER_ZERnurAnsicht"},
    };
    // For each case: a new file at the version with the failing setup, then an open that must fail
    // with one message, keep the stored version and show no column a step would add.
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        QFile::remove(dbPath());
        makeFileAtVersion(f.version, f.vorher);
        // Messages from building the file are cleared, so only the failure's message is counted.
        dialogs->messages.clear();
        openModules();
        // The modules report not ready rather than carrying on with the file.
        EXPECT_FALSE(sqlite->isReady());
        ASSERT_EQ(dialogs->messages.size(), 1);
        EXPECT_TRUE(dialogs->messages.front().contains("konnte nicht auf den aktuellen Stand gebracht werden"));
        closeModules();
        auto c = rawConnection();
        // Read through a raw connection after closing, so the version stored in the file is what
        // gets checked.
        EXPECT_EQ(scalar(*c, "select INTVALUE from INTERNAL where KEYVALUE = 'DBVERSION'"), QString::number(f.version));
        const QStringList spalte = QString(f.spalte).split('|');
        EXPECT_EQ(scalar(*c, QString("select count(*) from pragma_table_info('%1') where name = '%2'").arg(spalte[0], spalte[1])), "0");
    }
}

// The rebuild first reads the settings and logins it keeps; a read that fails ends it before
// anything is dropped, instead of rebuilding as if there were none.
TEST_F(MigrationTest, RebuildWhoseReadOfTheKeptRowsFailsChangesNothing)
{
    // For each of the two tables the rebuild keeps: a new file at 60 with a setting, a login and a
    // record, then a generated column that cannot be computed. SQLite's abs of the smallest 64-bit
    // integer raises an integer-overflow error, so reading whole rows of that table fails.
    for (const char* tabelle : {"INTERNAL", "MandantenLogIn"}) {
        SCOPED_TRACE(tabelle);
        QFile::remove(dbPath());
        openModules();
        tdm->InternalSchreibeBool("TerminalAktiv", true);
        execUi("insert into MandantenLogIn (FirmaPin, UserKurz, MandantID) values (5, 'anna', 3)");
        execUi("insert into Z_ERFASSUNG (Mandant_ID, ZER_ID) values (3, -1)");
        // A column that cannot be read: every "select *" of the table fails.
        execUi(QString("alter table %1 add column kaputt integer generated always as (abs(-9223372036854775807 - 1)) virtual")
                   .arg(tabelle));
        // The rebuild throws before dropping anything: the setting, the login and the record are
        // all still there.
        EXPECT_THROW(tdm->SQLiteDB_Neu_Erstellen(), DbError);
        EXPECT_TRUE(tdm->InternalLeseBool("TerminalAktiv", false));
        EXPECT_EQ(scalarUi("select UserKurz || '|' || MandantID from MandantenLogIn"), "anna|3");
        EXPECT_EQ(scalarUi("select count(*) from Z_ERFASSUNG"), "1");
        closeModules();
    }
}

// The bad-file tests share everything with the migration fixture; the separate name only groups
// them.
class BadFileTest : public MigrationTest {};

// Each unusable file is reported with exactly one message and leaves the modules not ready, and
// the file keeps every byte.
TEST_F(BadFileTest, FilesThatCannotBeUsedAreReportedAndLeftUntouched)
{
    // Not a database.
    {
        QFile f(dbPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 3000 bytes that do not start with SQLite's file header.
        f.write(QByteArray(3000, 'x'));
    }
    openModules();
    EXPECT_FALSE(sqlite->isReady());
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_TRUE(dialogs->messages.front().contains("keine Moravel-Datenbank"));
    closeModules();
    {
        QFile f(dbPath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray(3000, 'x'));
    }

    // From a newer program.
    QFile::remove(dbPath());
    // A file that says version 61, one above the version this run builds; the message must name
    // 61.
    makeFileAtVersion(60, {"update INTERNAL set INTVALUE = 61 where KEYVALUE = 'DBVERSION'"});
    QFile f(dbPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file's bytes are kept, to compare them after the failed open.
    const QByteArray before = f.readAll();
    f.close();
    dialogs->messages.clear();
    openModules();
    EXPECT_FALSE(sqlite->isReady());
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_TRUE(dialogs->messages.front().contains("neueren Moravel-Version"));
    EXPECT_TRUE(dialogs->messages.front().contains("61"));
    closeModules();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// Another connection holds the file in exclusive mode with an open exclusive transaction, so the
// open must fail with one message. After that connection commits and closes, the file opens
// normally.
TEST_F(BadFileTest, AFileLockedByAnotherProgramIsReported)
{
    makeFileAtVersion(60);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(dbPath().toUtf8().constData(), &other), SQLITE_OK);
    // In locking_mode EXCLUSIVE, SQLite keeps the lock until the connection closes, so the close
    // below, not the commit, is what frees the file.
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    openModules();
    EXPECT_FALSE(sqlite->isReady());
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_TRUE(dialogs->messages.front().contains("von einem anderen Programm verwendet"));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    closeModules();
    openModules();
    EXPECT_TRUE(sqlite->isReady());
}

// The rebuild copies the kept logins into the new table. Here the old table allows a login without
// a tenant id and the new one does not, so the copy fails and the rebuild throws. The checks that
// follow show that everything is rolled back: settings, version, the login with its null, the
// record and the table count.
TEST_F(MigrationTest, RebuildWhoseCopyBackFailsLeavesTheFileAsItWas)
{
    openModules();
    tdm->InternalSchreibeBool("TerminalAktiv", true);
    tdm->InternalSchreibeINT("aktuelleZER", -100);
    execUi("insert into Z_ERFASSUNG (Mandant_ID, ZER_ID) values (3, -1)");
    // A cached login that the new table refuses: it has no tenant id, which the new form requires.
    execUi("drop table MandantenLogIn");
    // The login table is replaced by one whose MandantID may be null.
    execUi("create table MandantenLogIn (FirmaPin integer not null, UserKurz nvarchar(50) not null, MandantID integer,"
           " primary key (FirmaPin, UserKurz))");
    execUi("insert into MandantenLogIn (FirmaPin, UserKurz, MandantID) values (5, 'anna', null)");
    // The table count before the rebuild, to compare with the count after it fails.
    const QString tabellen = scalarUi("select count(*) from sqlite_master where type = 'table'");

    EXPECT_THROW(tdm->SQLiteDB_Neu_Erstellen(), DbError);

    // Nothing of the rebuild stays: settings, the login and the records are those from before.
    EXPECT_TRUE(tdm->InternalLeseBool("TerminalAktiv", false));
    EXPECT_EQ(tdm->InternalLeseINT("aktuelleZER", 0), -100);
    EXPECT_EQ(tdm->InternalLeseINT("DBVERSION", 0), 60);
    EXPECT_EQ(scalarUi("select UserKurz || '|' || ifnull(MandantID, '-') from MandantenLogIn"), "anna|-");
    EXPECT_EQ(scalarUi("select count(*) from Z_ERFASSUNG"), "1");
    EXPECT_EQ(scalarUi("select count(*) from sqlite_master where type = 'table'"), tabellen);
}

// The rebuild stops and clears the sync thread, keeps some settings and drops others, keeps the
// logins but empties their sync stamps, drops the records, and leaves the schema's 37 tables.
TEST_F(MigrationTest, RebuildKeepsSettingsAndLoginsOnly)
{
    openModules();
    tdm->InternalSchreibeBool("TerminalAktiv", true);
    tdm->InternalSchreibeBool("BarcodeScanAktiv", true);
    tdm->InternalSchreibeINT("aktuelleZER", -100);
    tdm->InternalSchreibeTXT("Firma_Kennwort", "pw");
    const QString guid = tdm->InternalLeseTXT("DeviceGUID", "");
    execUi("insert into MandantenLogIn (FirmaPin, UserKurz, MandantID, SyncTimeStamp, LastSyncDate) values (5, 'anna', 3, '2024-01-01 00:00:00.000', '2024-01-01 00:00:00.000')");
    execUi("insert into Z_ERFASSUNG (Mandant_ID, ZER_ID) values (3, -1)");
    // A thread state set on the module, so the test can see the rebuild terminate it.
    auto thread = std::make_shared<SyncThreadState>();
    tdm->FDatenAusCloudThread = thread;

    tdm->SQLiteDB_Neu_Erstellen();

    EXPECT_TRUE(thread->Terminated());
    EXPECT_EQ(tdm->FDatenAusCloudThread, nullptr);
    EXPECT_TRUE(tdm->InternalLeseBool("TerminalAktiv", false));
    // The dropped settings read back as the default -1.
    EXPECT_EQ(tdm->InternalLeseINT("BarcodeScanAktiv", -1), -1);
    EXPECT_EQ(tdm->InternalLeseINT("aktuelleZER", -1), -1);
    EXPECT_EQ(tdm->InternalLeseINT("DBVERSION", 0), 60);
    // The device GUID survives the rebuild.
    EXPECT_EQ(tdm->InternalLeseTXT("DeviceGUID", ""), guid);
    EXPECT_EQ(tdm->InternalLeseTXT("Firma_Kennwort", ""), "pw");
    // Both stamps are empty text, not NULL: with ||, a NULL would turn the whole result into NULL.
    EXPECT_EQ(scalarUi("select UserKurz || '|' || MandantID || '|' || SyncTimeStamp || '|' || LastSyncDate from MandantenLogIn"), "anna|3||");
    EXPECT_EQ(scalarUi("select count(*) from Z_ERFASSUNG"), "0");
    EXPECT_EQ(scalarUi("select count(*) from sqlite_master where type = 'table'"), "37");
}

}
