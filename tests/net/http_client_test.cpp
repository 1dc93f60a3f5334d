/*
 * Tests HttpClient over HTTPS against an in-process cpp-httplib SSL server on a loopback port.
 * LoopbackServer registers routes that echo headers and bodies, answer 404, answer late or stream
 * without end, and it records the client port of each echo request, so connection reuse can be
 * counted. The fixture trusts the shared test CA before every test; servers built with
 * TestTls::untrusted() use a certificate outside it. Further tests cover the kinds of failure, the
 * German error texts, URL building, the cap on answer size and the per-thread wait hook.
 */
#include "platform/net/HttpClient.h"
#include "support/ClosedPort.h"
#include "support/SilentListener.h"
#include "support/TestTls.h"

#include <httplib.h>
#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <mutex>
#include <set>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <thread>

namespace {

// An HTTPS server on a free loopback port with the test CA's certificate.
class LoopbackServer {
public:
    explicit LoopbackServer(const TestTls::Files& tls)
        : m_server(tls.certFile.toLocal8Bit().constData(), tls.keyFile.toLocal8Bit().constData())
    {
        // Copies two request headers into the answer's headers, so a test sees exactly what the
        // client sent.
        m_server.Get("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            note(req.remote_port);
            res.set_header("svalue", req.get_header_value("svalue"));
            res.set_header("X-Key", req.get_header_value("Zugriffskey"));
            res.set_content("get", "text/plain");
        });
        // Returns the request body unchanged and copies the Authorization header into X-Auth.
        m_server.Post("/echo", [this](const httplib::Request& req, httplib::Response& res) {
            note(req.remote_port);
            res.set_header("X-Auth", req.get_header_value("Authorization"));
            res.set_content(req.body, "application/octet-stream");
        });
        m_server.Get("/status", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("{\"error\":\"not here\"}", "application/json");
        });
        m_server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            res.set_content("late", "text/plain");
        });
        // Streams without end, as a broken or hostile server may.
        m_server.Get("/endless", [](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
                // One 64 KiB block is sent again and again; the provider returns the result of
                // sink.write, so the stream ends only when a write fails, as happens once the
                // client has closed.
                static const std::string block(64 * 1024, 'x');
                return sink.write(block.data(), block.size());
            });
        });
        // Raised so the server keeps one connection open for all six requests of the reuse test
        // rather than closing it after a smaller count.
        m_server.set_keep_alive_max_count(1000);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackServer()
    {
        // stop must come before join: listen_after_bind returns only once the server is stopped,
        // so a join alone would block for ever.
        m_server.stop();
        m_thread.join();
    }
    QString url(const char* path) const { return HttpClient::httpsUrl(QStringLiteral("127.0.0.1:%1").arg(m_port), path); }
    size_t distinctConnections()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_connections.size();
    }

private:
    // Handlers run on the server's threads while the test reads the set, hence the lock in both
    // places.
    void note(int port)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connections.insert(port);
    }
    httplib::SSLServer m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    // A set, so many requests over one connection, coming from the same client port, count once.
    std::set<int> m_connections;
};

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override { TestTls::trustSharedCa(); }
};

}

TEST_F(HttpClientTest, GetSendsCustomHeadersAndReadsAnswerHeaders)
{
    LoopbackServer server(TestTls::shared());
    HttpClient client;
    // The values hold a bar, a space and braces and must come back unchanged.
    const HttpResponse r = client.get(server.url("/echo"), {{"Zugriffskey", "{KEY}"}, {"svalue", "a|b c"}});
    ASSERT_TRUE(r.ok()) << r.error.toStdString();
    EXPECT_EQ(r.status, 200);
    // Header lookups ignore case: the answer's headers are asked for as SVALUE and x-key.
    EXPECT_EQ(r.header("SVALUE"), "a|b c");
    EXPECT_EQ(r.header("x-key"), "{KEY}");
    EXPECT_FALSE(r.hasHeader("absent"));
    EXPECT_EQ(r.body, "get");
}

