#include "TDatenAusCloudThread.h"
#include "FailureText.h"

#include "SyncStatements.h"

#include "Clock.h"
#include "DbConnection.h"
#include "DbError.h"
#include "Scheduler.h"
#include "TVerschluesseln.h"
#include "Tdm.h"
#include "platform/remote/RemoteConnection.h"
#include "platform/remote/RemoteDataset.h"
#include "platform/remote/RemoteError.h"

#include <QDebug>
#include <QDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <tuple>

namespace {
const QString kSelectInt = QStringLiteral(" SELECT INTVALUE FROM INTERNAL  WHERE KEYVALUE = :KEYVALUE");
const QString kSelectTxt = QStringLiteral("select TXTVALUE from INTERNAL  WHERE KEYVALUE = :KEYVALUE");
const QString kWriteInt = QStringLiteral("INSERT OR REPLACE INTO INTERNAL (KEYVALUE,INTVALUE) VALUES (:KEYVALUE,:INTVALUE) ");
const QString kWriteTxt = QStringLiteral("INSERT OR REPLACE INTO INTERNAL (KEYVALUE,TXTVALUE) VALUES (:KEYVALUE,:TXTVALUE) ");

std::atomic<int> g_warteSchritte{51};

// The bodies that run right now. The registry is never destroyed, so a body that outlives the
// program's static data still finds it.
struct Registry {
    std::mutex mutex;
    std::condition_variable ended;
    std::set<std::shared_ptr<SyncThreadState>> running;
};
Registry& registry()
{
    static Registry* r = new Registry;
    return *r;
}
}

// ---- thread-side query ----

