#pragma once
// FTP servers from Debian's packages on a free loopback port, started and stopped by the test:
// plain FTP with pyftpdlib, and FTP over TLS (explicit, AUTH TLS) with vsftpd, whose certificate
// comes from the shared test CA. vsftpd logs in local system users only, so its fixture needs
// root to create the test user; without root it is not started and says why.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class LoopbackFtp {
public:
    ~LoopbackFtp();
    LoopbackFtp(const LoopbackFtp&) = delete;
    LoopbackFtp& operator=(const LoopbackFtp&) = delete;

    // nullptr when the server could not be started; `why` says what was missing.
    static std::unique_ptr<LoopbackFtp> startPlain(QString* why);
    static std::unique_ptr<LoopbackFtp> startTls(QString* why);

    int port() const { return m_port; }
    const QString& user() const { return m_user; }
    const QString& password() const { return m_password; }
    // ftp://127.0.0.1:port/ + path (path without a leading '/').
    QString url(const QString& path) const;
    // Places a file below the login's root folder, readable by the server's session.
    bool put(const QString& path, const QByteArray& data);
    void remove(const QString& path);

private:
    LoopbackFtp() = default;
    bool waitUntilListening(QString* why);

    QTemporaryDir m_config;
    std::unique_ptr<QTemporaryDir> m_home; // the system test user's home, reachable by it
    QProcess m_process;
    QString m_root;
    QString m_user;
    QString m_password;
    int m_port = 0;
    int m_lockFd = -1; // held while the system test user is ours
};
