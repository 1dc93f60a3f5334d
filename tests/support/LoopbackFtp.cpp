/*
 * Runs a local FTP server on the loopback interface for tests, as a child process that dies with
 * the test program: a plain one under pyftpdlib or a TLS one under vsftpd with optional write
 * faults. Each start picks a free port, writes a random password, launches the server and polls
 * until it accepts connections or ends. Files are placed, read and removed straight in the
 * server's root folder on disk, beside the FTP traffic, so tests can seed and check what a client
 * transfers. One TLS server can be shared by all tests and is stopped when the application ends.
 */
#include "LoopbackFtp.h"

#include "TestTls.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <csignal>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int StartTimeoutMs = 10000;

// Binds port 0 so the kernel picks a free port, reads it back and closes the socket so the server
// can take it; 0 when any step fails.
int freeLoopbackPort()
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

// True once a TCP connect to the port succeeds; each call opens and drops one connection.
bool accepts(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0)
        return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(quint16(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// Twenty characters drawn from the 56-character set; bounded(56) matches the set's length, so
// every index is in range.
QString randomPassword()
{
    QString p;
    for (int i = 0; i < 20; ++i)
        p += QChar::fromLatin1("abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789"[QRandomGenerator::global()->bounded(56)]);
    return p;
}

// The server ends with the test program, even when the program is killed or crashes.
void dieWithParent(QProcess& p)
{
    p.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

// Arguments arrive as sys.argv[1..4] after "-c"; perm="elr" lets the user change folder, list and
// download only, and auth_failed_timeout 0 answers a failed login at once.
const char* const PlainServerScript = R"(
import sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
port, user, password, root = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elr")
FTPHandler.authorizer = authorizer
FTPHandler.auth_failed_timeout = 0
server = FTPServer(("127.0.0.1", port), FTPHandler)
server.serve_forever()
)";

}

// SIGTERM first, up to 3 s to exit, then SIGKILL with another 3 s wait.
LoopbackFtp::~LoopbackFtp()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
}

QString LoopbackFtp::url(const QString& path) const
{
    return QStringLiteral("ftp://127.0.0.1:%1/%2").arg(m_port).arg(path);
}

