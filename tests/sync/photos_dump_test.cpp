// The photo step and the day dump against the reference service and a loopback vsftpd over TLS.

#include "SyncTestBase.h"

#include "Formats.h"
#include "InstallSettings.h"
#include "Tdm.h"
#include "support/LoopbackFtp.h"

#include <QDir>
#include <QFile>

namespace {

QByteArray jpeg(int size, char fill)
{
    QByteArray b("\xFF\xD8\xFF\xE0", 4);
    b.append(QByteArray(size - 4, fill));
    return b;
}

class PhotosDumpTest : public SyncTestBase {
protected:
    void SetUp() override
    {
        SyncTestBase::SetUp();
        clock = new FixedClock(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
        Clock::setInstance(clock);
        exec("update MandantenLogIn set LastSyncDate = '" + Clock::now().toDbText() + "'");
    }
    void TearDown() override
    {
        SyncTestBase::TearDown();
        for (const QString& f : madeFiles)
            QFile::remove(f);
    }
    // Points the installation at the server, with the login it was given or another one.
    void useFtp(const LoopbackFtp& ftp, const QString& password = QString())
    {
        IniFile ini = *InstallSettings::snapshot();
        ini.setValue("FTP", "Host", QStringLiteral("127.0.0.1:%1").arg(ftp.port()));
        ini.setValue("FTP", "User", ftp.user());
        ini.setValue("FTP", "Password", password.isEmpty() ? ftp.password() : password);
        InstallSettings::setForTesting(ini);
    }
    // A pending photo, by default of a time entry the server knows (PIC_ZER_ID 77).
    void insertFoto(int id, const QString& name, const QByteArray& bild, int mandant = 1, int mobileId = -500, int zerId = 77)
    {
        DbQuery q(&ui);
        q.setSql("insert into Moravel_Fotos (Mandant_ID, PIC_ID, PIC_ObjTyp, PIC_ObjID, PIC_Bild, PIC_BildName, "
                 "PIC_TimeStamp, PIC_User, Owner, MobileID, PIC_ZER_ID) values (:m, :id, 'B', 12, :bild, :name, :ts, 'demo', 1, :mid, :zer)");
        q.paramByName("m").setAsInteger(mandant);
        q.paramByName("mid").setAsInteger(mobileId);
        q.paramByName("zer").setAsInteger(zerId);
        q.paramByName("id").setAsInteger(id);
        q.paramByName("bild").setAsBlob(bild);
        q.paramByName("name").setAsString(name);
        q.paramByName("ts").setAsDateTime(Clock::now());
        q.execSql();
        ui.close();
        madeFiles << Tdm::GibTempBildname(name);
    }
    // Unique names: the picture cache of this process lives as long as the process.
    QString name(const char* base) { return QStringLiteral("%1-%2.jpg").arg(QLatin1String(base)).arg(++nameCounter); }
    int serverFotos() { return serverInt("select count(*) from Moravel_Fotos where Mandant_ID = 1"); }
    // Photos still waiting for upload, their file sent or not.
    int pending() { return localInt("select count(*) from Moravel_Fotos where Owner <> 0"); }
    bool check() { return steps(TSyncThreadType::sttCheckUpdate)->Pruefdurchgang(); }
    // The photo step as the run calls it, which notes its failures for its pause.
    static bool fotoSchritt(TDatenAusCloudThread& t)
    {
        return t.FuehreSchrittAus(TDatenAusCloudThread::SyncSchritt::Fotos, [&] { t.LadeFotosHoch(); });
    }
    // Check and run alternate as the window lets them until the check finds nothing; the runs.
    int settle()
    {
        int runs = 0;
        while (runs < 6 && check()) {
            steps()->Synchronisiere();
            ++runs;
        }
        return runs;
    }

    FixedClock* clock = nullptr;
    QStringList madeFiles;
    int nameCounter = 0;
};

LoopbackFtp* sharedServer(QString* why)
{
    return LoopbackFtp::sharedTls(why);
}

}

TEST_F(PhotosDumpTest, PhotoGoesAsFileThenAsRowAndTakesTheServersId)
{
    QString why;
    LoopbackFtp* ftp = sharedServer(&why);
    MORAVEL_SKIP_WITHOUT(ftp, why);
    useFtp(*ftp);
    ftp->remove("4711");
    // Pictures of sizes that rise and fall, so none can carry bytes of the one before.
    const std::vector<std::pair<QString, QByteArray>> fotos = {
        {name("a"), jpeg(3000, 'a')}, {name("b"), jpeg(300000, 'b')}, {name("c"), jpeg(1000, 'c')}};
    for (size_t i = 0; i < fotos.size(); ++i)
        insertFoto(-10 - int(i), fotos[i].first, fotos[i].second);
    const QString a = fotos[0].first;
    auto t = steps();
    EXPECT_TRUE(t->FotosZuUebertragen());
    t->LadeFotosHoch();

    for (const auto& [n, bild] : fotos) {
        SCOPED_TRACE(n.toStdString());
        EXPECT_EQ(ftp->read("4711/" + n), bild); // the tenant's folder was made
        // Sent from the file's row: the window's picture cache is the window's, filled when it
        // shows the photo.
        EXPECT_FALSE(QFile::exists(Tdm::GibTempBildname(n)));
    }
    EXPECT_EQ(serverFotos(), 3);
    EXPECT_EQ(serverInt("select count(*) from Moravel_Fotos where Owner = 0 and OwnerFTP = 1 and PIC_ZER_ID = 77 and PIC_ObjTyp = 'B' and PIC_ObjID = 12"), 3);
    // The local rows carry the server's ids now and wait no more.
    EXPECT_EQ(pending(), 0);
    EXPECT_EQ(localInt("select count(*) from Moravel_Fotos where PIC_ID > 0"), 3);
    EXPECT_EQ(rows("select PIC_ID from Moravel_Fotos where PIC_BildName = '" + a + "'").front().front().asInteger(),
              serverInt("select PIC_ID from Moravel_Fotos where PIC_BildName = '" + a.toStdString() + "'"));
    EXPECT_FALSE(t->FotosZuUebertragen());
}

// A remote insert that gets no answer (the connection dropped) is the step's failure: the step
// waits. The file that arrived is not sent again with the row's next attempt.
TEST_F(PhotosDumpTest, OnlyTheRowWhoseRemoteInsertSucceededChangesAndTheRestWaits)
{
    QString why;
    LoopbackFtp* ftp = sharedServer(&why);
    MORAVEL_SKIP_WITHOUT(ftp, why);
    useFtp(*ftp);
    insertFoto(-10, name("first"), jpeg(1000, 'x'));
    insertFoto(-11, name("second"), jpeg(1000, 'y'));
    service.admin("fault", {{"match", "insert into moravel_fotos"}, {"nth", 2}, {"action", "drop"}});
    auto t = steps();
    EXPECT_FALSE(fotoSchritt(*t));
    EXPECT_EQ(serverFotos(), 1);
    EXPECT_EQ(localInt("select count(*) from Moravel_Fotos where PIC_ID < 0 and Owner <> 0"), 1);
    EXPECT_EQ(localInt("select count(*) from Moravel_Fotos where PIC_ID > 0 and Owner = 0"), 1);
    const auto waiting = rows("select PIC_BildName from Moravel_Fotos where PIC_ID < 0");
    ASSERT_EQ(waiting.size(), 1u);
    const QString second = waiting.front().front().asString();
    EXPECT_FALSE(ftp->read("4711/" + second).isEmpty());
    ASSERT_TRUE(ftp->put("4711/" + second, "schon angekommen"));

    // The check does not start a run for it at once (the one run it does start downloads the
    // server's new row); after the wait it does, and the photo's row goes.
    EXPECT_EQ(settle(), 1);
    clock->advanceMSecs(61000);
    EXPECT_TRUE(check());
    steps()->LadeFotosHoch();
    EXPECT_EQ(pending(), 0);
    EXPECT_EQ(serverFotos(), 2);
    EXPECT_EQ(ftp->read("4711/" + second), QByteArray("schon angekommen"));
}

TEST_F(PhotosDumpTest, BadPicturesStayOnTheDeviceAndDoNotCountAsWork)
{
    QString why;
    LoopbackFtp* ftp = sharedServer(&why);
    MORAVEL_SKIP_WITHOUT(ftp, why);
    useFtp(*ftp);
    insertFoto(-10, name("empty"), QByteArray());
    insertFoto(-11, name("text"), QByteArray("no picture at all"));
    insertFoto(-12, "../escape.jpg", jpeg(100, 'e'));
    // A line break in a name would end an FTP command early.
    insertFoto(-13, name("cr\r\nDELE x"), jpeg(100, 'c'));
    insertFoto(-14, name("lf\nx"), jpeg(100, 'l'));
    auto check = steps(TSyncThreadType::sttCheckUpdate);
    EXPECT_FALSE(check->FotosZuUebertragen());
    EXPECT_FALSE(check->Pruefdurchgang());
    steps()->LadeFotosHoch();
    EXPECT_EQ(serverFotos(), 0);
    EXPECT_EQ(pending(), 5); // nothing lost, nothing marked sent
}

TEST_F(PhotosDumpTest, APhotoWhoseNameTheServerCannotTakeFailsAloneAndTheOthersGo)
{
    QString why;
    LoopbackFtp* ftp = sharedServer(&why);
    MORAVEL_SKIP_WITHOUT(ftp, why);
    useFtp(*ftp);
    insertFoto(-10, name("good"), jpeg(1000, 'g'));
    // Passes the name rules, but no FTP address can carry it.
    insertFoto(-11, name("nul") + QChar(0x0001) + QChar(u'\t'), jpeg(1000, 'n'));
    insertFoto(-12, name("also-good"), jpeg(1000, 'a'));
    auto t = steps();
    EXPECT_NO_THROW(t->LadeFotosHoch());
    EXPECT_EQ(serverFotos(), 2);
    EXPECT_EQ(pending(), 1);
}

// A photo whose file the server will not create under its name (a folder of that name is in its
// place) waits alone with its own growing pause; a photo recorded beside it goes up at once.
TEST_F(PhotosDumpTest, APhotoTheServerRefusesWaitsAloneAndANewOneGoesAtOnce)
{
    QString why;
    LoopbackFtp* ftp = sharedServer(&why);
    MORAVEL_SKIP_WITHOUT(ftp, why);
    useFtp(*ftp);
    const QString refused = name("refused");
    ASSERT_TRUE(QDir().mkpath(ftp->root() + "/4711/" + refused));
    insertFoto(-10, refused, jpeg(1000, 'r'));
    WarningLog log;
    EXPECT_TRUE(fotoSchritt(*steps())) << "the step itself went through";
    EXPECT_EQ(pending(), 1);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().front().contains(refused)) << log.lines().front().toStdString();
    EXPECT_TRUE(log.lines().front().contains(QStringLiteral("der FTP-Server lehnt die Datei unter diesem Namen ab")));
    EXPECT_TRUE(log.lines().front().contains(QStringLiteral("553"))) << log.lines().front().toStdString();
    EXPECT_FALSE(TDatenAusCloudThread::SchrittWartet(1, TDatenAusCloudThread::SyncSchritt::Fotos));
    EXPECT_FALSE(check()) << "the refused photo alone is no work while it waits";

