// The downloads against the reference remote service: paging and stamps, the row limit and the
// restart, texts and secrets, failing pages, and the reconciliation of records with local rows.

#include "SyncTestBase.h"

#include "InstallSettings.h"
#include "PasswordProtection.h"
#include "support/SmallDisk.h"

namespace {

class DownloadTest : public SyncTestBase {
protected:
    void SetUp() override
    {
        SyncTestBase::SetUp();
        qputenv("MORAVEL_PROTECT_KEYFILE", dir.filePath(QStringLiteral("protect.key")).toUtf8());
    }
    void TearDown() override
    {
        SyncTestBase::TearDown();
        qunsetenv("MORAVEL_PROTECT_KEYFILE");
    }

    TDateTime serverStamp() const { return TDatenAusCloudThread::TextZuDatum(QString::fromStdString(ServerStamp), TDateTime()); }

    // A sync thread whose run starts at the device's current state (the stamp of the seed).
    std::unique_ptr<TDatenAusCloudThread> stepsSinceSeed()
    {
        auto t = steps();
        t->FStartVonTimeStamp = serverStamp();
        return t;
    }

    void fill(const std::string& table, int count, int first, const nlohmann::json& values = nlohmann::json::object())
    {
        ASSERT_EQ(service.admin("fill", {{"table", table}, {"count", count}, {"first", first}, {"values", values}})["rows"].get<int>(),
                  count);
    }

    // Page statements of a table since the journal was last cleared.
    int pages(const std::string& table)
    {
        return journalCount("select top(2000) * from " + table + " ") + journalCount("select top (2000) * from " + table + "\n");
    }

    QString localText(const QString& sql)
    {
        auto r = rows(sql);
        return r.empty() ? QStringLiteral("<none>") : r.front().front().asString();
    }

    // A second device beside the test's own (`ui`), with its own file.
    DbConnection* zweitesGeraet()
    {
        prepareDevice(zweites, dir.filePath(QStringLiteral("Zweites.sqlite")));
        return &zweites;
    }
    // A finished entry recorded on device `d` (changed by `aenderung`, when given) and uploaded.
    void erfasseUndSende(DbConnection* d, int mobile, const QString& text, const QString& aenderung = QString())
    {
        on(d, [&] {
            insertZeit(mobile, mobile, QStringLiteral("KA1"), 1, 1, text);
            if (!aenderung.isEmpty())
                exec(aenderung);
            steps()->SendeZeiten();
        });
    }
    // Runs f with `d` as the current device.
    void on(DbConnection* d, const std::function<void()>& f)
    {
        device = d;
        f();
        device = &ui;
    }
    QString textOf(DbConnection* d, int id)
    {
        QString t;
        on(d, [&] { t = localText(QStringLiteral("select ZER_Text from Z_ERFASSUNG where ZER_ID = %1").arg(id)); });
        return t;
    }
    int countOn(DbConnection* d)
    {
        int n = 0;
        on(d, [&] { n = localInt(QStringLiteral("select count(*) from Z_ERFASSUNG")); });
        return n;
    }

    QString maxStamp(const std::string& table)
    {
        return QString::fromStdString(serverText("select max(MUTTimeStamp) from " + table));
    }

    DbConnection zweites;
};

}

TEST_F(DownloadTest, TableIsFetchedInPagesAfterItsOwnStampAndDeletionsArriveFlagged)
{
    fill("A_Adressen", 4500, 10000);
    service.adminSql("update A_Adressen set FlagGeloescht = 1 where ADR_ID = 201");
    service.admin("journal/clear");
    auto t = stepsSinceSeed();
    t->FIFortschritt = t->FIFortschrittSTART = 4505;
    t->LadeStammdaten();

    // Only the addresses changed: 2000, 2000 and 505 rows (the table starts from its own stamp, so
    // the seed's five come too), then the empty page that ends it.
    EXPECT_EQ(pages("a_adressen"), 4);
    EXPECT_EQ(pages("a_personal"), 0);
    EXPECT_EQ(localInt("select count(*) from A_ADRESSEN where ADR_ID >= 10000"), 4500);
    EXPECT_EQ(localText("select ZeitStempel from SyncFortschritt where TabellenName = 'A_Adressen'"),
              QString::fromStdString(serverText("select max(MUTTimeStamp) from A_Adressen")));
    EXPECT_EQ(localText("select ADR_Name from A_ADRESSEN where ADR_ID = 10042"), QStringLiteral("ADR_Name 10042"));
    // A deletion on the server is stored with its flag; the end of the run removes it.
    EXPECT_EQ(localInt("select FlagGeloescht from A_ADRESSEN where ADR_ID = 201"), 1);
    t->LoescheAlleGeloeschtenZeilen();
    EXPECT_EQ(localInt("select count(*) from A_ADRESSEN where ADR_ID = 201"), 0);
    // Progress every 100 rows, and once more at the end of the table.
    EXPECT_EQ(count(TSyncStatus::SyncFortschritt), 46);
    EXPECT_EQ(localInt("select INTVALUE from INTERNAL where KEYVALUE = 'SyncFortschritt'"), 0);

    // Nothing new: one empty page, the stamp stays.
    service.admin("journal/clear");
    auto again = steps();
    again->FStartVonTimeStamp = TDatenAusCloudThread::TextZuDatum(QStringLiteral("2000-01-01 00:00:00.000"), TDateTime());
    again->LadeStammdaten();
    EXPECT_EQ(pages("a_adressen"), 1);
    EXPECT_EQ(localInt("select count(*) from A_ADRESSEN"), 4504);
}

TEST_F(DownloadTest, OnlyChangedKindsAreFetchedAndEveryTableGetsItsRestartFlag)
{
    service.adminSql("update Moravel_Gruppen set BER_Bezeichnung = 'Chef' where BER_ID = 1");
    exec("insert into SyncFortschritt (Mandant_ID, TabellenName, ZeitStempel, IstNeustart) values "
         "(1, 'A_Adressen', '2026-01-01 00:00:00.000', 1), (1, 'Moravel_GruppenKS', '2026-01-01 00:00:00.000', 1)");
    service.admin("journal/clear");
    stepsSinceSeed()->LadeStammdaten();
    EXPECT_EQ(pages("moravel_gruppen"), 2);
    int fetched = 0;
    for (const auto& e : service.journal())
        fetched += e["sql"].get<std::string>().find("top(2000)") != std::string::npos ? 1 : 0;
    EXPECT_EQ(fetched, 2);
    EXPECT_EQ(localText("select BER_Bezeichnung from Moravel_Gruppen where BER_ID = 1"), QStringLiteral("Chef"));
    EXPECT_EQ(localInt("select count(*) from Moravel_Gruppen"), 2);
    EXPECT_EQ(localInt("select sum(IstNeustart) from SyncFortschritt"), 0);
    // A table not fetched keeps its own stamp and continues from it later.
    EXPECT_EQ(localText("select ZeitStempel from SyncFortschritt where TabellenName = 'Moravel_GruppenKS'"),
              QStringLiteral("2026-01-01 00:00:00.000"));
}

// A kind counts as a whole entry of the server's list: a code that only ends another ("A_A" in
// "XA_A") or begins it ("P_1" in "P_10") fetches nothing.
TEST_F(DownloadTest, AKindIsMatchedAsAWholeEntry)
{
    service.adminSql("drop view Moravel_union_AlleMutTimeStamp");
    service.adminSql("create view Moravel_union_AlleMutTimeStamp as select 1 as Mandant_ID, '2030-01-01 00:00:00.000' as MUTTimeStamp, "
                     "column1 as typ from (values ('XA_A'), ('P_10'), ('A_A2'), ('U_G'))");
    service.admin("journal/clear");
    stepsSinceSeed()->LadeStammdaten();
    EXPECT_EQ(pages("a_adressen"), 0);
    EXPECT_EQ(pages("p_projektphasen"), 0);
    EXPECT_GE(pages("moravel_gruppen"), 1);
}

