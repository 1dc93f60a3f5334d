/*
 * Exercises the remote SQL service end to end through a RemoteServiceFixture. Statements go
 * through RemoteDataset over a RemoteConnection, raw requests go through HttpClient or httplib,
 * and the fixture's admin calls seed, inspect and maintain the data. ServiceTest gives each test a
 * fresh fixture and connection. Its failure helper runs a statement that must be refused, and its
 * count helper reads the first cell of an admin query. The tests cover refusal of statements
 * outside the known tables, request validation and credentials, change stamps, text comparison,
 * back-office renumbering, seeding, the journal, the legacy endpoint and the admin token.
 */
#include "platform/remote/RemoteDataset.h"
#include "support/RemoteServiceFixture.h"
#include "support/TestTls.h"
#include "platform/net/HttpClient.h"

#include <gtest/gtest.h>

#include <QSet>
#include <httplib.h>

namespace {

class ServiceTest : public ::testing::Test {
protected:
    // The service is declared before the connection, so it is built first and destroyed last.
    RemoteServiceFixture service;
    RemoteConnection connection;

    // Opens sql and returns the RemoteError it throws. If the statement is accepted instead, the
    // test is marked failed and a Usage error with an empty message is returned, so a calling loop
    // keeps running.
    RemoteError failure(const QString& sql)
    {
        RemoteDataset ds(connection);
        ds.setSql(sql);
        try {
            ds.open();
        } catch (const RemoteError& e) {
            return e;
        }
        ADD_FAILURE() << "accepted: " << sql.toStdString();
        return RemoteError(RemoteError::Kind::Usage, QString());
    }

    // Takes rows[0][0] of the admin query's JSON answer as an int, so the query must yield at
    // least one row with an integer first column.
    int count(const std::string& sql) { return service.adminSql(sql)["rows"][0][0].get<int>(); }
};

}

TEST_F(ServiceTest, RefusesStatementsOutsideTheKnownTablesAndKeepsRunning)
{
    // Every entry falls outside what the service allows: schema changes, engine internals,
    // attached files, extensions, transactions, a second statement, an unknown table, or
    // unterminated text.
    const char* forbidden[] = {
        "ATTACH DATABASE '/tmp/x.sqlite' AS x",
        "PRAGMA table_info(Mandant)",
        "CREATE TABLE Evil (a)",
        "DROP TABLE Mandant",
        "ALTER TABLE Mandant ADD COLUMN x",
        "select * from sqlite_master",
        "select load_extension('/tmp/x.so')",
        "BEGIN TRANSACTION",
        "select 1; DROP TABLE Mandant",
        "DELETE FROM sqlite_sequence",
        "EXPLAIN select 1",
        "select * from NoSuchTable",
        "select 'unterminated",
    };
    for (const char* sql : forbidden) {
        const RemoteError e = failure(sql);
        // A refusal must come back as a Server error with a 4xx status and a message, never as a
        // 5xx.
        EXPECT_EQ(e.kind(), RemoteError::Kind::Server) << sql;
        EXPECT_GE(e.httpStatus(), 400) << sql;
        EXPECT_LT(e.httpStatus(), 500) << sql;
        EXPECT_FALSE(e.message().isEmpty()) << sql;
    }
    // After all refusals the seed data is unchanged: still one Mandant and three users for Mandant
    // 1.
    EXPECT_EQ(count("select count(*) from Mandant"), 1);
    RemoteDataset ds(connection);
    ds.setSql("select count(*) as n from Moravel_User where Mandant_ID = 1");
    ds.open();
    EXPECT_EQ(ds.field("n").asInteger(), 3);
}

