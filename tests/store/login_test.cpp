#include "store/TVerschluesseln.h"
#include "support/LocalStoreFixture.h"
#include "support/RemoteServiceFixture.h"
#include "support/TestTls.h"
#include "support/WarningLog.h"
#include "platform/core/InstallSettings.h"
#include "platform/os/PasswordProtection.h"

#include <QFile>

namespace {

class LoginTest : public LocalStoreFixture {
protected:
    void SetUp() override
    {
        LocalStoreFixture::SetUp();
        remote = std::make_unique<RemoteServiceFixture>();
        openModules();
    }
    void TearDown() override
    {
        tdm->RemoteDatabase1.disconnect();
        LocalStoreFixture::TearDown();
        remote.reset();
    }

    struct Outcome {
        bool ok = false;
        QString firma, user;
        int lpe = -7, status = -1, mandant = -1;
    };
    Outcome login(int pin, const QString& pw, const QString& kurz, const QString& upw, int c1 = 0, int c2 = 0, int c3 = 0)
    {
        Outcome o;
        tdm->RemoteDatabase1.disconnect();
        o.ok = tdm->CheckUserdatenMitBerechtigungUndStatus(pin, pw, kurz, upw, c1, c2, c3, o.firma, o.user, o.lpe,
                                                          o.status, o.mandant);
        return o;
    }
    int cachedLogins() { return scalarUi("select count(*) from MandantenLogIn").toInt(); }

    // A second tenant whose names and passwords are enciphered with the keys 7, 11, 13.
    void addKeyedTenant()
    {
        const TVerschluesseln c(7, 11, 13, false);
        auto enc = [&](const char* s) { return c.Verschluesseln(QString::fromUtf8(s)).toStdString(); };
        remote->adminSql("insert into Mandant (Mandant_ID, Mandant_PIN, Mandant_Kennwort, Mandant_inaktiv, Mandant_Firma, "
                         "Mandant_Status, Mandant_PlanungAktiv, Mandant_ServerVersion, Mandant_CryptoCheck) values "
                         "(2, 5000, 'geheimfirm', 0, 'Schlüssel GmbH', 1, 0, 30, '" + enc("Schlüssel GmbH") + "');"
                         "insert into SyncVersion (Mandant_ID) values (2);"
                         "insert into Moravel_Gruppen (Mandant_ID, BER_ID, BER_Bezeichnung, BER_Planung, FlagGeloescht) "
                         "values (2, 5, '" + enc("Monteure") + "', 2, 0);"
                         "insert into Moravel_User (Mandant_ID, USR_UserID, USR_UserName, USR_Kurz, USR_UserPW, "
                         "USR_BER_ID, USR_UserBO, FlagGeloescht) values (2, 20, '" + enc("Eva Roth") + "', '" + enc("eva") +
                         "', '" + enc("pass") + "', 5, 220, 0), (2, 21, '" + enc("Alt") + "', '" + enc("alt") + "', '" +
                         enc("alt") + "', 5, 221, 1)");
    }

    std::unique_ptr<RemoteServiceFixture> remote;
};

}

