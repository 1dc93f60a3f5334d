#pragma once
// Shared set-up of the benchmark programs: a QApplication on the offscreen platform, a temporary
// program folder with a DB folder, and helpers to build local files of a given version and size.

#include "TDM_Sqlite.h"
#include "DbTransaction.h"
#include "Folders.h"
#include "Tdm.h"
#include "BenchMain.h"
#include "platform/core/Clock.h"
#include "platform/core/DialogService.h"
#include "platform/core/IniFile.h"
#include "platform/core/InstallSettings.h"
#include "platform/core/ManualScheduler.h"
#include "platform/os/PasswordProtection.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <sys/resource.h>

namespace BenchSupport {

struct Env {
    QTemporaryDir tmp;
    DataFolder dataFolder{tmp.filePath("appdata")};
    QString programDir;
    Env()
    {
        programDir = tmp.filePath("prog");
        QDir().mkpath(programDir + "/DB");
        Folders::setProgramFolderForTesting(programDir);
        qputenv("MORAVEL_PROTECT_KEYFILE", tmp.filePath("protect.key").toUtf8());
    }
    QString dbPath() const { return programDir + "/DB/Moravel.sqlite"; }
};

// The business module on a new file in a temporary program folder, as the program makes it, with
// a clock that stands still at `start`, the scheduler driven by hand, scripted dialogs and one
// logged-in person of a tenant.
class BusinessStore {
public:
    // rollbackJournal: the file in the rollback journal of earlier releases, as a baseline.
    BusinessStore(const QDateTime& start, int mandant, int person, const QString& userKurz, bool rollbackJournal = false)
    {
        TDM_Sqlite::setRollbackJournalForMeasurement(rollbackJournal);
        QDir().mkpath(tmp.filePath("prog/DB"));
        Folders::setProgramFolderForTesting(tmp.filePath("prog"));
        qputenv("MORAVEL_PROTECT_KEYFILE", tmp.filePath("keys/protect.key").toUtf8());
        Scheduler::setInstance(new ManualScheduler());
        DialogService::setInstance(new ScriptedDialogService());
        clock = new FixedClock(start);
        Clock::setInstance(clock);
        tdm = std::make_unique<Tdm>();
        sqlite = std::make_unique<TDM_Sqlite>();
        tdm->FMandantID = mandant;
        tdm->AngemeldeteLPE = tdm->AktuelleLPE = person;
        tdm->AngemeldeterUserKurz = userKurz;
    }
    ~BusinessStore()
    {
        sqlite.reset();
        tdm.reset();
        Scheduler::setInstance(nullptr);
        DialogService::setInstance(nullptr);
        Clock::resetInstance();
        Folders::setProgramFolderForTesting(QString());
        TDM_Sqlite::setRollbackJournalForMeasurement(false);
    }
    BusinessStore(const BusinessStore&) = delete;
    BusinessStore& operator=(const BusinessStore&) = delete;

    void exec(const QString& sql)
    {
        auto q = tdm->GetQueryInstance();
        q->setSql(sql);
        q->execSql();
    }

