#pragma once
// The background thread that keeps the local database in step with the tenant's remote database.
//
// A check thread polls at a growing interval until it finds work and reports SyncUpdatesVorhanden;
// a sync thread performs one synchronisation run and reports SyncUpdateFertig. Each thread works on
// its own clone of the UI connection and on its own remote connection, and reports to the window
// through one callback that runs on the UI thread while the thread waits.
//
// Life cycle: the thread is an operating-system thread of ours that owns its object; when the body
// ends the object frees itself on that thread. Nobody joins it and the window never waits for it:
// it is told to terminate through the shared SyncThreadState and ends at its next test of the flag.
// WarteAufAlleThreads() lets the program's exit (and tests) wait, bounded, for the ones still
// running, so static data is not torn down under a running body.

#include "DateTime.h"
#include "DbQuery.h"
#include "SyncThreadState.h"
#include "RecordIdentity.h"
#include "SyncTypes.h"

#include <QSet>
#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class DbConnection;
class RemoteConnection;
class RemoteDataset;
class TVerschluesseln;
class TDatenAusCloudThread;

namespace CloudThread {
// The time stamp of a tenant never synchronised: a run from it downloads everything.
inline const TDateTime StartDerZeit = TDateTime::encode(2000, 1, 1);

// The thread's own query class: every local statement of the thread goes through it. It counts
// itself on its thread, waits while the UI connection holds the file, keeps bSQLiteInVerwendung set
// while the thread uses the file, and closes the thread's clone (handing the file's lease back)
// when the last one is freed.
class TMeineFDQuery : public DbQuery {
public:
    explicit TMeineFDQuery(TDatenAusCloudThread& thread);
    ~TMeineFDQuery() override;

protected:
    void beforeOpen() override;
    void beforeExecute() override;

private:
    void WarteAufThread();
    TDatenAusCloudThread& m_thread;
};
}

class TDatenAusCloudThread {
public:
    // Both create the thread and start it at once. The result is the thread's shared state, which
    // the caller keeps as "the current thread" (Tdm::FDatenAusCloudThread) to set its flags and to
    // terminate it; the thread object itself is never handed out.
    static std::shared_ptr<SyncThreadState> CreateWithSync(std::unique_ptr<DbConnection> FDConnClone, int MandantPin,
                                                           const QString& MandantKennwort, int LPE_ID,
                                                           TNotifyUpdateThread NotifyThread, int MandantStatus,
                                                           int PlanungTyp, bool PlanungGeloescht,
                                                           const QString& AppVersion);
    static std::shared_ptr<SyncThreadState> CreateCheckUpdatesVerfuegbar(std::unique_ptr<DbConnection> FDConnClone,
                                                                         int MandantPin, const QString& MandantKennwort,
                                                                         TNotifyUpdateThread NotifyThread,
                                                                         int MandantStatus);

    // A thread object whose body is not started: tests and benchmarks drive single steps of it on
    // the calling thread (Vorbereiten() first, as the body would).
    static std::unique_ptr<TDatenAusCloudThread> CreateOhneStart(TSyncThreadType typ,
                                                                 std::unique_ptr<DbConnection> FDConnClone,
                                                                 int MandantPin, TNotifyUpdateThread NotifyThread,
                                                                 int MandantStatus, const QString& AppVersion = QString());

    // Runs `body` on an operating-system thread of its own that nobody joins; the thread counts
    // among the running ones below until the body has ended. The upload thread starts this way too.
    static void StarteFreienThread(std::shared_ptr<SyncThreadState> state, std::function<void()> body);

    // Tells every running thread to terminate (program exit).
    static void BeendeAlleThreads();
    // Waits until no thread body runs any more, at most `timeoutMs`; true when none is left.
    static bool WarteAufAlleThreads(int timeoutMs);
    static int LaufendeThreads();

    virtual ~TDatenAusCloudThread();
    TDatenAusCloudThread(const TDatenAusCloudThread&) = delete;
    TDatenAusCloudThread& operator=(const TDatenAusCloudThread&) = delete;

