#include "CloseOnSignal.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcCloseOnSignal, "moravel.desktop.signal")

namespace {
// The pipe the handler writes into; -1 while no instance is installed.
volatile sig_atomic_t g_schreibEnde = -1;
int g_pipe[2] = {-1, -1};
}

CloseOnSignal::CloseOnSignal(QWidget* window, QObject* parent) : QObject(parent), m_window(window)
{
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcCloseOnSignal) << "signals are not turned into a close";
        return;
    }
    g_schreibEnde = g_pipe[1];
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { signalEingetroffen(); });
    struct sigaction sa {};
    sa.sa_handler = &CloseOnSignal::handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < Signale.size(); ++i)
        sigaction(Signale[i], &sa, &m_vorher[i]);
    m_aktiv = true;
}

CloseOnSignal::~CloseOnSignal()
{
    if (!m_aktiv)
        return;
    for (std::size_t i = 0; i < Signale.size(); ++i)
        sigaction(Signale[i], &m_vorher[i], nullptr);
    g_schreibEnde = -1;
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void CloseOnSignal::handler(int)
{
    const int saved = errno;
    const int fd = g_schreibEnde;
    if (fd >= 0) {
        const char byte = 1;
        // A full pipe already holds a close request; nothing is lost by dropping this one.
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

void CloseOnSignal::signalEingetroffen()
{
    char puffer[64];
    while (::read(g_pipe[0], puffer, sizeof puffer) > 0) {
    }
    if (m_window) {
        m_window->close(); // the closing sequence; the window frees itself and the loop ends
        return;
    }
    m_angefordert = true;
    QCoreApplication::exit(0); // also ends a message's own loop, before the program's runs
}

void CloseOnSignal::setWindow(QWidget* window)
{
    m_window = window;
    if (!m_angefordert || !window)
        return;
    // Closed from inside the event loop, as a signal that finds the window is handled there.
    QTimer::singleShot(0, window, [w = QPointer<QWidget>(window)] {
        if (w)
            w->close();
    });
}