TEST_F(LoginTest, RemoteLoginCopiesGroupsAndUsersAndCachesTheLoginProtected)
{
    const Outcome o = login(4711, "demomandat", "demo", "test");
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.firma, "Demo Handwerk AG");
    EXPECT_EQ(o.user, "Daniel Muster");
    EXPECT_EQ(o.lpe, 101);
    EXPECT_EQ(o.mandant, 1);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(tdm->FMandantID, 1);
    EXPECT_EQ(scalarUi("select count(*) from Moravel_User where Mandant_ID = 1").toInt(), 3);
    EXPECT_EQ(scalarUi("select BER_Bezeichnung from Moravel_Gruppen where BER_ID = 1"), "Teamleiter");
    EXPECT_EQ(tdm->InternalLeseINT("ServerVersion", 0), 25);
    EXPECT_EQ(tdm->InternalLeseINT("PlanungAktiv", 0), 1);
    EXPECT_EQ(cachedLogins(), 1);
    // No password in clear in the file, but readable for the stored-login list.
    EXPECT_NE(scalarUi("select FirmaPW from MandantenLogIn"), "demomandat");
    EXPECT_NE(scalarUi("select USR_UserPW from Moravel_User where USR_UserID = 1"), "test");
    EXPECT_EQ(tdm->LoginDatenGibFirmaPW(4711, "demo"), "demomandat");
    EXPECT_EQ(tdm->LoginDatenGibUserPW(4711, "demo"), "test");
    EXPECT_EQ(tdm->LoginDatenGibMandantID(4711, "demo"), 1);
    EXPECT_EQ(tdm->GetMandantIDvonPinUndKennwort(4711, "demomandat"), 1);
    EXPECT_EQ(tdm->GibLPE_IDvonUser(1, "demo", "test"), 101);
    EXPECT_TRUE(tdm->CheckUserKennwortMitMandantIDundUserKurz(1, "demo", "test"));
    EXPECT_FALSE(tdm->CheckUserKennwortMitMandantIDundUserKurz(1, "demo", "other"));
}

TEST_F(LoginTest, CachedLoginWorksOfflineAndOnlyWithItsPasswords)
{
    ASSERT_TRUE(login(4711, "demomandat", "demo", "test").ok);
    remote.reset(); // the server is gone
    const Outcome o = login(4711, "demomandat", "demo", "test", 1, 2, 3);
    EXPECT_TRUE(o.ok);
    EXPECT_EQ(o.lpe, 101);
    EXPECT_FALSE(login(4711, "demomandat", "demo", "wrong").ok);
    EXPECT_FALSE(login(4711, "other", "demo", "test").ok);
    EXPECT_TRUE(tdm->LoginDatenPruefeCrypto(1, 9, 9, 9)); // no check while offline
    EXPECT_EQ(cachedLogins(), 1);
}

TEST_F(LoginTest, KeysDecideTheRemoteLoginAndTheKeyCheck)
{
    addKeyedTenant();
    const Outcome wrong = login(5000, "geheimfirm", "eva", "pass", 7, 11, 14);
    EXPECT_FALSE(wrong.ok);
    EXPECT_EQ(cachedLogins(), 0);

    const Outcome o = login(5000, "geheimfirm", "eva", "pass", 7, 11, 13);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.user, "Eva Roth");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.lpe, 220);
    // A user deleted on the server is copied but cannot log in.
    EXPECT_EQ(scalarUi("select count(*) from Moravel_User where Mandant_ID = 2").toInt(), 2);
    EXPECT_FALSE(login(5000, "geheimfirm", "alt", "alt", 7, 11, 13).ok);

    tdm->InternalSchreibeTXT("Firma_Name", "Schlüssel GmbH");
    EXPECT_TRUE(tdm->LoginDatenPruefeCrypto(2, 7, 11, 13));
    EXPECT_TRUE(tdm->LoginDatenPruefeCrypto(2, 7 + 65536, 11, 13 - 65536));
    EXPECT_FALSE(tdm->LoginDatenPruefeCrypto(2, 7, 11, 14));
    // A tenant without keys stores its name in clear: only a key sum of 0 passes.
    tdm->InternalSchreibeTXT("Firma_Name", "Demo Handwerk AG");
    EXPECT_TRUE(tdm->LoginDatenPruefeCrypto(1, 5, -5, 0));
    EXPECT_FALSE(tdm->LoginDatenPruefeCrypto(1, 1, 2, 3));
}

