/*
 * Stores files on the configured FTP server through a single kept-alive Transfer::Session built
 * with FTP options. The constructor reads the host and port once. Each store first builds the
 * address with urlOf, which fills the Result with a refusal when no host is set. It then sets the
 * session's total time bound from the byte count before uploading. The static classifiers read a
 * finished Result, so a caller can tell a broken session from one refused file.
 */
#include "FtpUploader.h"

#include "InstallSettings.h"

#include <QFileInfo>
#include <QUrl>
#include <curl/curl.h>

namespace {
// Read once, when the uploader is constructed; later changes to the settings reach only uploaders
// made after them.
Transfer::Options uploadOptions()
{
    Transfer::Options o;
    o.user = InstallSettings::text(QStringLiteral("FTP"), QStringLiteral("User"));
    o.password = InstallSettings::text(QStringLiteral("FTP"), QStringLiteral("Password"));
    o.ftpPassive = true;
    o.ftpRequireTls = true;
    // One session for all files of an uploader: a server's login costs far more than a file.
    o.keepAlive = true;
    o.ipv4Only = true;
    o.noProxy = true;
    o.connectTimeoutMs = FtpUploader::ConnectTimeoutMs;
    o.receiveTimeoutMs = FtpUploader::ReadTimeoutMs;
    return o;
}
}

FtpUploader::FtpUploader() : m_session(uploadOptions())
{
    // A host setting without a port gets 21.
    const auto [host, port] = InstallSettings::splitHost(InstallSettings::text(QStringLiteral("FTP"), QStringLiteral("Host")), 21);
    m_host = host;
    m_port = port;
}

QString FtpUploader::urlOf(const QString& folder, const QString& name, Transfer::Result* refused) const
{
    if (!isConfigured()) {
        // isNameRefused and isConnectionFailure both test this code, so an unconfigured server
        // also counts as a refused name; isNameRefused and isFileRefused are therefore only
        // meaningful with a configured server.
        refused->curlCode = int(CURLE_URL_MALFORMAT);
        refused->error = QStringLiteral("no FTP server is configured");
        refused->reason = QStringLiteral("Es ist kein FTP-Server eingerichtet");
        return QString();
    }
    // Every part is encoded, so a name can neither leave its folder nor carry a command.
    QString path = QStringLiteral("/");
    if (!folder.isEmpty())
        path += QString::fromLatin1(QUrl::toPercentEncoding(folder)) + QLatin1Char('/');
    path += QString::fromLatin1(QUrl::toPercentEncoding(name));
    return QStringLiteral("ftp://%1:%2%3").arg(m_host).arg(m_port).arg(path);
}

Transfer::Result FtpUploader::store(const QString& folder, const QString& localPath, bool createFolder,
                                    const Transfer::ProgressHandler& onProgress)
{
    Transfer::Result r;
    // The name sent is the file name alone, so any directories in localPath never reach the
    // server.
    const QString url = urlOf(folder, QFileInfo(localPath).fileName(), &r);
    if (url.isEmpty())
        return r;
    // A server that takes a byte now and then is never silent long enough to count as stalled.
    m_session.options().totalTimeoutMs = Transfer::totalBoundMs(TotalFixedMs, QFileInfo(localPath).size());
    return m_session.ftpUpload(url, localPath, createFolder, onProgress);
}

Transfer::Result FtpUploader::store(const QString& folder, const QString& name, const QByteArray& data, bool createFolder,
                                    const Transfer::ProgressHandler& onProgress)
{
    Transfer::Result r;
    const QString url = urlOf(folder, name, &r);
    if (url.isEmpty())
        return r;
    // The bound grows with the data's size, as in the file overload; it is written into the shared
    // session options before every store.
    m_session.options().totalTimeoutMs = Transfer::totalBoundMs(TotalFixedMs, data.size());
    return m_session.ftpUpload(url, data, createFolder, onProgress);
}

bool FtpUploader::isNameRefused(const Transfer::Result& r)
{
    // This code is produced either by urlOf's refusal or by libcurl rejecting the address it was
    // given.
    return r.curlCode == int(CURLE_URL_MALFORMAT);
}

bool FtpUploader::isFileRefused(const Transfer::Result& r)
{
    // The FTP status is read from response.status, so a 550 or 553 counts only together with
    // CURLE_UPLOAD_FAILED.
    return isNameRefused(r)
        || (r.curlCode == int(CURLE_UPLOAD_FAILED) && (r.response.status == 550 || r.response.status == 553));
}

bool FtpUploader::isConnectionFailure(const Transfer::Result& r)
{
    // Codes that every following store would also meet: no address, no host, no connection, a
    // failed TLS set-up or a refused login.
    switch (r.curlCode) {
    case CURLE_URL_MALFORMAT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_FTP_WEIRD_SERVER_REPLY:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_LOGIN_DENIED:
    case CURLE_FAILED_INIT:
    case CURLE_SSL_CACERT_BADFILE:
        return true;
    default:
        return false;
    }
}
