/*
 * Runs libcurl transfers for a Session: HTTP(S) or FTP downloads, POSTs, FTP stores from a file or
 * from memory, and FTP size queries. readFile offers the same handler interface for local files.
 * Each request calls prepare (reset, then apply the Options), sets its own options, and calls
 * perform. perform installs writeCallback with a PerformState and runs performPolled, a
 * hand-driven multi loop that enforces the stall, total and give-up limits. It then builds a
 * Result with a German reason and libcurl's text. Handlers are held by pointer only for the length
 * of the call, and every option that points at stack data is detached before the call returns.
 */
#include "Transfer.h"

#include "CurlReason.h"
#include "FailureText.h"

#include "CurlSetup.h"

#include <QElapsedTimer>
#include <QFile>
#include <QUrl>
#include <curl/curl.h>
#include <algorithm>
#include <cstring>
#include <limits>
#include <sys/select.h>
#include <vector>

namespace Transfer {

namespace {

// Per-request state shared by writeCallback and perform; `responded` makes the response handler
// run at most once.
struct PerformState {
    CURL* curl = nullptr;
    const ResponseHandler* onResponse = nullptr;
    const BlockHandler* onBlock = nullptr;
    bool responded = false;
    bool stopped = false;
    Response response;
    qint64 received = 0;
};

void fillResponse(PerformState& st)
{
    long code = 0;
    curl_easy_getinfo(st.curl, CURLINFO_RESPONSE_CODE, &code);
    curl_off_t length = -1;
    // libcurl reports -1 when the length is unknown, and that value is passed on unchanged.
    curl_easy_getinfo(st.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    st.response.status = int(code);
    st.response.announcedLength = length;
}

// libcurl hands us only the body of the final answer (redirect bodies are skipped), so the
// first call is the moment to tell the caller the status and length.
bool respond(PerformState& st)
{
    if (st.responded)
        return !st.stopped;
    st.responded = true;
    fillResponse(st);
    // `*st.onResponse` tests whether the std::function holds a target, so an empty handler accepts
    // every answer.
    if (st.onResponse && *st.onResponse && !(*st.onResponse)(st.response))
        st.stopped = true;
    return !st.stopped;
}

size_t writeCallback(char* data, size_t size, size_t count, void* user)
{
    auto& st = *static_cast<PerformState*>(user);
    const size_t n = size * count;
    // Returning 0 makes libcurl fail the transfer; perform then reports it as stopped, not as an
    // error.
    if (!respond(st))
        return 0;
    if (st.onBlock && *st.onBlock && !(*st.onBlock)(data, qsizetype(n))) {
        st.stopped = true;
        return 0;
    }
    // Only blocks the handler accepted are counted.
    st.received += qint64(n);
    return n;
}

Result notInitialised()
{
    Result r;
    r.curlCode = int(CURLE_FAILED_INIT);
    r.error = QStringLiteral("libcurl could not be initialised");
    r.reason = CurlReason::sentence(r.curlCode);
    return r;
}

QString schemeOf(const QByteArray& url)
{
    const int i = url.indexOf("://");
    return i > 0 ? QString::fromLatin1(url.left(i)).toLower() : QString();
}

}

long totalBoundMs(long fixedMs, qint64 bytes)
{
    constexpr qint64 most = std::numeric_limits<long>::max();
    // Quotient and remainder are scaled apart so that bytes × 1000 cannot overflow. bytes = 2.5 ×
    // MinBytesPerSecond gives 2000 + 500 = 2500 ms, and negative sizes and negative fixedMs count
    // as 0.
    const qint64 forBytes = std::max<qint64>(bytes, 0) / MinBytesPerSecond * 1000 + std::max<qint64>(bytes, 0) % MinBytesPerSecond * 1000 / MinBytesPerSecond;
    // The sum is clamped to the largest long, so a huge size gives the largest bound instead of a
    // wrapped negative one.
    return long(std::min<qint64>(most, qint64(std::max(fixedMs, 0L)) + std::min<qint64>(forBytes, most)));
}

Session::Session(const Options& options) : m_options(options)
{
    CurlSetup::globalInit();
    // m_curl may stay null; each request method checks it and returns notInitialised.
    m_curl = curl_easy_init();
}

Session::~Session()
{
    if (m_curl)
        curl_easy_cleanup(m_curl);
    if (m_multi)
        curl_multi_cleanup(m_multi);
}

int Session::performPolled(Ende& ende)
{
    // libcurl 7.88's own loop can stall for its full second after an FTP server's reply over TLS
    // (it then waits for nothing but its wake-up), before it connects the data connection: a
    // store of many files waited up to a second each. So the transfer is driven here: when
    // libcurl names no socket to wait for, it runs again at once (a few times, then it waits as
    // usual), and a wait is bounded by a short poll. Between the polls the loop watches the bytes
    // that moved, so a server that takes the connection and then sends nothing (at any stage:
    // the TLS handshake, an FTP reply, the answer) ends the transfer after receiveTimeoutMs, and
    // asks keepGoing, so a caller can give the transfer up at once. A transfer that keeps moving
    // a byte now and then ends at totalTimeoutMs.
    ende = Ende::Fertig;
    // Made once and kept, so connections stay cached between requests of the session.
    if (!m_multi)
        m_multi = curl_multi_init();
    if (!m_multi || curl_multi_add_handle(m_multi, m_curl) != CURLM_OK)
        return int(curl_easy_perform(m_curl));
    constexpr int kRunsWithoutSocket = 4;
    QElapsedTimer clock;
    clock.start();
    qint64 lastActivity = 0;
    // -1 can never equal a real byte count, so the first round always counts as activity.
    curl_off_t lastMoved = -1;
    int running = 1;
    int withoutSocket = 0;
    CURLMcode mc = CURLM_OK;
    while (mc == CURLM_OK) {
        mc = curl_multi_perform(m_multi, &running);
        if (mc != CURLM_OK || running == 0)
            break;
        curl_off_t down = 0, up = 0;
        long headers = 0;
        curl_easy_getinfo(m_curl, CURLINFO_SIZE_DOWNLOAD_T, &down);
        curl_easy_getinfo(m_curl, CURLINFO_SIZE_UPLOAD_T, &up);
        curl_easy_getinfo(m_curl, CURLINFO_HEADER_SIZE, &headers);
        // Header bytes are included, so FTP control replies that carry no data still count as
        // movement.
        const curl_off_t moved = down + up + headers;
        if (moved != lastMoved) {
            lastMoved = moved;
            lastActivity = clock.elapsed();
        } else if (m_options.receiveTimeoutMs > 0 && clock.elapsed() - lastActivity >= m_options.receiveTimeoutMs) {
            ende = Ende::Stillstand;
            break;
        }
        if (m_options.totalTimeoutMs > 0 && clock.elapsed() >= m_options.totalTimeoutMs) {
            ende = Ende::Ueberfaellig;
            break;
        }
        if (m_options.keepGoing && !m_options.keepGoing()) {
            ende = Ende::Aufgegeben;
            break;
        }
        fd_set readable, writable, failed;
        FD_ZERO(&readable);
        FD_ZERO(&writable);
        FD_ZERO(&failed);
        int highest = -1;
        mc = curl_multi_fdset(m_multi, &readable, &writable, &failed, &highest);
        // A negative `highest` means libcurl named no socket to wait on. Up to four such rounds
        // run again at once; after that the loop falls through to the bounded poll.
        if (mc == CURLM_OK && highest < 0 && ++withoutSocket <= kRunsWithoutSocket)
            continue;
        withoutSocket = 0;
        if (mc == CURLM_OK)
            mc = curl_multi_poll(m_multi, nullptr, 0, 10, nullptr);
    }
    // Any multi-interface failure is reported as out of memory.
    CURLcode rc = mc == CURLM_OK ? CURLE_OK : CURLE_OUT_OF_MEMORY;
    // The loop's own endings override whatever libcurl recorded.
    if (ende == Ende::Stillstand || ende == Ende::Ueberfaellig)
        rc = CURLE_OPERATION_TIMEDOUT;
    else if (ende == Ende::Aufgegeben)
        rc = CURLE_ABORTED_BY_CALLBACK;
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(m_multi, &left))
        if (m->msg == CURLMSG_DONE && m->easy_handle == m_curl && ende == Ende::Fertig)
            rc = m->data.result;
    // Removing the handle lets the next request add it again.
    curl_multi_remove_handle(m_multi, m_curl);
    return int(rc);
}

void Session::prepare(const QString& url, const QByteArray& urlBytes)
{
    Q_UNUSED(url);
    // A reset keeps the session's connection cache but forgets the last request's options.
    curl_easy_reset(m_curl);
    curl_easy_setopt(m_curl, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "http,https,ftp");
    const QString scheme = schemeOf(urlBytes);
    // Redirects are followed up to 5 times.
    curl_easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(m_curl, CURLOPT_MAXREDIRS, 5L);
    // Never let a redirect downgrade an HTTPS transfer to plain HTTP.
    curl_easy_setopt(m_curl, CURLOPT_REDIR_PROTOCOLS_STR, scheme == QLatin1String("https") ? "https" : "http,https");
    curl_easy_setopt(m_curl, CURLOPT_BUFFERSIZE, 65536L);
    CurlSetup::applyTls(m_curl);
    if (!m_options.userAgent.isEmpty())
        curl_easy_setopt(m_curl, CURLOPT_USERAGENT, m_options.userAgent.toUtf8().constData());
    if (!m_options.proxy.address.isEmpty()) {
        curl_easy_setopt(m_curl, CURLOPT_PROXY, m_options.proxy.address.toUtf8().constData());
        if (!m_options.proxy.user.isEmpty()) {
            curl_easy_setopt(m_curl, CURLOPT_PROXYUSERNAME, m_options.proxy.user.toUtf8().constData());
            curl_easy_setopt(m_curl, CURLOPT_PROXYPASSWORD, m_options.proxy.password.toUtf8().constData());
        }
    }
    if (m_options.connectTimeoutMs > 0)
        curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, m_options.connectTimeoutMs);
    if (m_options.receiveTimeoutMs > 0) {
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // libcurl's own low-speed check backs up the loop's stall check: under 1 byte/s for the
        // rounded-up seconds, so 600000 ms gives 600 s and 1500 ms gives 2 s.
        curl_easy_setopt(m_curl, CURLOPT_LOW_SPEED_TIME, std::max(1L, (m_options.receiveTimeoutMs + 999) / 1000));
    }
    if (scheme == QLatin1String("ftp")) {
        if (m_options.ftpRequireTls) {
            // With CURLUSESSL_ALL, a server that will not do TLS fails the transfer
            // (CURLE_USE_SSL_FAILED) instead of going on in clear.
            curl_easy_setopt(m_curl, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
            curl_easy_setopt(m_curl, CURLOPT_FTPSSLAUTH, long(CURLFTPAUTH_TLS));
        }
        // "-" selects active mode, letting libcurl choose the local address.
        if (!m_options.ftpPassive)
            curl_easy_setopt(m_curl, CURLOPT_FTPPORT, "-");
        if (!m_options.user.isEmpty()) {
            curl_easy_setopt(m_curl, CURLOPT_USERNAME, m_options.user.toUtf8().constData());
            curl_easy_setopt(m_curl, CURLOPT_PASSWORD, m_options.password.toUtf8().constData());
        }
    }
    if (!m_options.keepAlive)
        curl_easy_setopt(m_curl, CURLOPT_FORBID_REUSE, 1L);
    // This is set after any configured proxy, so noProxy overrides it; an empty string also
    // disables any proxy taken from the environment.
    if (m_options.noProxy)
        curl_easy_setopt(m_curl, CURLOPT_PROXY, "");
    if (m_options.ipv4Only)
        curl_easy_setopt(m_curl, CURLOPT_IPRESOLVE, long(CURL_IPRESOLVE_V4));
}

Result Session::perform(const ResponseHandler& onResponse, const BlockHandler& onBlock)
{
    // `st` lives on this stack frame, and WRITEDATA points at it only while performPolled runs.
    PerformState st;
    st.curl = m_curl;
    st.onResponse = &onResponse;
    st.onBlock = &onBlock;
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &writeCallback);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &st);
    Ende ende = Ende::Fertig;
    const CURLcode rc = CURLcode(performPolled(ende));
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, nullptr);

    Result r;
    r.curlCode = int(rc);
    // On failure the status and length are still read for the Result, but the response handler is
    // not called.
    if (rc == CURLE_OK)
        respond(st); // an empty body still gets its answer
    else if (!st.responded)
        fillResponse(st);
    r.stopped = st.stopped;
    // A transfer a handler stopped is not ok even when libcurl reports success.
    r.ok = rc == CURLE_OK && !st.stopped;
    r.response = st.response;
    r.received = st.received;
    r.stalled = ende == Ende::Stillstand;
    r.overdue = ende == Ende::Ueberfaellig;
    // Seconds are rounded up, so 600000 ms shows as 600 s and 1500 ms as 2 s.
    if (r.stalled)
        r.error = r.reason = QStringLiteral("Vom Server kam %1 s lang nichts; die Übertragung wurde abgebrochen")
                                 .arg((m_options.receiveTimeoutMs + 999) / 1000);
    else if (r.overdue)
        r.error = r.reason = QStringLiteral("Die Übertragung dauerte länger als %1 s; sie wurde abgebrochen")
                                 .arg((m_options.totalTimeoutMs + 999) / 1000);
    else if (ende == Ende::Aufgegeben)
        r.error = r.reason = QStringLiteral("Die Übertragung wurde abgebrochen");
    else if (!r.ok && !r.stopped) {
        r.error = errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(rc));
        r.reason = CurlReason::sentence(int(rc));
    }
    return r;
}

