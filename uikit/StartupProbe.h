#pragma once
// A measuring hook for the start-up benchmark, inert unless MORAVEL_STARTUP_PROBE names a file (or
// a FIFO): once the shown window has been painted for the first time and the event loop has
// turned after it, one line is written there and the window is closed as by its close button.
// Header-only, so the empty-window program the benchmark compares against uses the very same hook.

#include <QEvent>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace StartupProbe {

class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* window, QString path) : QObject(window), m_window(window), m_path(std::move(path))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            QTimer::singleShot(0, this, [this] { report(); });
        }
        return false;
    }

private:
    void report()
    {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const char* line = m_window && m_window->isVisible() ? "shown\n" : "hidden\n";
            [[maybe_unused]] const auto n = ::write(fd, line, std::strlen(line));
            ::close(fd);
        }
        if (m_window)
            m_window->close();
    }

    QPointer<QWidget> m_window;
    QString m_path;
    bool m_seen = false;
};

inline void armAfterShow(QWidget* window)
{
    const QString path = qEnvironmentVariable("MORAVEL_STARTUP_PROBE");
    if (!path.isEmpty() && window)
        new FirstPaint(window, path);
}

}
