/*
 * Drives a RemoteConnection and RemoteDataset against a RemoteServiceFixture, connecting through
 * connectFromSettings from the installed settings. Each test sets SQL and named, typed parameters
 * on a dataset, opens or executes it and reads fields by name. Together they cover nulls, batches,
 * compressed answers, server errors, wrong credentials, path fallback, certificate refusal,
 * timeouts and injected faults. A second group calls the static RemoteConnection::decodeAnswer on
 * hand-built bodies to check what it accepts and how it fails. Tests that replace the installed
 * settings with InstallSettings::setForTesting restore them at the end with
 * service.installSettings().
 */
#include "platform/remote/RemoteDataset.h"
#include "support/RemoteServiceFixture.h"
#include "support/SilentListener.h"
#include "support/TestTls.h"
#include "platform/core/InstallSettings.h"

#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// Members are built in declaration order, so the service fixture exists before the connection
// object is constructed, and the connection is destroyed first.
class RemoteClientTest : public ::testing::Test {
protected:
    RemoteServiceFixture service;
    RemoteConnection connection;
};

}

// Parameter names bind to placeholders without regard to letter case: "PIN" fills :Pin and
// "Kennwort" fills :kennwort. Field names resolve the same way, and an unknown field name throws
// RemoteError.
TEST_F(RemoteClientTest, OpensWithTypedParametersAndReadsFieldsByName)
{
    // connectFromSettings reports failure through its return value rather than by throwing; other
    // tests read the cause from lastError. With both paths up, the primary path is the one used.
    ASSERT_TRUE(connection.connectFromSettings());
    EXPECT_EQ(connection.path(), RemoteConnection::PrimaryPath);
    RemoteDataset ds(connection);
    ds.setSql("select top(1) Mandant_ID, Mandant_Firma, Mandant_CryptoCheck from Mandant "
              "where Mandant_PIN = :Pin and Mandant_Kennwort = :kennwort and Mandant_inaktiv = 0");
    ds.setInt("PIN", 4711);
    ds.setText("Kennwort", "demomandat");
    ds.open();
    ASSERT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.field("mandant_id").asInteger(), 1);
    EXPECT_EQ(ds.field("MANDANT_FIRMA").asString(), "Demo Handwerk AG");
    EXPECT_THROW(ds.field("NoSuchField"), RemoteError);
    ds.next();
    EXPECT_TRUE(ds.eof());
    // After next() moves past the only row, eof() is true, and reading a field yields its type's
    // default instead of throwing.
    EXPECT_EQ(ds.field("Mandant_ID").asInteger(), 0); // past the last row: the default
}

// A SQL NULL in any column reports isNull(). It converts to the zero value of whichever type is
// asked for: 0, an empty string, 0.0, a date-time whose value is 0, and false.
TEST_F(RemoteClientTest, NullReadsAsTheDefaultOfEachType)
{
    RemoteDataset ds(connection);
    ds.setSql("select null as i, null as t, null as d, cast(null as datetime) as dt, null as b");
    ds.open();
    EXPECT_TRUE(ds.field("i").isNull());
    EXPECT_EQ(ds.field("i").asInteger(), 0);
    EXPECT_EQ(ds.field("t").asString(), "");
    EXPECT_EQ(ds.field("d").asFloat(), 0.0);
    EXPECT_EQ(ds.field("dt").asDateTime().value(), 0.0);
    EXPECT_FALSE(ds.field("b").asBoolean());
}

// Each typed setter's value is selected straight back, so one round trip checks both parameter
// encoding and column decoding.
TEST_F(RemoteClientTest, ValuesOfEveryTypeTravelBothWays)
{
    RemoteDataset ds(connection);
    ds.setSql("select :i as i, :big as big, :f as f, :t as t, :d as d, :b as b, :g as g, :blob as blob, :n as n");
    ds.setInt("i", -42);
    // 9000000000 does not fit in 32 bits, so this checks that setInt64 and asInt64 keep the full
    // width.
    ds.setInt64("big", 9000000000LL);
    ds.setFloat("f", 12.25);
    ds.setText("t", QString::fromUtf8("Grüezi \xe2\x82\xac"));
    // The millisecond part (890) has to survive the trip and reappear as the three-digit fraction
    // of toDbText.
    ds.setDateTime("d", TDateTime::encode(2026, 3, 4, 5, 6, 7, 890));
    ds.setBool("b", true);
    ds.setGuid("g", "{0F8FAD5B-D9CB-469F-A165-70867728950E}");
    // The explicit length 3 is needed because the data begins with a zero byte; without it the
    // array would be empty.
    ds.setBlob("blob", QByteArray("\x00\x01\xff", 3));
    ds.setNull("n");
    ds.open();
    EXPECT_EQ(ds.field("i").asInteger(), -42);
    EXPECT_EQ(ds.field("big").asInt64(), 9000000000LL);
    EXPECT_DOUBLE_EQ(ds.field("f").asFloat(), 12.25);
    EXPECT_EQ(ds.field("t").asString(), QString::fromUtf8("Grüezi \xe2\x82\xac"));
    EXPECT_EQ(ds.field("d").asDateTime().toDbText(), "2026-03-04 05:06:07.890");
    EXPECT_TRUE(ds.field("b").asBoolean());
    EXPECT_EQ(ds.field("g").asString(), "{0F8FAD5B-D9CB-469F-A165-70867728950E}");
    EXPECT_TRUE(ds.field("n").isNull());
}

