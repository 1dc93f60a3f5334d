#pragma once
// The screen of the offscreen platform is fixed when the program starts, so a test that must see
// the window on screens of several sizes runs itself again, once per size, in a child process with
// a platform configuration of that size. Inside the child, inside() names the size ("1366x768").

#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSize>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace ScreenRun {

inline QString inside() { return qEnvironmentVariable("MORAVEL_TEST_SCREEN"); }

// Runs the one test `filter` (Suite.Name) again at each size and expects each run to pass.
inline void runAt(const char* filter, std::initializer_list<QSize> sizes)
{
    QTemporaryDir dir;
    for (const QSize size : sizes) {
        const QString spec = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        const QString config = dir.filePath(spec + ".json");
        QFile f(config);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("{ \"synchronousWindowSystemEvents\": true, \"windowFrameMargins\": true, \"screens\": "
                               "[ { \"name\": \"S\", \"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2, "
                               "\"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1 } ] }")
                    .arg(size.width())
                    .arg(size.height())
                    .toUtf8());
        f.close();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
        env.insert("MORAVEL_TEST_SCREEN", spec);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + QString::fromLatin1(filter)});
        ASSERT_TRUE(child.waitForFinished(240000)) << spec.toStdString();
        const QString out = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << spec.toStdString() << "\n" << out.toStdString();
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
    }
}

} // namespace ScreenRun
