#include "DbError.h"

#include <atomic>
#include <cerrno>
#include <sqlite3.h>

namespace {
std::atomic<std::uint64_t> g_outOfSpace{0};
}

DbError::DbError(int code, const QString& message, int systemErrno)
    : std::runtime_error(message.toStdString()), m_code(code), m_message(message),
      m_outOfSpace((code & 0xff) == SQLITE_FULL || ((code & 0xff) == SQLITE_IOERR && (systemErrno == ENOSPC || systemErrno == EDQUOT)))
{
    if (m_outOfSpace)
        g_outOfSpace.fetch_add(1);
}

std::uint64_t DbError::outOfSpaceCount()
{
    return g_outOfSpace.load();
}
