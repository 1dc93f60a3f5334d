/*
 * Keeps device settings in the INTERNAL table, one row per KEYVALUE, with whole numbers in
 * INTVALUE and text in TXTVALUE. Reads return the given default when the key has no row, the value
 * is null or of the wrong kind, or the query throws. Writes log a thrown error and keep the stored
 * value. Settings that DeviceSettings marks as protected are encrypted for the current user before
 * writing and decrypted after reading. Booleans are stored through the integer path as 1 or 0.
 */
#include "Tdm.h"
#include "FailureText.h"

#include "DeviceSettings.h"
#include "PasswordProtection.h"

#include <exception>

namespace {
const QString kSelectInt = QStringLiteral(" SELECT INTVALUE FROM INTERNAL  WHERE KEYVALUE = :KEYVALUE");
const QString kSelectTxt = QStringLiteral("select TXTVALUE from INTERNAL  WHERE KEYVALUE = :KEYVALUE");
const QString kWriteInt = QStringLiteral("INSERT OR REPLACE INTO INTERNAL (KEYVALUE,INTVALUE) VALUES (:KEYVALUE,:INTVALUE) ");
const QString kWriteTxt = QStringLiteral("INSERT OR REPLACE INTO INTERNAL (KEYVALUE,TXTVALUE) VALUES (:KEYVALUE,:TXTVALUE) ");
}

bool Tdm::IstGeschuetzteEinstellung(const QString& keyname)
{
    const TEinstellung* e = DeviceSettings::finde(keyname);
    // A key that DeviceSettings does not know counts as unprotected, so its text is read and
    // written in clear.
    return e && e->geschuetzt;
}

int Tdm::InternalLeseINT(const QString& keyname, int standard)
{
    int result = standard;
    try {
        auto q = GetQueryInstance();
        q->setSql(kSelectInt);
        q->paramByName(QStringLiteral("KEYVALUE")).setAsString(keyname);
        q->open();
        if (!q->eof()) {
            const DbField& f = q->fieldByName(QStringLiteral("INTVALUE"));
            // A value that is not a whole number was not written by us: it reads as the default.
            if (!f.isNull()) {
                if (auto v = f.value().toExactInteger())
                    result = static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(*v)));
            }
        }
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Tdm::InternalLeseINT: fehlgeschlagen, es gilt die Vorgabe"));
        result = standard;
    }
    return result;
}

QString Tdm::InternalLeseTXT(const QString& keyname, const QString& standard)
{
    QString result = standard;
    try {
        auto q = GetQueryInstance();
        q->setSql(kSelectTxt);
        q->paramByName(QStringLiteral("KEYVALUE")).setAsString(keyname);
        q->open();
        if (!q->eof()) {
            const DbField& f = q->fieldByName(QStringLiteral("TXTVALUE"));
            // A blob in the text column yields the default, just like a null.
            if (!f.isNull() && f.value().type() != DbValue::Type::Blob) {
                // The protection check uses the key, not the row, so a key marked protected later
                // turns an old clear-text value into the default when it cannot be unprotected.
                if (IstGeschuetzteEinstellung(keyname)) {
                    // A password that cannot be opened (other user's key, damaged) is no password.
                    if (auto clear = PasswordProtection::forCurrentUser().unprotect(f.asString()))
                        result = *clear;
                } else {
                    result = f.asString();
                }
            }
        }
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Tdm::InternalLeseTXT: fehlgeschlagen, es gilt die Vorgabe"));
        result = standard;
    }
    return result;
}

bool Tdm::InternalLeseBool(const QString& keyname, bool standard)
{
    // The default is passed as 1 or 0, so a missing key gives back `standard`. Any stored non-zero
    // value, such as -1 or 7, reads as true.
    return InternalLeseINT(keyname, standard ? 1 : 0) != 0;
}

void Tdm::InternalSchreibeINT(const QString& keyname, int IntValue)
{
    try {
        auto q = GetQueryInstance();
        q->setSql(kWriteInt);
        q->paramByName(QStringLiteral("KEYVALUE")).setAsString(keyname);
        q->paramByName(QStringLiteral("INTVALUE")).setAsInteger(IntValue);
        q->execSql();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Tdm::InternalSchreibeINT: fehlgeschlagen, die Einstellung bleibt, wie sie war"));
    }
}

void Tdm::InternalSchreibeTXT(const QString& keyname, const QString& TxtValue)
{
    try {
        QString stored = TxtValue;
        if (IstGeschuetzteEinstellung(keyname)) {
            auto prot = PasswordProtection::forCurrentUser().protect(TxtValue);
            // The row for the key is left untouched, so an earlier protected value stays readable.
            if (!prot)
                return; // never store a password in clear
            stored = *prot;
        }
        auto q = GetQueryInstance();
        q->setSql(kWriteTxt);
        q->paramByName(QStringLiteral("KEYVALUE")).setAsString(keyname);
        q->paramByName(QStringLiteral("TXTVALUE")).setAsString(stored);
        q->execSql();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Tdm::InternalSchreibeTXT: fehlgeschlagen, die Einstellung bleibt, wie sie war"));
    }
}

void Tdm::InternalSchreibeBool(const QString& keyname, bool BoolValue)
{
    // Stored as INTVALUE, so InternalLeseBool and InternalLeseINT both read it.
    InternalSchreibeINT(keyname, BoolValue ? 1 : 0);
}
