#pragma once
// The business data module: everything the window, the planner and the business rules ask of the
// local store runs through Tdm on the UI thread. Each operation takes its own query object from
// GetQueryInstance(), runs one statement with bound parameters and frees the object at once.
//
// The class is laid out in sections, one per family of operations; each family's member functions
// live in their own file store/Tdm<Family>.cpp. Keep new members inside their family's section.

#include "DateTime.h"
#include "RecordKey.h"
#include "DbQuery.h"
#include "GlobalTypes.h"
#include "SyncThreadState.h"
#include "TListViewData.h"
#include "PlanningTypes.h"
#include "platform/remote/RemoteConnection.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class RemoteDataset;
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
    // A new remote dataset on RemoteDatabase1; the caller frees it like a query object.
    std::unique_ptr<RemoteDataset> GetRemoteDatasetInstance();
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
    // Whether a user is logged in: the login state names a user of a tenant. Nothing is booked
    // for anyone while nobody is.
    bool Angemeldet() const { return FMandantID > 0 && !AngemeldeterUserKurz.isEmpty(); }
    // Nobody is logged in any more: no person, user or team right to book for, and with
    // mitMandant no tenant either (a terminal keeps its tenant, whose persons sign in by number).
    void AnmeldungVergessen(bool mitMandant);
    // The session of the user logged in until now ends, whichever way: a login (refused or of
    // another user), the terminal's lock, the user's removal on the server. Every window and
    // cache that holds something of that session follows SitzungEndet and lets it go at once,
    // while the login state still names her (an entry let go is written in her tenant, under her
    // name); the caller forgets or replaces the login state afterwards.
    void BeendeSitzung() { emit SitzungEndet(); }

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
    // The message for a store that failed because the disk (or the user's quota) is full.
    static QString SpeicherVollText()
    {
        return QStringLiteral("Der Speicherplatz ist voll: der Eintrag wurde nicht gespeichert. "
                              "Bitte geben Sie Speicherplatz frei und versuchen Sie es erneut.");
    }
    // Shows SpeicherVollText() once when a store of this (the window's) thread failed for lack of
    // space since the last call; true when it did. The stores themselves only log their failure
    // and leave the record as it was, so the window asks after each input it handled.
    static bool MeldeSpeicherVoll();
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
    // Adds the indexes of the current schema that the file lacks; a failure leaves the file as it was.
    void LegeIndizesAn(DbQuery& q);
    void SyncZeitstempelUebernehmen(TDateTime dt);
    // The remote side of the tenant-id back-fill of the migration; installed by the login layer.
    // Without one the back-fill leaves MandantID at 0, as when the server cannot be reached.
    void setRemoteMandantLookup(std::unique_ptr<RemoteMandantLookup> lookup);

    // ==== section: bookkeeping and identity ====

    QString DTDatetimeToString(TDateTime dt);
    TDateTime DTstringToDatetime(const QString& s, TDateTime StandartDT);
    void LastSyncDateSET(TDateTime dt, int MandantID);
    void LastSyncTimeStampSET(TDateTime dt, int MandantID);

    // Minus the millisecond of the day of `zeitpunkt`. 0, -1 and -2 stand for failure or "no entry"
    // in the callers, so the first three milliseconds after midnight give -3.
    static std::int32_t MobileIDZuZeitpunkt(TDateTime zeitpunkt);
    // Stores the day for the day dump, stops the synchronisation thread and copies the database
    // file beside itself as "dump_M<tenant>_U<person>_<stamp>.sqlite", with the tenant keys and the
    // stored passwords blanked in the copy. The full path of the copy, empty on failure.
    QString DumpZuCloudLaden(TDateTime DerTag);
    // The path for a picture of that name in the program's private temporary folder; only the
    // file name part of Bildname is used.
    static QString GibTempBildname(const QString& Bildname);
    // Writes a picture into the cache file of its name, whole or not at all; false with the
    // system's reason in `fehler` when it cannot be written.
    static bool SchreibeTempBild(const QString& Bildname, const QByteArray& bild, QString* fehler = nullptr);
    // Removes the private temporary folder with its cached pictures, for an end of the program that
    // runs no destructors (the update's "Ja"); a later picture makes a new folder.
    static void EntferneTempBilder();
    // "1.52.0" gives 10005200000: every part after the first padded (or cut) to five digits.
    // Throws std::invalid_argument when the joined text is not a 64-bit number.
    static std::int64_t GibVersionsinfoAlsZahl(const QString& ver);
    static QString entferneZeilenumbruch(const QString& s);
    // Opaque black on a light colour, opaque white on a dark one (ARGB; 0 counts as white).
    static std::uint32_t KontrastFarbe(std::uint32_t color);
    // $00BBGGRR as the tenant's other software stores colours, into opaque ARGB.
    static std::uint32_t ColorToAlphaColor_Aus_ostrada(std::uint32_t Value);
    // Asks for an immediate synchronisation.
    void UpdateRestart();

