#include "DbConnection.h"
#include "FailureText.h"

#include "DbError.h"
#include "DbQuery.h"
#include "StatementShape.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <memory>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

DbConnection::DbConnection() = default;

DbConnection::DbConnection(const DbConnectionOptions& options)
{
    setOptions(options);
}

DbConnection::~DbConnection()
{
    close();
    // Queries outliving their connection only keep a dangling pointer if we do not cut it.
    for (DbQuery* q : std::set<DbQuery*>(m_queries))
        q->connectionGone();
}

void DbConnection::setOptions(const DbConnectionOptions& options)
{
    const bool samePath = m_lease && QFileInfo(options.path).absoluteFilePath() == QFileInfo(m_options.path).absoluteFilePath();
    // A handle kept after releaseFile() belongs to the old file.
    if (!samePath && m_db && !m_holding)
        close();
    m_options = options;
    if (!samePath && !isOpen())
        m_lease = options.path.isEmpty() ? nullptr : DbLease::forFile(options.path);
}

std::unique_ptr<DbConnection> DbConnection::clone() const
{
    auto c = std::make_unique<DbConnection>(m_options);
    c->m_lease = m_lease;
    return c;
}

void DbConnection::check(int rc, const char* what) const
{
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE)
        return;
    QString msg = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
    if (what)
        msg = QString::fromUtf8(what) + QLatin1String(": ") + msg;
    const int code = m_db ? sqlite3_extended_errcode(m_db) : rc;
    throw DbError((code & 0xff) == (rc & 0xff) ? code : rc, msg, m_db ? sqlite3_system_errno(m_db) : 0);
}

void DbConnection::open()
{
    if (m_db) {
        if (!m_holding)
            resume();
        return;
    }
    if (m_options.path.isEmpty())
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("no database file given"));
    if (!m_lease)
        m_lease = DbLease::forFile(m_options.path);
    if (!m_lease->acquire(this, std::chrono::milliseconds(m_options.leaseTimeoutMs), m_leaseAbandoned))
        throw DbError(SQLITE_BUSY, QStringLiteral("database file is in use by the other connection"));

    int flags = SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    if (m_options.readOnly)
        flags |= SQLITE_OPEN_READONLY;
    else
        flags |= SQLITE_OPEN_READWRITE | (m_options.createIfMissing ? SQLITE_OPEN_CREATE : 0);

    sqlite3* db = nullptr;
    const QByteArray path = QFileInfo(m_options.path).absoluteFilePath().toUtf8();
    if (m_options.fileMode != 0 && !m_options.readOnly && m_options.createIfMissing) {
        // SQLite would create the file with the default mode; made here first (empty, which
        // SQLite takes as a new database), its journal and log files then get the same mode.
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(m_options.fileMode));
        if (fd >= 0)
            ::close(fd);
    }
    const int rc = sqlite3_open_v2(path.constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        m_lease->release(this);
        throw DbError(rc, msg);
    }
    m_db = db;
    m_holding = true;
    m_lease->handleOpened();
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, m_options.busyTimeoutMs);
    try {
        // A file with a write-ahead log is read under SQLite's normal locking, so that its log's
        // index lives in the shared "-shm" file: only then can a connection hand the file back and
        // keep its handle (see releaseFile()). Whether the file has a log is known after the
        // first read; a file without one is locked exclusively from then on.
        const bool mayHaveLog = m_options.writeAheadLog && !m_options.readOnly;
        if (m_options.exclusiveLocking && !mayHaveLog)
            exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
        // Only takes effect on a file without content; an existing file keeps its encoding.
        if (m_options.utf16 && !m_options.readOnly)
            exec(QStringLiteral("PRAGMA encoding = 'UTF-16'"));
        // Reading the schema here makes a file that is no database, or one that another program
        // holds locked, fail at open and not at some later statement.
        exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        m_wal = false;
        if (mayHaveLog) {
            DbQuery mode(this);
            mode.setSql(QStringLiteral("PRAGMA journal_mode"));
            mode.open();
            m_wal = !mode.eof() && mode.field(0).asString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
            mode.close();
            if (m_wal) {
                applyLogSettings();
            } else if (m_options.exclusiveLocking) {
                exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
                exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
            }
        }
        if (m_authorizer)
            sqlite3_set_authorizer(m_db, &DbConnection::authorizerTrampoline, this);
        afterOpen();
    } catch (...) {
        finalizeCachedStatements();
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        m_holding = false;
        m_lease->handleClosed();
        m_lease->release(this);
        throw;
    }
}

