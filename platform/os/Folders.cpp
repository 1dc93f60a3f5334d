/*
 * Answers the client's folders from process state and the environment: the program folder is the
 * test override when one is set, else the Qt application's folder, else the folder of the kernel's
 * /proc/self/exe link. The data folder prefers APPDATA over the XDG rule. The override is the only
 * shared state and is read and written under one mutex.
 */
#include "Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <mutex>
#include <sys/stat.h>

namespace {
std::mutex g_folderMutex;
QString g_programFolderOverride;
}

QString Folders::programFolder()
{
    {
        std::lock_guard<std::mutex> lock(g_folderMutex);
        if (!g_programFolderOverride.isEmpty())
            return g_programFolderOverride;
    }
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

void Folders::setProgramFolderForTesting(const QString& path)
{
    std::lock_guard<std::mutex> lock(g_folderMutex);
    g_programFolderOverride = path;
}

QString Folders::appDataFolder()
{
    return qEnvironmentVariable("APPDATA");
}

QString Folders::userDataFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is passed over, so "data" falls back to ~/.local/share.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

QString Folders::dataFolder()
{
    const QString appData = appDataFolder();
    return appData.isEmpty() ? userDataFolder() : appData;
}

bool Folders::ensurePrivateFolder(const QString& path)
{
    const QFileInfo fi(path);
    if (fi.isDir())
        return true;
    const QByteArray p = QFile::encodeName(path);
    // When mkdir fails because the folder appeared meanwhile, it still counts as made.
    return ::mkdir(p.constData(), 0700) == 0 || QFileInfo(path).isDir();
}
