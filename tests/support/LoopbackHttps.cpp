/*
 * Makes a throwaway CA with the openssl tool and serves in-memory bodies over HTTPS on a loopback
 * port from a background thread. LoopbackHttps needs a valid TestCa for its certificate and key
 * files. One GET handler copies the entry for a path under the mutex, counts the request and
 * streams the body as its Mode says. The destructor sets a flag that Drip bodies watch, stops the
 * server and joins the thread.
 */
#include "LoopbackHttps.h"

#include <QFile>
#include <QProcess>
#include <chrono>
#include <httplib.h>

namespace {
bool runOpenssl(const QString& dir, const QStringList& args)
{
    // Returns true only when the tool exits normally with code 0 within 30 seconds; a missing
    // openssl binary also gives false, because the wait fails.
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("openssl"), args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
}

TestCa::TestCa()
{
    if (!m_dir.isValid())
        return;
    const QString d = m_dir.path();
    QFile ext(m_dir.filePath(QStringLiteral("ext.cnf")));
    if (!ext.open(QIODevice::WriteOnly))
        return;
    ext.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n");
    ext.close();
    const QStringList ec = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // Three runs: a self-signed P-256 CA valid for two days, a server key with a signing request,
    // and the server certificate signed by the CA with ext.cnf applied. The && chain stops at the
    // first failure and leaves m_ok false. -nodes writes the keys without a passphrase, so the
    // server can load them.
    m_ok = runOpenssl(d, QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
                             QStringList{QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"), QStringLiteral("ca.pem"),
                                         QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=Moravel Test CA"),
                                         QStringLiteral("-addext"), QStringLiteral("basicConstraints=critical,CA:TRUE"),
                                         QStringLiteral("-addext"), QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")})
        && runOpenssl(d, QStringList{QStringLiteral("req")} + ec +
                             QStringList{QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"), QStringLiteral("server.csr"),
                                         QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")})
        && runOpenssl(d, {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                          QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                          QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.pem"),
                          QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), QStringLiteral("ext.cnf")});
}

LoopbackHttps::LoopbackHttps(const TestCa& ca)
{
    // Every early return leaves m_port at 0, which isRunning() reports as false.
    if (!ca.isValid())
        return;
    m_server = std::make_unique<httplib::SSLServer>(QFile::encodeName(ca.certFile()).constData(), QFile::encodeName(ca.keyFile()).constData());
    if (!m_server->is_valid())
        return;
    m_server->Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
        Entry e;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // The count comes before the lookup, so requests for missing paths are counted too.
            ++m_counts[req.path];
            const auto it = m_files.find(req.path);
            if (it == m_files.end()) {
                res.status = 404;
                res.set_content("not here", "text/plain");
                return;
            }
            // The entry is copied and the lock is released before streaming, so put() or remove()
            // during a slow transfer leave a body already being sent alone.
            e = it->second;
        }
        // Shared ownership keeps the body alive for the providers, which httplib calls after this
        // handler has returned.
        auto body = std::make_shared<std::string>(std::move(e.body));
        switch (e.mode) {
        case Mode::Normal:
            if (body->empty()) { // a provider of length 0 is never told that it is done
                res.set_content(std::string(), "application/octet-stream");
                break;
            }
            res.set_content_provider(body->size(), "application/octet-stream",
                [body](size_t offset, size_t length, httplib::DataSink& sink) {
                    // Writes at most 1 MiB per call, and httplib calls again at the advanced
                    // offset until the announced size is sent. A 3 MiB body goes out in three
                    // writes.
                    sink.write(body->data() + offset, std::min<size_t>(length, 1 << 20));
                    return true;
                });
            break;
        case Mode::ShortBody:
            // Announces the whole length, sends half, then breaks the connection.
            res.set_content_provider(body->size(), "application/octet-stream",
                [body](size_t offset, size_t, httplib::DataSink& sink) {
                    // With a 10-byte body, the first call writes 5 bytes. The next call sees
                    // offset 5 and returns false, which drops the connection short of the 10
                    // announced bytes.
                    if (offset >= body->size() / 2)
                        return false;
                    sink.write(body->data() + offset, body->size() / 2 - offset);
                    return true;
                });
            break;
        case Mode::NoLength:
            res.set_chunked_content_provider("application/octet-stream", [body](size_t offset, httplib::DataSink& sink) {
                // Chunks are at most 4000 bytes: a 10000-byte body goes out as 4000, 4000 and
                // 2000, then done() ends the stream.
                if (offset < body->size())
                    sink.write(body->data() + offset, std::min<size_t>(body->size() - offset, 4000));
                else
                    sink.done();
                return true;
            });
            break;
        case Mode::Drip:
            res.set_content_provider(body->size(), "application/octet-stream",
                [this, body](size_t offset, size_t, httplib::DataSink& sink) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(kDripMs));
                    // Sends one byte per call after the sleep. m_ending, set by the destructor,
                    // makes the next call fail, so a long drip does not hold up stop().
                    return !m_ending && sink.write(body->data() + offset, 1);
                });
            break;
        case Mode::Endless:
            res.set_chunked_content_provider("application/octet-stream", [this, body](size_t offset, httplib::DataSink& sink) {
                // The empty check also keeps the modulo below from dividing by zero.
                if (body->empty() || offset >= kEndlessBytes) {
                    sink.done();
                    return true;
                }
                // Wraps around the body. With 100 bytes, offset 250 gives at = 50 and n = 50, so
                // each chunk ends at the body's end and the next one starts again at its
                // beginning.
                const size_t at = offset % body->size();
                const size_t n = std::min<size_t>(body->size() - at, 64000);
                if (!sink.write(body->data() + at, n))
                    return false; // the client let go
                // Counted only after a successful write.
                m_endlessSent += n;
                return true;
            });
            break;
        }
    });
    // Binding to any port lets the system pick a free one; a result of 0 or below means the bind
    // failed.
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
        m_port = 0;
        return;
    }
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Spins until the thread accepts connections, so a test may connect as soon as the constructor
    // returns.
    while (!m_server->is_running())
        std::this_thread::yield();
}

LoopbackHttps::~LoopbackHttps()
{
    // Set before stop(), so Drip providers that are still writing give up at their next byte.
    m_ending = true;
    if (m_server)
        m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

QString LoopbackHttps::url(const QString& path) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(m_port).arg(path);
}

void LoopbackHttps::put(const std::string& path, std::string body, Mode mode)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Replaces any earlier entry for the path; the new body and mode apply from the next request.
    m_files[path] = Entry{std::move(body), mode};
}

void LoopbackHttps::remove(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_files.erase(path);
}

int LoopbackHttps::requests(const std::string& path) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_counts.find(path);
    return it == m_counts.end() ? 0 : it->second;
}
