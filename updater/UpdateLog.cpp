/*
 * Picks the log folder, appends log lines with plain POSIX calls, and reads then deletes the
 * handover INI.
 */
#include "UpdateLog.h"

#include "platform/core/IniFile.h"
#include "platform/os/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UpdateLog {

QString defaultFolder()
{
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Trailing slashes are dropped but a lone "/" is kept: "/home/u/Documents/" becomes
    // "/home/u/Documents".
    while (docs.size() > 1 && docs.endsWith('/'))
        docs.chop(1);
    if (!docs.isEmpty() && QFileInfo(docs).isDir())
        return docs;
    const QString base = Folders::userDataFolder();
    const QString own = base + QStringLiteral("/Moravel");
    QDir().mkpath(base);
    Folders::ensurePrivateFolder(own);
    return own;
}

bool appendLine(const QString& path, const QString& line)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NOFOLLOW makes open fail on a symbolic link and O_APPEND puts each write at the end; fstat
    // then refuses anything that is not a regular file, such as a FIFO.
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const QByteArray bytes = (line + '\n').toUtf8();
    qsizetype done = 0;
    // Loops over short writes and retries after EINTR; a failed or zero-byte write ends with
    // false.
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? qsizetype(n) : 0;
    }
    ::close(fd);
    return ok;
}

std::optional<QString> takeLogNameFromIni(const QString& iniPath)
{
    const QByteArray name = QFile::encodeName(iniPath);
    struct stat st;
    // lstat judges a link itself, not its target.
    if (::lstat(name.constData(), &st) != 0)
        return std::nullopt;
    // Someone else's file, or a link to one, may name any file for our log: not read, not removed.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::getuid())
        return std::nullopt;
    std::optional<QString> logName;
    if (const auto ini = IniFile::load(iniPath))
        logName = ini->readString(QStringLiteral("CONFIG"), QStringLiteral("LOGFILENAME"));
    ::unlink(name.constData());
    return logName;
}

}