namespace CloudThread {

TMeineFDQuery::TMeineFDQuery(TDatenAusCloudThread& thread) : DbQuery(thread.Fcon_sqlite.get()), m_thread(thread)
{
    ++m_thread.FLiveQueries;
}

TMeineFDQuery::~TMeineFDQuery()
{
    close();
    if (--m_thread.FLiveQueries <= 0) {
        m_thread.FLiveQueries = 0;
        // The last query of a step hands the file back, so the UI connection can take it; the
        // handle stays with its schema, so the next step does not read the schema again.
        m_thread.GibDateiZurueck();
    }
}

void TMeineFDQuery::beforeOpen()
{
    m_thread.VorLokalerAnweisung(sql());
    WarteAufThread();
}
void TMeineFDQuery::beforeExecute()
{
    m_thread.VorLokalerAnweisung(sql());
    WarteAufThread();
}

void TMeineFDQuery::WarteAufThread()
{
    // The flags only mirror the file's lease, which the clone takes when it opens; so the wait is
    // bounded by the lease's own limit and ends early when the thread is told to terminate.
    SyncThreadState& s = *m_thread.FState;
    DbConnection* const c = connection();
    // Inside a hold (another query of the step keeps the file) the statement goes on: the window
    // waits for the hold's end through the lease, and a wait here with the file held would keep
    // both waiting until the limit.
    if (c && c->isOpen()) {
        s.bSQLiteInVerwendung = true;
        return;
    }
    const int limitMs = c ? c->options().leaseTimeoutMs : 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (s.bSQLiteGesperrt.load() && !s.Terminated() && std::chrono::steady_clock::now() < limit) {
        s.bSQLiteInVerwendung = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The flag follows the lease: set once the clone holds the file. Set before, while the clone
    // still waits for the window's hold, it would make the window's next statement wait for a
    // thread that waits for the window.
    if (c)
        c->open();
    s.bSQLiteInVerwendung = true;
}

}

// ---- construction and life cycle ----

TDatenAusCloudThread::TDatenAusCloudThread(TSyncThreadType typ, std::unique_ptr<DbConnection> FDConnClone,
                                           int MandantPin, const QString& MandantKennwort,
                                           TNotifyUpdateThread NotifyThread, int MandantStatus)
    : FState(std::make_shared<SyncThreadState>()),
      Fcon_sqlite(std::move(FDConnClone)),
      FRemoteDatabase1(std::make_unique<RemoteConnection>()),
      FSyncThreadType(typ),
      FNotifyUpdateThreadMitStatus(std::move(NotifyThread)),
      FMandantPIN(MandantPin),
      FMandantKennwort(MandantKennwort),
      FMandantStatus(MandantStatus)
{
    FState->bSQLiteGesperrt = false;
    FState->bSQLiteInVerwendung = false;
    FLiveQueries = 0;
    // The clone only borrows the file; writing the whole log back at a close is left to the UI
    // connection's final close, so a thread that ends never keeps the window waiting for the disk.
    // It writes a grown log back after handing the file back, since the window's commits never do.
    if (Fcon_sqlite) {
        DbConnectionOptions o = Fcon_sqlite->options();
        o.checkpointOnClose = false;
        o.autoCheckpoint = true;
        Fcon_sqlite->setOptions(o);
        // Told to end, the thread stops waiting for the file at once: each statement would
        // otherwise sit out the whole lease limit while the window holds the file.
        const std::shared_ptr<SyncThreadState> state = FState;
        Fcon_sqlite->setLeaseAbandoned([state] { return state->Terminated(); });
    }
}

TDatenAusCloudThread::~TDatenAusCloudThread()
{
    FState->bSQLiteInVerwendung = false;
    try {
        if (Fcon_sqlite)
            Fcon_sqlite->close();
    } catch (...) {
        FailureText::logCaught(QStringLiteral("Synchronisation: lokale Verbindung des Threads nicht geschlossen"));
    }
    try {
        if (FRemoteDatabase1)
            FRemoteDatabase1->disconnect();
    } catch (...) {
        FailureText::logCaught(QStringLiteral("Synchronisation: Verbindung zum Server nicht getrennt"));
    }
}

std::shared_ptr<SyncThreadState> TDatenAusCloudThread::CreateWithSync(std::unique_ptr<DbConnection> FDConnClone,
                                                                      int MandantPin, const QString& MandantKennwort,
                                                                      int LPE_ID, TNotifyUpdateThread NotifyThread,
                                                                      int MandantStatus, int PlanungTyp,
                                                                      bool PlanungGeloescht, const QString& AppVersion)
{
    auto* t = new TDatenAusCloudThread(TSyncThreadType::sttSyncData, std::move(FDConnClone), MandantPin,
                                       MandantKennwort, std::move(NotifyThread), MandantStatus);
    t->FAppVersion = AppVersion;
    t->FPlanungTyp = PlanungTyp;
    t->FPlanungGeloescht = PlanungGeloescht;
    t->FLPE_ID = LPE_ID;
    auto state = t->FState;
    Starte(t);
    return state;
}

std::shared_ptr<SyncThreadState> TDatenAusCloudThread::CreateCheckUpdatesVerfuegbar(
    std::unique_ptr<DbConnection> FDConnClone, int MandantPin, const QString& MandantKennwort,
    TNotifyUpdateThread NotifyThread, int MandantStatus)
{
    auto* t = new TDatenAusCloudThread(TSyncThreadType::sttCheckUpdate, std::move(FDConnClone), MandantPin,
                                       MandantKennwort, std::move(NotifyThread), MandantStatus);
    auto state = t->FState;
    Starte(t);
    return state;
}

std::unique_ptr<TDatenAusCloudThread> TDatenAusCloudThread::CreateOhneStart(TSyncThreadType typ,
                                                                            std::unique_ptr<DbConnection> FDConnClone,
                                                                            int MandantPin,
                                                                            TNotifyUpdateThread NotifyThread,
                                                                            int MandantStatus, const QString& AppVersion)
{
    std::unique_ptr<TDatenAusCloudThread> t(new TDatenAusCloudThread(typ, std::move(FDConnClone), MandantPin,
                                                                      QString(), std::move(NotifyThread),
                                                                      MandantStatus));
    t->FAppVersion = AppVersion;
    t->FPlanungTyp = 1;
    return t;
}

void TDatenAusCloudThread::Starte(TDatenAusCloudThread* thread)
{
    // The body owns the object: it is freed on this thread as soon as the body has ended, so
    // nobody has to wait for it or release it later.
    StarteFreienThread(thread->FState, [thread] {
        try {
            thread->Execute();
        } catch (...) {
            FailureText::logCaught(QStringLiteral("Synchronisation: Thread mit einem Fehler beendet"));
        }
        delete thread;
    });
}

void TDatenAusCloudThread::StarteFreienThread(std::shared_ptr<SyncThreadState> state, std::function<void()> body)
{
    Registry& r = registry();
    {
        std::lock_guard<std::mutex> lock(r.mutex);
        r.running.insert(state);
    }
    std::thread([state, body = std::move(body)] {
        body();
        Registry& reg = registry();
        std::lock_guard<std::mutex> lock(reg.mutex);
        reg.running.erase(state);
        reg.ended.notify_all();
    }).detach();
}

void TDatenAusCloudThread::BeendeAlleThreads()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    for (const auto& s : r.running)
        s->Terminate();
}

