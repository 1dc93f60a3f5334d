#pragma once
// The connection to the tenant's remote database service: one statement per HTTPS request, JSON in
// and out, HTTP Basic with the service credentials, over one kept-alive connection. A connection
// belongs to one thread at a time (the UI thread and each synchronisation thread have their own).

#include "RemoteError.h"
#include "RemoteValue.h"
#include "platform/net/HttpClient.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

struct RemoteParam {
    QString name;
    RemoteType type = RemoteType::Null;
    QVariant value;
};

struct RemoteColumn {
    QString name;
    RemoteType type = RemoteType::Text;
};

struct RemoteResult {
    std::vector<RemoteColumn> columns;
    std::vector<QVariant> cells; // row after row, columns.size() cells each
    qsizetype rowCount = 0;
    qint64 rowsAffected = 0;
};

class RemoteConnection {
public:
    static constexpr const char* PrimaryPath = "/moravel/remotedb/Version3b/";
    static constexpr const char* FallbackPath = "/moravel/remotedb/Version3a/";

    RemoteConnection();
    ~RemoteConnection();

    // host may carry a port ("host:port"); path as above.
    void setServer(const QString& host, const QString& path);
    void setCredentials(const QString& user, const QString& password);
    void setCompression(bool on) { m_compression = on; }
    void setTimeoutsMs(long request, long connect);
    long requestTimeoutMs() const;
    long connectTimeoutMs() const;
    QString host() const { return m_host; }
    QString path() const { return m_path; }

    // Checks reachability, TLS and the credentials with a cheap statement. Throws RemoteError.
    void connect();
    bool isConnected() const { return m_connected; }
    void disconnect();

    // Host, user and password from the installation settings; the primary path, then the fallback
    // path. Never throws: false when neither answers, lastError() tells why. The fallback is only
    // asked when the primary path answered with a failure: a server that cannot be reached or
    // does not answer in time would only make the user wait a second time-out for the same host.
    bool connectFromSettings();
    std::optional<RemoteError> lastError() const { return m_lastError; }

    enum class Mode { Open, Execute };
    // Runs one statement; connects first when needed (from the settings when no server was set).
    // Throws RemoteError.
    RemoteResult run(const QString& sql, const std::vector<RemoteParam>& params, Mode mode);

    // The request body of one statement, and the decoding of an answer (public for tests and benchmarks).
    static QByteArray encodeRequest(const QString& sql, const std::vector<RemoteParam>& params, Mode mode);
    // An inflated answer above maxBytes is refused like one above the cap on the wire.
    static RemoteResult decodeAnswer(const QByteArray& body, const QByteArray& contentEncoding,
                                     qint64 maxBytes = 64LL * 1024 * 1024);

private:
    RemoteResult send(const QString& sql, const std::vector<RemoteParam>& params, Mode mode);

    std::unique_ptr<HttpClient> m_http;
    QString m_host;
    QString m_path = QString::fromLatin1(PrimaryPath);
    QString m_user;
    QString m_password;
    bool m_compression = true;
    bool m_connected = false;
    std::optional<RemoteError> m_lastError;
};
