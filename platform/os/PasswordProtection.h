#pragma once
// Protection at rest for the passwords the device keeps: enciphered with a key that belongs to the
// user (a random key in a file of mode 0600 in the user's data folder), so the database file, which
// may be copied and uploaded for analysis, never holds a password in clear.

#include <QString>
#include <optional>

class PasswordProtection {
public:
    // Protection with the key file at this path; the file is made on first use.
    explicit PasswordProtection(const QString& keyFilePath);
    // The current user's key: <user data folder>/Moravel/protect.key, or the file named by
    // MORAVEL_PROTECT_KEYFILE.
    static PasswordProtection forCurrentUser();
    static QString defaultKeyFilePath();

    // The protected form ("mvp1:" and base64); empty text stays empty. nullopt when no key can be
    // had (then nothing must be stored).
    std::optional<QString> protect(const QString& clear) const;
    // The clear text; nullopt when the text is protected but cannot be opened (other key, damaged).
    // A text without the prefix was stored before protection existed and comes back as it is.
    std::optional<QString> unprotect(const QString& stored) const;
    static bool isProtected(const QString& stored);

private:
    bool loadKey(unsigned char* key, bool create) const;
    QString m_keyFile;
};