bool TDatenAusCloudThread::WarteAufAlleThreads(int timeoutMs)
{
    Registry& r = registry();
    std::unique_lock<std::mutex> lock(r.mutex);
    return r.ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return r.running.empty(); });
}

int TDatenAusCloudThread::LaufendeThreads()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return static_cast<int>(r.running.size());
}

void TDatenAusCloudThread::setWarteSchritteForTesting(int steps)
{
    g_warteSchritte = steps < 1 ? 1 : steps;
}

void TDatenAusCloudThread::Schlafe(int ms)
{
    while (ms > 0 && !Terminated()) {
        const int step = ms < 100 ? ms : 100;
        std::this_thread::sleep_for(std::chrono::milliseconds(step));
        ms -= step;
    }
}

// ---- the body ----

void TDatenAusCloudThread::Execute()
{
    try {
        Schlafe(50);
        Vorbereiten();
        switch (FSyncThreadType) {
        case TSyncThreadType::sttCheckUpdate:
            PruefeAufAenderungen();
            break;
        case TSyncThreadType::sttSyncData:
            Synchronisiere();
            break;
        case TSyncThreadType::sttNonStop:
            break;
        }
    } catch (...) {
        FailureText::logCaught(QStringLiteral("Synchronisation: Lauf mit einem Fehler beendet, der nächste Lauf macht weiter"));
        // A failure that escapes a step ends the body; what the step stored stays, so the next
        // check thread finds the restart pending.
    }
    FCrypto.reset();
    FMandantCrypto.clear();
}

void TDatenAusCloudThread::Vorbereiten()
{
    if (!Terminated()) {
        FmandantID = InternalLeseINT(QStringLiteral("Mandant_ID"), 0);
        FPlanungAktiv = InternalLeseBool(QStringLiteral("PlanungAktiv"), false);
        FServerVersion = InternalLeseINT(QStringLiteral("ServerVersion"), 0);
    }
    int k1 = 0, k2 = 0, k3 = 0;
    try {
        if (Terminated())
            throw std::runtime_error("terminated");
        auto q = NeueLokaleQuery();
        q->setSql(QStringLiteral(" select  Crypto1, Crypto2, Crypto3 from MandantenLogin  Where MandantID = ")
                  + QString::number(FmandantID) + QStringLiteral(" limit 1"));
        q->open();
        if (!q->eof()) {
            k1 = q->fieldByName(QStringLiteral("Crypto1")).asInteger();
            k2 = q->fieldByName(QStringLiteral("Crypto2")).asInteger();
            k3 = q->fieldByName(QStringLiteral("Crypto3")).asInteger();
        }
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Synchronisation: Schlüssel des Mandanten nicht gelesen, die Grundschlüssel gelten"));
    }
    FCrypto = std::make_unique<TVerschluesseln>(k1, k2, k3, false);
}

// ---- report ----

void TDatenAusCloudThread::SendThreadStatus()
{
    if (!FNotifyUpdateThreadMitStatus)
        return;
    // A report blocks until the window has handled it; the window may use the local file meanwhile,
    // so the thread must not hold it. Every step frees its queries before it reports.
    if (FLiveQueries == 0)
        GibDateiZurueck();
    const TSyncStatus status = FAktuellerSyncStatus;
    const int value = FIFortschritt;
    TNotifyUpdateThread callback = FNotifyUpdateThreadMitStatus;
    // Told to end while the window has not taken the report yet: it is withdrawn, so the thread
    // ends at once and the report never arrives after the thread (and what it reports on) is gone.
    const std::shared_ptr<SyncThreadState> state = FState;
    Scheduler::instance().reportToUi([this, callback, status, value] { callback(this, status, value); },
                                     [state] { return state->Terminated(); });
}

void TDatenAusCloudThread::GibDateiZurueck()
{
    // The flag goes with the lease, before the write-back of a grown log that may follow the
    // hand-over: that runs beside the window's statements, and the window must not wait for it.
    FState->bSQLiteInVerwendung = false;
    if (Fcon_sqlite && Fcon_sqlite->isOpen())
        Fcon_sqlite->releaseFile();
}

// ---- remote connection ----