TEST_F(ServiceTest, MalformedRequestsAndWrongCredentialsGetA4xxWithAMessage)
{
    HttpClient http;
    const QString url = HttpClient::httpsUrl(service.host(), RemoteConnection::PrimaryPath);
    http.setBasicAuth(RemoteServiceFixture::User, RemoteServiceFixture::Password);
    struct Case {
        QByteArray body;
        long status;
    };
    // Each body here must get 400 and an error field: input that is not a JSON object, a missing
    // sql, an unbound named parameter, a value that does not fit its type, an unknown type or
    // mode, or a positional parameter.
    const Case cases[] = {
        {"not json", 400},
        {"[]", 400},
        {R"({"params":[]})", 400},
        {R"({"sql":"select :a as a","params":[]})", 400},
        {R"({"sql":"select :a as a","params":[{"name":"A","type":"int","value":"x"}]})", 400},
        {R"({"sql":"select :a as a","params":[{"name":"A","type":"weird","value":1}]})", 400},
        {R"({"sql":"select 1","mode":"other"})", 400},
        {R"({"sql":"select ?1 as a"})", 400},
    };
    for (const auto& c : cases) {
        const HttpResponse r = http.post(url, c.body, {{"Content-Type", "application/json"}});
        EXPECT_EQ(r.status, c.status) << c.body.constData();
        EXPECT_TRUE(r.body.contains("\"error\"")) << c.body.constData();
    }
    // A wrong password or no credentials gets 401. A path other than the primary one gets 404 even
    // with valid credentials.
    HttpClient stranger;
    stranger.setBasicAuth(RemoteServiceFixture::User, "guess");
    EXPECT_EQ(stranger.post(url, R"({"sql":"select 1"})").status, 401);
    HttpClient anonymous;
    EXPECT_EQ(anonymous.post(url, R"({"sql":"select 1"})").status, 401);
    EXPECT_EQ(http.post(HttpClient::httpsUrl(service.host(), "/other/"), "{}").status, 404);
}

TEST_F(ServiceTest, ChangeStampsGrowStrictlyAndMoveTheServerStamp)
{
    RemoteDataset before(connection);
    before.setSql("select dtServer, dtClients from SyncVersion where Mandant_ID = 1");
    before.open();
    const QString server0 = before.field("dtServer").asString();

    RemoteDataset ins(connection);
    ins.setSql("insert into A_Adressen (Mandant_ID, ADR_ID, ADR_Name, FlagGeloescht) values (1, :id, 'x', 0)");
    // Twenty inserts run in quick succession, and each row must still get a stamp of its own.
    for (int i = 0; i < 20; ++i) {
        ins.setInt("id", 900 + i);
        ins.execute();
    }
    RemoteDataset stamps(connection);
    stamps.setSql("select MUTTimeStamp from A_Adressen where ADR_ID >= 900 order by ADR_ID");
    stamps.open();
    QString last;
    QSet<QString> seen;
    for (; !stamps.eof(); stamps.next()) {
        const QString s = stamps.field("MUTTimeStamp").asString();
        // Every stamp has the same length as '2024-05-06 08:00:00.000', so string order is time
        // order. Each stamp must be strictly greater than the one before.
        EXPECT_EQ(s.size(), 23);
        EXPECT_GT(s, last);
        last = s;
        seen.insert(s);
    }
    EXPECT_EQ(seen.size(), 20);

    RemoteDataset after(connection);
    after.setSql("select dtServer from SyncVersion where Mandant_ID = 1");
    after.open();
    const QString server1 = after.field("dtServer").asString();
    // The server stamp must move past its earlier value and be at least the newest row stamp.
    EXPECT_GT(server1, server0);
    EXPECT_GE(server1, last);

    // The clients' own report does not count as a change on the server.
    RemoteDataset report(connection);
    report.setSql("update SyncVersion set dtClients = getdate() where Mandant_ID = 1");
    report.execute();
    after.open();
    EXPECT_EQ(after.field("dtServer").asString(), server1);

    // An update moves the row's stamp again; the change view lists the row.
    RemoteDataset upd(connection);
    upd.setSql("update A_Adressen set ADR_Ort = 'Chur' where Mandant_ID = 1 and ADR_ID = 900");
    upd.execute();
    RemoteDataset view(connection);
    view.setSql("select count(*) as n from Moravel_union_AlleMutTimeStamp where Mandant_ID = 1 and typ = 'A_A' "
                "and MUTTimeStamp > :since");
    // last is the twentieth row's stamp, so the only row changed after it is the updated row 900.
    // The view must therefore count exactly one A_A entry.
    view.setDateTime("since", *TDateTime::fromDbText(last));
    view.open();
    EXPECT_EQ(view.field("n").asInteger(), 1);
}

TEST_F(ServiceTest, TextComparesIgnoreCaseAndTrailingBlanks)
{
    RemoteDataset ds(connection);
    ds.setSql("select USR_UserID from Moravel_User where Mandant_ID = 1 and USR_Kurz = :k");
    // All three spellings must find the demo user, since case and trailing blanks do not count.
    for (const char* k : {"demo", "DEMO", "Demo   "}) {
        ds.setText("k", k);
        ds.open();
        EXPECT_EQ(ds.recordCount(), 1) << k;
    }
    // A leading blank still makes a different value, so nothing matches.
    ds.setText("k", " demo");
    ds.open();
    EXPECT_EQ(ds.recordCount(), 0);
}