// Creates missing parent folders and truncates an existing file; true only when every byte was
// written.
bool LoopbackFtp::put(const QString& path, const QByteArray& data)
{
    const QString file = QDir(m_root).filePath(path);
    if (!QDir().mkpath(QFileInfo(file).absolutePath()))
        return false;
    QFile f(file);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// An empty array both for a missing file and for an empty one.
QByteArray LoopbackFtp::read(const QString& path) const
{
    QFile f(QDir(m_root).filePath(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool LoopbackFtp::exists(const QString& path) const
{
    return QFileInfo::exists(QDir(m_root).filePath(path));
}

// Folders go with all their contents; a missing path is left as it is.
void LoopbackFtp::remove(const QString& path)
{
    const QString p = QDir(m_root).filePath(path);
    if (QFileInfo(p).isDir())
        QDir(p).removeRecursively();
    else
        QFile::remove(p);
}

// Polls every 5 ms for up to StartTimeoutMs; `why` must be non-null and, when the process has
// ended, gets its captured error and standard output.
bool LoopbackFtp::waitUntilListening(QString* why)
{
    QDeadlineTimer deadline(StartTimeoutMs);
    while (!deadline.hasExpired()) {
        if (m_process.state() == QProcess::NotRunning) {
            *why = QStringLiteral("the FTP server ended at start: ") + QString::fromLocal8Bit(m_process.readAllStandardError())
                + QString::fromLocal8Bit(m_process.readAllStandardOutput());
            return false;
        }
        if (accepts(m_port))
            return true;
        QThread::msleep(5);
    }
    *why = QStringLiteral("the FTP server did not listen in time");
    return false;
}

std::unique_ptr<LoopbackFtp> LoopbackFtp::startPlain(QString* why)
{
    // Debian's interpreter: the packages installed with apt belong to it, not to the first
    // python3 on PATH.
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo(python).isExecutable()) {
        *why = QStringLiteral("/usr/bin/python3 is not installed");
        return nullptr;
    }
    std::unique_ptr<LoopbackFtp> s(new LoopbackFtp);
    s->m_root = s->m_config.filePath(QStringLiteral("root"));
    QDir().mkpath(s->m_root);
    s->m_user = QStringLiteral("tester");
    s->m_password = randomPassword();
    s->m_port = freeLoopbackPort();
    dieWithParent(s->m_process);
    // The script runs inline through "-c", so no script file is written.
    s->m_process.start(python, {QStringLiteral("-c"), QString::fromLatin1(PlainServerScript), QString::number(s->m_port),
                                s->m_user, s->m_password, s->m_root});
    if (!s->waitUntilListening(why))
        return nullptr;
    return s;
}

std::unique_ptr<LoopbackFtp> LoopbackFtp::startTls(QString* why, Fault fault, qint64 limitBytes)
{
    const QString vsftpd = QStringLiteral("/usr/sbin/vsftpd");
    if (!QFileInfo(vsftpd).isExecutable()) {
        *why = QStringLiteral("vsftpd is not installed (scripts/install-deps)");
        return nullptr;
    }
    // The effective user's name becomes vsftpd's ftp_username, since the server runs as that user
    // rather than as a dedicated account.
    const passwd* me = ::getpwuid(::geteuid());
    if (!me) {
        *why = QStringLiteral("the user running the tests has no name");
        return nullptr;
    }
    std::unique_ptr<LoopbackFtp> s(new LoopbackFtp);
    if (!s->m_config.isValid()) {
        *why = QStringLiteral("no temporary folder for the FTP server");
        return nullptr;
    }
    s->m_root = s->m_config.filePath(QStringLiteral("root"));
    const QString emptyFolder = s->m_config.filePath(QStringLiteral("empty"));
    QDir().mkpath(s->m_root);
    QDir().mkpath(emptyFolder);
    // vsftpd's own login; its password list holds the one password of this server.
    s->m_user = QStringLiteral("anonymous");
    // With secure_email_list_enable, vsftpd accepts an anonymous login only when its password is a
    // line in email_password_file, so this one line is the server's only valid password.
    s->m_password = randomPassword() + QStringLiteral("@moravel.test");
    const QString passwords = s->m_config.filePath(QStringLiteral("passwords"));
    QFile pw(passwords);
    if (!pw.open(QIODevice::WriteOnly) || pw.write((s->m_password + '\n').toLatin1()) <= 0) {
        *why = QStringLiteral("the FTP server's password list could not be written");
        return nullptr;
    }
    pw.close();
    const TestTls::Files& tls = TestTls::shared();
    s->m_port = freeLoopbackPort();
    const QString config = s->m_config.filePath(QStringLiteral("vsftpd.conf"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) {
        *why = QStringLiteral("the vsftpd configuration could not be written");
        return nullptr;
    }
    // The single-argument arg fills %1 with the port, then the multi-argument arg fills the lowest
    // remaining markers %2 to %7 in order; background=NO keeps vsftpd in the foreground so
    // QProcess tracks and stops it.
    f.write(QStringLiteral("listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=%1\nbackground=NO\n"
                           "run_as_launching_user=YES\nftp_username=%2\nlocal_enable=NO\n"
                           "anonymous_enable=YES\nanon_root=%3\nsecure_email_list_enable=YES\nemail_password_file=%4\n"
                           "write_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
                           "anon_other_write_enable=YES\nanon_umask=077\n"
                           "ssl_enable=YES\nallow_anon_ssl=YES\nforce_anon_logins_ssl=YES\nforce_anon_data_ssl=YES\n"
                           "rsa_cert_file=%5\nrsa_private_key_file=%6\nrequire_ssl_reuse=NO\n"
                           // vsftpd's own default is a single cipher that OpenSSL 3 no longer offers.
                           "ssl_ciphers=HIGH\n"
                           "seccomp_sandbox=NO\nsecure_chroot_dir=%7\nxferlog_enable=NO\nmax_clients=50\n")
                .arg(s->m_port)
                .arg(QString::fromLocal8Bit(me->pw_name), s->m_root, passwords, tls.certFile, tls.keyFile, emptyFolder)
                .toLocal8Bit());
    f.close();
    // Runs in the child between fork and exec, so the limit and signal setting apply to vsftpd
    // only; soft and hard limits are both set to limitBytes.
    s->m_process.setChildProcessModifier([fault, limitBytes] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (fault == Fault::None)
            return;
        // A file size limit makes the server's write fail beyond it: with the signal ignored the
        // write reports an error as a full disk does, with it the session dies mid-file.
        rlimit limit{rlim_t(limitBytes), rlim_t(limitBytes)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, fault == Fault::DiskFull ? SIG_IGN : SIG_DFL);
    });
    s->m_process.start(vsftpd, {config});
    if (!s->waitUntilListening(why))
        return nullptr;
    return s;
}

LoopbackFtp* LoopbackFtp::sharedTls(QString* why)
{
    static QString reason;
    // A function-local static, so the server starts once however many tests ask; a failed start is
    // kept as null with its reason and never retried.
    static LoopbackFtp* server = [] {
        LoopbackFtp* made = startTls(&reason).release();
        // Stopped while the application still runs, so its folder goes with it.
        if (made)
            qAddPostRoutine([] { delete server; server = nullptr; });
        return made;
    }();
    // Later callers get the first start's reason too.
    if (!server)
        *why = reason;
    return server;
}

bool ftpTestsMustRun()
{
    // True only when CI is "true" in any letter case; an unset variable reads as empty and gives
    // false.
    return qgetenv("CI").compare("true", Qt::CaseInsensitive) == 0;
}