    const QString fresh = name("fresh");
    insertFoto(-11, fresh, jpeg(1000, 'f'));
    EXPECT_TRUE(check());
    EXPECT_TRUE(fotoSchritt(*steps()));
    EXPECT_EQ(ftp->read("4711/" + fresh), jpeg(1000, 'f'));
    EXPECT_EQ(serverFotos(), 1);
    EXPECT_EQ(localInt("select count(*) from Moravel_Fotos where Owner = 1 and PIC_ID = -10"), 1);
    // What the new photo changed on the server comes down in one run, which leaves the waiting
    // photo alone.
    EXPECT_EQ(settle(), 1);
    EXPECT_EQ(log.lines().size(), 1) << "the waiting photo was not tried again";

    // Its pause over, it is tried again, refused again and waits twice as long.
    clock->advanceMSecs(61000);
    EXPECT_TRUE(check());
    EXPECT_TRUE(fotoSchritt(*steps()));
    EXPECT_EQ(log.lines().size(), 2);
    EXPECT_TRUE(log.lines().back().contains(QStringLiteral("120 Sekunden"))) << log.lines().back().toStdString();
    clock->advanceMSecs(61000);
    EXPECT_FALSE(check());
    // Once the server takes it, it goes and waits no more.
    ASSERT_TRUE(QDir(ftp->root() + "/4711/" + refused).removeRecursively());
    clock->advanceMSecs(60000);
    EXPECT_TRUE(check());
    EXPECT_TRUE(fotoSchritt(*steps()));
    EXPECT_EQ(ftp->read("4711/" + refused), jpeg(1000, 'r'));
    EXPECT_EQ(pending(), 0);
    EXPECT_EQ(serverFotos(), 2);
    EXPECT_EQ(settle(), 1);
    EXPECT_FALSE(check());
}

