#pragma once
// The one error type of the local-database layer: SQLite's result code and its message.

#include <QString>
#include <cstdint>
#include <stdexcept>

class DbError : public std::runtime_error {
public:
    // `systemErrno`: the system's error behind an I/O failure (sqlite3_system_errno), 0 if none.
    DbError(int code, const QString& message, int systemErrno = 0);

    int code() const { return m_code; }              // extended result code (SQLITE_...)
    int primaryCode() const { return m_code & 0xff; } // SQLITE_BUSY, SQLITE_NOTADB, ...
    QString message() const { return m_message; }
    // The reason as the user reads it: SQLite's message, or, for a file another connection holds
    // (the synchronisation past the window's wait), what to do about it.
    QString userReason() const;
    // The file could not grow: the disk or the user's quota is full (SQLITE_FULL, or an I/O
    // failure with ENOSPC or EDQUOT).
    bool outOfSpace() const { return m_outOfSpace; }

    // How many failures for lack of space the calling thread has met so far: a caller that got
    // only "failed" from a layer that catches errors compares it before and after.
    static std::uint64_t outOfSpaceCount();

private:
    int m_code;
    QString m_message;
    bool m_outOfSpace;
};

// Whether a failure for lack of space happened in this thread since it was made.
class DbSpaceWatch {
public:
    DbSpaceWatch() : m_start(DbError::outOfSpaceCount()) {}
    bool ranOut() const { return DbError::outOfSpaceCount() != m_start; }

private:
    std::uint64_t m_start;
};
