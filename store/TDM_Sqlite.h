#pragma once
// The local-database module: the one shared UI-thread connection to the local file, the query
// class every UI-side operation uses, and the UI side of the hand-over of the file to the
// synchronisation thread's clone.
//
// The connection stays open only while query objects live: each query counts itself on the
// connection, and the connection closes itself 100 ms after the last one was freed (unless another
// was made meanwhile). While it is open the current thread's bSQLiteGesperrt is set; before a
// query opens or executes it waits while the thread's bSQLiteInVerwendung is set. The file's lease
// (DbLease) is the real exclusion: the flags only mirror it.

#include "DbConnection.h"
#include "DbFileGuard.h"
#include "DbQuery.h"

#include <QString>
#include <memory>

class TMeineFDConnection : public DbConnection {
public:
    TMeineFDConnection() = default;

    // The shared UI connection; nullptr before the module was created and after it was destroyed.
    static TMeineFDConnection* getInstance();

    int CountConnections() const { return FCountConnections; }
    // Stores the count and drives the hand-over: a drop to 0 or below while open schedules the
    // deferred close; a count above 0 announces the hold to the current thread.
    void SetCountConnections(int Value);

private:
    friend class TDM_Sqlite;
    // Releases the thread's flag and closes.
    void SchliesseVerbindung();
    static void deferredClose();

    int FCountConnections = 0;
};

class TMeineFDQuery : public DbQuery {
public:
    TMeineFDQuery();      // counts itself on the shared UI connection
    ~TMeineFDQuery() override;

    // A query without owner on the shared UI connection.
    static std::unique_ptr<TMeineFDQuery> getInstance();

protected:
    void beforeOpen() override;
    void beforeExecute() override;

private:
    // Waits while the current thread's clone holds the file (10 ms steps, bounded by the lease wait).
    void WarteBisSQLiteFrei();
};

// Why the local database could not be taken into use at start-up.
// LaeuftBereits: another program has the file (its lock); FremdeDatei: the file or one beside it
// is no regular file of the user (a link, another user's file).
enum class TDbStartFehler { Keiner, KeineDatenbank, Schreibgeschuetzt, Gesperrt, NeuereVersion, Migration, Oeffnen, LaeuftBereits, FremdeDatei };

class TDM_Sqlite {
public:
    // Creates the shared connection (path from Tdm) and lets Tdm create or migrate the schema. The
    // business module Tdm must exist already. A file that cannot be used is reported to the user
    // through the dialog service and left untouched; isReady() then is false.
    // `schemaZiel` below the current version builds files as earlier releases left them (tests and
    // measurements of the upgrade only).
    explicit TDM_Sqlite(int schemaZiel = 60);
    ~TDM_Sqlite();
    TDM_Sqlite(const TDM_Sqlite&) = delete;
    TDM_Sqlite& operator=(const TDM_Sqlite&) = delete;

    static TDM_Sqlite* instance();

    void DataModuleCreate();
    void DataModuleDestroy();

    bool isReady() const { return m_fehler == TDbStartFehler::Keiner; }
    TDbStartFehler startFehler() const { return m_fehler; }
    // Files opened from now on keep the rollback journal with a disk sync per commit, as earlier
    // releases wrote them, instead of the write-ahead log (measurements against that baseline).
    static void setRollbackJournalForMeasurement(bool rollback);

    // The German message shown for a start failure.
    static QString startFehlerText(TDbStartFehler fehler, const QString& path, const QString& detail);

private:
    TDbStartFehler m_fehler = TDbStartFehler::Keiner;
    int m_schemaZiel;
    // Held from before the file is opened until the module is destroyed (the program's life).
    std::unique_ptr<DbFileLock> m_lock;
};