TEST_F(LoginTest, ServerRenameOfTheFirmWinsInTheKeyCheck)
{
    ASSERT_TRUE(login(4711, "demomandat", "demo", "test").ok);
    remote->adminSql("update Mandant set Mandant_Firma = ' Neue Firma AG ', Mandant_CryptoCheck = 'Neue Firma AG' "
                     "where Mandant_ID = 1");
    tdm->InternalSchreibeTXT("Firma_Name", "Demo Handwerk AG");
    EXPECT_TRUE(tdm->LoginDatenPruefeCrypto(1, 0, 0, 0));
    EXPECT_EQ(tdm->InternalLeseTXT("Firma_Name", ""), "Neue Firma AG");
    EXPECT_EQ(scalarUi("select FirmaName from MandantenLogIn"), "Neue Firma AG");
    EXPECT_EQ(tdm->AngemeldeterFirmaName, "Neue Firma AG");
}

TEST_F(LoginTest, InactiveTenantAndBadInputChangeNoStoredLogin)
{
    remote->adminSql("update Mandant set Mandant_inaktiv = 1");
    tdm->InternalSchreibeINT("Mandant_ID", 1);
    EXPECT_FALSE(login(4711, "demomandat", "demo", "test").ok);
    EXPECT_EQ(tdm->InternalLeseINT("Mandant_ID", -1), 0);
    EXPECT_EQ(tdm->FMandantID, 0);
    EXPECT_EQ(cachedLogins(), 0);
    EXPECT_EQ(tdm->GetMandantIDvonUserdaten(), 0);
}

TEST_F(LoginTest, TheCachedLoginsTenantLookUpFindsInactiveTenantsToo)
{
    remote->adminSql("update Mandant set Mandant_inaktiv = 1");
    auto lookup = Tdm::NeueRemoteMandantLookup();
    ASSERT_TRUE(lookup->connect());
    EXPECT_EQ(lookup->mandantIdForPin(4711), 1);
    EXPECT_EQ(lookup->mandantIdForPin(4712), 0);
    lookup->disconnect();
}

TEST_F(LoginTest, PrimaryPathDownUsesTheFallback)
{
    remote->admin("paths", {{"enabled", {RemoteConnection::FallbackPath}}});
    ASSERT_TRUE(login(4711, "demomandat", "demo", "test").ok);
    EXPECT_EQ(tdm->RemoteDatabase1.path(), RemoteConnection::FallbackPath);
}

TEST_F(LoginTest, UntrustedCertificateOrUnreachableServerFailTheFirstLogin)
{
    IniFile ini = *InstallSettings::snapshot();
    ini.setValue("TLS", "CAFile", TestTls::untrusted().caFile);
    InstallSettings::setForTesting(ini);
    EXPECT_FALSE(login(4711, "demomandat", "demo", "test").ok);
    EXPECT_EQ(tdm->RemoteDatabase1.lastError()->kind(), RemoteError::Kind::Tls);
    ASSERT_TRUE(tdm->LoginServerNichtErreicht());
    EXPECT_EQ(tdm->LoginServerNichtErreicht()->kind(), RemoteError::Kind::Tls);
    EXPECT_EQ(cachedLogins(), 0);
    remote.reset();
    remote = nullptr;
    EXPECT_FALSE(login(4711, "demomandat", "demo", "test").ok);
    ASSERT_TRUE(tdm->LoginServerNichtErreicht());
    EXPECT_EQ(tdm->LoginServerNichtErreicht()->kind(), RemoteError::Kind::Connection);
    EXPECT_EQ(cachedLogins(), 0);
    // Refused data are not a server out of reach.
    remote = std::make_unique<RemoteServiceFixture>();
    EXPECT_FALSE(login(4711, "demomandat", "demo", "falsch").ok);
    EXPECT_FALSE(tdm->LoginServerNichtErreicht());
}