    void Terminate() { FState->Terminate(); }
    bool Terminated() const { return FState->Terminated(); }
    const std::shared_ptr<SyncThreadState>& State() const { return FState; }
    TSyncThreadType SyncThreadType() const { return FSyncThreadType; }

    // The pause between two attempts of WarteBisInternetWiederDa, in 100 ms steps (51 by default).
    static void setWarteSchritteForTesting(int steps);

    // ---- the body and its dispatch ----
    void Execute();
    // Steps 2 and 3 of the body: tenant id and settings, the tenant's cipher.
    void Vorbereiten();

    // ---- shared operations of every step ----
    void SendThreadStatus();
    bool VerbindeRemoteDB();
    bool IstRemoteVerbunden();
    void WarteBisInternetWiederDa();
    std::unique_ptr<CloudThread::TMeineFDQuery> NeueLokaleQuery();
    std::unique_ptr<RemoteDataset> NeuesRemoteDataset();
    int InternalLeseINT(const QString& key, int standard);
    bool InternalLeseBool(const QString& key, bool standard);
    QString InternalLeseTXT(const QString& key, const QString& standard);
    void InternalSchreibeINT(const QString& key, int value);
    void InternalSchreibeBool(const QString& key, bool value);
    void InternalSchreibeTXT(const QString& key, const QString& value);
    static QString DatumZuText(TDateTime dt);
    static TDateTime TextZuDatum(const QString& text, TDateTime standard);
    static QString GibTempDateiname(const QString& name);
    // The field of that name (without regard to case) of a fetched row; an empty one when missing.
    static const DbField& FeldInZeile(const std::vector<DbField>& row, const QString& name);
    int GibFirmaPin();
    void MeldeClientAenderung();

