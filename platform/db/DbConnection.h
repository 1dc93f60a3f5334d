#pragma once
// A connection to one local SQLite file. It opens on demand (the first statement of a query opens
// it), takes the file's lease for as long as it is open, and can be cloned into a second connection
// to the same file for another thread. A connection is used by one thread at a time.

#include "DbLease.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <set>

struct sqlite3;
struct sqlite3_stmt;
class DbQuery;
class StatementShape;

struct DbConnectionOptions {
    QString path;
    bool createIfMissing = true;   // a missing file is created
    bool utf16 = true;             // a new file is a UTF-16 database
    // The file stays locked while the connection holds it (a file with a write-ahead log: see open()).
    bool exclusiveLocking = true;
    bool readOnly = false;
    int busyTimeoutMs = 5000;      // SQLite's own wait for a lock held by another process
    int leaseTimeoutMs = 30000;    // the wait for the other connection of this process
    // A file in write-ahead-log mode is written with synchronous NORMAL (see useWriteAheadLog()).
    bool writeAheadLog = false;
    // Whether close() writes the log back into the file (SQLite's default; SQLite does so only when
    // no other handle has the file open). A connection that only borrows the file (the thread's
    // clone) leaves that to the one that closes it for good, unless it is the last one open.
    bool checkpointOnClose = true;
    // Whether this connection writes the log back into the file once it has grown past
    // kCheckpointPages, after it has handed the file back or at its close (so no hold waits for
    // the disk). The window's connection leaves that to the thread's and to its final close.
    bool autoCheckpoint = true;
    // Mode of a file this connection creates, and of its journal and log files (SQLite gives them
    // the file's mode); 0: the process's default.
    int fileMode = 0;
};

class DbConnection {
public:
    // SQLite's authorizer: action code and up to four names; returns SQLITE_OK, _DENY or _IGNORE.
    using Authorizer = std::function<int(int action, const char* a, const char* b, const char* c, const char* d)>;

    DbConnection();
    explicit DbConnection(const DbConnectionOptions& options);
    virtual ~DbConnection();
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    void setOptions(const DbConnectionOptions& options); // takes effect at the next open
    const DbConnectionOptions& options() const { return m_options; }

    // A new, closed connection to the same file with the same options and the same lease.
    std::unique_ptr<DbConnection> clone() const;
    // Asked while this connection waits for the file's lease; true gives the wait up at once (the
    // open fails as busy). The synchronisation thread's clone stops waiting when told to end.
    // Not copied by clone().
    void setLeaseAbandoned(std::function<bool()> abandoned) { m_leaseAbandoned = std::move(abandoned); }

    // Takes the lease (bounded wait), opens the file and checks that it is a readable database.
    // After releaseFile() it only takes the lease and the file again. Throws DbError; the file is
    // left as it was.
    void open();
    void close();
    // Hands the file back like close() (the lease and, under exclusive locking, the file lock) but
    // keeps the SQLite handle with the schema it has read and its compiled statements, so the
    // next open() costs no re-read of the schema. A connection inside a transaction is closed
    // instead. With a write-ahead log the handle holds no lock between statements (the log's
    // index is shared through the "-shm" file), so handing back and taking again costs only the
    // lease, however often the other connection had the file meanwhile.
    void releaseFile();
    // True while the connection holds the file (open and not released).
    bool isOpen() const { return m_holding && m_db != nullptr; }
    // Turns the file over to a write-ahead log (kept across closes, in the file's header) and
    // syncs with synchronous NORMAL: a commit is one append to the log without a disk sync, so it
    // survives a crash of the process; the log is synced before it is written back into the file,
    // so a power loss may lose the last commits but never leaves the file inconsistent. Call it
    // after the file was found to be ours: it changes the file's header. Throws DbError.
    void useWriteAheadLog();
    bool isWriteAheadLog() const { return m_wal; }
    // True when the file could only be opened for reading (file or folder not writable).
    bool isReadOnly() const;

    // Runs every statement of the text without parameters.
    void exec(const QString& sql);

    void beginTransaction();
    void commit();
    void rollback();
    bool inTransaction() const;

