#pragma once
// Streaming transfers over libcurl: HTTP and HTTPS GET, FTP with explicit TLS, and file copies,
// delivered in blocks to a handler that may cancel. The answer's status and announced length
// reach the caller before the first byte of the body, so an error page is never taken for data.
// TLS is always verified (CurlSetup). Credentials never travel in a URL: HTTP authorization goes
// only over HTTPS, proxy credentials go in libcurl's proxy options.

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

typedef void CURL;
typedef void CURLM;

namespace Transfer {

struct Proxy {
    QString address;  // host:port or a proxy URL; empty: the environment's settings
    QString user;
    QString password;
};

struct Options {
    QString userAgent;
    Proxy proxy;
    long connectTimeoutMs = 0;  // 0: libcurl's default
    // A transfer that moves no byte (sent or received, from the start of its connection on) for
    // this long is given up as timed out; 0: no limit.
    long receiveTimeoutMs = 0;
    // The most a transfer may take from its start, however it moves (a server that sends a byte
    // now and then is never silent long enough to count as stalled); 0: no limit.
    long totalTimeoutMs = 0;
    // Called every few milliseconds while a transfer runs, also while it waits for the server;
    // false gives the transfer up at once (ok and stopped false, curlCode CURLE_ABORTED_BY_CALLBACK).
    std::function<bool()> keepGoing;
    QString user;               // FTP login (anonymous when empty)
    QString password;
    bool ftpPassive = true;
    bool ftpRequireTls = true;  // AUTH TLS on the control and the data connection
    bool keepAlive = true;
    bool ipv4Only = false;
    bool noProxy = false;       // no proxy, whatever the environment says
};

struct Response {
    int status = 0;              // HTTP status, FTP reply code, 0 for files
    qint64 announcedLength = -1; // Content-Length, the FTP or file size; -1 when not announced
};

// Called once before the first block (also for an empty body); false stops the transfer.
using ResponseHandler = std::function<bool(const Response&)>;
// Called for every block that arrived; false cancels the transfer.
using BlockHandler = std::function<bool(const char* data, qsizetype size)>;
// Called as an upload goes on, with the bytes sent and the file's size; false cancels it.
using ProgressHandler = std::function<bool(qint64 sent, qint64 total)>;

struct Result {
    bool ok = false;         // the transfer ran to its end, and no handler stopped it
    bool stopped = false;    // a handler answered false
    bool stalled = false;    // nothing moved for receiveTimeoutMs: given up (CURLE_OPERATION_TIMEDOUT)
    bool overdue = false;    // it took totalTimeoutMs: given up (CURLE_OPERATION_TIMEDOUT)
    Response response;
    qint64 received = 0;
    int curlCode = 0;
    QString error;           // libcurl's or the system's text when !ok and !stopped (for the log)
    QString reason;          // the German sentence a user reads for it (CurlReason, FailureText)
    // The log's line: the sentence, then the library's text.
    QString logText() const;
};

// The slowest rate a transfer of known size is allowed: 8 KB/s, below any line still in use.
inline constexpr qint64 MinBytesPerSecond = 8192;
// The total bound of a transfer of `bytes` bytes: `fixedMs` (connection, answer, a small file)
// plus its bytes at MinBytesPerSecond.
long totalBoundMs(long fixedMs, qint64 bytes);

struct UploadSource;

// One session: the connections it opens are kept and reused by its later requests.
class Session {
public:
    explicit Session(const Options& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool isValid() const { return m_curl != nullptr; }
    Options& options() { return m_options; }

    // GET over http, https or ftp. `authorization` is an "Authorization: ..." header value that
    // is sent only over HTTPS and never to another host after a redirect.
    Result get(const QString& url, const ResponseHandler& onResponse, const BlockHandler& onBlock,
               const QByteArray& authorization = QByteArray());

    // POST of `body` with its content type; the answer's body goes to onBlock.
    Result post(const QString& url, const QByteArray& contentType, const QByteArray& body, const BlockHandler& onBlock);

    // Stores the local file `localPath` on an FTP server as `url` (ftp://host:port/folder/name),
    // in binary mode, reading it in blocks. Missing folders of the path are created when
    // `createFolders` is set. ok only when the server confirmed the whole file.
    Result ftpUpload(const QString& url, const QString& localPath, bool createFolders,
                     const ProgressHandler& onProgress = ProgressHandler());

    // The same for bytes in memory: libcurl reads its blocks straight from `data` (no copy of it
    // is made first), which must stay unchanged until the call returns.
    Result ftpUpload(const QString& url, const QByteArray& data, bool createFolders,
                     const ProgressHandler& onProgress = ProgressHandler());

    // The size of a file on an FTP server; nullopt when it is not there (error text in `error`).
    std::optional<qint64> ftpFileSize(const QString& url, QString* error = nullptr);

private:
    void prepare(const QString& url, const QByteArray& urlBytes);
    // Every transfer goes through the session's own multi handle, looked at every few
    // milliseconds (see performPolled()), which also watches for a stall and asks keepGoing.
    Result perform(const ResponseHandler& onResponse, const BlockHandler& onBlock);
    enum class Ende { Fertig, Stillstand, Ueberfaellig, Aufgegeben };
    int performPolled(Ende& ende);
    // The store both ftpUpload()s make, reading through `source` (see UploadSource).
    Result ftpStore(const QString& url, UploadSource& source, bool createFolders, const ProgressHandler& onProgress);

    Options m_options;
    CURL* m_curl = nullptr;
    CURLM* m_multi = nullptr; // keeps the connections of polled transfers for the next one
};

// Copies a local file in blocks of `blockSize` bytes to the handler (the response carries the
// file's size). A source that cannot be opened gives ok false with the system's error text.
Result readFile(const QString& path, qsizetype blockSize, const ResponseHandler& onResponse, const BlockHandler& onBlock);

}
