/*
 * Opens a loopback listening socket on a port the system picks, and runs a thread that accepts
 * connections, keeps them open unread and counts them. A pipe wakes the thread, so the destructor
 * can stop it, join it and only then close the sockets it collected.
 */
#include "SilentListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

SilentListener::SilentListener()
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The zeroed address leaves the port at 0, so bind picks a free one and getsockname reads it
    // back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_fd, 16) != 0
        || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 || ::pipe2(m_wake, O_CLOEXEC) != 0)
        throw std::runtime_error("silent listener could not start");
    m_port = ntohs(a.sin_port);
    // Accepting (rather than leaving connections in the backlog) makes the count exact.
    m_thread = std::thread([this] {
        for (;;) {
            pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            // Waits with no timeout; a failed poll is retried.
            if (::poll(fds, 2, -1) < 0)
                continue;
            if (fds[1].revents)
                return;
            const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c >= 0) {
                m_clients.push_back(c);
                ++m_accepted;
            }
        }
    });
}

SilentListener::~SilentListener()
{
    const char x = 0;
    if (::write(m_wake[1], &x, 1) < 0) {
    }
    // Joined before the sockets are closed, because the thread appends to m_clients.
    m_thread.join();
    for (int c : m_clients)
        ::close(c);
    ::close(m_fd);
    ::close(m_wake[0]);
    ::close(m_wake[1]);
}
