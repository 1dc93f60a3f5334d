#pragma once
// Signatures of update files: libsodium's multi-part Ed25519 (Ed25519ph over SHA-512), so large
// files are verified block by block as they arrive, without being held in memory. The signature of a file lies beside
// it as address + ".sig" (the 64 signature bytes); the public key is the installation setting
// [Update] PublicKey (64 hex digits).

#include <QByteArray>
#include <QString>
#include <sodium.h>

class IniFile;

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

// What the signed control file says a file section's download must be: its size in bytes and
// its SHA-256 or SHA-512 (hex). A signature alone binds bytes, not the name they are offered
// under, so the control file binds each name to its bytes.
struct ExpectedContent {
    qint64 bytes = -1;
    QByteArray sha256; // hex, case ignored
    QByteArray sha512;
    bool isComplete() const { return bytes >= 0 && (!sha256.isEmpty() || !sha512.isEmpty()); }
};

// Hashes bytes as they pass and tells whether they are exactly the expected content. An
// incomplete expectation (no size or no hash) never matches.
class ContentCheck {
public:
    explicit ContentCheck(const ExpectedContent& expected);
    void update(const char* data, qsizetype size);
    bool matches(); // ends the check
    const ExpectedContent& expected() const { return m_expected; }

private:
    ExpectedContent m_expected;
    bool m_sha512 = false;
    crypto_hash_sha256_state m_state256;
    crypto_hash_sha512_state m_state512;
    qint64 m_bytes = 0;
    bool m_done = false;
};

// A file section's expectation as the control file writes it: keys "bytes", "sha256", "sha512".
ExpectedContent expectedContent(const IniFile& control, const QString& section);
// The most file sections a control file, or entries a helper's list file, may name.
inline constexpr int MaxListEntries = 100000;
// The number of file sections "file1".."fileN" ("files" / "count"; none below 1, at most MaxListEntries).
int fileSectionCount(const IniFile& control);

}
