// SQLite's failures as the user reads them: one German sentence for each kind, SQLite's own text in
// the log only; real failures of the layer carry them too.

#include "DbConnection.h"
#include "DbError.h"
#include "DbQuery.h"
#include "FailureNote.h"

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <sqlite3.h>

// The table pairs each SQLite result code, plus the errno where the kind depends on it, with the
// one sentence a user sees. SQLite's own text, here "sqlite says so", may appear only in logText.
TEST(DbFailureReason, EachKindOfSqliteFailureHasItsGermanSentence)
{
    // Several codes share a sentence. SQLITE_BUSY and SQLITE_LOCKED_SHAREDCACHE both read as busy,
    // and SQLITE_FULL and a write error with EDQUOT both read as a full disk.
    const struct {
        const char* name;
        int code;
        // The errno given with the code: a write I/O error with EDQUOT is expected to read as a
        // full disk, while a read I/O error with EIO reads as a disk fault.
        int systemErrno;
        const char* sentence;
    } faelle[] = {
        {"file locked", SQLITE_BUSY, 0, "Die Datenbank ist gerade von der Synchronisation belegt. Bitte versuchen Sie es gleich noch einmal."},
        {"table locked", SQLITE_LOCKED_SHAREDCACHE, 0, "Die Datenbank ist gerade von der Synchronisation belegt. Bitte versuchen Sie es gleich noch einmal."},
        {"disk full", SQLITE_FULL, 0, "Der Speicher ist voll: die lokale Datenbank kann nicht wachsen"},
        {"quota used up while writing", SQLITE_IOERR_WRITE, EDQUOT, "Der Speicher ist voll: die lokale Datenbank kann nicht wachsen"},
        {"read-only", SQLITE_READONLY, 0, "Die lokale Datenbank ist schreibgeschützt"},
        {"file damaged", SQLITE_CORRUPT, 0, "Die lokale Datenbank ist beschädigt"},
        {"no database", SQLITE_NOTADB, 0, "Die Datei ist keine Datenbank"},
        {"cannot open", SQLITE_CANTOPEN, 0, "Die lokale Datenbank kann nicht geöffnet werden (sie fehlt, oder es fehlt die Berechtigung)"},
        {"disk error", SQLITE_IOERR_READ, EIO, "Die lokale Datenbank konnte nicht gelesen oder geschrieben werden (Fehler des Datenträgers)"},
        {"duplicate row", SQLITE_CONSTRAINT_UNIQUE, 0, "Der Eintrag verletzt eine Regel der Datenbank (er ist schon vorhanden oder unvollständig)"},
        {"time limit", SQLITE_INTERRUPT, 0, "Die Abfrage hat zu lange gedauert und wurde abgebrochen"},
        {"no memory", SQLITE_NOMEM, 0, "Der Arbeitsspeicher reicht nicht aus"},
        {"statement refused", SQLITE_ERROR, 0, "Die lokale Datenbank hat die Anweisung nicht ausgeführt"},
    };
    for (const auto& f : faelle) {
        // Labels every failed expectation with the case's name, since all cases run in one test.
        SCOPED_TRACE(f.name);
        // Made anew in each pass before the error is built, so the reason it reports is compared
        // against this case alone.
        const FailureWatch vermerkt;
        const DbError e(f.code, QStringLiteral("sqlite says so"), f.systemErrno);
        EXPECT_EQ(e.userReason(), QString::fromUtf8(f.sentence));
        // what() carries the same German sentence, so a catch of std::exception shows the user
        // that text too.
        EXPECT_EQ(QString::fromUtf8(e.what()), QString::fromUtf8(f.sentence));
        // Example: for SQLITE_FULL this is "Der Speicher ist voll: die lokale Datenbank kann nicht
        // wachsen (sqlite says so)".
        EXPECT_EQ(e.logText(), QString::fromUtf8(f.sentence) + " (sqlite says so)");
        EXPECT_EQ(vermerkt.reason(), QString::fromUtf8(f.sentence)); // what a caught failure leaves
    }
    // A trigger's RAISE() carries the schema's own words; our own German reasons stay as written.
    EXPECT_EQ(DbError(SQLITE_CONSTRAINT_TRIGGER, "gesperrt").userReason(), "gesperrt");
    // withReason keeps the given text as the user reason in place of the table's sentence for that
    // code.
    EXPECT_EQ(DbError::withReason(SQLITE_MISMATCH, "Eine Zahl passt nicht").userReason(), "Eine Zahl passt nicht");
    // For an exception that is no DbError, the static logText returns its what() text unchanged.
    EXPECT_EQ(DbError::logText(std::runtime_error("plain")), "plain");
}

TEST(DbFailureReason, RealFailuresOfTheLayerSayThemInGerman)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A file that is no database.
    const QString fremd = dir.filePath("fremd.sqlite");
    {
        QFile f(fremd);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Bytes of 'x' carry no SQLite header, so open() must throw rather than accept the file.
        f.write(QByteArray(4096, 'x'));
    }
    DbConnectionOptions o;
    o.path = fremd;
    o.createIfMissing = false;
    DbConnection c(o);
    try {
        c.open();
        // Reached only when open() did not throw, and then the test fails.
        FAIL() << "opened a file that is no database";
    } catch (const DbError& e) {
        EXPECT_EQ(e.userReason(), "Die Datei ist keine Datenbank");
        EXPECT_TRUE(e.logText().startsWith("Die Datei ist keine Datenbank (")) << e.logText().toStdString();
        // SQLite's English message stays in the log after the German sentence.
        EXPECT_TRUE(e.logText().contains("not a database")) << e.logText().toStdString();
    }
    // A statement on a table that does not exist.
    DbConnectionOptions p;
    p.path = dir.filePath("gut.sqlite");
    DbConnection gut(p);
    DbQuery q(&gut);
    q.setSql(QStringLiteral("SELECT * FROM fehlt"));
    try {
        // Expected to throw with the generic refused-statement sentence, the one the first test
        // gives SQLITE_ERROR, while the log keeps "no such table: fehlt".
        q.open();
        FAIL() << "read a table that does not exist";
    } catch (const DbError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), "Die lokale Datenbank hat die Anweisung nicht ausgeführt");
        EXPECT_TRUE(e.logText().contains("no such table: fehlt")) << e.logText().toStdString();
    }
}