void DbConnection::resume()
{
    if (!m_lease->acquire(this, std::chrono::milliseconds(m_options.leaseTimeoutMs), m_leaseAbandoned))
        throw DbError(SQLITE_BUSY, QStringLiteral("database file is in use by the other connection"));
    m_holding = true;
    try {
        // The first statement takes the file lock again and keeps it; a change the other
        // connection made meanwhile shows in the file's change counter (with a log: in the log's
        // index), so SQLite drops its cache.
        if (m_options.exclusiveLocking && !m_wal)
            exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
    } catch (...) {
        close();
        throw;
    }
}

void DbConnection::useWriteAheadLog()
{
    open();
    if (m_wal)
        return;
    // Under exclusive locking SQLite would keep the log's index in this handle's memory, and the
    // handle could hand the file back only by closing (see open()).
    if (m_options.exclusiveLocking)
        exec(QStringLiteral("PRAGMA locking_mode = NORMAL"));
    DbQuery q(this);
    q.setSql(QStringLiteral("PRAGMA journal_mode = WAL"));
    q.open();
    const QString mode = q.eof() ? QString() : q.field(0).asString();
    q.close();
    if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        throw DbError(SQLITE_ERROR, QStringLiteral("the file cannot keep a write-ahead log (journal mode %1)").arg(mode));
    applyLogSettings();
    m_wal = true;
}

void DbConnection::applyLogSettings()
{
    exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    if (!m_options.autoCheckpoint) {
        exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
        return;
    }
    // In place of SQLite's own, which writes the log back inside the commit: that waits for the
    // disk twice, which must not happen while the other connection may be waiting for the file.
    // The commit only notes that the log is due; it is written back once this connection has
    // handed the file back (writeBackLog()).
    sqlite3_wal_hook(m_db, [](void* self, sqlite3*, const char*, int pages) {
        if (pages >= kCheckpointPages)
            static_cast<DbConnection*>(self)->m_writeBackDue = true;
        return SQLITE_OK;
    }, this);
}

void DbConnection::writeBackLog()
{
    // SQLite's own checkpoint with its own order of disk syncs (the log, then the file), run
    // while the lease is free: under normal locking a checkpoint may go on beside the other
    // connection's reads and writes, and copies only what none of its reads still needs. The
    // log is not emptied (that would wait for the other connection's writes): the next commit
    // after a complete write-back starts it again from its beginning, so it stays at about
    // kCheckpointPages.
    m_writeBackDue = false;
    int log = -1, copied = -1;
    const int rc = sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
    if (rc != SQLITE_OK || copied < log)
        m_writeBackDue = true; // partly written back: the rest at the next hand-over
}

namespace {
// A pragma does its work while it is compiled (locking mode, synchronous, ...): run again from the
// cache it would only report, so it is compiled anew every time.
bool isPragma(const QByteArray& text)
{
    int i = 0;
    while (i < text.size() && (text.at(i) == ' ' || text.at(i) == '\t' || text.at(i) == '\r' || text.at(i) == '\n'))
        ++i;
    return text.size() - i >= 6 && qstrnicmp(text.constData() + i, "PRAGMA", 6) == 0;
}
}

int DbConnection::takeStatement(const QByteArray& text, sqlite3_stmt** stmt, int* consumed, std::shared_ptr<StatementShape>* shape)
{
    *stmt = nullptr;
    auto it = m_cache.find(text);
    if (it != m_cache.end()) {
        *stmt = it->stmt;
        *consumed = it->consumed;
        *shape = std::move(it->shape);
        m_cacheAge.erase(it->age);
        m_cache.erase(it);
        return SQLITE_OK;
    }
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, text.constData(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, stmt, &tail);
    *consumed = tail ? static_cast<int>(tail - text.constData()) : static_cast<int>(text.size());
    *shape = *stmt ? std::make_shared<StatementShape>(*stmt) : nullptr;
    return rc;
}

