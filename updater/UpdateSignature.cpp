/*
 * Loads the installation's public key and wraps libsodium's multi-part signature state, so bytes
 * are fed in pieces and verified once.
 */
#include "UpdateSignature.h"

#include "platform/core/InstallSettings.h"

#include <sodium.h>

namespace UpdateSignature {

QByteArray installedPublicKey()
{
    const QByteArray hex = InstallSettings::text(QStringLiteral("Update"), QStringLiteral("PublicKey")).trimmed().toLatin1();
    // fromHex skips invalid digits, so the decoded size is checked again after the digit count.
    if (hex.size() != 2 * int(crypto_sign_PUBLICKEYBYTES))
        return QByteArray();
    const QByteArray key = QByteArray::fromHex(hex);
    return key.size() == int(crypto_sign_PUBLICKEYBYTES) ? key : QByteArray();
}

Check::Check()
{
    // A failed init leaves update doing nothing and verify answering false.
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
    // Cleared before finishing, so any later verify answers false, even after a failed one.
    m_ready = false;
    return crypto_sign_final_verify(&m_state, reinterpret_cast<const unsigned char*>(signature.constData()),
                                    reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

}
