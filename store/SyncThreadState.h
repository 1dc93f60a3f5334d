#pragma once
// The state that the business module and a background thread (synchronisation or upload) share.
// The thread object itself lives in sync/ and frees itself when its body ends; this small object
// lives on with its last holder, so the business module may test and set the flags at any time.

#include <atomic>

class SyncThreadState {
public:
    // An immediate synchronisation was asked for: makes a running check thread report work.
    std::atomic<bool> bStarteSyncSofort{false};
    // The UI connection holds the local file (set by the UI side, read by the thread).
    std::atomic<bool> bSQLiteGesperrt{false};
    // The thread's clone holds the local file (set by the thread, read by the UI side).
    std::atomic<bool> bSQLiteInVerwendung{false};

    // Asks the thread to end at its next test of the flag; nobody waits for it.
    void Terminate() { m_terminate.store(true); }
    bool Terminated() const { return m_terminate.load(); }

private:
    std::atomic<bool> m_terminate{false};
};