bool TDatenAusCloudThread::VerbindeRemoteDB()
{
    if (Terminated())
        return false;
    try {
        if (!FRemoteDatabase1->isConnected())
            FRemoteDatabase1->connectFromSettings();
        return FRemoteDatabase1->isConnected();
    } catch (...) {
        FailureText::logCaught(QStringLiteral("TDatenAusCloudThread::VerbindeRemoteDB: fehlgeschlagen, es gilt false"));
        return false;
    }
}

bool TDatenAusCloudThread::IstRemoteVerbunden()
{
    if (Terminated())
        return false;
    return VerbindeRemoteDB();
}

void TDatenAusCloudThread::WarteBisInternetWiederDa()
{
    while (!IstRemoteVerbunden()) {
        if (Terminated())
            return;
        const int steps = g_warteSchritte.load();
        for (int i = 0; i < steps; ++i) {
            if (Terminated())
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}

std::unique_ptr<CloudThread::TMeineFDQuery> TDatenAusCloudThread::NeueLokaleQuery()
{
    return std::make_unique<CloudThread::TMeineFDQuery>(*this);
}

std::unique_ptr<RemoteDataset> TDatenAusCloudThread::NeuesRemoteDataset()
{
    return std::make_unique<RemoteDataset>(*FRemoteDatabase1);
}

// ---- settings ----

int TDatenAusCloudThread::InternalLeseINT(const QString& key, int standard)
{
    if (Terminated())
        return standard;
    try {
        auto q = NeueLokaleQuery();
        q->setSql(kSelectInt);
        q->paramByName(QStringLiteral("KEYVALUE")).setAsString(key);
        q->open();
        if (q->eof())
            return standard;
        const DbField& f = q->fieldByName(QStringLiteral("INTVALUE"));
        if (f.isNull())
            return standard;
        return f.asInteger();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("TDatenAusCloudThread::InternalLeseINT: fehlgeschlagen, es gilt standard"));
        return standard;
    }
}

bool TDatenAusCloudThread::InternalLeseBool(const QString& key, bool standard)
{
    return InternalLeseINT(key, standard ? 1 : 0) != 0;
}

QString TDatenAusCloudThread::InternalLeseTXT(const QString& key, const QString& standard)
{
    if (Terminated())
        return standard;
    try {
        auto q = NeueLokaleQuery();
        q->setSql(kSelectTxt);
        q->paramByName(QStringLiteral("KEYVALUE")).setAsString(key);
        q->open();
        if (q->eof())
            return standard;
        const DbField& f = q->fieldByName(QStringLiteral("TXTVALUE"));
        return f.isNull() ? standard : f.asString();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("TDatenAusCloudThread::InternalLeseTXT: fehlgeschlagen, es gilt standard"));
        return standard;
    }
}

void TDatenAusCloudThread::InternalSchreibeINT(const QString& key, int value)
{
    if (Terminated())
        return;
    try {
        auto q = NeueLokaleQuery();
        q->setSql(kWriteInt);
        q->paramByName(QStringLiteral("KEYVALUE")).setAsString(key);
        q->paramByName(QStringLiteral("INTVALUE")).setAsInteger(value);
        q->execSql();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("TDatenAusCloudThread::InternalSchreibeINT: fehlgeschlagen, es bleibt beim bisherigen Stand"));
    }
}

void TDatenAusCloudThread::InternalSchreibeBool(const QString& key, bool value)
{
    InternalSchreibeINT(key, value ? 1 : 0);
}

void TDatenAusCloudThread::InternalSchreibeTXT(const QString& key, const QString& value)
{
    if (Terminated())
        return;
    try {
        auto q = NeueLokaleQuery();
        q->setSql(kWriteTxt);
        q->paramByName(QStringLiteral("KEYVALUE")).setAsString(key);
        q->paramByName(QStringLiteral("TXTVALUE")).setAsString(value);
        q->execSql();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("TDatenAusCloudThread::InternalSchreibeTXT: fehlgeschlagen, es bleibt beim bisherigen Stand"));
    }
}

// ---- small helpers ----

QString TDatenAusCloudThread::DatumZuText(TDateTime dt)
{
    return dt.toDbText();
}

