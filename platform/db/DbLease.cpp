/*
 * Hands out one shared lease object per absolute file path and lets owners take it one at a time,
 * re-entrantly and in arrival order. forFile keeps weak pointers in a process-wide map, so a lease
 * lives only while some caller holds it. acquire queues the owner and waits on m_freed until
 * nobody holds the lease and the owner is at the front of the queue. release drops one level and
 * wakes every waiter. Open handles are counted under the same mutex but never decide who may take
 * the lease.
 */
#include "DbLease.h"

#include <algorithm>

#include <QFileInfo>
#include <map>

std::shared_ptr<DbLease> DbLease::forFile(const QString& path)
{
    static std::mutex registryMutex;
    static std::map<QString, std::weak_ptr<DbLease>> registry;

    // The key is absolute but not canonical: "a.db" and "./a.db" share a lease, while two
    // symlinked names for one file get two.
    const QString key = QFileInfo(path).absoluteFilePath();
    std::lock_guard<std::mutex> lock(registryMutex);
    // Entries whose lease nobody holds any more are swept on every call, so the map does not keep
    // a slot for every path ever asked for.
    for (auto it = registry.begin(); it != registry.end();) {
        if (it->second.expired())
            it = registry.erase(it);
        else
            ++it;
    }
    // For a new path operator[] creates an empty weak slot; lock() then yields null and a fresh
    // lease is stored in it.
    auto& slot = registry[key];
    auto lease = slot.lock();
    if (!lease) {
        lease = std::make_shared<DbLease>();
        slot = lease;
    }
    return lease;
}

bool DbLease::acquire(const void* owner, std::chrono::milliseconds timeout, const std::function<bool()>& abandoned)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_holder == owner && m_depth > 0) {
        ++m_depth;
        return true;
    }
    m_waiting.push_back(owner);
    // Waking out of turn keeps the waiter waiting: it needs both a free lease and first place in
    // the queue.
    auto free = [this, owner] { return m_depth == 0 && m_waiting.front() == owner; };
    bool got = false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = deadline - std::chrono::steady_clock::now();
        // With a callback, the wait is cut into slices of at most 50 ms so the callback can be
        // asked between them; a negative remainder makes wait_for test the predicate once and
        // return.
        const auto step = abandoned ? std::min<std::chrono::steady_clock::duration>(left, std::chrono::milliseconds(50)) : left;
        if (m_freed.wait_for(lock, step, free)) {
            got = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline || (abandoned && abandoned()))
            break;
    }
    for (auto it = m_waiting.begin(); it != m_waiting.end(); ++it) {
        if (*it == owner) {
            m_waiting.erase(it);
            break;
        }
    }
    if (!got) {
        m_freed.notify_all(); // the next in line may be free to go now
        return false;
    }
    m_holder = owner;
    m_depth = 1;
    return true;
}

void DbLease::release(const void* owner)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only the last release of a nested hold frees the lease: taken twice, the first release
        // takes the depth from 2 to 1 and returns.
        if (m_depth == 0 || m_holder != owner || --m_depth > 0)
            return;
        m_holder = nullptr;
    }
    m_freed.notify_all();
}

bool DbLease::isHeld() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_depth > 0;
}

bool DbLease::isHeldBy(const void* owner) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_depth > 0 && m_holder == owner;
}

void DbLease::handleOpened()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_handles;
}

void DbLease::handleClosed()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An unmatched close leaves the count at zero rather than making it negative.
    if (m_handles > 0)
        --m_handles;
}

int DbLease::openHandles() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_handles;
}
