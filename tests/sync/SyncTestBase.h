#pragma once
// A local database file with the current schema and one logged-in tenant (the reference service's
// demo tenant, PIN 4711, id 1), the reference remote service on loopback, and helpers to make
// records, run thread steps and look at both sides.

#include "Clock.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "LocalSchema.h"
#include "TVerschluesseln.h"
#include "support/RemoteServiceFixture.h"
#include "support/WarningLog.h"
#include "sync/SyncStatements.h"
#include "sync/TDatenAusCloudThread.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <string>
#include <vector>

struct Report {
    TSyncStatus status;
    int value;
};

// The user edits a row between its remote write and the bookkeeping of the upload.
class EditingThread : public TDatenAusCloudThread {
public:
    EditingThread(std::unique_ptr<DbConnection> clone, std::function<void()> edit)
        : TDatenAusCloudThread(TSyncThreadType::sttSyncData, std::move(clone), 4711, QString(), nullptr, 0),
          m_edit(std::move(edit))
    {
    }

protected:
    void NachRemoteSchreiben(const QString&, const QString&) override
    {
        if (m_edit)
            m_edit();
    }

private:
    std::function<void()> m_edit;
};

class SyncTestBase : public ::testing::Test {
protected:

    void SetUp() override
    {
        TDatenAusCloudThread::setWarteSchritteForTesting(2);
        // Pauses of failed steps live as long as the process: each test starts without any.
        TDatenAusCloudThread::WartezeitenZuruecksetzen();
        // The seed moved the server's change stamp; the device starts in step with it.
        ServerStamp = serverText("select dtServer from SyncVersion where Mandant_ID = 1");
        prepareDevice(ui, dir.filePath(QStringLiteral("Moravel.sqlite")));
    }

    // A device's local file with the schema and the logged-in demo tenant. The helpers below
    // work on the current device (`device`), the test's own file unless a test switches it.
    void prepareDevice(DbConnection& con, const QString& path)
    {
        DbConnection* const before = device;
        device = &con;
        DbConnectionOptions o;
        o.path = path;
        o.leaseTimeoutMs = 10000;
        o.writeAheadLog = true;
        con.setOptions(o);
        con.useWriteAheadLog();
        for (const TableDef& t : localSchemaTables())
            con.exec(createTableSql(t));
        exec(QStringLiteral("insert into INTERNAL (KEYVALUE, INTVALUE) values ('Mandant_ID', 1)"));
        exec(QStringLiteral("insert into INTERNAL (KEYVALUE, TXTVALUE) values ('Firma_Name', 'Demo Handwerk AG')"));
        exec(QStringLiteral("insert into MandantenLogIn (FirmaPin, UserKurz, FirmaName, MandantID, Crypto1, Crypto2, Crypto3, "
                            "SyncTimeStamp, LastSyncDate) values (4711, 'demo', 'Demo Handwerk AG', 1, 0, 0, 0, '%1', '%2')")
                 .arg(QString::fromStdString(ServerStamp), Clock::now().toDbText()));
        // Downloads already caught up with the server: a run does no full resynchronisation.
        exec(QStringLiteral("insert into SyncFortschritt (Mandant_ID, TabellenName, ZeitStempel, IstNeustart) "
                            "values (1, 'Z_ERFASSUNG', '%1', 0)").arg(QString::fromStdString(ServerStamp)));
        con.close();
        device = before;
    }

    void TearDown() override
    {
        TDatenAusCloudThread::BeendeAlleThreads();
        EXPECT_TRUE(TDatenAusCloudThread::WarteAufAlleThreads(15000));
        TDatenAusCloudThread::WartezeitenZuruecksetzen();
        Clock::resetInstance();
    }

    // Runs a statement on the test's own connection and hands the file back at once.
    void exec(const QString& sql)
    {
        device->exec(sql);
        device->close();
    }
    std::vector<std::vector<DbField>> rows(const QString& sql)
    {
        std::vector<std::vector<DbField>> r;
        {
            DbQuery q(device);
            q.setSql(sql);
            q.open();
            r = q.fetchAll();
        }
        device->close();
        return r;
    }
    int localInt(const QString& sql)
    {
        auto r = rows(sql);
        return r.empty() ? -999 : r.front().front().asInteger();
    }
    int serverInt(const std::string& sql)
    {
        auto j = service.adminSql(sql);
        return j["rows"].empty() ? -999 : j["rows"][0][0].get<int>();
    }
    std::string serverText(const std::string& sql)
    {
        auto j = service.adminSql(sql);
        return j["rows"].empty() ? std::string() : j["rows"][0][0].get<std::string>();
    }
    int journalCount(const std::string& needle)
    {
        int n = 0;
        for (const auto& e : service.journal()) {
            std::string s = e["sql"].get<std::string>();
            for (auto& c : s)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (s.find(needle) != std::string::npos)
                ++n;
        }
        return n;
    }

