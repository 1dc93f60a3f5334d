#pragma once
// The process-wide lease on one database file. Both connections to the file (the UI connection and
// the synchronisation thread's clone) take it before they open the file and give it back when they
// close, so only one of them holds the file at a time; every wait for it is bounded.

#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class DbLease {
public:
    // The one lease of the file at this path (absolute path; shared by every connection to it).
    static std::shared_ptr<DbLease> forFile(const QString& path);

    // Waits at most `timeout`; true when `owner` holds the lease afterwards. Taking it again while
    // holding it succeeds at once (and needs one release). Waiters get it in the order they came,
    // so a connection that gives it back and takes it again at once cannot keep the other out.
    // `abandoned` (when given) is asked every 50 ms of the wait; true gives up at once (false):
    // a waiter told to end must not sit out the whole limit.
    bool acquire(const void* owner, std::chrono::milliseconds timeout, const std::function<bool()>& abandoned = {});
    // Gives one hold back; a call by someone who does not hold it changes nothing.
    void release(const void* owner);

    bool isHeld() const;
    bool isHeldBy(const void* owner) const;

    // SQLite handles of this process open on the file, held or not.
    void handleOpened();
    void handleClosed();
    int openHandles() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_freed;
    const void* m_holder = nullptr;
    int m_depth = 0;
    int m_handles = 0;
    std::deque<const void*> m_waiting; // in the order they came
};
