#pragma once
// The types the synchronisation thread and the window share.

#include <functional>

// The thread's report to the window.
enum class TSyncStatus {
    SyncUpdatesVorhanden = 0,
    SyncUpdateFertig = 1,
    SyncRestart = 2,
    SyncEinstellungen = 3,
    SyncZeiten = 4,
    SyncPlanung = 5,
    SyncCryptoError = 6,
    SyncFortschritt = 7,
    SyncTeamAenderung = 8,
    // A step failed because the disk is full (value 1) and waits; the first step that goes through
    // afterwards reports value 0.
    SyncSpeicherVoll = 9,
};

// The kind of synchronisation thread; only the first two are used.
enum class TSyncThreadType { sttCheckUpdate = 0, sttSyncData = 1, sttNonStop = 2 };

class TDatenAusCloudThread;

// The status callback: sender, status, value (remaining rows for SyncFortschritt). It always runs
// on the UI thread while the reporting thread waits. The sender may already be told to
// terminate; the callback must not keep the pointer.
using TNotifyUpdateThread = std::function<void(TDatenAusCloudThread* Sender, TSyncStatus Status, int Value)>;