TDateTime TDatenAusCloudThread::TextZuDatum(const QString& text, TDateTime standard)
{
    if (text.size() != 23)
        return standard;
    auto part = [&](int pos1, int len, bool& ok) { return text.mid(pos1 - 1, len).toInt(&ok); };
    bool ok[7];
    const int y = part(1, 4, ok[0]), mo = part(6, 2, ok[1]), d = part(9, 2, ok[2]);
    const int h = part(12, 2, ok[3]), mi = part(15, 2, ok[4]), s = part(18, 2, ok[5]), ms = part(21, 3, ok[6]);
    for (bool b : ok)
        if (!b)
            return standard;
    if (!QDate::isValid(y, mo, d) || !QTime::isValid(h, mi, s, ms))
        return standard;
    return TDateTime::encode(y, mo, d, h, mi, s, ms);
}

QString TDatenAusCloudThread::GibTempDateiname(const QString& name)
{
    // The window's picture cache: one private folder, the name reduced to a plain file name.
    return Tdm::GibTempBildname(name);
}

const DbField& TDatenAusCloudThread::FeldInZeile(const std::vector<DbField>& row, const QString& name)
{
    for (const auto& f : row)
        if (f.name().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    static const DbField none;
    return none;
}

int TDatenAusCloudThread::GibFirmaPin()
{
    try {
        auto q = NeueLokaleQuery();
        q->setSql(QStringLiteral(" select  FirmaPin from MandantenLogIn  where MandantID = :MandantID  limit 1"));
        q->paramByName(QStringLiteral("MandantID")).setAsInteger(FmandantID);
        q->open();
        return q->eof() ? 0 : q->fieldByName(QStringLiteral("FirmaPin")).asInteger();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("TDatenAusCloudThread::GibFirmaPin: fehlgeschlagen, es gilt 0"));
        return 0;
    }
}

void TDatenAusCloudThread::MeldeClientAenderung()
{
    if (!VerbindeRemoteDB())
        return;
    try {
        auto r = NeuesRemoteDataset();
        r->setSql(QString::fromLatin1(SyncStatements::ClientAenderung));
        r->setInt(QStringLiteral("Mandant_ID"), FmandantID);
        r->execute();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("TDatenAusCloudThread::MeldeClientAenderung: fehlgeschlagen, es bleibt beim bisherigen Stand"));
    }
}

TVerschluesseln* TDatenAusCloudThread::CipherFuerMandant(int mandantID)
{
    if (mandantID == FmandantID && FCrypto) {
        // The thread's own tenant: its keys are known only when its login row is there.
        if (FMandantCrypto.count(mandantID) == 0) {
            bool known = false;
            try {
                auto q = NeueLokaleQuery();
                q->setSql(QStringLiteral("select count(*) as a from MandantenLogIn where MandantID = :MandantID"));
                q->paramByName(QStringLiteral("MandantID")).setAsInteger(mandantID);
                q->open();
                known = !q->eof() && q->fieldByName(QStringLiteral("a")).asInteger() > 0;
            } catch (const std::exception&) {
                FailureText::logCaught(QStringLiteral("TDatenAusCloudThread::CipherFuerMandant: fehlgeschlagen, es bleibt beim bisherigen Stand"));
            }
            FMandantCrypto[mandantID] = known ? std::make_unique<TVerschluesseln>(*FCrypto) : nullptr;
        }
        return FMandantCrypto[mandantID].get();
    }
    auto it = FMandantCrypto.find(mandantID);
    if (it != FMandantCrypto.end())
        return it->second.get();
    std::unique_ptr<TVerschluesseln> c;
    try {
        auto q = NeueLokaleQuery();
        q->setSql(QStringLiteral(" select  Crypto1, Crypto2, Crypto3 from MandantenLogin  Where MandantID = :MandantID limit 1"));
        q->paramByName(QStringLiteral("MandantID")).setAsInteger(mandantID);
        q->open();
        if (!q->eof())
            c = std::make_unique<TVerschluesseln>(q->fieldByName(QStringLiteral("Crypto1")).asInteger(),
                                                  q->fieldByName(QStringLiteral("Crypto2")).asInteger(),
                                                  q->fieldByName(QStringLiteral("Crypto3")).asInteger(), false);
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("TDatenAusCloudThread::CipherFuerMandant: fehlgeschlagen, es gilt nullptr"));
        // Unknown for now: the row waits and the next run asks again.
        return nullptr;
    }
    TVerschluesseln* result = c.get();
    FMandantCrypto[mandantID] = std::move(c);
    return result;
}

// ---- pauses of failing steps ----

