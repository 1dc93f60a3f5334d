#include "DbError.h"

#include "FailureNote.h"

#include <cerrno>
#include <sqlite3.h>

namespace {
// Per thread: the window's stores and the synchronisation thread's steps each learn of their own.
thread_local std::uint64_t t_outOfSpace = 0;
}

DbError::DbError(int code, const QString& message, int systemErrno)
    : std::runtime_error(message.toStdString()), m_code(code), m_message(message),
      m_outOfSpace((code & 0xff) == SQLITE_FULL || ((code & 0xff) == SQLITE_IOERR && (systemErrno == ENOSPC || systemErrno == EDQUOT)))
{
    if (m_outOfSpace)
        ++t_outOfSpace;
    // A layer that catches the error and answers "failed" leaves its reason for the caller.
    FailureNote::note(userReason());
}

QString DbError::userReason() const
{
    if (primaryCode() == SQLITE_BUSY || primaryCode() == SQLITE_LOCKED)
        return QStringLiteral("Die Datenbank ist gerade von der Synchronisation belegt. Bitte versuchen Sie es gleich noch einmal.");
    return m_message;
}

std::uint64_t DbError::outOfSpaceCount()
{
    return t_outOfSpace;
}
