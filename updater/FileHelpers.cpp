#include "FileHelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mspack.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <set>
#include <vector>

namespace {
constexpr qint64 ChecksumBlock = 4096;
}

bool forEachChecksumBlock(const QString& fileName, const std::function<void(const unsigned char*, qsizetype)>& block)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    unsigned char buffer[ChecksumBlock];
    for (;;) {
        const qint64 n = f.read(reinterpret_cast<char*>(buffer), ChecksumBlock);
        if (n < 0)
            return false;
        block(buffer, qsizetype(n));
        if (n < ChecksumBlock)
            return true;
    }
}

std::int32_t ByteSumChecksum(const QString& fileName)
{
    std::uint32_t sum = 0xFFFFFFFFu;
    // A failing read ends the sum where it is, as the server's tool does.
    forEachChecksumBlock(fileName, [&](const unsigned char* data, qsizetype n) {
        for (qsizetype i = 0; i < n; ++i)
            sum += data[i];
    });
    return std::int32_t(sum);
}

std::int32_t GetLocalFileSize(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return std::int32_t(std::uint32_t(quint64(f.size())));
}

bool ForceFolders(const QString& folderIn, QStringList* created)
{
    QString folder = localPath(folderIn);
    if (folder.endsWith('/'))
        folder.chop(1);
    if (folder.isEmpty() || QFileInfo(folder).isDir())
        return true;
    const QString parent = QFileInfo(folder).path();
    if (parent == folder)
        return true;
    if (!ForceFolders(parent, created))
        return false;
    if (QDir().mkdir(folder)) {
        if (created)
            created->append(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
        return true;
    }
    return QFileInfo(folder).isDir();
}

int openUniqueTempFile(const QString& folder, const QString& prefix, QString* path)
{
    QByteArray tmpl = QFile::encodeName(QDir(localPath(folder)).filePath(prefix + QStringLiteral("XXXXXX.tmp")));
    const int fd = ::mkostemps(tmpl.data(), 4, O_CLOEXEC); // exclusive creation, mode 0600
    if (fd >= 0 && path)
        *path = QFile::decodeName(tmpl);
    return fd;
}

QString createUniqueTempFile(const QString& folder, const QString& prefix)
{
    QString path;
    const int fd = openUniqueTempFile(folder, prefix, &path);
    if (fd < 0)
        return QString();
    ::close(fd);
    return path;
}

namespace {

// The disk writes of a finished file begin now, while the next file is being made, so that the
// flush at the end finds most of them done. Nothing waits here.
void startWriteback(int fd)
{
    ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

// Files closed by background threads: replaced files, and placed files to be synced first. The
// last close of a file that is no longer named frees its blocks, which on a file system mounted
// with discard also waits for the device; none of that needs to hold up the placing of the next
// file. Syncs waited for from several threads at once overlap their waits. Never destroyed: a
// thread may still be running when the program ends.
struct Closings {
    struct Item {
        int fd;
        bool sync;
    };
    std::mutex mutex;
    std::condition_variable work, idle;
    std::vector<Item> items;
    int threads = 0;
    int waiting = 0;
};
constexpr int MaxClosingThreads = 16;
constexpr auto ClosingThreadLinger = std::chrono::milliseconds(100);

Closings& closings()
{
    static Closings* c = new Closings;
    return *c;
}

void closeInBackground()
{
    Closings& c = closings();
    std::unique_lock<std::mutex> lock(c.mutex);
    for (;;) {
        while (!c.items.empty()) {
            const Closings::Item item = c.items.back();
            c.items.pop_back();
            lock.unlock();
            if (item.sync)
                ::fdatasync(item.fd);
            ::close(item.fd);
            lock.lock();
        }
        ++c.waiting;
        c.idle.notify_all();
        const bool more = c.work.wait_for(lock, ClosingThreadLinger, [&] { return !c.items.empty(); });
        --c.waiting;
        if (!more)
            break;
    }
    --c.threads;
    c.idle.notify_all();
}

// Closes `fd` in the background, after syncing its data to disk when `sync` is set.
void closeLater(int fd, bool sync = false)
{
    Closings& c = closings();
    {
        const std::lock_guard<std::mutex> lock(c.mutex);
        c.items.push_back({fd, sync});
        if (c.waiting > 0) {
            c.work.notify_one();
            return;
        }
        if (c.threads < MaxClosingThreads) {
            try {
                std::thread(closeInBackground).detach();
                ++c.threads;
                return;
            } catch (const std::system_error&) {
            }
        }
        if (c.threads > 0)
            return;
        c.items.pop_back();
    }
    if (sync) // no thread to hand it to
        ::fdatasync(fd);
    ::close(fd);
}

// Waits until every file handed to closeLater() so far is closed.
void waitForClosings()
{
    Closings& c = closings();
    std::unique_lock<std::mutex> lock(c.mutex);
    c.idle.wait(lock, [&] { return c.items.empty() && c.waiting == c.threads; });
}

// Opens `path` so that its file outlives its name: the last close then frees its blocks.
int holdFile(const QByteArray& path)
{
    return ::open(path.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

// Renames `from` over `to` in one step. The file `to` named until now stays open across the
// rename, so its blocks are freed by the background close instead of inside the rename.
bool renameOver(const QByteArray& from, const QByteArray& to)
{
    const int replaced = holdFile(to);
    const bool ok = ::rename(from.constData(), to.constData()) == 0;
    const int err = errno;
    if (replaced >= 0) {
        if (ok)
            closeLater(replaced);
        else
            ::close(replaced);
    }
    errno = err;
    return ok;
}

mode_t newFileMode(const QString& path)
{
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray head = f.read(4);
        if (head == QByteArray("\x7f" "ELF", 4) || head.startsWith("#!"))
            return 0755;
    }
    return 0644;
}

bool copyIntoFolder(const QString& source, const QString& target, mode_t mode, QString* tempOut, bool sync = true)
{
    const int out = openUniqueTempFile(QFileInfo(target).absolutePath(), QStringLiteral(".LUPD"), tempOut);
    if (out < 0)
        return false;
    const int in = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    bool ok = in >= 0;
    // The kernel copies (or shares the blocks) without the bytes passing through us; a file
    // system that cannot do that gets the plain loop.
    bool kernelCopy = ok;
    while (ok && kernelCopy) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL)
                ok = false;
            kernelCopy = false;
        }
    }
    if (ok && !kernelCopy) {
        ok = ::lseek(in, 0, SEEK_SET) == 0 && ::ftruncate(out, 0) == 0 && ::lseek(out, 0, SEEK_SET) == 0;
        std::vector<char> buf(1 << 16);
        for (ssize_t n; ok && (n = ::read(in, buf.data(), buf.size())) != 0;) {
            if (n < 0 || ::write(out, buf.data(), size_t(n)) != n)
                ok = false;
        }
    }
    if (ok)
        ok = ::fchmod(out, mode) == 0;
    if (ok && sync)
        ok = ::fsync(out) == 0;
    else if (ok)
        startWriteback(out);
    if (in >= 0)
        ::close(in);
    if (::close(out) != 0)
        ok = false;
    return ok;
}

// The mode the placed file gets: that of the file it replaces, else by its kind. False when
// the target is a folder.
bool modeForTarget(const QString& source, const QByteArray& target, mode_t* mode, QString* error)
{
    struct stat st;
    if (::stat(target.constData(), &st) != 0) {
        *mode = newFileMode(source);
        return true;
    }
    if (S_ISDIR(st.st_mode)) {
        if (error)
            *error = QStringLiteral("target is a folder");
        return false;
    }
    *mode = st.st_mode & 07777;
    return true;
}

}