Result Session::get(const QString& url, const ResponseHandler& onResponse, const BlockHandler& onBlock, const QByteArray& authorization)
{
    if (!m_curl)
        return notInitialised();
    const QByteArray u = url.toUtf8();
    prepare(url, u);
    curl_slist* headers = nullptr;
    const QString scheme = schemeOf(u);
    // The "http" prefix covers both http and https; FTP gets no header list.
    if (scheme.startsWith(QLatin1String("http"))) {
        // Reload from the server, bypassing caches on the way.
        headers = curl_slist_append(headers, "Pragma: no-cache");
        headers = curl_slist_append(headers, "Cache-Control: no-cache");
        // The Authorization header is sent only over https, even when the caller supplied one for
        // http.
        if (!authorization.isEmpty() && scheme == QLatin1String("https")) {
            const QByteArray h = "Authorization: " + authorization;
            headers = curl_slist_append(headers, h.constData());
        }
        curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, headers);
    }
    Result r = perform(onResponse, onBlock);
    // Detached before the list is freed, because the handle outlives this call.
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    return r;
}

Result Session::post(const QString& url, const QByteArray& contentType, const QByteArray& body, const BlockHandler& onBlock)
{
    if (!m_curl)
        return notInitialised();
    const QByteArray u = url.toUtf8();
    prepare(url, u);
    curl_slist* headers = nullptr;
    const QByteArray h = "Content-Type: " + contentType;
    headers = curl_slist_append(headers, h.constData());
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(m_curl, CURLOPT_POST, 1L);
    curl_easy_setopt(m_curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(m_curl, CURLOPT_POSTFIELDS, body.constData());
    // POST passes no response handler, so only onBlock sees the answer.
    Result r = perform(ResponseHandler(), onBlock);
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    return r;
}

QString Result::logText() const
{
    return FailureText::forLog(reason, error);
}

// Where a store reads its bytes: a local file, or bytes in memory (`file` null).
struct UploadSource {
    // `sent` counts the bytes handed to libcurl so far, and ftpStore compares it with `total` at
    // the end.
    QFile* file = nullptr;
    const char* data = nullptr;
    qint64 total = 0;
    const ProgressHandler* onProgress = nullptr;
    qint64 sent = 0;
    bool stopped = false;
    QString readError;
    QString readReason;
};

namespace {
size_t readCallback(char* buffer, size_t size, size_t count, void* user)
{
    auto& st = *static_cast<UploadSource*>(user);
    qint64 n = 0;
    if (st.file) {
        // A read of 0 at end of file tells libcurl the upload is over.
        n = st.file->read(buffer, qint64(size * count));
        if (n < 0) {
            st.readError = st.file->errorString();
        st.readReason = FailureText::fileError(*st.file);
            return CURL_READFUNC_ABORT;
        }
    } else {
        // From memory, at most what is left is copied: 0 once `sent` reaches `total`, which ends
        // the upload.
        n = std::min<qint64>(qint64(size * count), st.total - st.sent);
        std::memcpy(buffer, st.data + st.sent, size_t(n));
    }
    st.sent += n;
    // Progress is reported only for blocks that carried bytes; a false return aborts the store and
    // marks it stopped.
    if (n > 0 && st.onProgress && *st.onProgress && !(*st.onProgress)(st.sent, st.total)) {
        st.stopped = true;
        return CURL_READFUNC_ABORT;
    }
    return size_t(n);
}
}

Result Session::ftpUpload(const QString& url, const QString& localPath, bool createFolders, const ProgressHandler& onProgress)
{
    if (!m_curl)
        return notInitialised();
    // The QFile stays open on this stack frame until ftpStore has returned.
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly)) {
        Result r;
        r.error = file.errorString();
        r.reason = FailureText::fileError(file);
        return r;
    }
    UploadSource source;
    source.file = &file;
    source.total = file.size();
    return ftpStore(url, source, createFolders, onProgress);
}