    // ---- pauses of failing steps ----
    // A step of the run that failed waits before its next attempt: one minute, doubled with each
    // further failure up to an hour, on the monotonic clock; a step that goes through (or finds
    // nothing to do) ends its pause. While a step waits the run skips it and the check does not
    // count its work, so a step that fails every time neither makes check and run alternate nor
    // keeps the other steps from their work; once its pause is over the check counts it as work
    // and the next run tries it again. Kept per tenant for the life of the process.
    // Schluesselpruefung: the key check, without which the run does nothing.
    enum class SyncSchritt { Download, Upload, Fotos, Planung, TagesDump, Schluesselpruefung };
    static bool SchrittWartet(int mandantID, SyncSchritt schritt);
    // A step of the tenant failed and its pause is over.
    static bool SchrittWiederFaellig(int mandantID);
    static void WartezeitenZuruecksetzen();
    static constexpr int WartezeitStartSek = 60;
    static constexpr int WartezeitMaxSek = 3600;
    // Runs one step as the run does: skipped while the step waits; a step whose `arbeit` finds
    // nothing to do ends its pause; otherwise `ausfuehren` runs, and a failure it throws or notes
    // with MerkeSchrittFehler, or a write the full disk refused it, starts or doubles its pause.
    // A step cut short by the thread's end
    // changes no pause. Nothing is thrown on. True when the step's work is done (or there was none).
    bool FuehreSchrittAus(SyncSchritt schritt, const std::function<void()>& ausfuehren,
                          const std::function<bool()>& arbeit = {});
    // Tells the window when the steps of the tenant begin or end to wait for space (SyncSpeicherVoll).
    void MeldeSpeicherplatz();
    // One part of a step whose parts do not rely on each other: a failure it throws is noted for
    // the step, and the step goes on with its next part.
    void Teilschritt(const std::function<void()>& teil);
    // A failure a step caught itself (a server that refused the files, a write that did not come
    // back), with its reason for the log line of the step's pause.
    void MerkeSchrittFehler(const QString& grund = QString())
    {
        FSchrittFehler = true;
        if (FSchrittGrund.isEmpty())
            FSchrittGrund = grund;
    }
    // Whether the step under way has noted a failure so far.
    bool SchrittFehlerBisher() const { return FSchrittFehler; }
    // A row the server refused waits alone, with a pause of its own that grows as a step's does;
    // the rest of its step goes on. Kept per tenant of the thread, table and the row's key (the
    // row's tenant and its own key, as the upload addresses it) for the life of the process.
    static bool ZeileWartet(int mandantID, const QString& tabelle, const QString& schluessel);
    // The server's answer to one row: a statement the server refused starts or doubles the row's
    // pause and is true; any other failure (no answer, the connection dropped) is the step's and
    // is false. A row that went ends its pause with ZeileGelungen.
    bool ZeileAbgelehnt(const QString& tabelle, const QString& schluessel, const std::exception& fehler);
    void ZeileGelungen(const QString& tabelle, const QString& schluessel);
    // A row its step found refused: starts or doubles the row's pause; the seconds it now waits.
    int ZeileZurueckstellen(const QString& tabelle, const QString& schluessel);
    // The same, with the German log line that names the row, who refused it, why, and its wait.
    void ZeileZurueckstellen(const QString& tabelle, const QString& schluessel, const QString& wer, const QString& grund);
    // That log line alone; `folge` says what happens to the row ("Sie wartet ...").
    void MeldeZeile(const QString& tabelle, const QString& schluessel, const QString& wer, const QString& grund, const QString& folge);
    // The keys of the rows of `tabelle` that wait and that `nochMarkiert` (a test by the row's
    // key) still finds marked for upload; the pauses of the others end here.
    QStringList WartendeZeilen(const QString& tabelle, const std::function<bool(const QString&)>& nochMarkiert);
    // Downloaded rows the device could not take wait under their table's name from here, keyed by
    // their local key; the check counts one whose pause is over as work of the download.
    static QString DownloadTabelle(const QString& stampName) { return stampName + QStringLiteral(" (Download)"); }
    // A downloaded row the device refused is kept apart from its table's stamp (which goes on past
    // it): in SyncFortschritt under ZurueckgestellteZeileName with its own stamp, by which it is
    // asked for again once its pause is over. Kept per tenant in the file.
    struct ZurueckgestellteZeile {
        QString tabelle;    // the stamp name
        QString schluessel; // as ZeilenSchluessel gives it
        TDateTime stempel;
    };
    static QString ZurueckgestellteZeileName(const QString& stampName, const QString& schluessel);
    // The rows kept apart of one table, or of every table when `stampName` is empty; throws when
    // the file cannot be read.
    std::vector<ZurueckgestellteZeile> ZurueckgestellteZeilen(const QString& stampName = QString());
    // Throws when the row cannot be kept apart (then it must hold the table's stamp).
    void MerkeZurueckgestellteZeile(const QString& stampName, const QString& schluessel, TDateTime stamp);
    // The row was stored or is no longer under its stamp: its pause and its bookkeeping end.
    void VergissZurueckgestellteZeile(const QString& stampName, const QString& schluessel);
    // Some row of `tabelle` has a pause (over or not).
    bool HatZeilenPausen(const QString& tabelle);
    // A downloaded row whose pause is over waits: of that table's download, or of any download.
    bool DownloadZeilenFaellig(const QString& tabelle = QString());
    // Ends the pauses of the rows of `tabelle` but those in `bleiben`.
    void BeendeZeilenPausenAusser(const QString& tabelle, const QSet<QString>& bleiben);
    // The test for WartendeZeilen: `sql` counts the row by :Mandant_ID and :ID, the row's own key.
    bool ZeileNochMarkiert(const QString& sql, const QString& zeile, const std::function<void(DbParam&, const QString&)>& bindeSchluessel);
    static QString ZeilenSchluessel(int mandant, const QString& schluessel)
    {
        return QString::number(mandant) + QLatin1Char(':') + schluessel;
    }

    // ---- check for changes ----
    void PruefeAufAenderungen();     // the check loop
    bool Pruefdurchgang();           // one due checking pass; true when it found work
    bool ZeitenZuUebertragen();
    bool FotosZuUebertragen();
    bool TagesDumpAusstehend();
    bool PlanungZuUebertragen();
    bool IstNeustartAusstehend();
    void MarkiereFehlendeAufServer();
    void EntsperrePraesenzzeiten();
    TDateTime GibServerZeitstempel();
    TDateTime LastSyncDateGET();
    void LastSyncTimeStampSET(TDateTime value);