namespace {
// Files placed without a disk sync of their own, for the next flushFileSystem().
std::mutex g_placedMutex;
std::vector<QByteArray> g_placed;

void notePlaced(const QByteArray& target)
{
    const std::lock_guard<std::mutex> lock(g_placedMutex);
    g_placed.push_back(target);
}
}

bool placeFileAtomically(const QString& source, const QString& target, QString* error)
{
    const QByteArray src = QFile::encodeName(source);
    const QByteArray dst = QFile::encodeName(target);
    mode_t mode;
    if (!modeForTarget(source, dst, &mode, error)) {
        QFile::remove(source);
        return false;
    }
    ::chmod(src.constData(), mode);
    if (renameOver(src, dst)) {
        notePlaced(dst);
        return true;
    }
    int err = errno;
    if (err == EXDEV) {
        // Another file system: copy next to the target first, so the last step is still a rename.
        const bool copied = copyFileAtomically(source, target, error);
        QFile::remove(source);
        return copied;
    }
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(err));
    QFile::remove(source);
    return false;
}

bool copyFileAtomically(const QString& source, const QString& target, QString* error, bool sync)
{
    const QByteArray dst = QFile::encodeName(target);
    mode_t mode;
    if (!modeForTarget(source, dst, &mode, error))
        return false;
    QString temp;
    errno = 0;
    if (copyIntoFolder(source, target, mode, &temp, sync) && renameOver(QFile::encodeName(temp), dst)) {
        if (!sync)
            notePlaced(dst);
        return true;
    }
    const int err = errno ? errno : EIO;
    if (!temp.isEmpty())
        QFile::remove(temp);
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(err));
    return false;
}

