#pragma once
// The reason behind a "failed" from a layer that catches its errors: a store that answers false
// or nothing, as the business operations do, leaves the reason here (every database error does
// so on its own), and the window, which watched the call, says it. Per thread: the window's
// stores and the synchronisation thread's steps each see their own.

#include <QString>
#include <cstdint>

namespace FailureNote {
// Keeps `reason` as the calling thread's latest.
void note(const QString& reason);
// How many reasons the calling thread has noted so far, and the latest of them.
std::uint64_t count();
QString latest();
}

// Made before a call: whether a reason was noted since, and the latest one.
class FailureWatch {
public:
    FailureWatch() : m_start(FailureNote::count()) {}
    bool failed() const { return FailureNote::count() != m_start; }
    // Empty when nothing was noted since the watch was made.
    QString reason() const { return failed() ? FailureNote::latest() : QString(); }

private:
    std::uint64_t m_start;
};
