/*
 * Sends HTTPS GET and POST requests through one lazily created easy handle. A multi handle drives
 * that handle, and a share handle keeps TLS sessions. perform checks the request, builds the
 * header list, resets and configures the handle, and hands it to run. When the calling thread set
 * the wait hook, run moves the transfer to a worker thread and calls the hook every 10 ms. onBody
 * and onHeader fill the HttpResponse through an HttpTransfer that lives for one request. m_busy
 * and m_closeWhenDone let a hook call back into the client without entering libcurl a second time.
 */
#include "HttpClient.h"

#include "CurlReason.h"

#include "CurlSetup.h"
#include "platform/core/InstallSettings.h"

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// State the two callbacks share with perform; it lives on perform's stack and is valid only while
// run executes.
struct HttpTransfer {
    HttpResponse* response;
    qint64 maxBytes;
    bool tooLarge = false;
};

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<HttpTransfer*>(user);
    const size_t n = size * count;
    // The cap counts the whole body. With 64 MiB allowed and 64 MiB minus 10 bytes already held, a
    // 20-byte block ends the request, and perform reports TooLarge from the flag and not from
    // libcurl's write error.
    if (t->response->body.size() + static_cast<qint64>(n) > t->maxBytes) {
        // Returning less than was handed over ends the transfer at once.
        t->tooLarge = true;
        return 0;
    }
    t->response->body.append(data, static_cast<qsizetype>(n));
    return n;
}

// A single process-wide hook and the thread that set it; the mutex is needed because requests on
// any thread read it.
struct WaitHook {
    std::mutex mutex;
    std::function<bool()> hook;
    std::thread::id thread;
};

WaitHook& waitHook()
{
    // A function-local static, so it is built on first use whichever thread gets there first.
    static WaitHook h;
    return h;
}

// The hook of this thread, or nullptr.
std::function<bool()> hookOfThisThread()
{
    WaitHook& h = waitHook();
    std::lock_guard<std::mutex> lock(h.mutex);
    // The hook is returned as a copy, so run calls it without holding the mutex, and a hook that
    // calls setWaitHook does not lock the same std::mutex twice.
    if (h.hook && h.thread == std::this_thread::get_id())
        return h.hook;
    return nullptr;
}

size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<HttpTransfer*>(user);
    const size_t n = size * count;
    QByteArray line(data, static_cast<qsizetype>(n));
    // A status line starts a new answer (an interim 100 Continue, say): keep only the final one.
    if (line.startsWith("HTTP/")) {
        t->response->headers.clear();
        return n;
    }
    // Lines without a colon, or starting with one, are skipped; that includes the blank line that
    // ends the headers. "Content-Type: text/plain\r\n" becomes name "Content-Type" and value
    // "text/plain", with the CRLF trimmed away.
    const int colon = line.indexOf(':');
    if (colon > 0)
        t->response->headers.push_back({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    return n;
}

// CR or LF would split one header into two lines, and NUL would cut the C string handed to
// curl_slist_append.
bool isSafeHeaderPart(const QByteArray& s)
{
    for (char c : s) {
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    }
    return true;
}

HttpResponse::Failure classify(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return HttpResponse::Failure::Ok;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return HttpResponse::Failure::Connect;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpResponse::Failure::Timeout;
    default:
        // TLS codes are recognised through CurlReason, so Failure::Tls and the certificate
        // sentence always agree.
        return CurlReason::isTlsFailure(code) ? HttpResponse::Failure::Tls : HttpResponse::Failure::Other;
    }
}

}

QByteArray HttpResponse::header(const QByteArray& name) const
{
    // A linear search; only the first header of a repeated name is returned.
    for (const auto& h : headers) {
        if (h.name.compare(name, Qt::CaseInsensitive) == 0)
            return h.value;
    }
    return {};
}

