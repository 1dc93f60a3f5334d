#include "DbLease.h"

#include <algorithm>

#include <QFileInfo>
#include <map>

std::shared_ptr<DbLease> DbLease::forFile(const QString& path)
{
    static std::mutex registryMutex;
    static std::map<QString, std::weak_ptr<DbLease>> registry;

    const QString key = QFileInfo(path).absoluteFilePath();
    std::lock_guard<std::mutex> lock(registryMutex);
    for (auto it = registry.begin(); it != registry.end();) {
        if (it->second.expired())
            it = registry.erase(it);
        else
            ++it;
    }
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
        if (m_parked) {
            m_parked = false;
            m_revoke = nullptr;
            m_depth = 1;
        } else {
            ++m_depth;
        }
        return true;
    }
    m_waiting.push_back(owner);
    auto free = [this, owner] { return (m_depth == 0 || m_parked) && m_waiting.front() == owner; };
    bool got = false;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = deadline - std::chrono::steady_clock::now();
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
    if (m_parked) {
        auto revoke = std::move(m_revoke);
        m_revoke = nullptr;
        m_parked = false;
        if (revoke)
            revoke();
    }
    m_holder = owner;
    m_depth = 1;
    return true;
}

void DbLease::park(const void* owner, std::function<void()> revoke)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_depth == 0 || m_holder != owner)
            return;
        m_parked = true;
        m_revoke = std::move(revoke);
    }
    m_freed.notify_all();
}

bool DbLease::resume(const void* owner)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_depth == 0 || m_holder != owner || !m_parked)
            return false;
        if (m_waiting.empty()) {
            m_parked = false;
            m_revoke = nullptr;
            return true;
        }
        auto revoke = std::move(m_revoke);
        m_revoke = nullptr;
        m_parked = false;
        m_depth = 0;
        m_holder = nullptr;
        if (revoke)
            revoke();
    }
    m_freed.notify_all();
    return false;
}

void DbLease::release(const void* owner)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_depth == 0 || m_holder != owner)
            return;
        if (m_parked) {
            m_parked = false;
            m_revoke = nullptr;
            m_depth = 0;
        } else if (--m_depth > 0) {
            return;
        }
        m_holder = nullptr;
    }
    m_freed.notify_all();
}

bool DbLease::isHeld() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_depth > 0 && !m_parked;
}

bool DbLease::isHeldBy(const void* owner) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_depth > 0 && !m_parked && m_holder == owner;
}

bool DbLease::isParkedBy(const void* owner) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_depth > 0 && m_parked && m_holder == owner;
}