// Uploaded records not yet numbered and their groups' links, for both kinds of record: two users'
// records of the same millisecond, each in a group of its own user, and a leader's copy of an
// entry another user made (numbered already, so the copy keeps its creation and the links are the
// leader's). Each record gets a server id, and each link the id of the record it names, never
// another group's that shares the old id.
TEST_F(ServiceTest, BackOfficeGivesUploadedRecordsPositiveIdsAndMovesTheirTeamLinks)
{
    // Runs the same scenario for time entries and attendance records. Each pass deletes both
    // tables' rows at the end, so the next pass starts empty.
    for (const bool zer : {true, false}) {
        SCOPED_TRACE(zer ? "time entries" : "attendance");
        const std::string t = zer ? "Z_Erfassung" : "Z_PRAESENZZEIT", id = zer ? "ZER_ID" : "ZPZ_ID", p = zer ? "ZER_" : "ZPZ_";
        const std::string links = zer ? "Moravel_Team" : "Moravel_TeamZPZ", linkId = zer ? "MVT_ZER_ID" : "MVT_ZPZ_ID";
        const auto satz = [&](int satzId, int mobile, const std::string& user) {
            return "insert into " + t + " (Mandant_ID, " + id + ", MobileID, " + p + "ERFUSER, " + p + "ERFDAT, Owner) values (1, " +
                std::to_string(satzId) + ", " + std::to_string(mobile) + ", '" + user + "', '2024-05-06 08:00:00.000', 0);";
        };
        const auto link = [&](int satzId, int mobile, const std::string& guid, const std::string& user) {
            return "insert into " + links + " (Mandant_ID, " + linkId + ", MVT_MobileID, MVT_GUID, MVT_ERFUSER, MVT_ERFDAT) values (1, " +
                std::to_string(satzId) + ", " + std::to_string(mobile) + ", '{" + guid + "-0000-4000-8000-000000000000}', '" + user +
                "', '2024-05-06 09:00:00.000');";
        };
        // Seeds record 7, which is already numbered, and two records -3000 from different users.
        // Carla has record 50 and an unnumbered record -4999. Links go to -3000 for anna and for
        // bruno, and dora has links to 50 and -4999 under one GUID.
        service.adminSql(satz(7, -1, "anna-mv") + satz(-3000, -3000, "anna-mv") + satz(-3000, -3000, "bruno-mv") +
                         satz(50, -5000, "carla-mv") + satz(-4999, -4999, "carla-mv") + link(-3000, -3000, "00000001", "anna-mv") +
                         link(-3000, -3000, "00000002", "bruno-mv") + link(50, -5000, "00000003", "dora-mv") +
                         link(-4999, -4999, "00000003", "dora-mv"));
        // Three records have ids at or below zero (two with -3000 and one with -4999), so one run
        // renumbers three of them. Record 7 keeps its id.
        EXPECT_EQ(service.admin("backoffice")["renumbered"].get<int>(), 3);
        EXPECT_EQ(count("select count(*) from " + t + " where " + id + " <= 0"), 0);
        EXPECT_EQ(count("select " + id + " from " + t + " where MobileID = -1"), 7);
        // Each link names a numbered record of its own group's user, or of its group's origin.
        EXPECT_EQ(count("select count(*) from " + links + " l join " + t + " z on z.Mandant_ID = l.Mandant_ID and z." + id + " = l." +
                        linkId + " and z.MobileID = l.MVT_MobileID and (z." + p + "ERFUSER = l.MVT_ERFUSER or z." + p +
                        "ERFUSER = 'carla-mv') where z." + id + " > 0"),
                  4);
        // Four links must name four distinct ids, so anna's and bruno's links no longer share
        // -3000.
        EXPECT_EQ(count("select count(distinct " + linkId + ") from " + links), 4);
        // A second run finds nothing left to renumber.
        EXPECT_EQ(service.admin("backoffice")["renumbered"].get<int>(), 0);
        service.adminSql("delete from " + t + "; delete from " + links);
    }
}

TEST_F(ServiceTest, BackOfficeTakesUploadedRecordsOverSoDevicesReadThemBack)
{
    service.adminSql("insert into Z_Erfassung (Mandant_ID, ZER_ID, MobileID, Owner) values (1, -3, -3000, 1)");
    service.admin("backoffice");
    // The uploaded record has Owner 1, and after the back-office run its Owner must be 0.
    EXPECT_EQ(count("select Owner from Z_Erfassung where MobileID = -3000"), 0);
}

