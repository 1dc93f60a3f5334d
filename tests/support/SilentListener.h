#pragma once
// A TCP listener on a free loopback port that accepts every connection and never sends a byte:
// a server that hangs after the handshake. Counts the connections it took; closes them when
// destroyed.

#include <QString>
#include <atomic>
#include <thread>
#include <vector>

class SilentListener {
public:
    SilentListener();
    ~SilentListener();
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;

    int port() const { return m_port; }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    int accepted() const { return m_accepted.load(); }

private:
    int m_fd = -1;
    int m_wake[2] = {-1, -1};
    int m_port = 0;
    std::atomic<int> m_accepted{0};
    std::vector<int> m_clients;
    std::thread m_thread;
};