bool HttpResponse::hasHeader(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

HttpClient::HttpClient() = default;

HttpClient::~HttpClient()
{
    // The easy handle goes first, since it still refers to the share handle that is freed last.
    closeConnection();
    if (m_multi)
        curl_multi_cleanup(static_cast<CURLM*>(m_multi));
    if (m_share)
        curl_share_cleanup(static_cast<CURLSH*>(m_share));
}

void HttpClient::setBasicAuth(const QString& user, const QString& password)
{
    // Applied by perform to every later request; an empty user sends no credentials at all.
    m_user = user.toUtf8();
    m_password = password.toUtf8();
}

void HttpClient::closeConnection()
{
    // Called from inside the wait hook while a request is under way: the request is given up,
    // and the handle goes when it has returned.
    if (m_busy) {
        // Only a flag is set here; perform frees the handle after run has returned, because the
        // worker thread may still be using it.
        m_closeWhenDone = true;
        return;
    }
    if (m_curl) {
        curl_easy_cleanup(static_cast<CURL*>(m_curl));
        m_curl = nullptr;
    }
}

HttpResponse HttpClient::get(const QString& url, const HttpHeaders& headers)
{
    return perform(url, nullptr, headers);
}

HttpResponse HttpClient::post(const QString& url, const QByteArray& body, const HttpHeaders& headers)
{
    return perform(url, &body, headers);
}

HttpResponse HttpClient::perform(const QString& url, const QByteArray* postBody, const HttpHeaders& headers)
{
    HttpResponse response;
    // m_busy is set only around run, so this catches a request made from inside the wait hook.
    if (m_busy) {
        // A wait hook that calls back into the client it waits for.
        response.failure = HttpResponse::Failure::InvalidRequest;
        response.error = QStringLiteral("another request of this connection is under way");
        return response;
    }
    // Plain HTTP would send the credentials and the data in clear.
    if (!url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        response.failure = HttpResponse::Failure::InvalidRequest;
        response.error = QStringLiteral("only https addresses are allowed");
        return response;
    }
    // libcurl comes with the first request, not with the client: a client that never sends (the
    // window's remote database before a login) does not load it.
    if (!m_curl) {
        CurlSetup::globalInit();
        // The share is made once and outlives the easy handle, so a handle created again after
        // closeConnection() joins the same share.
        if (!m_share) {
            CURLSH* share = curl_share_init();
            if (share)
                curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
            m_share = share;
        }
        m_curl = curl_easy_init();
    }
    CURL* curl = static_cast<CURL*>(m_curl);
    if (!curl) {
        // failure stays at its default Other, so the caller sees a failed transfer and not an
        // invalid request.
        response.error = reasonText(CURLE_FAILED_INIT) + QStringLiteral(" (libcurl could not be initialised)");
        return response;
    }
    curl_slist* list = nullptr;
    for (const auto& h : headers) {
        // A ':' in a name would end the name early and turn the rest into the value.
        if (h.name.isEmpty() || !isSafeHeaderPart(h.name) || h.name.contains(':') || !isSafeHeaderPart(h.value)) {
            curl_slist_free_all(list);
            response.failure = HttpResponse::Failure::InvalidRequest;
            response.error = QStringLiteral("header name or value not allowed");
            return response;
        }
        // "Name;" sends a header with an empty value; "Name:" alone would remove it.
        const QByteArray line = h.value.isEmpty() ? h.name + ';' : h.name + ": " + h.value;
        // curl_slist_append copies the string, so `line` may go out of scope; a null result from
        // the loop still lets the list be freed safely.
        list = curl_slist_append(list, line.constData());
    }
    // No 100-continue round trip before a body.
    list = curl_slist_append(list, "Expect:");
    if (postBody) {
        // The test ignores case, so a caller's "content-type" also counts.
        bool typed = false;
        for (const auto& h : headers)
            typed = typed || h.name.compare("Content-Type", Qt::CaseInsensitive) == 0;
        // libcurl would announce a form otherwise.
        if (!typed)
            list = curl_slist_append(list, "Content-Type: application/octet-stream");
    }

    // Resetting keeps the connection cache, so the connection survives from request to request.
    curl_easy_reset(curl);
    const QByteArray urlBytes = url.toUtf8();
    // transfer, errorBuffer and urlBytes live on this stack frame, so everything that points at
    // them is set again on each request.
    HttpTransfer transfer{&response, m_maxAnswerBytes};
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    // Redirects are not followed: a 3xx answer comes back as an answer with that status.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Needed because transfers may run on a worker thread, where libcurl must not use signals for
    // its time-outs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TCP_KEEPALIVE, 1L);
    if (m_share)
        curl_easy_setopt(curl, CURLOPT_SHARE, static_cast<CURLSH*>(m_share));
    // A value of 0 disables libcurl's whole-request limit, as the header states.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, m_timeoutMs);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, m_connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    CurlSetup::applyTls(curl);
    // The reset above removed the previous credentials, so they are set again on every request.
    if (!m_user.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(curl, CURLOPT_USERNAME, m_user.constData());
        curl_easy_setopt(curl, CURLOPT_PASSWORD, m_password.constData());
    }
    if (postBody) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->constData());
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }

    // m_busy covers exactly the call to run, which is where the hook can call back.
    m_busy = true;
    const CURLcode code = static_cast<CURLcode>(run(curl));
    m_busy = false;
    // The handle outlives this frame, so the header list and the stack error buffer are detached
    // before the list is freed and the frame ends.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(list);
    const bool cancelled = code == CURLE_ABORTED_BY_CALLBACK;
    // The close requested from inside the hook happens here, after the worker has been joined.
    if (m_closeWhenDone) {
        m_closeWhenDone = false;
        closeConnection();
    }

    // The order matters: a cap overrun shows up as a write error and a cancel as
    // CURLE_ABORTED_BY_CALLBACK, and classify would call both of them Other.
    response.failure = transfer.tooLarge ? HttpResponse::Failure::TooLarge
                     : cancelled         ? HttpResponse::Failure::Cancelled
                                         : classify(code);
    if (code != CURLE_OK) {
        // libcurl's detailed buffer is used when it was filled; otherwise the generic text for the
        // code is used.
        const QString detail = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
        if (transfer.tooLarge)
            response.error = QStringLiteral("Die Antwort des Servers ist größer als %1 MB und wurde nicht angenommen")
                                 .arg(m_maxAnswerBytes / (1024 * 1024));
        else if (cancelled)
            response.error = QStringLiteral("Die Anfrage wurde abgebrochen");
        else
            response.error = reasonText(code) + QStringLiteral(" (") + detail + QLatin1Char(')');
        // A failed request keeps no partial status, headers or body, so callers cannot act on half
        // an answer.
        response.status = 0;
        response.headers.clear();
        response.body.clear();
        return response;
    }
    // The status is read only after success; on failure it stays 0.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
    return response;
}