TEST_F(DownloadTest, RowLimitStopsTheRunAndTheNextRunContinuesWithoutLossOrDuplicates)
{
    fill("A_Personal", 10001, 5000);
    exec("insert into SyncFortschritt (Mandant_ID, TabellenName, ZeitStempel) values "
         "(1, 'A_Adressen', '" + QString::fromStdString(ServerStamp) + "'), (1, 'Moravel_Gruppen', '2026-01-01 00:00:00.000'), "
         "(1, 'Moravel_Team', '2026-01-01 00:00:00.000'), (1, 'M_Material', '2026-01-01 00:00:00.000')");
    auto first = steps();
    first->Synchronisiere();

    EXPECT_EQ(count(TSyncStatus::SyncRestart), 1);
    EXPECT_EQ(count(TSyncStatus::SyncUpdateFertig), 0);
    EXPECT_TRUE(first->Terminated());
    // The 10,001st row (the seed's three persons come first) is stored; the stamp is the 10,000th
    // row's, so the next run fetches that last row again.
    EXPECT_EQ(localInt("select count(*) from A_PERSONAL"), 10001);
    EXPECT_EQ(localText("select ZeitStempel from SyncFortschritt where TabellenName = 'A_Personal'"),
              QString::fromStdString(serverText("select MUTTimeStamp from A_Personal order by MUTTimeStamp limit 1 offset 9999")));
    struct Flag {
        const char* table;
        int istNeustart;
    };
    for (const Flag& f : {Flag{"A_Adressen", 0}, Flag{"A_Personal", 1}, Flag{"Moravel_Gruppen", 1}, Flag{"Moravel_Team", 1},
                          Flag{"M_Material", 0}})
        EXPECT_EQ(localInt(QStringLiteral("select IstNeustart from SyncFortschritt where TabellenName = '%1'").arg(QLatin1String(f.table))),
                  f.istNeustart)
            << f.table;
    EXPECT_EQ(localInt("select INTVALUE from INTERNAL where KEYVALUE = 'BinAmSynchen'"), 1);

    // The next run is a restarted run: it continues each table from its own stamp and finishes.
    service.admin("journal/clear");
    reports.clear();
    auto second = steps();
    second->Synchronisiere();
    EXPECT_TRUE(second->FbIstNeustart);
    EXPECT_FALSE(second->FIstFullsync);
    EXPECT_EQ(count(TSyncStatus::SyncUpdateFertig), 1);
    EXPECT_EQ(count(TSyncStatus::SyncRestart), 0);
    EXPECT_EQ(localInt("select count(*) from A_PERSONAL"), 10004);
    EXPECT_EQ(localInt("select count(distinct LPE_ID) from A_PERSONAL"), 10004);
    EXPECT_EQ(pages("a_personal"), 2); // the last row again, then the empty page
    EXPECT_EQ(localInt("select sum(IstNeustart) from SyncFortschritt"), 0);
    EXPECT_EQ(localInt("select INTVALUE from INTERNAL where KEYVALUE = 'BinAmSynchen'"), 0);
}

TEST_F(DownloadTest, TextsAreDecipheredPasswordsProtectedAndTeamLinksTakenFromTheServerUnlessTheyWait)
{
    const TVerschluesseln keys(1234, 5678, 999, false);
    exec("update MandantenLogIn set Crypto1 = 1234, Crypto2 = 5678, Crypto3 = 999");
    auto enc = [&](const char* s) { return keys.Verschluesseln(QString::fromUtf8(s)).toStdString(); };
    service.adminSql("insert into A_Personal (Mandant_ID, LPE_ID, LPE_Nr, LPE_Suchbez, \"LPE_Kürzel\", LPE_Kennwort, FlagGeloescht) values (1, 900, 9, '"
                     + enc("Müller Jürg") + "', '" + enc("MJ") + "', '" + enc("lpe-geheim") + "', 0)");
    service.adminSql("insert into Moravel_User (Mandant_ID, USR_UserID, USR_UserName, USR_Kurz, USR_UserPW, USR_BER_ID, USR_UserBO, FlagGeloescht) "
                     "values (1, 90, '" + enc("Jürg") + "', '" + enc("jm") + "', '" + enc("geheim") + "', 1, 900, 0)");
    service.adminSql("insert into M_Material (Mandant_ID, MAT_ID, MAT_Nr, MAT_Bezeichnung, MTE_ZusatzText, FlagGeloescht) values (1, 1, '"
                     + enc("M-1") + "', '" + enc("Schraube") + "', '" + enc("Länge 5 mm – Ø 3 mm, 漢字") + "', 0)");
    // A link changed on the server replaces the device's copy, known in any GUID spelling; one the
    // device changed and has not sent yet stays as the device has it.
    exec("insert into Moravel_Team (Mandant_ID, MVT_ZER_ID, MVT_MobileID, MVT_GUID, MVT_ERFUSER, Owner) "
         "values (1, 55, -1000, '{ABCDEF00-1111-2222-3333-444444444444}', 'alt', 0)");
    exec("insert into Moravel_Team (Mandant_ID, MVT_ZER_ID, MVT_MobileID, MVT_GUID, MVT_Inaktiv, MVT_ERFUSER, Owner) "
         "values (1, 56, -1001, '{ABCDEF00-1111-2222-3333-444444444444}', 1, 'wartet', 1)");
    for (const char* mobile : {"-1000", "-1001"})
        service.adminSql(std::string("insert into Moravel_Team (Mandant_ID, MVT_ZER_ID, MVT_MobileID, MVT_GUID, MVT_Inaktiv, MVT_ERFUSER, Owner, FlagGeloescht) "
                                     "values (1, 55, ") + mobile + ", '{abcdef00-1111-2222-3333-444444444444}', 0, '" + enc("neu") + "', 0, 0)");

    auto t = stepsSinceSeed();
    t->LadeStammdaten();
    t->LadeMaterial();
    EXPECT_EQ(localText("select LPE_Kuerzel from A_PERSONAL where LPE_ID = 900"), QStringLiteral("MJ"));
    EXPECT_EQ(localText("select LPE_Suchbez from A_PERSONAL where LPE_ID = 900"), QStringLiteral("Müller Jürg"));
    EXPECT_EQ(localText("select USR_Kurz from Moravel_User where USR_UserID = 90"), QStringLiteral("jm"));
    const QString pw = localText("select USR_UserPW from Moravel_User where USR_UserID = 90");
    EXPECT_TRUE(PasswordProtection::isProtected(pw)) << pw.toStdString();
    EXPECT_EQ(PasswordProtection::forCurrentUser().unprotect(pw).value_or(QString()), QStringLiteral("geheim"));
    const QString lpePw = localText("select LPE_Kennwort from A_PERSONAL where LPE_ID = 900");
    EXPECT_TRUE(PasswordProtection::isProtected(lpePw)) << lpePw.toStdString();
    EXPECT_EQ(PasswordProtection::forCurrentUser().unprotect(lpePw).value_or(QString()), QStringLiteral("lpe-geheim"));
    // Long texts keep every character.
    EXPECT_EQ(localText("select MTE_ZusatzText from M_Material where MAT_ID = 1"), QString::fromUtf8("Länge 5 mm – Ø 3 mm, 漢字"));
    EXPECT_EQ(localInt("select count(*) from Moravel_Team"), 2);
    EXPECT_EQ(localText("select MVT_ERFUSER || ':' || MVT_Inaktiv || ':' || Owner from Moravel_Team where MVT_MobileID = -1000 "
                        "and MVT_GUID = '{ABCDEF00-1111-2222-3333-444444444444}'"),
              QStringLiteral("neu:0:0"));
    EXPECT_EQ(localText("select MVT_ERFUSER || ':' || MVT_Inaktiv || ':' || Owner from Moravel_Team where MVT_MobileID = -1001"),
              QStringLiteral("wartet:1:1"));
}

TEST_F(DownloadTest, NullsBecomeDefaultsAndARefusedRowWaitsKeptApartFromTheStamp)
{
    service.adminSql("insert into A_Adressen (Mandant_ID, ADR_ID, ADR_Nr, ADR_Name, ADR_Ort, FlagGeloescht) values (1, 300, NULL, NULL, 'Chur', NULL)");
    service.adminSql("insert into A_Adressen (Mandant_ID, ADR_ID, ADR_Nr, ADR_Name, FlagGeloescht) values (1, 301, 1, 'abgelehnt', 0)");
    service.adminSql("insert into A_Adressen (Mandant_ID, ADR_ID, ADR_Nr, ADR_Name, FlagGeloescht) values (1, 302, 2, 'danach', 0)");
    exec("create trigger refuse before insert on A_ADRESSEN when NEW.ADR_ID = 301 begin select raise(abort, 'refused'); end");
    stepsSinceSeed()->LadeStammdaten();
    EXPECT_EQ(localText("select ADR_Ort || '|' || ADR_Name || '|' || ADR_Nr || '|' || FlagGeloescht from A_ADRESSEN where ADR_ID = 300"),
              QStringLiteral("Chur||0|0"));
    EXPECT_EQ(localInt("select count(*) from A_ADRESSEN where ADR_ID = 301"), 0);
    EXPECT_EQ(localText("select ADR_Name from A_ADRESSEN where ADR_ID = 302"), QStringLiteral("danach"));
    // The stamp goes on past the refused row, which is kept apart under its key with its own
    // stamp, by which it is asked for again once its pause is over.
    EXPECT_EQ(localText("select ZeitStempel from SyncFortschritt where TabellenName = 'A_Adressen'"), maxStamp("A_Adressen"));
    EXPECT_EQ(localText("select ZeitStempel from SyncFortschritt where TabellenName = 'A_Adressen (Download) 1:ADR_ID=301'"),
              QString::fromStdString(serverText("select MUTTimeStamp from A_Adressen where ADR_ID = 301")));
    EXPECT_TRUE(TDatenAusCloudThread::ZeileWartet(1, TDatenAusCloudThread::DownloadTabelle(QStringLiteral("A_Adressen")),
                                                  TDatenAusCloudThread::ZeilenSchluessel(1, QStringLiteral("ADR_ID=301"))));
    // While it waits, no run asks for it; once its pause is over (here: a new process) it comes
    // by its stamp alone, and taken, it is no longer kept apart.
    const std::string byItsStamp = "(muttimestamp = :muttimestamp)";
    service.admin("journal/clear");
    stepsSinceSeed()->LadeStammdaten();
    EXPECT_EQ(journalCount(byItsStamp), 0);
    exec("drop trigger refuse");
    TDatenAusCloudThread::WartezeitenZuruecksetzen();
    EXPECT_TRUE(stepsSinceSeed()->DownloadZeilenFaellig());
    stepsSinceSeed()->LadeStammdaten();
    EXPECT_EQ(journalCount(byItsStamp), 1);
    EXPECT_EQ(localText("select ADR_Name from A_ADRESSEN where ADR_ID = 301"), QStringLiteral("abgelehnt"));
    EXPECT_EQ(keptApart(QStringLiteral("A_Adressen")), 0);
    EXPECT_FALSE(stepsSinceSeed()->DownloadZeilenFaellig());
    EXPECT_EQ(localText("select ZeitStempel from SyncFortschritt where TabellenName = 'A_Adressen'"), maxStamp("A_Adressen"));
}