void DbConnection::giveBackStatement(const QByteArray& text, sqlite3_stmt* stmt, int consumed, std::shared_ptr<StatementShape> shape,
                                     bool keep, bool clearValues)
{
    if (!stmt)
        return;
    sqlite3_reset(stmt);
    if (clearValues)
        sqlite3_clear_bindings(stmt);
    // A second query of the same text (one nested in the rows of the other) had its own statement:
    // one idle statement a text is enough.
    if (!keep || !m_db || !shape || isPragma(text) || m_cache.contains(text)) {
        sqlite3_finalize(stmt);
        return;
    }
    if (static_cast<int>(m_cache.size()) >= kStatementCacheSize) {
        auto oldest = m_cache.find(m_cacheAge.front());
        sqlite3_finalize(oldest->stmt);
        m_cache.erase(oldest);
        m_cacheAge.pop_front();
    }
    m_cacheAge.push_back(text);
    m_cache.insert(text, CachedStatement{stmt, consumed, std::move(shape), std::prev(m_cacheAge.end())});
}

void DbConnection::finalizeCachedStatements()
{
    for (const CachedStatement& c : std::as_const(m_cache))
        sqlite3_finalize(c.stmt);
    m_cache.clear();
    m_cacheAge.clear();
}

void DbConnection::closeHandle()
{
    // SQLite writes the log back into the file and removes it when the last handle closes, so a
    // closed file is whole in itself for any SQLite 3 program.
    // A borrowing connection that is the last with the file open closes it for good: left
    // behind, the log would be read anew by the next handle and written back once more.
    if (!m_options.checkpointOnClose && !(m_wal && m_lease->openHandles() == 1))
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    // A statement left unfinalized would keep the handle, and with it the file lock, alive.
    finalizeCachedStatements();
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_holding = false;
    m_lease->handleClosed();
}

void DbConnection::releaseFile()
{
    if (!m_db || !m_holding)
        return;
    for (DbQuery* q : std::set<DbQuery*>(m_queries))
        q->close();
    if (inTransaction()) {
        close();
        return;
    }
    if (m_wal) {
        // Under normal locking the handle gives every lock back at the end of each statement:
        // the file is the other connection's as soon as the lease is, and this connection's next
        // open() takes only the lease again, keeping its schema and compiled statements.
        m_holding = false;
        m_lease->release(this);
        if (m_writeBackDue && m_options.autoCheckpoint)
            writeBackLog();
        return;
    }
    try {
        // An exclusive lock is let go only by the next access after switching back to normal.
        if (m_options.exclusiveLocking) {
            exec(QStringLiteral("PRAGMA locking_mode = NORMAL"));
            exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        }
    } catch (...) {
        FailureText::logCaught(QStringLiteral("Lokale Datenbank: Sperre nicht zurückgestellt, die Verbindung wird geschlossen"));
        close();
        return;
    }
    m_holding = false;
    m_lease->release(this);
}

void DbConnection::close()
{
    if (!m_db)
        return;
    const bool holding = m_holding;
    try {
        beforeClose();
    } catch (...) {
        FailureText::logCaught(QStringLiteral("Lokale Datenbank: Abschluss vor dem Schließen fehlgeschlagen"));
    }
    for (DbQuery* q : std::set<DbQuery*>(m_queries))
        q->close();
    if (m_wal && m_writeBackDue && m_options.autoCheckpoint && !inTransaction()) {
        // Written back after the lease is free, as at a hand-over.
        if (holding)
            m_lease->release(this);
        m_holding = false;
        writeBackLog();
        closeHandle();
        return;
    }
    closeHandle();
    if (m_lease && holding)
        m_lease->release(this);
}

bool DbConnection::isReadOnly() const
{
    return m_db && sqlite3_db_readonly(m_db, "main") == 1;
}

void DbConnection::exec(const QString& sql)
{
    DbQuery q(this);
    q.setSql(sql);
    q.execSql();
}

