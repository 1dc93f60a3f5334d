/*
 * Finds the source and build folders from MORAVEL_SOURCE_DIR and MORAVEL_BINARY_DIR, and uses
 * compiled-in defaults when a variable is unset or empty; buildFile() gives an absolute path below
 * the build folder.
 */
#include "TestEnv.h"

#include <QByteArray>
#include <QFileInfo>

namespace TestEnv {

QString sourceDir()
{
    const QByteArray v = qgetenv("MORAVEL_SOURCE_DIR");
    return v.isEmpty() ? QStringLiteral(MORAVEL_SOURCE_DIR_DEFAULT) : QString::fromLocal8Bit(v);
}

QString binaryDir()
{
    const QByteArray v = qgetenv("MORAVEL_BINARY_DIR");
    return v.isEmpty() ? QStringLiteral(MORAVEL_BINARY_DIR_DEFAULT) : QString::fromLocal8Bit(v);
}

QString buildFile(const QString& relative)
{
    return QFileInfo(binaryDir() + '/' + relative).absoluteFilePath();
}

}