// A refused row does not hold its table's stamp: with more rows after it than one run takes, each
// run gets further, a later one completes, and what waits goes up.
TEST_F(DownloadTest, ARefusedRowFollowedByMoreRowsThanARunTakesHoldsNoRunBack)
{
    service.adminSql("insert into A_Personal (Mandant_ID, LPE_ID, LPE_Nr, LPE_Suchbez, FlagGeloescht) values (1, 4999, 1, 'abgelehnt', 0)");
    fill("A_Personal", TDatenAusCloudThread::MaxSyncZeilenProLauf + 50, 5000);
    exec("create trigger refuse before insert on A_PERSONAL when NEW.LPE_ID = 4999 begin select raise(abort, 'refused'); end");
    insertZeit(-36000000, -36000000); // saved on the device meanwhile
    EXPECT_EQ(runsUntilComplete(3), 2);
    EXPECT_EQ(count(TSyncStatus::SyncUpdateFertig), 1);
    EXPECT_EQ(localInt("select count(*) from A_PERSONAL where LPE_ID >= 5000"), TDatenAusCloudThread::MaxSyncZeilenProLauf + 50);
    EXPECT_EQ(localInt("select count(*) from A_PERSONAL where LPE_ID = 4999"), 0);
    EXPECT_EQ(keptApart(QStringLiteral("A_Personal")), 1);
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung where MobileID = -36000000"), 1);
    EXPECT_EQ(localInt("select Owner from Z_ERFASSUNG where MobileID = -36000000"), 0);
}

// Wherever a termination request ends a first full synchronisation, the stamps kept never pass a
// row that was not stored: the next complete run brings every row of the server.
TEST_F(DownloadTest, ARunEndedAtAnyPointOfAFirstFullSynchronisationLosesNoRow)
{
    const nlohmann::json today = {{"ZER_Datum", "strftime('%Y-%m-%d 00:00:00.000', 'now', 'localtime')"}};
    fill("Z_Erfassung", 12, 5000, today);
    fill("Z_PRAESENZZEIT", 6, 5000, {{"ZPZ_Datum", "strftime('%Y-%m-%d 00:00:00.000', 'now', 'localtime')"}});
    fill("P_PROJEKT", 6, 5000);
    const std::string live = " where Mandant_ID = 1 and Owner = 0 and FlagGeloescht = 0";
    const int zeiten = serverInt("select count(*) from Z_Erfassung" + live);
    const int praesenz = serverInt("select count(*) from Z_PRAESENZZEIT" + live);
    const int projekte = serverInt("select count(*) from P_PROJEKT where Mandant_ID = 1 and FlagGeloescht = 0");
    struct Point {
        const char* table;
        int upTo; // every statement naming the table, from the first to this one
    };
    for (const Point& p : {Point{"Z_PRAESENZZEIT", 10}, Point{"Z_Erfassung", 16}, Point{"P_PROJEKT", 4}, Point{"SyncFortschritt", 4}}) {
        for (int n = 1; n <= p.upTo; ++n) {
            SCOPED_TRACE(std::string(p.table) + " #" + std::to_string(n));
            for (const char* t : {"Z_ERFASSUNG", "Z_PRAESENZZEIT", "P_PROJEKT", "SyncFortschritt"})
                exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
            exec("delete from INTERNAL where KEYVALUE = 'BinAmSynchen'");
            TDatenAusCloudThread::WartezeitenZuruecksetzen();
            {
                // Ended at the n-th local statement that names the table.
                int seen = 0;
                HookThread t(ui.clone(), [&](HookThread& self, const QString& sql) {
                    if (sql.contains(QLatin1String(p.table), Qt::CaseInsensitive) && ++seen == n)
                        self.Terminate();
                });
                t.Vorbereiten();
                t.Synchronisiere();
                ASSERT_GE(seen, n);
            }
            steps()->Synchronisiere();
            EXPECT_EQ(localInt("select count(*) from Z_ERFASSUNG"), zeiten);
            EXPECT_EQ(localInt("select count(*) from Z_PRAESENZZEIT"), praesenz);
            EXPECT_EQ(localInt("select count(*) from P_PROJEKT"), projekte);
        }
    }
}

TEST_F(DownloadTest, FailingPagesFollowTheirTablesPolicy)
{
    fill("Moravel_GruppenKS", 2500, 1);
    fill("Moravel_GruppenTeam", 3, 100);
    fill("M_Material", 3, 1);
    fill("Z_Erfassung", 3, 1);

    struct Case {
        const char* what;
        const char* match; // the failing statement
        int nth;
        std::function<void(TDatenAusCloudThread&)> step;
        bool endsRun;
        const char* stampName;
        bool stampWritten;
    };
    const std::vector<Case> cases = {
        {"second page of a master table: the step goes on", "from moravel_gruppenks", 2,
         [](TDatenAusCloudThread& t) { t.LadeStammdaten(); }, false, "Moravel_GruppenKS", true},
        {"addresses: the run ends", "from a_adressen", 1, [](TDatenAusCloudThread& t) { t.LadeStammdaten(); }, true,
         "A_Adressen", false},
        {"materials: the run ends", "from m_material ", 1, [](TDatenAusCloudThread& t) { t.LadeMaterial(); }, true,
         "M_Material", false},
        {"time entries: the run ends", "from z_erfassung", 1, [](TDatenAusCloudThread& t) { t.LadeZeiten(); }, true,
         "Z_Erfassung", false},
    };
    for (const Case& c : cases) {
        exec("delete from SyncFortschritt where TabellenName <> 'Z_ERFASSUNG'");
        service.adminSql("update A_Adressen set ADR_Name = ADR_Name || '.' where ADR_ID = 201");
        service.admin("fault", {{"match", c.match}, {"nth", c.nth}, {"action", "drop"}});
        auto t = stepsSinceSeed();
        if (c.endsRun)
            EXPECT_ANY_THROW(c.step(*t)) << c.what;
        else
            EXPECT_NO_THROW(c.step(*t)) << c.what;
        service.admin("faults/clear");
        EXPECT_EQ(localInt(QStringLiteral("select count(*) from SyncFortschritt where TabellenName = '%1'").arg(QLatin1String(c.stampName))),
                  c.stampWritten ? 1 : 0)
            << c.what;
    }
    // The table whose second page failed kept the first page and the stamp of its last row, and
    // the tables after it came down; the next run fetches the rest.
    exec("delete from SyncFortschritt where TabellenName <> 'Z_ERFASSUNG'");
    exec("delete from Moravel_GruppenKS");
    service.admin("fault", {{"match", "from moravel_gruppenks"}, {"nth", 2}, {"action", "fail"}});
    stepsSinceSeed()->LadeStammdaten();
    EXPECT_EQ(localInt("select count(*) from Moravel_GruppenKS"), 2000);
    EXPECT_EQ(localInt("select count(*) from Moravel_GruppenTeam where GTE_ID >= 100"), 3);
    EXPECT_EQ(localText("select ZeitStempel from SyncFortschritt where TabellenName = 'Moravel_GruppenKS'"),
              QString::fromStdString(serverText("select MUTTimeStamp from Moravel_GruppenKS order by MUTTimeStamp limit 1 offset 1999")));
    stepsSinceSeed()->LadeStammdaten();
    EXPECT_EQ(localInt("select count(*) from Moravel_GruppenKS"), 2500);
}

