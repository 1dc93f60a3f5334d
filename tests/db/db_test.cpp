#include "DbConnection.h"
#include "DbError.h"
#include "DbQuery.h"
#include "DbTransaction.h"
#include "support/Unprivileged.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

namespace {

class DbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("test.sqlite");
        opt.path = path;
        opt.busyTimeoutMs = 200;
        opt.leaseTimeoutMs = 300;
        conn = std::make_unique<DbConnection>(opt);
    }

    QTemporaryDir dir;
    QString path;
    DbConnectionOptions opt;
    std::unique_ptr<DbConnection> conn;
};

TEST_F(DbTest, NewFileIsUtf16AndOpensOnDemand)
{
    EXPECT_FALSE(conn->isOpen());
    DbQuery q(conn.get());
    q.setSql("CREATE TABLE t (a integer); INSERT INTO t VALUES (1); ");
    q.execSql();
    EXPECT_TRUE(conn->isOpen());
    q.setSql("PRAGMA encoding");
    q.open();
    EXPECT_TRUE(q.field(0).asString().startsWith("UTF-16"));
    q.setSql("PRAGMA locking_mode");
    q.open();
    EXPECT_EQ(q.field(0).asString(), "exclusive");
}

TEST_F(DbTest, ParametersAndFieldsMatchWithoutRegardToCase)
{
    conn->exec("CREATE TABLE z (Mandant_ID int, ZER_Datum datetime, Txt text, F float, B blob)");
    DbQuery ins(conn.get());
    ins.setSql("INSERT INTO z VALUES (:mandant_id, :Tag, :txt, :F, :b)");
    ins.paramByName("Mandant_ID").setAsInteger(7);
    ins.paramByName("TAG").setAsDate(TDateTime::encode(2024, 3, 5, 14, 30));
    ins.paramByName(":Txt").setAsString(QString::fromUtf8("Grüße"));
    ins.paramByName("f").setAsFloat(1.25);
    ins.paramByName("B").setAsBlob(QByteArray("\x01\x02", 2));
    EXPECT_EQ(ins.execSql(), 1);

    DbQuery q(conn.get());
    q.setSql("select * from z where ZER_Datum = :tag and mandant_id = :MID");
    q.paramByName("tag").setAsDateTime(TDateTime::encode(2024, 3, 5));
    q.paramByName("mid").setAsInteger(7);
    q.open();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.fieldByName("mandant_ID").asInteger(), 7);
    EXPECT_EQ(q.fieldByName("zer_datum").asString(), "2024-03-05 00:00:00.000");
    EXPECT_EQ(q.fieldByName("ZER_DATUM").asDateTime(), TDateTime::encode(2024, 3, 5));
    EXPECT_EQ(q.fieldByName("txt").asString(), QString::fromUtf8("Grüße"));
    EXPECT_DOUBLE_EQ(q.fieldByName("F").asFloat(), 1.25);
    EXPECT_EQ(q.fieldByName("b").asBytes(), QByteArray("\x01\x02", 2));
    EXPECT_EQ(q.findField("nope"), nullptr);
    EXPECT_THROW(q.fieldByName("nope"), DbError);
    q.next();
    EXPECT_TRUE(q.eof());
}

TEST_F(DbTest, NullAndWrongKindsReadAsDefaults)
{
    DbQuery q(conn.get());
    q.setSql("select NULL as n, 'abc' as t, '42' as num, 2.6 as f, '1.1.2000' as d");
    q.open();
    const DbField& n = q.fieldByName("n");
    EXPECT_TRUE(n.isNull());
    EXPECT_EQ(n.asInteger(), 0);
    EXPECT_EQ(n.asString(), QString());
    EXPECT_FALSE(n.asBoolean());
    EXPECT_EQ(n.asDateTime(), TDateTime());
    EXPECT_EQ(q.fieldByName("t").asInteger(), 0);
    EXPECT_FALSE(q.fieldByName("t").value().toExactInteger().has_value());
    EXPECT_EQ(q.fieldByName("num").asInteger(), 42);
    EXPECT_EQ(*q.fieldByName("num").value().toExactInteger(), 42);
    EXPECT_EQ(q.fieldByName("f").asInteger(), 3);
    EXPECT_EQ(q.fieldByName("d").asDateTime(), TDateTime());
}

