#include "LoopbackFtp.h"

#include "TestTls.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int StartTimeoutMs = 10000;
// One fixed system user for the vsftpd tests, created once and reused. Its home is the server's
// temporary root and its password is new for every server and locked again afterwards; a lock
// lets one test program at a time use it.
const char* const TlsUser = "moravel-ftp-test";
const char* const TlsLock = "/run/moravel-ftp-test.lock";
constexpr int TlsLockTimeoutMs = 60000;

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

QString randomPassword()
{
    QString p;
    for (int i = 0; i < 20; ++i)
        p += QChar::fromLatin1("abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789"[QRandomGenerator::global()->bounded(56)]);
    return p;
}

bool run(const QString& program, const QStringList& args, const QByteArray& input = QByteArray())
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(5000))
        return false;
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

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

LoopbackFtp::~LoopbackFtp()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    if (m_lockFd >= 0) {
        if (!m_user.isEmpty())
            run(QStringLiteral("usermod"), {QStringLiteral("--lock"), m_user});
        ::close(m_lockFd);
    }
}

QString LoopbackFtp::url(const QString& path) const
{
    return QStringLiteral("ftp://127.0.0.1:%1/%2").arg(m_port).arg(path);
}

bool LoopbackFtp::put(const QString& path, const QByteArray& data)
{
    const QString file = QDir(m_root).filePath(path);
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        return false;
    f.close();
    // Readable by the server's session, which runs as the test user.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    for (QString d = folder; d.startsWith(m_root) && d.size() > m_root.size(); d = QFileInfo(d).absolutePath())
        QFile::setPermissions(d, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    return true;
}

void LoopbackFtp::remove(const QString& path)
{
    QFile::remove(QDir(m_root).filePath(path));
}

bool LoopbackFtp::waitUntilListening(QString* why)
{
    QDeadlineTimer deadline(StartTimeoutMs);
    while (!deadline.hasExpired()) {
        if (m_process.state() == QProcess::NotRunning) {
            *why = QStringLiteral("the FTP server ended at start: ") + QString::fromLocal8Bit(m_process.readAllStandardError());
            return false;
        }
        if (accepts(m_port))
            return true;
        QThread::msleep(20);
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
    s->m_process.start(python, {QStringLiteral("-c"), QString::fromLatin1(PlainServerScript), QString::number(s->m_port),
                                s->m_user, s->m_password, s->m_root});
    if (!s->waitUntilListening(why))
        return nullptr;
    return s;
}

std::unique_ptr<LoopbackFtp> LoopbackFtp::startTls(QString* why)
{
    const QString vsftpd = QStringLiteral("/usr/sbin/vsftpd");
    if (!QFileInfo(vsftpd).isExecutable()) {
        *why = QStringLiteral("vsftpd is not installed (scripts/install-deps)");
        return nullptr;
    }
    if (::geteuid() != 0) {
        *why = QStringLiteral("vsftpd logs in system users only; creating the test user needs root");
        return nullptr;
    }
    std::unique_ptr<LoopbackFtp> s(new LoopbackFtp);
    s->m_lockFd = ::open(TlsLock, O_CREAT | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    QDeadlineTimer lockDeadline(TlsLockTimeoutMs);
    while (s->m_lockFd >= 0 && ::flock(s->m_lockFd, LOCK_EX | LOCK_NB) != 0 && !lockDeadline.hasExpired())
        QThread::msleep(50);
    if (s->m_lockFd < 0 || lockDeadline.hasExpired()) {
        *why = QStringLiteral("the FTP test user stayed in use by another test program");
        return nullptr;
    }
    if (!::getpwnam(TlsUser)
        && !run(QStringLiteral("useradd"), {QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                                            QStringLiteral("--shell"), QStringLiteral("/bin/sh"), QString::fromLatin1(TlsUser)})
        && !::getpwnam(TlsUser)) {
        *why = QStringLiteral("the test user could not be created");
        return nullptr;
    }
    s->m_user = QString::fromLatin1(TlsUser);
    s->m_password = randomPassword();
    // The server's session runs as the test user and must reach its home, so the home lies in
    // a fresh folder of its own outside the test's private temporary folders.
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    s->m_home = std::make_unique<QTemporaryDir>(QStringLiteral("/var/tmp/moravel-ftp-XXXXXX"));
    s->m_root = s->m_home->path();
    if (!s->m_home->isValid() || !QFile::setPermissions(s->m_root, open)
        || !run(QStringLiteral("usermod"), {QStringLiteral("--home"), s->m_root, s->m_user})
        || !run(QStringLiteral("chpasswd"), {}, (s->m_user + ':' + s->m_password + '\n').toLatin1())) {
        *why = QStringLiteral("the test user's home or password could not be set");
        return nullptr;
    }
    // vsftpd wants an empty folder that the session cannot write for its unprivileged steps.
    const QString emptyFolder = s->m_config.filePath(QStringLiteral("empty"));
    QDir().mkpath(emptyFolder);
    QFile::setPermissions(emptyFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    const TestTls::Files& tls = TestTls::shared();
    s->m_port = freeLoopbackPort();
    const QString config = s->m_config.filePath(QStringLiteral("vsftpd.conf"));
    QFile f(config);
    if (!f.open(QIODevice::WriteOnly)) {
        *why = QStringLiteral("the vsftpd configuration could not be written");
        return nullptr;
    }
    f.write(QStringLiteral("listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=%1\nbackground=NO\n"
                           "anonymous_enable=NO\nlocal_enable=YES\nwrite_enable=YES\npam_service_name=vsftpd\n"
                           "ssl_enable=YES\nrsa_cert_file=%2\nrsa_private_key_file=%3\n"
                           "force_local_logins_ssl=YES\nforce_local_data_ssl=YES\nrequire_ssl_reuse=NO\n"
                           "seccomp_sandbox=NO\nsecure_chroot_dir=%4\nxferlog_enable=NO\n")
                .arg(s->m_port).arg(tls.certFile, tls.keyFile, emptyFolder).toLocal8Bit());
    f.close();
    s->m_process.start(vsftpd, {config});
    if (!s->waitUntilListening(why))
        return nullptr;
    return s;
}