// A statement of the download that does not come (the list of changed kinds, the tenant's
// settings) fails the download: it waits and asks again, instead of passing as done and missing
// every table the list did not name.
TEST_F(DownloadTest, AStatementOfTheDownloadThatFailsFailsTheDownload)
{
    service.adminSql("update A_Adressen set ADR_Name = ADR_Name || '.' where ADR_ID = 201");
    const std::pair<const char*, std::function<void(TDatenAusCloudThread&)>> cases[] = {
        {"group by typ", [](TDatenAusCloudThread& t) { t.LadeStammdaten(); }},
        {"mandant_maxalterzeiten", [](TDatenAusCloudThread& t) { t.LadeMandantEinstellungen(); }},
    };
    for (const auto& [match, step] : cases) {
        SCOPED_TRACE(match);
        TDatenAusCloudThread::WartezeitenZuruecksetzen();
        service.admin("fault", {{"match", match}, {"nth", 1}});
        auto t = stepsSinceSeed();
        EXPECT_FALSE(t->FuehreSchrittAus(TDatenAusCloudThread::SyncSchritt::Download, [&] { step(*t); }));
        EXPECT_TRUE(TDatenAusCloudThread::SchrittWartet(1, TDatenAusCloudThread::SyncSchritt::Download));
    }
}

TEST_F(DownloadTest, ServerRecordsAreReconciledWithTheLocalRows)
{
    const std::string s = "2026-03-10 10:00:00.000";
    const TDateTime serverMut = TDatenAusCloudThread::TextZuDatum(QString::fromStdString(s), TDateTime());
    auto local = [&](int id, int mobile, int owner, int cloud, std::int64_t msAfterServer) {
        insertZeit(id, mobile, QStringLiteral("KA1"), 1, 1, QStringLiteral("lokal"));
        exec(QStringLiteral("update Z_ERFASSUNG set Owner = %1, CloudStatus = %2, ZER_MUTDAT = '%3' where ZER_ID = %4")
                 .arg(owner).arg(cloud).arg(serverMut.addMSecs(msAfterServer).toDbText()).arg(id));
    };
    auto server = [&](int id, int mobile, int deleted) {
        // Created today by user demo for person 101, as the local rows below: the same record where the mobile id matches.
        service.adminSql("insert into Z_Erfassung (Mandant_ID, ZER_ID, MobileID, ZER_LPE, ZER_ZKA, ZER_Text, ZER_ERFUSER, ZER_ERFDAT, ZER_MUTDAT, Owner, FlagGeloescht) values (1, "
                         + std::to_string(id) + ", " + std::to_string(mobile) + ", 101, 'KA1', 'Server', 'demo-mv', '"
                         + Clock::now().toDbText().toStdString() + "', '" + s + "', 0, " + std::to_string(deleted) + ")");
    };
    struct Case {
        const char* what;
        int id, mobile, deleted;
        std::function<void()> arrange;
        int lookId;        // the local row looked at afterwards
        const char* text;  // nullptr: the row is gone
        int owner, cloud;
    };
    const std::vector<Case> cases = {
        {"not on the device: inserted", 100, -100000, 0, [] {}, 100, "Server", 0, 2},
        {"still keyed by its mobile id: re-keyed, then overwritten", 101, -101000, 0,
         [&] { local(-101000, -101000, 0, 1, 0); }, 101, "Server", 0, 2},
        {"the old key is gone after the re-key", 0, 0, 0, [] {}, -101000, nullptr, 0, 0},
        {"waiting for upload: left alone", 102, -102000, 0, [&] { local(102, -102000, 1, 0, 0); }, 102, "lokal", 1, 0},
        {"changed 499 ms after the server: overwritten", 103, -103000, 0, [&] { local(103, -103000, 0, 1, 499); }, 103,
         "Server", 0, 2},
        {"changed 500 ms after the server: marked for upload", 104, -104000, 0, [&] { local(104, -104000, 0, 1, 500); },
         104, "lokal", 1, 0},
        {"server's MobileID 0: the id stands in", 105, 0, 0, [] {}, 105, "Server", 0, 2},
        {"deleted on the server: gone even with changes waiting", 106, -106000, 1,
         [&] { local(106, -106000, 1, 0, 0); }, 106, nullptr, 0, 0},
        {"another day's record shares the mobile id: this one is overwritten", 107, -107000, 0,
         [&] { local(107, -107000, 0, 2, 0); }, 107, "Server", 0, 2},
        {"... and the unsent one of today is neither re-keyed nor touched", 0, 0, 0,
         [&] { local(-107000, -107000, 1, 0, 0); }, -107000, "lokal", 1, 0},
    };
    for (const Case& c : cases) {
        c.arrange();
        if (c.id != 0)
            server(c.id, c.mobile, c.deleted);
    }
    auto t = steps();
    t->LadeZeiten();
    for (const Case& c : cases) {
        const QString where = QStringLiteral(" from Z_ERFASSUNG where ZER_ID = %1").arg(c.lookId);
        if (!c.text) {
            EXPECT_EQ(localInt("select count(*)" + where), 0) << c.what;
            continue;
        }
        EXPECT_EQ(localText("select ZER_Text" + where), QString::fromLatin1(c.text)) << c.what;
        EXPECT_EQ(localInt("select Owner" + where), c.owner) << c.what;
        EXPECT_EQ(localInt("select CloudStatus" + where), c.cloud) << c.what;
    }
    EXPECT_EQ(localInt("select MobileID from Z_ERFASSUNG where ZER_ID = 105"), 105);
    EXPECT_EQ(localInt("select MobileID from Z_ERFASSUNG where ZER_ID = 101"), -101000);
    // The row kept for upload carries a new change date, so the upload sends it.
    EXPECT_GT(rows("select ZER_MUTDAT from Z_ERFASSUNG where ZER_ID = 104").front().front().asDateTime().toMSecs(),
              serverMut.addMSecs(500).toMSecs());
    EXPECT_EQ(localText("select ZeitStempel from SyncFortschritt where TabellenName = 'Z_Erfassung'"),
              QString::fromStdString(serverText("select max(MUTTimeStamp) from Z_Erfassung")));
}

TEST_F(DownloadTest, ARowDeletedOnTheServerDeletesOnlyTheRecordItIs)
{
    // Deleted rows of the server: not numbered yet (the id is the other device's MobileID) or numbered.
    const TDateTime heute = Clock::now();
    auto deleted = [&](const char* table, int id, int mobile, int lpe, const char* erfuser, TDateTime erfdat) {
        const bool zer = QLatin1String(table) == QLatin1String("Z_Erfassung");
        service.adminSql(QStringLiteral("insert into %1 (Mandant_ID, %2, MobileID, %3, %4, %5, Owner, FlagGeloescht) "
                                        "values (1, %6, %7, %8, '%9', '%10', 0, 1)")
                             .arg(table, zer ? "ZER_ID" : "ZPZ_ID", zer ? "ZER_LPE" : "ZPZ_LPE_ID", zer ? "ZER_ERFUSER" : "ZPZ_ERFUSER",
                                  zer ? "ZER_ERFDAT" : "ZPZ_ERFDAT")
                             .arg(id).arg(mobile).arg(lpe).arg(QLatin1String(erfuser), erfdat.toDbText())
                             .toStdString());
    };
    struct Case {
        const char* what;
        const char* table;
        int serverId, lpe;
        const char* erfuser;
        int tageZurueck;
        int localId;     // this device's record of the same MobileID, waiting for upload or not
        int owner;
        bool gone;
    };
    const std::vector<Case> cases = {
        {"another device's of yesterday, person 77: ours of today stays while it waits", "Z_Erfassung", -1000, 77, "anna-mv", 1, -1000, 1, false},
        {"another user's of today: ours stays", "Z_Erfassung", -2000, 101, "anna-mv", 0, -2000, 0, false},
        {"ours, moved to person 77 before it was numbered: gone", "Z_Erfassung", -3000, 77, "demo-mv", 0, -3000, 0, true},
        {"ours, numbered by the server before our download re-keyed it: gone", "Z_Erfassung", 3001, 101, "demo-mv", 0, -4000, 0, true},
        {"another device's attendance of yesterday: ours stays while it waits", "Z_PRAESENZZEIT", -5000, 77, "anna-mv", 1, -5000, 1, false},
    };
    for (const Case& c : cases) {
        const int mobile = c.serverId < 0 ? c.serverId : c.localId;
        deleted(c.table, c.serverId, mobile, c.lpe, c.erfuser, heute.addDays(-c.tageZurueck));
        if (QLatin1String(c.table) == QLatin1String("Z_Erfassung")) {
            insertZeit(c.localId, c.localId);
            exec(QStringLiteral("update Z_ERFASSUNG set Owner = %1 where ZER_ID = %2").arg(c.owner).arg(c.localId));
        } else {
            insertPraesenz(c.localId, c.localId, c.owner, c.owner ? 0 : 1);
        }
    }
    auto t = steps();
    t->LadePraesenzzeiten();
    t->LadeZeiten();
    for (const Case& c : cases) {
        const bool zer = QLatin1String(c.table) == QLatin1String("Z_Erfassung");
        EXPECT_EQ(localInt(QStringLiteral("select count(*) from %1 where %2 = %3").arg(zer ? "Z_ERFASSUNG" : "Z_PRAESENZZEIT",
                                                                                         zer ? "ZER_ID" : "ZPZ_ID").arg(c.localId)),
                  c.gone ? 0 : 1)
            << c.what;
    }
}

