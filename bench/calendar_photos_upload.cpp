// What is measured:
// - the month calendar for a person with 100,000 entries in the file, to the painted month
//   (target below 50 ms);
// - the photo step for 20 pictures of 2 MB over loopback FTP with TLS: the local rows read (from a
//   local file on disk, with its write-ahead log and indexes, as the program keeps it), each
//   picture stored on the server, its row sent to the reference service over HTTPS and the local
//   row given the server's id (target at least 50 MB/s). Beside it, in the same run, the
//   baseline: curl, Debian's command-line program, storing the same 20 files to the same server
//   in one session with the same TLS settings (target: the step within 1.2 times of it). The two run by turns, seven times
//   each; the counters give the fastest and slowest run of each and their spread, (slowest -
//   fastest) / fastest (target within 20 %, beside curl's own), and apart the first run and the
//   spread of the runs after it;
// - the analysis upload of a 100 MB file (same target, peak memory growth below 20 MB).
// The FTP server is vsftpd from Debian's packages, as in the tests.

#include "BenchSupport.h"
#include "SyncBenchService.h"

#include "Clock.h"
#include "DbConnection.h"
#include "DbQuery.h"
#include "InstallSettings.h"
#include "LocalSchema.h"
#include "desktop/TKalenderAnsicht.h"
#include "support/LoopbackFtp.h"
#include "support/TestTls.h"
#include "sync/TDatenAusCloudThread.h"
#include "sync/TFTPUpload.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

namespace {
LoopbackFtp* ftpServer(benchmark::State& state)
{
    QString why;
    LoopbackFtp* ftp = LoopbackFtp::sharedTls(&why);
    if (!ftp)
        state.SkipWithError(why.toStdString().c_str());
    return ftp;
}

// The times of one of a benchmark's parts, reported as counters with the prefix given (and, for
// the measured part, as the benchmark's time) and as their spread.
class Runs {
public:
    Runs(benchmark::State& state, const char* prefix, bool iterationTime)
        : m_state(state), m_prefix(prefix), m_iterationTime(iterationTime)
    {
    }
    void start() { m_timer.start(); }
    void stop()
    {
        const double s = static_cast<double>(m_timer.nsecsElapsed()) / 1e9;
        if (m_iterationTime)
            m_state.SetIterationTime(s);
        m_seconds.push_back(s);
    }
    double fastest() const { return m_seconds.empty() ? 0 : *std::min_element(m_seconds.begin(), m_seconds.end()); }
    ~Runs()
    {
        if (m_seconds.empty())
            return;
        const auto [fastest, slowest] = std::minmax_element(m_seconds.begin(), m_seconds.end());
        counter("fastest_ms") = *fastest * 1000;
        counter("slowest_ms") = *slowest * 1000;
        counter("spread_pct") = (*slowest - *fastest) / *fastest * 100;
        // The first run is the first to touch the memory that the files, the heap and the
        // server's copies take (on a virtual machine the dearest part of a cold run); apart, so
        // a slow first run can be told from an unsteady step.
        counter("first_ms") = m_seconds.front() * 1000;
        if (m_seconds.size() > 2) {
            const auto [f, s] = std::minmax_element(m_seconds.begin() + 1, m_seconds.end());
            counter("spread_after_first_pct") = (*s - *f) / *f * 100;
        }
    }

private:
    benchmark::Counter& counter(const char* name) { return m_state.counters[m_prefix + name]; }
    benchmark::State& m_state;
    std::string m_prefix;
    bool m_iterationTime;
    QElapsedTimer m_timer;
    std::vector<double> m_seconds;
};

constexpr int Pictures = 20;

QByteArray picture()
{
    QByteArray p("\xFF\xD8\xFF\xE0", 4);
    p.append(QByteArray(2 * 1024 * 1024 - 4, 'p'));
    return p;
}

void useFtp(IniFile& ini, const LoopbackFtp& ftp)
{
    ini.setValue("FTP", "Host", QStringLiteral("127.0.0.1:%1").arg(ftp.port()));
    ini.setValue("FTP", "User", ftp.user());
    ini.setValue("FTP", "Password", ftp.password());
    ini.setValue("TLS", "CAFile", TestTls::shared().caFile);
}
}

