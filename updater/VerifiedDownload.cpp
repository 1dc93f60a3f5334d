/*
 * Streams a download into a temporary file while a worker thread hashes the same bytes for the
 * signature check and, once expect is called, for the content check. write copies each block into
 * a bounded queue, reusing buffers the worker hands back, then writes the block to the file; the
 * worker hashes blocks outside the lock. verify, contentMatches, close, discard and the destructor
 * stop the worker first, and it drains the queue before it ends, so the hashes are complete before
 * they are used.
 */
#include "VerifiedDownload.h"

#include "FileHelpers.h"

#include <QFile>
#include <cerrno>
#include <system_error>
#include <unistd.h>

namespace {
// Blocks of up to libcurl's buffer size; a few are enough to keep the worker busy.
constexpr size_t MaxQueuedBlocks = 16;
}

VerifiedDownload::~VerifiedDownload()
{
    stopHashing();
    if (m_fd >= 0)
        ::close(m_fd);
}

bool VerifiedDownload::open(const QString& folder, const QString& prefix)
{
    m_fd = openUniqueTempFile(folder, prefix, &m_path);
    if (m_fd < 0)
        return false;
    try {
        m_hasher = std::thread([this] { hashBlocks(); });
    } catch (const std::system_error&) {
        discard(); // no thread to hash with: the download cannot be checked
        return false;
    }
    return true;
}

void VerifiedDownload::hashBlocks()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Wakes for a new block or for the stop; after the stop it still hashes every queued block
        // and returns only when the queue is empty.
        m_changed.wait(lock, [this] { return !m_queued.empty() || m_finished; });
        if (m_queued.empty())
            return;
        std::vector<char> block = std::move(m_queued.front());
        m_queued.pop_front();
        lock.unlock();
        m_check.update(block.data(), qsizetype(block.size()));
        if (m_content)
            m_content->update(block.data(), qsizetype(block.size()));
        lock.lock();
        // The buffer goes back for write to reuse, and the notify also wakes a write that is
        // waiting on a full queue.
        m_spare.push_back(std::move(block));
        m_changed.notify_all();
    }
}

void VerifiedDownload::stopHashing()
{
    // A second call, or one after a failed open, finds no joinable thread and returns at once.
    if (!m_hasher.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_changed.notify_all();
    m_hasher.join(); // the worker hashes what is queued before it ends
}

bool VerifiedDownload::verify(const QByteArray& signature, const QByteArray& publicKey)
{
    stopHashing();
    return m_check.verify(signature, publicKey);
}

void VerifiedDownload::expect(const UpdateSignature::ExpectedContent& content)
{
    std::lock_guard lock(m_mutex);
    m_content.emplace(content);
}

bool VerifiedDownload::contentMatches()
{
    stopHashing();
    return !m_content || m_content->matches();
}

bool VerifiedDownload::write(const char* data, qsizetype size)
{
    if (m_fd < 0)
        return false;
    // The check sees what was handed to the file; a short or failed write fails the download.
    if (size > 0) {
        std::unique_lock lock(m_mutex);
        // Blocks while MaxQueuedBlocks (16) blocks are queued, so memory stays bounded when
        // hashing falls behind the transfer.
        m_changed.wait(lock, [this] { return m_queued.size() < MaxQueuedBlocks; });
        std::vector<char> block;
        if (!m_spare.empty()) {
            block = std::move(m_spare.back());
            m_spare.pop_back();
        }
        block.assign(data, data + size);
        m_queued.push_back(std::move(block));
        lock.unlock();
        m_changed.notify_all();
    }
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_fd, data + done, size_t(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += qsizetype(n);
    }
    return true;
}

bool VerifiedDownload::close()
{
    stopHashing();
    if (m_fd < 0)
        return false;
    const int rc = ::close(m_fd);
    m_fd = -1;
    return rc == 0;
}

bool VerifiedDownload::discard()
{
    stopHashing();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    return m_path.isEmpty() || QFile::remove(m_path) || !QFile::exists(m_path);
}
