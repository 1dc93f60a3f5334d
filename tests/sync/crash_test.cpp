// A writer killed with SIGKILL in the middle of field stores (UI connection) and upload bookkeeping
// (the thread's clone, handed the file back and forth): the next start opens the file cleanly,
// every statement that had returned is in it, and none is in it by halves.
//
// The writer is this test program itself, started again with only the disabled writer case.

#include "support/LocalStoreFixture.h"

#include "sync/TDatenAusCloudThread.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <cmath>
#include <csignal>
#include <map>
#include <set>
#include <unistd.h>

namespace {

constexpr int kEntries = 10;
constexpr int kBookings = 400;
constexpr int kMandant = 7;

int entryId(int e) { return -1000 * (e + 1); }
int bookingId(int k) { return 100000 + k; }
// The store number i gives its entry a duration of i + 1 minutes from 8:00.
int minutesOf(int i) { return i + 1; }

class CrashTest : public LocalStoreFixture {
protected:
    void prepareFile()
    {
        openModules();
        tdm->FMandantID = kMandant;
        tdm->AngemeldeterUserKurz = "ABC";
        for (int e = 0; e < kEntries; ++e)
            execUi(QString("INSERT INTO Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_Datum, Owner, CloudStatus)"
                           " VALUES (%1, %2, %2, '2024-05-06 00:00:00.000', 1, 0)").arg(kMandant).arg(entryId(e)));
        execUi(QString("WITH RECURSIVE n(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM n WHERE k < %1)"
                       " INSERT INTO Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_Datum, ZER_MUTDAT, Owner, CloudStatus)"
                       " SELECT %2, %3 + k, -(%3 + k), '2024-05-06 00:00:00.000', '2024-05-06 10:00:00.000', 1, 0 FROM n")
                   .arg(kBookings - 1).arg(kMandant).arg(bookingId(0)));
        closeModules();
    }
};

}

// The writer: runs until it is killed, printing a line after every statement that returned.
TEST_F(CrashTest, DISABLED_Writer)
{
    const QString folder = qEnvironmentVariable("MORAVEL_CRASH_PROGRAM_DIR");
    ASSERT_FALSE(folder.isEmpty());
    Folders::setProgramFolderForTesting(folder);
    programDir = folder;
    openModules();
    ASSERT_TRUE(sqlite->isReady());
    tdm->FMandantID = kMandant;
    tdm->AngemeldeterUserKurz = "ABC";
    auto thread = TDatenAusCloudThread::CreateOhneStart(TSyncThreadType::sttSyncData,
                                                        TMeineFDConnection::getInstance()->clone(), 4711, nullptr, 0);
    const auto say = [](const QByteArray& line) { (void)!::write(1, line.constData(), static_cast<size_t>(line.size())); };
    int k = 0;
    for (int i = 0;; ++i) {
        const int e = i % kEntries;
        const TDateTime von = TDateTime::encodeTime(8, 0);
        const TDateTime dauer(minutesOf(i) / 1440.0);
        tdm->ZER_speichernZeiten(entryId(e), von, TDateTime(von.value() + dauer.value()), dauer, minutesOf(i) / 60.0, false,
                                 false);
        say(QByteArray("Z ") + QByteArray::number(e) + ' ' + QByteArray::number(i) + '\n');
        if (i % 3 == 2 && k < kBookings) {
            // The window lets go of the file (deferred close), the thread books one uploaded row
            // as the upload does, and the next store takes the file back from the thread.
            scheduler->advance(150);
            auto q = thread->NeueLokaleQuery();
            q->setSql(" Update Z_Erfassung set Owner = 0, CloudStatus=1  where ZER_ID = :ZER_ID  and Mandant_ID = :Mandant_ID"
                      " and ZER_MUTDAT = :ZER_MUTDAT");
            q->paramByName("ZER_ID").setAsInteger(bookingId(k));
            q->paramByName("Mandant_ID").setAsInteger(kMandant);
            q->paramByName("ZER_MUTDAT").setAsString("2024-05-06 10:00:00.000");
            ASSERT_EQ(q->execSql(), 1);
            q.reset();
            say(QByteArray("B ") + QByteArray::number(k++) + '\n');
        }
        if (i > 100000)
            break;
    }
}