// The rule for every table a download writes: a row that waits to go up (Owner set) is never
// replaced; the device's change goes up, then the server's word comes down. A table without an
// Owner column is never changed on the device, so nothing waits there to go up.
TEST_F(DownloadTest, ADownloadNeverReplacesARowThatWaitsToGoUp)
{
    // Every local table a download writes, and those of them the device changes too. The team
    // links and the planning tables have tests of their own.
    const QStringList written = {"A_ADRESSEN", "A_PERSONAL", "Moravel_Gruppen", "Moravel_GruppenKA", "Moravel_GruppenKS",
                                 "Moravel_GruppenTeam", "Moravel_User", "P_PROJEKT", "P_PROJEKTPHASEN", "P_PROJEKTPHASEN_DETAIL",
                                 "R_KAUFTRAG", "R_KWERKAUFTRAG", "Z_KOSTENART", "Z_KOSTENSTELLE", "Moravel_Filter",
                                 "M_Material", "M_MATERIALPREISE", "Z_PRAESENZZEIT", "Z_ERFASSUNG", "Moravel_Team",
                                 "Moravel_TeamZPZ", "Planung", "Planung_Team", "Planung_TeamPersonal", "Planung_TeamErlaubnis"};
    const QStringList changedHere = {"Z_PRAESENZZEIT", "Z_ERFASSUNG", "Moravel_Team", "Moravel_TeamZPZ", "Planung",
                                     "Planung_Team", "Planung_TeamPersonal"};
    for (const QString& t : written) {
        const TableDef* def = findLocalTable(t);
        ASSERT_TRUE(def) << t.toStdString();
        EXPECT_EQ(findLocalColumn(*def, QStringLiteral("Owner")) != nullptr, changedHere.contains(t)) << t.toStdString();
    }

    // The records: waiting, changed on the server since, downloaded in a run or in a full
    // resynchronisation, or saved on the device between the download's test and its write.
    enum class Wartet { Schon, Dazwischen };
    struct Case {
        const char* what;
        bool zer;
        Wartet wartet;
        bool full;
    };
    const Case cases[] = {
        {"time entry waiting, a run", true, Wartet::Schon, false},
        {"time entry waiting, a full resynchronisation", true, Wartet::Schon, true},
        {"time entry saved between the test and the write", true, Wartet::Dazwischen, false},
        {"attendance waiting, a run", false, Wartet::Schon, false},
        {"attendance waiting, a full resynchronisation", false, Wartet::Schon, true},
        {"attendance saved between the test and the write", false, Wartet::Dazwischen, false},
    };
    const std::string serverMut = "2026-03-10 10:00:00.000";
    int id = 900;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ++id;
        const QString table = c.zer ? QStringLiteral("Z_ERFASSUNG") : QStringLiteral("Z_PRAESENZZEIT");
        const QString idCol = c.zer ? QStringLiteral("ZER_ID") : QStringLiteral("ZPZ_ID");
        const QString mut = c.zer ? QStringLiteral("ZER_MUTDAT") : QStringLiteral("ZPZ_MUTDAT");
        // The device's change: the text of a time entry, the start of an attendance record.
        const QString value = c.zer ? QStringLiteral("ZER_Text") : QStringLiteral("ZPZ_Von");
        const QString device = c.zer ? QStringLiteral("auf dem Gerät") : QStringLiteral("1899-12-30 07:00:00.000");
        if (c.zer)
            insertZeit(id, -id * 1000, QStringLiteral("KA1"), 1, 1, device);
        else
            insertPraesenz(id, -id * 1000);
        // Known to the server; waiting already, or in step with the server until the user saves it.
        exec(QStringLiteral("update %1 set CloudStatus = 2, Owner = %2, %3 = '%4' where %5 = %6")
                 .arg(table)
                 .arg(c.wartet == Wartet::Schon ? 1 : 0)
                 .arg(mut, QString::fromStdString(serverMut), idCol)
                 .arg(id));
        const std::string s = std::to_string(id);
        if (c.zer)
            service.adminSql("insert into Z_Erfassung (Mandant_ID, ZER_ID, MobileID, ZER_LPE, ZER_ZKA, ZER_Type, ZER_Text, ZER_MUTDAT, Owner, FlagGeloescht) "
                             "values (1, " + s + ", " + std::to_string(-id * 1000) + ", 101, 'KA1', 1, 'vom Server', '" + serverMut + "', 0, 0)");
        else
            service.adminSql("insert into Z_PRAESENZZEIT (Mandant_ID, ZPZ_ID, MobileID, ZPZ_LPE_ID, ZPZ_Von, ZPZ_MUTDAT, Owner, FlagGeloescht) "
                             "values (1, " + s + ", " + std::to_string(-id * 1000) + ", 101, '1899-12-30 06:00:00.000', '" + serverMut + "', 0, 0)");
        if (c.full)
            exec("delete from SyncFortschritt");
        const QString write = c.zer ? QStringLiteral(" Update  Z_Erfassung Set") : QStringLiteral(" Update Z_PRAESENZZEIT  SET");
        HookThread t(ui.clone(), [&](HookThread& self, const QString& sql) {
            if (c.wartet != Wartet::Dazwischen || !sql.startsWith(write))
                return;
            auto q = self.NeueLokaleQuery();
            q->setSql(QStringLiteral("update %1 set Owner = 1, CloudStatus = 0, %2 = '%3', %4 = :jetzt where %5 = %6")
                          .arg(table, value, device, mut, idCol)
                          .arg(id));
            q->paramByName(QStringLiteral("jetzt")).setAsDateTime(Clock::now());
            q->execSql();
        });
        t.Vorbereiten();
        t.Synchronisiere();
        EXPECT_EQ(t.FIstFullsync, c.full);
        EXPECT_EQ(localText(QStringLiteral("select %1 from %2 where %3 = %4").arg(value, table, idCol).arg(id)), device);
        EXPECT_EQ(QString::fromStdString(serverText("select " + value.toStdString() + " from " + table.toStdString() + " where "
                                                    + idCol.toStdString() + " = " + s)),
                  device);
        EXPECT_EQ(localInt(QStringLiteral("select Owner from %1 where %2 = %3").arg(table, idCol).arg(id)), 0);
    }
}

TEST_F(DownloadTest, AttendanceNotYetSentIsNotOverwritten)
{
    insertPraesenz(200, -200000, 0, 0); // finished here, not sent yet
    insertPraesenz(201, -201000, 0, 2); // in step with the server
    exec("update Z_PRAESENZZEIT set ZPZ_MUTUSER = 'lokal', ZPZ_MUTDAT = '2026-01-01 00:00:00.000'");
    for (int id : {200, 201})
        service.adminSql("insert into Z_PRAESENZZEIT (Mandant_ID, ZPZ_ID, MobileID, ZPZ_LPE_ID, ZPZ_MUTUSER, ZPZ_MUTDAT, Owner, FlagGeloescht) values (1, "
                         + std::to_string(id) + ", " + std::to_string(-id * 1000) + ", 101, 'server', '2026-01-01 00:00:00.000', 0, 0)");
    steps()->LadePraesenzzeiten();
    EXPECT_EQ(localText("select ZPZ_MUTUSER from Z_PRAESENZZEIT where ZPZ_ID = 200"), QStringLiteral("lokal"));
    EXPECT_EQ(localInt("select CloudStatus from Z_PRAESENZZEIT where ZPZ_ID = 200"), 0);
    EXPECT_EQ(localText("select ZPZ_MUTUSER from Z_PRAESENZZEIT where ZPZ_ID = 201"), QStringLiteral("server"));
    EXPECT_EQ(localInt("select CloudStatus from Z_PRAESENZZEIT where ZPZ_ID = 201"), 2);
}

TEST_F(DownloadTest, UploadedEntryComesBackWithItsServerId)
{
    insertZeit(-36000000, -36000000);
    auto t = steps();
    t->SendeZeiten();
    service.admin("backoffice");
    const int serverId = serverInt("select ZER_ID from Z_Erfassung where MobileID = -36000000");
    ASSERT_GT(serverId, 0);
    service.adminSql("update Z_Erfassung set ZER_Text = 'im Büro ergänzt' where ZER_ID = " + std::to_string(serverId));
    steps()->LadeZeiten();
    EXPECT_EQ(localInt("select count(*) from Z_ERFASSUNG"), 1);
    EXPECT_EQ(localText(QStringLiteral("select ZER_Text from Z_ERFASSUNG where ZER_ID = %1 and MobileID = -36000000").arg(serverId)),
              QStringLiteral("im Büro ergänzt"));
    EXPECT_EQ(localInt("select CloudStatus from Z_ERFASSUNG"), 2);
}

