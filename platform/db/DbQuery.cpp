#include "DbQuery.h"

#include "DbConnection.h"
#include "DbError.h"
#include "Guid.h"
#include "StatementShape.h"

#include <cstring>
#include <sqlite3.h>
#include <stdexcept>

namespace {
// A value bound from this size on is let go when the statement is handed back, not kept with the
// idle statement until its next use.
constexpr qsizetype kLargeValueBytes = 4096;

// Whether the rest of a text holds no further statement: only blanks, semicolons and comments
// (SQLite compiles those to no statement; a "/*" comment left open runs to the end).
bool onlyBlanks(const char* p)
{
    while (*p) {
        const char c = *p;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';') {
            ++p;
        } else if (c == '-' && p[1] == '-') {
            while (*p && *p != '\n')
                ++p;
        } else if (c == '/' && p[1] == '*') {
            const char* end = std::strstr(p + 2, "*/");
            if (!end)
                return true;
            p = end + 2;
        } else {
            return false;
        }
    }
    return true;
}

// SQLite's limits of the connection on the length of a text or blob and of a LIKE or GLOB
// pattern for one call, put back afterwards (the connection serves other queries); 0 leaves a
// limit as it is.
class ValueLimits {
public:
    ValueLimits(sqlite3* db, int lengthBytes, int patternBytes)
        : m_db(db), m_length(set(SQLITE_LIMIT_LENGTH, lengthBytes)), m_pattern(set(SQLITE_LIMIT_LIKE_PATTERN_LENGTH, patternBytes))
    {
    }
    ~ValueLimits()
    {
        if (m_length >= 0)
            sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, m_length);
        if (m_pattern >= 0)
            sqlite3_limit(m_db, SQLITE_LIMIT_LIKE_PATTERN_LENGTH, m_pattern);
    }
    ValueLimits(const ValueLimits&) = delete;
    ValueLimits& operator=(const ValueLimits&) = delete;

private:
    int set(int id, int value) { return value > 0 ? sqlite3_limit(m_db, id, value) : -1; }
    sqlite3* m_db;
    int m_length;
    int m_pattern;
};
}

void DbParam::setAsGuid(const QString& v)
{
    m_value = DbValue::fromText(Guid::normalize(v));
}

QString DbField::asGuid() const
{
    return isNull() ? QString() : Guid::normalize(asString());
}

DbQuery::DbQuery(DbConnection* connection)
{
    setConnection(connection);
}

DbQuery::~DbQuery()
{
    finalize();
    if (m_connection)
        m_connection->detach(this);
}

void DbQuery::setConnection(DbConnection* connection)
{
    if (connection == m_connection)
        return;
    close();
    if (m_connection)
        m_connection->detach(this);
    m_connection = connection;
    if (m_connection)
        m_connection->attach(this);
}

void DbQuery::setSql(const QString& sql)
{
    close();
    m_sql = sql;
}

DbParam& DbQuery::paramByName(const QString& name)
{
    return m_params[StatementShape::parameterKey(name)];
}

