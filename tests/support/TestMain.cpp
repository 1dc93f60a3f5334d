// The main routine of every test executable: one QApplication on the offscreen platform, so
// window tests, queued calls and timers work in each of them.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The source and build trees, for fixtures and for the programs the tests start.
    if (qEnvironmentVariableIsEmpty("MORAVEL_SOURCE_DIR"))
        qputenv("MORAVEL_SOURCE_DIR", MORAVEL_SOURCE_DIR_DEFAULT);
    if (qEnvironmentVariableIsEmpty("MORAVEL_BINARY_DIR"))
        qputenv("MORAVEL_BINARY_DIR", MORAVEL_BINARY_DIR_DEFAULT);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