TEST_F(HttpClientTest, PostCarriesBodyAndBasicAuthAndReusesOneConnection)
{
    LoopbackServer server(TestTls::shared());
    HttpClient client;
    client.setBasicAuth("user", "pw");
    QByteArray big(100000, 'x');
    // Five posts of 100,000 bytes each and one get afterwards must all travel over a single
    // connection, which the server sees as one client port.
    for (int i = 0; i < 5; ++i) {
        const HttpResponse r = client.post(server.url("/echo"), big);
        ASSERT_TRUE(r.ok()) << r.status << " " << r.error.toStdString();
        EXPECT_EQ(r.body, big);
        // The server echoes Authorization, and it must be the Basic form of the credentials set
        // above.
        EXPECT_EQ(r.header("X-Auth"), "Basic dXNlcjpwdw==");
    }
    EXPECT_EQ(client.get(server.url("/echo")).status, 200);
    EXPECT_EQ(server.distinctConnections(), 1u);
}

TEST_F(HttpClientTest, ErrorStatusIsAnAnswerNotATransferFailure)
{
    LoopbackServer server(TestTls::shared());
    HttpClient client;
    const HttpResponse r = client.get(server.url("/status"));
    // A 404 is still a completed transfer: transferred() holds while ok() does not, and the error
    // body is kept.
    EXPECT_TRUE(r.transferred());
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "{\"error\":\"not here\"}");
}

TEST_F(HttpClientTest, UntrustedCertificateIsATlsFailure)
{
    LoopbackServer server(TestTls::untrusted());
    HttpClient client;
    const HttpResponse r = client.get(server.url("/echo"));
    EXPECT_EQ(r.failure, HttpResponse::Failure::Tls) << r.error.toStdString();
    EXPECT_FALSE(r.ok());
    EXPECT_TRUE(r.body.isEmpty());
}

TEST_F(HttpClientTest, TimeoutAndRefusedConnectionAreReported)
{
    LoopbackServer server(TestTls::shared());
    HttpClient client;
    // 300 ms is well below the route's 1500 ms sleep, so the request must end as Timeout.
    client.setTimeoutMs(300);
    EXPECT_EQ(client.get(server.url("/slow")).failure, HttpResponse::Failure::Timeout);

    // A port that was just free and is closed again refuses the connection.
    const int closedPort = closedLoopbackPort();
    HttpClient other;
    const HttpResponse r = other.get(HttpClient::httpsUrl(QStringLiteral("127.0.0.1:%1").arg(closedPort), "/x"));
    EXPECT_EQ(r.failure, HttpResponse::Failure::Connect) << r.error.toStdString();
}

TEST_F(HttpClientTest, RejectsPlainHttpAndHeaderInjection)
{
    HttpClient client;
    // A plain http URL, a CR LF inside a header value and a colon inside a header name all end as
    // InvalidRequest rather than as a failure to connect.
    EXPECT_EQ(client.get("http://127.0.0.1:1/").failure, HttpResponse::Failure::InvalidRequest);
    EXPECT_EQ(client.get("https://127.0.0.1:1/", {{"svalue", "a\r\nX-Evil: 1"}}).failure,
              HttpResponse::Failure::InvalidRequest);
    EXPECT_EQ(client.get("https://127.0.0.1:1/", {{"bad:name", "v"}}).failure, HttpResponse::Failure::InvalidRequest);
}

TEST(HttpClientUrl, HostSettingMayCarryAPort)
{
    // The default port 443 is dropped, any other port is kept, an IPv6 host keeps its brackets,
    // and a path without a leading slash gets one.
    EXPECT_EQ(HttpClient::httpsUrl("example.org", "/a/"), "https://example.org/a/");
    EXPECT_EQ(HttpClient::httpsUrl("example.org:443", "/a/"), "https://example.org/a/");
    EXPECT_EQ(HttpClient::httpsUrl("127.0.0.1:8443", "/a/"), "https://127.0.0.1:8443/a/");
    EXPECT_EQ(HttpClient::httpsUrl("[::1]:9000", "x"), "https://[::1]:9000/x");
}