TEST_F(DbTest, UnsetParameterIsNullAndRowsWalkInOrder)
{
    conn->exec("CREATE TABLE t (a int, b text)");
    DbQuery ins(conn.get());
    ins.setSql("INSERT INTO t VALUES (:a, :b)");
    for (int i = 1; i <= 3; ++i) {
        ins.paramByName("a").setAsInteger(i);
        ins.execSql();
    }
    DbQuery q(conn.get());
    q.setSql("select a, b from t order by a");
    q.open();
    int expected = 1;
    while (!q.eof()) {
        EXPECT_EQ(q.fieldByName("a").asInteger(), expected++);
        EXPECT_TRUE(q.fieldByName("b").isNull());
        q.next();
    }
    EXPECT_EQ(expected, 4);
    q.setSql("select a from t where a > 10");
    q.open();
    EXPECT_TRUE(q.eof());
    EXPECT_EQ(q.fieldNames(), QStringList{"a"});
}

TEST_F(DbTest, CommentsAfterTheLastStatementLeaveItsRows)
{
    conn->exec("CREATE TABLE t (a int); INSERT INTO t VALUES (5); -- the first row");
    const char* const texts[] = {"select a from t; -- c", "select a from t /* c */;", "select a from t;\n-- c\n  ;",
                                 "insert into t values (6); select a from t where a = 5; /* not closed"};
    for (const char* text : texts) {
        for (bool readOnly : {false, true}) {
            if (readOnly && QByteArray(text).startsWith("insert"))
                continue;
            DbQuery q(conn.get());
            q.setReadOnlyStatement(readOnly);
            q.setSql(text);
            ASSERT_NO_THROW(q.open()) << text;
            ASSERT_FALSE(q.eof()) << text;
            EXPECT_EQ(q.field(0).asInteger(), 5) << text;
        }
    }
    DbQuery q(conn.get());
    q.setSql("select count(*) from t");
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 2);
}

// Each row's values replace the previous row's in the query's fields: values of every kind in
// turn, longer and shorter, and copies taken of a field or a whole row keep what they read.
TEST_F(DbTest, RowsOfChangingKindsReadRightAndCopiesKeepTheirValues)
{
    conn->exec("CREATE TABLE k (n int, v)");
    conn->exec("INSERT INTO k VALUES (1, 'Montage Heizung Keller'), (2, 'ab'), (3, NULL), (4, x'0102'),"
               " (5, x'03'), (6, 5), (7, 2.5), (8, ''), (9, x''), (10, 'Grüße')");
    struct Row {
        bool null;
        QString text;
        QByteArray bytes;
    };
    const std::vector<Row> expected = {
        {false, "Montage Heizung Keller", "Montage Heizung Keller"},
        {false, "ab", "ab"},
        {true, QString(), QByteArray()},
        {false, QString::fromUtf8("\x01\x02"), QByteArray("\x01\x02", 2)},
        {false, QString::fromUtf8("\x03"), QByteArray("\x03", 1)},
        {false, "5", "5"},
        {false, "2.5", "2.5"},
        {false, "", ""},
        {false, "", ""},
        {false, QString::fromUtf8("Grüße"), QByteArray("Grüße")},
    };
    DbQuery q(conn.get());
    q.setSql("select n, v from k order by n");
    std::vector<DbField> copies;
    for (q.open(); !q.eof(); q.next())
        copies.push_back(q.fieldByName("v"));
    q.open();
    const std::vector<std::vector<DbField>> rows = q.fetchAll();
    ASSERT_EQ(copies.size(), expected.size());
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        for (const DbField& f : {copies[i], rows[i][1]}) {
            EXPECT_EQ(f.name(), "v");
            EXPECT_EQ(f.isNull(), expected[i].null);
            EXPECT_EQ(f.asString(), expected[i].text);
            EXPECT_EQ(f.asBytes(), expected[i].bytes);
        }
        EXPECT_EQ(rows[i][0].asInteger(), static_cast<int>(i) + 1);
    }
}