static void BM_MonthCalendarOf100000Entries(benchmark::State& state)
{
    BenchSupport::Env env;
    Clock::setInstance(new FixedClock(QDateTime(QDate(2024, 6, 12), QTime(12, 0))));
    {
        Tdm dm;
        TDM_Sqlite sqlite;
        dm.FMandantID = 1;
        dm.AngemeldeteLPE = dm.AktuelleLPE = 7;
        {
            auto q = dm.GetQueryInstance();
            DbTransaction tx(*q->connection());
            q->setSql("insert into Z_ERFASSUNG (Mandant_ID, ZER_ID, ZER_LPE, MobileID, ZER_Type, ZER_Datum, ZER_Std100) "
                      "values (1, :id, 7, :id, 1, :tag, 0.75)");
            for (int i = 1; i <= 100000; ++i) {
                q->paramByName("id").setAsInteger(-i);
                q->paramByName("tag").setAsDate(TDateTime::encode(2021, 1, 1).addDays(i % 1400));
                q->execSql();
            }
            q->setSql("insert into Z_PRAESENZZEIT (Mandant_ID, ZPZ_ID, ZPZ_LPE_ID, MobileID, ZPZ_Datum, ZPZ_Std100) "
                      "values (1, :id, 7, :id, :tag, 8.5)");
            for (int i = 1; i <= 1400; ++i) {
                q->paramByName("id").setAsInteger(-i);
                q->paramByName("tag").setAsDate(TDateTime::encode(2021, 1, 1).addDays(i));
                q->execSql();
            }
            tx.commit();
        }
        QWidget platz;
        platz.resize(500, 560);
        auto* l = new QVBoxLayout(&platz);
        platz.show();
        int days = 0;
        for (auto _ : state) {
            // As the window does it: a new view, the month, its hours, the grid, painted.
            TKalenderAnsicht view(&platz);
            l->addWidget(view.Layout_Kalender);
            view.setAktuellerMonat(Clock::now());
            dm.KalenderansichtFuelleStunden([&view](TDateTime t, double a, double b) { view.TagesStundenAdd(t, a, b); },
                                            view.AnzeigeErsterTag(), view.AnzeigeLetzterTag());
            view.StarteAnsicht();
            platz.repaint();
            QApplication::processEvents();
            days = int(view.TSC().Count());
        }
        state.counters["days_with_hours"] = days;
        if (days == 0)
            state.SkipWithError("the month showed no hours");
    }
    Clock::resetInstance();
}
BENCHMARK(BM_MonthCalendarOf100000Entries)->Unit(benchmark::kMillisecond)->Iterations(20);

namespace {
// The photo step: the tenant's local file with 20 photo rows, the reference service, and the FTP
// server of the test support.
class PhotoStep {
public:
    explicit PhotoStep(LoopbackFtp& ftp)
        // In memory where the machine offers it: the measure is the client's step, not the disk
        // syncs of the reference service's database.
        : m_ftp(ftp),
          m_remote(QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm/moravel-bench-XXXXXX")
                                                                      : QDir::tempPath() + QStringLiteral("/moravel-bench-XXXXXX")),
          m_bild(picture())
    {
        const QTemporaryDir& dir = m_remote.dir;
        // The local file as the program keeps it: on disk (the system's temporary folder), with
        // its write-ahead log, written back by the thread's connection.
        DbConnectionOptions o;
        o.path = m_local.filePath("Moravel.sqlite");
        o.writeAheadLog = true;
        o.autoCheckpoint = false;
        m_ui.setOptions(o);
        m_ui.useWriteAheadLog();
        for (const TableDef& t : localSchemaTables())
            m_ui.exec(createTableSql(t));
        for (const IndexDef& i : localSchemaIndexes())
            m_ui.exec(createIndexSql(i));
        m_ui.exec("insert into INTERNAL (KEYVALUE, INTVALUE) values ('Mandant_ID', 1)");
        m_ui.exec("insert into MandantenLogIn (FirmaPin, UserKurz, MandantID, Crypto1, Crypto2, Crypto3) values (4711, 'demo', 1, 0, 0, 0)");
        m_ui.close();
        // The service's own CA for the database, the test CA for the FTP server: one bundle.
        const QString bundle = dir.filePath("bundle.pem");
        {
            QFile out(bundle), a(m_remote.caFile()), b(TestTls::shared().caFile);
            out.open(QIODevice::WriteOnly);
            a.open(QIODevice::ReadOnly);
            b.open(QIODevice::ReadOnly);
            out.write(a.readAll() + "\n" + b.readAll());
        }
        IniFile ini = m_remote.installSettings();
        useFtp(ini, m_ftp);
        ini.setValue("TLS", "CAFile", bundle);
        InstallSettings::setForTesting(ini);
    }

