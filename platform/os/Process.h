#pragma once
// Starting programs and waiting for processes, without a shell: the program and its arguments
// go to the kernel as an argument vector, so no text from outside is ever parsed as a command.

#include <QString>
#include <QStringList>
#include <sys/types.h>

namespace Process {

pid_t currentPid();

// Starts `program` with `arguments` in `workingDir` (empty: the current folder) and does not wait.
// Answers the new process id, or -1 when the program could not be started (not found, not
// executable); `errorText` then says why.
pid_t spawn(const QString& program, const QStringList& arguments, const QString& workingDir = QString(),
            QString* errorText = nullptr);

// Waits until the process `pid` has ended, also when it is not our child (then its exit status is
// unknown). A child of ours is reaped. False when it still runs after `timeoutMs` (< 0: no limit).
bool waitForExit(pid_t pid, int timeoutMs);

// True while a process with this id exists.
bool isRunning(pid_t pid);

// Splits a parameter text the way a Windows command line is read: at blanks outside double
// quotes, the quotes removed, so "" or " " in quotes is an argument of its own.
QStringList splitArguments(const QString& text);

}
