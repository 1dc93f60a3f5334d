#pragma once
// The program's own reversible text cipher: a 16-bit key stream over the UTF-8 bytes of a text,
// written as upper-case hexadecimal. Texts of the older scheme (they contain "|") are deciphered
// by the legacy web service. Each user creates a short-lived instance with a key set.

#include <QString>
#include <QtGlobal>

#include <cstdint>

class TVerschluesseln {
public:
    // The tenant's keys map as Crypto1 -> iKey1, Crypto2 -> iKey2, Crypto3 -> iMasterKey.
    TVerschluesseln(qint32 iKey1, qint32 iKey2, qint32 iMasterKey, bool WithCompression);
    // The standard key set of the start link, from the installation settings [StartLink] Key1..Key3.
    static TVerschluesseln CreateWithStandart();

    QString Verschluesseln(const QString& S) const;
    QString Entschluesseln(const QString& S) const;
    // Legacy path: asks the decryption service ([Legacy] Host and AccessKey); empty on any failure.
    QString Entschluessle_OLD_ASCII(const QString& S) const;
    // FKey1 + FKey2 + FMasterKey as 32-bit integers, widened with sign; 0 means no keys.
    qint64 GetSummeKeyValues() const;

    // Defaults of the standard key set when the installation settings do not name one.
    static constexpr qint32 StandardKey1Default = 24671;
    static constexpr qint32 StandardKey2Default = 13859;
    static constexpr qint32 StandardKey3Default = 40127;
    static constexpr const char* LegacyPath = "/lizenz/service/Version1/EntschluessleAlteToolDLL/";
    static constexpr long LegacyTimeoutMs = 10000;

private:
    bool hasKeys() const { return GetSummeKeyValues() != 0; }
    // One step of the key stream; the state advances with the enciphered byte.
    std::uint16_t nextState(std::uint16_t s, std::uint8_t enciphered) const;

    qint32 FMasterKey;
    qint32 FKey2;
    qint32 FKey1;
    bool FWithCompression; // kept as given; no operation reads it
};
