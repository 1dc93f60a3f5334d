#include "DbFileGuard.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(QFileInfo(path).absoluteFilePath());
}

// A regular file of this user with no second name: what we made, or an older release of ours.
bool trusted(const struct stat& st)
{
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1;
}

void takeAwayOthers(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
        ::fchmod(fd, st.st_mode & 0700);
}

QStringList ownFiles(const QString& dbPath)
{
    QStringList files{dbPath};
    for (const char* suffix : DbFileGuard::kCompanions)
        files << dbPath + QLatin1String(suffix);
    return files;
}

} // namespace

void DbFileGuard::tightenFolder(const QString& dbPath)
{
    const int fd = ::open(encoded(QFileInfo(dbPath).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    takeAwayOthers(fd);
    ::close(fd);
}

QString DbFileGuard::untrustedFile(const QString& dbPath)
{
    for (const QString& f : ownFiles(dbPath)) {
        struct stat st {};
        if (::lstat(encoded(f).constData(), &st) == 0 && !trusted(st))
            return f;
    }
    return QString();
}

void DbFileGuard::tightenFiles(const QString& dbPath)
{
    for (const QString& f : ownFiles(dbPath)) {
        // O_PATH would not allow fchmod; a read-only open of a regular file changes nothing in it.
        const int fd = ::open(encoded(f).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && trusted(st))
            takeAwayOthers(fd);
        ::close(fd);
    }
}

std::unique_ptr<DbFileLock> DbFileLock::take(const QString& dbPath, Result* result, QString* error)
{
    const QString path = QFileInfo(lockPath(dbPath)).absoluteFilePath();
    const QByteArray name = encoded(path);
    auto fail = [&](Result r, int err) -> std::unique_ptr<DbFileLock> {
        *result = r;
        if (error)
            *error = err ? QString::fromLocal8Bit(std::strerror(err)) : QString();
        return nullptr;
    };
    // The lock's file may have been removed by the program that gave the lock back in the moment
    // between our open and our lock: then the lock we got is on a file nobody else can find, and
    // we try again on the file that now lies there.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int err = errno;
            if (err == EACCES || err == EPERM || err == EROFS)
                return fail(Result::NotWritable, err);
            return fail(err == ELOOP ? Result::Untrusted : Result::Failed, err);
        }
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !trusted(st)) {
            ::close(fd);
            return fail(Result::Untrusted, 0);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int err = errno;
            ::close(fd);
            return fail(err == EWOULDBLOCK ? Result::HeldElsewhere : Result::Failed, err);
        }
        struct stat now {};
        if (::lstat(name.constData(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) {
            *result = Result::Taken;
            return std::unique_ptr<DbFileLock>(new DbFileLock(fd, path));
        }
        ::close(fd);
    }
    return fail(Result::Failed, EAGAIN);
}

DbFileLock::~DbFileLock()
{
    // Removed while still held, so no program that opens it afterwards takes a lock on a file
    // that is about to go (see take()).
    ::unlink(encoded(m_path).constData());
    ::close(m_fd);
}