void DbQuery::finalize(bool keep)
{
    if (m_stmt) {
        if (m_stmtFromCache && m_connection)
            m_connection->giveBackStatement(m_stmtKey, m_stmt, m_stmtConsumed, std::move(m_shape), keep, m_boundLarge);
        else
            sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
    m_shape.reset();
    m_boundLarge = false;
    m_stmtFromCache = false;
    m_stmtKey.clear();
}

void DbQuery::close()
{
    finalize();
    m_haveRow = false;
    m_fields.clear();
    m_columns.reset();
}

void DbQuery::ensureOpenConnection()
{
    if (!m_connection)
        throw DbError(SQLITE_MISUSE, QStringLiteral("query without connection"));
    if (!m_connection->isOpen())
        m_connection->open();
}

bool DbQuery::prepareNext()
{
    finalize();
    const char* start = m_sqlUtf8.constData() + m_pos;
    if (onlyBlanks(start))
        return false;
    sqlite3* db = m_connection->handle();
    if (m_readOnly)
        sqlite3_set_authorizer(db, [](void* self, int a, const char* b, const char* c, const char* d, const char* e) {
            if (a == SQLITE_READ && !static_cast<DbQuery*>(self)->mayRead(b, e))
                return SQLITE_DENY;
            return DbConnection::readOnlyAuthorizer(a, b, c, d, e);
        }, this);
    const ValueLimits limits(db, m_lengthLimit, m_patternLimit);
    int rc = SQLITE_OK;
    if (m_readOnly) {
        // Judged by the read-only authorizer when compiled, so never shared with other queries.
        const char* tail = nullptr;
        rc = sqlite3_prepare_v2(db, start, static_cast<int>(m_sqlUtf8.size() - m_pos), &m_stmt, &tail);
        if (m_stmt)
            m_shape = std::make_shared<StatementShape>(m_stmt);
        if (m_connection->m_authorizer)
            sqlite3_set_authorizer(db, &DbConnection::authorizerTrampoline, m_connection);
        else
            sqlite3_set_authorizer(db, nullptr, nullptr);
        m_pos = tail ? static_cast<int>(tail - m_sqlUtf8.constData()) : m_sqlUtf8.size();
    } else {
        // Compiling a statement of a wide table costs more than running it: the connection keeps
        // compiled statements by their text.
        m_stmtKey = m_pos == 0 ? m_sqlUtf8 : m_sqlUtf8.mid(m_pos);
        rc = m_connection->takeStatement(m_stmtKey, &m_stmt, &m_stmtConsumed, &m_shape);
        m_stmtFromCache = m_stmt != nullptr;
        m_pos += m_stmtConsumed;
    }
    if (rc != SQLITE_OK) {
        finalize(false);
        m_connection->check(rc);
    }
    if (m_readOnly && !onlyBlanks(m_sqlUtf8.constData() + m_pos)) {
        finalize();
        throw DbError(SQLITE_AUTH, QStringLiteral("only one statement is allowed here"));
    }
    if (!m_stmt) // a comment only
        return prepareNext();
    if (m_readOnly && !sqlite3_stmt_readonly(m_stmt)) {
        finalize();
        throw DbError(SQLITE_AUTH, QStringLiteral("only reading statements are allowed here"));
    }
    bindParams();
    return true;
}

bool DbQuery::mayRead(const char* table, const char* through) const
{
    if (m_readableTables.empty())
        return true;
    // Names compared as SQLite compares them (ASCII letters without regard to case, every other
    // character as it is), so no other name passes for the one given.
    const auto gleich = [](const QString& a, const char* b) { return b && sqlite3_stricmp(a.toUtf8().constData(), b) == 0; };
    for (const ReadableTable& t : m_readableTables) {
        if (gleich(t.table, table))
            return t.onlyThrough.isEmpty() || gleich(t.onlyThrough, through);
    }
    return false;
}

void DbQuery::bindParams()
{
    const std::vector<QString>& keys = m_shape->parameterKeys();
    for (int i = 1; i <= static_cast<int>(keys.size()); ++i) {
        const QString& key = keys[static_cast<size_t>(i - 1)];
        if (key.isEmpty())
            continue; // "?" parameters stay NULL
        auto it = m_params.find(key);
        int rc = SQLITE_OK;
        if (it == m_params.end()) {
            rc = sqlite3_bind_null(m_stmt, i);
        } else {
            const DbValue& v = it->second.value();
            switch (v.type()) {
            case DbValue::Type::Null:
                rc = sqlite3_bind_null(m_stmt, i);
                break;
            case DbValue::Type::Integer:
                rc = sqlite3_bind_int64(m_stmt, i, v.asLargeInt());
                break;
            case DbValue::Type::Float:
                rc = sqlite3_bind_double(m_stmt, i, v.asFloat());
                break;
            case DbValue::Type::Text: {
                const QString s = v.asString();
                m_boundLarge = m_boundLarge || s.size() * 2 >= kLargeValueBytes;
                rc = sqlite3_bind_text16(m_stmt, i, s.utf16(), static_cast<int>(s.size() * 2), SQLITE_TRANSIENT);
                break;
            }
            case DbValue::Type::Blob: {
                const QByteArray b = v.asBytes();
                m_boundLarge = m_boundLarge || b.size() >= kLargeValueBytes;
                rc = sqlite3_bind_blob64(m_stmt, i, b.constData(), static_cast<sqlite3_uint64>(b.size()), SQLITE_TRANSIENT);
                break;
            }
            }
        }
        if (rc != SQLITE_OK)
            m_connection->check(rc, "bind");
    }
}

void DbQuery::startClock()
{
    if (m_timeLimitMs > 0)
        m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeLimitMs);
}

