/*
 * Returns the user's standard folders without trailing slashes, falling back to the temp folder or
 * a fixed shared path, and creates private temp folders with mkdtemp.
 */
#include "UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdlib>

namespace UserFolders {

namespace {
QString withoutTrailingSlash(QString p)
{
    // Stops at one character so the root "/" survives; "/tmp//" becomes "/tmp".
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    return p;
}
}

QString systemTemp() { return withoutTrailingSlash(QDir::tempPath()); }

QString documents()
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!docs.isEmpty() && QFileInfo(docs).isDir())
        return withoutTrailingSlash(docs);
    return systemTemp();
}

QString localAppData()
{
    return withoutTrailingSlash(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

QString commonAppData()
{
    const QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    // Only the text before the first ':' counts: "/a:/b" gives "/a". An unset variable or a
    // leading ':' gives the fixed default.
    const QString first = dirs.section(':', 0, 0);
    return withoutTrailingSlash(first.isEmpty() ? QStringLiteral("/usr/local/share") : first);
}

QString createPrivateTemp(const QString& prefix)
{
    // mkdtemp replaces the trailing XXXXXX in this buffer in place, so afterwards the buffer holds
    // the created path.
    QByteArray tmpl = QFile::encodeName(systemTemp() + '/' + prefix + QStringLiteral("XXXXXX"));
    if (!::mkdtemp(tmpl.data())) // mkdtemp creates the folder with mode 0700
        return QString();
    return QFile::decodeName(tmpl);
}

}
