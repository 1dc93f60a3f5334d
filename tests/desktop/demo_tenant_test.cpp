// The demo tenant of the reference service carries what a real tenant's working day needs: the
// demo user signs in by start link, the master data and materials arrive by download, and then
// every kind of object and every type of entry can be picked, recorded with its amounts and
// edited, with typed times. With the demo's planning and photos, the demo user leads a planning
// team with jobs in the coming days, and the demo device's photos are shown for their objects,
// the waiting ones sent by the photo step to the FTP server.

#include "StartLink.h"

#include "support/LocalStoreFixture.h"
#include "support/LoopbackFtp.h"
#include "support/RemoteServiceFixture.h"
#include "support/TestEnv.h"

#include "desktop/TWindowsForm.h"
#include "platform/core/InstallSettings.h"
#include "store/GlobalTypes.h"
#include "store/TListViewData.h"
#include "sync/TDatenAusCloudThread.h"

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QProcess>

namespace {

QString demoFile(const QString& name)
{
    return TestEnv::sourceDir() + QStringLiteral("/remote-service/") + name;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class DemoTenantTest : public LocalStoreFixture {
protected:
    void SetUp() override
    {
        LocalStoreFixture::SetUp();
        remote = std::make_unique<RemoteServiceFixture>();
        // The tenant as the demo seeds it: with its planning and the photos its device sent.
        remote->admin("reset", {{"seed", "sql"},
                                {"sql", RemoteServiceFixture::demoSeedSql()
                                            + readAll(demoFile(QStringLiteral("demo-seed-planning-photos.sql"))).toStdString()}});
        openModules();
        window = new TWindowsForm();
        signInDemo(*window);
        if (HasFatalFailure())
            return;
        // The download of a first synchronisation, step by step on this thread.
        auto download = syncSteps();
        download->FStartVonTimeStamp = TDatenAusCloudThread::TextZuDatum(QStringLiteral("2000-01-01 00:00:00.000"), TDateTime());
        download->LadeStammdaten();
        download->LadeMaterial();
        download->LadeMaterialpreise();
        download.reset();
        scheduler->advance(1000);
    }
    void TearDown() override
    {
        for (const QString& name : photoNames)
            QFile::remove(Tdm::GibTempBildname(name)); // the picture cache in the temp folder
        if (window) {
            window->close();
            delete window;
            QApplication::processEvents();
        }
        tdm->RemoteDatabase1.disconnect();
        LocalStoreFixture::TearDown();
        remote.reset();
    }

    // A synchronisation thread whose steps this thread runs, prepared as its body would.
    std::unique_ptr<TDatenAusCloudThread> syncSteps()
    {
        auto t = TDatenAusCloudThread::CreateOhneStart(TSyncThreadType::sttSyncData, TMeineFDConnection::getInstance()->clone(),
                                                       4711, nullptr, 0);
        scheduler->advance(1000); // the window's connection lets go of the file (deferred close)
        t->Vorbereiten();
        return t;
    }

    // The demo device's photos stored as the demo stores them: its SQL run by the sqlite3 shell in
    // the pictures' folder.
    void storeDevicePhotos()
    {
        QProcess shell;
        shell.setWorkingDirectory(demoFile(QStringLiteral("demo-photos")));
        shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), QStringLiteral("-cmd"), QStringLiteral(".timeout 30000"),
                                                dbPath(), QStringLiteral(".read ../demo-device.sql")});
        ASSERT_TRUE(shell.waitForFinished(60000));
        ASSERT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    }

    QStringList listedPhotos(int kind, int id)
    {
        window->ZeigeFotos(kind, id);
        QStringList names;
        for (int i = 0; i < window->lvBilder->count(); ++i)
            names << window->lvBilder->item(i)->text();
        return names;
    }

    // The numbers (details) and tags of a pick list.
    std::vector<std::pair<QString, int>> pickList(TAuswahlTyp kind)
    {
        TListViewData lv;
        lv.Width = 400;
        tdm->ZeigeAuswahlRefreshDaten(lv, kind, 0, QString(), 0);
        std::vector<std::pair<QString, int>> out;
        for (const TListViewRow& r : lv.Rows)
            out.emplace_back(r.text("AuswahlDetail"), r.Tag);
        return out;
    }

    double amount(int id, const char* column)
    {
        return scalarUi(QStringLiteral("select %1 from Z_ERFASSUNG where MobileID = %2").arg(QLatin1String(column)).arg(id))
            .toDouble();
    }

    QPointer<TWindowsForm> window;
    std::unique_ptr<RemoteServiceFixture> remote;
    QStringList photoNames;
};

}