private:
    // A new record identity from the clock.
    std::int32_t GibNeueMobileID();
    // Cut to count characters (when cut) and padded with leading "0" to count characters.
    static QString FuelleLinksMitNullen(const QString& text, int count, bool cut);

public:

    // ==== section: record classes ====

    // ==== section: time rounding ====

    // Rounds to the minute grid (right BER_Runden) of the person: WieRunden 0 to the nearest step,
    // 1 upwards, 2 downwards, else one step further. Seconds are dropped; minutes past 59 carry
    // into the hour and midnight into the next day. A step of 0 or less counts as 1.
    TDateTime ZeitRunden(TDateTime Zeit, int WieRunden, int UserID);
    // Sets the minute column of a time picker to the person's grid.
    void setzeSpinnerMinuten(int UserID, class TimeSpinnerColumns& spinner);
    // The null-time flag (1 start, 2 end, 3 duration) of a time entry (IstZER) or attendance
    // record. A failing read reaches the caller as DbError; another VonBisStd_123 throws
    // std::invalid_argument.
    bool ZeitenGibIstNull(const RecordKey& Satz, bool IstZER, int VonBisStd_123);
    // Sets the chosen flags to IstNull; leaves audit columns and change markers alone.
    void ZeitenSetzeIstNull(const RecordKey& Satz, bool IstZER, bool von, bool bis, bool Std, bool IstNull);

    // ==== section: login, tenant and keys ====

    // The remote-database component of the login; connected by ConnectRemoteDB and left connected
    // until the window disconnects it.
    RemoteConnection RemoteDatabase1;
    // Why the last CheckUserdatenMitBerechtigungUndStatus or LoginDatenPruefeCrypto that failed got
    // no judgement from the server: not reachable or no answer in time (RemoteError::Kind::Connection),
    // its certificate not trusted (Kind::Tls), or the server failed (Kind::Server, Protocol,
    // Authentication). Empty when the server answered, or was not asked.
    std::optional<RemoteError> LoginServerNichtErreicht() const { return FLoginServerFehler; }
    // Why the last CheckUserdatenMitBerechtigungUndStatus that the server confirmed could not keep
    // the login on the device (the tenant's users and groups are then as they were); empty when
    // none such failed.
    QString LoginGeraetFehler() const { return FLoginGeraetFehler; }

    bool CheckUserdatenMitBerechtigungUndStatus(int MandantPIN, const QString& MandantKennwort, const QString& UserKurz,
                                                const QString& userKennwort, int Crypto1, int Crypto2, int Crypto3,
                                                QString& FirmaName, QString& UserName, int& LPEID, int& Status,
                                                int& MandantID);
    bool CheckUserKennwortMitMandantIDundUserKurz(int MandantID, const QString& UserKurz, const QString& UserPW);
    // True only when the server answered and refuses a login the device has cached: the tenant
    // unknown or inactive, the user removed, marked deleted or with another password, or the keys
    // wrong. A server out of reach or failing cannot judge: false, and the device's users decide;
    // so does one that has not answered within ServerPruefungMs in all.
    static constexpr int ServerPruefungMs = 5000;
    bool ServerLehntLoginAb(int MandantPIN, const QString& MandantKennwort, const QString& UserKurz,
                            const QString& userKennwort, int Crypto1, int Crypto2, int Crypto3);
    // The server removed the user, as far as the device knows, so a cached login no longer counts:
    // the user's row is marked deleted by the server's word, or it is missing while the device
    // holds other users of the tenant or held this user's row before (hatteZeile: the
    // synchronisation that removed it may have removed the tenant's last user). Without either
    // there is nothing to judge by. The marks of a full resynchronisation that has not completed
    // (VollsyncAusstehend) are the device's own clean-up and remove nobody.
    bool UserEntfernt(int MandantID, const QString& UserKurz, bool hatteZeile = false);
    // The device holds the user's row, not marked deleted (or marked by the device alone).
    bool UserAufGeraet(int MandantID, const QString& UserKurz);
    // A full resynchronisation of the tenant has been prepared (its rows marked for its clean-up)
    // and no download of it has completed since; also when that cannot be read.
    bool VollsyncAusstehend(int MandantID);
    bool ConnectRemoteDB();
    QString CryptoEntschluessleStandart(const QString& s);
    int GetMandantIDvonPinUndKennwort(int Pin, const QString& Kennwort);
    int GetMandantIDvonUserdaten();
    int GibLPE_IDvonUser(int MandantID, const QString& UserKurz, const QString& UserPW);
    void LoginDatenSpeichern(int FirmaPin, const QString& FirmaPW, const QString& UserKurz, const QString& UserPW,
                             const QString& FirmaName, const QString& UserName, int MandantID);
    void LoginDatenLoeschen(int FirmaPin, const QString& UserKurz);
    QString LoginDatenGibFirmaPW(int FirmaPin, const QString& UserKurz);
    QString LoginDatenGibUserPW(int FirmaPin, const QString& UserKurz);
    int LoginDatenGibMandantID(int FirmaPin, const QString& UserKurz);
    // Feldname is one of "Crypto1", "Crypto2", "Crypto3"; any other name gives 0.
    int LoginDatenGibCrypto(int FirmaPin, const QString& UserKurz, const QString& Feldname);
    void LoginDatenSetCrypto(int FirmaPin, const QString& Crypto1, const QString& Crypto2, const QString& Crypto3);
    bool LoginDatenPruefeCrypto(int MandantID, int Crypto1, int Crypto2, int Crypto3);
    // The remote side of the migration's tenant-id back-fill, on a connection of its own.
    static std::unique_ptr<RemoteMandantLookup> NeueRemoteMandantLookup();
    // Protects the passwords of the users' and persons' copies that an earlier version stored in
    // clear; run at start. A person's password that cannot be protected (no key) is blanked: no
    // operation of the device reads it. Failures leave the rows as they are.
    void SchuetzeKennwoerterImKlartext();

    // ==== section: rights and date rules ====

    // True for the fixed names of the rights columns; no other name ever reaches the SQL text.
    static bool IstBekannteBerechtigung(const QString& dieBerechtigung);
    // The raw value of one right of a person's group in the current tenant; nullopt without a
    // row, for an unknown column name or on failure.
    std::optional<DbValue> GibBerechtigungWert(const QString& dieBerechtigung, int UserID);
    int GibBerechtigungInteger(const QString& dieBerechtigung, int UserID);
    TDateTime GibBerechtigungDatum(const QString& dieBerechtigung, int UserID);
    TDateTime GibDatumBuchungssperre(int UserID);
    bool GibBerechtigungBoolean(const QString& dieBerechtigung, int UserID);
    // The condition on Moravel_User that picks the user account whose group gives the rights of
    // `person` (bound by the caller as :parameter): for the logged-in user's person the account
    // she logged in with (AngemeldeterUserID; one person may have accounts in two groups) while
    // the device holds it for her, for any other person (a member recorded for) the person's
    // account. Every read of rights goes through it.
    QString RechteKontoBedingung(int person, const QString& parameter) const;
    // The group id of a person's user account in the tenant, 0 when none.
    int GibUserBerID(int LPE_ID);
    // Fills the rights cache for AktuelleLPE. A failing statement reaches the caller.
    void FuelleFBERvariablen();
    // BER_Typ of AktuelleLPE's group ("11111" without one); refreshes part of the rights cache.
    QString GibBerechtigungenObjektTypen();
    // Whether AktuelleLPE may record on that day (booking lock, future days).
    bool DatumAendernIstDatumOK(TDateTime dasDatum);
    // The oldest day the device keeps and shows.
    TDateTime GibDatumMaxAlterDerZeiten();
    // "Datum: ddd dd.mm.yyyy", or the given text, a blank and the date.
    QString GibDatumAlsStringFuerEingabefeld(TDateTime datum, const QString& text);

    // ==== section: master-data lookups ====

    // A condition for a list statement with the values it binds: master data and texts from the
    // server never become SQL text. Append Bedingung to the statement's WHERE, then bindTo().
    struct TListenFilter {
        QString Bedingung;                                // empty: no restriction
        std::vector<std::pair<QString, QString>> Werte;   // parameter name (without ':'), value
        std::vector<std::pair<QString, int>> Zahlen;      // parameter name, whole-number value
        bool NurLesen = false;   // the condition is the tenant's own text: read only, one statement
        // How long a list with the tenant's own condition may run before it stops with DbError
        // (SQLITE_INTERRUPT): a condition that never ends must not freeze the window.
        static constexpr int ZeitLimitMs = 1000;
        // The longest text or blob such a list may read or make: far above any name or number of
        // master data; one call of a function on such values ends within milliseconds.
        static constexpr int LaengenLimit = 65536;
        // The longest LIKE or GLOB pattern of such a list, the search text's included.
        static constexpr int MusterLimit = 200;
        // The tables the list statement reads (its own and what it joins); the tenant's text may
        // read no other, so it cannot ask about stored logins, users or the schema. Each is read
        // only through the tenant's view of it (MandantenSicht), in Vorspann.
        QStringList Tabellen;
        // Goes before the list statement's SELECT: a WITH clause in which each of Tabellen stands
        // for the logged-in tenant's own rows of it, so no part of the tenant's text, a subquery
        // included, sees another tenant's rows. Empty for a condition of fixed text.
        QString Vorspann;
        // The name of the tenant's view of a table in Vorspann, the one place its rows are read.
        static QString MandantenSicht(const QString& tabelle) { return QStringLiteral("MandantenSicht_") + tabelle; }
        bool isEmpty() const { return Bedingung.isEmpty(); }
        // Binds the values and, for a condition from the server, limits the query to one reading
        // statement (SQLite's authorizer) within ZeitLimitMs, so that text can neither write nor
        // run a second one nor run without end.
        void bindTo(DbQuery& q) const;
    };

    // Display text of the object of the Z_ERFASSUNG row the query stands on ("Intern" without one;
    // "bitte warten..." while the object's master row has not arrived).
    QString GibAuftragAlsText(const DbQuery& qZER, bool fuerBearbeitung);
    // The object kind and id of the entry with that MobileID; Intern and BelegID untouched without one.
    TObjektTyp GibBelegTypVonZER(const RecordKey& Satz, int& BelegID);
    // Default billing code of a booked object or cost type; "X" when it has none.
    QString GibFakturaCodeVonBeleg(TAuswahlTyp AuswahlTyp, int ID, const QString& NR);
    // Default cost centre of a booked object or cost type; empty when it has none.
    QString GibKSVonBeleg(TAuswahlTyp AuswahlTyp, int ID, const QString& NR);
    QString GibKABezVonKA(const QString& KA);
    int GibKAStdETyp(const QString& KA);   // 0 without a row
    int GibKAtype(const QString& KA);      // 1 without a row
    QString GibKSBezVonKS(const QString& KS);
    static QString gibKuzrzeichenZuTyp(TObjektTyp typ);
    QString GibMaterialBezeichnungZuMatID(int MatID, bool MitMatNr);
    QString GibMaterialZusatztextZuMatID(int MatID);
    QString GibMengenEinheitZuMatID(int MatID);
    double GibPreiseinheitZuMatID(int MatID);   // 1 for none or 0
    // Cost types offered for a project (0 = none): the running phases' cost types, narrowed by
    // the group's list of AktuelleLPE.
    TListenFilter GibKostenArtenFilter(int PROID);
    // Cost centres of the group of AktuelleLPE.
    TListenFilter GibKostenStellenFilter();
    // The group's standard condition for a table, " and (" + the tenant's text + ")" with the text
    // on lines of its own, every "[LPE_ID]" outside the text's literals bound as the person id,
    // and the table limited to the tenant's rows (Vorspann). Throws DbError for a text that closes
    // parentheses it did not open or names the tenant's view itself, and for a table without a
    // Mandant_ID column (its rows are no tenant's own, so none may be offered to a filter).
    TListenFilter GibFilterStringStandart(const QString& Tabelle, int LPE_ID);
    // Shows AktuelleLPEName in a label (any object with a "text" property).
    void SchreibeUsernamePersonalInLabel(QObject* daslabel);
    // The status picture's index of a day-overview row: 0 on the device, 1 on the server, 2, and
    // for rows that may no longer be changed 3, 4 (on the device) or 5 (on the server).
    int GibAmpelStatus(bool zpz, bool zer, int ID, int MobileID, int Cloudstatus, int LPEID);
    // Attendance and work hours of AktuelleLPE per day from ErsterTag to LetzterTag, one call of
    // TagesStundenAdd(day, attendance hours, work hours) per day that has any, in day order.
    void KalenderansichtFuelleStunden(const std::function<void(TDateTime, double, double)>& TagesStundenAdd,
                                      TDateTime ErsterTag, TDateTime LetzterTag);

    // ==== section: selection lists ====

    // Fills a pick list with the choices of one kind. Top 0 means the setting "AuswahlAnzahl";
    // Filter is the typed search text, matched anywhere in the kind's searched columns; Pro_ID is
    // the project of the entry being edited (cost types only). Afterwards LVAuswahl.Tag holds the
    // kind and each row's Tag its record value. awtNone leaves the list as it is. A failing
    // statement ends the filling and reaches the caller as DbError.
    void ZeigeAuswahlRefreshDaten(TListViewData& LVAuswahl, TAuswahlTyp AuswahlTyp, int Top, const QString& Filter, int Pro_ID);
    // Whether the row a pick list showed (by its id, or its number for kinds without one) is
    // still in the file; the download may have removed it while the list was open.
    bool AuswahlZeileVorhanden(TAuswahlTyp AuswahlTyp, int ID, const QString& Nummer);

    // ==== section: barcode ====

    // The stored number of the cost type or cost centre whose number equals the code, ignoring
    // case; "KostenArtNichtVorhanden" when none does.
    QString ScanGibKostenart(const QString& KA);
    QString ScanGibKostenStelle(const QString& KS);
    // The material whose EAN code, else number, else alternative number is the code (in that order);
    // fills its number, search name and unit. -1, the texts unchanged, when none is.
    int ScanGibMatID(const QString& Barcode, QString& MatNR, QString& MatBez, QString& Einheit);
    // The order, work order, project or address with that number; -1 when none (or another kind).
    int ScanGibObjektID(TObjektTyp typ, const QString& IdentNr);

    // ==== section: time entries ====

    // Limits of what a time entry accepts; a value outside them is refused and the row is left alone.
    static constexpr double ZerMaxAnzahl = 1000000.0;  // hours, units or pieces of one entry
    static constexpr int ZerMaxKm = 100000;
    static bool ZerAnzahlErlaubt(double anzahl) { return std::isfinite(anzahl) && anzahl >= 0.0 && anzahl <= ZerMaxAnzahl; }

    std::int32_t Zer_AktuelleMobileIDlese();
    void ZER_AktuelleMobileIDschreibe(std::int32_t MobileID);
    // A running entry for AktuelleLPE from Zeitstempel (rounded). The new MobileID; -1 when there
    // is no current person, 0 when the insert failed.
    std::int32_t ZER_Neu(TDateTime Zeitstempel);
    void ZER_speichernAnzahl(const RecordKey& Satz, double anzahl);
    void ZER_speichernBez(const RecordKey& Satz, const QString& Bezeichnung);
    void ZER_speichernDatum(const RecordKey& Satz, TDateTime datum);
    void ZER_speichernFAKT(const RecordKey& Satz, const QString& fakt);
    void ZER_speichernIstKomplett(const RecordKey& Satz, bool komplett);
    void ZER_speichernKM(const RecordKey& Satz, int km);
    void ZER_speichernKS(const RecordKey& Satz, const QString& KS);
    void ZER_speichernMaterial(const RecordKey& Satz, int MatID);
    void ZER_speichernText(const RecordKey& Satz, const QString& Zusatztext);
    void ZER_speichernType(const RecordKey& Satz, int ZerType);
    void ZER_speichernZerLeistung(const RecordKey& Satz, int MatID);
    // Art 0 order, 1 work order, 2 project, 3 address, 4 internal work; another Art changes nothing.
    void ZER_speichernBeleg(const RecordKey& Satz, int Art, int ID);
    // Times of day (von, dauer 0 to 24 h); an end of 24:00 or later is stored as its time of day
    // plus one day. Values out of range are refused.
    void ZER_speichernZeiten(const RecordKey& Satz, TDateTime von, TDateTime bis, TDateTime dauer, double std100,
                             bool nurVonZeit, bool VonIstNULL);
    // The cost type and the tax and account fields it brings. A failing read reaches the caller.
    void ZER_speichernKA(const RecordKey& Satz, const QString& KA);
    void ZER_SetzeSperre(const RecordKey& Satz, bool sperren);
    void ZER_SetzeIntern(const RecordKey& Satz);
    void ZER_TauscheLPEID(const RecordKey& Satz, int NeueLPEID);
    bool ZER_gibIstKomplett(const RecordKey& Satz);
    double ZER_GibStundenZuTag(TDateTime datum, int LPEID);
    // Closes the person's other running entries of the day at AktuellesVon; true when one was
    // closed. A failing read reaches the caller.
    bool ZER_offeneZeitenAbschliessen(TDateTime datum, TDateTime AktuellesVon, int LPEID, std::int32_t MobileID,
                                      bool PauseSchreibeMobileID, bool IstTeamBerechtigung, bool IstTeamStempelung);
    // Soft delete: the row stays marked until the upload has told the server.
    bool ZER_LoescheDatensatz(const RecordKey& Satz);
    // Soft delete of the entry, or of every copy of its team group; false, with nothing deleted,
    // when the group could not be read or written.
    bool ZER_LoescheDatensatzTeam(const RecordKey& Satz);

    // ==== section: costs ====

    // Recomputes rates and amounts of the entry from its type and the master data.
    // A failing read reaches the caller; a failing write leaves the former amounts.
    void ZER_speichernKosten(const RecordKey& Satz);

    // ==== section: attendance ====

    // The attendance record open in the editor (setting "aktuelleZPZ"; 0 = none).
    std::int32_t ZPZ_AktuelleMobileIDlese();
    void ZPZ_AktuelleMobileIDschreibe(std::int32_t MobileID);
    // A running record for the person from Zeitstempel (rounded): the new MobileID; -1 when the
    // user may not record attendance for that person, 0 when the insert failed.
    std::int32_t ZPZ_Neu(TDateTime Zeitstempel, int LPE_ID);
    // Starts the person's attendance when work begins and the rights ask for it; true when one was
    // started. A failing read reaches the caller.
    bool ZPZ_PruefeAufOffeneZPZundStarteZPZ(int LPE_ID, TDateTime Zeitstempel, bool bIstTerminal);
    // Times of day (an end of 24:00 is 1.0). With nurVonZeit only the start. Ending today's record
    // may end the person's (or the team's) running time entries. An end before the start, or
    // values out of range, are refused and leave the row alone: false then, or when the statement
    // failed. A record that is gone still ends the running time entries.
    bool ZPZ_speichernZeiten(const RecordKey& Satz, TDateTime datum, TDateTime von, TDateTime bis, TDateTime dauer,
                             double std100, bool nurVonZeit);
    // Both false when the statement failed or found no row.
    bool ZPZ_speichernIstKomplett(const RecordKey& Satz, bool komplett);
    bool ZPZ_SetzeGeperrt(const RecordKey& Satz, bool sperren);
    void ZPZ_speichernDatum(const RecordKey& Satz, TDateTime datum);
    // A failing read reaches the caller.
    bool ZPZ_gibIstKomplett(const RecordKey& Satz);
    double ZPZ_GibStundenZuTag(TDateTime datum, int LPEID);
    // Soft delete; false when the statement failed.
    bool ZPZ_LoescheDatensatz(const RecordKey& Satz);
    // Soft delete of the record, or of every copy of its team group.
    bool ZPZ_LoescheDatensatzTeam(const RecordKey& Satz);

