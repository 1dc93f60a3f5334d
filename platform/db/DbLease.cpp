#include "DbLease.h"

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

bool DbLease::acquire(const void* owner, std::chrono::milliseconds timeout)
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
    if (!m_freed.wait_for(lock, timeout, [this] { return m_depth == 0 || m_parked; }))
        return false;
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
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_depth == 0 || m_holder != owner || !m_parked)
        return false;
    m_parked = false;
    m_revoke = nullptr;
    return true;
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