TEST_F(DemoTenantTest, TheDemoUserMayRecordEveryKindWithTypedTimes)
{
    ASSERT_EQ(tdm->AktuelleLPE, 101);
    tdm->FuelleFBERvariablen();
    EXPECT_EQ(tdm->FBER_Art, "1111");   // working time, material, expenses, kilometres
    EXPECT_EQ(tdm->GibBerechtigungenObjektTypen(), "11111");
    EXPECT_TRUE(tdm->FBER_Praesenzzeit);
    for (const char* right : {"BER_ZER_startstop", "BER_ZERnurAnsicht"})
        EXPECT_FALSE(tdm->GibBerechtigungBoolean(right, 101)) << right << ": times are typed and editable";
    EXPECT_TRUE(tdm->GibBerechtigungBoolean("BER_DatumMutieren", 101));
    EXPECT_TRUE(tdm->DatumAendernIstDatumOK(Clock::now()));

    for (const TAuswahlTyp kind : {awtAdresse, awtAuftrag, awtWerkauftrag, awtProjekt, awtKostenStelle, awtKostenArt,
                                   awtMaterial, awtSpesen, awtKM, awtPersonal, awtArt}) {
        SCOPED_TRACE(static_cast<int>(kind));
        EXPECT_FALSE(pickList(kind).empty());
    }
}

