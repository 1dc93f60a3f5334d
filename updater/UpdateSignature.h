#pragma once
// Signatures of update files: libsodium's multi-part Ed25519 (Ed25519ph over SHA-512), so large
// files are verified block by block as they arrive, without being held in memory. The signature of a file lies beside
// it as address + ".sig" (the 64 signature bytes); the public key is the installation setting
// [Update] PublicKey (64 hex digits).

#include <QByteArray>
#include <QString>
#include <sodium.h>

namespace UpdateSignature {

inline constexpr int SignatureBytes = 64;
inline constexpr qsizetype MaxSignatureFile = 1024;

// The public key of the installation; empty when the setting is missing or not a key.
QByteArray installedPublicKey();

// The check of bytes that are fed while they pass (a download as it is written), so a large
// file never has to be read a second time. verify() ends the check; a second call answers false.
class Check {
public:
    Check();
    void update(const char* data, qsizetype size);
    // True only when `signature` is a valid signature of exactly the bytes fed, under `publicKey`.
    bool verify(const QByteArray& signature, const QByteArray& publicKey);

private:
    crypto_sign_state m_state;
    bool m_ready = false;
};

}