bool removeFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int held = holdFile(name);
    const bool removed = ::unlink(name.constData()) == 0;
    if (held >= 0)
        closeLater(held);
    return removed;
}

namespace {

// libmspack's decoders hand over a few bytes at a time: the SZDD decoder writes every expanded
// byte on its own and reads its input in pieces of 2 KB, the cabinet decoder writes in pieces of
// 4 KB. These files gather both in a buffer of their own.
constexpr size_t IoBuffer = 1 << 16;
struct BufferedFile {
    int fd = -1;
    bool writing = false;
    bool failed = false;
    size_t used = 0; // bytes waiting to be written, or bytes read ahead
    size_t next = 0; // the next byte read ahead to hand out
    char data[IoBuffer];
};

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool flushPending(BufferedFile* f)
{
    if (f->used > 0 && !writeAll(f->fd, f->data, f->used))
        f->failed = true;
    f->used = 0;
    return !f->failed;
}

mspack_file* bufOpen(mspack_system*, const char* name, int mode)
{
    int flags = O_CLOEXEC;
    switch (mode) {
    case MSPACK_SYS_OPEN_READ: flags |= O_RDONLY; break;
    case MSPACK_SYS_OPEN_WRITE: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
    case MSPACK_SYS_OPEN_UPDATE: flags |= O_RDWR; break;
    case MSPACK_SYS_OPEN_APPEND: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
    default: return nullptr;
    }
    const int fd = ::open(name, flags, 0600);
    if (fd < 0)
        return nullptr;
    auto* f = new BufferedFile;
    f->fd = fd;
    f->writing = mode != MSPACK_SYS_OPEN_READ;
    return reinterpret_cast<mspack_file*>(f);
}

void bufClose(mspack_file* file)
{
    auto* f = reinterpret_cast<BufferedFile*>(file);
    if (f->writing && flushPending(f))
        startWriteback(f->fd); // the file is complete: its disk writes may begin
    ::close(f->fd);
    delete f;
}

int bufRead(mspack_file* file, void* buffer, int bytes)
{
    auto* f = reinterpret_cast<BufferedFile*>(file);
    if (bytes < 0)
        return -1;
    char* out = static_cast<char*>(buffer);
    if (f->writing) {
        if (!flushPending(f))
            return -1;
        const ssize_t n = ::read(f->fd, out, size_t(bytes));
        return n < 0 ? -1 : int(n);
    }
    // Short only at the end of the file: the decoders take a short read for the end of input.
    size_t done = 0;
    while (done < size_t(bytes)) {
        if (f->next == f->used) {
            const size_t want = size_t(bytes) - done;
            char* into = want >= IoBuffer ? out + done : f->data;
            const ssize_t n = ::read(f->fd, into, want >= IoBuffer ? want : IoBuffer);
            if (n < 0)
                return -1;
            if (n == 0)
                break;
            if (into != f->data) {
                done += size_t(n);
                continue;
            }
            f->used = size_t(n);
            f->next = 0;
        }
        const size_t take = std::min(f->used - f->next, size_t(bytes) - done);
        std::memcpy(out + done, f->data + f->next, take);
        f->next += take;
        done += take;
    }
    return int(done);
}

int bufWrite(mspack_file* file, void* buffer, int bytes)
{
    auto* f = reinterpret_cast<BufferedFile*>(file);
    if (f->failed || bytes < 0)
        return -1;
    const char* data = static_cast<const char*>(buffer);
    const size_t n = size_t(bytes);
    if (n == 1 && f->used < IoBuffer) { // the SZDD decoder's case, one call per byte
        f->data[f->used++] = *data;
        return bytes;
    }
    if (n > IoBuffer - f->used && !flushPending(f))
        return -1;
    if (n >= IoBuffer) {
        f->failed = !writeAll(f->fd, data, n);
        return f->failed ? -1 : bytes;
    }
    std::memcpy(f->data + f->used, data, n);
    f->used += n;
    return bytes;
}

// The position libmspack sees: the descriptor's, moved by what waits in the buffer.
off_t bufTell(mspack_file* file)
{
    auto* f = reinterpret_cast<BufferedFile*>(file);
    const off_t at = ::lseek(f->fd, 0, SEEK_CUR);
    if (at < 0)
        return at;
    return f->writing ? at + off_t(f->used) : at - off_t(f->used - f->next);
}

int bufSeek(mspack_file* file, off_t offset, int mode)
{
    auto* f = reinterpret_cast<BufferedFile*>(file);
    if (f->writing && !flushPending(f))
        return -1;
    if (!f->writing && mode == MSPACK_SYS_SEEK_CUR)
        offset -= off_t(f->used - f->next); // from where the reader is, not the descriptor
    f->used = f->next = 0;
    const int whence = mode == MSPACK_SYS_SEEK_START ? SEEK_SET : mode == MSPACK_SYS_SEEK_CUR ? SEEK_CUR : SEEK_END;
    return ::lseek(f->fd, offset, whence) < 0 ? -1 : 0;
}

void bufMessage(mspack_file*, const char*, ...) {}
void* bufAlloc(mspack_system*, size_t bytes) { return std::malloc(bytes); }
void bufFree(void* p) { std::free(p); }
void bufCopy(void* src, void* dest, size_t bytes) { std::memcpy(dest, src, bytes); }

}

