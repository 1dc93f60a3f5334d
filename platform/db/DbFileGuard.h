#pragma once
// What lies at a local database file's place and beside it, looked at before SQLite opens anything
// there, and the lock that keeps a second program of the same file out.
//
// SQLite opens and creates the file's journal, log ("-wal") and log index ("-shm") by name beside
// the file and follows symbolic links doing so. A folder an older release left open to others may
// hold such files made by another user (who may still have one open for writing) or links to
// somewhere else: those are refused, not followed, and modes are only ever changed through a
// descriptor opened without following a link.

#include <QString>
#include <memory>

namespace DbFileGuard {

// The names beside the file that SQLite opens by itself.
inline constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

// Takes group and other permissions off the file's folder, through a descriptor of the folder
// itself (a folder that is a link is left alone). Permissions are only taken away; a folder of
// another user is left as it is.
void tightenFolder(const QString& dbPath);
// The first of the file and its companions that exists but is not a regular file of this user with
// one link (a symbolic link, another user's file, a second name of another file); empty when none.
QString untrustedFile(const QString& dbPath);
// Takes group and other permissions off the file and its companions, each through a descriptor
// opened without following a link.
void tightenFiles(const QString& dbPath);

} // namespace DbFileGuard

// The lock of one program on one local file: an advisory lock (flock) on a file beside it, mode
// 0600, held while the object lives and given back by the kernel when the process ends in any way.
// A program the file was handed over to (the client restarted after an update) finds the lock free
// once the old process has gone. The lock's file is removed when the lock is given back.
class DbFileLock {
public:
    enum class Result { Taken, HeldElsewhere, NotWritable, Untrusted, Failed };

    // Takes the lock of the file at `dbPath` without waiting. `error`: the system's reason when
    // not taken.
    static std::unique_ptr<DbFileLock> take(const QString& dbPath, Result* result, QString* error = nullptr);
    ~DbFileLock();
    DbFileLock(const DbFileLock&) = delete;
    DbFileLock& operator=(const DbFileLock&) = delete;

    static QString lockPath(const QString& dbPath) { return dbPath + QStringLiteral("-lock"); }

private:
    DbFileLock(int fd, QString path) : m_fd(fd), m_path(std::move(path)) {}
    int m_fd;
    QString m_path;
};