private:
    // "UPDATE Z_Praesenzzeit SET <setList>" with the audit columns on the tenant's record.
    // Guarded: false when the statement failed or found no row; `fehler` (when given) tells the two apart.
    bool ZPZ_Aendern(const RecordKey& Satz, const QString& setList, const std::function<void(DbQuery&)>& bind,
                     bool* fehler = nullptr);
public:

    // ==== section: pauses and midnight split ====

    // Set while a pause closes all open records at once; cleared at start-up.
    bool PauseSchliesstAlle = false;
    // Set while the midnight split runs: the pause steps work on yesterday and end it at 24:00.
    bool MitternachtLaeuft = false;

    // Closes AktuelleLPE's running time entries (with MitTeam also the active team's) and, with
    // the attendance rights, the running attendance at the rounded dtJetzt.
    void PauseStartePause(bool MitTeam, TDateTime dtJetzt);
    // Starts a new attendance and a new time entry continuing the paused one; forgets the pause.
    // False when the continuation could not be saved for the team (its reason noted): the
    // person's own continuation stays, the team's copies are not made.
    bool PauseBeendenUndFortsetzen(int LPE_ID, bool MitTeam, TDateTime dtJetzt);
    void PauseBeendePraesenzzeit(TDateTime dtJetzt);
    // Forgets AktuelleLPE's pause without continuing.
    void PauseAbbrechen();
    // Whether a pause runs and since when (1900-01-01 without one). The answer is kept for a
    // second, for whichever person asks.
    bool PauseGibIstPauseAktiv(int LPE_ID, TDateTime& Zeitstempel);
    // The paused record of the person, 0 when none or on a failing read.
    std::int32_t PauseLeseMobileID_ZER(int LPE_ID);
    std::int32_t PauseLeseMobileID_ZPZ(int LPE_ID);
    // Records the entry as the person's paused one (one row a person).
    void PauseSchreibeMobileID_ZER(int LPE_ID, std::int32_t MobileID);
    void PauseSchreibeMobileID_ZPZ(int LPE_ID, std::int32_t MobileID);
    void PauseLoescheMobileID_ZER(int LPE_ID);
    void PauseLoescheMobileID_ZPZ(int LPE_ID);
    // Whether AktuelleLPE still has work running from yesterday that the split should end.
    bool MitternachtsStempelnNotwendig();
    // Ends yesterday's running work at 24:00 and continues it at 00:00 today; true when it did.
    bool MitternachtsStempelung();