TEST_F(LoginTest, StoredLoginsCarryBookmarksAndShareTheTenantKeys)
{
    tdm->LoginDatenSpeichern(4711, "demomandat", "demo", "test", "Demo", "Daniel", 1);
    execUi("update MandantenLogIn set SyncTimeStamp = '2026-01-02 03:04:05.006', LastSyncDate = '2026-01-01 00:00:00.000'");
    tdm->LoginDatenSpeichern(4711, "demomandat", "anna", "anna", "Demo", "Anna", 1);
    EXPECT_EQ(scalarUi("select SyncTimeStamp from MandantenLogIn where UserKurz = 'anna'"), "2026-01-02 03:04:05.006");
    tdm->LoginDatenSetCrypto(4711, "12", "x", "-3");
    EXPECT_EQ(tdm->LoginDatenGibCrypto(4711, "anna", "Crypto1"), 12);
    EXPECT_EQ(tdm->LoginDatenGibCrypto(4711, "demo", "Crypto2"), 0);
    EXPECT_EQ(tdm->LoginDatenGibCrypto(4711, "demo", "Crypto3"), -3);
    EXPECT_EQ(tdm->LoginDatenGibCrypto(4711, "demo", "FirmaPW"), 0);
    tdm->LoginDatenLoeschen(4711, "anna");
    EXPECT_EQ(cachedLogins(), 1);
    EXPECT_EQ(tdm->LoginDatenGibUserPW(4711, "anna"), "");
}

TEST_F(LoginTest, EverySuccessfulLoginSetsTheLoggedInUsersId)
{
    tdm->AngemeldeterUserID = 0;
    ASSERT_TRUE(login(4711, "demomandat", "anna", "anna").ok); // remote path
    EXPECT_EQ(tdm->AngemeldeterUserID, 2);
    tdm->AngemeldeterUserID = 0;
    ASSERT_TRUE(login(4711, "demomandat", "anna", "anna").ok); // cached path
    EXPECT_EQ(tdm->AngemeldeterUserID, 2);
    ASSERT_TRUE(login(4711, "demomandat", "demo", "test").ok);
    EXPECT_EQ(tdm->AngemeldeterUserID, 1);
    // A failed login leaves nobody logged in.
    EXPECT_FALSE(login(4711, "demomandat", "demo", "falsch").ok);
    EXPECT_EQ(tdm->AngemeldeterUserID, 0);
}

TEST_F(LoginTest, AUserDeletedOnTheServerIsRefusedDespiteTheCachedLogin)
{
    ASSERT_TRUE(login(4711, "demomandat", "demo", "test").ok);
    ASSERT_TRUE(login(4711, "demomandat", "anna", "anna").ok);
    remote->adminSql("update Moravel_User set FlagGeloescht = 1 where USR_Kurz = 'anna'");
    // What the synchronisation leaves on the device: the row marked, or the row gone.
    for (const char* lokal : {"update Moravel_User set FlagGeloescht = 1 where USR_Kurz = 'anna'",
                              "delete from Moravel_User where USR_Kurz = 'anna'"}) {
        SCOPED_TRACE(lokal);
        execUi(lokal);
        EXPECT_FALSE(login(4711, "demomandat", "anna", "anna").ok);
        EXPECT_FALSE(tdm->CheckUserKennwortMitMandantIDundUserKurz(1, "anna", "anna"));
        EXPECT_FALSE(tdm->LoginServerNichtErreicht());
    }
    // The others still log in; a tenant of which the device holds no users has nothing to judge by.
    EXPECT_TRUE(login(4711, "demomandat", "demo", "test").ok);
    execUi("delete from Moravel_User where USR_Kurz = 'anna'");
    remote.reset(); // offline too
    EXPECT_FALSE(login(4711, "demomandat", "anna", "anna").ok);
    EXPECT_TRUE(tdm->CheckUserKennwortMitMandantIDundUserKurz(1, "demo", "test"));
    EXPECT_TRUE(tdm->CheckUserKennwortMitMandantIDundUserKurz(9, "wer", "auch"));
}

