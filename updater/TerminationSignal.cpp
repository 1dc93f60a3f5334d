/*
 * Routes SIGTERM and SIGINT through a self-pipe: the handler writes one byte, a QSocketNotifier on
 * the read end wakes the event loop, and its slot drains the pipe and calls the callback. The pipe
 * and previous handlers are globals because a signal handler can reach no object.
 */
#include "TerminationSignal.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {
int g_pipe[2] = {-1, -1};
struct sigaction g_oldTerm, g_oldInt;

void onSignal(int)
{
    const char c = 1;
    // Only async-signal-safe calls here; the rest happens on the UI thread.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &c, 1);
}
}

TerminationSignal::TerminationSignal(std::function<void()> callback, QObject* parent)
    : QObject(parent), m_onSignal(std::move(callback))
{
    // If the pipe cannot be made, no handlers are installed and m_notifier stays null, so the
    // destructor does nothing.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char buf[16];
        // Drains every pending byte, so several signals before the loop wakes give one callback.
        while (::read(g_pipe[0], buf, sizeof buf) > 0) {
        }
        if (m_onSignal)
            m_onSignal();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, &g_oldTerm);
    ::sigaction(SIGINT, &sa, &g_oldInt);
}

TerminationSignal::~TerminationSignal()
{
    if (!m_notifier)
        return;
    ::sigaction(SIGTERM, &g_oldTerm, nullptr);
    ::sigaction(SIGINT, &g_oldInt, nullptr);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}
