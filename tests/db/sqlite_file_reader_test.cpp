// The reader of closed SQLite files reads what SQLite reads: for files SQLite made in each text
// encoding and at the smallest and a common page size, with a schema and rows large enough for
// interior pages and overflow chains, its rows equal SQLite's own; a damaged file is a failed
// read, never a crash or a made-up row.

#include "SqliteFileReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using Row = SqliteFileReader::Row;
using Type = SqliteFileReader::Value::Type;

void exec(sqlite3* db, const QString& sql)
{
    char* err = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
}

// Rows of `sql` as SQLite gives them, first column the rowid, in the reader's value kinds.
std::vector<std::pair<qint64, Row>> rowsOf(sqlite3* db, const QString& sql)
{
    std::vector<std::pair<qint64, Row>> out;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr), SQLITE_OK);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        Row row;
        for (int c = 1; c < sqlite3_column_count(st); ++c) {
            SqliteFileReader::Value v;
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER:
                v.type = Type::Integer;
                v.integer = sqlite3_column_int64(st, c);
                break;
            case SQLITE_FLOAT:
                v.type = Type::Real;
                break;
            case SQLITE_TEXT:
                v.type = Type::Text;
                v.text = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
                break;
            case SQLITE_BLOB:
                v.type = Type::Blob;
                break;
            default:
                break;
            }
            row.push_back(v);
        }
        out.emplace_back(sqlite3_column_int64(st, 0), row);
    }
    sqlite3_finalize(st);
    return out;
}

std::vector<std::pair<qint64, Row>> readerRows(const QString& path, quint32 root, bool& ok)
{
    std::vector<std::pair<qint64, Row>> out;
    SqliteFileReader r(path);
    ok = r.open() && r.readTable(root, [&](qint64 rowid, const Row& row) {
        out.emplace_back(rowid, row);
        return true;
    });
    return out;
}

void expectSame(const std::vector<std::pair<qint64, Row>>& a, const std::vector<std::pair<qint64, Row>>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].first, b[i].first) << i;
        ASSERT_EQ(a[i].second.size(), b[i].second.size()) << i;
        for (std::size_t c = 0; c < a[i].second.size(); ++c) {
            EXPECT_EQ(a[i].second[c].type, b[i].second[c].type) << i << "/" << c;
            EXPECT_EQ(a[i].second[c].integer, b[i].second[c].integer) << i << "/" << c;
            EXPECT_EQ(a[i].second[c].text, b[i].second[c].text) << i << "/" << c;
        }
    }
}

struct Layout {
    const char* encoding;
    int pageSize;
};

class SqliteFileReaderTable : public ::testing::TestWithParam<Layout> {};

TEST_P(SqliteFileReaderTable, ReadsWhatSqliteReads)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f.sqlite");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    exec(db, QString("PRAGMA page_size = %1; PRAGMA encoding = '%2'; PRAGMA user_version = 7; PRAGMA application_id = 1234")
                 .arg(GetParam().pageSize)
                 .arg(GetParam().encoding));
    exec(db, "BEGIN");
    // Enough tables for the schema to need interior pages; one statement longer than a page.
    for (int t = 0; t < 60; ++t)
        exec(db, QString("CREATE TABLE t%1 (a integer, b text, c real, d blob, e text); CREATE INDEX i%1 ON t%1 (b)").arg(t));
    QString lang = "CREATE TABLE lang (x integer";
    for (int c = 0; c < 300; ++c)
        lang += QString(", spalte_mit_langem_namen_%1 varchar(255) DEFAULT 'ä'").arg(c);
    exec(db, lang + ")");
    // Every width of integer, texts beyond the ASCII range, long texts that overflow, nulls.
    const qint64 zahlen[] = {0, 1, -1, 127, -128, 300, -300, 70000, -8388608, 2147483647, -2147483648LL,
                             140737488355327LL, 1099511627776LL, -1125899906842624LL, 4611686018427387904LL};
    for (int i = 0; i < 400; ++i) {
        const QString lang = QString("Größe ✓ %1 ").arg(i).repeated(1 + (i % 7 == 0 ? 900 : i % 13));
        exec(db, QString("INSERT INTO t0 VALUES (%1, '%2', %3, x'00ff', %4)")
                     .arg(zahlen[i % std::size(zahlen)])
                     .arg(lang)
                     .arg(i * 0.5 + 0.25)
                     .arg(i % 5 == 0 ? QString("NULL") : QString("'e'")));
    }
    exec(db, "DELETE FROM t0 WHERE a = 300");
    exec(db, "COMMIT");
    const auto schema = rowsOf(db, "SELECT rowid, * FROM sqlite_master");
    const auto rows = rowsOf(db, "SELECT rowid, * FROM t0");
    const auto root = rowsOf(db, "SELECT rowid, rootpage FROM sqlite_master WHERE name = 't0'");
    sqlite3_close(db);
    ASSERT_EQ(root.size(), 1u);

    bool ok = false;
    expectSame(readerRows(path, 1, ok), schema);
    EXPECT_TRUE(ok);
    expectSame(readerRows(path, static_cast<quint32>(root[0].second[0].integer), ok), rows);
    EXPECT_TRUE(ok);
    SqliteFileReader r(path);
    ASSERT_TRUE(r.open());
    EXPECT_EQ(r.headerValue(60), 7u);
    EXPECT_EQ(r.headerValue(68), 1234u);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SqliteFileReaderTable,
                         ::testing::Values(Layout{"UTF-8", 4096}, Layout{"UTF-16le", 4096}, Layout{"UTF-16be", 512},
                                           Layout{"UTF-8", 512}));

TEST(SqliteFileReader, ADamagedFileIsAFailedRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("f.sqlite");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    exec(db, "PRAGMA page_size = 512");
    for (int t = 0; t < 30; ++t)
        exec(db, QString("CREATE TABLE t%1 (a text)").arg(t));
    sqlite3_close(db);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QByteArray whole = f.readAll();

    const auto readsWhole = [&] {
        SqliteFileReader r(path);
        return r.open() && r.readTable(1, [](qint64, const Row&) { return true; });
    };
    ASSERT_TRUE(readsWhole());
    // Cut short, a page that points to itself, a page of another kind, bytes that are no SQLite file.
    f.resize(whole.size() - 512);
    f.close();
    EXPECT_FALSE(readsWhole());
    const auto write = [&](const QByteArray& bytes) {
        QFile g(path);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly | QIODevice::Truncate));
        g.write(bytes);
    };
    QByteArray loop = whole;
    // Page 1 is the schema's interior page: its right-most child becomes page 1 itself.
    ASSERT_EQ(static_cast<quint8>(loop[100]), 0x05);
    loop[108] = 0;
    loop[109] = 0;
    loop[110] = 0;
    loop[111] = 1;
    write(loop);
    EXPECT_FALSE(readsWhole());
    QByteArray art = whole;
    art[100] = 0x0a; // an index leaf where a table page must be
    write(art);
    EXPECT_FALSE(readsWhole());
    write(QByteArray(4096, 'x'));
    EXPECT_FALSE(readsWhole());
}

}
