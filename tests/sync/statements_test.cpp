// Every remote statement that the synchronisation's steps send is one of the catalogue's, so the
// service's catalogue test covers what the client really sends.

#include "SyncTestBase.h"

#include "sync/SyncStatements.h"

#include <set>

namespace {
class StatementsTest : public SyncTestBase {};
}

TEST_F(StatementsTest, StepsSendOnlyCataloguedStatements)
{
    // Records by MobileID and by id, new and known on the server, links of both kinds, and
    // records that the check pass must look for on the server.
    insertZeit(-1000, -1000);
    insertZeit(555, 77);
    service.adminSql("insert into Z_Erfassung (Mandant_ID, ZER_ID, MobileID) values (1, 555, 0)");
    insertPraesenz(-5000, -5000);
    insertPraesenz(-6000, -6000, 0, 1);
    insertZeit(-7000, -7000);
    exec("update Z_ERFASSUNG set Owner = 0, CloudStatus = 1 where ZER_ID = -7000");
    for (const char* table : {"Moravel_Team", "Moravel_TeamZPZ"}) {
        const QString idColumn = QString::fromLatin1(table) == QLatin1String("Moravel_Team") ? "MVT_ZER_ID" : "MVT_ZPZ_ID";
        exec(QStringLiteral("insert into %1 (Mandant_ID, %2, MVT_MobileID, MVT_GUID, MVT_Inaktiv, Owner) values "
                            "(1, -1000, -1000, '{11111111-0000-0000-0000-000000000001}', 0, 1), "
                            "(1, 900, 900, '{11111111-0000-0000-0000-000000000002}', 0, 1)")
                 .arg(QLatin1String(table), idColumn));
    }

    auto check = steps(TSyncThreadType::sttCheckUpdate);
    check->MarkiereFehlendeAufServer();
    check->GibServerZeitstempel();
    auto t = steps();
    EXPECT_TRUE(t->PruefeCrypto());
    t->ZaehleServerAenderungen();
    t->LadeMandantEinstellungen();
    t->SendeTeamZPZ();
    t->SendePraesenzzeiten();
    t->SendeTeamZER();
    t->SendeZeiten();
    exec("update Z_ERFASSUNG set Owner = 1 where ZER_ID = -1000");
    t->SendeZeiten(); // known on the server now: an update by MobileID

    const std::set<std::string> sent = sentCataloguedStatements();
    // Each kind of statement took part.
    EXPECT_TRUE(sent.count(SyncStatements::Zeiten().updateByMobileId.toStdString()));
    EXPECT_TRUE(sent.count(SyncStatements::Zeiten().updateById.toStdString()));
    EXPECT_TRUE(sent.count(SyncStatements::TeamZPZ().insert.toStdString()));
    EXPECT_TRUE(sent.count(SyncStatements::ZerAufServer().toStdString() + "1"));
    EXPECT_TRUE(sent.count(SyncStatements::ZpzAufServer().toStdString() + "1"));
}