    // One photo step of the 20 rows, timed by `runs`; false when not every picture arrived.
    bool run(Runs& runs)
    {
        m_ui.exec("delete from Moravel_Fotos");
        {
            DbQuery q(&m_ui);
            q.setSql("insert into Moravel_Fotos (Mandant_ID, PIC_ID, PIC_ObjTyp, PIC_Bild, PIC_BildName, Owner, MobileID, PIC_ZER_ID) "
                     "values (1, :id, 'B', :bild, :name, 1, -1, 5)");
            for (int i = 1; i <= Pictures; ++i) {
                q.paramByName("id").setAsInteger(-i);
                q.paramByName("bild").setAsBlob(m_bild);
                q.paramByName("name").setAsString(name(i));
                q.execSql();
            }
        }
        // The rows written back before the step, as a file would be whose photos came some time ago.
        m_ui.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        m_ui.close();
        auto t = TDatenAusCloudThread::CreateOhneStart(TSyncThreadType::sttSyncData, m_ui.clone(), 4711, TNotifyUpdateThread(), 0);
        t->Vorbereiten();
        runs.start();
        t->LadeFotosHoch();
        runs.stop();
        DbQuery q(&m_ui);
        q.setSql("select count(*) from Moravel_Fotos where Owner = 0");
        q.open();
        const int arrived = q.field(0).asInteger();
        q.close();
        m_ui.close();
        for (int i = 1; i <= Pictures; ++i)
            QFile::remove(Tdm::GibTempBildname(name(i)));
        ++m_round;
        m_ftp.remove("4711");
        return arrived == Pictures;
    }

private:
    QString name(int i) const { return QStringLiteral("bench-%1-%2-%3.jpg").arg(QCoreApplication::applicationPid()).arg(m_round).arg(i); }
    LoopbackFtp& m_ftp;
    SyncBench::Service m_remote;
    QTemporaryDir m_local;
    const QByteArray m_bild;
    DbConnection m_ui;
    int m_round = 0;
};

// The baseline of the photo step: the curl program storing the same files into a new folder of
// the same server over one session, with TLS required on both connections and TLS 1.2, as the
// step's uploader does.
class CurlStore {
public:
    CurlStore(LoopbackFtp& ftp, const QString& curl) : m_ftp(ftp), m_curl(curl)
    {
        const QByteArray bild = picture();
        QStringList files;
        for (int i = 1; i <= Pictures; ++i) {
            const QString name = m_dir.filePath(QStringLiteral("curl-%1.jpg").arg(i));
            QFile f(name);
            f.open(QIODevice::WriteOnly);
            f.write(bild);
            files << name;
        }
        m_args = QStringList{QStringLiteral("--silent"), QStringLiteral("--show-error"), QStringLiteral("--fail"),
                             QStringLiteral("--ssl-reqd"), QStringLiteral("--tlsv1.2"), QStringLiteral("--tls-max"), QStringLiteral("1.2"),
                             QStringLiteral("--cacert"), TestTls::shared().caFile, QStringLiteral("--ipv4"),
                             QStringLiteral("--noproxy"), QStringLiteral("*"), QStringLiteral("--ftp-create-dirs"),
                             QStringLiteral("--user"), m_ftp.user() + QLatin1Char(':') + m_ftp.password(),
                             QStringLiteral("--upload-file"), QLatin1Char('{') + files.join(QLatin1Char(',')) + QLatin1Char('}'),
                             m_ftp.url(QStringLiteral("4711/"))};
    }