    // ---- synchronisation run ----
    void Synchronisiere();           // the run
    bool PruefeCrypto();
    TDateTime GibStartZeitstempel(bool ausMandantenLogIn);
    int ZaehleServerAenderungen();
    void LadeMandantEinstellungen();
    void MeldeFortschritt(bool forced);
    void MeldeNeustart();
    void MarkiereTabelleGeloescht(const QString& table, bool nurAufServer, bool nurOhneLokaleAenderung);
    void MarkiereAlleTabellenGeloescht();
    void LoescheGeloeschteZeilen(const QString& table);
    void LoescheAlleGeloeschtenZeilen();
    // Runs the statement `kopf` + table + `rest` ("... where <condition>") on one of the
    // synchronised tables range by range of row numbers, handing the file back between ranges;
    // `binde` sets the statement's own parameters. In the write-ahead log a range starts at
    // AbschnittZeilenStart rows and halves or doubles (within AbschnittZeilenMin..AbschnittZeilen)
    // to run for about HaltMs: a delete that keeps several indexes needs far smaller ranges than a
    // scan that finds nothing. Under the rollback journal ranges have AbschnittZeilenFest rows.
    // `lies` (when given) runs a range's query in place of executing it (a select that adds up);
    // false when a range failed.
    bool InAbschnitten(const QString& kopf, const QString& table, const QString& rest,
                       const std::function<void(DbQuery&)>& binde = {}, const std::function<void(DbQuery&)>& lies = {});
    static constexpr int AbschnittZeilen = 2000;
    static constexpr int AbschnittZeilenStart = 100;
    static constexpr int AbschnittZeilenMin = 10;
    static constexpr int AbschnittZeilenFest = 500;
    // The longest a step of the thread should hold the file while the window may wait for it.
    static constexpr int HaltMs = 4;
    // Rows a download stores before it hands the file back (the query is made anew after them),
    // or fewer once the hold has lasted HaltMs.
    static constexpr int ZeilenProHalt = 25;
    void SetzeSyncFortschrittZurueck(bool vollstaendig);
    void LoescheAlteZeiten();
    void LoescheEntwuerfe();
    // True when the tenant's date was written.
    bool LastSyncDateSET(TDateTime dt);
    void SetzeSyncVersion(int value);

    // The 25 synchronised tables, in the order in which they are marked and purged.
    static const QStringList& SyncTabellen();
    // Those of them that the planning step keeps.
    static const QStringList& PlanungsTabellen();
    static constexpr int MaxSyncZeilenProLauf = 10000;
    static constexpr int FortschrittSchritt = 100;

    // ---- downloads of master data, materials and records ----
    void LadePraesenzzeiten();
    void LadeZeiten();
    void LadeStammdaten();
    void LadeMaterial();
    void LadeMaterialpreise();
    // Reconciliation of one downloaded record with the local row (see TDatenAusCloudThreadRecords.cpp).
    // A downloaded record as the reconciliation sees it. MobileID repeats from day to day and
    // from device to device: a local row is this record only with the same creation day and
    // person too.
    // A server row as the rule of RecordIdentity compares it, its creating user deciphered.
    using ServerDatensatz = RecordIdentity::Identitaet;
    bool ZER_LokalGeaendert(const ServerDatensatz& r);
    bool ZPZ_LokalGeaendert(const ServerDatensatz& r);
    bool ZER_IDAbgleich(const ServerDatensatz& r, TDateTime serverMutDat);
    bool ZPZ_IDAbgleich(const ServerDatensatz& r, TDateTime serverMutDat);
    // The id of the local record the server row is (RecordIdentity); nothing when there is none.
    std::optional<int> ZER_LokalerSatz(const ServerDatensatz& r);
    std::optional<int> ZPZ_LokalerSatz(const ServerDatensatz& r);
    // The per-table bookkeeping the downloads share, in SyncFortschritt.
    TDateTime GibTabellenZeitstempel(const QString& tabName);
    void SchreibeTabellenZeitstempel(const QString& tabName, TDateTime stamp);
    void SetzeTabellenNeustart(const QString& tabName, bool istNeustart);
    static constexpr int SeitenGroesse = 2000;
    static constexpr int AenderungsToleranzMs = 500;
    // One table's page loop: the statement, what a failing page does, and how a row is stored.
    struct TableDownload;
    struct RecordDownload;

