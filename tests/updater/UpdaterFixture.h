#pragma once
// Shared set-up of the updater tests: a test CA, an HTTPS server on loopback, a key pair that
// signs what the server offers, and installation settings that trust both.

#include "support/LoopbackHttps.h"
#include "support/SigningKeys.h"

#include "platform/core/InstallSettings.h"
#include "platform/os/Folders.h"
#include "updater/TLiveUpdate.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sodium.h>
#include <string>
#include <utility>
#include <vector>

inline bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Runs `program` in `dir` to its end; true when it ended normally with exit code 0.
inline bool runToEnd(const QString& program, const QStringList& args, const QString& dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(program, args);
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// An SZDD file of `content` made by MS-DOS COMPRESS's Debian counterpart in `dir`; answers the
// compressed name, empty when that failed.
inline QString msCompress(const QString& dir, const QString& name, const QByteArray& content)
{
    if (!writeFile(dir + '/' + name, content) || !runToEnd(QStringLiteral("mscompress"), {name}, dir))
        return QString();
    QFile::remove(dir + '/' + name);
    QString packed = name;
    packed[packed.size() - 1] = '_';
    return QFileInfo::exists(dir + '/' + packed) ? packed : name + '_';
}

class UpdaterTest : public ::testing::Test {
protected:
    static TestCa* ca;
    static TestKeys* keys;
    static void SetUpTestSuite()
    {
        ca = new TestCa;
        keys = new TestKeys;
    }
    static void TearDownTestSuite()
    {
        delete ca;
        delete keys;
        ca = nullptr;
        keys = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(ca->isValid());
        server = std::make_unique<LoopbackHttps>(*ca);
        ASSERT_TRUE(server->isRunning());
        IniFile ini;
        ini.setValue(QStringLiteral("TLS"), QStringLiteral("CAFile"), ca->caFile());
        ini.setValue(QStringLiteral("Update"), QStringLiteral("PublicKey"), keys->publicHex());
        InstallSettings::setForTesting(ini);
        // Keep the engine's private temp folders and its log inside the test's own folder.
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        m_hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
        m_dataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("data"))));
    }
    void TearDown() override
    {
        server.reset();
        qunsetenv("TMPDIR");
        if (m_hadDataHome)
            qputenv("XDG_DATA_HOME", m_dataHome);
        else
            qunsetenv("XDG_DATA_HOME");
        Folders::setProgramFolderForTesting(QString());
    }
    // Offers `body` at `path` with a valid signature beside it.
    void offer(const std::string& path, const std::string& body, LoopbackHttps::Mode mode = LoopbackHttps::Mode::Normal)
    {
        server->put(path, body, mode);
        server->put(path + ".sig", keys->sign(body));
    }
    // Entries of the test's temp folder that the engine left (private folders with content).
    QStringList leftovers() const
    {
        QStringList out;
        QDir d(tmp.path());
        for (const QString& sub : d.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString& f : QDir(d.filePath(sub)).entryList(QDir::Files | QDir::Hidden))
                out << sub + '/' + f;
        return out;
    }

    QTemporaryDir tmp;
    std::unique_ptr<LoopbackHttps> server;

private:
    bool m_hadDataHome = false;
    QByteArray m_dataHome;
};

// The stand-in of a time-out of 0 for one test.
struct DefaultTimeout {
    explicit DefaultTimeout(int ms) { TLiveUpdate::setDefaultTimeoutForTesting(ms); }
    ~DefaultTimeout() { TLiveUpdate::setDefaultTimeoutForTesting(0); }
};
