/*
 * Holds one process-wide parsed copy of the installation's INI file behind a mutex. snapshot()
 * loads it on first use, and reload() or setForTesting() replace it as a whole. Readers get a
 * shared pointer to an immutable IniFile, so a later swap never changes a copy a caller still
 * holds. splitHost parses "host:port" values from those settings.
 */
#include "InstallSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <mutex>

namespace {
std::mutex g_mutex;
std::shared_ptr<const IniFile> g_ini;

std::shared_ptr<const IniFile> loadCurrent()
{
    auto ini = IniFile::load(InstallSettings::configPath());
    // A missing or unreadable file gives empty settings, so every read then returns its fallback.
    return std::make_shared<const IniFile>(ini ? *ini : IniFile());
}
}

QString InstallSettings::configPath()
{
    const QString env = qEnvironmentVariable("MORAVEL_CONFIG");
    if (!env.isEmpty())
        return env;
    // Without an application object the program's folder cannot be asked for, so the current
    // directory is used instead.
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return QDir(dir).filePath(QStringLiteral("moravel.conf"));
}

std::shared_ptr<const IniFile> InstallSettings::snapshot()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_ini)
        g_ini = loadCurrent();
    return g_ini;
}

void InstallSettings::reload()
{
    // The file is read before the lock is taken, so readers never wait on file input and output.
    auto fresh = loadCurrent();
    std::lock_guard<std::mutex> lock(g_mutex);
    g_ini = std::move(fresh);
}

void InstallSettings::setForTesting(const IniFile& ini)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_ini = std::make_shared<const IniFile>(ini);
}

QString InstallSettings::text(const QString& section, const QString& key, const QString& fallback)
{
    return snapshot()->readString(section, key, fallback);
}

long long InstallSettings::integer(const QString& section, const QString& key, long long fallback)
{
    return snapshot()->readInt(section, key, fallback);
}

bool InstallSettings::flag(const QString& section, const QString& key, bool fallback)
{
    return snapshot()->readBool(section, key, fallback);
}

std::pair<QString, int> InstallSettings::splitHost(const QString& hostSetting, int defaultPort)
{
    const QString h = hostSetting.trimmed();
    // A bracketed IPv6 literal may carry a port after the bracket.
    if (h.startsWith('[')) {
        const int end = h.indexOf(']');
        if (end > 0) {
            const QString host = h.mid(1, end - 1);
            // "[::1]:8443" gives host "::1" and port 8443. "[::1]" and "[::1]:" give the default
            // port.
            if (h.size() > end + 2 && h.at(end + 1) == ':') {
                bool ok = false;
                const int port = h.mid(end + 2).toInt(&ok);
                if (ok && port > 0 && port < 65536)
                    return {host, port};
            }
            return {host, defaultPort};
        }
    }
    const int colon = h.lastIndexOf(':');
    // Only a single colon marks a port. "fe80::1" has several colons, so it stays a bare host with
    // the default port, and ":443" (colon at index 0) is kept whole as the host.
    if (colon > 0 && h.indexOf(':') == colon) {
        bool ok = false;
        const int port = h.mid(colon + 1).toInt(&ok);
        if (ok && port > 0 && port < 65536)
            return {h.left(colon), port};
        // "example:abc" gives host "example" with the default port.
        return {h.left(colon), defaultPort};
    }
    return {h, defaultPort};
}
