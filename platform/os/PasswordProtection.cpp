/*
 * Enciphers stored passwords with libsodium's secretbox under a random per-user key kept in a
 * file. protect and unprotect each fetch the key through loadKey, use it once and wipe it. Only
 * protect may create the key file, so reading never makes a fresh key that could not open older
 * texts. The stored form is the prefix followed by the base64 of the nonce, then the MAC and
 * ciphertext.
 */
#include "PasswordProtection.h"

#include "Folders.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Marks a protected text; unprotect returns any text without it unchanged.
const QLatin1String kPrefix("mvp1:");
std::mutex g_keyMutex; // one creator of the key file at a time within the process

// Loops because read may return fewer bytes or be interrupted; end of file before `len` bytes
// fails, so a short key file is rejected.
bool readAll(int fd, unsigned char* buf, size_t len)
{
    size_t got = 0;
    while (got < len) {
        const ssize_t n = ::read(fd, buf + got, len - got);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return false;
        }
        got += static_cast<size_t>(n);
    }
    return true;
}

// Loops like readAll; a write of zero bytes counts as failure.
bool writeAll(int fd, const unsigned char* buf, size_t len)
{
    size_t done = 0;
    while (done < len) {
        const ssize_t n = ::write(fd, buf + done, len - done);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}
}

PasswordProtection::PasswordProtection(const QString& keyFilePath) : m_keyFile(keyFilePath) {}

QString PasswordProtection::defaultKeyFilePath()
{
    const QString env = qEnvironmentVariable("MORAVEL_PROTECT_KEYFILE");
    if (!env.isEmpty())
        return env;
    return Folders::userDataFolder() + QStringLiteral("/Moravel/protect.key");
}

PasswordProtection PasswordProtection::forCurrentUser()
{
    return PasswordProtection(defaultKeyFilePath());
}

bool PasswordProtection::isProtected(const QString& stored)
{
    return stored.startsWith(kPrefix);
}

bool PasswordProtection::loadKey(unsigned char* key, bool create) const
{
    // sodium_init must run before randombytes_buf; it answers 1 when already initialised, below
    // zero only on failure.
    if (sodium_init() < 0)
        return false;
    std::lock_guard<std::mutex> lock(g_keyMutex);
    const QByteArray path = QFile::encodeName(m_keyFile);
    int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    // Only a missing file is created; any other open error, such as EACCES, falls through to
    // failure.
    if (fd < 0 && errno == ENOENT && create) {
        const QString dir = QFileInfo(m_keyFile).absolutePath();
        // ensurePrivateFolder makes one level only, so the parent comes first: for
        // ~/.local/share/Moravel/protect.key, ~/.local/share and then ~/.local/share/Moravel.
        Folders::ensurePrivateFolder(QFileInfo(dir).absolutePath());
        Folders::ensurePrivateFolder(dir);
        // Written under a private temporary name and linked into place, so a reader never sees a
        // half-written key and two processes cannot both create one.
        const QByteArray tmp = path + ".tmp" + QByteArray::number(static_cast<qlonglong>(::getpid()));
        // O_EXCL refuses a temporary file left behind under the same process id, and creation then
        // fails.
        int wfd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (wfd < 0)
            return false;
        unsigned char fresh[crypto_secretbox_KEYBYTES];
        randombytes_buf(fresh, sizeof fresh);
        const bool ok = writeAll(wfd, fresh, sizeof fresh) && ::fsync(wfd) == 0;
        ::close(wfd);
        sodium_memzero(fresh, sizeof fresh);
        // When another process linked its key first, link fails, and the reopen below reads that
        // key, so all processes share one key.
        if (ok)
            (void)::link(tmp.constData(), path.constData()); // loses quietly to a key made meanwhile
        ::unlink(tmp.constData());
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0)
        return false;
    const bool ok = readAll(fd, key, crypto_secretbox_KEYBYTES);
    ::close(fd);
    return ok;
}

std::optional<QString> PasswordProtection::protect(const QString& clear) const
{
    // An empty text needs no key, so storing empty passwords never creates a key file.
    if (clear.isEmpty())
        return QString();
    unsigned char key[crypto_secretbox_KEYBYTES];
    if (!loadKey(key, true))
        return std::nullopt;
    const QByteArray plain = clear.toUtf8();
    // For example, "abc" takes 24 nonce bytes plus 16 MAC bytes plus 3, which is 43 bytes or 60
    // base64 characters.
    QByteArray out(static_cast<int>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size()), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.constData()),
                          static_cast<unsigned long long>(plain.size()), nonce, key);
    sodium_memzero(key, sizeof key);
    return kPrefix + QString::fromLatin1(out.toBase64());
}

std::optional<QString> PasswordProtection::unprotect(const QString& stored) const
{
    // Text stored before protection existed comes back unchanged.
    if (!isProtected(stored))
        return stored;
    const QByteArray raw = QByteArray::fromBase64(stored.mid(kPrefix.size()).toLatin1());
    // Anything shorter than nonce and MAC cannot be a box; the check also keeps the length
    // computed below from going negative.
    if (raw.size() < static_cast<int>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
        return std::nullopt;
    unsigned char key[crypto_secretbox_KEYBYTES];
    // No creation here: without the key file the text cannot be opened, and the answer is nullopt.
    if (!loadKey(key, false))
        return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(raw.constData());
    const auto* box = nonce + crypto_secretbox_NONCEBYTES;
    const auto boxLen = static_cast<unsigned long long>(raw.size()) - crypto_secretbox_NONCEBYTES;
    QByteArray plain(static_cast<int>(boxLen - crypto_secretbox_MACBYTES), '\0');
    // The MAC is checked before anything is opened; a wrong key or damaged data gives a nonzero
    // result.
    const int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), box, boxLen, nonce, key);
    sodium_memzero(key, sizeof key);
    if (rc != 0)
        return std::nullopt;
    return QString::fromUtf8(plain);
}
