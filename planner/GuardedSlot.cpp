#include "GuardedSlot.h"

#include "platform/db/DbError.h"
#include "uikit/HandlerGuard.h"

#include <sqlite3.h>
#include <stdexcept>

bool planerHandler(const std::function<void()>& body)
{
    return runHandler(
        [&] {
            try {
                body();
            } catch (const DbError& e) {
                // The lease the other connection holds past the wait, or a lock: said in words a
                // user can act on.
                if (e.primaryCode() == SQLITE_BUSY || e.primaryCode() == SQLITE_LOCKED)
                    throw std::runtime_error(e.userReason().toStdString());
                throw;
            }
        },
        QStringLiteral("Die Planung konnte die lokale Datenbank nicht lesen oder schreiben: "));
}