    // Every statement the service received since the journal was last cleared, each checked
    // to be one of the catalogue's and to have succeeded.
    std::set<std::string> sentCataloguedStatements()
    {
        std::set<std::string> catalogue = {"select 1 as ok"}; // the connection's own check
        for (const SyncStatements::Entry& e : SyncStatements::All())
            catalogue.insert(e.sql.toStdString());
        std::set<std::string> sent;
        for (const auto& entry : service.journal()) {
            const std::string sql = entry["sql"].get<std::string>();
            sent.insert(sql);
            EXPECT_TRUE(catalogue.count(sql)) << sql;
            EXPECT_EQ(entry["status"].get<int>(), 200) << sql;
        }
        return sent;
    }

    // A finished time entry waiting for upload, made today.
    void insertZeit(int id, int mobileId, const QString& zka = QStringLiteral("KA1"), int type = 1, int mandant = 1,
                    const QString& text = QStringLiteral("Montage"), int geloescht = 0)
    {
        const TDateTime now = Clock::now();
        DbQuery q(device);
        q.setSql(QStringLiteral(
            "insert into Z_ERFASSUNG (Mandant_ID, ZER_ID, ZER_LPE, ZER_ZKA, ZER_Type, ZER_Datum, ZER_Von, ZER_Bis, ZER_Std100, "
            "ZER_Text, ZER_ERFDAT, ZER_ERFUSER, ZER_MUTDAT, ZER_MUTUSER, Owner, MobileID, gesperrt, komplett, CloudStatus, geloescht) "
            "values (:m, :id, 101, :zka, :type, :tag, :von, :bis, 1.5, :text, :now, 'demo-mv', :now, 'demo-mv', 1, :mid, 0, 0, 0, :del)"));
        q.paramByName(QStringLiteral("m")).setAsInteger(mandant);
        q.paramByName(QStringLiteral("id")).setAsInteger(id);
        q.paramByName(QStringLiteral("mid")).setAsInteger(mobileId);
        q.paramByName(QStringLiteral("zka")).setAsString(zka);
        q.paramByName(QStringLiteral("type")).setAsInteger(type);
        q.paramByName(QStringLiteral("tag")).setAsDate(now);
        q.paramByName(QStringLiteral("von")).setAsDateTime(TDateTime::encodeTime(8, 0));
        q.paramByName(QStringLiteral("bis")).setAsDateTime(TDateTime::encodeTime(9, 30));
        q.paramByName(QStringLiteral("text")).setAsString(text);
        q.paramByName(QStringLiteral("now")).setAsDateTime(now);
        q.paramByName(QStringLiteral("del")).setAsInteger(geloescht);
        q.execSql();
        device->close();
    }

    void insertPraesenz(int id, int mobileId, int owner = 1, int cloud = 0)
    {
        const TDateTime now = Clock::now();
        DbQuery q(device);
        q.setSql(QStringLiteral(
            "insert into Z_PRAESENZZEIT (Mandant_ID, ZPZ_ID, ZPZ_LPE_ID, ZPZ_Datum, ZPZ_Von, ZPZ_ERFDAT, ZPZ_ERFUSER, ZPZ_MUTDAT, "
            "ZPZ_MUTUSER, Owner, MobileID, gesperrt, komplett, CloudStatus, BisIstNULL) "
            "values (1, :id, 101, :tag, :von, :now, 'demo-mv', :now, 'demo-mv', :owner, :mid, 0, 0, :cloud, 1)"));
        q.paramByName(QStringLiteral("id")).setAsInteger(id);
        q.paramByName(QStringLiteral("mid")).setAsInteger(mobileId);
        q.paramByName(QStringLiteral("owner")).setAsInteger(owner);
        q.paramByName(QStringLiteral("cloud")).setAsInteger(cloud);
        q.paramByName(QStringLiteral("tag")).setAsDate(now);
        q.paramByName(QStringLiteral("von")).setAsDateTime(TDateTime::encodeTime(7, 0));
        q.paramByName(QStringLiteral("now")).setAsDateTime(now);
        q.execSql();
        device->close();
    }