private:
    struct PauseCache {
        bool gefuellt = false;
        bool aktiv = false;
        TDateTime zeitstempel;
        TDateTime berechnet;
    } FPauseCache;
public:

    // ==== section: team recording ====
    // Team recording, within the logged-in tenant. The active team (Moravel_TeamAktiveLPE) is the
    // device's choice of persons a leader records for; a team group is one GUID whose link rows
    // (Moravel_Team, Moravel_TeamZPZ) tie a record to its copies for the other members.

    // The active team. The reads, the toggle and the pruning are not guarded: a failure reaches
    // the caller.
    bool TeamAktiveTeamMitgliederVorhanden();
    // Puts AktuelleLPE into an empty active team first; then whether the person is a member.
    bool TeamIstLPEImTeamOrSet(int LPEID);
    void TeamToggleTeamInListView(int LPE_ID, bool Aktiv);
    void TeamLoescheAktiveTeamLPEs();
    // Removes the members the logged-in user may no longer record for: persons outside the team
    // filter of the user's group, and persons who are no longer users of the tenant.
    void TeamLoescheUngueltigeAktiveTeamLPE();
    // " AND Moravel_User.USR_UserBO in (1,2,3)" with the persons the user's group may record for;
    // empty when the group names none (every user of the tenant).
    QString TeamGibTeamFilterAusBerechtigungen(int iUserLPEID);
    // The team selection: the logged-in person first, then the persons the team filter allows,
    // each part by user name; TeamText, TeamLPEID, and TeamAccessory with the check mark for
    // members of the active team. The single-person selection has the same rows without marks.
    void TeamFuelleListView(TListViewData& LV);
    void TeamFuelleListViewEinzel(TListViewData& LV);
    // The members' user names joined with " | "; AktuelleLPEName while the team is empty.
    QString TeamGibTeamMitgliederAlsString();

    // Whether the record has a link row of a team group (active or not). A failing read reaches the caller.
    bool TeamIstBestehenderEintrag(const RecordKey& Satz);
    bool TeamIstBestehenderEintragZPZ(const RecordKey& Satz);
    // True and the group's GUID when the record is linked; false and a fresh GUID otherwise.
    // A failing read reaches the caller.
    bool TeamIstBestehenderEintragGibGUIDZER(const RecordKey& Satz, QString& GUID);
    bool TeamIstBestehenderEintragGibGUIDZPZ(const RecordKey& Satz, QString& GUID);
    // The active team becomes the persons of the record's group (empty without a group); true
    // when the record has a group.
    bool TeamSchreibeMoravel_TeamInMoravel_TeamAktiveLPE(const RecordKey& Satz);
    void TeamSchreibeMoravel_TeamInMoravel_TeamAktiveLPEZPZ(const RecordKey& Satz);
    // Whether the persons of the entry's group differ from the active team.
    bool TeamTeamZERistAbweichendAktiveTeamLPEs(const RecordKey& Satz);

    // One link row (INSERT OR REPLACE), active and marked for upload; false when it failed.
    bool TeamSchreibeMoravel_Team(std::int32_t ZerID, std::int32_t MobileID, const QString& GUID);
    bool TeamSchreibeMoravel_TeamZPZ(std::int32_t ZPZID, std::int32_t MobileID, const QString& GUID);
    // A copy of the source record for the person under the new id, through the scratch table;
    // false when any of its statements failed or the id is taken (nothing is then inserted).
    bool ZERKopieFuerMitglied(int LPE_ID, std::int32_t NeueID, const RecordKey& Quelle);
    bool ZPZKopieFuerMitglied(int LPE_ID, std::int32_t NeueID, const RecordKey& Quelle);

    // Copies the record to every member of the active team the user may record for, as one team
    // group (rebuilt when the record already has one), and finishes the copies and the record.
    // Each member gets a whole copy with its link or nothing. False, with nothing changed, when
    // the record is missing or the save failed; the failure's reason is then noted (FailureNote),
    // also where the group may not be changed: its records cannot be told apart, or a copy made
    // on another device has not come down yet.
    bool TeamZerSpeichernFuerAlle(const RecordKey& ORIGMobileID);
    bool TeamZPZSpeichernFuerAlle(const RecordKey& ORIGMobileID);
    // Soft-deletes the other copies of the entry's group and deactivates all its links. Throws,
    // with the group left as it was, when a copy refuses its delete, the group may not be changed
    // (as for the save) or the file fails.
    void TeamZERLoescheAlleTeameintraege(const RecordKey& Satz);
    // Deactivates all links of the record's group; the records stay.
    void TeamZPZLoescheTeamZurodnung(const RecordKey& Satz);
    // The soft delete of a whole group: every record linked to it and every link row; false when
    // the record has no group (and nothing was done). Throws, with nothing changed, when a record
    // of the group refuses its delete or the links cannot be ended.
    bool TeamLoescheGruppeZER(const RecordKey& Satz);
    bool TeamLoescheGruppeZPZ(const RecordKey& Satz);
    // Closes the running entries of every active member (bZER true only).
    void TeamOffeneZeitenAbschliessen(bool bZER, TDateTime datum, TDateTime AktuellesVon);
    // Closes the running entries of the persons of the entry's group who are no longer in the
    // active team. A failing read ends it quietly.
    void TeamSchliesseMehrereOffeneZERs(TDateTime datum, TDateTime AktuellesVon, const RecordKey& Satz,
                                        std::int32_t EigeneMobileID);
    // The id of a member's copy after `id`: `schritt` further on, past the values 0, -1 and -2
    // that callers read as "no record", staying a local (negative) id.
    static std::int32_t TeamNaechsteKopieID(std::int32_t id, std::int32_t schritt);

    // ==== section: planning data ====

    // One field of a planned job, written without marking it for upload. Feld is MPL_Betreff or
    // MPL_Text and nothing else; Wert is bound by typ. False when nothing was written.
    bool Planung_AenderungenSpeichern(const QString& Feld, const QVariant& Wert, TTextEditTyp typ, const QString& GUID);
    // Done or open again; this one marks the job for upload.
    bool Planung_SpeichernErledigt(const QString& GUID, bool istErledigt);
    bool Planung_SpeichernKostenart(const QString& GUID, const QString& KA);
    // Links the job to one object by Art's first letter (A, B, W, P; I = internal work, none).
    bool Planung_SpeichernObjekt(const QString& GUID, const QString& Art, int ID);
    bool Planung_SpeichernOrderNr(const QString& MontageGUID, int OrderNr);
    // OhneTeamGUID or a team of the tenant.
    bool Planung_SpeichernTeam(const QString& MontageGUID, const QString& TeamGUID);
    // Team administration (planning level 3): a new team "Team"; its GUID, empty when none was made
    // (below level 3, or the insert failed).
    QString Planung_TeamNeu(const QString& UserKurz);
    // The person becomes the team's one leader (a member already in the team is made the leader)
    // and the team takes the person's name.
    bool Planung_TeamLeaderEintragen(const QString& TeamGUID, int LPE_ID, const QString& UserKurz);
    bool Planung_TeamFarbeSpeichern(const QString& TeamGUID, std::uint32_t Farbe);
    // Every team and member row of the tenant marked for upload.
    void Planung_TeamUndPersonalZumHochladenMarkieren();
    void Planung_FuelleListViewTeams(TListViewData& TeamLV);
    // The number of teams the logged-in user may see.
    int Planung_GibAnzahlTeams();
    std::uint32_t Planung_TeamGibFarbe(const QString& TeamGUID);
    int Planung_TeamGibLeaderLPE(const QString& TeamGUID);
    QString Planung_GibPersonalSuchBez(int LPE_ID);
    // From the current row of a query over Planung.
    QString Planung_GibObjektAlsText(const DbQuery& q, bool fuerBearbeitung);
    void Planung_GibObjektAdressen(const DbQuery& q, int& RAdr, int& LAdr);
    // True when Planung_TeamErlaubnis limits the user to some teams.
    bool Planung_IstTeamEingeschraenkt(int UserID);
    // The logged-in user's planning level allows team administration.
    bool Planung_DarfTeamsVerwalten();

    // ==== section: planning detail list ====

    // The detail rows of one job: team, object, addresses with telephone numbers, cost type and
    // description; each row's Tag is its TTextEditTyp or -1.
    void Planung_FuelleListviewDetailanzeige(TListViewData& DetailLV, const QString& GUID, bool FuerPhone);

signals:
    // Sent by BeendeSitzung, on the UI thread.
    void SitzungEndet();

private:
    std::unique_ptr<RemoteMandantLookup> FRemoteMandantLookup;
    std::optional<RemoteError> FLoginServerFehler;
    QString FLoginGeraetFehler;
    // fehler: what ended the remote check; nullptr: the connection's own last error.
    void MerkeLoginServerFehler(const std::exception* fehler = nullptr);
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
