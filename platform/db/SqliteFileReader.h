#pragma once
// Reads a SQLite file that no connection holds, without SQLite: the values of its header and the
// rows of its table b-trees, as the file format lays them out. SQLite itself, to read one row,
// parses the whole schema first, and its connection to a file in write-ahead-log mode writes
// beside it; this reads the file only. It is strict: a page, cell or record that does not look as
// the format says, a page read twice or beyond the file ends the read as failed, and the caller
// asks SQLite instead. The file's log is not read: a caller uses it only where the log is empty.
// Values are as stored, before the column's affinity: a whole REAL in a REAL column is stored, and
// read here, as an integer.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class SqliteFileReader {
public:
    struct Value {
        enum class Type { Null, Integer, Real, Text, Blob } type = Type::Null;
        qint64 integer = 0;
        QString text;
    };
    using Row = std::vector<Value>;
    // The row and its rowid; returns false to stop the read.
    using RowVisitor = std::function<bool(qint64 rowid, const Row& row)>;

    explicit SqliteFileReader(const QString& path);

    // Reads the header; false when the file cannot be read or is no SQLite file of a known layout.
    bool open();
    // The big-endian 32-bit value at `offset` of the header (user_version 60, application_id 68).
    quint32 headerValue(int offset) const;
    // Every row of the table b-tree whose root page is `rootPage` (1: the schema table), in rowid
    // order, until the visitor says stop; false when the tree could not be read whole.
    bool readTable(quint32 rootPage, const RowVisitor& visit);

private:
    std::optional<QByteArray> page(quint32 number);
    bool readTree(quint32 number, int depth, const RowVisitor& visit, bool& stopped);
    std::optional<QByteArray> payload(const QByteArray& page, qsizetype at, qint64 size);
    std::optional<Row> record(const QByteArray& bytes) const;
    QString text(const char* data, qint64 size) const;

    QFile m_file;
    QByteArray m_header;
    quint32 m_pageSize = 0;
    quint32 m_usable = 0;
    quint32 m_pageCount = 0;
    int m_encoding = 1;
    std::vector<bool> m_seen;
};