namespace {
struct Pause {
    qint64 naechsterVersuch = 0; // monotonic milliseconds
    int sekunden = 0;
    bool speicherVoll = false;   // the step's last failure was for lack of space
};
using PausenSchluessel = std::pair<int, TDatenAusCloudThread::SyncSchritt>;
// A row's pause: the thread's tenant, the table, the row's key.
using ZeilenPausenSchluessel = std::tuple<int, QString, QString>;
std::mutex g_pausenMutex;
// Shared by every thread of the process and never destroyed, like the registry above.
std::map<PausenSchluessel, Pause>& pausen()
{
    static auto* m = new std::map<PausenSchluessel, Pause>;
    return *m;
}
std::map<ZeilenPausenSchluessel, Pause>& zeilenPausen()
{
    static auto* m = new std::map<ZeilenPausenSchluessel, Pause>;
    return *m;
}

void verlaengere(Pause& p)
{
    p.sekunden = p.sekunden == 0 ? TDatenAusCloudThread::WartezeitStartSek
                                 : std::min(p.sekunden * 2, TDatenAusCloudThread::WartezeitMaxSek);
    p.naechsterVersuch = Clock::monotonicMSecs() + static_cast<qint64>(p.sekunden) * 1000;
}

// A reason as it goes into the middle of a log line.
QString ohnePunkt(QString grund)
{
    grund = grund.trimmed();
    while (grund.endsWith(QLatin1Char('.')))
        grund.chop(1);
    return grund.isEmpty() ? QStringLiteral("ohne Angabe") : grund;
}

// The seconds the step now waits.
int schrittFehlgeschlagen(int mandantID, TDatenAusCloudThread::SyncSchritt schritt, bool speicherVoll)
{
    std::lock_guard<std::mutex> lock(g_pausenMutex);
    Pause& p = pausen()[{mandantID, schritt}];
    verlaengere(p);
    p.speicherVoll = speicherVoll;
    return p.sekunden;
}

void schrittGelungen(int mandantID, TDatenAusCloudThread::SyncSchritt schritt)
{
    std::lock_guard<std::mutex> lock(g_pausenMutex);
    pausen().erase({mandantID, schritt});
}
}

namespace {
// What the window was last told of each tenant: a step of it waits for space. Per tenant, as the
// steps' pauses are: a run of another tenant says nothing about this one's.
std::mutex g_speicherMutex;
std::map<int, bool>& speicherVollGemeldet()
{
    static auto* m = new std::map<int, bool>;
    return *m;
}

// A step of the tenant failed for lack of space and has not gone through since.
bool schrittWartetAufSpeicher(int mandantID)
{
    std::lock_guard<std::mutex> lock(g_pausenMutex);
    for (const auto& [schluessel, pause] : pausen())
        if (schluessel.first == mandantID && pause.speicherVoll)
            return true;
    return false;
}
}

bool TDatenAusCloudThread::SchrittWartet(int mandantID, SyncSchritt schritt)
{
    std::lock_guard<std::mutex> lock(g_pausenMutex);
    const auto it = pausen().find({mandantID, schritt});
    return it != pausen().end() && Clock::monotonicMSecs() < it->second.naechsterVersuch;
}

bool TDatenAusCloudThread::SchrittWiederFaellig(int mandantID)
{
    std::lock_guard<std::mutex> lock(g_pausenMutex);
    const qint64 jetzt = Clock::monotonicMSecs();
    for (const auto& [schluessel, pause] : pausen())
        if (schluessel.first == mandantID && jetzt >= pause.naechsterVersuch)
            return true;
    return false;
}

void TDatenAusCloudThread::WartezeitenZuruecksetzen()
{
    std::lock_guard<std::mutex> lock(g_pausenMutex);
    pausen().clear();
    zeilenPausen().clear();
}

bool TDatenAusCloudThread::ZeileWartet(int mandantID, const QString& tabelle, const QString& schluessel)
{
    std::lock_guard<std::mutex> lock(g_pausenMutex);
    const auto it = zeilenPausen().find({mandantID, tabelle, schluessel});
    return it != zeilenPausen().end() && Clock::monotonicMSecs() < it->second.naechsterVersuch;
}

bool TDatenAusCloudThread::ZeileAbgelehnt(const QString& tabelle, const QString& schluessel, const std::exception& fehler)
{
    const auto* remote = dynamic_cast<const RemoteError*>(&fehler);
    if (!remote || remote->kind() != RemoteError::Kind::Server)
        return false;
    ZeileZurueckstellen(tabelle, schluessel, QStringLiteral("vom Server abgelehnt"), remote->message());
    return true;
}

