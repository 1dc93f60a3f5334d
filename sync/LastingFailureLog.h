#pragma once
// A failure that repeats at every pass (the check for changes polls every few seconds, offline
// too) is written to the log when it starts and when it ends, per kind, not once a pass: the log
// would otherwise fill with one line a poll. Kept per process, since every pass runs in a thread
// of its own.

#include <QString>

namespace LastingFailureLog {
// Inside a catch block: writes "`art`: " and the reason, with what the program goes on with
// (`weiter`), unless this kind has failed since it last went through.
void caught(const QString& art, const QString& weiter);
// The kind's work went through: writes once that it works again, if it had failed.
void succeeded(const QString& art);
}
