// The text cipher: cases worked out by hand from the key stream, the properties callers rely on,
// and the legacy path against an HTTPS server on loopback.

#include "store/TVerschluesseln.h"
#include "platform/core/InstallSettings.h"
#include "support/TestTls.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>

namespace {

struct KeySet {
    qint32 k1, k2, master;
};

TVerschluesseln cipher(KeySet k)
{
    return TVerschluesseln(k.k1, k.k2, k.master, false);
}

void setSettings(const QString& section, const QString& key, const QString& value)
{
    IniFile ini = *InstallSettings::snapshot();
    ini.setValue(section, key, value);
    InstallSettings::setForTesting(ini);
}

} // namespace

TEST(Cipher, HandWorkedCases)
{
    // K1 = 3, K2 = 5, M = 0x0100: "A" = 41 xor 01 = 40; s = (256 + 0x40) * 3 + 5 = 0x03C5;
    // "B" = 42 xor 03 = 41; s = (0x03C5 + 0x41) * 3 + 5 = 0x0C17; "C" = 43 xor 0C = 4F.
    // "€" = E2 82 AC: E2 xor 01 = E3; s = 0x05AE, 82 xor 05 = 87; s = 0x12A4, AC xor 12 = BE.
    // K1 = 40000, K2 = 60000, M = 0xFFFF, "é" = C3 A9: C3 xor FF = 3C;
    // s = (0xFFFF + 0x3C) * 40000 + 60000 mod 65536 = 0xED20; A9 xor ED = 44.
    // K1 = 0, K2 = 1, M = 0: the state is 0 and then 1, so the high byte stays 0: bytes in clear.
    struct Case { KeySet keys; const char* plain; const char* enciphered; };
    const Case cases[] = {
        {{3, 5, 0x0100}, "A", "40"},
        {{3, 5, 0x0100}, "AB", "4041"},
        {{3, 5, 0x0100}, "ABC", "40414F"},
        {{3, 5, 0x0100}, "\xE2\x82\xAC", "E387BE"},
        {{40000, 60000, 0xFFFF}, "\xC3\xA9", "3C44"},
        {{0, 1, 0}, "AB", "4142"},
        // The same keys but for multiples of 65536 (the sum stays non-zero).
        {{3 + 65536, 5 - 2 * 65536, 0x0100 + 5 * 65536}, "ABC", "40414F"},
        {{3, 5, 0x0100}, "", ""},
    };
    for (const Case& c : cases) {
        const QString plain = QString::fromUtf8(c.plain);
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(cipher(c.keys).Verschluesseln(plain), QString::fromLatin1(c.enciphered));
        EXPECT_EQ(cipher(c.keys).Entschluesseln(QString::fromLatin1(c.enciphered)), plain);
    }
}

TEST(Cipher, DecipherReadsHexLeniently)
{
    const TVerschluesseln c = cipher({3, 5, 0x0100});
    EXPECT_EQ(c.Entschluesseln("40414f"), "ABC");  // lower case
    EXPECT_EQ(c.Entschluesseln("40414F4"), "ABC"); // the odd last character is ignored
    EXPECT_EQ(c.Entschluesseln("4"), "");
    // A pair that is not hexadecimal gives the empty text, wherever it stands.
    EXPECT_EQ(c.Entschluesseln("40GG4F"), "");
    EXPECT_EQ(c.Entschluesseln("ZZ"), "");
    EXPECT_EQ(c.Entschluesseln("4 41"), "");
    EXPECT_EQ(c.Entschluesseln("+1"), "");
    // A non-hex character in the ignored odd place does not matter, nor does its case mapping.
    EXPECT_EQ(c.Entschluesseln(QString::fromUtf8("40\xC3\x9F")), "A");
}

