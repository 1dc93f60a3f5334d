#pragma once
// The one error type of the local-database layer: SQLite's result code and its message. What a
// user reads is one German sentence for each kind of failure (userReason, the only mapping of
// SQLite's codes); SQLite's own text, English, follows it in the log only (logText).

#include "FailureText.h"

#include <QString>
#include <cstdint>
#include <exception>
#include <stdexcept>

class DbError : public std::runtime_error, public LoggableError {
public:
    // `systemErrno`: the system's error behind an I/O failure (sqlite3_system_errno), 0 if none.
    // what() is the German reason (userReason), so a handler that shows what() speaks German.
    DbError(int code, const QString& message, int systemErrno = 0);
    // A failure our own code finds and words itself: `reason` is German and is what the user reads.
    static DbError withReason(int code, const QString& reason);

    int code() const { return m_code; }              // extended result code (SQLITE_...)
    int primaryCode() const { return m_code & 0xff; } // SQLITE_BUSY, SQLITE_NOTADB, ...
    // SQLite's own text (or our layer's English one), for the log.
    QString message() const { return m_message; }
    // The reason as the user reads it, in German, without a full stop.
    QString userReason() const { return m_userReason; }
    // The log's line: the reason, then SQLite's text.
    QString logText() const override;
    // For the log of any caught error: a DbError's logText, else what() as it is.
    static QString logText(const std::exception& e);
    // The German sentence for a result code (and the system's error behind an I/O failure).
    static QString sentence(int code, int systemErrno = 0);
    // The file could not grow: the disk or the user's quota is full (SQLITE_FULL, or an I/O
    // failure with ENOSPC or EDQUOT).
    bool outOfSpace() const { return m_outOfSpace; }

    // How many failures for lack of space the calling thread has met so far: a caller that got
    // only "failed" from a layer that catches errors compares it before and after.
    static std::uint64_t outOfSpaceCount();

private:
    DbError(int code, const QString& message, const QString& userReason, int systemErrno);

    int m_code;
    QString m_message;
    QString m_userReason;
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