TEST_F(DbTest, ABlobIsReadStraightIntoTheCallersBufferWhichServesValueAfterValue)
{
    QByteArray big(300000, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char(i * 7);
    conn->exec("CREATE TABLE p (id integer primary key, b blob)");
    DbQuery ins(conn.get());
    ins.setSql("INSERT INTO p VALUES (:id, :b)");
    const std::vector<std::pair<int, QByteArray>> blobs = {{1, big}, {2, QByteArray("\xFF\xD8\xFF", 3)}, {3, QByteArray("")}};
    for (const auto& [id, b] : blobs) {
        ins.paramByName("id").setAsInteger(id);
        ins.paramByName("b").setAsBlob(b);
        ins.execSql();
    }
    conn->exec("INSERT INTO p VALUES (4, NULL), (5, 12)");

    // Only while the connection holds the file.
    conn->close();
    QByteArray buffer;
    try {
        conn->readBlob("p", "b", 1, buffer);
        FAIL() << "read without the file";
    } catch (const DbError& e) {
        EXPECT_EQ(e.primaryCode(), SQLITE_MISUSE);
    }

    DbQuery hold(conn.get());
    hold.setSql("select 1");
    hold.open();
    conn->readBlob("p", "b", 1, buffer);
    EXPECT_EQ(buffer, big);
    // A copy taken before keeps its bytes: the buffer it shares is not written into.
    const QByteArray copy = buffer;
    conn->readBlob("p", "b", 2, buffer);
    EXPECT_EQ(buffer, blobs[1].second);
    EXPECT_EQ(copy, big);
    // A buffer of its own takes value after value, none larger than it, in its one allocation.
    conn->readBlob("p", "b", 1, buffer);
    const char* const allocation = buffer.constData();
    for (int id : {2, 3, 1}) {
        SCOPED_TRACE(id);
        conn->readBlob("p", "b", id, buffer);
        EXPECT_EQ(buffer, blobs[size_t(id - 1)].second);
        EXPECT_EQ(buffer.constData(), allocation);
    }

    // No row, NULL or a number: an error, as SQLite names it.
    for (std::int64_t rowid : {4, 5, 99}) {
        SCOPED_TRACE(rowid);
        EXPECT_THROW(conn->readBlob("p", "b", rowid, buffer), DbError);
    }
}

TEST_F(DbTest, ErrorsCarrySqliteCodeAndMessage)
{
    DbQuery q(conn.get());
    q.setSql("select * from missing_table");
    try {
        q.open();
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_EQ(e.primaryCode(), SQLITE_ERROR);
        EXPECT_TRUE(e.message().contains("missing_table"));
    }
    conn->exec("CREATE TABLE k (id int primary key not null)");
    conn->exec("INSERT INTO k VALUES (1)");
    try {
        conn->exec("INSERT INTO k VALUES (1)");
        FAIL() << "no error";
    } catch (const DbError& e) {
        EXPECT_EQ(e.primaryCode(), SQLITE_CONSTRAINT);
    }
}

TEST_F(DbTest, TransactionRollsBackUnlessCommitted)
{
    conn->exec("CREATE TABLE t (a int)");
    {
        DbTransaction tx(*conn);
        conn->exec("INSERT INTO t VALUES (1)");
    }
    {
        DbTransaction tx(*conn);
        conn->exec("INSERT INTO t VALUES (2)");
        tx.commit();
    }
    DbQuery q(conn.get());
    q.setSql("select group_concat(a) as v from t");
    q.open();
    EXPECT_EQ(q.fieldByName("v").asString(), "2");
    EXPECT_FALSE(conn->inTransaction());
}

TEST_F(DbTest, BackupMakesAConsistentCopy)
{
    conn->exec("CREATE TABLE t (a text); INSERT INTO t VALUES ('x'); INSERT INTO t VALUES ('y')");
    const QString copy = dir.filePath("copy.sqlite");
    conn->backupTo(copy);
    DbConnectionOptions o = opt;
    o.path = copy;
    DbConnection c2(o);
    DbQuery q(&c2);
    q.setSql("select count(*) as n from t");
    q.open();
    EXPECT_EQ(q.fieldByName("n").asInteger(), 2);
}

TEST_F(DbTest, ReadOnlyStatementAllowsOneReadOnly)
{
    conn->exec("CREATE TABLE t (a int); INSERT INTO t VALUES (5)");
    struct Case { const char* sql; bool allowed; };
    const Case cases[] = {
        {"select a from t where a = 5", true},
        {"with x as (select a from t) select * from x", true},
        {"delete from t", false},
        {"select 1; delete from t", false},
        {"attach database 'x.db' as x", false},
        {"pragma writable_schema = 1", false},
        {"create table u (b int)", false},
    };
    for (const Case& c : cases) {
        DbQuery q(conn.get());
        q.setReadOnlyStatement(true);
        q.setSql(c.sql);
        if (c.allowed)
            EXPECT_NO_THROW(q.open()) << c.sql;
        else
            EXPECT_THROW(q.open(), DbError) << c.sql;
    }
    DbQuery q(conn.get());
    q.setSql("select count(*) as n from t");
    q.open();
    EXPECT_EQ(q.fieldByName("n").asInteger(), 1);
    // The guard is per query: an ordinary query on the same connection may write again.
    EXPECT_NO_THROW(conn->exec("insert into t values (6)"));
}

TEST_F(DbTest, TimeLimitStopsAStatementThatNeverEndsAndOnlyThatOne)
{
    const char* endless = "with recursive n(i) as (select 1 union all select i + 1 from n) select i from n where i < 0";
    DbQuery q(conn.get());
    q.setTimeLimitMs(500);
    q.setSql(endless);
    try {
        q.open();
        ADD_FAILURE() << "the statement ended";
    } catch (const DbError& e) {
        EXPECT_EQ(e.primaryCode(), SQLITE_INTERRUPT);
    }
    EXPECT_FALSE(q.isActive());
    // The same query with a short statement, and another one without a limit, run to their end.
    q.setSql("with recursive n(i) as (select 1 union all select i + 1 from n where i < 1000) select count(*) from n");
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 1000);
    DbQuery other(conn.get());
    other.setSql("with recursive n(i) as (select 1 union all select i + 1 from n where i < 300000) select count(*) from n");
    other.open();
    EXPECT_EQ(other.field(0).asInteger(), 300000);
}

