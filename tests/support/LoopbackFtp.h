#pragma once
// FTP servers from Debian's packages on a free loopback port, started and stopped by the test:
// plain FTP with pyftpdlib, and FTP over TLS (explicit, AUTH TLS) with vsftpd, whose certificate
// comes from the shared test CA.
//
// vsftpd runs as the user who runs the tests, in its one-process mode, and logs in only its own
// login "anonymous" with a password that is new for every server (its e-mail password list).
// So it needs no system account, no PAM service, no lock and no root, and nothing of it outlives
// the test program: the server dies with the program that started it.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class LoopbackFtp {
public:
    ~LoopbackFtp();
    LoopbackFtp(const LoopbackFtp&) = delete;
    LoopbackFtp& operator=(const LoopbackFtp&) = delete;

    // How a TLS server fails a store on purpose.
    enum class Fault {
        None,
        DiskFull,     // a file beyond the limit is refused as a full disk would refuse it
        DropMidFile,  // the session ends in the middle of a file beyond the limit
    };

    // nullptr when the server could not be started; `why` says what was missing.
    static std::unique_ptr<LoopbackFtp> startPlain(QString* why);
    static std::unique_ptr<LoopbackFtp> startTls(QString* why, Fault fault = Fault::None, qint64 limitBytes = 0);
    // One TLS server for the whole test program, started on first use; nullptr as above.
    static LoopbackFtp* sharedTls(QString* why);

    int port() const { return m_port; }
    const QString& user() const { return m_user; }
    const QString& password() const { return m_password; }
    // The folder the login starts in, on this machine.
    const QString& root() const { return m_root; }
    // ftp://127.0.0.1:port/ + path (path without a leading '/').
    QString url(const QString& path) const;
    // Places a file below the login's root folder.
    bool put(const QString& path, const QByteArray& data);
    // The contents of a file below the root folder; empty when it is not there.
    QByteArray read(const QString& path) const;
    bool exists(const QString& path) const;
    void remove(const QString& path);

private:
    LoopbackFtp() = default;
    bool waitUntilListening(QString* why);

    QTemporaryDir m_config;
    QProcess m_process;
    QString m_root;
    QString m_user;
    QString m_password;
    int m_port = 0;
};

// A test that needs a real server and cannot have one is skipped with the reason; under CI
// (CI=true) the skip fails the run instead, so a green CI means the test ran.
bool ftpTestsMustRun();
#define MORAVEL_SKIP_WITHOUT(server, why)                                                                    \
    do {                                                                                                      \
        if (!(server)) {                                                                                      \
            if (ftpTestsMustRun())                                                                            \
                FAIL() << "a real-server test cannot run under CI: " << (why).toStdString();                  \
            GTEST_SKIP() << (why).toStdString();                                                              \
        }                                                                                                     \
    } while (0)