// One bad text does not empty its table: a full resynchronisation takes a text with bytes that
// are no UTF-8 with them replaced, keeps the device's copy of a row whose text holds a NUL (it
// waits alone, the table's stamp before it), and a table whose page does not come stays whole
// while the download waits to be tried again.
TEST_F(DownloadTest, OneBadTextDoesNotEmptyItsTableInAFullResynchronisation)
{
    service.adminSql("insert into P_PROJEKT (Mandant_ID, PRO_ID, PRO_Nr, PRO_Bezeichnung, FlagGeloescht) values "
                     "(1, 900, 'P900', CAST(X'41FFFEC342' AS TEXT), 0), (1, 901, 'P901', 'gut', 0)");
    service.adminSql("insert into Z_KOSTENSTELLE (Mandant_ID, ZKS_Nr, ZKS_Bezeichnung, FlagGeloescht) values "
                     "(1, 'KS9', 'a' || char(0) || 'b', 0), (1, 'KS8', 'gut', 0)");
    const int projects = serverInt("select count(*) from P_PROJEKT where Mandant_ID = 1");
    const int costCentres = serverInt("select count(*) from Z_KOSTENSTELLE where Mandant_ID = 1");
    exec("insert into Z_KOSTENSTELLE (Mandant_ID, ZKS_Nr, ZKS_Bezeichnung) values ('1', 'KS9', 'alt')");
    auto fullResync = [&] {
        exec("delete from SyncFortschritt");
        auto t = steps();
        t->Synchronisiere();
        EXPECT_TRUE(t->FIstFullsync);
    };
    fullResync();
    EXPECT_EQ(localInt("select count(*) from P_PROJEKT"), projects);
    EXPECT_EQ(localText("select PRO_Bezeichnung from P_PROJEKT where PRO_ID = 900"), QString::fromUtf8("A\uFFFD\uFFFD\uFFFDB"));
    EXPECT_EQ(localInt("select count(*) from Z_KOSTENSTELLE"), costCentres);
    EXPECT_EQ(localText("select ZKS_Bezeichnung from Z_KOSTENSTELLE where ZKS_Nr = 'KS9'"), QStringLiteral("alt"));
    EXPECT_EQ(localText("select ZeitStempel from SyncFortschritt where TabellenName = 'Z_KOSTENSTELLE'"), maxStamp("Z_KOSTENSTELLE"));
    EXPECT_EQ(keptApart(QStringLiteral("Z_KOSTENSTELLE")), 1);
    EXPECT_TRUE(TDatenAusCloudThread::ZeileWartet(1, TDatenAusCloudThread::DownloadTabelle(QStringLiteral("Z_KOSTENSTELLE")),
                                                  TDatenAusCloudThread::ZeilenSchluessel(1, QStringLiteral("ZKS_Nr=KS9"))));
    // Reloaded while the row still waits for its pause: the device's copy stays all the same.
    fullResync();
    EXPECT_EQ(localText("select ZKS_Bezeichnung from Z_KOSTENSTELLE where ZKS_Nr = 'KS9'"), QStringLiteral("alt"));
    EXPECT_EQ(localInt("select count(*) from Z_KOSTENSTELLE"), costCentres);
    EXPECT_EQ(keptApart(QStringLiteral("Z_KOSTENSTELLE")), 1);
    // ... until the server sends a row the device can store.
    service.adminSql("update Z_KOSTENSTELLE set ZKS_Bezeichnung = 'neu' where ZKS_Nr = 'KS9'");
    TDatenAusCloudThread::WartezeitenZuruecksetzen();
    steps()->Synchronisiere();
    EXPECT_EQ(localText("select ZKS_Bezeichnung from Z_KOSTENSTELLE where ZKS_Nr = 'KS9'"), QStringLiteral("neu"));
    EXPECT_EQ(keptApart(QStringLiteral("Z_KOSTENSTELLE")), 0);
    service.adminSql("update Z_KOSTENSTELLE set ZKS_Bezeichnung = 'a' || char(0) || 'b' where ZKS_Nr = 'KS9'");

    // The cost centres' page does not come: the download fails and waits; nothing is purged.
    TDatenAusCloudThread::WartezeitenZuruecksetzen();
    service.admin("fault", {{"match", "from z_kostenstelle"}, {"nth", 1}});
    fullResync();
    EXPECT_TRUE(TDatenAusCloudThread::SchrittWartet(1, TDatenAusCloudThread::SyncSchritt::Download));
    EXPECT_EQ(localInt("select count(*) from Z_KOSTENSTELLE"), costCentres);
    EXPECT_EQ(localInt("select count(*) from P_PROJEKT"), projects);
    EXPECT_EQ(localInt("select INTVALUE from INTERNAL where KEYVALUE = 'BinAmSynchen'"), 1);
}

TEST_F(DownloadTest, FullResynchronisationKeepsOnlyWhatTheServerStillHas)
{
    exec("delete from SyncFortschritt");
    exec("insert into A_ADRESSEN (Mandant_ID, ADR_ID, ADR_Name) values (1, 999, 'weg')");
    insertZeit(700, 700); // known to the server once, gone there now
    exec("update Z_ERFASSUNG set Owner = 0, CloudStatus = 2 where ZER_ID = 700");
    const std::string today = Clock::now().dateOnly().toDbText().toStdString();
    service.adminSql("insert into Z_Erfassung (Mandant_ID, ZER_ID, MobileID, ZER_Datum, ZER_Text, Owner, FlagGeloescht) values "
                     "(1, 701, -701000, '" + today + "', 'bleibt', 0, 0), (1, 702, -702000, '" + today + "', 'gelöscht', 0, 1)");
    service.adminSql("update A_Adressen set FlagGeloescht = 1 where ADR_ID = 205");
    auto t = steps();
    t->Synchronisiere();
    EXPECT_TRUE(t->FIstFullsync);
    EXPECT_EQ(statuses().back(), TSyncStatus::SyncUpdateFertig);
    EXPECT_EQ(count(TSyncStatus::SyncTeamAenderung), 1);
    EXPECT_EQ(localInt("select count(*) from A_ADRESSEN where ADR_ID = 999"), 0);
    EXPECT_EQ(localInt("select count(*) from A_ADRESSEN"), 4);
    EXPECT_EQ(localInt("select count(*) from Z_ERFASSUNG where ZER_ID = 700"), 0);
    EXPECT_EQ(localInt("select CloudStatus from Z_ERFASSUNG where ZER_ID = 701"), 2);
    EXPECT_EQ(localInt("select count(*) from Z_ERFASSUNG where ZER_ID = 702"), 0);
    EXPECT_EQ(localInt("select count(*) from Moravel_User"), 3);
    // Rows deleted on the server are not even asked for. (The planned jobs are asked for by their
    // marks in every run; a job the server flags deleted leaves by the planning key list.)
    for (const auto& e : service.journal()) {
        const std::string sql = e["sql"].get<std::string>();
        if (sql == SyncStatements::Planung::Jobs)
            continue;
        if (sql.find("top(2000)") != std::string::npos || sql.find("top (2000)") != std::string::npos) {
            EXPECT_NE(sql.find("And FlagGeloescht = 0"), std::string::npos) << sql;
        }
    }
}

// The marks of a full resynchronisation are known as the device's own only by the tenant's date
// set back to the start: where that write does not go through, nothing is marked, and what the
// server no longer has stays on the device this time, with a line in the log.
TEST_F(DownloadTest, AFullResynchronisationWhoseDateWriteFailsMarksNothing)
{
    exec("delete from SyncFortschritt");
    exec("insert into A_ADRESSEN (Mandant_ID, ADR_ID, ADR_Name) values (1, 999, 'weg')");
    exec("create trigger noDate before update of LastSyncDate on MandantenLogIn begin select raise(abort, 'refused'); end");
    WarningLog log;
    auto t = steps();
    t->Synchronisiere();
    EXPECT_TRUE(t->FIstFullsync);
    EXPECT_EQ(statuses().back(), TSyncStatus::SyncUpdateFertig);
    EXPECT_EQ(localText("select ADR_Name from A_ADRESSEN where ADR_ID = 999"), QStringLiteral("weg"));
    EXPECT_EQ(localInt("select count(*) from A_ADRESSEN where FlagGeloescht = 1"), 0);
    EXPECT_EQ(localInt("select count(*) from A_ADRESSEN"), 6);
    EXPECT_TRUE(log.lines().join(QLatin1Char('\n')).contains(QStringLiteral("Neu laden von Mandant 1: das Datum des letzten vollständigen Downloads ließ sich nicht zurücksetzen")))
        << log.lines().join(QLatin1Char('\n')).toStdString();
}

