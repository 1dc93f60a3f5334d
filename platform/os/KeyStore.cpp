/*
 * Maps registry-style key paths onto sections of one INI file per store. Every read loads the file
 * afresh through IniFile. Every write loads, changes and saves it while holding a lock file beside
 * it, so writers in different processes take turns. Key paths are normalised before they meet the
 * file: backslashes only, with no separator at either end.
 */
#include "KeyStore.h"

#include "platform/core/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

namespace {
// A writer waits up to five seconds for the lock, then gives up with false.
constexpr int LockTimeoutMs = 5000;
}

KeyStore::KeyStore(const QString& filePath) : m_path(filePath) {}

KeyStore KeyStore::forRoot(Root root)
{
    const QString override = qEnvironmentVariable("MORAVEL_KEYSTORE_DIR");
    // With MORAVEL_KEYSTORE_DIR set, the two roots need distinct file names because they share
    // that one folder.
    const QString name = root == Root::CurrentUser ? QStringLiteral("keystore-user.ini") : QStringLiteral("keystore-machine.ini");
    if (!override.isEmpty())
        return KeyStore(QDir(override).filePath(name));
    if (root == Root::CurrentUser)
        return KeyStore(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Moravel/keystore.ini"));
    return KeyStore(QStringLiteral("/var/lib/moravel/keystore.ini"));
}

QString KeyStore::normaliseKey(const QString& keyPath)
{
    QString k = keyPath;
    k.replace('/', '\\');
    // For example, "/Software/Vendor/" becomes "Software\Vendor".
    while (k.startsWith('\\'))
        k.remove(0, 1);
    while (k.endsWith('\\'))
        k.chop(1);
    return k;
}

bool KeyStore::keyExists(const QString& keyPath) const
{
    const auto ini = IniFile::load(m_path);
    // A missing or unreadable store answers false rather than an error.
    return ini && ini->hasSection(normaliseKey(keyPath));
}

std::optional<QString> KeyStore::readString(const QString& keyPath, const QString& name) const
{
    const auto ini = IniFile::load(m_path);
    if (!ini)
        return std::nullopt;
    return ini->value(normaliseKey(keyPath), name);
}

bool KeyStore::createKey(const QString& keyPath)
{
    // An empty name makes writeString only ensure that the section exists.
    return writeString(keyPath, QString(), QString());
}

bool KeyStore::writeString(const QString& keyPath, const QString& name, const QString& value)
{
    const QString key = normaliseKey(keyPath);
    // A ']' would end the section header early, a '=' would split the name and a newline would
    // break the line.
    if (key.isEmpty() || key.contains('\n') || key.contains(']') || name.contains('=') || name.contains('\n') || value.contains('\n'))
        return false; // would not read back as written
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return false;
    // The lock is taken before the load, so another writer's change between load and save is not
    // lost; it is released when `lock` goes out of scope.
    QLockFile lock(m_path + QStringLiteral(".lock"));
    if (!lock.tryLock(LockTimeoutMs))
        return false;
    // A store never written starts empty.
    IniFile ini = IniFile::load(m_path).value_or(IniFile());
    if (name.isEmpty()) {
        // An existing section needs no write and is not saved again.
        if (ini.hasSection(key))
            return true;
        // A key without values still has to exist: an INI section needs one entry to be written.
        ini.setValue(key, QStringLiteral("@"), QString());
    } else {
        ini.setValue(key, name, value);
    }
    return ini.save(m_path);
}