void DbConnection::beginTransaction() { exec(QStringLiteral("BEGIN")); }
void DbConnection::commit() { exec(QStringLiteral("COMMIT")); }
void DbConnection::rollback()
{
    if (inTransaction())
        exec(QStringLiteral("ROLLBACK"));
}

bool DbConnection::inTransaction() const
{
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

void DbConnection::backupTo(const QString& targetPath)
{
    open();
    sqlite3* dest = nullptr;
    const QByteArray path = QFileInfo(targetPath).absoluteFilePath().toUtf8();
    if (m_options.fileMode != 0) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(m_options.fileMode));
        if (fd >= 0)
            ::close(fd);
    }
    int rc = sqlite3_open_v2(path.constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = dest ? QString::fromUtf8(sqlite3_errmsg(dest)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(dest);
        throw DbError(rc, msg);
    }
    sqlite3_backup* b = sqlite3_backup_init(dest, "main", m_db, "main");
    if (!b) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(dest));
        rc = sqlite3_errcode(dest);
        sqlite3_close_v2(dest);
        throw DbError(rc, msg);
    }
    rc = sqlite3_backup_step(b, -1);
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE) {
        const QString msg = QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(dest);
        throw DbError(rc, msg);
    }
    rc = sqlite3_close_v2(dest);
    if (rc != SQLITE_OK)
        throw DbError(rc, QString::fromUtf8(sqlite3_errstr(rc)));
}

void DbConnection::readBlob(const QString& table, const QString& column, std::int64_t rowid, QByteArray& into, int atMost)
{
    if (!isOpen())
        throw DbError(SQLITE_MISUSE, QStringLiteral("blob read on a connection that does not hold the file"));
    sqlite3_blob* handle = nullptr;
    check(sqlite3_blob_open(m_db, "main", table.toUtf8().constData(), column.toUtf8().constData(),
                            static_cast<sqlite3_int64>(rowid), 0, &handle),
          "blob");
    const std::unique_ptr<sqlite3_blob, int (*)(sqlite3_blob*)> blob(handle, &sqlite3_blob_close);
    const int n = atMost >= 0 ? std::min(atMost, sqlite3_blob_bytes(blob.get())) : sqlite3_blob_bytes(blob.get());
    // A shared or too small buffer is replaced, not grown: growing would copy its old bytes first.
    if (!into.isDetached() || into.capacity() < n)
        into = QByteArray(n, Qt::Uninitialized);
    else
        into.resize(n);
    const int rc = n > 0 ? sqlite3_blob_read(blob.get(), into.data(), n, 0) : SQLITE_OK;
    if (rc != SQLITE_OK)
        into.clear();
    check(rc, "blob");
}

int DbConnection::authorizerTrampoline(void* self, int action, const char* a, const char* b, const char* c, const char* d)
{
    auto* conn = static_cast<DbConnection*>(self);
    return conn->m_authorizer ? conn->m_authorizer(action, a, b, c, d) : SQLITE_OK;
}

void DbConnection::setAuthorizer(Authorizer authorizer)
{
    // The authorizer judges a statement when it is compiled: kept statements were judged by the old one.
    if (m_db)
        finalizeCachedStatements();
    m_authorizer = std::move(authorizer);
    if (m_db)
        sqlite3_set_authorizer(m_db, m_authorizer ? &DbConnection::authorizerTrampoline : nullptr, this);
}

int DbConnection::readOnlyAuthorizer(int action, const char*, const char* function, const char*, const char*)
{
    // One call of these can run for seconds on long texts (their work grows with the product of
    // two lengths) or build a huge text from a few characters; SQLite's progress handler only
    // gets a word in between calls, so a time limit could not stop them.
    static const char* const costly[] = {"instr", "replace", "trim", "ltrim", "rtrim", "printf", "format",
                                         "group_concat", "string_agg", "load_extension"};
    switch (action) {
    case SQLITE_FUNCTION:
        for (const char* name : costly) {
            if (function && sqlite3_stricmp(function, name) == 0)
                return SQLITE_DENY;
        }
        return SQLITE_OK;
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    default:
        return SQLITE_DENY;
    }
}

std::int64_t DbConnection::lastInsertRowId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int DbConnection::changes() const
{
    return m_db ? sqlite3_changes(m_db) : 0;
}