TEST_F(CrashTest, AKilledWriterLosesNothingThatReturnedAndLeavesNothingByHalves)
{
    prepareFile();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MORAVEL_CRASH_PROGRAM_DIR", programDir);
    // The killed child never removes its own temporary folders: they go into this test's, which
    // the fixture removes.
    const QString childTemp = tmp.filePath("child-tmp");
    ASSERT_TRUE(QDir().mkpath(childTemp));
    env.insert("TMPDIR", childTemp);
    child.setProcessEnvironment(env);
    child.setProgram(QFileInfo("/proc/self/exe").canonicalFilePath());
    child.setArguments({"--gtest_filter=CrashTest.DISABLED_Writer", "--gtest_also_run_disabled_tests"});
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start();
    ASSERT_TRUE(child.waitForStarted(10000));
    QByteArray out;
    // Killed in the middle of the stream, after enough of both kinds of statement.
    while (out.count("B ") < 60 && child.state() == QProcess::Running && child.waitForReadyRead(30000))
        out += child.readAllStandardOutput();
    ASSERT_EQ(child.state(), QProcess::Running) << child.readAllStandardError().toStdString();
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    out += child.readAllStandardOutput();

    std::map<int, int> lastStore;
    int lastBooking = -1;
    static const QRegularExpression line("^([ZB]) (\\d+)(?: (\\d+))?$");
    for (const QByteArray& l : out.split('\n')) {
        const auto m = line.match(QString::fromLatin1(l));
        if (!m.hasMatch())
            continue;
        if (m.captured(1) == "Z")
            lastStore[m.captured(2).toInt()] = m.captured(3).toInt();
        else
            lastBooking = m.captured(2).toInt();
    }
    ASSERT_GE(lastBooking, 59);

    // The next start.
    openModules();
    ASSERT_TRUE(sqlite->isReady());
    EXPECT_EQ(scalarUi("PRAGMA integrity_check"), "ok");
    for (int e = 0; e < kEntries; ++e) {
        SCOPED_TRACE(e);
        auto q = tdm->GetQueryInstance();
        q->setSql(QString("SELECT ZER_Von, ZER_Bis, ZER_Std, ZER_Std100 FROM Z_ERFASSUNG WHERE ZER_ID = %1").arg(entryId(e)));
        q->open();
        ASSERT_FALSE(q->eof());
        const int minutes = static_cast<int>(std::lround(q->field(3).asFloat() * 60.0));
        // The last store that returned, or the one after it that was running when the kill came.
        const int last = lastStore.count(e) ? lastStore[e] : -1;
        if (last >= 0) {
            EXPECT_TRUE(minutes == minutesOf(last) || minutes == minutesOf(last + kEntries)) << minutes << " after " << last;
        }
        // All columns of that store or none.
        EXPECT_NEAR(q->field(1).asDateTime().value() - q->field(0).asDateTime().value(), minutes / 1440.0, 1e-6);
        EXPECT_NEAR(q->field(2).asDateTime().value(), minutes / 1440.0, 1e-6);
    }
    // Every booking that returned is there, whole; at most the one in flight follows them.
    EXPECT_EQ(scalarUi(QString("SELECT count(*) FROM Z_ERFASSUNG WHERE ZER_ID BETWEEN %1 AND %2 AND Owner = 0 AND CloudStatus = 1")
                           .arg(bookingId(0)).arg(bookingId(lastBooking))),
              QString::number(lastBooking + 1));
    const int booked = scalarUi(QString("SELECT count(*) FROM Z_ERFASSUNG WHERE ZER_ID >= %1 AND Owner = 0").arg(bookingId(0))).toInt();
    EXPECT_LE(booked, lastBooking + 2);
    EXPECT_EQ(scalarUi(QString("SELECT count(*) FROM Z_ERFASSUNG WHERE ZER_ID >= %1 AND (Owner = 0) <> (CloudStatus = 1)")
                           .arg(bookingId(0))),
              "0");
}