// A full resynchronisation whose download does not come whole (a failing statement anywhere in it)
// leaves its own marks on the rows and purges nothing; until a download of it completes, the
// tenant's last complete download stays dated back to the start, which tells the window that the
// marks on the users are the device's and not the server's word. The next run completes it.
TEST_F(DownloadTest, AFullResynchronisationWhoseDownloadDidNotCompleteKeepsItsMarksAsTheDevicesOwn)
{
    const struct {
        const char* what;
        const char* match;
        const char* action;
    } faelle[] = {
        {"a page of the time entries dropped", "from z_erfassung", "drop"},
        {"the changed kinds of master data failing", "group by typ", "fail"},
        {"the page of the users failing", "from moravel_user ", "fail"},
    };
    for (const auto& fall : faelle) {
        SCOPED_TRACE(fall.what);
        TDatenAusCloudThread::WartezeitenZuruecksetzen();
        exec("delete from SyncFortschritt");
        exec("delete from Moravel_User");
        exec("insert into Moravel_User (Mandant_ID, USR_UserID, USR_Kurz, USR_UserBO, FlagGeloescht) values "
             "(1, 1, 'demo', 101, 0), (1, 2, 'anna', 102, 0), (1, 3, 'beat', 103, 0)");
        exec("update MandantenLogIn set LastSyncDate = '" + Clock::now().toDbText() + "'");
        exec("update INTERNAL set INTVALUE = 0 where KEYVALUE = 'BinAmSynchen'");
        service.admin("fault", {{"match", fall.match}, {"action", fall.action}});
        auto t = steps();
        t->Synchronisiere();
        service.admin("faults/clear");
        EXPECT_TRUE(t->FIstFullsync);
        EXPECT_EQ(statuses().back(), TSyncStatus::SyncUpdateFertig);
        EXPECT_EQ(localInt("select count(*) from Moravel_User where Mandant_ID = 1"), 3);
        EXPECT_EQ(localText("select LastSyncDate from MandantenLogIn"), QStringLiteral("2000-01-01 00:00:00.000"));
        EXPECT_EQ(localInt("select INTVALUE from INTERNAL where KEYVALUE = 'BinAmSynchen'"), 1);

        TDatenAusCloudThread::WartezeitenZuruecksetzen();
        steps()->Synchronisiere();
        EXPECT_EQ(statuses().back(), TSyncStatus::SyncUpdateFertig);
        EXPECT_EQ(localInt("select count(*) from Moravel_User where Mandant_ID = 1 and FlagGeloescht = 0"), 3);
        EXPECT_EQ(localInt("select count(*) from A_ADRESSEN where FlagGeloescht = 1"), 0);
        EXPECT_GT(localText("select LastSyncDate from MandantenLogIn"), QStringLiteral("2001"));
        EXPECT_EQ(localInt("select INTVALUE from INTERNAL where KEYVALUE = 'BinAmSynchen'"), 0);
    }
}

TEST_F(DownloadTest, FullResynchronisationSendsLocalEditsAndDeletionsInsteadOfPurgingThem)
{
    exec("delete from SyncFortschritt");
    const std::string today = Clock::now().dateOnly().toDbText().toStdString();
    service.adminSql("insert into Z_Erfassung (Mandant_ID, ZER_ID, MobileID, ZER_Datum, ZER_Text, Owner, FlagGeloescht, geloescht) values "
                     "(1, 801, -801000, '" + today + "', 'vom Server', 0, 0, 0), (1, 802, -802000, '" + today + "', 'vom Server', 0, 0, 0)");
    // Both known to the server and changed on the device since: one edited, one deleted.
    insertZeit(801, -801000, QStringLiteral("KA1"), 1, 1, QStringLiteral("auf dem Gerät geändert"));
    insertZeit(802, -802000, QStringLiteral("KA1"), 1, 1, QStringLiteral("vom Server"), 1);
    insertPraesenz(803, -803000, 1, 2);
    exec("update Z_ERFASSUNG set CloudStatus = 2, ZER_MUTDAT = '2099-01-01 00:00:00.000' where ZER_ID in (801, 802)");
    auto t = steps();
    t->Synchronisiere();
    EXPECT_TRUE(t->FIstFullsync);
    EXPECT_EQ(statuses().back(), TSyncStatus::SyncUpdateFertig);
    // The server has them now, and the device keeps the edit as sent.
    EXPECT_EQ(serverText("select ZER_Text from Z_Erfassung where ZER_ID = 801"), "auf dem Gerät geändert");
    EXPECT_EQ(serverInt("select geloescht from Z_Erfassung where ZER_ID = 802"), 1);
    EXPECT_EQ(serverInt("select count(*) from Z_PRAESENZZEIT where ZPZ_ID = 803"), 1);
    EXPECT_EQ(localText("select ZER_Text from Z_ERFASSUNG where ZER_ID = 801"), QStringLiteral("auf dem Gerät geändert"));
    EXPECT_EQ(localInt("select Owner from Z_ERFASSUNG where ZER_ID = 801"), 0);
    EXPECT_EQ(localInt("select count(*) from Z_ERFASSUNG where FlagGeloescht = 1"), 0);
}

TEST_F(DownloadTest, NoMaterialChangedAndServerUnreachable)
{
    service.adminSql("delete from M_MaterialPreise");
    service.adminSql("delete from M_Material");
    exec("insert into SyncFortschritt (Mandant_ID, TabellenName, ZeitStempel, IstNeustart) values "
         "(1, 'M_Material', '2026-01-01 00:00:00.000', 1), (1, 'M_MaterialPreise', '2026-01-01 00:00:00.000', 1), "
         "(1, 'A_Adressen', '2026-01-01 00:00:00.000', 1), (1, 'Z_PRAESENZZEIT', '2026-01-01 00:00:00.000', 1)");
    service.admin("journal/clear");
    auto t = steps();
    t->LadeMaterial();
    t->LadeMaterialpreise();
    EXPECT_EQ(pages("m_material"), 1);
    EXPECT_EQ(pages("m_materialpreise"), 1);
    EXPECT_EQ(localInt("select count(*) from SyncFortschritt where TabellenName like 'M_Material%' "
                       "and ZeitStempel = '2026-01-01 00:00:00.000' and IstNeustart = 0"), 2);

    // Unreachable: the master data do nothing at all; the records still write their restart flag.
    IniFile ini;
    ini.setValue("Remote", "Host", "127.0.0.1:1");
    ini.setValue("Remote", "User", RemoteServiceFixture::User);
    ini.setValue("Remote", "Password", RemoteServiceFixture::Password);
    InstallSettings::setForTesting(ini);
    auto offline = steps();
    offline->LadeStammdaten();
    offline->LadePraesenzzeiten();
    service.installSettings();
    EXPECT_EQ(localInt("select IstNeustart from SyncFortschritt where TabellenName = 'A_Adressen'"), 1);
    EXPECT_EQ(localInt("select IstNeustart from SyncFortschritt where TabellenName = 'Z_PRAESENZZEIT'"), 0);
}

TEST_F(DownloadTest, TwoDevicesWithTheSameMobileIdOnDifferentDaysKeepTheirOwnRecords)
{
    // Device A recorded yesterday, device B today, at the same time of day: the same MobileID.
    const int mobile = -43200000;
    const TDateTime gestern = Clock::now().addDays(-1);
    DbConnection* const a = &ui;
    DbConnection* const b = zweitesGeraet();
    erfasseUndSende(a, mobile, QStringLiteral("Gerät A"), QStringLiteral("update Z_ERFASSUNG set ZER_ERFDAT = '%1'").arg(gestern.toDbText()));
    service.admin("backoffice");
    const int idA = serverInt("select ZER_ID from Z_Erfassung where ZER_Text = 'Gerät A'");
    ASSERT_GT(idA, 0);
    on(b, [&] {
        // B's entry still waits for upload while the download brings A's row with its server id:
        // B's record keeps its own id, and its upload makes a row of its own.
        insertZeit(mobile, mobile, QStringLiteral("KA1"), 1, 1, QStringLiteral("Gerät B"));
        steps()->LadeZeiten();
        EXPECT_EQ(localText(QStringLiteral("select ZER_Text from Z_ERFASSUNG where ZER_ID = %1").arg(mobile)), QStringLiteral("Gerät B"));
        steps()->SendeZeiten();
    });
    EXPECT_EQ(serverText("select ZER_Text from Z_Erfassung where ZER_ID = " + std::to_string(idA)), "Gerät A");
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung"), 2);

    service.admin("backoffice");
    const int idB = serverInt("select ZER_ID from Z_Erfassung where ZER_Text = 'Gerät B'");
    ASSERT_GT(idB, 0);
    ASSERT_NE(idA, idB);
    for (DbConnection* d : {a, b})
        on(d, [&] { steps()->LadeZeiten(); });
    // Each device re-keyed only its own record and took the other one as a new row.
    for (DbConnection* d : {a, b}) {
        EXPECT_EQ(textOf(d, idA), QStringLiteral("Gerät A"));
        EXPECT_EQ(textOf(d, idB), QStringLiteral("Gerät B"));
        EXPECT_EQ(countOn(d), 2);
    }
    // An edit on each device goes to its own server row only.
    on(a, [&] { exec(QStringLiteral("update Z_ERFASSUNG set ZER_Text = 'A geändert', Owner = 1 where ZER_ID = %1").arg(idA)); steps()->SendeZeiten(); });
    on(b, [&] { exec(QStringLiteral("update Z_ERFASSUNG set ZER_Text = 'B geändert', Owner = 1 where ZER_ID = %1").arg(idB)); steps()->SendeZeiten(); });
    EXPECT_EQ(serverText("select ZER_Text from Z_Erfassung where ZER_ID = " + std::to_string(idA)), "A geändert");
    EXPECT_EQ(serverText("select ZER_Text from Z_Erfassung where ZER_ID = " + std::to_string(idB)), "B geändert");
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung"), 2);
}

