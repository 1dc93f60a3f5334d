/*
 * Keeps one process-wide set of the kinds failing now, guarded by one mutex: caught() logs only
 * when its kind enters the set, succeeded() only when it leaves it, and both log after releasing
 * the lock.
 */
#include "LastingFailureLog.h"

#include "FailureText.h"

#include <QDebug>
#include <QMutex>
#include <QSet>
#include <exception>

namespace {
QMutex& sperre()
{
    static QMutex m;
    return m;
}
// The kinds failing now.
QSet<QString>& laufend()
{
    static QSet<QString> s;
    return s;
}
}

void LastingFailureLog::caught(const QString& art, const QString& weiter)
{
    {
        const QMutexLocker lock(&sperre());
        if (laufend().contains(art))
            return;
        laufend().insert(art);
    }
    FailureText::logCaught(art + QStringLiteral(" fehlgeschlagen (") + weiter
                           + QStringLiteral("; bis es wieder gelingt, wird das nicht nochmals geschrieben)"));
}

void LastingFailureLog::succeeded(const QString& art)
{
    {
        const QMutexLocker lock(&sperre());
        // remove() answers false for a kind not in the set, so repeated successes write nothing.
        if (!laufend().remove(art))
            return;
    }
    qWarning().noquote() << art + QStringLiteral(" gelingt wieder.");
}