mspack_system* bufferedMspackSystem()
{
    static mspack_system sys = {bufOpen, bufClose, bufRead, bufWrite, bufSeek, bufTell, bufMessage, bufAlloc, bufFree, bufCopy, nullptr};
    return &sys;
}

namespace {

// The stored name of an SZDD file (its own name with the missing last character put back);
// empty with `notCompressed` set when the file is no SZDD file, empty alone when it cannot be
// read or its stored character would lead elsewhere.
QString szddExpandedName(const QString& fileName, bool* notCompressed)
{
    *notCompressed = false;
    const QByteArray src = QFile::encodeName(fileName);
    msszdd_decompressor* d = mspack_create_szdd_decompressor(nullptr);
    if (!d)
        return QString();
    msszddd_header* h = d->open(d, const_cast<char*>(src.constData()));
    if (!h) {
        const int err = d->last_error(d);
        mspack_destroy_szdd_decompressor(d);
        *notCompressed = err == MSPACK_ERR_SIGNATURE || err == MSPACK_ERR_DATAFORMAT;
        return QString();
    }
    const char missing = h->missing_char;
    d->close(d, h);
    mspack_destroy_szdd_decompressor(d);

    QString expanded = fileName;
    if (expanded.endsWith('_')) {
        expanded.chop(1);
        // The stored character completes the name; one that is a separator or unprintable would
        // move the file elsewhere, so such a file is not expanded.
        if (missing != 0) {
            const unsigned char c = static_cast<unsigned char>(missing);
            if (c < 0x20 || c == 0x7f || c == '/' || c == '\\')
                return QString();
            expanded += QChar::fromLatin1(missing);
        }
    }
    return expanded;
}

// Expands `fileName` into `target` through a temporary file beside it, so `target` keeps its
// old content when the data turns out corrupt.
bool szddExpandInto(const QString& fileName, const QString& target)
{
    const QString temp = createUniqueTempFile(QFileInfo(target).absolutePath(), QStringLiteral(".LUPD"));
    if (temp.isEmpty())
        return false;
    msszdd_decompressor* d = mspack_create_szdd_decompressor(bufferedMspackSystem());
    if (!d) {
        QFile::remove(temp);
        return false;
    }
    const QByteArray src = QFile::encodeName(fileName);
    const QByteArray out = QFile::encodeName(temp);
    const int rc = d->decompress(d, const_cast<char*>(src.constData()), const_cast<char*>(out.constData()));
    mspack_destroy_szdd_decompressor(d);
    if (rc != MSPACK_ERR_OK) {
        QFile::remove(temp);
        return false;
    }
    return placeFileAtomically(temp, target);
}

}