int DbQuery::step()
{
    sqlite3* db = m_connection->handle();
    // The handler is the statement's only while it steps: the connection serves other queries.
    if (m_timeLimitMs > 0)
        sqlite3_progress_handler(db, 1000, [](void* deadline) {
            return std::chrono::steady_clock::now() >= *static_cast<const std::chrono::steady_clock::time_point*>(deadline) ? 1 : 0;
        }, &m_deadline);
    int rc;
    {
        const ValueLimits limits(db, m_lengthLimit, m_patternLimit);
        rc = sqlite3_step(m_stmt);
    }
    if (m_timeLimitMs > 0)
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
    if (rc == SQLITE_INTERRUPT && m_timeLimitMs > 0) {
        finalize(false);
        close();
        throw DbError(SQLITE_INTERRUPT, QStringLiteral("stopped after its time limit of %1 ms").arg(m_timeLimitMs));
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        // sqlite3_step leaves the detailed error on the connection until the statement is reset.
        const int code = sqlite3_extended_errcode(m_connection->handle());
        const QString msg = QString::fromUtf8(sqlite3_errmsg(m_connection->handle()));
        const int systemErrno = sqlite3_system_errno(m_connection->handle());
        finalize(false);
        close();
        throw DbError(code ? code : rc, msg, systemErrno);
    }
    return rc;
}

void DbQuery::takeColumns()
{
    const std::shared_ptr<const ColumnSet>& columns = m_shape->columns(m_stmt);
    if (columns != m_columns) {
        m_columns = columns;
        m_fields.clear();
    }
    if (m_fields.size() != m_columns->names().size())
        makeFields();
}

void DbQuery::makeFields()
{
    m_fields.clear();
    m_fields.reserve(m_columns->names().size());
    for (const QString& name : m_columns->names())
        m_fields.emplace_back(name, DbValue());
}

void DbQuery::loadRow()
{
    // The fields are made once per statement and each row's values assigned in place; anew only
    // when the rows before were handed out (fetchAll).
    if (m_fields.size() != m_columns->names().size())
        makeFields();
    if (m_readOnDemand) {
        if (m_readInRow.size() != m_fields.size() || ++m_row == 0) {
            m_readInRow.assign(m_fields.size(), 0);
            m_row = 1;
        }
        return;
    }
    for (size_t i = 0; i < m_fields.size(); ++i)
        readColumn(i);
}

void DbQuery::readColumn(size_t i) const
{
    DbValue& v = m_fields[i].m_value;
    const int c = static_cast<int>(i);
    switch (sqlite3_column_type(m_stmt, c)) {
    case SQLITE_INTEGER:
        v.assignInteger(sqlite3_column_int64(m_stmt, c));
        break;
    case SQLITE_FLOAT:
        v.assignFloat(sqlite3_column_double(m_stmt, c));
        break;
    case SQLITE_TEXT: {
        const void* p = sqlite3_column_text16(m_stmt, c);
        const int bytes = sqlite3_column_bytes16(m_stmt, c);
        v.assignText(static_cast<const char16_t*>(p), bytes / 2);
        break;
    }
    case SQLITE_BLOB: {
        const void* p = sqlite3_column_blob(m_stmt, c);
        const int bytes = sqlite3_column_bytes(m_stmt, c);
        v.assignBlob(static_cast<const char*>(p), bytes);
        break;
    }
    default:
        v.assignNull();
        break;
    }
}

