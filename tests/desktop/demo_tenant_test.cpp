// The demo tenant of the reference service carries what a real tenant's working day needs: the
// demo user signs in by start link, the master data and materials arrive by download, and then
// every kind of object and every type of entry can be picked, recorded with its amounts and
// edited, with typed times.

#include "StartLink.h"

#include "support/LocalStoreFixture.h"
#include "support/RemoteServiceFixture.h"

#include "desktop/TWindowsForm.h"
#include "store/GlobalTypes.h"
#include "store/TListViewData.h"
#include "sync/TDatenAusCloudThread.h"

#include <QApplication>
#include <QPointer>

namespace {

class DemoTenantTest : public LocalStoreFixture {
protected:
    void SetUp() override
    {
        LocalStoreFixture::SetUp();
        remote = std::make_unique<RemoteServiceFixture>();
        openModules();
        window = new TWindowsForm();
        signInDemo(*window);
        if (HasFatalFailure())
            return;
        // The download of a first synchronisation, step by step on this thread.
        auto download = TDatenAusCloudThread::CreateOhneStart(TSyncThreadType::sttSyncData,
                                                              TMeineFDConnection::getInstance()->clone(), 4711, nullptr, 0);
        scheduler->advance(1000); // the window's connection lets go of the file (deferred close)
        download->Vorbereiten();
        download->FStartVonTimeStamp = TDatenAusCloudThread::TextZuDatum(QStringLiteral("2000-01-01 00:00:00.000"), TDateTime());
        download->LadeStammdaten();
        download->LadeMaterial();
        download->LadeMaterialpreise();
        download.reset();
        scheduler->advance(1000);
    }
    void TearDown() override
    {
        if (window) {
            window->close();
            delete window;
            QApplication::processEvents();
        }
        tdm->RemoteDatabase1.disconnect();
        LocalStoreFixture::TearDown();
        remote.reset();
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
