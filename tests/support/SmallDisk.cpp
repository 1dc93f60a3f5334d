/*
 * Mounts a size-limited tmpfs over the given folder when running as root, and otherwise records
 * why it cannot. fill() appends to a filler file until writes stop succeeding, free() deletes that
 * file, and the destructor unmounts.
 */
#include "SmallDisk.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {
QByteArray fillerOf(const QString& folder)
{
    return QFile::encodeName(folder + QStringLiteral("/filler"));
}
}

SmallDisk::SmallDisk(const QString& folder, int megabytes) : m_folder(folder)
{
    if (::geteuid() != 0) {
        m_reason = QStringLiteral("mounting a small file system needs root");
        return;
    }
    // For 5 megabytes the options are "size=5m,mode=0700".
    const QByteArray options = "size=" + QByteArray::number(megabytes) + "m,mode=0700";
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        m_reason = QStringLiteral("tmpfs cannot be mounted here: ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    m_mounted = true;
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
}

void SmallDisk::fill()
{
    const int fd = ::open(fillerOf(m_folder).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const QByteArray block(4096, 'x');
    // Down to single bytes, so not even a part of a page is left.
    for (int size = block.size(); size > 0; size /= 2)
        while (::write(fd, block.constData(), static_cast<size_t>(size)) == size) {
        }
    ::close(fd);
}

void SmallDisk::free()
{
    ::unlink(fillerOf(m_folder).constData());
}