TEST_F(DbTest, FileThatIsNoDatabaseIsRefusedAndLeftAlone)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    const QByteArray junk(4096, 'j');
    f.write(junk);
    f.close();
    try {
        conn->open();
        FAIL() << "opened";
    } catch (const DbError& e) {
        EXPECT_EQ(e.primaryCode(), SQLITE_NOTADB);
    }
    EXPECT_FALSE(conn->isOpen());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), junk);
    EXPECT_FALSE(conn->lease()->isHeld());
}

TEST_F(DbTest, FileLockedByAnotherProgramGivesBusy)
{
    conn->exec("CREATE TABLE t (a int)");
    conn->close();
    // Another program: a plain SQLite handle outside our lease, holding an exclusive lock.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr), SQLITE_OK);
    try {
        conn->open();
        FAIL() << "opened";
    } catch (const DbError& e) {
        EXPECT_EQ(e.primaryCode(), SQLITE_BUSY);
    }
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_NO_THROW(conn->open());
}

TEST_F(DbTest, ReadOnlyFileIsRecognised)
{
    conn->exec("CREATE TABLE t (a int)");
    conn->close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadUser);
    Unprivileged::run(dir.path(), [&] {
        ASSERT_FALSE(QFileInfo(path).isWritable());
        conn->open();
        EXPECT_TRUE(conn->isReadOnly());
        EXPECT_THROW(conn->exec("INSERT INTO t VALUES (1)"), DbError);
        conn->close();
    });
}

TEST_F(DbTest, CloneWaitsForTheLeaseWithinItsBound)
{
    conn->exec("CREATE TABLE t (a int)");
    auto clone = conn->clone();
    EXPECT_EQ(clone->lease(), conn->lease());
    // While the first connection is open, the clone gives up after its bounded wait.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_THROW(clone->open(), DbError);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(250));

    // Released from another thread while the clone waits: the clone goes on.
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        conn->close();
    });
    EXPECT_NO_THROW(clone->open());
    closer.join();
    DbQuery q(clone.get());
    q.setSql("insert into t values (1)");
    EXPECT_EQ(q.execSql(), 1);
    EXPECT_TRUE(clone->lease()->isHeldBy(clone.get()));
    clone->close();
    EXPECT_FALSE(conn->lease()->isHeld());
}