    // A thread object whose steps the test runs on its own thread.
    std::unique_ptr<TDatenAusCloudThread> steps(TSyncThreadType typ = TSyncThreadType::sttSyncData, int status = 0)
    {
        auto t = TDatenAusCloudThread::CreateOhneStart(typ, device->clone(), 4711, collector(), status, QStringLiteral("V 1.52.0"));
        t->Vorbereiten();
        return t;
    }

    TNotifyUpdateThread collector()
    {
        return [this](TDatenAusCloudThread*, TSyncStatus s, int v) {
            std::lock_guard<std::mutex> lock(reportMutex);
            reports.push_back({s, v});
        };
    }
    bool reported(TSyncStatus s)
    {
        std::lock_guard<std::mutex> lock(reportMutex);
        for (const auto& r : reports)
            if (r.status == s)
                return true;
        return false;
    }
    // The values of the reports of one status, in order.
    std::vector<int> valuesOf(TSyncStatus s)
    {
        std::lock_guard<std::mutex> lock(reportMutex);
        std::vector<int> out;
        for (const auto& r : reports)
            if (r.status == s)
                out.push_back(r.value);
        return out;
    }
    std::vector<TSyncStatus> statuses()
    {
        std::lock_guard<std::mutex> lock(reportMutex);
        std::vector<TSyncStatus> out;
        for (const auto& r : reports)
            out.push_back(r.status);
        return out;
    }

    int count(TSyncStatus s)
    {
        int n = 0;
        for (TSyncStatus x : statuses())
            n += x == s ? 1 : 0;
        return n;
    }
    // Runs until one completes (reports SyncUpdateFertig), at most `most` of them; how many ran.
    int runsUntilComplete(int most)
    {
        int runs = 0;
        while (runs < most && count(TSyncStatus::SyncUpdateFertig) == 0) {
            steps()->Synchronisiere();
            ++runs;
        }
        return runs;
    }
    // The rows of a table's download kept apart (refused, waiting to be asked for again).
    int keptApart(const QString& stampName)
    {
        return localInt(QStringLiteral("select count(*) from SyncFortschritt where TabellenName like '%1 (Download) %'").arg(stampName));
    }

    // Lets the UI thread deliver reports until the condition holds; bounded.
    static bool spinUntil(const std::function<bool()>& cond, int timeoutMs = 15000)
    {
        QElapsedTimer t;
        t.start();
        while (!cond()) {
            if (t.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return true;
    }

    // In memory where the machine offers it: every downloaded row is its own commit, and the
    // tests that download ten thousand rows should measure the logic, not the disk.
    static QString tempRoot()
    {
        const QString shm = QStringLiteral("/dev/shm");
        return QFileInfo(shm).isDir() && QFileInfo(shm).isWritable() ? shm + QStringLiteral("/moravel-sync-XXXXXX")
                                                                      : QDir::tempPath() + QStringLiteral("/moravel-sync-XXXXXX");
    }

    std::string ServerStamp;
    QTemporaryDir dir{tempRoot()};
    DbConnection ui;
    DbConnection* device = &ui;
    RemoteServiceFixture service;
    std::mutex reportMutex;
    std::vector<Report> reports;
};

// A sync thread that lets the test act before each of its local statements (its text): a
// termination request, or the user saving a row, arriving at that point of the run.
class HookThread : public TDatenAusCloudThread {
public:
    using Hook = std::function<void(HookThread&, const QString& sql)>;
    HookThread(std::unique_ptr<DbConnection> clone, Hook hook)
        : TDatenAusCloudThread(TSyncThreadType::sttSyncData, std::move(clone), 4711, QString(), nullptr, 0), m_hook(std::move(hook))
    {
    }

protected:
    void VorLokalerAnweisung(const QString& sql) override
    {
        if (m_inHook)
            return;
        m_inHook = true;
        m_hook(*this, sql);
        m_inHook = false;
    }

private:
    Hook m_hook;
    bool m_inHook = false;
};
