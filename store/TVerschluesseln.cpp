#include "TVerschluesseln.h"

#include "platform/core/InstallSettings.h"
#include "platform/net/HttpClient.h"

#include <QByteArray>

namespace {

std::uint16_t low16(qint32 v)
{
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFFu);
}

// Only the low 32 bits of a setting take part, as for every key.
qint32 keySetting(const char* key, qint32 fallback)
{
    const long long v = InstallSettings::integer(QStringLiteral("StartLink"), QString::fromLatin1(key), fallback);
    return static_cast<qint32>(static_cast<std::uint32_t>(static_cast<unsigned long long>(v)));
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

} // namespace

TVerschluesseln::TVerschluesseln(qint32 iKey1, qint32 iKey2, qint32 iMasterKey, bool WithCompression)
    : FMasterKey(iMasterKey), FKey2(iKey2), FKey1(iKey1), FWithCompression(WithCompression)
{
}

TVerschluesseln TVerschluesseln::CreateWithStandart()
{
    return TVerschluesseln(keySetting("Key1", StandardKey1Default), keySetting("Key2", StandardKey2Default),
                           keySetting("Key3", StandardKey3Default), false);
}

qint64 TVerschluesseln::GetSummeKeyValues() const
{
    // The sum wraps in 32 bits: done unsigned, then read back as signed.
    const std::uint32_t sum = static_cast<std::uint32_t>(FKey1) + static_cast<std::uint32_t>(FKey2)
        + static_cast<std::uint32_t>(FMasterKey);
    return static_cast<qint64>(static_cast<qint32>(sum));
}

std::uint16_t TVerschluesseln::nextState(std::uint16_t s, std::uint8_t enciphered) const
{
    // Unsigned 32-bit arithmetic: 16-bit operands would be promoted to int and could overflow.
    const std::uint32_t next = (static_cast<std::uint32_t>(s) + enciphered) * low16(FKey1) + low16(FKey2);
    return static_cast<std::uint16_t>(next & 0xFFFFu);
}

QString TVerschluesseln::Verschluesseln(const QString& S) const
{
    if (!hasKeys())
        return S;
    static const char digits[] = "0123456789ABCDEF";
    const QByteArray bytes = S.toUtf8();
    QString result;
    result.reserve(bytes.size() * 2);
    std::uint16_t s = low16(FMasterKey);
    for (const char ch : bytes) {
        const auto c = static_cast<std::uint8_t>(static_cast<std::uint8_t>(ch) ^ (s >> 8));
        s = nextState(s, c);
        result += QLatin1Char(digits[c >> 4]);
        result += QLatin1Char(digits[c & 0x0F]);
    }
    return result;
}

QString TVerschluesseln::Entschluesseln(const QString& S) const
{
    if (!hasKeys())
        return S;
    if (S.contains(QLatin1Char('|')))
        return Entschluessle_OLD_ASCII(S);
    // Digits are read without regard to case, character by character, so that no case mapping
    // can change the length; a trailing odd character is ignored.
    const qsizetype n = S.size() / 2;
    QByteArray bytes;
    bytes.reserve(n);
    std::uint16_t s = low16(FMasterKey);
    for (qsizetype k = 0; k < n; ++k) {
        const int hi = hexValue(S.at(2 * k));
        const int lo = hexValue(S.at(2 * k + 1));
        if (hi < 0 || lo < 0)
            return QString();
        const auto c = static_cast<std::uint8_t>(hi * 16 + lo);
        bytes.append(static_cast<char>(c ^ (s >> 8)));
        s = nextState(s, c);
    }
    // Wrong keys give bytes that are not UTF-8; they decode to replacement characters.
    return QString::fromUtf8(bytes);
}

QString TVerschluesseln::Entschluessle_OLD_ASCII(const QString& S) const
{
    const QString host = InstallSettings::text(QStringLiteral("Legacy"), QStringLiteral("Host"));
    if (host.trimmed().isEmpty())
        return QString();
    const QString accessKey = InstallSettings::text(QStringLiteral("Legacy"), QStringLiteral("AccessKey"));

    HttpClient client;
    client.setTimeoutMs(LegacyTimeoutMs);
    client.setConnectTimeoutMs(LegacyTimeoutMs);
    const HttpHeaders headers{{"Zugriffskey", accessKey.toUtf8()}, {"svalue", S.toUtf8()}};
    const HttpResponse response = client.get(HttpClient::httpsUrl(host, QString::fromLatin1(LegacyPath)), headers);
    if (!response.transferred() || response.status != 200)
        return QString();
    return QString::fromUtf8(response.header("svalue"));
}
