/*
 * Tests paths for ".." components and bare names, and resolves folders as they lie on disk.
 * liesInside resolves both the folder and every root through resolvedFolder, so both sides are
 * compared in the same canonical form.
 */
#include "platform/os/SafePaths.h"

#include <QDir>
#include <QFileInfo>

namespace SafePaths {

bool hasParentReference(const QString& path)
{
    QString p = path;
    p.replace('\\', '/');
    // Whole components are compared, so names like "..a" or "a..b" do not count.
    for (const QString& part : p.split('/'))
        if (part == QLatin1String(".."))
            return true;
    return false;
}

bool isPlainName(const QString& name)
{
    return !name.isEmpty() && !name.contains('/') && !name.contains('\\') && name != QLatin1String(".")
        && name != QLatin1String("..");
}

QString resolvedFolder(const QString& folderIn)
{
    QString folder = folderIn;
    folder.replace('\\', '/');
    if (folder.isEmpty() || hasParentReference(folder))
        return QString();
    QString existing = QDir::cleanPath(QDir(folder).absolutePath());
    QStringList missing;
    // Climbs to the nearest existing ancestor, collecting the missing names: with only /opt/app
    // present, /opt/app/new/sub leaves /opt/app and [new, sub].
    while (!QFileInfo::exists(existing)) {
        const QFileInfo info(existing);
        const QString parent = info.path();
        if (parent == existing)
            return QString();
        missing.prepend(info.fileName());
        existing = parent;
    }
    // canonicalFilePath follows links and answers empty when it fails.
    QString real = QFileInfo(existing).canonicalFilePath();
    if (real.isEmpty())
        return QString();
    for (const QString& part : missing)
        real += (real.endsWith('/') ? QString() : QStringLiteral("/")) + part;
    return real;
}

bool liesInside(const QString& folder, const QStringList& roots)
{
    const QString real = resolvedFolder(folder);
    if (real.isEmpty())
        return false;
    for (const QString& root : roots) {
        if (root.isEmpty() || hasParentReference(root))
            continue;
        const QString r = resolvedFolder(root);
        if (r.isEmpty())
            continue;
        // The trailing separator keeps /opt/app2 from counting as inside /opt/app.
        if (real == r || real.startsWith(r.endsWith('/') ? r : r + '/'))
            return true;
    }
    return false;
}

void removeEmptyFolders(const QStringList& created)
{
    // Walks backwards because the list holds parents first, so children are removed before their
    // parents.
    for (qsizetype i = created.size() - 1; i >= 0; --i)
        QDir().rmdir(created[i]); // fails, as it should, on a folder that is not empty
}

}
