/*
 * Turns Windows-style paths into local ones and finds them on disk without regard to case. The
 * walk starts at the root or the current folder and goes one component at a time, keeping the
 * first listed entry whose name matches. For example, "Data\UPDATE.ini" becomes "data/update.ini"
 * when only that spelling exists.
 */
#include "platform/os/WindowsPaths.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

QString withSlash(const QString& folder)
{
    return folder.endsWith('/') ? folder : folder + '/';
}

QString localPath(const QString& path)
{
    QString p = path;
    p.replace('\\', '/');
    return p;
}

QString findIgnoringCase(const QString& pathIn)
{
    const QString path = localPath(pathIn);
    // An existing path, and an empty one, come back unchanged without any folder being listed.
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    const QStringList parts = path.split('/');
    QString current = path.startsWith('/') ? QStringLiteral("/") : QString();
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        // Empty components from a leading '/' or doubled separators are skipped, so "a//b" is
        // rebuilt as "a/b".
        if (part.isEmpty())
            continue;
        const QString direct = current.isEmpty() ? part : (current.endsWith('/') ? current + part : current + '/' + part);
        // A component spelt as it exists, '.' or '..' is taken as written; only a missing one
        // costs a folder listing.
        if (QFileInfo::exists(direct) || part == QLatin1String(".") || part == QLatin1String("..")) {
            current = direct;
            continue;
        }
        const QDir dir(current.isEmpty() ? QStringLiteral(".") : current);
        QString match;
        for (const QString& entry : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (entry.compare(part, Qt::CaseInsensitive) == 0) {
                match = entry;
                break;
            }
        }
        // One unmatched component ends the walk with the converted input, not a partial match.
        if (match.isEmpty())
            return path;
        current = current.isEmpty() ? match : (current.endsWith('/') ? current + match : current + '/' + match);
    }
    return current;
}