Result Session::ftpUpload(const QString& url, const QByteArray& data, bool createFolders, const ProgressHandler& onProgress)
{
    if (!m_curl)
        return notInitialised();
    UploadSource source;
    // Only a pointer to the bytes is kept, so `data` must live, unchanged, until the store
    // returns.
    source.data = data.constData();
    source.total = data.size();
    return ftpStore(url, source, createFolders, onProgress);
}

Result Session::ftpStore(const QString& url, UploadSource& st, bool createFolders, const ProgressHandler& onProgress)
{
    const QByteArray u = url.toUtf8();
    prepare(url, u);
    st.onProgress = &onProgress;
    curl_easy_setopt(m_curl, CURLOPT_UPLOAD, 1L);
    // The size is announced up front, and it is what `sent` is checked against afterwards.
    curl_easy_setopt(m_curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(st.total));
    curl_easy_setopt(m_curl, CURLOPT_READFUNCTION, &readCallback);
    curl_easy_setopt(m_curl, CURLOPT_READDATA, &st);
    curl_easy_setopt(m_curl, CURLOPT_UPLOAD_BUFFERSIZE, 64L * 1024L);
    if (createFolders)
        curl_easy_setopt(m_curl, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_RETRY));
    // vsftpd 3.0, the most common FTPS server, answers many uploads over TLS 1.3 with 426 and
    // keeps a file whose end it did not confirm; over TLS 1.2 every store is confirmed.
    curl_easy_setopt(m_curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2) | long(CURL_SSLVERSION_MAX_TLSv1_2));
    Result r = perform(ResponseHandler(), BlockHandler());
    // Detached because `st` belongs to the caller and is gone after this call.
    curl_easy_setopt(m_curl, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(m_curl, CURLOPT_READDATA, nullptr);
    // For a store, `received` holds the bytes sent, not the bytes received.
    r.received = st.sent;
    // In order of precedence: a progress stop, then a read error, then a size mismatch; each
    // overrides libcurl's outcome.
    if (st.stopped) {
        r.ok = false;
        r.stopped = true;
        r.error.clear();
    } else if (!st.readError.isEmpty()) {
        r.ok = false;
        r.error = st.readError;
        r.reason = st.readReason;
    } else if (r.ok && st.sent != st.total) {
        // The file changed its size while it was sent: what arrived is not the file.
        r.ok = false;
        r.error = QStringLiteral("the file changed while it was sent");
        r.reason = QStringLiteral("Die Datei hat sich während der Übertragung geändert");
    }
    return r;
}

