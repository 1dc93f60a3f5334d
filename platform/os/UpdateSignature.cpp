/*
 * Reads the installation's Ed25519 public key and checks downloaded bytes as they pass. Check
 * feeds each block into libsodium's multi-part signature state and verifies it once at the end.
 * ContentCheck hashes the same stream with SHA-512 or SHA-256 and compares the byte count and hex
 * digest with a control-file section read by expectedContent. Both classes need update() for every
 * block, in order, before their final call, which finishes the hash state.
 */
#include "platform/os/UpdateSignature.h"

#include "platform/core/IniFile.h"
#include "platform/core/InstallSettings.h"

#include <algorithm>

#include <sodium.h>

namespace UpdateSignature {

QByteArray installedPublicKey()
{
    // After trimming, the text must be exactly 2 * crypto_sign_PUBLICKEYBYTES = 64 characters; any
    // other length gives an empty key.
    const QByteArray hex = InstallSettings::text(QStringLiteral("Update"), QStringLiteral("PublicKey")).trimmed().toLatin1();
    if (hex.size() != 2 * int(crypto_sign_PUBLICKEYBYTES))
        return QByteArray();
    // fromHex skips characters that are not hex digits, so 64 characters with a stray letter
    // decode to fewer than 32 bytes, and the size check refuses them.
    const QByteArray key = QByteArray::fromHex(hex);
    return key.size() == int(crypto_sign_PUBLICKEYBYTES) ? key : QByteArray();
}

Check::Check()
{
    // When libsodium or the state cannot start, m_ready stays false: update() ignores data and
    // verify() answers false.
    m_ready = sodium_init() >= 0 && crypto_sign_init(&m_state) == 0;
}

void Check::update(const char* data, qsizetype size)
{
    if (m_ready && size > 0)
        crypto_sign_update(&m_state, reinterpret_cast<const unsigned char*>(data), static_cast<unsigned long long>(size));
}

bool Check::verify(const QByteArray& signature, const QByteArray& publicKey)
{
    if (!m_ready || signature.size() != SignatureBytes || publicKey.size() != int(crypto_sign_PUBLICKEYBYTES))
        return false;
    // Cleared before finishing because the final call uses up the state; a later verify() then
    // answers false.
    m_ready = false;
    return crypto_sign_final_verify(&m_state, reinterpret_cast<const unsigned char*>(signature.constData()),
                                    reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

ContentCheck::ContentCheck(const ExpectedContent& expected) : m_expected(expected)
{
    // A non-empty sha512 wins, and only that digest is fed and compared; the SHA-256 text is then
    // ignored.
    m_sha512 = !expected.sha512.isEmpty();
    // If libsodium cannot start, the check counts as done: update() feeds nothing and matches()
    // answers false.
    if (sodium_init() < 0)
        m_done = true;
    crypto_hash_sha256_init(&m_state256);
    crypto_hash_sha512_init(&m_state512);
}

void ContentCheck::update(const char* data, qsizetype size)
{
    if (m_done || size <= 0)
        return;
    // Counted apart from the hash, so the size must match as well as the digest.
    m_bytes += size;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    if (m_sha512)
        crypto_hash_sha512_update(&m_state512, bytes, static_cast<unsigned long long>(size));
    else
        crypto_hash_sha256_update(&m_state256, bytes, static_cast<unsigned long long>(size));
}

bool ContentCheck::matches()
{
    if (m_done || !m_expected.isComplete())
        return false;
    m_done = true;
    QByteArray digest;
    if (m_sha512) {
        digest.resize(crypto_hash_sha512_BYTES);
        crypto_hash_sha512_final(&m_state512, reinterpret_cast<unsigned char*>(digest.data()));
    } else {
        digest.resize(crypto_hash_sha256_BYTES);
        crypto_hash_sha256_final(&m_state256, reinterpret_cast<unsigned char*>(digest.data()));
    }
    // toHex() writes lowercase digits, so the expected text is trimmed and lowercased: "AB12" in
    // the control file matches the digest bytes 0xab 0x12.
    const QByteArray wanted = (m_sha512 ? m_expected.sha512 : m_expected.sha256).trimmed().toLower();
    return m_bytes == m_expected.bytes && digest.toHex() == wanted;
}

ExpectedContent expectedContent(const IniFile& control, const QString& section)
{
    ExpectedContent c;
    // Gives -1 when the key is missing, which isComplete() treats as no size.
    c.bytes = control.readInt(section, QStringLiteral("bytes"), -1);
    c.sha256 = control.readString(section, QStringLiteral("sha256")).trimmed().toLatin1();
    c.sha512 = control.readString(section, QStringLiteral("sha512")).trimmed().toLatin1();
    return c;
}

int fileSectionCount(const IniFile& control)
{
    const long long n = control.readInt(QStringLiteral("files"), QStringLiteral("count"), 0);
    // Clamped to 0..MaxListEntries: count=250000 gives 100000, and count=-3 or a missing key gives
    // 0.
    return n > 0 ? int(std::min<long long>(n, MaxListEntries)) : 0;
}

}
