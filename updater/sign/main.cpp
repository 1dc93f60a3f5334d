// The publisher's side of signed updates: makes the key pair and writes file + ".sig" (the
// multi-part Ed25519 signature the updater checks, see UpdateSignature.h).
//   moravel-update-sign keygen SECRETFILE     writes the secret key (0600), prints the public key (hex)
//   moravel-update-sign sign SECRETFILE FILE  writes FILE.sig

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
int usage()
{
    std::fprintf(stderr, "usage: moravel-update-sign keygen SECRETFILE | sign SECRETFILE FILE\n");
    return 2;
}

void printHex(const unsigned char* data, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        std::printf("%02x", data[i]);
    std::printf("\n");
}
}

int main(int argc, char** argv)
{
    if (argc < 3 || sodium_init() < 0)
        return usage();
    const std::string command = argv[1];
    unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
    if (command == "keygen" && argc == 3) {
        crypto_sign_keypair(pk, sk);
        const int fd = ::open(argv[2], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 || ::write(fd, sk, sizeof sk) != ssize_t(sizeof sk) || ::close(fd) != 0) {
            std::perror(argv[2]);
            return 1;
        }
        printHex(pk, sizeof pk);
        return 0;
    }
    if (command != "sign" || argc != 4)
        return usage();
    const int keyFd = ::open(argv[2], O_RDONLY | O_CLOEXEC);
    if (keyFd < 0 || ::read(keyFd, sk, sizeof sk) != ssize_t(sizeof sk)) {
        std::perror(argv[2]);
        return 1;
    }
    ::close(keyFd);
    const int in = ::open(argv[3], O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        std::perror(argv[3]);
        return 1;
    }
    crypto_sign_state st;
    crypto_sign_init(&st);
    std::vector<unsigned char> buf(1 << 16);
    for (ssize_t n; (n = ::read(in, buf.data(), buf.size())) != 0;) {
        if (n < 0) {
            std::perror(argv[3]);
            return 1;
        }
        crypto_sign_update(&st, buf.data(), size_t(n));
    }
    ::close(in);
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_final_create(&st, sig, nullptr, sk);
    sodium_memzero(sk, sizeof sk);
    const std::string out = std::string(argv[3]) + ".sig";
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, sig, sizeof sig) != ssize_t(sizeof sig) || ::close(fd) != 0) {
        std::perror(out.c_str());
        return 1;
    }
    return 0;
}
