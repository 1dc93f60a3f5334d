// The local file at rest: how it is written (write-ahead log), who may read it (modes), and the
// files the module refuses to touch (a folder without room for a journal, another program's file).

#include "support/LocalStoreFixture.h"
#include "support/Unprivileged.h"
#include "support/WarningLog.h"

#include "platform/core/Clock.h"
#include "platform/db/DbFileGuard.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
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
    // The folder is ours: it is made private before anything in it is looked at.
    auto snapshot = [&] {
        QStringList s;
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
    EXPECT_EQ(modeOf(folder()), 0700);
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
        {"only a user version", "PRAGMA user_version = 7;", false},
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


// Files put beside the local file by someone else (in a folder an older release left open) are not
// followed, taken over or changed: the start is refused and names the file.
TEST_F(LocalFileTest, AFilePlantedBesideTheFileIsRefusedAndLeftAsItIs)
{
    struct Case {
        const char* name;
        const char* suffix;
        enum { Link, OfNobody, SecondName } kind;
    };
    const QString elsewhere = tmp.filePath("elsewhere");
    for (const Case& c : {Case{"log index that is a link", "-shm", Case::Link}, Case{"log that is a link", "-wal", Case::Link},
                          Case{"the file itself a link", "", Case::Link}, Case{"log index of another user", "-shm", Case::OfNobody},
                          Case{"journal of another user", "-journal", Case::OfNobody},
                          Case{"log with a second name", "-wal", Case::SecondName}}) {
        SCOPED_TRACE(c.name);
        openModules();
        closeModules();
        const QString planted = dbPath() + QLatin1String(c.suffix);
        const QByteArray p = QFile::encodeName(planted);
        // What the other user's file holds, and the file a link points at, readable by all.
        QFile target(elsewhere);
        ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
        target.write(QByteArray(32768, '\0'));
        target.close();
        ::chmod(QFile::encodeName(folder()).constData(), 0777); // as an older release left it
        int held = -1;
        if (c.kind == Case::Link) {
            if (!*c.suffix) {
                QFile::remove(elsewhere);
                ASSERT_TRUE(QFile::rename(dbPath(), elsewhere));
            }
            ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), p.constData()), 0);
        } else if (c.kind == Case::OfNobody) {
            ASSERT_TRUE(QFile::copy(elsewhere, planted));
            ::chmod(p.constData(), 0666);
            if (::geteuid() == 0) {
                ASSERT_EQ(::chown(p.constData(), 65534, 65534), 0);
            }
            held = ::open(p.constData(), O_RDWR); // the other user still has it open for writing
        } else {
            ASSERT_EQ(::link(QFile::encodeName(elsewhere).constData(), p.constData()), 0);
        }
        ::chmod(QFile::encodeName(elsewhere).constData(), 0644);
        struct stat before {};
        ASSERT_EQ(::lstat(p.constData(), &before), 0);
        const QByteArray bytesBefore = bytesOf(elsewhere);
        const QStringList filesBefore = QDir(folder()).entryList(QDir::Files | QDir::System);

        if (c.kind != Case::OfNobody || ::geteuid() == 0) {
            dialogs->messages.clear();
            openModules();
            EXPECT_FALSE(sqlite->isReady());
            ASSERT_EQ(dialogs->messages.size(), 1);
            EXPECT_TRUE(dialogs->messages.front().contains("keine gewöhnliche Datei")) << dialogs->messages.front().toStdString();
            EXPECT_TRUE(dialogs->messages.front().contains(planted)) << dialogs->messages.front().toStdString();
            closeModules();
            struct stat after {};
            ASSERT_EQ(::lstat(p.constData(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_uid, before.st_uid);
            EXPECT_EQ(after.st_mode, before.st_mode);
            EXPECT_EQ(modeOf(elsewhere), 0644); // not changed through the link
            EXPECT_EQ(bytesOf(elsewhere), bytesBefore);
            EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::System), filesBefore);
            EXPECT_EQ(modeOf(folder()), 0700); // closed to others before anything in it was opened
        }
        if (held >= 0)
            ::close(held);
        QFile::remove(planted);
        if (!*c.suffix) {
            ASSERT_TRUE(QFile::rename(elsewhere, dbPath()));
        }
        QFile::remove(elsewhere);
        openModules();
        EXPECT_TRUE(sqlite->isReady());
        closeModules();
    }
}