// MobileID repeats from day to day: a photo takes the server's id of its own entry, found by the
// entry's own id, not that of another day's entry with the same MobileID.
TEST_F(PhotosDumpTest, APhotoTakesTheIdOfItsOwnEntryNotOfAnotherDaysWithItsMobileId)
{
    QString why;
    LoopbackFtp* ftp = sharedServer(&why);
    MORAVEL_SKIP_WITHOUT(ftp, why);
    useFtp(*ftp);
    const int mobile = -36000000, geloescht = -37000000;
    // Yesterday's entries of the same MobileIDs, numbered long ago, on the server as here.
    for (const auto& [id, mid] : {std::pair{900, mobile}, std::pair{901, geloescht}}) {
        insertZeit(id, mid);
        exec(QStringLiteral("update Z_ERFASSUNG set ZER_Datum = '2026-03-09 00:00:00.000', ZER_ERFDAT = '2026-03-09 12:00:00.000', "
                            "ZER_MUTDAT = '2026-03-09 12:00:00.000', Owner = 0, CloudStatus = 2 where ZER_ID = %1").arg(id));
        service.adminSql("insert into Z_Erfassung (Mandant_ID, ZER_ID, MobileID, ZER_Datum, ZER_ERFDAT, Owner, FlagGeloescht) values (1, "
                         + std::to_string(id) + ", " + std::to_string(mid) + ", '2026-03-09 00:00:00.000', '2026-03-09 12:00:00.000', 0, 0)");
    }
    // Today's entry of that MobileID, not numbered yet, and a photo of each.
    insertZeit(mobile, mobile);
    const QString gestern = name("gestern"), heute = name("heute"), waise = name("waise");
    insertFoto(-10, gestern, jpeg(100, 'g'), 1, mobile, 900);
    insertFoto(-11, heute, jpeg(100, 'h'), 1, mobile, mobile);
    // A photo of today's entry of the other MobileID, which was deleted here.
    insertFoto(-12, waise, jpeg(100, 'w'), 1, geloescht, geloescht);

    auto t = steps();
    EXPECT_TRUE(t->FotosZuUebertragen());
    EXPECT_EQ(localInt("select PIC_ZER_ID from Moravel_Fotos where PIC_ID = -11"), mobile) << "waits for its own entry's id";
    EXPECT_EQ(localInt("select PIC_ZER_ID from Moravel_Fotos where PIC_ID = -12"), 0) << "its entry is gone: it goes without one";
    // Today's entry goes up, the office numbers it, and its id comes down.
    t->SendeZeiten();
    service.admin("backoffice");
    const int heuteId = serverInt("select ZER_ID from Z_Erfassung where MobileID = " + std::to_string(mobile) + " and ZER_ID <> 900");
    ASSERT_GT(heuteId, 0);
    steps()->LadeZeiten();
    ASSERT_EQ(localInt(QStringLiteral("select count(*) from Z_ERFASSUNG where ZER_ID = %1").arg(heuteId)), 1);
    EXPECT_EQ(localInt("select PIC_ZER_ID from Moravel_Fotos where PIC_ID = -11"), heuteId);

    auto t2 = steps();
    EXPECT_TRUE(t2->FotosZuUebertragen());
    t2->LadeFotosHoch();
    EXPECT_EQ(pending(), 0);
    for (const auto& [n, zer] : {std::pair{gestern, 900}, std::pair{heute, heuteId}, std::pair{waise, 0}}) {
        SCOPED_TRACE(n.toStdString());
        EXPECT_EQ(serverInt("select PIC_ZER_ID from Moravel_Fotos where PIC_BildName = '" + n.toStdString() + "'"), zer);
    }
}