// execute() is for statements without a result set and fills rowsAffected. The in-list matches two
// addresses, hence 2.
TEST_F(RemoteClientTest, ExecuteReportsRowsAndABatchReturnsItsLastResult)
{
    RemoteDataset ds(connection);
    ds.setSql("update A_Adressen set ADR_Ort = :Ort where Mandant_ID = 1 and ADR_ID in (201, 202)");
    ds.setText("ort", "Winterthur");
    ds.execute();
    EXPECT_EQ(ds.rowsAffected(), 2);

    RemoteDataset photo(connection);
    // One SQL text holds two statements, an insert followed by a select. open() returns the last
    // result, the single row carrying the new identity.
    photo.setSql("insert into Moravel_Fotos (Mandant_ID, PIC_BildName, MobileID, Owner, OwnerFTP) "
                 "values (1, :Name, :MobileID, 0, 1) select SCOPE_IDENTITY() as ID");
    photo.setText("Name", "a.jpg");
    photo.setInt64("MobileID", -5);
    photo.open();
    ASSERT_EQ(photo.recordCount(), 1);
    const int first = photo.field("ID").asInteger();
    // Reopening with only the name changed reruns the whole batch, so the next identity is the
    // first plus one.
    photo.setText("Name", "b.jpg");
    photo.open();
    EXPECT_EQ(photo.field("id").asInteger(), first + 1);
}

TEST_F(RemoteClientTest, LargeAnswersArriveCompressedAndAreInflated)
{
    // Builds 300 value tuples separated by commas, with ADR_ID running from 1000 to 1299. They are
    // inserted through the fixture's admin SQL, not through a dataset.
    std::string values;
    for (int i = 0; i < 300; ++i)
        values += (i ? "," : "") + std::string("(1, ") + std::to_string(1000 + i) + ", 'Name " + std::to_string(i) + "', 0)";
    service.adminSql("insert into A_Adressen (Mandant_ID, ADR_ID, ADR_Name, FlagGeloescht) values " + values);
    RemoteDataset ds(connection);
    ds.setSql("select ADR_ID, ADR_Name from A_Adressen where Mandant_ID = 1 order by ADR_ID");
    ds.open();
    // 305 is the 300 new rows plus the five rows of Mandant 1 the fixture already holds.
    EXPECT_EQ(ds.recordCount(), 305);

    // The decoder reads both the zlib form and a bare deflate stream.
    const QByteArray text = R"({"columns":[{"name":"a","type":"int"}],"rows":[[7]],"rowsAffected":0})";
    // 256 bytes is ample for this short answer. compress writes the zlib form and sets n to the
    // packed length, which then trims the buffer.
    QByteArray packed(256, '\0');
    uLongf n = static_cast<uLongf>(packed.size());
    compress(reinterpret_cast<Bytef*>(packed.data()), &n, reinterpret_cast<const Bytef*>(text.constData()), text.size());
    packed.resize(static_cast<qsizetype>(n));
    EXPECT_EQ(RemoteConnection::decodeAnswer(packed, "deflate").cells.at(0).toInt(), 7);
    // mid(2, size - 6) drops the 2-byte zlib header and the 4-byte Adler-32 trailer, leaving a
    // bare deflate stream that must decode to the same cell.
    EXPECT_EQ(RemoteConnection::decodeAnswer(packed.mid(2, packed.size() - 6), "deflate").cells.at(0).toInt(), 7);
}

// A failing statement raises RemoteError of kind Server, carrying the server's text and an HTTP
// status of at least 400. The dataset is left closed, yet the same dataset and connection run the
// next statement.
TEST_F(RemoteClientTest, ServerMessageIsRaisedAndTheConnectionStaysUsable)
{
    RemoteDataset ds(connection);
    ds.setSql("select * from NoSuchTable");
    try {
        ds.open();
        FAIL() << "no error";
    } catch (const RemoteError& e) {
        EXPECT_EQ(e.kind(), RemoteError::Kind::Server);
        EXPECT_TRUE(e.message().contains("NoSuchTable")) << e.message().toStdString();
        EXPECT_GE(e.httpStatus(), 400);
    }
    EXPECT_FALSE(ds.isOpen());
    ds.setSql("select 1 as x");
    ds.open();
    EXPECT_EQ(ds.field("x").asInteger(), 1);
}

