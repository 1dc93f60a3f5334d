// The publisher's side of signed updates: makes the key pair, writes file + ".sig" (the
// multi-part Ed25519 signature the updater checks, see UpdateSignature.h) and completes and signs
// a control file (see usage()).

#include "platform/core/IniFile.h"
#include "platform/os/ReleaseVersion.h"

#include <QFileInfo>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// Prints the commands to stderr, filling in this build's release, and returns 2, the exit code for
// any wrong call.
int usage()
{
    std::fprintf(stderr,
        "usage:\n"
        "  moravel-update-sign keygen SECRETFILE\n"
        "      writes a new secret key (0600) and prints the public key for [Update] PublicKey (hex)\n"
        "  moravel-update-sign sign SECRETFILE FILE\n"
        "      writes FILE.sig\n"
        "  moravel-update-sign publish SECRETFILE CONTROLFILE [FOLDER]\n"
        "      for each section file1..fileN of the control file, signs the file its \"url\" names\n"
        "      (the last part of the address, taken from FOLDER, default: the control file's folder)\n"
        "      and writes its size and SHA-256 into the section as \"bytes\" and \"sha256\"\n"
        "      (a section that has a \"sha512\" key gets the SHA-512 there instead); an empty or missing\n"
        "      \"newversion\" of the sections \"update\" and \"file1\" becomes this build's release\n"
        "      %s; then signs the control file. The updater refuses a file whose size or hash\n"
        "      differs, and a control file whose version is below the installed one.\n"
        "  moravel-update-sign version\n"
        "      prints this build's release (the file version the client carries)\n",
        ReleaseVersion::buildFileVersion().toUtf8().constData());
    return 2;
}

void printHex(const unsigned char* data, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        std::printf("%02x", data[i]);
    std::printf("\n");
}

bool readSecretKey(const char* path, unsigned char* sk)
{
    // A single read must return the full secret key length; a shorter file, or one that cannot be
    // opened, fails.
    const int keyFd = ::open(path, O_RDONLY | O_CLOEXEC);
    const bool ok = keyFd >= 0 && ::read(keyFd, sk, crypto_sign_SECRETKEYBYTES) == ssize_t(crypto_sign_SECRETKEYBYTES);
    if (!ok)
        std::perror(path);
    if (keyFd >= 0)
        ::close(keyFd);
    return ok;
}

std::string hex(const unsigned char* data, size_t n)
{
    // sodium_bin2hex writes two characters per byte plus a terminating zero, hence 2 * n + 1.
    std::vector<char> out(2 * n + 1);
    sodium_bin2hex(out.data(), out.size(), data, n);
    return out.data();
}

// What was signed: its size and hashes (hex).
struct Signed {
    long long bytes = 0;
    // Both hashes are always computed; publish picks one of them for each section.
    std::string sha256, sha512;
};

// Signs `file` into file + ".sig"; `what` (when given) tells what was signed.
bool signFile(const unsigned char* sk, const std::string& file, Signed* what = nullptr)
{
    const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        std::perror(file.c_str());
        return false;
    }
    crypto_sign_state st;
    crypto_sign_init(&st);
    crypto_hash_sha256_state hash;
    crypto_hash_sha256_init(&hash);
    crypto_hash_sha512_state hash512;
    crypto_hash_sha512_init(&hash512);
    long long total = 0;
    // Reads the file once in 64 KiB blocks and feeds each block to the multi-part Ed25519
    // signature and to both hashes, so the size, the hashes and the signature all describe the
    // same bytes.
    std::vector<unsigned char> buf(1 << 16);
    // A read of 0 ends the file; a negative one aborts without writing a signature.
    for (ssize_t n; (n = ::read(in, buf.data(), buf.size())) != 0;) {
        if (n < 0) {
            std::perror(file.c_str());
            ::close(in);
            return false;
        }
        crypto_sign_update(&st, buf.data(), size_t(n));
        crypto_hash_sha256_update(&hash, buf.data(), size_t(n));
        crypto_hash_sha512_update(&hash512, buf.data(), size_t(n));
        total += n;
    }
    ::close(in);
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_final_create(&st, sig, nullptr, sk);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_final(&hash, digest);
    unsigned char digest512[crypto_hash_sha512_BYTES];
    crypto_hash_sha512_final(&hash512, digest512);
    if (what) {
        what->bytes = total;
        what->sha256 = hex(digest, sizeof digest);
        what->sha512 = hex(digest512, sizeof digest512);
    }
    const std::string out = file + ".sig";
    // An existing .sig is truncated and replaced; a failed write or close counts as a failure.
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, sig, sizeof sig) != ssize_t(sizeof sig) || ::close(fd) != 0) {
        std::perror(out.c_str());
        return false;
    }
    return true;
}