// A photo whose row the remote database refuses waits alone with its own growing pause, and the
// next photo goes up meanwhile. Its file arrived: it is not sent again while the row waits, nor
// after the program starts anew.
TEST_F(PhotosDumpTest, APhotoRowTheServerRefusesWaitsAloneAndItsFileIsNotSentAgain)
{
    QString why;
    LoopbackFtp* ftp = sharedServer(&why);
    MORAVEL_SKIP_WITHOUT(ftp, why);
    useFtp(*ftp);
    const QString refused = name("zeile");
    insertFoto(-10, refused, jpeg(1000, 'r'));
    auto refuseNext = [&] {
        service.admin("fault", {{"match", "insert into moravel_fotos"}, {"nth", 1}, {"status", 400}, {"message", "Wert passt nicht"}});
    };
    refuseNext();
    WarningLog log;
    EXPECT_TRUE(fotoSchritt(*steps())) << "the step itself went through";
    EXPECT_EQ(ftp->read("4711/" + refused), jpeg(1000, 'r'));
    EXPECT_EQ(serverFotos(), 0);
    EXPECT_EQ(pending(), 1);
    ASSERT_EQ(log.lines().size(), 1);
    for (const QString& part : {QStringLiteral("[Mandant 1, -10] von Moravel_Fotos vom Server abgelehnt"),
                                QStringLiteral("Wert passt nicht"), QStringLiteral("60 Sekunden")})
        EXPECT_TRUE(log.lines().front().contains(part)) << log.lines().front().toStdString();
    EXPECT_FALSE(TDatenAusCloudThread::SchrittWartet(1, TDatenAusCloudThread::SyncSchritt::Fotos));
    EXPECT_FALSE(check()) << "the refused photo alone is no work while it waits";

    // The server's copy stands for "arrived": a file sent again would replace it.
    ASSERT_TRUE(ftp->put("4711/" + refused, "schon angekommen"));
    const QString fresh = name("neu");
    insertFoto(-11, fresh, jpeg(1000, 'f'));
    EXPECT_TRUE(check());
    EXPECT_TRUE(fotoSchritt(*steps()));
    EXPECT_EQ(ftp->read("4711/" + fresh), jpeg(1000, 'f'));
    EXPECT_EQ(serverFotos(), 1);
    EXPECT_EQ(log.lines().size(), 1) << "the waiting photo was not tried again";

    // Its pause over, the row is refused again and waits twice as long; the file stays as it is.
    clock->advanceMSecs(61000);
    refuseNext();
    EXPECT_TRUE(check());
    EXPECT_TRUE(fotoSchritt(*steps()));
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_TRUE(log.lines().back().contains(QStringLiteral("120 Sekunden"))) << log.lines().back().toStdString();
    // A program started anew has no pauses: the row goes at once, without its file.
    TDatenAusCloudThread::WartezeitenZuruecksetzen();
    EXPECT_TRUE(check());
    EXPECT_TRUE(fotoSchritt(*steps()));
    EXPECT_EQ(pending(), 0);
    EXPECT_EQ(serverFotos(), 2);
    EXPECT_EQ(serverInt("select count(*) from Moravel_Fotos where PIC_BildName = '" + refused.toStdString() + "' and OwnerFTP = 1"), 1);
    EXPECT_EQ(ftp->read("4711/" + refused), QByteArray("schon angekommen"));
}

