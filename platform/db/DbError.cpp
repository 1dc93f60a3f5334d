/*
 * Builds the layer's errors and the German sentence each one carries. The public constructor takes
 * the user's reason from sentence(), except for a trigger's constraint failure with a non-empty
 * message, whose message is used as the reason. withReason() skips that mapping. Every
 * construction passes the reason to FailureNote and, when the disk or quota is full, counts it in
 * a per-thread counter that DbSpaceWatch compares over a stretch of work.
 */
#include "DbError.h"

#include "FailureNote.h"
#include "FailureText.h"

#include <cerrno>
#include <sqlite3.h>

namespace {
// Per thread: the window's stores and the synchronisation thread's steps each learn of their own.
thread_local std::uint64_t t_outOfSpace = 0;

// Only the low byte is compared, so SQLITE_IOERR_WRITE with ENOSPC counts as lack of space, while
// an I/O error with EIO does not.
bool ausserPlatz(int code, int systemErrno)
{
    return (code & 0xff) == SQLITE_FULL || ((code & 0xff) == SQLITE_IOERR && (systemErrno == ENOSPC || systemErrno == EDQUOT));
}

// A trigger's RAISE() carries words the schema's author chose for the user; SQLite adds nothing.
bool vonEinemTrigger(int code)
{
    // The full extended code is compared: plain SQLITE_CONSTRAINT or SQLITE_CONSTRAINT_UNIQUE
    // falls through to the general sentence.
    return code == SQLITE_CONSTRAINT_TRIGGER;
}
}

DbError::DbError(int code, const QString& message, int systemErrno)
    : DbError(code, message, vonEinemTrigger(code) && !message.isEmpty() ? message : sentence(code, systemErrno), systemErrno)
{
}

DbError::DbError(int code, const QString& message, const QString& userReason, int systemErrno)
    : std::runtime_error(userReason.toStdString()), m_code(code), m_message(message), m_userReason(userReason),
      m_outOfSpace(ausserPlatz(code, systemErrno))
{
    // The counter is never reset, so only a difference between two readings means anything.
    if (m_outOfSpace)
        ++t_outOfSpace;
    // A layer that catches the error and answers "failed" leaves its reason for the caller.
    FailureNote::note(m_userReason);
}

DbError DbError::withReason(int code, const QString& reason)
{
    // With systemErrno 0, such an error counts as lack of space only when the code itself is
    // SQLITE_FULL.
    return DbError(code, reason, reason, 0);
}

QString DbError::logText() const
{
    return FailureText::forLog(m_userReason, m_message);
}

QString DbError::logText(const std::exception& e)
{
    return FailureText::forLog(e);
}

QString DbError::sentence(int code, int systemErrno)
{
    // Tested before the switch, so an I/O failure with ENOSPC gets the space sentence, not the
    // disk-error one.
    if (ausserPlatz(code, systemErrno))
        return QStringLiteral("Der Speicher ist voll: die lokale Datenbank kann nicht wachsen");
    // Extended codes reduce to their primary, e.g. SQLITE_BUSY_SNAPSHOT reads as SQLITE_BUSY.
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("Die Datenbank ist gerade von der Synchronisation belegt. Bitte versuchen Sie es gleich noch einmal.");
    case SQLITE_READONLY:
        return QStringLiteral("Die lokale Datenbank ist schreibgeschützt");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("Der Zugriff auf die lokale Datenbank wurde verweigert");
    case SQLITE_CORRUPT:
        return QStringLiteral("Die lokale Datenbank ist beschädigt");
    case SQLITE_NOTADB:
        return QStringLiteral("Die Datei ist keine Datenbank");
    case SQLITE_CANTOPEN:
        return QStringLiteral("Die lokale Datenbank kann nicht geöffnet werden (sie fehlt, oder es fehlt die Berechtigung)");
    case SQLITE_IOERR:
        return QStringLiteral("Die lokale Datenbank konnte nicht gelesen oder geschrieben werden (Fehler des Datenträgers)");
    case SQLITE_NOMEM:
        return QStringLiteral("Der Arbeitsspeicher reicht nicht aus");
    case SQLITE_INTERRUPT:
        return QStringLiteral("Die Abfrage hat zu lange gedauert und wurde abgebrochen");
    case SQLITE_CONSTRAINT:
        return QStringLiteral("Der Eintrag verletzt eine Regel der Datenbank (er ist schon vorhanden oder unvollständig)");
    case SQLITE_TOOBIG:
        return QStringLiteral("Der Wert ist zu groß für die Datenbank");
    case SQLITE_MISMATCH:
    case SQLITE_RANGE:
        return QStringLiteral("Ein Wert passt nicht in seine Spalte");
    case SQLITE_PROTOCOL:
    case SQLITE_SCHEMA:
    case SQLITE_ABORT:
        return QStringLiteral("Die Datenbank wurde währenddessen verändert; bitte versuchen Sie es noch einmal");
    // Codes not listed, such as SQLITE_ERROR, get this general sentence.
    default:
        return QStringLiteral("Die lokale Datenbank hat die Anweisung nicht ausgeführt");
    }
}

std::uint64_t DbError::outOfSpaceCount()
{
    return t_outOfSpace;
}
