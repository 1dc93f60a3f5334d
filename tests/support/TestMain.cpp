// The main routine of every test executable: one QApplication on the offscreen platform, so
// window tests, queued calls and timers work in each of them.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The source and build trees, for fixtures and for the programs the tests start.
    if (qEnvironmentVariableIsEmpty("MORAVEL_SOURCE_DIR"))
        qputenv("MORAVEL_SOURCE_DIR", MORAVEL_SOURCE_DIR_DEFAULT);
    if (qEnvironmentVariableIsEmpty("MORAVEL_BINARY_DIR"))
        qputenv("MORAVEL_BINARY_DIR", MORAVEL_BINARY_DIR_DEFAULT);
    // Without XDG_RUNTIME_DIR Qt makes a runtime folder of its own in the system temp folder
    // (runtime-<user>) and leaves it there, also when the build lists a program's tests. Each test
    // process gets one inside its own temp folder instead (0700, as Qt wants it), removed when it
    // ends; the programs a test starts inherit it.
    std::unique_ptr<QTemporaryDir> runtime;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtime = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qt-runtime-XXXXXX"));
        if (runtime->isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime->path()));
    }
    // Likewise the user's data folder: what a test makes there without a folder of its own (the
    // key that protects passwords at rest, an update check's copy) stays inside its temp folder
    // instead of the home folder of whoever runs the tests.
    std::unique_ptr<QTemporaryDir> userData;
    if (qEnvironmentVariableIsEmpty("XDG_DATA_HOME")) {
        userData = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/user-data-XXXXXX"));
        if (userData->isValid())
            qputenv("XDG_DATA_HOME", QFile::encodeName(userData->path()));
    }
    int rc = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        rc = RUN_ALL_TESTS();
    }
    return rc;
}
