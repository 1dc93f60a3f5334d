// The local file at rest: how it is written (write-ahead log), who may read it (modes), and the
// files the module refuses to touch (a folder without room for a journal, another program's file).

#include "support/LocalStoreFixture.h"
#include "support/Unprivileged.h"

#include "platform/core/Clock.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return static_cast<int>(st.st_mode & 07777);
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Bytes 18 and 19 of the header: 1 for the rollback journal, 2 for the write-ahead log.
int formatVersion(const QString& path)
{
    const QByteArray head = bytesOf(path).left(20);
    return head.size() == 20 ? head.at(18) * 10 + head.at(19) : -1;
}

// Any SQLite 3 program: a plain handle with the library's defaults.
QString plainScalar(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    QString result = "open failed";
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        else
            result = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return result;
}

class LocalFileTest : public LocalStoreFixture {
protected:
    void TearDown() override
    {
        ::chmod(QFile::encodeName(programDir + "/DB").constData(), 0700);
        TDM_Sqlite::setRollbackJournalForMeasurement(false);
        LocalStoreFixture::TearDown();
    }
    QString folder() const { return programDir + "/DB"; }
};

TEST_F(LocalFileTest, TheFileIsPrivateAndWrittenThroughALogThatIsFoldedBackOnClose)
{
    ASSERT_EQ(modeOf(folder()) & 077, 0755 & 077); // as the installation made it
    openModules();
    ASSERT_TRUE(sqlite->isReady());
    execUi("INSERT INTO Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_Text) VALUES (1, -5, -5, 'Montage')");
    EXPECT_EQ(scalarUi("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(scalarUi("PRAGMA synchronous"), "1");
    EXPECT_EQ(modeOf(folder()), 0700);
    EXPECT_EQ(modeOf(dbPath()), 0600);
    EXPECT_EQ(modeOf(dbPath() + "-wal"), 0600);
    EXPECT_EQ(modeOf(dbPath() + "-shm"), 0600);
    // The log is written back when the module closes the file for good: the file alone holds
    // everything.
    scheduler->advance(150);
    closeModules();
    EXPECT_FALSE(QFile::exists(dbPath() + "-wal"));
    EXPECT_FALSE(QFile::exists(dbPath() + "-shm"));
    EXPECT_EQ(formatVersion(dbPath()), 22);
    EXPECT_EQ(plainScalar(dbPath(), "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(plainScalar(dbPath(), "SELECT ZER_Text FROM Z_ERFASSUNG WHERE MobileID = -5"), "Montage");

    // The rebuild keeps the log.
    openModules();
    tdm->SQLiteDB_Neu_Erstellen();
    EXPECT_EQ(scalarUi("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(scalarUi("SELECT count(*) FROM Z_ERFASSUNG"), "0");
    closeModules();
    EXPECT_EQ(plainScalar(dbPath(), "PRAGMA integrity_check"), "ok");
}

TEST_F(LocalFileTest, AFileOfAnEarlierReleaseIsTightenedAndTurnedOverKeepingItsRows)
{
    TDM_Sqlite::setRollbackJournalForMeasurement(true);
    openModules();
    execUi("INSERT INTO Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_Text) VALUES (1, -5, -5, 'alt')");
    closeModules();
    ASSERT_EQ(formatVersion(dbPath()), 11);
    ::chmod(QFile::encodeName(dbPath()).constData(), 0644);
    ::chmod(QFile::encodeName(folder()).constData(), 0755);
    TDM_Sqlite::setRollbackJournalForMeasurement(false);

    openModules();
    ASSERT_TRUE(sqlite->isReady());
    EXPECT_EQ(modeOf(folder()), 0700);
    EXPECT_EQ(modeOf(dbPath()), 0600);
    EXPECT_EQ(scalarUi("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(scalarUi("SELECT ZER_Text FROM Z_ERFASSUNG WHERE MobileID = -5"), "alt");
    closeModules();

    // The analysis copy leaves as one plain file that only its owner may read.
    openModules();
    const QString copy = tdm->DumpZuCloudLaden(TDateTime::encode(2024, 5, 2));
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_EQ(modeOf(copy), 0600);
    EXPECT_EQ(formatVersion(copy), 11);
    EXPECT_FALSE(QFile::exists(copy + "-wal"));
    EXPECT_EQ(plainScalar(copy, "SELECT ZER_Text FROM Z_ERFASSUNG WHERE MobileID = -5"), "alt");
}

TEST_F(LocalFileTest, AReadOnlyFolderOrFileIsRefusedAndNothingIsWritten)
{
    struct Case {
        const char* name;
        const char* target; // "" the folder, else the suffix of the file's name
        int mode;
    };
    // The folder: no room for a journal or log beside a writable file. The file: in
    // write-ahead-log mode it cannot even be read without write permission. The log: left by a
    // run under another user, it cannot be written either.
    for (const Case& c : {Case{"read-only folder", nullptr, 0500}, Case{"read-only file", "", 0400},
                          Case{"read-only log", "-wal", 0400}}) {
        SCOPED_TRACE(c.name);
        openModules();
        closeModules();
        ASSERT_EQ(formatVersion(dbPath()), 22);
        const QString target = c.target ? dbPath() + QLatin1String(c.target) : folder();
        QStringList files{"Moravel.sqlite"};
        if (c.target && *c.target) {
            QFile log(target);
            ASSERT_TRUE(log.open(QIODevice::WriteOnly)); // an empty log: nothing to replay
            log.close();
            files << "Moravel.sqlite-wal";
        }
        ::chmod(QFile::encodeName(target).constData(), static_cast<mode_t>(c.mode));
        Unprivileged::run(tmp.path(), [&] {
            const QByteArray before = bytesOf(dbPath());
            dialogs->messages.clear();
            openModules();
            EXPECT_FALSE(sqlite->isReady());
            ASSERT_EQ(dialogs->messages.size(), 1);
            EXPECT_TRUE(dialogs->messages.front().contains("schreibgeschützt")) << dialogs->messages.front().toStdString();
            closeModules();
            EXPECT_EQ(bytesOf(dbPath()), before);
            EXPECT_EQ(QDir(folder()).entryList(QDir::Files), files);
            EXPECT_EQ(modeOf(target), c.mode); // not made writable behind the administrator's back
        });
        ::chmod(QFile::encodeName(target).constData(), c.target ? 0600 : 0700);
        QFile::remove(dbPath() + "-wal");
    }
}

TEST_F(LocalFileTest, AForeignFileInWriteAheadModeStaysByteForByteAsItWas)
{
    // Another program's file with its log not yet written back, readable by others.
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(dbPath()).constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode = WAL; CREATE TABLE kunden (id int, name text);"
                                   "INSERT INTO kunden VALUES (1, 'Meier');", nullptr, nullptr, nullptr), SQLITE_OK);
        int on = 1;
        sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &on);
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_close(db);
    }
    ::chmod(QFile::encodeName(dbPath()).constData(), 0644);
    ASSERT_GT(QFileInfo(dbPath() + "-wal").size(), 0);
    auto snapshot = [&] {
        QStringList s{QString::number(modeOf(folder()), 8)};
        for (const QString& f : QDir(folder()).entryList(QDir::Files))
            s << f + " " + QString::number(modeOf(folder() + "/" + f), 8) + " " + QString::fromLatin1(bytesOf(folder() + "/" + f).toHex());
        return s;
    };
    const QStringList before = snapshot();
    openModules();
    EXPECT_FALSE(sqlite->isReady());
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_TRUE(dialogs->messages.front().contains("keine Moravel-Datenbank")) << dialogs->messages.front().toStdString();
    closeModules();
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(plainScalar(dbPath(), "SELECT name FROM kunden"), "Meier");
}

TEST_F(LocalFileTest, ASqliteFileOfAnotherProgramIsRefusedUnchanged)
{
    struct Case {
        const char* name;
        const char* sql;
        bool ours;
    };
    const Case cases[] = {
        {"another program's tables", "CREATE TABLE kunden (id int, name text); INSERT INTO kunden VALUES (1, 'Meier');", false},
        {"a settings table without a version",
         "CREATE TABLE INTERNAL (KEYVALUE text, INTVALUE int); CREATE TABLE kunden (id int); INSERT INTO INTERNAL VALUES ('x', 1);", false},
        {"a settings table of another shape", "CREATE TABLE internal (a int); CREATE TABLE kunden (id int);", false},
        {"only the settings table of a first start that stopped",
         "CREATE TABLE IF NOT EXISTS INTERNAL (KEYVALUE varchar(50) PRIMARY KEY NOT NULL, INTVALUE integer DEFAULT 0, TXTVALUE varchar(255) DEFAULT '');",
         true},
        // No table, but something of another program all the same.
        {"only a view", "CREATE VIEW kunden AS SELECT 1 AS id;", false},
        {"only an application id", "PRAGMA application_id = 1234;", false},
        {"the settings table of a first start and a view",
         "CREATE TABLE IF NOT EXISTS INTERNAL (KEYVALUE varchar(50) PRIMARY KEY NOT NULL, INTVALUE integer DEFAULT 0, TXTVALUE varchar(255) DEFAULT '');"
         "CREATE VIEW kunden AS SELECT 1 AS id;",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(dbPath());
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(dbPath()).constData(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, c.sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        const QByteArray before = bytesOf(dbPath());
        dialogs->messages.clear();
        openModules();
        EXPECT_EQ(sqlite->isReady(), c.ours);
        if (!c.ours) {
            ASSERT_EQ(dialogs->messages.size(), 1);
            EXPECT_TRUE(dialogs->messages.front().contains("keine Moravel-Datenbank"));
        } else {
            EXPECT_EQ(tdm->InternalLeseINT("DBVERSION", 0), 60);
        }
        closeModules();
        if (!c.ours) {
            EXPECT_EQ(bytesOf(dbPath()), before);
            EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{"Moravel.sqlite"});
        }
    }
}

}