// The file name an address ends in, as the updater takes it (after the last "/", "\\", "?").
QString fileNameOf(QString url)
{
    // Cuts after the last of each separator in turn; lastIndexOf gives -1 when a separator is
    // absent, so mid(0) keeps the whole string: "dl/setup.exe" becomes "setup.exe".
    for (const QChar c : {QChar('/'), QChar('\\'), QChar('?')})
        url = url.mid(url.lastIndexOf(c) + 1);
    return url;
}

int publish(const unsigned char* sk, const QString& controlPath, const QString& folderArg)
{
    auto control = IniFile::load(controlPath);
    if (!control) {
        std::fprintf(stderr, "moravel-update-sign: cannot read %s\n", controlPath.toLocal8Bit().constData());
        return 1;
    }
    const QString folder = folderArg.isEmpty() ? QFileInfo(controlPath).absolutePath() : folderArg;
    const QString release = ReleaseVersion::buildFileVersion();
    // An empty newversion is always filled in for [update], but for [file1] only when that section
    // already exists, so no empty [file1] is created.
    for (const char* section : {"update", "file1"})
        if (control->readString(QLatin1String(section), QStringLiteral("newversion")).trimmed().isEmpty()
            && (control->hasSection(QLatin1String(section)) || QLatin1String(section) == QLatin1String("update")))
            control->setValue(QLatin1String(section), QStringLiteral("newversion"), release);
    // File sections are numbered from 1 to [files] count; with count 0 only the version fields and
    // the control file's signature are written.
    const long long count = control->readInt(QStringLiteral("files"), QStringLiteral("count"), 0);
    for (long long i = 1; i <= count; ++i) {
        const QString section = QStringLiteral("file%1").arg(i);
        const QString name = fileNameOf(control->readString(section, QStringLiteral("url")));
        if (name.isEmpty()) {
            std::fprintf(stderr, "moravel-update-sign: [%s] names no url\n", section.toUtf8().constData());
            return 1;
        }
        Signed what;
        // Each file is signed from the folder under the name its url ends in, for example
        // FOLDER/setup.exe.
        if (!signFile(sk, (folder + '/' + name).toLocal8Bit().toStdString(), &what))
            return 1;
        control->setValue(section, QStringLiteral("bytes"), QString::number(what.bytes));
        // Only a non-empty sha512 value keeps the section on SHA-512; an empty or missing one gets
        // sha256.
        if (control->readString(section, QStringLiteral("sha512")).isEmpty())
            control->setValue(section, QStringLiteral("sha256"), QString::fromStdString(what.sha256));
        else
            control->setValue(section, QStringLiteral("sha512"), QString::fromStdString(what.sha512));
    }
    // The control file is saved before it is signed, so its signature covers the sizes, hashes and
    // versions just written.
    if (!control->save(controlPath)) {
        std::fprintf(stderr, "moravel-update-sign: cannot write %s\n", controlPath.toLocal8Bit().constData());
        return 1;
    }
    return signFile(sk, controlPath.toLocal8Bit().toStdString()) ? 0 : 1;
}
}

int main(int argc, char** argv)
{
    // libsodium must be initialised before any key or hash call.
    if (sodium_init() < 0 || argc < 2)
        return usage();
    const std::string command = argv[1];
    // Each command needs its exact argument count; any other count falls through to usage().
    if (command == "version" && argc == 2) {
        std::printf("%s\n", ReleaseVersion::buildFileVersion().toUtf8().constData());
        return 0;
    }
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    if (command == "keygen" && argc == 3) {
        crypto_sign_keypair(pk, sk);
        // O_EXCL refuses an existing file, so keygen never overwrites a secret key, and 0600 keeps
        // the key to its owner.
        const int fd = ::open(argv[2], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, sk, sizeof sk) != ssize_t(sizeof sk) || ::close(fd) != 0) {
            std::perror(argv[2]);
            return 1;
        }
        // Only the public key is printed; the secret key in memory is wiped first.
        sodium_memzero(sk, sizeof sk);
        printHex(pk, sizeof pk);
        return 0;
    }
    int rc;
    if (command == "sign" && argc == 4) {
        if (!readSecretKey(argv[2], sk))
            return 1;
        rc = signFile(sk, argv[3]) ? 0 : 1;
    } else if (command == "publish" && (argc == 4 || argc == 5)) {
        if (!readSecretKey(argv[2], sk))
            return 1;
        rc = publish(sk, QString::fromLocal8Bit(argv[3]), argc == 5 ? QString::fromLocal8Bit(argv[4]) : QString());
    } else {
        return usage();
    }
    // The secret key is wiped once signing is done, whatever its outcome.
    sodium_memzero(sk, sizeof sk);
    return rc;
}
