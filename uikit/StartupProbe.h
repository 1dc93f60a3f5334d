#pragma once
// A measuring hook for the start-up benchmark, inert unless MORAVEL_STARTUP_PROBE names a file (or
// a FIFO): once the window is shown and the event loop has turned once, one line is written there
// and the window is closed as by its close button. Header-only, so the empty-window program the
// benchmark compares against uses the very same hook.

#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace StartupProbe {

inline void armAfterShow(QWidget* window)
{
    const QString path = qEnvironmentVariable("MORAVEL_STARTUP_PROBE");
    if (path.isEmpty() || !window)
        return;
    QTimer::singleShot(0, window, [w = QPointer<QWidget>(window), path] {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const char* line = w && w->isVisible() ? "shown\n" : "hidden\n";
            [[maybe_unused]] const auto n = ::write(fd, line, std::strlen(line));
            ::close(fd);
        }
        if (w)
            w->close();
    });
}

}
