#pragma once
// The business data module: everything the window, the planner and the business rules ask of the
// local store runs through Tdm on the UI thread. Each operation takes its own query object from
// GetQueryInstance(), runs one statement with bound parameters and frees the object at once.
//
// The class is laid out in sections, one per family of operations; each family's member functions
// live in their own file store/Tdm<Family>.cpp. Keep new members inside their family's section.

#include "DateTime.h"
#include "DbQuery.h"
#include "SyncThreadState.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

class RemoteMandantLookup;

class Tdm : public QObject {
    Q_OBJECT
public:
    explicit Tdm(QObject* parent = nullptr);
    ~Tdm() override;

    // The one business module of the process; nullptr before it was created and after it was freed.
    static Tdm* instance();

    // ==== section: data module, connection and factories ====

    // Start-up of the module: no wait cursor is shown during statements; clears the module flags.
    void DataModuleCreate();
    // A new query object on the shared UI connection; the caller frees it at the end of its operation.
    std::unique_ptr<DbQuery> GetQueryInstance();
    // Opens (true) or closes (false) the shared UI connection on request; whether it is open afterwards.
    bool SQLiteVerbinden(bool Connect);
    // Moravel.sqlite in the folder DB beside the program when that folder exists, else in
    // Moravel/DB under APPDATA (when set) or under the user's data folder (both levels made on demand).
    QString GetDBFilePathAndName();

    // The current synchronisation thread's shared state (empty when there is none) and that of the
    // current upload thread. "Tell it to terminate and forget it": Terminate(), then reset().
    std::shared_ptr<SyncThreadState> FDatenAusCloudThread;
    std::shared_ptr<SyncThreadState> FFTPUploadThread;
    // The month calendar view while it exists (created and freed by the main window).
    QObject* FKalenderAnsicht = nullptr;

    // Login state shared by the window and the business operations on the UI thread.
    int FMandantID = 0;                 // tenant of the logged-in user
    int AngemeldeteLPE = 0;             // person of the logged-in user
    int AktuelleLPE = 0;                // person for whom entries are made now
    QString AngemeldeterUserKurz;
    int AngemeldeterUserID = 0;
    QString AngemeldeterFirmaName;
    QString AktuelleLPEName;
    TDateTime Arbeitsdatum;             // working date
    int AktuellerZerTyp = 0;

    // Rights cache of AktuelleLPE (values of a person without a permission group).
    bool FBER_Praesenzzeit = true;
    QString FBER_Typ = QStringLiteral("11111");
    QString FBER_Art = QStringLiteral("1111");
    int FBER_KS = 2;
    int FBER_Fakt = 2;
    bool FBER_Mitternacht = false;
    int FBER_MitternachtStunden = 0;
    bool FBER_TeamPraesenzzeit = false;
    bool FBER_TeamLight = false;
    bool FBER_Teamerfassung = false;

    // ==== section: settings ====

    int InternalLeseINT(const QString& keyname, int standard);
    QString InternalLeseTXT(const QString& keyname, const QString& standard);
    bool InternalLeseBool(const QString& keyname, bool standard);
    void InternalSchreibeINT(const QString& keyname, int IntValue);
    void InternalSchreibeTXT(const QString& keyname, const QString& TxtValue);
    void InternalSchreibeBool(const QString& keyname, bool BoolValue);
    // The settings whose text is a password, held protected at rest.
    static bool IstGeschuetzteEinstellung(const QString& keyname);

    // ==== section: schema creation and migration ====

    static constexpr int SQLiteDBVersion = 60;
    // Brings the file to the current schema version. Throws DbError when the file cannot be read or
    // a step fails beyond its own guard; the whole run is one transaction, so the file then keeps its
    // previous version. Throws TNeuereDBVersion when the file comes from a newer program.
    void SQLiteDB_Erstellen();
    // The same run, stopping at an earlier version: makes files as earlier releases left them
    // (for tests and measurements of the upgrade).
    void SQLiteDB_ErstellenBis(int ziel);
    // Empties the file and builds it anew, keeping the settings and the cached logins.
    void SQLiteDB_Neu_Erstellen();
    void MandantIDsAusRemoteNachtragen();
    void SyncZeitstempelUebernehmen(TDateTime dt);
    // The remote side of the tenant-id back-fill of the migration; installed by the login layer.
    // Without one the back-fill leaves MandantID at 0, as when the server cannot be reached.
    void setRemoteMandantLookup(std::unique_ptr<RemoteMandantLookup> lookup);

    // ==== section: bookkeeping and identity ====

    QString DTDatetimeToString(TDateTime dt);
    TDateTime DTstringToDatetime(const QString& s, TDateTime StandartDT);
    void LastSyncDateSET(TDateTime dt, int MandantID);
    void LastSyncTimeStampSET(TDateTime dt, int MandantID);

    // ==== section: record classes ====

    // ==== section: time rounding ====

    // ==== section: login, tenant and keys ====

    // ==== section: rights and date rules ====

    // True for the fixed names of the rights columns; no other name ever reaches the SQL text.
    static bool IstBekannteBerechtigung(const QString& dieBerechtigung);
    // The raw value of one right of a person's group in the current tenant; nullopt without a
    // row, for an unknown column name or on failure.
    std::optional<DbValue> GibBerechtigungWert(const QString& dieBerechtigung, int UserID);
    int GibBerechtigungInteger(const QString& dieBerechtigung, int UserID);
    TDateTime GibBerechtigungDatum(const QString& dieBerechtigung, int UserID);
    TDateTime GibDatumBuchungssperre(int UserID);

    // ==== section: master-data lookups ====

    // ==== section: selection lists ====

    // ==== section: barcode ====

    // ==== section: time entries ====

    // ==== section: costs ====

    // ==== section: attendance ====

    // ==== section: pauses and midnight split ====

    // Set while a pause closes all open records at once; cleared at start-up.
    bool PauseSchliesstAlle = false;

    // ==== section: team recording ====

    // ==== section: planning data ====

    // ==== section: planning detail list ====

private:
    std::unique_ptr<RemoteMandantLookup> FRemoteMandantLookup;
};

// The file's schema version is above what this program knows.
class TNeuereDBVersion : public std::runtime_error {
public:
    explicit TNeuereDBVersion(int version) : std::runtime_error("newer database version"), m_version(version) {}
    int version() const { return m_version; }

private:
    int m_version;
};

// The remote look-up behind MandantIDsAusRemoteNachtragen.
class RemoteMandantLookup {
public:
    virtual ~RemoteMandantLookup() = default;
    // Connects to the remote database; false when it cannot be reached.
    virtual bool connect() = 0;
    // The tenant id for a PIN; 0 or below when the server knows none. Throws when the query fails.
    virtual int mandantIdForPin(std::int64_t firmaPin) = 0;
    virtual void disconnect() = 0;
};