TEST(Cipher, RoundTripsAnyTextAndStaysHex)
{
    const KeySet sets[] = {{3, 5, 0x0100}, {12345, 54321, 11111}, {-1, -1, -1}, {INT_MAX, INT_MAX, 7}, {0, 0, 1}};
    const QString texts[] = {QString(), "x", "Müller-Lüdenscheidt", QString::fromUtf8("€ 12,50 \xF0\x9F\x98\x80"),
                             "a|b is only legacy when deciphering", QString(300, QChar('z'))};
    for (const KeySet& k : sets) {
        const TVerschluesseln c = cipher(k);
        for (const QString& t : texts) {
            const QString e = c.Verschluesseln(t);
            EXPECT_EQ(e.size(), t.toUtf8().size() * 2);
            EXPECT_FALSE(e.contains('|'));
            for (QChar ch : e)
                EXPECT_TRUE((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F')) << e.toStdString();
            EXPECT_EQ(c.Verschluesseln(t), e); // no salt
            EXPECT_EQ(c.Entschluesseln(e), t);
        }
    }
    // Wrong keys do not fail; they only give a text that does not match.
    const QString e = cipher({3, 5, 0x0100}).Verschluesseln("Geheim");
    EXPECT_NE(cipher({3, 6, 0x0100}).Entschluesseln(e), "Geheim");
}

TEST(Cipher, KeySumZeroMeansNoKeys)
{
    struct Case { KeySet keys; qint64 sum; };
    const Case cases[] = {
        {{0, 0, 0}, 0},
        {{5, -5, 0}, 0},
        {{INT_MIN, INT_MIN, 0}, 0}, // wraps to 0 in 32 bits
        {{INT_MAX, 1, 0}, qint64(INT_MIN)},
        {{65536, 0, 0}, 65536}, // keys only by their high bits: there are keys, the stream is trivial
    };
    // A legacy service that must not be asked.
    setSettings("Legacy", "Host", "127.0.0.1:1");
    for (const Case& c : cases) {
        const TVerschluesseln t = cipher(c.keys);
        EXPECT_EQ(t.GetSummeKeyValues(), c.sum);
        if (c.sum != 0)
            continue;
        for (const char* s : {"", "Klartext", "a|b", "ZZ"}) {
            EXPECT_EQ(t.Verschluesseln(s), s);
            EXPECT_EQ(t.Entschluesseln(s), s);
        }
    }
}

TEST(Cipher, StandardKeySetComesFromTheInstallation)
{
    IniFile ini = *InstallSettings::snapshot();
    ini.removeKey("StartLink", "Key1");
    ini.removeKey("StartLink", "Key2");
    ini.removeKey("StartLink", "Key3");
    InstallSettings::setForTesting(ini);
    const TVerschluesseln builtIn(TVerschluesseln::StandardKey1Default, TVerschluesseln::StandardKey2Default,
                                  TVerschluesseln::StandardKey3Default, false);
    EXPECT_EQ(TVerschluesseln::CreateWithStandart().Verschluesseln("start"), builtIn.Verschluesseln("start"));

    setSettings("StartLink", "Key1", "3");
    setSettings("StartLink", "Key2", "5");
    setSettings("StartLink", "Key3", "256");
    EXPECT_EQ(TVerschluesseln::CreateWithStandart().Verschluesseln("ABC"), "40414F");
    EXPECT_EQ(TVerschluesseln::CreateWithStandart().Entschluesseln("40414F"), "ABC");
}

namespace {

// The legacy decryption service on a free loopback port: answers a known value with status 200
// and the plain text in the answer header, when the access key fits.
class LegacyService {
public:
    LegacyService()
        : m_server(TestTls::shared().certFile.toLocal8Bit().constData(),
                   TestTls::shared().keyFile.toLocal8Bit().constData())
    {
        m_server.Get(TVerschluesseln::LegacyPath, [this](const httplib::Request& req, httplib::Response& res) {
            ++m_requests;
            if (req.get_header_value("Zugriffskey") != "{11111111-2222-3333-4444-555555555555}") {
                res.status = 403;
                return;
            }
            const std::string value = req.get_header_value("svalue");
            if (value == "AB|CD") {
                res.set_header("svalue", "Alter Text");
                res.set_content("body is not used", "text/plain");
            } else if (value == "slow|") {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                res.set_header("svalue", "late");
            } else if (value == "none|") {
                res.set_content("no header", "text/plain");
            } else {
                res.status = 404;
                res.set_header("svalue", "not for a failure");
            }
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LegacyService()
    {
        m_server.stop();
        m_thread.join();
    }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    int requests() const { return m_requests; }

private:
    httplib::SSLServer m_server;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<int> m_requests{0};
};

class LegacyPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestTls::trustSharedCa();
        setSettings("Legacy", "Host", m_service.host());
        setSettings("Legacy", "AccessKey", "{11111111-2222-3333-4444-555555555555}");
    }
    LegacyService m_service;
};

} // namespace

TEST_F(LegacyPath, TextWithBarIsDecipheredByTheService)
{
    const TVerschluesseln c = cipher({3, 5, 0x0100});
    EXPECT_EQ(c.Entschluesseln("AB|CD"), "Alter Text");
    EXPECT_EQ(c.Entschluesseln("slow|"), "late");
    EXPECT_EQ(c.Entschluesseln("none|"), "");      // status 200 without the header
    EXPECT_EQ(c.Entschluesseln("unknown|"), "");   // any other status
    EXPECT_EQ(m_service.requests(), 4);
    EXPECT_EQ(c.Entschluesseln("4041"), "AB");     // no bar: deciphered here
    EXPECT_EQ(m_service.requests(), 4);
}

TEST_F(LegacyPath, FailuresGiveTheEmptyText)
{
    const TVerschluesseln c = cipher({3, 5, 0x0100});
    setSettings("Legacy", "AccessKey", "{00000000-0000-0000-0000-000000000000}");
    EXPECT_EQ(c.Entschluesseln("AB|CD"), ""); // refused
    // A value that cannot go into a header is not sent at all.
    EXPECT_EQ(c.Entschluesseln("AB|\r\nX-Injected: 1"), "");
    EXPECT_EQ(m_service.requests(), 1);

    // A server whose certificate the client does not trust.
    const TestTls::Files& untrusted = TestTls::untrusted();
    httplib::SSLServer other(untrusted.certFile.toLocal8Bit().constData(), untrusted.keyFile.toLocal8Bit().constData());
    other.Get(TVerschluesseln::LegacyPath,
              [](const httplib::Request&, httplib::Response& res) { res.set_header("svalue", "must not be read"); });
    const int port = other.bind_to_any_port("127.0.0.1");
    std::thread t([&] { other.listen_after_bind(); });
    while (!other.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    setSettings("Legacy", "AccessKey", "{11111111-2222-3333-4444-555555555555}");
    setSettings("Legacy", "Host", QStringLiteral("127.0.0.1:%1").arg(port));
    EXPECT_EQ(c.Entschluesseln("AB|CD"), "");
    other.stop();
    t.join();

    // Nobody listening, and no host configured.
    setSettings("Legacy", "Host", QStringLiteral("127.0.0.1:%1").arg(port));
    EXPECT_EQ(c.Entschluesseln("AB|CD"), "");
    setSettings("Legacy", "Host", "");
    EXPECT_EQ(c.Entschluesseln("AB|CD"), "");
}