QString LZExpandFile(const QString& fileName)
{
    bool notCompressed = false;
    const QString expanded = szddExpandedName(fileName, &notCompressed);
    if (expanded.isEmpty())
        return notCompressed ? fileName : QString(); // a file that is not compressed is taken as it is
    if (!szddExpandInto(fileName, expanded))
        return QString();
    if (expanded != fileName)
        QFile::remove(fileName);
    return expanded;
}

QString LZExpandFileTo(const QString& fileName, const QString& targetFolder)
{
    bool notCompressed = false;
    const QString expanded = szddExpandedName(fileName, &notCompressed);
    if (expanded.isEmpty())
        return QString();
    const QString target = QDir(localPath(targetFolder)).filePath(QFileInfo(expanded).fileName());
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(fileName).absoluteFilePath())
        return QString();
    return szddExpandInto(fileName, target) ? target : QString();
}

void flushFileSystem(const QString& folder)
{
    std::vector<QByteArray> files;
    {
        const std::lock_guard<std::mutex> lock(g_placedMutex);
        files.swap(g_placed);
    }
    // Every folder that names a placed file, up to the root: a folder made for a component is
    // only found after a crash when its own entry reached the disk too.
    std::set<QByteArray> folders{QFile::encodeName(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()))};
    for (const QByteArray& f : files)
        for (QString dir = QFileInfo(QFile::decodeName(f)).absolutePath(); folders.insert(QFile::encodeName(dir)).second;) {
            const QString up = QFileInfo(dir).absolutePath();
            if (up == dir)
                break;
            dir = up;
        }
    // All files' data on its way first, so the waits overlap; then waited for from several
    // threads at once, the replaced files still being let go beside them.
    std::vector<int> fds;
    for (const QByteArray& f : files) {
        const int fd = ::open(f.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        startWriteback(fd);
        fds.push_back(fd);
    }
    for (int fd : fds)
        closeLater(fd, true);
    waitForClosings();
    for (const QByteArray& d : folders) {
        const int fd = ::open(d.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ::fsync(fd);
        ::close(fd);
    }
}
