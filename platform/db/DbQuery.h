#pragma once
// A statement on a DbConnection in the style the business code expects: set the SQL text, set
// named parameters, open() and walk the rows with eof()/next(), or execSql().
//
// Parameter names match without regard to case (":mandant_id" binds a value set as "Mandant_ID"),
// as do field names. Every date-time is bound through setAsDateTime() as its stored text form.
// A parameter named in the text but never set is bound as NULL.

#include "DbValue.h"
#include "StatementShape.h"

#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

struct sqlite3_stmt;
class DbConnection;
class DbQuery;

class DbParam {
public:
    void setAsInteger(std::int64_t v) { m_value = DbValue::fromInteger(v); }
    void setAsLargeInt(std::int64_t v) { m_value = DbValue::fromInteger(v); }
    void setAsFloat(double v) { m_value = DbValue::fromFloat(v); }
    void setAsBoolean(bool v) { m_value = DbValue::fromInteger(v ? 1 : 0); }
    void setAsString(const QString& v) { m_value = DbValue::fromText(v); }
    void setAsBlob(const QByteArray& v) { m_value = DbValue::fromBlob(v); }
    // The one way a date-time reaches SQLite: "yyyy-MM-dd hh:mm:ss.zzz".
    void setAsDateTime(TDateTime v) { m_value = DbValue::fromText(v.toDbText()); }
    // A day: the date part at 00:00:00.000.
    void setAsDate(TDateTime v) { setAsDateTime(v.dateOnly()); }
    // A GUID as its braced upper-case text.
    void setAsGuid(const QString& v);
    void clear() { m_value = DbValue(); }
    // A value exactly as it was read, so "col IS :p" finds the row unchanged since then.
    void setValue(const DbValue& v) { m_value = v; }

    const DbValue& value() const { return m_value; }

private:
    DbValue m_value;
};

// A column of the current row.
class DbField {
public:
    DbField() = default;
    DbField(QString name, DbValue value) : m_name(std::move(name)), m_value(std::move(value)) {}

    const QString& name() const { return m_name; }
    bool isNull() const { return m_value.isNull(); }
    std::int32_t asInteger() const { return m_value.asInteger(); }
    std::int64_t asLargeInt() const { return m_value.asLargeInt(); }
    double asFloat() const { return m_value.asFloat(); }
    bool asBoolean() const { return m_value.asBoolean(); }
    QString asString() const { return m_value.asString(); }
    QByteArray asBytes() const { return m_value.asBytes(); }
    TDateTime asDateTime() const { return m_value.asDateTime(); }
    // The stored GUID text cut to 38 characters, upper case.
    QString asGuid() const;
    const DbValue& value() const { return m_value; }

private:
    friend class DbQuery;
    QString m_name;
    DbValue m_value;
};

class DbQuery {
public:
    explicit DbQuery(DbConnection* connection = nullptr);
    virtual ~DbQuery();
    DbQuery(const DbQuery&) = delete;
    DbQuery& operator=(const DbQuery&) = delete;

    void setConnection(DbConnection* connection);
    DbConnection* connection() const { return m_connection; }

    // Setting the text closes the query; parameter values already set are kept.
    void setSql(const QString& sql);
    const QString& sql() const { return m_sql; }

    DbParam& paramByName(const QString& name);   // created on first use
    void clearParams() { m_params.clear(); }