std::optional<qint64> Session::ftpFileSize(const QString& url, QString* error)
{
    if (!m_curl)
        return std::nullopt;
    const QByteArray u = url.toUtf8();
    prepare(url, u);
    // With NOBODY set, an FTP address is only asked for its size; nothing is downloaded.
    curl_easy_setopt(m_curl, CURLOPT_NOBODY, 1L);
    // Without a body libcurl tells the size of the SIZE answer only as a header line
    // "Content-Length: n", which it hands to the write function.
    QByteArray headers;
    const Result r = perform(ResponseHandler(), [&](const char* data, qsizetype n) {
        headers.append(data, n);
        // Once the collected text reaches 4096 bytes, the transfer stops; r.ok is then false and
        // the query returns nullopt.
        return headers.size() < 4096;
    });
    if (!r.ok) {
        if (error)
            *error = r.error;
        return std::nullopt;
    }
    for (const QByteArray& line : headers.split('\n')) {
        const QByteArray l = line.trimmed();
        // The match ignores case, and 15 is the length of "content-length:".
        if (l.toLower().startsWith("content-length:")) {
            bool ok = false;
            const qint64 size = l.mid(15).trimmed().toLongLong(&ok);
            if (ok && size >= 0)
                return size;
        }
    }
    // This is the fallback when no usable line was found; it may be -1.
    return r.response.announcedLength;
}

// Reads a local file in blocks through the same handlers as a download, without libcurl; `status`
// stays 0.
Result readFile(const QString& path, qsizetype blockSize, const ResponseHandler& onResponse, const BlockHandler& onBlock)
{
    Result r;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        r.error = f.errorString();
        r.reason = FailureText::fileError(f);
        return r;
    }
    r.response.announcedLength = f.size();
    if (onResponse && !onResponse(r.response)) {
        r.stopped = true;
        return r;
    }
    // A blockSize below 1 is raised to 1.
    std::vector<char> buffer(size_t(std::max<qsizetype>(blockSize, 1)));
    for (;;) {
        const qint64 n = f.read(buffer.data(), qint64(buffer.size()));
        if (n < 0) {
            r.error = f.errorString();
            r.reason = FailureText::fileError(f);
            return r;
        }
        if (n == 0)
            break;
        if (onBlock && !onBlock(buffer.data(), qsizetype(n))) {
            r.stopped = true;
            return r;
        }
        r.received += n;
        // A short read is taken as the end of the file, which saves one extra read that would
        // return 0.
        if (n < qint64(buffer.size()))
            break;
    }
    r.ok = true;
    return r;
}

}
