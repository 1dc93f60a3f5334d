#pragma once
// A publisher's key pair made for a test, and the keys of a file section that bind a download to
// its bytes: what a signed update offer needs.

#include <QByteArray>
#include <QString>
#include <cstdlib>
#include <sodium.h>
#include <string>

struct TestKeys {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    TestKeys()
    {
        if (sodium_init() < 0)
            abort();
        crypto_sign_keypair(pk, sk);
    }
    std::string sign(const std::string& data) const
    {
        crypto_sign_state st;
        crypto_sign_init(&st);
        crypto_sign_update(&st, reinterpret_cast<const unsigned char*>(data.data()), data.size());
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_final_create(&st, sig, nullptr, sk);
        return std::string(reinterpret_cast<char*>(sig), sizeof sig);
    }
    QString publicHex() const { return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(pk), sizeof pk).toHex()); }
};

// The keys of a file section that bind its download to exactly these bytes: "bytes" and
// "sha256", one per line and each ended by a line end.
inline std::string contentKeys(const std::string& body)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(body.data()), body.size());
    return "bytes=" + std::to_string(body.size()) + "\nsha256="
        + QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex().toStdString() + "\n";
}
