/*
 * Makes each certificate set once in its own temporary folder and hands out the file paths;
 * trustSharedCa copies the in-memory installation settings, changes one key and installs the copy.
 */
#include "TestTls.h"

#include "platform/core/InstallSettings.h"
#include "remote-service/Certificates.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

namespace TestTls {
namespace {

// Keeps the folder object next to the paths, so the folder and its files last as long as the paths
// are handed out.
struct Made {
    std::unique_ptr<QTemporaryDir> dir;
    Files files;
};

Made make(const char* name)
{
    Made m;
    m.dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/moravel-tls-XXXXXX"));
    const CertificateSet set = Certificates::makeCaAndServer(name);
    m.files.caFile = m.dir->filePath(QStringLiteral("ca.pem"));
    m.files.certFile = m.dir->filePath(QStringLiteral("server.pem"));
    m.files.keyFile = m.dir->filePath(QStringLiteral("server.key"));
    Certificates::writeFiles(set, m.files.caFile.toStdString(), m.files.certFile.toStdString(),
                             m.files.keyFile.toStdString());
    return m;
}

}

const Files& shared()
{
    // A function-local static, made on the first call; the folder is removed with it when the
    // program exits.
    static const Made made = make("Moravel Test CA");
    return made.files;
}

const Files& untrusted()
{
    static const Made made = make("Untrusted Test CA");
    return made.files;
}

void trustSharedCa()
{
    IniFile ini = *InstallSettings::snapshot();
    ini.setValue(QStringLiteral("TLS"), QStringLiteral("CAFile"), shared().caFile);
    InstallSettings::setForTesting(ini);
}

}