TEST_F(ServiceTest, FillSeedsManyRowsWithGrowingStamps)
{
    // Seeds 3000 rows starting at id 5000, with ADR_Ort computed per row from n.i. Each row must
    // get its own stamp.
    EXPECT_EQ(service.admin("fill", {{"table", "A_Adressen"}, {"count", 3000}, {"first", 5000},
                                     {"values", {{"ADR_Ort", "'Ort ' || (n.i % 10)"}}}})["rows"].get<int>(), 3000);
    EXPECT_EQ(count("select count(distinct MUTTimeStamp) from A_Adressen where ADR_ID >= 5000"), 3000);
    // The last row is 7999. Its name is the column name plus its id, and n.i % 10 gives 9 for it.
    EXPECT_EQ(count("select count(*) from A_Adressen where ADR_ID = 7999 and ADR_Name = 'ADR_Name 7999' and ADR_Ort = 'Ort 9'"), 1);
    // An unknown table makes the admin call throw.
    EXPECT_ANY_THROW(service.admin("fill", {{"table", "nicht_da"}, {"count", 1}}));
}

TEST_F(ServiceTest, JournalListsTheStatementsAsReceived)
{
    service.admin("journal/clear");
    RemoteDataset ds(connection);
    ds.setSql("select top(1) Mandant_Firma from Mandant where Mandant_ID = :id");
    ds.setInt("id", 1);
    ds.open();
    const auto journal = service.journal();
    ASSERT_FALSE(journal.empty());
    const auto& last = journal.back();
    // The journal keeps the statement as the client sent it, still with top(1), together with the
    // bound parameter values and the HTTP status.
    EXPECT_EQ(last["sql"], "select top(1) Mandant_Firma from Mandant where Mandant_ID = :id");
    EXPECT_EQ(last["params"][0]["value"], 1);
    EXPECT_EQ(last["status"], 200);
}

TEST_F(ServiceTest, JournalKeepsTheLatestStatementsAndCountsTheDroppedOnes)
{
    service.admin("journal/clear");
    // With a limit of 5 and twelve statements (values 0 to 11), only values 7 to 11 remain, and at
    // least seven must be counted as dropped.
    service.service().setJournalLimit(5);
    const long long before = service.service().requestCount();
    for (int i = 0; i < 12; ++i) {
        RemoteDataset ds(connection);
        ds.setSql("select Mandant_Firma from Mandant where Mandant_ID = :id");
        ds.setInt("id", i);
        ds.open();
    }
    const auto answer = service.admin("journal");
    const auto& journal = answer["statements"];
    ASSERT_EQ(journal.size(), 5u);
    EXPECT_EQ(journal.back()["params"][0]["value"], 11);
    EXPECT_EQ(journal.front()["params"][0]["value"], 7);
    EXPECT_GE(answer["dropped"].get<long long>(), 7);
    // requestCount grows by at least twelve here, whatever the journal limit is.
    EXPECT_GE(service.service().requestCount() - before, 12);
}

TEST_F(ServiceTest, LegacyEndpointAnswersFromItsMapWithTheRightAccessKey)
{
    // Maps svalue '12|34' to 'Klartext'. A known value is answered in the svalue response header,
    // an unknown value gets 404, and a wrong Zugriffskey gets 403.
    service.admin("legacy", {{"map", {{"12|34", "Klartext"}}}});
    HttpClient http;
    const QString url = HttpClient::httpsUrl(service.host(), RemoteService::LegacyPath);
    HttpResponse r = http.get(url, {{"Zugriffskey", RemoteServiceFixture::LegacyKey}, {"svalue", "12|34"}});
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("svalue"), "Klartext");
    EXPECT_EQ(http.get(url, {{"Zugriffskey", RemoteServiceFixture::LegacyKey}, {"svalue", "99|99"}}).status, 404);
    EXPECT_EQ(http.get(url, {{"Zugriffskey", "{00000000-0000-0000-0000-000000000000}"}, {"svalue", "12|34"}}).status, 403);
}

TEST_F(ServiceTest, AdminEndpointWantsItsToken)
{
    // Posts straight to the admin port and verifies the certificate against the test CA. A wrong
    // token must get 401, and the reset must not happen, so the single Mandant row remains.
    httplib::SSLClient client("127.0.0.1", service.service().adminPort());
    client.set_ca_cert_path(TestTls::shared().caFile.toLocal8Bit().constData());
    client.enable_server_certificate_verification(true);
    auto res = client.Post("/admin/reset", httplib::Headers{{RemoteService::AdminTokenHeader, "wrong"}}, "{}",
                           "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
    EXPECT_EQ(count("select count(*) from Mandant"), 1);
}
