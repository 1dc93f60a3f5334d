/*
 * Extracts a cabinet with libmspack into a target folder in two passes. The first pass turns every
 * entry name into a relative path confined to the target, and rejects the whole cabinet if any
 * name escapes it or crosses a symbolic link. The second pass extracts each entry to a temporary
 * file in its destination folder, stamps it with the entry's date and places it. The first failure
 * stops extraction, and files already placed stay where they are.
 */
#include "cabfdi.h"

#include "FileHelpers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <mspack.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace {

QString entryName(const mscabd_file* f)
{
    // The cabinet's UTF flag decides how the stored name bytes are decoded.
    const QString name = (f->attribs & MSCAB_ATTRIB_UTF_NAME) ? QString::fromUtf8(f->filename) : QString::fromLatin1(f->filename);
    return localPath(name);
}

// The entry's path below the target folder, or empty when it would leave it.
QString confinedRelative(const QString& name)
{
    if (name.isEmpty() || name.startsWith('/'))
        return QString();
    // Empty and "." parts are dropped and any ".." rejects the name: "a//./b" becomes "a/b", and
    // "a/../b" becomes empty.
    QStringList kept;
    for (const QString& part : name.split('/')) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return QString();
        kept << part;
    }
    return kept.join('/');
}

// True when a folder between `target` and the entry's file, or the file itself, is a symbolic
// link: writing there would land wherever the link points.
bool passesLink(const QString& target, const QString& rel)
{
    QString at = target;
    for (const QString& part : rel.split('/')) {
        at += '/' + part;
        struct stat st;
        // lstat reports the link itself instead of following it.
        if (::lstat(QFile::encodeName(at).constData(), &st) != 0)
            return false; // nothing there yet: nothing below it can be a link either
        if (S_ISLNK(st.st_mode))
            return true;
    }
    return false;
}

QDateTime entryTime(const mscabd_file* f)
{
    // An all-zero stamp, or one that does not form a valid local time, gives the current time
    // instead.
    if (f->date_y == 0 && f->date_m == 0 && f->date_d == 0 && f->time_h == 0 && f->time_m == 0 && f->time_s == 0)
        return QDateTime::currentDateTime();
    const QDateTime t(QDate(f->date_y, f->date_m, f->date_d), QTime(f->time_h, f->time_m, f->time_s), Qt::LocalTime);
    return t.isValid() ? t : QDateTime::currentDateTime();
}

// Gives the file the modification time; its access time stays.
void setModificationTime(const QByteArray& file, const QDateTime& time)
{
    const qint64 ms = time.toMSecsSinceEpoch();
    // Rounds toward minus infinity so the nanoseconds stay in 0..999999999: ms = -1500 gives
    // seconds = -2 and 500000000 ns.
    const qint64 seconds = ms >= 0 ? ms / 1000 : -((999 - ms) / 1000);
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time_t(seconds), long((ms - seconds * 1000) * 1000000)}};
    ::utimensat(AT_FDCWD, file.constData(), times, 0);
}

}

int ExtractCabinet(const QString& cabinetFile, const QString& targetFolderIn)
{
    if (!QFileInfo(cabinetFile).isReadable())
        return -1;
    QString target = localPath(targetFolderIn);
    if (target.isEmpty())
        target = QDir::currentPath();
    target = QDir(target).absolutePath();

    mscab_decompressor* d = mspack_create_cab_decompressor(bufferedMspackSystem());
    if (!d)
        return -1;
    const QByteArray cabName = QFile::encodeName(cabinetFile);
    mscabd_cabinet* cab = d->open(d, const_cast<char*>(cabName.constData()));
    if (!cab) {
        mspack_destroy_cab_decompressor(d);
        return -1;
    }
    // Every entry is planned before anything is written, so a bad name leaves the target
    // untouched.
    struct Planned { mscabd_file* file; QString path; };
    std::vector<Planned> planned;
    bool ok = true;
    for (mscabd_file* f = cab->files; f; f = f->next) {
        const QString rel = confinedRelative(entryName(f));
        if (rel.isEmpty() || passesLink(target, rel)) {
            ok = false;
            break;
        }
        planned.push_back({f, target + '/' + rel});
    }
    for (size_t i = 0; ok && i < planned.size(); ++i) {
        const Planned& p = planned[i];
        const QFileInfo info(p.path);
        if (!ForceFolders(info.absolutePath())) {
            ok = false;
            break;
        }
        // The temporary file lies in the destination's folder, next to the file it will replace.
        const QString temp = createUniqueTempFile(info.absolutePath(), QStringLiteral(".LUPD"));
        if (temp.isEmpty()) {
            ok = false;
            break;
        }
        const QByteArray out = QFile::encodeName(temp);
        if (d->extract(d, p.file, const_cast<char*>(out.constData())) != MSPACK_ERR_OK) {
            QFile::remove(temp);
            ok = false;
            break;
        }
        setModificationTime(out, entryTime(p.file));
        if (!placeFileAtomically(temp, p.path))
            ok = false;
    }
    d->close(d, cab);
    mspack_destroy_cab_decompressor(d);
    return ok ? 0 : -1;
}