void TDatenAusCloudThread::ZeileZurueckstellen(const QString& tabelle, const QString& schluessel, const QString& wer,
                                               const QString& grund)
{
    const int sekunden = ZeileZurueckstellen(tabelle, schluessel);
    MeldeZeile(tabelle, schluessel, wer, grund, QStringLiteral("Sie wartet %1 Sekunden bis zum nächsten Versuch.").arg(sekunden));
}

void TDatenAusCloudThread::MeldeZeile(const QString& tabelle, const QString& schluessel, const QString& wer, const QString& grund,
                                      const QString& folge)
{
    // The key as the row's own tenant and key: "1:-2000" reads "Mandant 1, -2000".
    const qsizetype trenner = schluessel.indexOf(QLatin1Char(':'));
    const QString zeile = trenner < 0 ? schluessel
                                      : QStringLiteral("Mandant %1, %2").arg(schluessel.left(trenner), schluessel.mid(trenner + 1));
    qWarning().noquote() << QStringLiteral("Synchronisation: Zeile [%2] von %1 %3: %4. %5").arg(tabelle, zeile, wer, ohnePunkt(grund), folge);
}

int TDatenAusCloudThread::ZeileZurueckstellen(const QString& tabelle, const QString& schluessel)
{
    std::lock_guard<std::mutex> lock(g_pausenMutex);
    Pause& p = zeilenPausen()[{FmandantID, tabelle, schluessel}];
    verlaengere(p);
    return p.sekunden;
}

void TDatenAusCloudThread::ZeileGelungen(const QString& tabelle, const QString& schluessel)
{
    std::lock_guard<std::mutex> lock(g_pausenMutex);
    zeilenPausen().erase({FmandantID, tabelle, schluessel});
}

bool TDatenAusCloudThread::HatZeilenPausen(const QString& tabelle)
{
    std::lock_guard<std::mutex> lock(g_pausenMutex);
    for (const auto& [schluessel, pause] : zeilenPausen())
        if (std::get<0>(schluessel) == FmandantID && std::get<1>(schluessel) == tabelle)
            return true;
    return false;
}

bool TDatenAusCloudThread::DownloadZeilenFaellig(const QString& tabelle)
{
    const QString name = tabelle.isEmpty() ? QString() : DownloadTabelle(tabelle);
    const QString download = DownloadTabelle(QString());
    // A job is asked for again only by the planning step: while planning is off or its step
    // waits, a job whose pause is over is no work, or every check would start a run for it.
    const QString jobs = DownloadTabelle(QStringLiteral("Planung"));
    const bool jobsFaellig = FPlanungAktiv && !SchrittWartet(FmandantID, SyncSchritt::Planung);
    {
        std::lock_guard<std::mutex> lock(g_pausenMutex);
        const qint64 jetzt = Clock::monotonicMSecs();
        for (const auto& [schluessel, pause] : zeilenPausen()) {
            const QString& t = std::get<1>(schluessel);
            if (std::get<0>(schluessel) == FmandantID && (name.isEmpty() ? t.endsWith(download) : t == name)
                && (jobsFaellig || t != jobs) && jetzt >= pause.naechsterVersuch)
                return true;
        }
    }
    // A row kept apart in the file without a pause of this process (the program started since)
    // is due at once.
    std::vector<ZurueckgestellteZeile> beiseite;
    try {
        beiseite = ZurueckgestellteZeilen(tabelle);
    } catch (const std::exception&) {
        return false;
    }
    std::lock_guard<std::mutex> lock(g_pausenMutex);
    for (const ZurueckgestellteZeile& z : beiseite)
        if ((jobsFaellig || DownloadTabelle(z.tabelle) != jobs) && !zeilenPausen().count({FmandantID, DownloadTabelle(z.tabelle), z.schluessel}))
            return true;
    return false;
}

void TDatenAusCloudThread::BeendeZeilenPausenAusser(const QString& tabelle, const QSet<QString>& bleiben)
{
    std::lock_guard<std::mutex> lock(g_pausenMutex);
    auto& m = zeilenPausen();
    for (auto it = m.begin(); it != m.end();) {
        if (std::get<0>(it->first) == FmandantID && std::get<1>(it->first) == tabelle && !bleiben.contains(std::get<2>(it->first)))
            it = m.erase(it);
        else
            ++it;
    }
}

