/*
 * Runs a loopback HTTPS server that serves signed files from memory. The constructor writes a
 * subjectAltName extension file, then runs openssl three times: a CA, a server key with its
 * request, and the server certificate signed by that CA. It then starts libsodium, makes a signing
 * key pair and begins listening on its own thread; ok() stays false if any step fails. offer()
 * signs a body and stores it together with a ".sig" entry. The request handler reads that same
 * unguarded map, so every offer() must come before requests. settings() hands out the CA and
 * public key that trust all of this.
 */
#pragma once
// An HTTPS server on loopback for the updater benchmarks: a CA and a server certificate made
// with the openssl tool, a key pair that signs what is offered, and installation settings that
// trust both. Files are served from memory in blocks, with their signatures beside them.

#include "platform/core/InstallSettings.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <httplib.h>
#include <map>
#include <memory>
#include <sodium.h>
#include <string>
#include <thread>

namespace BenchSupport {

class SignedHttps {
public:
    SignedHttps()
    {
        const QString d = m_dir.path();
        QFile ext(d + "/ext.cnf");
        ext.open(QIODevice::WriteOnly);
        ext.write("subjectAltName=IP:127.0.0.1\n");
        ext.close();
        const QStringList ec = {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        if (!openssl(QStringList{"req", "-x509"} + ec + QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "1", "-subj", "/CN=Bench CA", "-addext", "basicConstraints=critical,CA:TRUE"})
            || !openssl(QStringList{"req"} + ec + QStringList{"-keyout", "s.key", "-out", "s.csr", "-subj", "/CN=127.0.0.1"})
            || !openssl({"x509", "-req", "-in", "s.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out", "s.pem", "-days", "1", "-extfile", "ext.cnf"})
            || sodium_init() < 0)
            return;
        crypto_sign_keypair(m_pk, m_sk);
        m_server = std::make_unique<httplib::SSLServer>((d + "/s.pem").toLocal8Bit().constData(), (d + "/s.key").toLocal8Bit().constData());
        // The pattern matches every path; only exact keys in m_files are served, anything else
        // gets 404.
        m_server->Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            const auto it = m_files.find(req.path);
            if (it == m_files.end()) {
                res.status = 404;
                return;
            }
            auto body = it->second;
            // The shared_ptr copy keeps the body alive even if offer() later replaces the entry.
            // httplib calls the provider again from the next offset, and each call writes at most
            // 1 MiB; a 3 MiB body therefore goes out in three writes.
            res.set_content_provider(body->size(), "application/octet-stream", [body](size_t off, size_t len, httplib::DataSink& sink) {
                sink.write(body->data() + off, std::min<size_t>(len, 1 << 20));
                return true;
            });
        });
        m_port = m_server->bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server->listen_after_bind(); });
        // Waits until the server thread is really listening, so url() is usable as soon as the
        // constructor returns.
        while (!m_server->is_running())
            std::this_thread::yield();
        m_ok = true;
    }
    ~SignedHttps()
    {
        // When set-up failed before the server was made, no thread exists and nothing is joined.
        if (m_server) {
            m_server->stop();
            m_thread.join();
        }
    }
    bool ok() const { return m_ok; }
    QString url(const std::string& path) const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port) + QString::fromStdString(path); }
    QString caFile() const { return m_dir.filePath("ca.pem"); }
    // Hex of the raw public key, two characters per byte.
    QString publicHex() const { return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(m_pk), sizeof m_pk).toHex()); }
    // Set before the server answers requests for `path`.
    void offer(const std::string& path, std::shared_ptr<const std::string> body)
    {
        crypto_sign_state st;
        crypto_sign_init(&st);
        // This is libsodium's multi-part signing, which signs a hash of the whole body in one
        // pass.
        crypto_sign_update(&st, reinterpret_cast<const unsigned char*>(body->data()), body->size());
        unsigned char sig[crypto_sign_BYTES];
        crypto_sign_final_create(&st, sig, nullptr, m_sk);
        m_files[path] = std::move(body);
        // A repeated path replaces both the body and its signature.
        m_files[path + ".sig"] = std::make_shared<const std::string>(reinterpret_cast<char*>(sig), sizeof sig);
    }
    IniFile settings() const
    {
        IniFile ini;
        ini.setValue("TLS", "CAFile", caFile());
        ini.setValue("Update", "PublicKey", publicHex());
        return ini;
    }

private:
    bool openssl(const QStringList& args)
    {
        QProcess p;
        p.setWorkingDirectory(m_dir.path());
        p.start(QStringLiteral("openssl"), args);
        // A 30 s timeout or a non-zero exit counts as failure and stops the constructor.
        return p.waitForFinished(30000) && p.exitCode() == 0;
    }
    QTemporaryDir m_dir;
    unsigned char m_pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char m_sk[crypto_sign_SECRETKEYBYTES];
    std::unique_ptr<httplib::SSLServer> m_server;
    std::thread m_thread;
    std::map<std::string, std::shared_ptr<const std::string>> m_files;
    int m_port = 0;
    bool m_ok = false;
};

}