// While the server answers it decides a cached login too: a user it removed is refused at once,
// before a synchronisation has marked the device's row. Offline, or with a server that fails, the
// device's users decide.
TEST_F(LoginTest, AUserRemovedOnTheServerIsRefusedAtOnceWhileTheServerAnswers)
{
    ASSERT_TRUE(login(4711, "demomandat", "anna", "anna").ok);
    ASSERT_TRUE(login(4711, "demomandat", "demo", "test").ok);
    const char* const removals[] = {"update Moravel_User set FlagGeloescht = 1 where USR_Kurz = 'anna'",
                                    "delete from Moravel_User where USR_Kurz = 'anna'"};
    for (const char* removal : removals) {
        SCOPED_TRACE(removal);
        remote->adminSql("update Moravel_User set FlagGeloescht = 0 where USR_Kurz = 'anna'");
        ASSERT_TRUE(login(4711, "demomandat", "anna", "anna").ok);
        remote->adminSql(removal);
        tdm->AngemeldeterUserID = 5;
        const Outcome o = login(4711, "demomandat", "anna", "anna");
        EXPECT_FALSE(o.ok);
        EXPECT_FALSE(tdm->LoginServerNichtErreicht()); // refused, not a server failure
        EXPECT_EQ(tdm->AngemeldeterUserID, 0);
        EXPECT_TRUE(login(4711, "demomandat", "demo", "test").ok); // the others still log in
    }
    // The device's row is unmarked: a failing server and no server leave the decision to it.
    remote->admin("fault", {{"match", "from moravel_user where mandant_id"}, {"status", 500}, {"message", "kaputt"}});
    EXPECT_TRUE(login(4711, "demomandat", "anna", "anna").ok);
    remote.reset();
    EXPECT_TRUE(login(4711, "demomandat", "anna", "anna").ok);
    EXPECT_EQ(tdm->AngemeldeterUserID, 2);
}

TEST_F(LoginTest, AServerFailureAtLoginIsNamedAsTheServersNotAsWrongData)
{
    for (const char* match : {"from mandant where mandant_pin", "from moravel_user where mandant_id"}) {
        SCOPED_TRACE(match);
        remote->admin("fault", {{"match", match}, {"status", 500}, {"message", "Datenbank nicht verfügbar"}});
        EXPECT_FALSE(login(4711, "demomandat", "demo", "test").ok);
        ASSERT_TRUE(tdm->LoginServerNichtErreicht());
        EXPECT_EQ(tdm->LoginServerNichtErreicht()->kind(), RemoteError::Kind::Server);
        EXPECT_EQ(tdm->LoginServerNichtErreicht()->message(), "Datenbank nicht verfügbar");
        EXPECT_EQ(cachedLogins(), 0);
    }
}

// A key check the server fails cannot confirm the keys, and says it was the server: the window
// names it so instead of blaming the user's data. A check that the server answers leaves no
// failure behind.
TEST_F(LoginTest, AKeyCheckTheServerFailsIsNamedAsTheServers)
{
    ASSERT_TRUE(login(4711, "demomandat", "demo", "test").ok);
    tdm->InternalSchreibeTXT("Firma_Name", "Demo Handwerk AG");
    remote->admin("fault", {{"match", "mandant_cryptocheck from mandant"}, {"status", 500}, {"message", "Datenbank nicht verfügbar"}});
    EXPECT_FALSE(tdm->LoginDatenPruefeCrypto(1, 0, 0, 0));
    ASSERT_TRUE(tdm->LoginServerNichtErreicht());
    EXPECT_EQ(tdm->LoginServerNichtErreicht()->kind(), RemoteError::Kind::Server);
    EXPECT_EQ(tdm->LoginServerNichtErreicht()->message(), "Datenbank nicht verfügbar");
    EXPECT_TRUE(tdm->LoginDatenPruefeCrypto(1, 0, 0, 0));
    EXPECT_FALSE(tdm->LoginServerNichtErreicht());
    EXPECT_FALSE(tdm->LoginDatenPruefeCrypto(1, 1, 2, 3)); // wrong keys: refused, not the server's
    EXPECT_FALSE(tdm->LoginServerNichtErreicht());
}