TEST_F(DemoTenantTest, EveryTypeOfEntryIsRecordedWithItsAmountsAndEdited)
{
    // Where the window picks each type from: hours and services from the cost types, expenses
    // and kilometres from their own lists, material from the articles.
    const struct {
        int type;
        TAuswahlTyp kind;
        bool billed;
    } cases[] = {
        {0, awtKostenArt, true}, {1, awtKostenArt, true}, {2, awtKostenArt, true}, {3, awtKostenArt, true},
        {4, awtSpesen, true},    {5, awtKM, true},        {6, awtSpesen, false},   {9, awtMaterial, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        const int id = tdm->ZER_Neu(Clock::now());
        bool found = false;
        for (const auto& [number, tag] : pickList(c.kind)) {
            if (c.type == 9) {
                tdm->ZER_speichernMaterial(id, tag);
                tdm->ZER_speichernAnzahl(id, 3);
            } else if (tdm->GibKAtype(number) == c.type) {
                tdm->ZER_speichernKA(id, number);
                if (c.type == 3) {
                    const QString service = scalarUi(
                        QStringLiteral("select ZKA_Leistung from Z_KOSTENART where Mandant_ID = 1 and ZKA_Nr = '%1'").arg(number));
                    tdm->ZER_speichernZerLeistung(id, service.toInt());
                }
                tdm->ZER_speichernAnzahl(id, 2);
                if (c.type == 5)
                    tdm->ZER_speichernKM(id, 42);
            } else {
                continue;
            }
            found = true;
            break;
        }
        ASSERT_TRUE(found) << "no pick for the type";
        tdm->ZER_speichernType(id, c.type);
        tdm->ZER_speichernKosten(id);
        const double first = amount(id, "ZER_Betrag");
        EXPECT_GT(first, 0.0);
        EXPECT_EQ(amount(id, "ZER_RechnungsBetrag") > 0.0, c.billed);

        // Edited: another quantity and typed times are stored, the amounts follow.
        const TDateTime von = TDateTime::encodeTime(7, 30);
        const TDateTime bis = TDateTime::encodeTime(9, 0);
        tdm->ZER_speichernZeiten(id, von, bis, TDateTime(bis.value() - von.value()), 1.5, false, false);
        tdm->ZER_speichernAnzahl(id, 5);
        if (c.type == 5)
            tdm->ZER_speichernKM(id, 80);
        tdm->ZER_speichernKosten(id);
        EXPECT_GT(amount(id, "ZER_Betrag"), first);
        EXPECT_TRUE(scalarUi(QStringLiteral("select ZER_Von from Z_ERFASSUNG where MobileID = %1").arg(id)).contains("07:30"))
            << "the typed start is kept";
    }
}

TEST_F(DemoTenantTest, TheDemoUserLeadsAPlanningTeamWithJobsInTheComingDays)
{
    auto t = syncSteps();
    t->LadeMandantEinstellungen();
    ASSERT_TRUE(t->FPlanungAktiv);
    t->SynchronisierePlanung();
    t.reset();
    scheduler->advance(1000);
    EXPECT_EQ(tdm->GibBerechtigungInteger(QStringLiteral("BER_Planung"), 101), 3);

    EXPECT_EQ(scalarUi(QStringLiteral("select group_concat(MTM_Bezeichnung) from (select MTM_Bezeichnung from Planung_Team "
                                      "where Mandant_ID = 1 order by 1)")),
              "Montage,Service");
    EXPECT_EQ(scalarUi(QStringLiteral("select t.MTM_Bezeichnung from Planung_TeamPersonal p join Planung_Team t on "
                                      "t.MTM_GUID = p.MTP_GUID_Team and t.Mandant_ID = p.Mandant_ID "
                                      "where p.Mandant_ID = 1 and p.MTP_LPE_ID = 101 and p.MTP_Leader = 1")),
              "Montage");
    // Each team has members, and jobs on the coming days from today on.
    const QString today = Clock::now().dateOnly().toDbText();
    const QString inFiveDays = TDateTime(Clock::now().dateOnly().value() + 5).toDbText();
    for (const char* team : {"Montage", "Service"}) {
        SCOPED_TRACE(team);
        const QString guid = scalarUi(QStringLiteral("select MTM_GUID from Planung_Team where MTM_Bezeichnung = '%1'").arg(QLatin1String(team)));
        EXPECT_GE(scalarUi(QStringLiteral("select count(*) from Planung_TeamPersonal where MTP_GUID_Team = '%1'").arg(guid)).toInt(), 1);
        EXPECT_GE(scalarUi(QStringLiteral("select count(distinct MPL_Datum) from Planung where MPL_MTM_GUID = '%1' and geloescht = 0 "
                                          "and MPL_von >= '%2' and MPL_von < '%3'")
                               .arg(guid, today, inFiveDays))
                      .toInt(),
                  2);
    }
}

TEST_F(DemoTenantTest, TheDevicesPhotosAreShownAndThoseWaitingAreSentToTheFtpServer)
{
    QString why;
    LoopbackFtp* ftp = LoopbackFtp::sharedTls(&why);
    MORAVEL_SKIP_WITHOUT(ftp, why);
    IniFile ini = *InstallSettings::snapshot();
    ini.setValue("FTP", "Host", QStringLiteral("127.0.0.1:%1").arg(ftp->port()));
    ini.setValue("FTP", "User", ftp->user());
    ini.setValue("FTP", "Password", ftp->password());
    InstallSettings::setForTesting(ini);
    ftp->remove("4711");

    const QStringList sent = {"demo_kueche_vorher.jpg", "demo_bau_ag_zufahrt.jpg", "demo_halle_fundament.jpg"};
    const QStringList waiting = {"demo_kueche_montage.jpg", "demo_bad_platten.jpg", "demo_werkstatt_regal.jpg"};
    photoNames = sent + waiting;
    storeDevicePhotos();

    // "Foto aufnehmen" of an entry lists the photos of its object, newest first: order, work
    // order, project, address, internal work.
    const struct {
        int kind;
        int id;
        QStringList names;
    } objects[] = {
        {0, 401, {"demo_kueche_montage.jpg", "demo_kueche_vorher.jpg"}}, {1, 502, {"demo_bad_platten.jpg"}},
        {2, 302, {"demo_halle_fundament.jpg"}},                        {3, 203, {"demo_bau_ag_zufahrt.jpg"}},
        {4, 0, {"demo_werkstatt_regal.jpg"}},
    };
    for (const auto& o : objects) {
        SCOPED_TRACE(o.kind);
        EXPECT_EQ(listedPhotos(o.kind, o.id), o.names);
    }

    // The photo step sends the three that wait, file and row; the three sent before stay as they are.
    auto t = syncSteps();
    ASSERT_TRUE(t->FotosZuUebertragen());
    t->LadeFotosHoch();
    t.reset();
    scheduler->advance(1000);
    for (const QString& name : waiting) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(ftp->read("4711/" + name), readAll(demoFile("demo-photos/" + name)));
    }
    for (const QString& name : sent)
        EXPECT_FALSE(ftp->exists("4711/" + name)) << name.toStdString();
    EXPECT_EQ(scalarUi(QStringLiteral("select count(*) from Moravel_Fotos where Mandant_ID = 1 and Owner = 0 and PIC_ID > 0")), "6");
    EXPECT_EQ(remote->adminSql("select count(*) from Moravel_Fotos where Mandant_ID = 1 and OwnerFTP = 1")["rows"][0][0].get<int>(), 6);
    ftp->remove("4711");
}