const DbField& DbQuery::fieldAt(size_t i) const
{
    if (m_readOnDemand && m_haveRow && i < m_readInRow.size() && m_readInRow[i] != m_row) {
        readColumn(i);
        m_readInRow[i] = m_row;
    }
    return m_fields[i];
}

const DbField& DbQuery::field(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_fields.size())
        throw std::out_of_range("DbQuery::field: no such column");
    return fieldAt(static_cast<size_t>(index));
}

void DbQuery::open()
{
    close();
    beforeOpen();
    ensureOpenConnection();
    m_sqlUtf8 = m_sql.toUtf8();
    m_pos = 0;
    m_rowsAffected = 0;
    startClock();
    if (!prepareNext())
        throw DbError(SQLITE_MISUSE, QStringLiteral("empty statement"));
    // Earlier statements of a batch run to their end; the last one's rows are read.
    for (;;) {
        const char* rest = m_sqlUtf8.constData() + m_pos;
        if (onlyBlanks(rest))
            break;
        while (step() == SQLITE_ROW) {
        }
        if (!prepareNext())
            break;
    }
    const bool row = step() == SQLITE_ROW;
    // Also for an empty result: callers can still ask for its column names.
    takeColumns();
    if (row) {
        m_haveRow = true;
        loadRow();
    } else {
        m_haveRow = false;
        m_rowsAffected = sqlite3_changes(m_connection->handle());
        finalize();
    }
}

void DbQuery::next()
{
    if (!m_haveRow)
        return;
    if (!m_stmt) {
        m_haveRow = false;
        return;
    }
    if (step() == SQLITE_ROW) {
        loadRow();
    } else {
        m_haveRow = false;
        // Past the last row the fields keep its values; one never read cannot be read now.
        if (m_readOnDemand)
            for (size_t i = 0; i < m_fields.size() && i < m_readInRow.size(); ++i)
                if (m_readInRow[i] != m_row)
                    m_fields[i].m_value.assignNull();
        finalize();
    }
}

int DbQuery::execSql()
{
    close();
    beforeExecute();
    ensureOpenConnection();
    m_sqlUtf8 = m_sql.toUtf8();
    m_pos = 0;
    m_rowsAffected = 0;
    startClock();
    while (prepareNext()) {
        while (step() == SQLITE_ROW) {
        }
        m_rowsAffected = sqlite3_changes(m_connection->handle());
    }
    finalize();
    return m_rowsAffected;
}

QStringList DbQuery::fieldNames() const
{
    QStringList names;
    for (const auto& f : m_fields)
        names << f.name();
    return names;
}

const DbField* DbQuery::findField(const QString& name) const
{
    const int i = m_columns ? m_columns->indexOf(name) : -1;
    return i >= 0 && static_cast<size_t>(i) < m_fields.size() ? &fieldAt(static_cast<size_t>(i)) : nullptr;
}

const DbField& DbQuery::fieldByName(const QString& name) const
{
    if (const DbField* f = findField(name))
        return *f;
    throw DbError(SQLITE_ERROR, QStringLiteral("no field %1 in the result").arg(name));
}

std::vector<std::vector<DbField>> DbQuery::fetchAll()
{
    std::vector<std::vector<DbField>> rows;
    while (!eof()) {
        for (size_t i = 0; i < m_fields.size(); ++i)
            fieldAt(i);
        rows.push_back(std::move(m_fields));
        m_fields.clear(); // the next row makes its fields anew
        next();
    }
    return rows;
}