TEST_F(DbTest, ClosingTheConnectionEndsItsQueries)
{
    conn->exec("CREATE TABLE t (a int); INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)");
    DbQuery q(conn.get());
    q.setSql("select a from t");
    q.open();
    ASSERT_FALSE(q.eof());
    conn->close();
    EXPECT_TRUE(q.eof());
    q.open(); // reopens on demand
    EXPECT_FALSE(q.eof());
    conn.reset();
    EXPECT_EQ(q.connection(), nullptr);
    EXPECT_THROW(q.open(), DbError);
}


TEST_F(DbTest, ReleasedFileIsFreeForOthersAndChangesShowWhenTakenAgain)
{
    conn->exec("CREATE TABLE t (a int); INSERT INTO t VALUES (1)");
    conn->releaseFile();
    EXPECT_FALSE(conn->isOpen());
    EXPECT_FALSE(conn->lease()->isHeld());

    // The clone and another program may write while the handle is kept.
    auto clone = conn->clone();
    clone->exec("INSERT INTO t VALUES (2)");
    clone->exec("CREATE TABLE u (b int)");
    clone->close();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO t VALUES (3); COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    // Taken again: it holds the lease and sees rows and tables made meanwhile.
    DbQuery q(conn.get());
    q.setSql("select count(*) from t");
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 3);
    EXPECT_TRUE(conn->lease()->isHeldBy(conn.get()));
    q.setSql("insert into u values (1)");
    EXPECT_EQ(q.execSql(), 1);

    // While it holds the file again, the exclusive lock keeps another program out.
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 50);
    EXPECT_NE(sqlite3_exec(other, "SELECT count(*) FROM t", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    conn->close();
    EXPECT_FALSE(conn->lease()->isHeld());
}

TEST_F(DbTest, HandedBackWithALogTheHandleAndItsStatementsOutlastTheClonesTurn)
{
    opt.writeAheadLog = true;
    conn->setOptions(opt);
    conn->useWriteAheadLog();
    conn->exec("CREATE TABLE t (a int); INSERT INTO t VALUES (1)");
    ASSERT_TRUE(conn->isWriteAheadLog());
    DbQuery q(conn.get());
    q.setSql("select count(*) from t");
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 1);
    q.close();
    sqlite3* const handle = conn->handle();
    const int kept = conn->cachedStatementCount();
    ASSERT_GT(kept, 0);

    // Handed back: free for the clone, which writes from another thread and hands it back too.
    conn->releaseFile();
    EXPECT_FALSE(conn->isOpen());
    EXPECT_FALSE(conn->lease()->isHeld());
    std::thread thread([&] {
        auto clone = conn->clone();
        clone->exec("INSERT INTO t VALUES (2)");
        EXPECT_TRUE(clone->isWriteAheadLog());
        EXPECT_TRUE(clone->lease()->isHeldBy(clone.get()));
        clone->releaseFile();
        clone->exec("CREATE TABLE u (b int)"); // taken again, a new table
        clone->close();
    });
    thread.join();
    EXPECT_FALSE(conn->lease()->isHeld());

    // Taken back: the same handle and its compiled statements, showing what the clone wrote.
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 2);
    q.close();
    EXPECT_EQ(conn->handle(), handle);
    EXPECT_EQ(conn->cachedStatementCount(), kept);
    EXPECT_TRUE(conn->lease()->isHeldBy(conn.get()));
    conn->exec("INSERT INTO u VALUES (1)");

    // Closed for good, the log is written back into the file and removed with its index.
    conn->close();
    EXPECT_FALSE(QFile::exists(path + "-wal"));
    EXPECT_FALSE(QFile::exists(path + "-shm"));
    EXPECT_FALSE(conn->lease()->isHeld());
}

TEST_F(DbTest, AWaitingCloneGetsTheFileBeforeTheHolderTakesItBack)
{
    opt.writeAheadLog = true;
    opt.leaseTimeoutMs = 5000;
    conn->setOptions(opt);
    conn->useWriteAheadLog();
    conn->exec("CREATE TABLE t (a int)");
    auto clone = conn->clone();
    std::atomic<bool> cloneDone{false};
    std::thread thread([&] {
        clone->exec("INSERT INTO t VALUES (1)"); // waits: the first connection holds the file
        cloneDone = true;
        clone->close();
    });
    // Give the clone time to queue for the lease, then let go and take the file straight back,
    // as a step that frees its query and makes the next one does.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    conn->releaseFile();
    DbQuery q(conn.get());
    q.setSql("select count(*) from t");
    q.open();
    EXPECT_TRUE(cloneDone.load());
    EXPECT_EQ(q.field(0).asInteger(), 1);
    q.close();
    thread.join();
    conn->close();
}