// One program per local file: the lock beside it is taken before the file is opened, held while
// the module lives, private to its owner, and given back (its file removed) when the module goes.
TEST_F(LocalFileTest, TheFileIsLockedForOneProgramWhileTheModuleLives)
{
    openModules();
    ASSERT_TRUE(sqlite->isReady());
    EXPECT_EQ(modeOf(DbFileLock::lockPath(dbPath())), 0600);
    DbFileLock::Result r = DbFileLock::Result::Taken;
    EXPECT_EQ(DbFileLock::take(dbPath(), &r), nullptr);
    EXPECT_EQ(r, DbFileLock::Result::HeldElsewhere);
    closeModules();
    EXPECT_FALSE(QFile::exists(DbFileLock::lockPath(dbPath())));
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{"Moravel.sqlite"});
    auto lock = DbFileLock::take(dbPath(), &r);
    EXPECT_NE(lock, nullptr);
    EXPECT_EQ(r, DbFileLock::Result::Taken);
    // A program that holds it keeps the module from the file, which stays as it was.
    const QByteArray before = bytesOf(dbPath());
    openModules();
    EXPECT_FALSE(sqlite->isReady());
    EXPECT_EQ(sqlite->startFehler(), TDbStartFehler::LaeuftBereits);
    ASSERT_EQ(dialogs->messages.size(), 1);
    EXPECT_TRUE(dialogs->messages.front().contains("Moravel arbeitet bereits")) << dialogs->messages.front().toStdString();
    closeModules();
    EXPECT_EQ(bytesOf(dbPath()), before);
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), (QStringList{"Moravel.sqlite", "Moravel.sqlite-lock"}));
    lock.reset();
    openModules();
    EXPECT_TRUE(sqlite->isReady());
}

// After a crash the file's log is not yet written back; whether the file is ours is then read from
// a copy of both in the temp folder. A temp folder that cannot take that copy is no fault of the
// file: the start goes on with it (nothing of it is lost) and the log names the copy that failed.
TEST_F(LocalFileTest, AfterACrashATempFolderThatTakesNoCopyStillOpensTheFile)
{
    openModules();
    ASSERT_TRUE(sqlite->isReady());
    closeModules();
    {
        // What a run leaves that ends without closing the file: a log not written back.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(dbPath()).constData(), &db), SQLITE_OK);
        int on = 1;
        sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &on);
        sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        ASSERT_EQ(sqlite3_exec(db, "INSERT OR REPLACE INTO INTERNAL (KEYVALUE, INTVALUE) VALUES ('NachDemAbsturz', 7)",
                               nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    ASSERT_GT(QFileInfo(dbPath() + "-wal").size(), 0);
    const QString readOnlyTemp = tmp.filePath("temp-read-only");
    ASSERT_TRUE(QDir().mkpath(readOnlyTemp));
    ::chmod(QFile::encodeName(readOnlyTemp).constData(), 0500);
    const QByteArray tmpBefore = qgetenv("TMPDIR");
    Unprivileged::run(tmp.path(), [&] {
        qputenv("TMPDIR", readOnlyTemp.toUtf8());
        WarningLog log;
        dialogs->messages.clear();
        openModules();
        EXPECT_TRUE(sqlite->isReady());
        EXPECT_TRUE(dialogs->messages.empty()) << dialogs->messages.join(" | ").toStdString();
        if (sqlite->isReady()) {
            EXPECT_EQ(tdm->InternalLeseINT("NachDemAbsturz", 0), 7);
        }
        closeModules();
        EXPECT_TRUE(log.lines().join('\n').contains("Sicherheitskopie")) << log.lines().join('\n').toStdString();
        EXPECT_TRUE(QDir(readOnlyTemp).isEmpty());
        qputenv("TMPDIR", tmpBefore);
    });
    ::chmod(QFile::encodeName(readOnlyTemp).constData(), 0700);
}

}