    // One session storing the 20 files, timed by `runs`; an error text when they did not arrive.
    QByteArray run(Runs& runs)
    {
        QProcess p;
        runs.start();
        p.start(m_curl, m_args);
        const bool done = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        runs.stop();
        const int arrived = int(QDir(m_ftp.root() + "/4711").entryList(QDir::Files).size());
        m_ftp.remove("4711");
        if (!done || arrived != Pictures)
            return "curl stored " + QByteArray::number(arrived) + " files: " + p.readAllStandardError();
        return QByteArray();
    }

private:
    LoopbackFtp& m_ftp;
    const QString m_curl;
    QTemporaryDir m_dir;
    QStringList m_args;
};
}

// The photo step and its baseline by turns, so that a load on the machine meets both alike: the
// step's figures (fastest_ms, spread_pct, ...) and curl's (curl_fastest_ms, curl_spread_pct, ...)
// side by side, and step_over_curl, the step's fastest run against curl's (target within 1.2).
static void BM_PhotoStep20Of2MB(benchmark::State& state)
{
    LoopbackFtp* ftp = ftpServer(state);
    if (!ftp)
        return;
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) {
        state.SkipWithError("the curl program is not installed");
        return;
    }
    PhotoStep step(*ftp);
    CurlStore baseline(*ftp, curl);
    qint64 bytes = 0;
    double ratio = 0;
    {
        Runs runs(state, "", true), curlRuns(state, "curl_", false);
        for (auto _ : state) {
            if (!step.run(runs)) {
                state.SkipWithError("not every picture arrived");
                break;
            }
            const QByteArray error = baseline.run(curlRuns);
            if (!error.isEmpty()) {
                state.SkipWithError(error.constData());
                break;
            }
            bytes += Pictures * qint64(2 * 1024 * 1024);
        }
        ratio = curlRuns.fastest() > 0 ? runs.fastest() / curlRuns.fastest() : 0;
    }
    state.counters["step_over_curl"] = ratio;
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PhotoStep20Of2MB)->Unit(benchmark::kMillisecond)->Iterations(7)->UseManualTime();

static void BM_AnalysisUpload100MB(benchmark::State& state)
{
    LoopbackFtp* ftp = ftpServer(state);
    if (!ftp)
        return;
    IniFile ini;
    useFtp(ini, *ftp);
    InstallSettings::setForTesting(ini);
    ftp->put("DBUpload/.keep", "");
    QTemporaryDir dir;
    const QByteArray block(1024 * 1024, 'a');
    double growth = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = dir.filePath("dump_M1_U7_bench.sqlite");
        {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            for (int i = 0; i < 100; ++i)
                f.write(block);
        }
        const double before = BenchSupport::peakMemoryMB();
        bool fertig = false;
        int reports = 0;
        TFTPUpload* upload = TFTPUpload::CreateFTP(path, [&](int status, const QString&, std::int64_t) {
            ++reports;
            if (status == 3)
                fertig = true;
        });
        state.ResumeTiming();
        upload->Start();
        // The reports come on this (the UI) thread, as in the window.
        while (!fertig)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.PauseTiming();
        growth = std::max(growth, BenchSupport::peakMemoryMB() - before);
        bytes += 100LL * block.size();
        state.counters["reports"] = reports;
        ftp->remove("DBUpload/dump_M1_U7_bench.sqlite");
        state.ResumeTiming();
    }
    TDatenAusCloudThread::WarteAufAlleThreads(10000);
    state.SetBytesProcessed(bytes);
    state.counters["peak_growth_MB"] = growth;
}
BENCHMARK(BM_AnalysisUpload100MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) { return BenchSupport::runBenchmarks(argc, argv); }