TEST_F(DbTest, KeptStatementsFollowSchemaChangesAndNeverShareAStatementInUse)
{
    conn->exec("CREATE TABLE t (a int); INSERT INTO t VALUES (1); INSERT INTO t VALUES (2); INSERT INTO t VALUES (3)");
    DbQuery q(conn.get());
    q.setSql("select * from t order by a");
    q.open();
    EXPECT_EQ(q.fieldCount(), 1);
    q.close();

    // A column added and the table dropped after the text was compiled and kept.
    conn->exec("ALTER TABLE t ADD COLUMN b int DEFAULT 5");
    q.open();
    ASSERT_EQ(q.fieldCount(), 2);
    EXPECT_EQ(q.fieldByName("b").asInteger(), 5);
    q.close();
    conn->exec("DROP TABLE t");
    EXPECT_THROW(q.open(), DbError);
    conn->exec("CREATE TABLE t (a int); INSERT INTO t VALUES (7)");
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 7);
    q.close();

    // The same text inside the rows of itself: each query walks its own rows.
    conn->exec("INSERT INTO t VALUES (8); INSERT INTO t VALUES (9)");
    int outer = 0, inner = 0;
    for (q.open(); !q.eof(); q.next()) {
        ++outer;
        DbQuery nested(conn.get());
        nested.setSql("select * from t order by a");
        for (nested.open(); !nested.eof(); nested.next())
            ++inner;
        EXPECT_EQ(q.field(0).asInteger(), 6 + outer);
    }
    EXPECT_EQ(outer, 3);
    EXPECT_EQ(inner, 9);

    // A value set for one use of a text is not left bound for the next query of the same text.
    DbQuery ins(conn.get());
    ins.setSql("insert into t (a) values (:a)");
    ins.paramByName("a").setAsInteger(10);
    ins.execSql();
    DbQuery ins2(conn.get());
    ins2.setSql("insert into t (a) values (:a)");
    ins2.execSql();
    DbQuery count(conn.get());
    count.setSql("select count(*) from t where a is null");
    count.open();
    EXPECT_EQ(count.field(0).asInteger(), 1);
}

TEST_F(DbTest, KeptStatementsAreBoundedAndGoWithTheHandle)
{
    conn->exec("CREATE TABLE t (a int)");
    for (int i = 0; i < 2 * DbConnection::kStatementCacheSize; ++i)
        conn->exec(QString("insert into t values (%1)").arg(i));
    EXPECT_EQ(conn->cachedStatementCount(), DbConnection::kStatementCacheSize);

    // Pragmas act when compiled: handed back and taken again repeatedly, the file is free for
    // another program each time it is released and locked each time it is held.
    for (int round = 0; round < 3; ++round) {
        conn->releaseFile();
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
        sqlite3_busy_timeout(other, 50);
        EXPECT_EQ(sqlite3_exec(other, "SELECT count(*) FROM t", nullptr, nullptr, nullptr), SQLITE_OK) << round;
        sqlite3_close(other);
        conn->exec("insert into t values (1)");
        ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
        sqlite3_busy_timeout(other, 50);
        EXPECT_NE(sqlite3_exec(other, "SELECT count(*) FROM t", nullptr, nullptr, nullptr), SQLITE_OK) << round;
        sqlite3_close(other);
    }

    // Closed, the connection keeps nothing and the file is free (a statement left behind would
    // keep the handle and its lock alive).
    conn->close();
    EXPECT_EQ(conn->cachedStatementCount(), 0);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 50);
    EXPECT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; COMMIT;", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
}

TEST_F(DbTest, ANewAuthorizerJudgesStatementsKeptBeforeIt)
{
    conn->exec("CREATE TABLE t (a int)");
    conn->exec("insert into t values (1)");
    conn->setAuthorizer([](int action, const char*, const char*, const char*, const char*) {
        return action == SQLITE_INSERT ? SQLITE_DENY : SQLITE_OK;
    });
    EXPECT_THROW(conn->exec("insert into t values (1)"), DbError);
    conn->setAuthorizer(nullptr);
    EXPECT_NO_THROW(conn->exec("insert into t values (1)"));
}

