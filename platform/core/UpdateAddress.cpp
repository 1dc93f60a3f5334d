/*
 * Builds the update control file's address from the [Update] settings: ControlFileUrl as given,
 * otherwise HTTPS to Host followed by the fixed path, otherwise empty.
 */
#include "UpdateAddress.h"

#include "InstallSettings.h"

namespace UpdateAddress {

QString controlFileUrl()
{
    const QString url = InstallSettings::text(QStringLiteral("Update"), QStringLiteral("ControlFileUrl")).trimmed();
    if (!url.isEmpty())
        return url;
    const QString host = InstallSettings::text(QStringLiteral("Update"), QStringLiteral("Host")).trimmed();
    if (host.isEmpty())
        return QString();
    return QStringLiteral("https://") + host + QLatin1String(ControlFilePath);
}

}