TEST_F(DownloadTest, TwoDevicesWithTheSameMobileIdOnTheSameDayForTwoPersonsKeepTheirRowsThroughEveryStep)
{
    // Device A records for person 101 (user demo), device B for person 77 (user anna), at the
    // same millisecond of the same day.
    const int mobile = -43200000;
    DbConnection* const a = &ui;
    DbConnection* const b = zweitesGeraet();
    erfasseUndSende(a, mobile, QStringLiteral("Gerät A"));
    erfasseUndSende(b, mobile, QStringLiteral("Gerät B"), QStringLiteral("update Z_ERFASSUNG set ZER_LPE = 77, ZER_ERFUSER = 'anna-mv'"));
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung where MobileID = " + std::to_string(mobile)), 2);

    // The office has read both rows (not numbered yet). The check finds each device's own row on
    // the server; the download leaves each its own.
    service.adminSql("update Z_Erfassung set Owner = 0");
    for (DbConnection* d : {a, b})
        on(d, [&] {
            steps(TSyncThreadType::sttCheckUpdate)->MarkiereFehlendeAufServer();
            EXPECT_EQ(localInt("select Owner from Z_ERFASSUNG"), 0);
            steps()->LadeZeiten();
        });
    EXPECT_EQ(textOf(a, mobile), QStringLiteral("Gerät A"));
    EXPECT_EQ(textOf(b, mobile), QStringLiteral("Gerät B"));

    // An edit on B reaches B's server row only.
    on(b, [&] {
        exec(QStringLiteral("update Z_ERFASSUNG set ZER_Text = 'B geändert', Owner = 1"));
        steps()->SendeZeiten();
    });
    EXPECT_EQ(serverText("select ZER_Text from Z_Erfassung where ZER_LPE = 101"), "Gerät A");
    EXPECT_EQ(serverText("select ZER_Text from Z_Erfassung where ZER_LPE = 77"), "B geändert");
    EXPECT_EQ(serverInt("select count(*) from Z_Erfassung"), 2);
    EXPECT_EQ(countOn(a), 1);

    // The office deletes A's row before numbering it: only device A loses its record.
    service.adminSql("update Z_Erfassung set FlagGeloescht = 1, Owner = 0 where ZER_LPE = 101");
    for (DbConnection* d : {a, b})
        on(d, [&] { steps()->LadeZeiten(); });
    EXPECT_EQ(countOn(a), 0);
    EXPECT_EQ(textOf(b, mobile), QStringLiteral("B geändert"));

    // Numbered, B's row is B's own record on B and a new row on A.
    service.admin("backoffice");
    const int idB = serverInt("select ZER_ID from Z_Erfassung where ZER_LPE = 77");
    ASSERT_GT(idB, 0);
    for (DbConnection* d : {a, b})
        on(d, [&] { steps()->LadeZeiten(); });
    for (DbConnection* d : {a, b}) {
        EXPECT_EQ(textOf(d, idB), QStringLiteral("B geändert"));
        EXPECT_EQ(countOn(d), 1);
    }
}

TEST_F(DownloadTest, ARowWhoseNumberDoesNotFitItsColumnIsRefusedAndTheRestOfThePageStored)
{
    struct Case {
        const char* what;
        std::string id, mobile, lpe;
    };
    // Each would wrap to a small number (1, -1, 0) and land on another record.
    const std::vector<Case> cases = {
        {"id above 32 bits", "4294967297", "-1000", "101"},
        {"id 2^63-1", "9223372036854775807", "-2000", "101"},
        {"id no number", "'abc'", "-3000", "101"},
        {"id a fraction", "7.5", "-4000", "101"},
        {"mobile id above 32 bits", "610", "4294967297", "101"},
        {"person no number", "611", "-6000", "'x1'"},
    };
    for (const Case& c : cases)
        service.adminSql("insert into Z_Erfassung (Mandant_ID, ZER_ID, MobileID, ZER_LPE, ZER_ZKA, ZER_Text, Owner, FlagGeloescht) values (1, "
                         + c.id + ", " + c.mobile + ", " + c.lpe + ", 'KA1', '" + c.what + "', 0, 0)");
    service.adminSql("insert into Z_Erfassung (Mandant_ID, ZER_ID, MobileID, ZER_LPE, ZER_ZKA, ZER_Text, Owner, FlagGeloescht) "
                     "values (1, 600, -600000, 101, 'KA1', 'gut', 0, 0)");
    steps()->LadeZeiten();
    EXPECT_EQ(localInt("select count(*) from Z_ERFASSUNG"), 1);
    EXPECT_EQ(localText("select ZER_Text from Z_ERFASSUNG where ZER_ID = 600"), QStringLiteral("gut"));
    // The refused rows are kept apart, the stamp goes on past them.
    EXPECT_EQ(keptApart(QStringLiteral("Z_Erfassung")), 6);
    EXPECT_EQ(localText("select ZeitStempel from SyncFortschritt where TabellenName = 'Z_Erfassung'"), maxStamp("Z_Erfassung"));
}

// A download that the full disk stops keeps the table's stamp where it was, and the window is
// told that the synchronisation waits for space (and when it no longer does); with room again
// the same download stores every row.
TEST_F(DownloadTest, AFullDiskStopsTheDownloadWithoutLossAndIsReported)
{
    fill("A_Adressen", 3000, 10000);
    const QString folder = dir.filePath(QStringLiteral("small"));
    ASSERT_TRUE(QDir().mkpath(folder));
    SmallDisk disk(folder, 16);
    if (!disk.available())
        GTEST_SKIP() << disk.reason().toStdString();
    DbConnection small;
    prepareDevice(small, folder + QStringLiteral("/Moravel.sqlite"));
    device = &small;
    const QString stampBefore = localText("select ZeitStempel from SyncFortschritt where TabellenName = 'Z_ERFASSUNG'");
    auto voll = [&] { return valuesOf(TSyncStatus::SyncSpeicherVoll); };
    {
        auto t = stepsSinceSeed(); // holds its handle, with the log's index, from here on
        disk.fill();
        EXPECT_FALSE(t->FuehreSchrittAus(TDatenAusCloudThread::SyncSchritt::Download, [&] { t->LadeStammdaten(); }));
        EXPECT_EQ(voll(), std::vector<int>{1});
        EXPECT_TRUE(TDatenAusCloudThread::SchrittWartet(1, TDatenAusCloudThread::SyncSchritt::Download));
    }
    disk.free();
    EXPECT_EQ(localInt("select count(*) from SyncFortschritt where TabellenName = 'A_Adressen' and ZeitStempel > '2000'"), 0);
    EXPECT_EQ(localText("select ZeitStempel from SyncFortschritt where TabellenName = 'Z_ERFASSUNG'"), stampBefore);
    TDatenAusCloudThread::WartezeitenZuruecksetzen();
    {
        auto t = stepsSinceSeed();
        EXPECT_TRUE(t->FuehreSchrittAus(TDatenAusCloudThread::SyncSchritt::Download, [&] { t->LadeStammdaten(); }));
    }
    EXPECT_EQ(voll(), (std::vector<int>{1, 0}));
    EXPECT_EQ(localInt("select count(*) from A_ADRESSEN where ADR_ID >= 10000"), 3000);
    small.close();
    device = &ui;
}

TEST_F(DownloadTest, ARowWhoseNumberIsNotFiniteIsRefusedAndTheRestOfThePageStored)
{
    // Infinity or "not a number" in the hours would enter every day and calendar sum; a text that
    // is no number would be stored as 0 hours.
    const char* const bad[] = {"'inf'", "'-inf'", "'Infinity'", "'nan'", "'-NaN'", "'viel'"};
    int id = 700;
    for (const char* v : bad) {
        service.adminSql("insert into Z_Erfassung (Mandant_ID, ZER_ID, MobileID, ZER_LPE, ZER_ZKA, ZER_Std100, ZER_Text, Owner, FlagGeloescht) values (1, "
                         + std::to_string(id) + ", " + std::to_string(-id) + ", 101, 'KA1', " + v + ", 'schlecht', 0, 0)");
        ++id;
    }
    service.adminSql("insert into Z_Erfassung (Mandant_ID, ZER_ID, MobileID, ZER_LPE, ZER_ZKA, ZER_Std100, ZER_Text, Owner, FlagGeloescht) "
                     "values (1, 600, -600000, 101, 'KA1', 1.25, 'gut', 0, 0)");
    steps()->LadeZeiten();
    EXPECT_EQ(localInt("select count(*) from Z_ERFASSUNG"), 1);
    EXPECT_EQ(localText("select ZER_Std100 from Z_ERFASSUNG where ZER_ID = 600"), QStringLiteral("1.25"));
    EXPECT_EQ(keptApart(QStringLiteral("Z_Erfassung")), 6);
    EXPECT_EQ(localText("select ZeitStempel from SyncFortschritt where TabellenName = 'Z_Erfassung'"), maxStamp("Z_Erfassung"));
}
