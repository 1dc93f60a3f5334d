#pragma once
// A file-based key store in place of the registry: one INI file per root, one section per key
// path ("Software\Vendor\Product\Section"), values as texts. Key paths and value names match
// without regard to case, as registry names do. Writes go through a lock file and replace the
// file atomically, so two programs (the updater and its helper) can share it.

#include <QString>
#include <optional>

class KeyStore {
public:
    enum class Root { CurrentUser, LocalMachine };

    explicit KeyStore(const QString& filePath);
    // The store of a root: the user's ~/.config/Moravel/keystore.ini or the machine-wide
    // /var/lib/moravel/keystore.ini; MORAVEL_KEYSTORE_DIR moves both (tests, portable installs).
    static KeyStore forRoot(Root root);

    QString filePath() const { return m_path; }
    bool keyExists(const QString& keyPath) const;
    std::optional<QString> readString(const QString& keyPath, const QString& name) const;
    // Creates the key when missing. False when the store cannot be written.
    bool writeString(const QString& keyPath, const QString& name, const QString& value);
    bool createKey(const QString& keyPath);

private:
    static QString normaliseKey(const QString& keyPath);
    QString m_path;
};