TEST_F(PhotosDumpTest, ATenantWithoutStoredLoginSendsNothing)
{
    QString why;
    LoopbackFtp* ftp = sharedServer(&why);
    MORAVEL_SKIP_WITHOUT(ftp, why);
    useFtp(*ftp);
    insertFoto(-10, name("nopin"), jpeg(100, 'p'));
    exec("update MandantenLogIn set FirmaPin = 0");
    steps()->LadeFotosHoch();
    EXPECT_EQ(serverFotos(), 0);
    EXPECT_EQ(pending(), 1);
}

TEST_F(PhotosDumpTest, AnExistingCacheFileIsSentAsItIs)
{
    QString why;
    LoopbackFtp* ftp = sharedServer(&why);
    MORAVEL_SKIP_WITHOUT(ftp, why);
    useFtp(*ftp);
    const QString n = name("cached");
    insertFoto(-10, n, jpeg(100, 'n'));
    QFile f(Tdm::GibTempBildname(n));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(jpeg(200, 'c'));
    f.close();
    steps()->LadeFotosHoch();
    EXPECT_EQ(ftp->read("4711/" + n), jpeg(200, 'c'));
    EXPECT_EQ(pending(), 0);
}

TEST_F(PhotosDumpTest, FailuresOfTheServerMarkNothingSentAndBackOff)
{
    QString why;
    LoopbackFtp* shared = sharedServer(&why);
    MORAVEL_SKIP_WITHOUT(shared, why);
    auto diskFull = LoopbackFtp::startTls(&why, LoopbackFtp::Fault::DiskFull, 100000);
    MORAVEL_SKIP_WITHOUT(diskFull, why);
    auto dropping = LoopbackFtp::startTls(&why, LoopbackFtp::Fault::DropMidFile, 100000);
    MORAVEL_SKIP_WITHOUT(dropping, why);
    auto blocked = LoopbackFtp::startTls(&why);
    MORAVEL_SKIP_WITHOUT(blocked, why);
    ASSERT_TRUE(blocked->put("4711", "a file where the tenant's folder should be"));

    struct Case {
        const char* what;
        LoopbackFtp* server;
        QString password;
        bool endsTheStep;
    };
    const std::vector<Case> cases = {
        {"full disk", diskFull.get(), QString(), false},
        {"connection dropped mid-file", dropping.get(), QString(), false},
        {"folder cannot be made", blocked.get(), QString(), false},
        {"login refused", shared, QStringLiteral("wrong@moravel.test"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exec("delete from Moravel_Fotos");
        TDatenAusCloudThread::WartezeitenZuruecksetzen();
        useFtp(*c.server, c.password);
        insertFoto(-10, name("big"), jpeg(300000, 'f'));
        auto t = steps();
        bool threw = false;
        EXPECT_FALSE(t->FuehreSchrittAus(TDatenAusCloudThread::SyncSchritt::Fotos, [&] {
            try {
                t->LadeFotosHoch();
            } catch (...) {
                threw = true;
                throw;
            }
        }));
        EXPECT_EQ(threw, c.endsTheStep);
        EXPECT_EQ(serverFotos(), 0);
        EXPECT_EQ(pending(), 1);
        EXPECT_TRUE(TDatenAusCloudThread::SchrittWartet(1, TDatenAusCloudThread::SyncSchritt::Fotos));
        EXPECT_FALSE(check());
    }
}

TEST_F(PhotosDumpTest, AfterOneGoodRunTheCheckGoesQuietAndAFailingUploadBacksOff)
{
    QString why;
    LoopbackFtp* ftp = sharedServer(&why);
    MORAVEL_SKIP_WITHOUT(ftp, why);
    useFtp(*ftp);
    insertFoto(-10, name("run"), jpeg(1000, 'r'));
    insertZeit(-1000, -1000);
    exec("insert into INTERNAL (KEYVALUE, TXTVALUE) values ('TagesDumpDatum', '" + Formats::formatDateTime("dd/mm/yyyy", Clock::now()) + "')");
    // What the uploads change on the server comes back as one more run's download, then all is
    // quiet: no run without work.
    EXPECT_EQ(settle(), 2);
    EXPECT_EQ(statuses().back(), TSyncStatus::SyncUpdateFertig);
    EXPECT_EQ(serverFotos(), 1);
    EXPECT_EQ(serverInt("select count(*) from Dump_Z_Erfassung"), 1);
    EXPECT_FALSE(check());

    // A server that refuses the login: the photo waits, the check stays quiet until the wait is
    // over, and each failure doubles the wait.
    useFtp(*ftp, QStringLiteral("wrong@moravel.test"));
    insertFoto(-11, name("refused"), jpeg(1000, 's'));
    reports.clear();
    // The photo step fails and the run finishes without it: one run, not one more to end it.
    EXPECT_EQ(settle(), 1);
    EXPECT_EQ(statuses().back(), TSyncStatus::SyncUpdateFertig);
    EXPECT_EQ(pending(), 1);
    clock->advanceMSecs(59000);
    EXPECT_FALSE(check());
    clock->advanceMSecs(2000);
    EXPECT_EQ(settle(), 1);
    clock->advanceMSecs(61000);
    EXPECT_FALSE(check()) << "one minute after the second failure";
    clock->advanceMSecs(60000);
    useFtp(*ftp);
    EXPECT_EQ(settle(), 2);
    EXPECT_EQ(pending(), 0);
    EXPECT_EQ(serverFotos(), 2);
}

TEST_F(PhotosDumpTest, DayDumpCopiesTheDaysRowsOfTheTenantOnce)
{
    insertZeit(-1000, -1000);
    insertZeit(-2000, -2000);
    exec("update Z_ERFASSUNG set ZER_LPE = 102, ZER_Text = 'Zweite Person' where ZER_ID = -2000");
    insertZeit(-3000, -3000);
    exec("update Z_ERFASSUNG set ZER_Datum = '2026-03-09 00:00:00.000' where ZER_ID = -3000"); // another day
    insertZeit(-4000, -4000, "KA1", 1, 2);                                                         // another tenant
    insertPraesenz(-5000, -5000);
    exec("insert into INTERNAL (KEYVALUE, TXTVALUE) values ('TagesDumpDatum', '10.03.2026')");
    auto t = steps();
    EXPECT_TRUE(t->TagesDumpAusstehend());
    t->TagesDumpHochladen();
    EXPECT_EQ(serverInt("select count(*) from Dump_Z_Erfassung where Mandant_ID = 1"), 2);
    EXPECT_EQ(serverInt("select count(*) from Dump_Z_Erfassung"), 2);
    EXPECT_EQ(serverInt("select count(*) from Dump_Z_Erfassung where ZER_LPE = 102 and ZER_Text = 'Zweite Person' and ZER_Std100 = 1.5"), 1);
    EXPECT_EQ(serverInt("select count(*) from Dump_Z_PRAESENZZEIT where Mandant_ID = 1 and ZPZ_LPE_ID = 101"), 1);
    EXPECT_EQ(serverText("select ZeitStempel from Dump_Z_PRAESENZZEIT"), Clock::now().toDbText().toStdString());
    EXPECT_EQ(rows("select TXTVALUE from INTERNAL where KEYVALUE = 'TagesDumpDatum'").front().front().asString(), QString());
    EXPECT_FALSE(t->TagesDumpAusstehend());

    // A day without rows: nothing goes, the request is done all the same.
    exec("update INTERNAL set TXTVALUE = '01.02.2026' where KEYVALUE = 'TagesDumpDatum'");
    steps()->TagesDumpHochladen();
    EXPECT_EQ(serverInt("select count(*) from Dump_Z_Erfassung"), 2);
    EXPECT_EQ(rows("select TXTVALUE from INTERNAL where KEYVALUE = 'TagesDumpDatum'").front().front().asString(), QString());
}

TEST_F(PhotosDumpTest, DayDumpKeyThatNamesNoDayStaysButIsNoWork)
{
    insertZeit(-1000, -1000);
    for (const char* text : {"01.01.2000", "31.12.1999", "kein Datum", "32.13.2026"}) {
        SCOPED_TRACE(text);
        exec("insert or replace into INTERNAL (KEYVALUE, TXTVALUE) values ('TagesDumpDatum', '" + QString::fromLatin1(text) + "')");
        auto t = steps();
        EXPECT_FALSE(t->TagesDumpAusstehend());
        t->TagesDumpHochladen();
        EXPECT_EQ(rows("select TXTVALUE from INTERNAL where KEYVALUE = 'TagesDumpDatum'").front().front().asString(),
                  QString::fromLatin1(text));
    }
    EXPECT_EQ(serverInt("select count(*) from Dump_Z_Erfassung"), 0);
    EXPECT_EQ(TDatenAusCloudThread::TagesDumpTag("02.01.2000").value(), TDateTime::encode(2000, 1, 2).value());
}

TEST_F(PhotosDumpTest, DayDumpWaitsWhileTheServerIsUnreachable)
{
    exec("insert into INTERNAL (KEYVALUE, TXTVALUE) values ('TagesDumpDatum', '10.03.2026')");
    IniFile ini = *InstallSettings::snapshot();
    ini.setValue("Remote", "Host", "127.0.0.1:1");
    InstallSettings::setForTesting(ini);
    steps()->TagesDumpHochladen();
    EXPECT_EQ(rows("select TXTVALUE from INTERNAL where KEYVALUE = 'TagesDumpDatum'").front().front().asString(), "10.03.2026");
}