    // ---- photos and the day dump ----
    void LadeFotosHoch();
    void TagesDumpHochladen();
    // The day of "TagesDumpDatum" (a short date); 2000-01-01 when the text names no day.
    static TDateTime TagesDumpTag(const QString& text);
    // The tenant's photo rows that wait for upload and that the photo step can send (their
    // pictures not read; the columns the step sends, Owner and rowid). Throws when the file
    // cannot be read.
    std::vector<std::vector<DbField>> SendbareFotos();
    // The table under which a refused photo's own pause is kept (by its local PIC_ID).
    static QString FotoTabelle();
    // Those of the sendable photos `sendbar` that wait for their own pause.
    int WartendeFotos(const std::vector<std::vector<DbField>>& sendbar);
    // Reads the picture of the tenant's photo row `picId` into `bild`, straight from the file;
    // false when the row or its picture is gone or cannot be read.
    bool LiesFoto(std::int64_t picId, QByteArray& bild);

    // ---- planning (TDatenAusCloudThreadPlanning.cpp) ----
    void SynchronisierePlanung();    // the run's planning step, in its order
    int PlanungGibServerVersion();   // 0 when there is no row or it cannot be read (a failure of the step)
    void LadePlanung();
    bool PlanungDarfUeberschreiben(const QString& guid);
    void SendeTeams();
    void BereinigeServerTeams();
    void SendePlanung();
    void BereinigePlanung();
    int GibOderErstelleServerSyncVersion();
    // True when the server's version is at least Wert afterwards (raised, or already there).
    // `vonDiesemAufruf`, when given, tells whether this call raised it to Wert, so that no other
    // device had taken that version meanwhile.
    bool SetzeServerSyncVersion(int Wert, bool* vonDiesemAufruf = nullptr);
    void PlanungVersionNachLoeschung();
    void LadeTeamErlaubnis();
    bool PlanungGeaendert() const { return FbPlanung; }

    // ---- uploads of time entries, attendance and team links ----
    void SendeTeamZPZ();
    void SendePraesenzzeiten();
    void SendeTeamZER();
    void SendeZeiten();
    // Which records an upload step sends, and how (tables, statements, enciphered columns).
    struct RecordUpload;
    struct LinkUpload;

    // Values of the last run, for the window's tests and diagnostics.
    int FIFortschritt = 0;
    int FIFortschrittSTART = 0;
    bool FIstFullsync = false;
    bool FbIstNeustart = false;
    TDateTime FStartVonTimeStamp;
    int FmandantID = 0;
    bool FPlanungAktiv = false;
    bool FPlanungGeloescht = false;
    TSyncStatus FAktuellerSyncStatus = TSyncStatus::SyncUpdatesVorhanden;
    bool FZPZ_IDneu = false, FZER_IDneu = false;
    bool FZPZ_MutDatOK = true, FZER_MutDatOK = true;

protected:
    // Called after a row's remote write succeeded and before its local bookkeeping (key: the
    // record's id, or the job's or team's GUID); the place where a test lets "the user" change
    // the row in between.
    virtual void NachRemoteSchreiben(const QString& table, const QString& key) { (void)table; (void)key; }
    // Called before each local statement of the thread runs (its text): the place where a test
    // lets a termination request arrive at any point of a step.
    virtual void VorLokalerAnweisung(const QString& sql) { (void)sql; }

    TDatenAusCloudThread(TSyncThreadType typ, std::unique_ptr<DbConnection> FDConnClone, int MandantPin,
                         const QString& MandantKennwort, TNotifyUpdateThread NotifyThread, int MandantStatus);

private:
    friend class CloudThread::TMeineFDQuery;
    static void Starte(TDatenAusCloudThread* thread);

