/*
 * Turns an error raised by a planner handler into the user's German message. It runs handlers so
 * that any exception, standard or not, is shown through the dialog service and reported as false
 * instead of being passed on.
 */
#include "HandlerGuard.h"

#include "platform/core/DialogService.h"
#include "platform/db/DbError.h"

#include <sqlite3.h>

namespace HandlerGuard {

QString text(const std::exception& e)
{
    const QString vorne = QStringLiteral("Die Planung konnte die lokale Datenbank nicht lesen oder schreiben: ");
    if (const auto* db = dynamic_cast<const DbError*>(&e)) {
        // Busy or locked means another connection holds the file, so the user gets a retry hint
        // instead of the database's own message.
        if (db->primaryCode() == SQLITE_BUSY || db->primaryCode() == SQLITE_LOCKED)
            return vorne
                + QStringLiteral("Die Datenbank ist gerade von der Synchronisation belegt. Bitte versuchen Sie es gleich noch einmal.");
        return vorne + db->message();
    }
    return vorne + QString::fromUtf8(e.what());
}

bool run(const std::function<void()>& f)
{
    try {
        f();
        return true;
    } catch (const std::exception& e) {
        DialogService::instance().showMessage(text(e));
    } catch (...) {
        DialogService::instance().showMessage(text(std::runtime_error("unbekannter Fehler")));
    }
    return false;
}

} // namespace HandlerGuard