TEST_F(DbTest, TheWindowsConnectionLeavesWritingTheLogBackToOthers)
{
    opt.writeAheadLog = true;
    opt.autoCheckpoint = false;
    conn->setOptions(opt);
    conn->useWriteAheadLog();
    conn->exec("CREATE TABLE t (a blob)");
    // Well past SQLite's limit of 1000 pages: the log keeps them all.
    for (int i = 0; i < 40; ++i)
        conn->exec("insert into t values (zeroblob(200000))");
    EXPECT_GT(QFileInfo(path + "-wal").size(), 1000 * 4096);
    DbQuery q(conn.get());
    q.setSql("PRAGMA wal_autocheckpoint");
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 0);
    q.close();
    // The final close writes it back as before.
    conn->close();
    EXPECT_FALSE(QFile::exists(path + "-wal"));

    // The thread's connection, closed after every step, writes a grown log back: the log stays
    // below the limit and one commit's pages (alone with the file, each close is a final one).
    auto clone = conn->clone();
    opt.autoCheckpoint = true;
    opt.checkpointOnClose = false;
    clone->setOptions(opt);
    for (int i = 0; i < 40; ++i) {
        clone->exec("insert into t values (zeroblob(200000))");
        clone->close();
    }
    EXPECT_LT(QFileInfo(path + "-wal").size(), (DbConnection::kCheckpointPages + 100) * 4096);
}

}

namespace {
std::int64_t logBytes(const QString& path)
{
    return QFileInfo::exists(path + "-wal") ? QFileInfo(path + "-wal").size() : 0;
}

// The rows of table t in the file itself, without its log: what was written back (-1: no table).
std::int64_t rowsWrittenBack(const QString& path)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath("copy.sqlite");
    if (!QFile::copy(path, copy))
        return -1;
    sqlite3* db = nullptr;
    std::int64_t n = -1;
    if (sqlite3_open_v2(copy.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "select count(*) from t", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
}
}

TEST_F(DbTest, TheThreadsConnectionWritesTheLogBackOnlyAfterHandingTheFileBack)
{
    // Writing a log back waits for the disk twice (the log, then the file), which may take tens of
    // milliseconds on a busy disk; the window would wait that long if it happened inside a hold.
    opt.writeAheadLog = true;
    opt.autoCheckpoint = false;
    conn->setOptions(opt);
    conn->useWriteAheadLog();
    conn->exec("CREATE TABLE t (a blob)");
    conn->releaseFile();
    auto clone = conn->clone();
    opt.autoCheckpoint = true;
    opt.checkpointOnClose = false;
    clone->setOptions(opt);
    for (int i = 0; i < 30; ++i)
        clone->exec("insert into t values (zeroblob(200000))");
    // Past the limit, and still held: the commits left the log as it was.
    ASSERT_TRUE(clone->isOpen());
    EXPECT_GT(logBytes(path), DbConnection::kCheckpointPages * 4096);
    EXPECT_LE(rowsWrittenBack(path), 0); // not even the table
    clone->releaseFile();
    EXPECT_FALSE(clone->isOpen());
    // Everything is in the file itself, and the window's connection reads it all.
    EXPECT_EQ(rowsWrittenBack(path), 30);
    const std::int64_t logSize = logBytes(path);
    DbQuery q(conn.get());
    q.setSql("select count(*) from t");
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 30);
    q.close();
    conn->releaseFile();

    // Written back again once the log has grown anew, also when the window took the file between
    // the thread's commits; the log starts again from its beginning and grows no further.
    for (int i = 0; i < 30; ++i) {
        clone->exec("insert into t values (zeroblob(200000))");
        if (i == 15) {
            clone->releaseFile();
            q.open();
            q.close();
            conn->releaseFile();
        }
    }
    clone->close();
    EXPECT_EQ(rowsWrittenBack(path), 60);
    EXPECT_LE(logBytes(path), logSize);
    q.open();
    EXPECT_EQ(q.field(0).asInteger(), 60);
    q.close();

    // The last connection with the file open closes it for good, log and index included.
    conn->close();
    EXPECT_FALSE(QFile::exists(path + "-wal"));
    EXPECT_FALSE(QFile::exists(path + "-shm"));
}
