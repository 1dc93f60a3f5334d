#include "UpdateSignature.h"

#include "platform/core/InstallSettings.h"

#include <QFile>
#include <sodium.h>
#include <vector>

namespace UpdateSignature {

QByteArray installedPublicKey()
{
    const QByteArray hex = InstallSettings::text(QStringLiteral("Update"), QStringLiteral("PublicKey")).trimmed().toLatin1();
    if (hex.size() != 2 * int(crypto_sign_PUBLICKEYBYTES))
        return QByteArray();
    const QByteArray key = QByteArray::fromHex(hex);
    return key.size() == int(crypto_sign_PUBLICKEYBYTES) ? key : QByteArray();
}

bool verifyFile(const QString& fileName, const QByteArray& signature, const QByteArray& publicKey)
{
    if (signature.size() != SignatureBytes || publicKey.size() != int(crypto_sign_PUBLICKEYBYTES))
        return false;
    if (sodium_init() < 0)
        return false;
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    crypto_sign_state state;
    crypto_sign_init(&state);
    std::vector<unsigned char> buffer(1 << 16);
    for (;;) {
        const qint64 n = f.read(reinterpret_cast<char*>(buffer.data()), qint64(buffer.size()));
        if (n < 0)
            return false;
        if (n == 0)
            break;
        crypto_sign_update(&state, buffer.data(), static_cast<unsigned long long>(n));
    }
    return crypto_sign_final_verify(&state, reinterpret_cast<const unsigned char*>(signature.constData()),
                                    reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

}
