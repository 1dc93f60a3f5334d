#pragma once
// An HTTPS server on a free loopback port with a certificate of a test CA made for the run,
// serving files from memory. Paths can be told to misbehave the way broken servers do.

#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib { class SSLServer; }

// A CA and a server certificate for 127.0.0.1, made with the openssl tool.
class TestCa {
public:
    TestCa();
    bool isValid() const { return m_ok; }
    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
    QString certFile() const { return m_dir.filePath(QStringLiteral("server.pem")); }
    QString keyFile() const { return m_dir.filePath(QStringLiteral("server.key")); }
    QString folder() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_ok = false;
};

class LoopbackHttps {
public:
    // Endless: the body over and over without a length, as a broken host streams, until the
    // client lets go (at most kEndlessBytes, so a client that never stops still ends).
    // Drip: announces the whole length and sends one byte every kDripMs, so it is never silent
    // long enough to count as stalled, until the client lets go (or the server ends).
    enum class Mode { Normal, ShortBody, NoLength, Endless, Drip };
    static constexpr int kDripMs = 20;
    static constexpr std::size_t kEndlessBytes = std::size_t(512) << 20;

    explicit LoopbackHttps(const TestCa& ca);
    ~LoopbackHttps();
    bool isRunning() const { return m_port > 0; }
    int port() const { return m_port; }
    QString url(const QString& path) const; // path starts with '/'

    void put(const std::string& path, std::string body, Mode mode = Mode::Normal);
    void remove(const std::string& path);
    int requests(const std::string& path) const;
    // Bytes of bodies handed to the connection in Endless mode so far.
    std::size_t endlessBytesSent() const { return m_endlessSent; }

private:
    struct Entry { std::string body; Mode mode; };
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::map<std::string, Entry> m_files;
    std::map<std::string, int> m_counts;
    std::atomic<std::size_t> m_endlessSent{0};
    std::atomic<bool> m_ending{false};
};