    // Allow this query to read only, and only one statement (for SQL text that comes from outside).
    void setReadOnlyStatement(bool on) { m_readOnly = on; }
    // With a read-only statement: the only tables it may read (names without regard to case);
    // empty: any. The schema and other tables stay out of reach of SQL text from outside. A table
    // given with a name beside it may be read only inside the common table expression or view of
    // that name (the innermost one SQLite's authorizer reports for the read), so the statement
    // reaches only the rows that one selects, however its text names the table.
    struct ReadableTable {
        QString table;
        QString onlyThrough; // empty: read directly too
    };
    void setReadableTables(std::vector<ReadableTable> tables) { m_readableTables = std::move(tables); }
    // SQLite's length limit of a text or blob while this query prepares and steps (SQLITE_TOOBIG
    // beyond it), so a value of hundreds of megabytes is refused instead of built; 0: SQLite's own.
    void setLengthLimit(int bytes) { m_lengthLimit = bytes; }
    // SQLite's limit of a LIKE or GLOB pattern while this query prepares and steps: a match costs
    // up to the text's length times the pattern's; 0: SQLite's own.
    void setPatternLimit(int bytes) { m_patternLimit = bytes; }
    // Stops the statement with DbError (SQLITE_INTERRUPT) once open() or execSql() and the reads
    // of its rows have run this long (SQLite's progress handler); 0: no limit.
    void setTimeLimitMs(int ms) { m_timeLimitMs = ms; }
    // For a wide result of which the caller reads a few columns a row: a row's value is read from
    // SQLite when its field is asked for (field(), fieldByName(), findField(), fetchAll()), not
    // when the row is reached. So a field must be asked for again in each row (a reference kept
    // from an earlier row is not brought up to date), and once the last row is passed a field
    // not asked for in that row reads as NULL. Set before open().
    void setReadOnDemand(bool on) { m_readOnDemand = on; }

    // Runs the text; the last statement's rows can be read. Opens the connection when closed.
    void open();
    // Runs every statement of the text. Returns the number of rows the last one changed.
    int execSql();
    void close();
    bool isActive() const { return m_stmt != nullptr || m_haveRow; }

    bool eof() const { return !m_haveRow; }
    void next();
    int rowsAffected() const { return m_rowsAffected; }

    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    const DbField& field(int index) const;
    QStringList fieldNames() const;
    // Throws DbError when the result has no column of that name.
    const DbField& fieldByName(const QString& name) const;
    const DbField* findField(const QString& name) const;

    // All remaining rows, for callers that keep a copy of a table.
    std::vector<std::vector<DbField>> fetchAll();

protected:
    // Run first in open() and execSql(), before the connection is opened on demand.
    virtual void beforeOpen() {}
    virtual void beforeExecute() {}

private:
    friend class DbConnection;
    void connectionGone() { close(); m_connection = nullptr; }
    // Prepares the statement at m_pos; false when only blanks and semicolons remain.
    bool prepareNext();
    void bindParams();
    // The authorizer's test of a read of `table` within the view or common table expression
    // `through` (null at the top of the statement).
    bool mayRead(const char* table, const char* through) const;
    int step();
    // After the first step of the statement: the columns of its result, and fields made for them.
    void takeColumns();
    void makeFields();
    void loadRow();
    // The current row's value of column i into its field.
    void readColumn(size_t i) const;
    const DbField& fieldAt(size_t i) const;
    // Hands the statement back to the connection's cache (`keep`: fit for reuse) or finalizes it.
    void finalize(bool keep = true);
    void ensureOpenConnection();
    void startClock();

    DbConnection* m_connection = nullptr;
    QString m_sql;
    QByteArray m_sqlUtf8;
    int m_pos = 0;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_stmtFromCache = false; // m_stmt came from the connection's cache, under m_stmtKey
    QByteArray m_stmtKey;
    int m_stmtConsumed = 0;
    std::unordered_map<QString, DbParam, CaseInsensitiveHash, CaseInsensitiveEqual> m_params; // key: name without prefix
    bool m_readOnly = false;
    std::vector<ReadableTable> m_readableTables;
    int m_lengthLimit = 0;
    int m_patternLimit = 0;
    int m_timeLimitMs = 0;
    std::chrono::steady_clock::time_point m_deadline;
    bool m_haveRow = false;
    int m_rowsAffected = 0;
    // The current row: made once per statement from its column names, its values replaced in
    // place row after row (when asked for, with setReadOnDemand()).
    mutable std::vector<DbField> m_fields;
    bool m_readOnDemand = false;
    std::uint32_t m_row = 0;                     // counts the rows read, for m_readInRow
    mutable std::vector<std::uint32_t> m_readInRow; // per field: the row its value was read in
    std::shared_ptr<StatementShape> m_shape;      // of m_stmt
    std::shared_ptr<const ColumnSet> m_columns;   // the fields were made from (kept past the last row)
    bool m_boundLarge = false;                    // a large text or blob is bound to m_stmt
};
