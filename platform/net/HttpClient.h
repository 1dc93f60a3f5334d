#pragma once
// HTTPS requests over libcurl. One client keeps one easy handle, so consecutive requests to the
// same host reuse one kept-alive connection. TLS is always verified (see CurlSetup). A client is
// used by one thread at a time.

#include <QByteArray>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

struct HttpHeader {
    QByteArray name;
    QByteArray value;
};
using HttpHeaders = std::vector<HttpHeader>;

struct HttpResponse {
    // How the transfer ended; Ok means an answer arrived, whatever its status.
    // TooLarge: the answer passed the client's cap; Cancelled: the wait hook gave the request up.
    enum class Failure { Ok, InvalidRequest, Connect, Timeout, Tls, TooLarge, Cancelled, Other };

    Failure failure = Failure::Other;
    // When the transfer failed: a German reason, libcurl's description in parentheses after it.
    QString error;
    long status = 0;      // HTTP status of the answer
    HttpHeaders headers;  // headers of the final answer, in the order received
    QByteArray body;

    bool transferred() const { return failure == Failure::Ok; }
    bool ok() const { return transferred() && status >= 200 && status < 300; }
    // The first header of that name, without regard to case; empty when absent.
    QByteArray header(const QByteArray& name) const;
    bool hasHeader(const QByteArray& name) const;
};

class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Whole request, from connecting to the last byte of the answer; 0 means no limit.
    void setTimeoutMs(long ms) { m_timeoutMs = ms; }
    void setConnectTimeoutMs(long ms) { m_connectTimeoutMs = ms; }
    long timeoutMs() const { return m_timeoutMs; }
    long connectTimeoutMs() const { return m_connectTimeoutMs; }
    // An answer longer than this ends the request (Failure::TooLarge), so a server that streams
    // without end cannot grow the program's memory with it.
    void setMaxAnswerBytes(qint64 bytes) { m_maxAnswerBytes = bytes; }
    qint64 maxAnswerBytes() const { return m_maxAnswerBytes; }
    // HTTP Basic credentials sent with every request; empty user: none.
    void setBasicAuth(const QString& user, const QString& password);

    HttpResponse get(const QString& url, const HttpHeaders& headers = {});
    // Sent as application/octet-stream unless the headers name a Content-Type.
    HttpResponse post(const QString& url, const QByteArray& body, const HttpHeaders& headers = {});

    // Drops the kept connection; the next request opens a new one.
    void closeConnection();

    // Called every few milliseconds while a request of the thread that set the hook waits for the
    // network (the window's thread, so that it keeps painting); returning false gives the request
    // up. Requests of other threads never call it. nullptr removes it.
    static void setWaitHook(std::function<bool()> hook);

    // The German text of a libcurl result code, as the user reads it.
    static QString reasonText(int curlCode);

    // "https://host[:port]path" from a host setting that may carry a port (443 by default).
    static QString httpsUrl(const QString& hostSetting, const QString& path);

private:
    HttpResponse perform(const QString& url, const QByteArray* postBody, const HttpHeaders& headers);
    int run(void* curl); // CURLcode of the transfer, waiting through the hook where it applies

    void* m_curl = nullptr; // CURL*, kept between requests for connection reuse
    // CURLSH* holding the TLS sessions, so a new connection after closeConnection() resumes the
    // last session instead of a full handshake with certificate verification.
    void* m_share = nullptr;
    long m_timeoutMs = 30000;
    long m_connectTimeoutMs = 10000;
    qint64 m_maxAnswerBytes = 64LL * 1024 * 1024;
    void* m_multi = nullptr; // CURLM* of the hooked waits; keeps their connections
    bool m_busy = false;     // a request is under way (a hook may call back into this client)
    bool m_closeWhenDone = false;
    QByteArray m_user;
    QByteArray m_password;
};