    QTemporaryDir tmp;
    std::unique_ptr<Tdm> tdm;
    std::unique_ptr<TDM_Sqlite> sqlite;
    FixedClock* clock = nullptr;
};

// No server for the client's own connections for its life: the check thread that a login starts
// meets a closed port on loopback and only waits for the network, and nothing leaves the machine.
class NoServer {
public:
    NoServer()
    {
        IniFile ini;
        ini.setValue("Remote", "Host", "127.0.0.1:1");
        InstallSettings::setForTesting(ini);
    }
    ~NoServer() { InstallSettings::setForTesting(IniFile()); }
    NoServer(const NoServer&) = delete;
    NoServer& operator=(const NoServer&) = delete;
};

// A user of a tenant as a login leaves her on the device: her stored login data, her cached
// tenant login and her user row (person `person`, permission group `berId`, 0 for none: the
// defaults). A main window made afterwards finds her logged in, as the program does at its start;
// without it the session rules leave the window with nobody to book, show or plan for.
struct Login {
    int mandant = 1;
    int person = 101;
    int userId = 0;
    int berId = 0;
    int pin = 4711;
    QString kurz = QStringLiteral("ABC");
};

inline void storeLogin(Tdm& dm, const Login& login = {})
{
    dm.LoginDatenSpeichern(login.pin, "geheim", login.kurz, "pw", "Bench AG", "Daniel Muster", login.mandant);
    auto q = dm.GetQueryInstance();
    q->setSql("INSERT INTO Moravel_User (Mandant_ID, USR_UserID, USR_UserName, USR_Kurz, USR_UserPW, USR_BER_ID, USR_UserBO, "
              "FlagGeloescht) VALUES (:mandant, :user, 'Daniel Muster', :kurz, :pw, :ber, :person, 0)");
    q->paramByName("mandant").setAsInteger(login.mandant);
    q->paramByName("user").setAsInteger(login.userId);
    q->paramByName("kurz").setAsString(login.kurz);
    q->paramByName("pw").setAsString(*PasswordProtection::forCurrentUser().protect("pw"));
    q->paramByName("ber").setAsInteger(login.berId);
    q->paramByName("person").setAsInteger(login.person);
    q->execSql();
    q.reset();
    dm.InternalSchreibeINT("Mandant_ID", login.mandant);
    dm.InternalSchreibeTXT("Firma_PIN", QString::number(login.pin));
    dm.InternalSchreibeTXT("Firma_Kennwort", "geheim");
    dm.InternalSchreibeTXT("User_Kurz", login.kurz);
    dm.InternalSchreibeTXT("User_Kennwort", "pw");
    dm.InternalSchreibeINT("User_LPE_ID", login.person);
    dm.InternalSchreibeTXT("Firma_Name", "Bench AG");
    dm.InternalSchreibeTXT("User_Name", "Daniel Muster");
}

// Entries in the local file of the benchmarks whose cost could grow with the file: 100,000 unless
// MORAVEL_BENCH_ENTRIES names another count (MORAVEL_BENCH_ENTRIES=1000000 for a million; the
// default run stays as short as it was).
inline int entryCount()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("MORAVEL_BENCH_ENTRIES", &ok);
    return ok && n > 0 ? n : 100000;
}

inline double peakMemoryMB()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

// Time entries in the given file version's form (the same columns from version 1 on).
inline void insertTimeEntries(Tdm& dm, int count)
{
    auto q = dm.GetQueryInstance();
    DbTransaction tx(*q->connection());
    q->setSql("insert into Z_ERFASSUNG (Mandant_ID, ZER_ID, ZER_LPE, MobileID, ZER_Datum, ZER_Von, ZER_Bis, ZER_Std, ZER_Std100, ZER_Text) "
              "values (1, :id, 7, :id, :tag, :von, :bis, :std, 1.5, :txt)");
    for (int i = 1; i <= count; ++i) {
        q->paramByName("id").setAsInteger(-i);
        q->paramByName("tag").setAsDate(TDateTime::encode(2024, 1, 1).addDays(i % 365));
        q->paramByName("von").setAsDateTime(TDateTime::encodeTime(8, 0));
        q->paramByName("bis").setAsDateTime(TDateTime::encodeTime(9, 30));
        q->paramByName("std").setAsDateTime(TDateTime::encodeTime(1, 30));
        q->paramByName("txt").setAsString(QStringLiteral("Montage Heizung, Kunde %1").arg(i));
        q->execSql();
    }
    tx.commit();
}

// The local file at 100 MB: the time entries, then pictures of 512 KB up to the size.
inline void fillTo100MB(Tdm& dm)
{
    BenchSupport::insertTimeEntries(dm, BenchSupport::entryCount());
    auto q = dm.GetQueryInstance();
    DbTransaction tx(*q->connection());
    q->setSql("insert into Moravel_Fotos (Mandant_ID, PIC_ID, PIC_Bild, PIC_BildName) values (1, :id, :bild, 'foto.jpg')");
    const QByteArray bild(512 * 1024, 'j');
    // The window's connection leaves the log to others: the file and its log together are the data.
    const auto size = [&] {
        return QFileInfo(dm.GetDBFilePathAndName()).size() + QFileInfo(dm.GetDBFilePathAndName() + "-wal").size();
    };
    for (int i = 1; size() < 100LL * 1024 * 1024 && i < 1000; ++i) {
        q->paramByName("id").setAsInteger(i);
        q->paramByName("bild").setAsBlob(bild);
        q->execSql();
        if (i % 20 == 0) {
            tx.commit();
            q->connection()->beginTransaction();
        }
    }
    if (q->connection()->inTransaction())
        q->connection()->commit();
}

}
