#pragma once
// Small helpers every test executable may use.

#include <QString>
#include <QTemporaryDir>

namespace TestEnv {
// The source tree, for fixtures shipped as text (set by CTest; falls back to the compile-time path).
QString sourceDir();
// The build tree, for screenshots and other files a person may want to open after the run.
QString binaryDir();
// A file the build made (a program the test runs), by its path below the build tree.
QString buildFile(const QString& relative);
}

#include <ostream>

// Readable QString values in GoogleTest's failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