QStringList TDatenAusCloudThread::WartendeZeilen(const QString& tabelle, const std::function<bool(const QString&)>& nochMarkiert)
{
    QStringList wartend;
    {
        std::lock_guard<std::mutex> lock(g_pausenMutex);
        const qint64 jetzt = Clock::monotonicMSecs();
        for (const auto& [schluessel, pause] : zeilenPausen())
            if (std::get<0>(schluessel) == FmandantID && std::get<1>(schluessel) == tabelle && jetzt < pause.naechsterVersuch)
                wartend << std::get<2>(schluessel);
    }
    // The test reads the file: it runs outside the lock.
    QStringList markiert;
    for (const QString& s : wartend) {
        if (nochMarkiert(s))
            markiert << s;
        else
            ZeileGelungen(tabelle, s);
    }
    return markiert;
}

bool TDatenAusCloudThread::FuehreSchrittAus(SyncSchritt schritt, const std::function<void()>& ausfuehren,
                                            const std::function<bool()>& arbeit)
{
    if (Terminated() || SchrittWartet(FmandantID, schritt))
        return false;
    if (arbeit && !arbeit()) {
        // Nothing to do, so nothing failed: an earlier failure is no reason for a run any more.
        if (Terminated())
            return false;
        schrittGelungen(FmandantID, schritt);
        MeldeSpeicherplatz();
        return true;
    }
    FSchrittFehler = false;
    FSchrittGrund.clear();
    bool gelungen = true;
    const DbSpaceWatch platz;
    try {
        ausfuehren();
    } catch (const std::exception& e) {
        // The step failed beyond its rows (a page that did not come, the connection dropped):
        // it waits, and the run goes on with the steps that do not rely on it.
        gelungen = false;
        FSchrittGrund = FailureText::forLog(e);
    }
    if (Terminated())
        return false;
    // A step that ran out of space has not stored what it had to, even where it went on past
    // the refused writes (the planning keeps going after a row it could not store).
    const bool speicherVoll = platz.ranOut();
    gelungen = gelungen && !FSchrittFehler && !speicherVoll;
    if (gelungen) {
        schrittGelungen(FmandantID, schritt);
    } else {
        const int sekunden = schrittFehlgeschlagen(FmandantID, schritt, speicherVoll);
        static const char* const namen[] = {"Download", "Hochladen der Zeiten", "Fotos", "Planung", "Tagesdump",
                                            "Schlüsselprüfung"};
        const QString grund = speicherVoll ? QStringLiteral("der Speicherplatz ist voll")
            : FSchrittGrund.isEmpty()      ? QStringLiteral("unbekannter Fehler")
                                           : FSchrittGrund;
        qWarning().noquote() << QStringLiteral("Synchronisation: Schritt %1 von Mandant %2 fehlgeschlagen: %3. Er wartet %4 Sekunden bis zum nächsten Versuch.")
                                    .arg(QString::fromUtf8(namen[static_cast<int>(schritt)]), QString::number(FmandantID), ohnePunkt(grund),
                                         QString::number(sekunden));
    }
    MeldeSpeicherplatz();
    return gelungen;
}

void TDatenAusCloudThread::MeldeSpeicherplatz()
{
    // The window says that the synchronisation waits for space while a step that ran out of it
    // waits, and no more once that step has gone through: the user can free space, while nothing
    // else would tell why nothing arrives. Another step that goes through meanwhile proves no room.
    const bool voll = schrittWartetAufSpeicher(FmandantID);
    {
        std::lock_guard<std::mutex> lock(g_speicherMutex);
        bool& gemeldet = speicherVollGemeldet()[FmandantID];
        if (voll == gemeldet)
            return;
        gemeldet = voll;
    }
    const TSyncStatus status = FAktuellerSyncStatus;
    const int fortschritt = FIFortschritt;
    FAktuellerSyncStatus = TSyncStatus::SyncSpeicherVoll;
    FIFortschritt = voll ? 1 : 0;
    SendThreadStatus();
    FAktuellerSyncStatus = status;
    FIFortschritt = fortschritt;
}

void TDatenAusCloudThread::Teilschritt(const std::function<void()>& teil)
{
    if (Terminated())
        return;
    try {
        teil();
    } catch (const std::exception& e) {
        MerkeSchrittFehler(DbError::logText(e));
    }
}
