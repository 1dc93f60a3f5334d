#pragma once
// Signatures of update files: libsodium's multi-part Ed25519 (Ed25519ph over SHA-512), so large
// files are verified in blocks without being held in memory. The signature of a file lies beside
// it as address + ".sig" (the 64 signature bytes); the public key is the installation setting
// [Update] PublicKey (64 hex digits).

#include <QByteArray>
#include <QString>

namespace UpdateSignature {

inline constexpr int SignatureBytes = 64;
inline constexpr qsizetype MaxSignatureFile = 1024;

// The public key of the installation; empty when the setting is missing or not a key.
QByteArray installedPublicKey();

// True only when `signature` is a valid signature of the file's contents under `publicKey`.
bool verifyFile(const QString& fileName, const QByteArray& signature, const QByteArray& publicKey);

}