// What the device knows of a removal: a marked row, or a missing one while other users of the
// tenant are there, or while the device held the user's row before (the synchronisation that
// removed it may have removed the tenant's last user).
TEST_F(LoginTest, AUserCountsAsRemovedWhenTheDeviceLostTheRowItHeld)
{
    ASSERT_TRUE(login(4711, "demomandat", "anna", "anna").ok);
    EXPECT_TRUE(tdm->UserAufGeraet(1, "anna"));
    EXPECT_FALSE(tdm->UserEntfernt(1, "anna"));
    EXPECT_FALSE(tdm->UserEntfernt(1, "anna", true));
    execUi("update Moravel_User set FlagGeloescht = 1 where USR_Kurz = 'anna'");
    EXPECT_FALSE(tdm->UserAufGeraet(1, "anna"));
    EXPECT_TRUE(tdm->UserEntfernt(1, "anna"));
    execUi("delete from Moravel_User");
    EXPECT_FALSE(tdm->UserEntfernt(1, "anna"));   // nothing to judge by
    EXPECT_TRUE(tdm->UserEntfernt(1, "anna", true)); // but the device held the row
}

// A full resynchronisation marks every user row of the tenant for its own clean-up before the
// users come down again: until a download of it has completed, a mark is the device's, not the
// server's word, and removes nobody; the stored login goes on working, by the marked row's
// password. Once a download has completed, what is still marked did not come and counts.
TEST_F(LoginTest, AFullResynchronisationsOwnMarksRemoveNobodyUntilADownloadCompleted)
{
    ASSERT_TRUE(login(4711, "demomandat", "anna", "anna").ok);
    // The preparation of the resynchronisation, as the thread leaves it.
    execUi("update MandantenLogIn set LastSyncDate = '2000-01-01 00:00:00.000' where MandantID = 1");
    execUi("update Moravel_User set FlagGeloescht = 1 where Mandant_ID = 1");
    EXPECT_FALSE(tdm->UserEntfernt(1, "anna"));
    EXPECT_FALSE(tdm->UserEntfernt(1, "anna", true));
    EXPECT_TRUE(tdm->UserAufGeraet(1, "anna"));
    EXPECT_TRUE(tdm->CheckUserKennwortMitMandantIDundUserKurz(1, "anna", "anna"));
    EXPECT_FALSE(tdm->CheckUserKennwortMitMandantIDundUserKurz(1, "anna", "falsch"));
    remote.reset(); // offline the device decides
    EXPECT_TRUE(login(4711, "demomandat", "anna", "anna").ok);
    EXPECT_EQ(tdm->AngemeldeterUserID, 2);

    execUi("update MandantenLogIn set LastSyncDate = '" + Clock::now().toDbText() + "' where MandantID = 1");
    EXPECT_TRUE(tdm->UserEntfernt(1, "anna"));
    EXPECT_FALSE(tdm->UserAufGeraet(1, "anna"));
    EXPECT_FALSE(tdm->CheckUserKennwortMitMandantIDundUserKurz(1, "anna", "anna"));
    EXPECT_FALSE(login(4711, "demomandat", "anna", "anna").ok);
}

namespace {
class PasswordsAtRestTest : public LocalStoreFixture {};

bool holds(const QByteArray& bytes, const QString& text)
{
    const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return bytes.contains(text.toUtf8()) || bytes.contains(utf16);
}
}