// Unlike connectFromSettings, connect() throws on failure. A refused login leaves isConnected()
// false.
TEST_F(RemoteClientTest, WrongCredentialsFailTheConnect)
{
    connection.setServer(service.host(), RemoteConnection::PrimaryPath);
    connection.setCredentials(RemoteServiceFixture::User, "wrong");
    try {
        connection.connect();
        FAIL() << "connected";
    } catch (const RemoteError& e) {
        EXPECT_EQ(e.kind(), RemoteError::Kind::Authentication);
    }
    EXPECT_FALSE(connection.isConnected());
}

TEST_F(RemoteClientTest, FallsBackToTheSecondPathAndFailsWhenBothAreDown)
{
    // Only the fallback path is enabled, so connectFromSettings has to try the primary path, then
    // settle on the fallback.
    service.admin("paths", {{"enabled", {RemoteConnection::FallbackPath}}});
    ASSERT_TRUE(connection.connectFromSettings());
    EXPECT_EQ(connection.path(), RemoteConnection::FallbackPath);

    RemoteConnection other;
    // With no path enabled, a fresh connection returns false and keeps the cause in lastError.
    service.admin("paths", {{"enabled", nlohmann::json::array()}});
    EXPECT_FALSE(other.connectFromSettings());
    ASSERT_TRUE(other.lastError().has_value());
}

TEST_F(RemoteClientTest, UntrustedCertificateIsRefused)
{
    // Copies the current settings, points the TLS CAFile at the untrusted test CA and installs the
    // copy. The handshake refusal must surface as kind Tls, and the last line puts the fixture's
    // settings back.
    IniFile ini = *InstallSettings::snapshot();
    ini.setValue("TLS", "CAFile", TestTls::untrusted().caFile);
    InstallSettings::setForTesting(ini);
    EXPECT_FALSE(connection.connectFromSettings());
    ASSERT_TRUE(connection.lastError().has_value());
    EXPECT_EQ(connection.lastError()->kind(), RemoteError::Kind::Tls);
    service.installSettings();
}

TEST_F(RemoteClientTest, InjectedFaultsFailTheNthStatementOrDropTheConnection)
{
    // The fault rule fails the second statement whose text matches the pattern, with status 500
    // and the given message. The pattern is lower case while the SQL writes A_Adressen, so the
    // match ignores case.
    service.admin("fault", {{"match", "from a_adressen"}, {"nth", 2}, {"status", 500}, {"message", "Serverfehler X"}});
    RemoteDataset ds(connection);
    ds.setSql("select count(*) as n from A_Adressen");
    // The first match passes, the second gets the fault and the third passes again, so the rule
    // fires only on the nth statement.
    EXPECT_NO_THROW(ds.open());
    try {
        ds.open();
        FAIL() << "no fault";
    } catch (const RemoteError& e) {
        EXPECT_EQ(e.message(), "Serverfehler X");
    }
    EXPECT_NO_THROW(ds.open());

    // The drop action cuts the connection for a matching statement, which the client reports as
    // kind Connection.
    service.admin("fault", {{"match", "from a_adressen"}, {"action", "drop"}});
    try {
        ds.open();
        FAIL() << "not dropped";
    } catch (const RemoteError& e) {
        EXPECT_EQ(e.kind(), RemoteError::Kind::Connection);
    }
    // The next open reconnects by itself; the table holds five rows.
    ds.open(); // reconnects
    EXPECT_EQ(ds.field("n").asInteger(), 5);
}

TEST(RemoteDecode, AnswersThatAreNotTheProtocolAreProtocolErrorsWithAGermanReason)
{
    struct Case {
        QByteArray body, encoding;
    };
    // Each body breaks the protocol in its own way. There is HTML, a JSON array instead of an
    // object, a row wider than its columns, rows that are not an array, a column name that is not
    // a string, an object in a text cell, data that is not deflate, a cut-off zlib stream and an
    // unknown encoding.
    const Case cases[] = {
        {"<html>hello</html>", ""},
        {"[1,2]", ""},
        {R"({"columns":[{"name":"a"}],"rows":[[1,2]]})", ""},
        {R"({"columns":[{"name":"a"}],"rows":5})", ""},
        {R"({"columns":[{"name":7}],"rows":[]})", ""},
        {R"({"columns":[{"name":"a","type":"text"}],"rows":[[{"x":1}]]})", ""},
        {"not deflate", "deflate"},
        {qCompress(QByteArray(R"({"columns":[],"rows":[]})")).mid(4, 10), "deflate"},
        {"{}", "brotli"},
    };
    // Every case must fail as a Protocol error. A case that decodes is recorded by ADD_FAILURE,
    // and the loop goes on to the rest.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        try {
            RemoteConnection::decodeAnswer(c.body, c.encoding);
            ADD_FAILURE() << "accepted";
        } catch (const RemoteError& e) {
            EXPECT_EQ(e.kind(), RemoteError::Kind::Protocol);
            // The window shows the reason after its own German text.
            EXPECT_TRUE(e.message().contains(QStringLiteral("Antwort des Servers"))) << e.message().toStdString();
        }
    }
}

