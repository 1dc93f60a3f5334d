#pragma once
// The temporary file of one download or copy: its bytes are written once and fed to the
// signature check on the way, so the file is never read back for the check. The hashing runs on
// a worker of its own, so it overlaps the transfer instead of adding to it; a small bounded
// queue of blocks lies between the two. The file lies in
// the run's private folder (0700), which no one else can change, so the bytes checked are the
// bytes that are placed.

#include "platform/os/UpdateSignature.h"

#include <QString>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class VerifiedDownload {
public:
    VerifiedDownload() = default;
    ~VerifiedDownload();
    VerifiedDownload(const VerifiedDownload&) = delete;
    VerifiedDownload& operator=(const VerifiedDownload&) = delete;

    // Creates prefix + random + ".tmp" in `folder`, readable only by us.
    bool open(const QString& folder, const QString& prefix);
    const QString& path() const { return m_path; }

    // Writes the whole block and feeds it to the check; false on a write error.
    bool write(const char* data, qsizetype size);
    // Closes the file; false when the system reported a write error on the way.
    bool close();
    // Closes and deletes the file; false when it could not be deleted.
    bool discard();

    // True only when `signature` signs exactly the bytes written (once, after close()).
    bool verify(const QByteArray& signature, const QByteArray& publicKey);
    // Before the first write: the bytes must also be exactly this content (size and hash).
    void expect(const UpdateSignature::ExpectedContent& content);
    // After close(): true when no content was expected, or the bytes written are exactly it.
    bool contentMatches();

private:
    void hashBlocks();
    void stopHashing();

    int m_fd = -1;
    QString m_path;
    UpdateSignature::Check m_check;
    std::optional<UpdateSignature::ContentCheck> m_content;
    std::thread m_hasher;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<char>> m_queued;
    std::vector<std::vector<char>> m_spare;
    bool m_finished = false;
};