    // The cipher of a row's own tenant; nullptr when the device does not know that tenant's keys.
    TVerschluesseln* CipherFuerMandant(int mandantID);
    void SendeDatensaetze(const RecordUpload& u);
    void SendeTeamLinks(const LinkUpload& u);
    void Schlafe(int ms);
    // Hands the file back when the clone holds it (the last query of a step was freed, or a
    // report follows) and clears bSQLiteInVerwendung.
    void GibDateiZurueck();
    // Pages of one table after `stamp`, after the table's rows kept apart whose pause is over;
    // returns the stamp of the last row counted.
    TDateTime LadeSeiten(RemoteDataset& remote, const TableDownload& d, TDateTime stamp);
    // What became of one downloaded row: stored (or left for the device's own copy, which wins),
    // kept apart (refused, or waiting for its pause), or not handled at all because the thread
    // was told to terminate in the middle of it.
    enum class ZeilenErgebnis { Gespeichert, Zurueckgestellt, Abgebrochen };
    ZeilenErgebnis SpeichereZeile(const RemoteDataset& row, const TableDownload& d, CloudThread::TMeineFDQuery& local,
                                  TDateTime rowStamp, std::map<QString, TDateTime>& beiseite, bool hatPausen);
    // The rows of `beiseite` whose pause is over, each asked for by its own stamp.
    void LadeZurueckgestellteZeilen(RemoteDataset& remote, const TableDownload& d, std::map<QString, TDateTime>& beiseite);
    // The start of a table's download: `beiseite` := the table's rows kept apart, the pauses of
    // rows no longer kept apart end, and the rows whose pause is over are asked for. True when
    // some row of the table waits (so each row's key is looked at).
    bool BeginneTabelle(RemoteDataset& remote, const TableDownload& d, std::map<QString, TDateTime>& beiseite);
    // The table's restart flag after its download, and the restart report once the limit is passed.
    void SchreibeNeustartNachZaehler(const QString& tabName);
    void LadeDatensaetze(const RecordDownload& r);
    void LadeMaterialTabelle(const QString& name, const QString& insertHead, const QString& pageSql);
    QSet<QString> UngesendetePlanung(CloudThread::TMeineFDQuery& q);

    std::shared_ptr<SyncThreadState> FState;
    std::unique_ptr<DbConnection> Fcon_sqlite;
    std::unique_ptr<RemoteConnection> FRemoteDatabase1;
    int FLiveQueries = 0;
    bool FSchrittFehler = false; // the step under way noted a failure it caught
    QString FSchrittGrund;       // ... and why

    QString FAppVersion;
    TSyncThreadType FSyncThreadType;
    TNotifyUpdateThread FNotifyUpdateThreadMitStatus;
    int FZaehlerSyncAnzahl = 0;
    int FMandantPIN = 0;
    QString FMandantKennwort;
    int FMandantStatus = 0;
    int FPlanungTyp = 0;
    int FLPE_ID = 0;
    int FStartFromSyncVersion = 0;
    int FServerSyncVersion = 0;
    bool FbKS = false, FbKA = false, FbProjekt = false, FbAdresse = false, FbZer = false, FbPZ = false,
         FbAuftrag = false, FbWerkauftag = false, FbPersonal = false;
    bool FbPlanung = false;
    bool FPlanungUnvollstaendig = false; // the planning download of this run stored not every row
    int FServerVersion = 0;
    std::unique_ptr<TVerschluesseln> FCrypto;
    // Ciphers of further tenants whose rows the upload meets (nullptr: keys unknown).
    std::map<int, std::unique_ptr<TVerschluesseln>> FMandantCrypto;
};

namespace CloudThread {
// A row read into memory, and one of its fields by name.
using Row = std::vector<DbField>;
inline const DbField& col(const Row& row, const QString& name)
{
    return TDatenAusCloudThread::FeldInZeile(row, name);
}
}