    // Copies the whole database into a new file at `targetPath` with SQLite's backup API
    // (a consistent copy even while the file is in use). Throws DbError.
    void backupTo(const QString& targetPath);

    // Reads the blob (or text) stored in `column` of the row with rowid `rowid` of `table` into
    // `into`: the bytes as stored, straight from the file, without the copies a query's result
    // makes, into `into`'s own allocation when that is large enough and not shared, so one buffer
    // serves value after value. The connection must hold the file (a live query of it opened it).
    // Throws DbError when there is no such row or the value is NULL or a number. With `atMost` of 0
    // or more only the first `atMost` bytes are read (the others are not touched).
    void readBlob(const QString& table, const QString& column, std::int64_t rowid, QByteArray& into, int atMost = -1);

    // Installs or removes (nullptr) an authorizer for the statements prepared from now on.
    void setAuthorizer(Authorizer authorizer);
    // Allows reading only: SELECT, reads of columns, functions, common table expressions; refuses
    // the functions one call of which may run for seconds (instr, replace, trim with a character
    // set, printf, group_concat, ...).
    static int readOnlyAuthorizer(int action, const char* a, const char* b, const char* c, const char* d);

    std::int64_t lastInsertRowId() const;
    int changes() const;

    std::shared_ptr<DbLease> lease() const { return m_lease; }
    sqlite3* handle() const { return m_db; }

    // Throws DbError with the connection's current error when rc is not OK/ROW/DONE.
    void check(int rc, const char* what = nullptr) const;

    // Idle compiled statements kept for reuse by their text (at most this many).
    static constexpr int kStatementCacheSize = 64;
    // Pages in the write-ahead log at which a commit writes it back (SQLite's own default).
    static constexpr int kCheckpointPages = 1000;
    int cachedStatementCount() const { return static_cast<int>(m_cache.size()); }

protected:
    // Called after the file was opened and checked, and before it is closed.
    virtual void afterOpen() {}
    virtual void beforeClose() {}

private:
    friend class DbQuery;
    // A compiled statement for the text at `text` (up to its end): an idle one of the same text, or
    // a new one, with its shape. `consumed`: the bytes of the text it covers. SQLite compiles it
    // again by itself when the schema changed since. Returns the prepare's result code; *stmt is
    // null on error.
    int takeStatement(const QByteArray& text, sqlite3_stmt** stmt, int* consumed, std::shared_ptr<StatementShape>* shape);
    // Takes a statement of takeStatement() back: reset and kept with its shape for the next query
    // of the same text (or finalized when one is kept already or `keep` is false). Every use binds
    // all its named parameters anew; `clearValues` lets go of the values bound (large ones).
    void giveBackStatement(const QByteArray& text, sqlite3_stmt* stmt, int consumed, std::shared_ptr<StatementShape> shape,
                           bool keep, bool clearValues);
    void finalizeCachedStatements();
    void applyLogSettings();
    void attach(DbQuery* q) { m_queries.insert(q); }
    void detach(DbQuery* q) { m_queries.erase(q); }
    static int authorizerTrampoline(void* self, int action, const char* a, const char* b, const char* c, const char* d);

    DbConnectionOptions m_options;
    void resume();

    void closeHandle();
    // Writes a log that grew past kCheckpointPages back into the file, after the lease was given
    // back (what the other connection's reads still need is left for a later hand-over).
    void writeBackLog();

    sqlite3* m_db = nullptr;
    bool m_holding = false; // m_db holds the file (false: released, handle kept)
    bool m_wal = false;
    bool m_writeBackDue = false; // the log grew past kCheckpointPages (see writeBackLog())
    std::shared_ptr<DbLease> m_lease;
    std::function<bool()> m_leaseAbandoned;
    std::set<DbQuery*> m_queries;
    Authorizer m_authorizer;
    struct CachedStatement {
        sqlite3_stmt* stmt;
        int consumed;
        std::shared_ptr<StatementShape> shape;
        std::list<QByteArray>::iterator age;
    };
    QHash<QByteArray, CachedStatement> m_cache; // idle statements only
    std::list<QByteArray> m_cacheAge;                       // keys, the least recently used first
};