int HttpClient::run(void* handle)
{
    CURL* curl = static_cast<CURL*>(handle);
    // Made once and kept, so its connection cache serves later requests; a failed init falls back
    // to a plain blocking perform.
    if (!m_multi)
        m_multi = curl_multi_init();
    CURLM* multi = static_cast<CURLM*>(m_multi);
    if (!multi)
        return curl_easy_perform(curl);
    // The multi handle keeps the connection between requests as the easy handle alone would.
    if (curl_multi_add_handle(multi, curl) != CURLM_OK)
        return CURLE_FAILED_INIT;
    std::atomic<bool> giveUp{false};
    auto transfer = [&]() -> CURLcode {
        for (;;) {
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK)
                return CURLE_FAILED_INIT;
            int left = 0;
            // Only the DONE message of this handle ends the loop; any other message is read and
            // dropped.
            while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
                if (m->msg == CURLMSG_DONE && m->easy_handle == curl)
                    return m->data.result;
            }
            // The flag is read after each round, and curl_multi_poll waits at most 1000 ms.
            // curl_multi_wakeup from the calling thread cuts that wait short.
            if (giveUp)
                return CURLE_ABORTED_BY_CALLBACK;
            // libcurl shortens the wait to its own next time-out; a give-up wakes it.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    };
    CURLcode result = CURLE_OK;
    // Looked up once per request, so a hook set or removed while a request is under way applies
    // only from the next request.
    const std::function<bool()> hook = hookOfThisThread();
    if (!hook) {
        result = transfer();
    } else {
        // The transfer runs beside this thread, which calls the hook every few milliseconds: even
        // the set-up of a TLS connection (tens of milliseconds of work) does not hold it up.
        std::mutex mutex;
        std::condition_variable cv;
        bool finished = false;
        // The worker touches only libcurl and the locals captured here. giveUp is atomic because
        // it is written on the calling thread and read on the worker.
        std::thread worker([&] {
            const CURLcode r = transfer();
            std::lock_guard<std::mutex> lock(mutex);
            result = r;
            finished = true;
            cv.notify_all();
        });
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                // The calling thread wakes at least every 10 ms to call the hook, and at once when
                // the worker finishes.
                if (cv.wait_for(lock, std::chrono::milliseconds(10), [&] { return finished; }))
                    break;
            }
            // A false return, or a closeConnection() made inside the hook, gives the request up;
            // giveUp is set once, so the wakeup is sent only once.
            if (!giveUp && (!hook() || m_closeWhenDone)) {
                giveUp = true;
                curl_multi_wakeup(multi);
            }
        }
        // The join comes before curl_multi_remove_handle, because the worker uses the multi handle
        // until it returns.
        worker.join();
    }
    curl_multi_remove_handle(multi, curl);
    return result;
}

void HttpClient::setWaitHook(std::function<bool()> hook)
{
    WaitHook& h = waitHook();
    std::lock_guard<std::mutex> lock(h.mutex);
    h.hook = std::move(hook);
    // Only requests of the thread that called this last invoke the hook; a call from another
    // thread moves the hook there.
    h.thread = std::this_thread::get_id();
}

QString HttpClient::reasonText(int curlCode)
{
    return CurlReason::sentence(curlCode);
}

QString HttpClient::httpsUrl(const QString& hostSetting, const QString& path)
{
    const auto [host, port] = InstallSettings::splitHost(hostSetting);
    const QString hostPart = host.contains(':') ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    QString url = QStringLiteral("https://") + hostPart;
    if (port != 443)
        url += QLatin1Char(':') + QString::number(port);
    if (!path.startsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    return url + path;
}
