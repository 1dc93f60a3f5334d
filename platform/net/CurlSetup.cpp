/*
 * Holds the set-up every libcurl handle shares: a process-wide curl_global_init guarded by
 * std::call_once, and the TLS options each handle must get before it transfers.
 */
#include "CurlSetup.h"

#include "platform/core/InstallSettings.h"

#include <QFileInfo>
#include <mutex>

namespace CurlSetup {

void globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

void applyTls(CURL* handle)
{
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    const QString caFile = InstallSettings::text(QStringLiteral("TLS"), QStringLiteral("CAFile"));
    // A CA setting that names no existing file is ignored, and libcurl's default store stays in
    // force.
    if (!caFile.isEmpty() && QFileInfo(caFile).isFile()) {
        const QByteArray path = caFile.toLocal8Bit();
        curl_easy_setopt(handle, CURLOPT_CAINFO, path.constData()); // libcurl copies the string
    }
}

}