TEST_F(PasswordsAtRestTest, PasswordsAnEarlierVersionStoredInClearAreProtectedAtTheNextStart)
{
    openModules();
    const QString protectedBefore = *PasswordProtection::forCurrentUser().protect("schon-geschuetzt");
    execUi("insert into A_PERSONAL (Mandant_ID, LPE_ID, LPE_Kennwort) values (7, 11, 'lpe-klartext-11'), (7, 12, ''), "
           "(7, 13, '" + protectedBefore + "'), (8, 11, 'lpe-klartext-8')");
    execUi("insert into Moravel_User (Mandant_ID, USR_UserID, USR_Kurz, USR_UserPW, USR_UserBO) values (7, 1, 'ab', 'usr-klartext-1', 11)");
    closeModules();
    {
        QFile f(dbPath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        ASSERT_TRUE(holds(f.readAll(), "lpe-klartext-11")); // the test sees clear text where it is
    }

    openModules();
    struct Case {
        const char* sql;
        QString clear;
    };
    const Case cases[] = {
        {"select LPE_Kennwort from A_PERSONAL where Mandant_ID = 7 and LPE_ID = 11", "lpe-klartext-11"},
        {"select LPE_Kennwort from A_PERSONAL where Mandant_ID = 8 and LPE_ID = 11", "lpe-klartext-8"},
        {"select USR_UserPW from Moravel_User where USR_UserID = 1", "usr-klartext-1"},
    };
    for (const Case& c : cases) {
        const QString stored = scalarUi(c.sql);
        EXPECT_TRUE(PasswordProtection::isProtected(stored)) << c.sql;
        EXPECT_EQ(PasswordProtection::forCurrentUser().unprotect(stored).value_or(QString()), c.clear) << c.sql;
    }
    EXPECT_EQ(scalarUi("select LPE_Kennwort from A_PERSONAL where LPE_ID = 12"), "");
    EXPECT_EQ(scalarUi("select LPE_Kennwort from A_PERSONAL where LPE_ID = 13"), protectedBefore);
    // The cached login of the user still works with the protected copy.
    EXPECT_TRUE(tdm->CheckUserKennwortMitMandantIDundUserKurz(7, "ab", "usr-klartext-1"));
    closeModules();

    QFile f(dbPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    for (const Case& c : cases)
        EXPECT_FALSE(holds(bytes, c.clear)) << c.sql;
}

// A login that fails changes nothing on the device: not with keys that decipher the server's
// names into something else, nor when a read of the server fails on the way. The users and groups
// stay as the last successful login left them, and the stored login of the user who made it
// still works.
TEST_F(LoginTest, ALoginThatFailsLeavesTheUsersGroupsAndSettingsAsTheyWere)
{
    addKeyedTenant();
    const TVerschluesseln c(7, 11, 13, false);
    remote->adminSql("insert into Moravel_User (Mandant_ID, USR_UserID, USR_UserName, USR_Kurz, USR_UserPW, USR_BER_ID, "
                     "USR_UserBO, FlagGeloescht) values (2, 22, '" + c.Verschluesseln("Max Frei").toStdString() + "', '" +
                     c.Verschluesseln("max").toStdString() + "', '" + c.Verschluesseln("max").toStdString() + "', 5, 222, 0)");
    ASSERT_TRUE(login(5000, "geheimfirm", "eva", "pass", 7, 11, 13).ok);
    const auto geraet = [&] {
        QStringList rows;
        for (const char* sql : {"select group_concat(Mandant_ID || '|' || USR_UserID || '|' || USR_UserName || '|' || USR_Kurz || '|' "
                                "|| USR_UserPW || '|' || USR_BER_ID || '|' || USR_UserBO, ';') from Moravel_User",
                                "select group_concat(Mandant_ID || '|' || BER_ID || '|' || BER_Bezeichnung || '|' || BER_Planung, ';') "
                                "from Moravel_Gruppen",
                                "select group_concat(FirmaPin || '|' || UserKurz || '|' || MandantID, ';') from MandantenLogIn",
                                "select group_concat(KEYVALUE || '=' || coalesce(INTVALUE, '') || '/' || coalesce(TXTVALUE, ''), ';') "
                                "from INTERNAL"})
            rows << scalarUi(sql);
        return rows.join('\n').toStdString();
    };
    const std::string vorher = geraet();
    ASSERT_NE(vorher.find("|eva|"), std::string::npos);

    struct Case {
        const char* was;
        int c1, c2, c3;
        const char* fault;   // a statement of the login the server fails, or none
    };
    const Case cases[] = {
        {"wrong keys that decipher into other texts", 7, 11, 14, nullptr},
        {"wrong keys of another length", 1, 2, 3, nullptr},
        {"the server fails the groups", 7, 11, 13, "from moravel_gruppen where mandant_id"},
        {"the server fails the users", 7, 11, 13, "usr_userbo, flaggeloescht from moravel_user"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.was);
        if (k.fault)
            remote->admin("fault", {{"match", k.fault}, {"status", 500}, {"message", "Datenbank nicht verfügbar"}});
        EXPECT_FALSE(login(5000, "geheimfirm", "max", "max", k.c1, k.c2, k.c3).ok);
        EXPECT_EQ(geraet(), vorher);
        EXPECT_FALSE(tdm->UserEntfernt(2, "eva"));
        EXPECT_TRUE(tdm->CheckUserKennwortMitMandantIDundUserKurz(2, "eva", "pass"));
        remote->admin("faults/clear");
    }
    // The first user's stored login works, with the server and without it.
    const Outcome eva = login(5000, "geheimfirm", "eva", "pass", 7, 11, 13);
    EXPECT_TRUE(eva.ok);
    EXPECT_EQ(eva.lpe, 220);
    // A stored login with keys that are not the tenant's is refused while the server can say so,
    // also with keys that encipher the short name and password as the server holds them.
    ASSERT_TRUE(login(5000, "geheimfirm", "max", "max", 7, 11, 13).ok);
    const std::string mitMax = geraet();
    EXPECT_FALSE(login(5000, "geheimfirm", "max", "max", 7, 11, 14).ok);
    EXPECT_EQ(geraet(), mitMax);
    remote.reset();
    EXPECT_FALSE(login(5000, "geheimfirm", "kim", "kim", 7, 11, 13).ok);
    EXPECT_EQ(geraet(), mitMax);
    EXPECT_TRUE(login(5000, "geheimfirm", "eva", "pass", 7, 11, 13).ok);
}

// A stored login's read or write that fails goes on with its default, and writes down what it
// went on with and why (SQLite's text included), never a password.
TEST_F(LoginTest, AStoredLoginsReadOrWriteThatFailsIsWrittenDownWithoutItsSecrets)
{
    ASSERT_TRUE(login(4711, "demomandat", "demo", "test").ok);
    execUi("alter table MandantenLogIn rename to MandantenLogIn_weg");
    execUi("alter table Moravel_User rename to Moravel_User_weg");
    const struct {
        const char* name;
        std::function<void()> aufruf;
        const char* zeile;
    } faelle[] = {
        {"person of the user", [&] { EXPECT_EQ(tdm->GibLPE_IDvonUser(1, "demo", "test"), 0); }, "Person des Benutzers nicht gelesen"},
        {"tenant of a stored login", [&] { EXPECT_EQ(tdm->GetMandantIDvonPinUndKennwort(4711, "demomandat"), 0); },
         "Mandant der gespeicherten Anmeldung nicht gelesen"},
        {"a stored login's password", [&] { EXPECT_EQ(tdm->LoginDatenGibFirmaPW(4711, "demo"), ""); },
         "Angabe der gespeicherten Anmeldung nicht gelesen"},
        {"the keys of a stored login", [&] { tdm->LoginDatenSetCrypto(4711, "7", "11", "13"); },
         "Schlüssel der gespeicherten Anmeldung nicht geschrieben"},
        {"a stored login's delete", [&] { tdm->LoginDatenLoeschen(4711, "demo"); }, "gespeicherte Anmeldung nicht gelöscht"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        WarningLog log;
        f.aufruf();
        ASSERT_EQ(log.lines().size(), 1) << log.lines().join("\n").toStdString();
        const QString& zeile = log.lines().front();
        EXPECT_TRUE(zeile.startsWith("Anmeldung: ")) << zeile.toStdString();
        EXPECT_TRUE(zeile.contains(f.zeile)) << zeile.toStdString();
        EXPECT_TRUE(zeile.contains("no such table")) << zeile.toStdString();
        EXPECT_FALSE(zeile.contains("demomandat")) << zeile.toStdString();
    }
}
