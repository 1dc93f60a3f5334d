/*
 * Starts programs with posix_spawn and watches processes by id. spawn builds a null-ended argv
 * whose strings live in a vector of QByteArray until the spawn returns; the program path is
 * argv[0] and the parent's environment is passed on. waitForExit uses a pidfd that becomes
 * readable at exit. When none can be opened, it polls isRunning every 50 ms. Both paths reap the
 * process when it is our child. splitArguments only works on text.
 */
#include "Process.h"

#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Process {

pid_t currentPid() { return ::getpid(); }

pid_t spawn(const QString& program, const QStringList& arguments, const QString& workingDir, QString* errorText)
{
    // posix_spawn reports a missing program only through the child's exit, so check first.
    const QByteArray prog = QFile::encodeName(program);
    // An empty path reports ENOENT, since errno says nothing about it.
    if (prog.isEmpty() || ::access(prog.constData(), X_OK) != 0) {
        if (errorText)
            *errorText = QString::fromLocal8Bit(std::strerror(prog.isEmpty() ? ENOENT : errno));
        return -1;
    }
    std::vector<QByteArray> storage;
    storage.reserve(size_t(arguments.size()) + 1);
    storage.push_back(prog);
    for (const QString& a : arguments)
        storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (auto& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    QByteArray dir;
    if (!workingDir.isEmpty()) {
        dir = QFile::encodeName(workingDir);
        // glibc 2.29+: the child changes folder before exec.
        posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    }
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, prog.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself rather than setting errno.
    if (rc != 0) {
        if (errorText)
            *errorText = QString::fromLocal8Bit(std::strerror(rc));
        return -1;
    }
    return pid;
}

bool isRunning(pid_t pid)
{
    if (pid <= 0)
        return false;
    int status = 0;
    // A child of ours that has ended stays a zombie until reaped: reap it so it counts as gone.
    if (::waitpid(pid, &status, WNOHANG) == pid)
        return false;
    // Signal 0 only probes; EPERM means the process exists but belongs to someone else.
    if (!(::kill(pid, 0) == 0 || errno == EPERM))
        return false;
    // An ended process that its parent has not reaped yet is a zombie: it no longer runs.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray line = stat.readAll();
        // The command name in parentheses may hold blanks or ')', so the last ')' is used; the
        // state letter follows one blank later, as in "123 (a b) Z 1".
        const qsizetype close = line.lastIndexOf(')');
        if (close >= 0 && close + 2 < line.size() && line.at(close + 2) == 'Z')
            return false;
    }
    return true;
}

bool waitForExit(pid_t pid, int timeoutMs)
{
    if (pid <= 0)
        return true;
    // A pidfd becomes readable when the process ends, whoever its parent is.
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        QElapsedTimer timer;
        timer.start();
        bool ended = false;
        for (;;) {
            // Checked first in each round, so a child that has already ended is reaped at once.
            if (::waitpid(pid, nullptr, WNOHANG) == pid) {
                ended = true;
                break;
            }
            // With a limit, a round waits for the time left, capped at 200 ms: a timeout of 450 ms
            // with 300 ms elapsed waits 150.
            int wait = 200;
            if (timeoutMs >= 0) {
                const qint64 left = timeoutMs - timer.elapsed();
                if (left <= 0)
                    break;
                wait = int(std::min<qint64>(left, 200));
            }
            pollfd p{fd, POLLIN, 0};
            const int r = ::poll(&p, 1, wait);
            // Readable means ended; waitpid reaps the process only if it is our child.
            if (r > 0) {
                ::waitpid(pid, nullptr, WNOHANG);
                ended = true;
                break;
            }
            if (r < 0 && errno != EINTR)
                break;
        }
        ::close(fd);
        return ended;
    }
    // ESRCH from pidfd_open means no such process, so it has already ended; other failures fall
    // back to polling.
    if (errno == ESRCH)
        return true;
    QElapsedTimer timer;
    timer.start();
    while (isRunning(pid)) {
        if (timeoutMs >= 0 && timer.elapsed() >= timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

QStringList splitArguments(const QString& text)
{
    QStringList out;
    QString current;
    // `any` records that an argument has begun, so quotes alone give an empty argument while runs
    // of blanks give none: a "" b yields a, the empty text and b.
    bool quoted = false, any = false;
    for (const QChar c : text) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any)
                out << current;
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any)
        out << current;
    return out;
}

}