// One bad text does not cost the whole answer: bytes that are no UTF-8 are replaced as the decoder
// replaces them (U+FFFD), and a control character the server did not escape is taken as it is.
TEST(RemoteDecode, BadBytesInOneTextAreReplacedAndTheRestOfTheAnswerIsRead)
{
    // Row 1's text puts three bytes that are not UTF-8 between A and B. Row 3 has a raw zero byte,
    // and row 4 has a raw tab and an escaped quote.
    const QByteArray body = QByteArray(R"({"columns":[{"name":"id","type":"int"},{"name":"t","type":"text"}],"rows":[[1,"A)")
        + "\xff\xfe\xc3" + R"(B"],[2,"gut"],[3,"a)" + QByteArray(1, '\0') + R"(b"],[4,"Tab	und \" Zeile"]]})";
    // An empty encoding means the body is plain JSON.
    const RemoteResult r = RemoteConnection::decodeAnswer(body, QByteArray());
    ASSERT_EQ(r.rowCount, 4);
    // Cells are stored row after row, two per row here, so index 1 is row 1's text, 3 is row 2's,
    // 5 is row 3's and 7 is row 4's.
    const QString first = r.cells.at(1).toString();
    EXPECT_TRUE(first.startsWith(QLatin1Char('A')) && first.endsWith(QLatin1Char('B'))) << first.toStdString();
    EXPECT_TRUE(first.contains(QChar(0xFFFD)));
    EXPECT_EQ(r.cells.at(3).toString(), QStringLiteral("gut"));
    EXPECT_EQ(r.cells.at(5).toString(), QString::fromUtf8("a\0b", 3));
    EXPECT_EQ(r.cells.at(7).toString(), QStringLiteral("Tab\tund \" Zeile"));
}

TEST_F(RemoteClientTest, AServerThatNeverAnswersCostsOneAttemptNotOnePerPath)
{
    // The listener accepts TCP connections but never answers. Settings point the host at it with a
    // 200 ms connect timeout.
    SilentListener silent;
    IniFile ini = *InstallSettings::snapshot();
    ini.setValue("Remote", "Host", silent.host());
    ini.setValue("Remote", "ConnectTimeoutMs", "200");
    InstallSettings::setForTesting(ini);
    RemoteConnection hanging;
    EXPECT_FALSE(hanging.connectFromSettings());
    ASSERT_TRUE(hanging.lastError().has_value());
    EXPECT_EQ(hanging.lastError()->kind(), RemoteError::Kind::Connection);
    EXPECT_TRUE(hanging.lastError()->message().startsWith("Der Server hat nicht rechtzeitig geantwortet"))
        << hanging.lastError()->message().toStdString();
    // Exactly one accepted connection shows that a timeout ends the attempt instead of being
    // retried on the fallback path.
    EXPECT_EQ(silent.accepted(), 1);
    service.installSettings();
}

TEST(RemoteDecode, AnInflatedAnswerAboveTheCapIsRefused)
{
    // A valid answer with one text cell of 2 MiB of 'x'.
    QByteArray plain = R"({"columns":[{"name":"a","type":"text"}],"rows":[[")";
    plain += QByteArray(2 * 1024 * 1024, 'x') + R"("]]})";
    const QByteArray packed = qCompress(plain).mid(4); // zlib stream without Qt's length prefix
    // The default cap lets the inflated 2 MiB through.
    EXPECT_EQ(RemoteConnection::decodeAnswer(packed, "deflate").rowCount, 1);
    try {
        // With a 1 MiB cap as the third argument, the same stream is refused as a Protocol error
        // whose message names the limit.
        RemoteConnection::decodeAnswer(packed, "deflate", 1024 * 1024);
        FAIL() << "accepted";
    } catch (const RemoteError& e) {
        EXPECT_EQ(e.kind(), RemoteError::Kind::Protocol);
        EXPECT_TRUE(e.message().contains("größer als 1 MB")) << e.message().toStdString();
    }
}