TEST_F(HttpClientTest, AnAnswerAboveTheCapEndsTheRequestWithAClearError)
{
    LoopbackServer server(TestTls::shared());
    HttpClient client;
    // The default cap is 64 MiB. Lowered to 1 MiB here, the endless stream is cut off as TooLarge
    // and the part already received is discarded.
    EXPECT_EQ(client.maxAnswerBytes(), 64LL * 1024 * 1024);
    client.setMaxAnswerBytes(1024 * 1024);
    const HttpResponse r = client.get(server.url("/endless"));
    EXPECT_EQ(r.failure, HttpResponse::Failure::TooLarge);
    EXPECT_TRUE(r.body.isEmpty());
    EXPECT_TRUE(r.error.startsWith("Die Antwort des Servers ist größer als 1 MB")) << r.error.toStdString();
    // The client stays usable.
    EXPECT_TRUE(client.get(server.url("/echo")).ok());
}

TEST_F(HttpClientTest, CommonFailuresAreNamedInGermanWithCurlsDetailAfter)
{
    LoopbackServer untrusted(TestTls::untrusted());
    SilentListener silent;
    HttpClient client;
    // A 200 ms connect bound lets the silent listener's case end quickly as a timeout.
    client.setConnectTimeoutMs(200);
    struct Fall {
        QString url;
        const char* anfang;
    } faelle[] = {
        {untrusted.url("/echo"), "Das Zertifikat des Servers ist nicht vertrauenswürdig ("},
        {HttpClient::httpsUrl(silent.host(), "/x"), "Der Server hat nicht rechtzeitig geantwortet ("},
        {QStringLiteral("https://127.0.0.1:1/x"), "Die Verbindung wurde vom Server abgelehnt ("},
    };
    // Every text starts with its German sentence and an opening bracket, and ends with a closing
    // bracket around libcurl's detail.
    for (const Fall& f : faelle) {
        const HttpResponse r = client.get(f.url);
        EXPECT_FALSE(r.transferred());
        EXPECT_TRUE(r.error.startsWith(QString::fromUtf8(f.anfang))) << r.error.toStdString();
        EXPECT_TRUE(r.error.endsWith(QLatin1Char(')'))) << r.error.toStdString();
    }
    // reasonText gives the sentence alone, without any bracketed detail.
    EXPECT_EQ(HttpClient::reasonText(CURLE_COULDNT_RESOLVE_HOST), QStringLiteral("Der Servername wurde nicht gefunden"));
}

TEST_F(HttpClientTest, TheWaitHookRunsWhileTheSettingThreadWaitsAndMayAbandonTheRequest)
{
    SilentListener silent;
    const QString url = HttpClient::httpsUrl(silent.host(), "/x");
    int calls = 0;
    bool weiter = true;
    // The hook is set for all clients at once; the test checks when it runs, and its return value
    // decides whether the request goes on.
    HttpClient::setWaitHook([&] {
        ++calls;
        return weiter;
    });
    HttpClient client;
    client.setConnectTimeoutMs(300);
    // While the hook answers true, the request waits out its 300 ms connect bound as usual.
    EXPECT_EQ(client.get(url).failure, HttpResponse::Failure::Timeout);
    EXPECT_GT(calls, 0);

    weiter = false;
    // A hook answering false gives the request up as Cancelled, with a German sentence.
    const HttpResponse r = client.get(url);
    EXPECT_EQ(r.failure, HttpResponse::Failure::Cancelled);
    EXPECT_TRUE(r.error.startsWith("Die Anfrage wurde abgebrochen")) << r.error.toStdString();

    // Another thread's requests never call it.
    calls = 0;
    // A client on a different thread must time out on its own without calling the hook even once.
    std::thread([&] {
        HttpClient other;
        other.setConnectTimeoutMs(100);
        EXPECT_EQ(other.get(url).failure, HttpResponse::Failure::Timeout);
    }).join();
    EXPECT_EQ(calls, 0);
    // Clearing the hook keeps it out of later tests in the same process.
    HttpClient::setWaitHook(nullptr);
}
