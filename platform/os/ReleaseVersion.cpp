/*
 * Derives version texts from the MORAVEL_RELEASE_VERSION macro the build defines, and from the
 * running file's own record. runningFileVersion reads that record from the file on disk through
 * ExeVersion. It falls back to the build's file version when the record or its FileVersion is
 * missing or empty.
 */
#include "ReleaseVersion.h"

#include "ExeVersion.h"

#include <QCoreApplication>
#include <QFileInfo>

#ifndef MORAVEL_RELEASE_VERSION
#error "MORAVEL_RELEASE_VERSION is set by the build from the project version"
#endif

namespace ReleaseVersion {

QString buildVersion() { return QStringLiteral(MORAVEL_RELEASE_VERSION); }

QString buildFileVersion() { return buildVersion() + QStringLiteral(".0"); }

QString runningFileVersion()
{
    const QString self = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                      : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (const auto record = ExeVersion::readRecord(self)) {
        const auto it = record->find(QStringLiteral("FileVersion"));
        if (it != record->end() && !it->second.isEmpty())
            return it->second;
    }
    return buildFileVersion();
}

QString displayText(const QString& fileVersion)
{
    const QStringList parts = fileVersion.split('.');
    // Only a four-part version ending in 0 is shortened; "1.52" comes back unchanged.
    if (parts.size() == 4 && parts[3] == QLatin1String("0"))
        return parts.mid(0, 3).join('.');
    return fileVersion;
}

}
