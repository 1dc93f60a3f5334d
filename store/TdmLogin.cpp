// Login, tenant and keys: cached logins first, then the tenant's remote database.

#include "Tdm.h"

#include "DbTransaction.h"
#include "FailureText.h"
#include "FailureNote.h"
#include "LoginStatements.h"
#include "PasswordProtection.h"
#include "Savepoint.h"
#include "TVerschluesseln.h"
#include "platform/remote/RemoteDataset.h"

#include <QElapsedTimer>
#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Blanks and control characters at both ends go, as the server's names may carry either.
QString trimmedName(const QString& s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

// The clear text of a stored password; nullopt when it cannot be opened (then nothing matches).
std::optional<QString> openPassword(const QString& stored)
{
    return PasswordProtection::forCurrentUser().unprotect(stored);
}

bool storedPasswordIs(const QString& stored, const QString& entered)
{
    const auto clear = openPassword(stored);
    return clear && *clear == entered;
}

class RemoteDbMandantLookup : public RemoteMandantLookup {
public:
    bool connect() override { return m_connection.connectFromSettings(); }
    int mandantIdForPin(std::int64_t firmaPin) override
    {
        RemoteDataset ds(m_connection);
        ds.setSql(QString::fromLatin1(LoginStatements::MandantVonPin));
        ds.setInt64(QStringLiteral("Mandant_PIN"), firmaPin);
        ds.open();
        return ds.eof() ? 0 : ds.field(QStringLiteral("Mandant_ID")).asInteger();
    }
    void disconnect() override { m_connection.disconnect(); }

private:
    RemoteConnection m_connection;
};

}

namespace {

// The active tenant with this PIN and password on the server; 0 when there is none.
int remoteMandantID(RemoteDataset& ds, int pin, const QString& kennwort)
{
    ds.setSql(QString::fromLatin1(LoginStatements::MandantVonPinUndKennwort));
    ds.clearParams();
    ds.setInt(QStringLiteral("Mandant_PIN"), pin);
    ds.setText(QStringLiteral("Mandant_Kennwort"), kennwort);
    ds.open();
    return ds.eof() ? 0 : ds.field(QStringLiteral("Mandant_ID")).asInteger();
}

// Whether the server holds the user of the tenant, not deleted, with this password. The server
// holds names and passwords enciphered: wrong keys make the match fail. The user's name and
// person id when found.
bool remoteUserGilt(RemoteDataset& ds, const TVerschluesseln& cipher, int mandant, const QString& kurz,
                    const QString& kennwort, QString& userName, int& lpeId)
{
    ds.setSql(QString::fromLatin1(LoginStatements::UserPruefen));
    ds.clearParams();
    ds.setInt(QStringLiteral("Mandant_ID"), mandant);
    ds.setText(QStringLiteral("USR_Kurz"), cipher.Verschluesseln(kurz));
    ds.setText(QStringLiteral("USR_UserPW"), cipher.Verschluesseln(kennwort));
    ds.open();
    if (ds.eof())
        return false;
    userName = cipher.Entschluesseln(ds.field(QStringLiteral("USR_UserName")).asString());
    lpeId = ds.field(QStringLiteral("USR_UserBO")).asInteger();
    return true;
}

// Runs one of the login's statements on the tenant's rows.
void oeffneFuerMandant(RemoteDataset& ds, const char* sql, int mandant)
{
    ds.setSql(QString::fromLatin1(sql));
    ds.clearParams();
    ds.setInt(QStringLiteral("Mandant_ID"), mandant);
    ds.open();
}

// Whether the key set is the tenant's: its check value is the firm's name, enciphered with the
// keys (or in clear for a tenant without keys, whose key sum is 0).
bool schluesselPassen(const QString& firma, const QString& check, int Crypto1, int Crypto2, int Crypto3)
{
    const qint64 sum = static_cast<qint64>(static_cast<qint32>(static_cast<quint32>(Crypto1) + static_cast<quint32>(Crypto2)
                                                                + static_cast<quint32>(Crypto3)));
    if (check == firma)
        return sum == 0;
    return TVerschluesseln(Crypto1, Crypto2, Crypto3, false).Entschluesseln(check) == firma;
}

// The server's firm name and check value of the tenant, trimmed; nullopt when the tenant has no row.
std::optional<std::pair<QString, QString>> remoteCryptoCheck(RemoteDataset& ds, int mandant)
{
    oeffneFuerMandant(ds, LoginStatements::CryptoCheck, mandant);
    if (ds.eof())
        return std::nullopt;
    return std::pair{trimmedName(ds.field(QStringLiteral("Mandant_Firma")).asString()),
                     trimmedName(ds.field(QStringLiteral("Mandant_CryptoCheck")).asString())};
}

bool remoteSchluesselPassen(RemoteDataset& ds, int mandant, int Crypto1, int Crypto2, int Crypto3)
{
    const auto c = remoteCryptoCheck(ds, mandant);
    return c && schluesselPassen(c->first, c->second, Crypto1, Crypto2, Crypto3);
}

struct MandantZeile {
    QString firma;
    int status = 0;
    int planungAktiv = 0;
    int serverVersion = 0;
};

std::optional<MandantZeile> leseMandant(RemoteDataset& ds, int mandant)
{
    oeffneFuerMandant(ds, LoginStatements::MandantDaten, mandant);
    if (ds.eof())
        return std::nullopt;
    return MandantZeile{ds.field(QStringLiteral("Mandant_Firma")).asString(), ds.field(QStringLiteral("Mandant_Status")).asInteger(),
                        ds.field(QStringLiteral("Mandant_PlanungAktiv")).asInteger(),
                        ds.field(QStringLiteral("Mandant_ServerVersion")).asInteger()};
}

// The rights of a group that are copied as they are: texts, then whole numbers.
const char* const GruppenTexte[] = {"BER_Praesenzzeit", "BER_Typ", "BER_Art"};
const char* const GruppenZahlen[] = {"BER_KS", "BER_Fakt", "BER_ZPZ_startstop", "BER_ZER_startstop", "BER_DatumMutieren",
                                     "BER_Status4Mutieren", "BER_TageVeraenderbar", "BER_InZukunftErlauben", "BER_ZPZ_automatik",
                                     "BER_Runden", "BER_Planung", "BER_Teamerfassung", "BER_ZERnurAnsicht", "BER_Mitternacht",
                                     "BER_TeamPraesenzzeit", "BER_MitternachtStunden", "BER_TeamLight"};

struct GruppenZeile {
    int mandant = 0;
    int berId = 0;
    QString bezeichnung;
    TDateTime buchungssperre;
    bool geloescht = false;
    std::vector<QString> texte;
    std::vector<int> zahlen;
};

std::vector<GruppenZeile> leseGruppen(RemoteDataset& ds, const TVerschluesseln& cipher, int mandant)
{
    std::vector<GruppenZeile> zeilen;
    oeffneFuerMandant(ds, LoginStatements::Gruppen, mandant);
    for (; !ds.eof(); ds.next()) {
        GruppenZeile z;
        z.mandant = ds.field(QStringLiteral("Mandant_ID")).asInteger();
        z.berId = ds.field(QStringLiteral("BER_ID")).asInteger();
        z.bezeichnung = cipher.Entschluesseln(ds.field(QStringLiteral("BER_Bezeichnung")).asString());
        z.buchungssperre = ds.field(QStringLiteral("BER_Buchungssperre")).asDateTime();
        z.geloescht = ds.field(QStringLiteral("FlagGeloescht")).asBoolean();
        for (const char* c : GruppenTexte)
            z.texte.push_back(ds.field(QLatin1String(c)).asString());
        for (const char* c : GruppenZahlen)
            z.zahlen.push_back(ds.field(QLatin1String(c)).asInteger());
        zeilen.push_back(std::move(z));
    }
    return zeilen;
}

struct UserZeile {
    int mandant = 0;
    int userId = 0;
    QString name;
    QString kurz;
    QString kennwort;   // in clear, until it is stored protected
    int berId = 0;
    int lpe = 0;
    bool geloescht = false;
};

std::vector<UserZeile> leseUser(RemoteDataset& ds, const TVerschluesseln& cipher, int mandant)
{
    std::vector<UserZeile> zeilen;
    oeffneFuerMandant(ds, LoginStatements::User, mandant);
    for (; !ds.eof(); ds.next())
        zeilen.push_back({ds.field(QStringLiteral("Mandant_ID")).asInteger(), ds.field(QStringLiteral("USR_UserID")).asInteger(),
                          cipher.Entschluesseln(ds.field(QStringLiteral("USR_UserName")).asString()),
                          cipher.Entschluesseln(ds.field(QStringLiteral("USR_Kurz")).asString()),
                          cipher.Entschluesseln(ds.field(QStringLiteral("USR_UserPW")).asString()),
                          ds.field(QStringLiteral("USR_BER_ID")).asInteger(), ds.field(QStringLiteral("USR_UserBO")).asInteger(),
                          ds.field(QStringLiteral("FlagGeloescht")).asBoolean()});
    return zeilen;
}

// The tenant's settings, groups and users of a successful login, as one change: false, with the
// reason noted and nothing written, when it cannot be kept. A row that cannot be stored is
// skipped, as is a user whose password cannot be protected (never stored in clear).
bool kopiereLogin(Tdm& d, const std::optional<MandantZeile>& mandant, const std::vector<GruppenZeile>& gruppen,
                  const std::vector<UserZeile>& user)
{
    try {
        Savepoint sp(d, "login_kopie");
        if (mandant)
            d.InternalSchreibeINT(QStringLiteral("ServerVersion"), mandant->serverVersion);
        // The next synchronisation starts from scratch.
        d.InternalSchreibeINT(QStringLiteral("SYNCVERSION"), 0);
        d.InternalSchreibeINT(QStringLiteral("PlanungAktiv"), mandant ? mandant->planungAktiv : 0);
        d.InternalSchreibeINT(QStringLiteral("SyncVersionPlanung"), 0);

        QString spalten = QStringLiteral("Mandant_ID, BER_ID, BER_Bezeichnung, BER_Buchungssperre, FlagGeloescht");
        QString werte = QStringLiteral(":Mandant_ID, :BER_ID, :BER_Bezeichnung, :BER_Buchungssperre, :FlagGeloescht");
        const auto dazu = [&](const char* c) {
            spalten += QStringLiteral(", ") + QLatin1String(c);
            werte += QStringLiteral(", :") + QLatin1String(c);
        };
        for (const char* c : GruppenTexte)
            dazu(c);
        for (const char* c : GruppenZahlen)
            dazu(c);
        const QString insertGroup = QStringLiteral("insert or replace into Moravel_Gruppen (") + spalten + QStringLiteral(") values (")
            + werte + QLatin1Char(')');
        for (const GruppenZeile& g : gruppen) {
            try {
                auto q = d.GetQueryInstance();
                q->setSql(insertGroup);
                q->paramByName(QStringLiteral("Mandant_ID")).setAsInteger(g.mandant);
                q->paramByName(QStringLiteral("BER_ID")).setAsInteger(g.berId);
                q->paramByName(QStringLiteral("BER_Bezeichnung")).setAsString(g.bezeichnung);
                q->paramByName(QStringLiteral("BER_Buchungssperre")).setAsDateTime(g.buchungssperre);
                q->paramByName(QStringLiteral("FlagGeloescht")).setAsBoolean(g.geloescht);
                for (size_t i = 0; i < std::size(GruppenTexte); ++i)
                    q->paramByName(QLatin1String(GruppenTexte[i])).setAsString(g.texte[i]);
                for (size_t i = 0; i < std::size(GruppenZahlen); ++i)
                    q->paramByName(QLatin1String(GruppenZahlen[i])).setAsInteger(g.zahlen[i]);
                q->execSql();
            } catch (const std::exception&) {
                // A row that cannot be stored is skipped.
                FailureText::logCaught(QStringLiteral("Anmeldung: eine Berechtigungsgruppe nicht gespeichert, sie wird übergangen"));
            }
        }

        const PasswordProtection protection = PasswordProtection::forCurrentUser();
        for (const UserZeile& u : user) {
            try {
                const auto protectedPw = protection.protect(u.kennwort);
                if (!protectedPw)
                    continue; // never store a password in clear
                auto q = d.GetQueryInstance();
                q->setSql(QStringLiteral(
                    "insert or replace into Moravel_User (Mandant_ID, USR_UserID, USR_UserName, USR_Kurz, USR_UserPW, "
                    "USR_BER_ID, USR_UserBO, FlagGeloescht) values (:Mandant_ID, :USR_UserID, :USR_UserName, :USR_Kurz, "
                    ":USR_UserPW, :USR_BER_ID, :USR_UserBO, :FlagGeloescht)"));
                q->paramByName(QStringLiteral("Mandant_ID")).setAsInteger(u.mandant);
                q->paramByName(QStringLiteral("USR_UserID")).setAsInteger(u.userId);
                q->paramByName(QStringLiteral("USR_UserName")).setAsString(u.name);
                q->paramByName(QStringLiteral("USR_Kurz")).setAsString(u.kurz);
                q->paramByName(QStringLiteral("USR_UserPW")).setAsString(*protectedPw);
                q->paramByName(QStringLiteral("USR_BER_ID")).setAsInteger(u.berId);
                q->paramByName(QStringLiteral("USR_UserBO")).setAsInteger(u.lpe);
                q->paramByName(QStringLiteral("FlagGeloescht")).setAsBoolean(u.geloescht);
                q->execSql();
            } catch (const std::exception&) {
                FailureText::logCaught(QStringLiteral("Anmeldung: ein Benutzer nicht gespeichert, er wird übergangen"));
            }
        }
        return sp.release();
    } catch (const std::exception& e) {
        FailureText::logCaught(QStringLiteral("Anmeldung: Benutzer und Gruppen nicht übernommen, auf dem Gerät bleibt alles, wie es war"));
        FailureNote::note(QString::fromUtf8(e.what()));
        return false;
    }
}

}

std::unique_ptr<RemoteMandantLookup> Tdm::NeueRemoteMandantLookup()
{
    return std::make_unique<RemoteDbMandantLookup>();
}

bool Tdm::ConnectRemoteDB()
{
    if (RemoteDatabase1.isConnected())
        return true;
    try {
        // Primary path, then the fallback path, with the same service credentials.
        return RemoteDatabase1.connectFromSettings();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Anmeldung: keine Verbindung zur Datenbank des Servers, es gilt: nicht verbunden"));
        RemoteDatabase1.disconnect();
        return false;
    }
}

QString Tdm::CryptoEntschluessleStandart(const QString& s)
{
    return TVerschluesseln::CreateWithStandart().Entschluesseln(s);
}

bool Tdm::CheckUserdatenMitBerechtigungUndStatus(int MandantPIN, const QString& MandantKennwort, const QString& UserKurz,
                                                 const QString& userKennwort, int Crypto1, int Crypto2, int Crypto3,
                                                 QString& FirmaName, QString& UserName, int& LPEID, int& Status,
                                                 int& MandantID)
{
    FirmaName.clear();
    UserName.clear();
    FLoginServerFehler.reset();
    FLoginGeraetFehler.clear();
    AngemeldeterUserID = 0;
    bool result = false;

    // The cached login: selected by its keys, the passwords compared in clear.
    try {
        auto q = GetQueryInstance();
        q->setSql(QStringLiteral("select FirmaPW, UserPW, FirmaName, UserName, MandantID from MandantenLogIn "
                                 "where FirmaPin = :FirmaPin and UserKurz = :UserKurz"));
        q->paramByName(QStringLiteral("FirmaPin")).setAsInteger(MandantPIN);
        q->paramByName(QStringLiteral("UserKurz")).setAsString(UserKurz);
        q->open();
        for (; !q->eof(); q->next()) {
            if (!storedPasswordIs(q->fieldByName(QStringLiteral("FirmaPW")).asString(), MandantKennwort)
                || !storedPasswordIs(q->fieldByName(QStringLiteral("UserPW")).asString(), userKennwort))
                continue;
            // A user the server deleted keeps no cached way in.
            if (UserEntfernt(q->fieldByName(QStringLiteral("MandantID")).asInteger(), UserKurz))
                continue;
            FMandantID = q->fieldByName(QStringLiteral("MandantID")).asInteger();
            MandantID = FMandantID;
            FirmaName = q->fieldByName(QStringLiteral("FirmaName")).asString();
            UserName = q->fieldByName(QStringLiteral("UserName")).asString();
            Status = FMandantID == 4 ? 2 : 0;
            result = true;
            break;
        }
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Anmeldung: gespeicherte Anmeldungen nicht gelesen, es gilt: keine passt"));
        result = false;
    }
    if (result && ServerLehntLoginAb(MandantPIN, MandantKennwort, UserKurz, userKennwort, Crypto1, Crypto2, Crypto3)) {
        FMandantID = 0;
        MandantID = 0;
        FirmaName.clear();
        UserName.clear();
        return false;
    }
    if (result) {
        try {
            auto q = GetQueryInstance();
            q->setSql(QStringLiteral("select USR_UserBO, USR_UserID, USR_UserPW from Moravel_User "
                                     "where Mandant_ID = :Mandant_ID and USR_Kurz = :USR_Kurz"));
            q->paramByName(QStringLiteral("Mandant_ID")).setAsInteger(FMandantID);
            q->paramByName(QStringLiteral("USR_Kurz")).setAsString(UserKurz);
            q->open();
            for (; !q->eof(); q->next()) {
                if (storedPasswordIs(q->fieldByName(QStringLiteral("USR_UserPW")).asString(), userKennwort)) {
                    LPEID = q->fieldByName(QStringLiteral("USR_UserBO")).asInteger();
                    AngemeldeterUserID = q->fieldByName(QStringLiteral("USR_UserID")).asInteger();
                    break;
                }
            }
        } catch (const std::exception&) {
            FailureText::logCaught(QStringLiteral("Anmeldung: Benutzerkonto der gespeicherten Anmeldung nicht gelesen, es gilt keine Person"));
        }
        return true;
    }

    if (!ConnectRemoteDB()) {
        MerkeLoginServerFehler();
        return false;
    }

    try {
        MandantID = 0;
        FMandantID = 0;
        const TVerschluesseln cipher(Crypto1, Crypto2, Crypto3, false);
        auto ds = GetRemoteDatasetInstance();
        FMandantID = remoteMandantID(*ds, MandantPIN, MandantKennwort);
        if (FMandantID < 1) {
            InternalSchreibeINT(QStringLiteral("Mandant_ID"), FMandantID);
            return false;
        }
        MandantID = FMandantID;
        try {
            const std::optional<MandantZeile> mandant = leseMandant(*ds, FMandantID);
            if (mandant) {
                FirmaName = mandant->firma;
                Status = mandant->status;
            }
            // Keys that encipher the short name and password as the server holds them may still
            // be another tenant's (or decipher the longer names into something else): the copies
            // are made only with the tenant's own keys. Until then nothing on the device changes.
            if (!remoteUserGilt(*ds, cipher, FMandantID, UserKurz, userKennwort, UserName, LPEID)
                || !remoteSchluesselPassen(*ds, FMandantID, Crypto1, Crypto2, Crypto3)) {
                UserName.clear();
                return false;
            }
            // Everything is read before anything is written: a read that fails on the way leaves
            // the device as it was.
            const std::vector<GruppenZeile> gruppen = leseGruppen(*ds, cipher, FMandantID);
            const std::vector<UserZeile> user = leseUser(*ds, cipher, FMandantID);
            if (!kopiereLogin(*this, mandant, gruppen, user)) {
                FLoginGeraetFehler = FailureNote::latest();
                return false;
            }
            GibLPE_IDvonUser(FMandantID, UserKurz, userKennwort);
            // The cached login only after a successful check: a failed one must not work offline.
            LoginDatenSpeichern(MandantPIN, MandantKennwort, UserKurz, userKennwort, FirmaName, UserName, FMandantID);
            return true;
        } catch (const std::exception& e) {
            MerkeLoginServerFehler(&e);
            return false;
        }
    } catch (const std::exception& e) {
        MerkeLoginServerFehler(&e);
        return false;
    }
}

namespace {

// The time a check may wait for the server in all: each request waits at most for what is left
// of it (and no longer than the connection's own time-outs); the connection's time-outs come back
// afterwards.
class Wartefrist {
public:
    Wartefrist(RemoteConnection& c, long ms)
        : m_c(c), m_request(c.requestTimeoutMs()), m_connect(c.connectTimeoutMs()), m_ms(ms)
    {
        m_uhr.start();
    }
    ~Wartefrist() { m_c.setTimeoutsMs(m_request, m_connect); }
    Wartefrist(const Wartefrist&) = delete;
    Wartefrist& operator=(const Wartefrist&) = delete;
    // Before each request: false once the time is up.
    bool naechsteAnfrage()
    {
        const long rest = m_ms - static_cast<long>(m_uhr.elapsed());
        if (rest <= 0)
            return false;
        const auto kuerzer = [rest](long eigene) { return eigene <= 0 ? rest : std::min(eigene, rest); };
        m_c.setTimeoutsMs(kuerzer(m_request), kuerzer(m_connect));
        return true;
    }

private:
    RemoteConnection& m_c;
    const long m_request, m_connect, m_ms;
    QElapsedTimer m_uhr;
};

}

bool Tdm::ServerLehntLoginAb(int MandantPIN, const QString& MandantKennwort, const QString& UserKurz,
                             const QString& userKennwort, int Crypto1, int Crypto2, int Crypto3)
{
    // While the server answers it decides a cached login too, so a user it removed (or whose
    // password it changed) is refused at once, not only after a synchronisation has reached the
    // device. A server out of reach, failing or not answering within a few seconds cannot judge:
    // the device's users decide, and the start with a stored login is not held up by it.
    Wartefrist frist(RemoteDatabase1, ServerPruefungMs);
    if (!frist.naechsteAnfrage() || !ConnectRemoteDB())
        return false;
    try {
        auto ds = GetRemoteDatasetInstance();
        const TVerschluesseln cipher(Crypto1, Crypto2, Crypto3, false);
        if (!frist.naechsteAnfrage())
            return false;
        const int mandant = remoteMandantID(*ds, MandantPIN, MandantKennwort);
        if (mandant < 1)
            return true;
        QString name;
        int lpe = 0;
        if (!frist.naechsteAnfrage())
            return false;
        if (!remoteUserGilt(*ds, cipher, mandant, UserKurz, userKennwort, name, lpe))
            return true;
        // Keys that encipher the short name and password as the server holds them may still not
        // be the tenant's: the device would store them and encipher the tenant's rows with them.
        return frist.naechsteAnfrage() && !remoteSchluesselPassen(*ds, mandant, Crypto1, Crypto2, Crypto3);
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Anmeldung: der Server konnte die gespeicherte Anmeldung nicht prüfen, sie gilt weiter"));
        return false;
    }
}

void Tdm::MerkeLoginServerFehler(const std::exception* fehler)
{
    // Wrong data are refused with an empty answer, never with an error: any error of the remote
    // database is the server's (out of reach, untrusted, or failing), not the user's.
    const auto* remote = dynamic_cast<const RemoteError*>(fehler);
    const std::optional<RemoteError> e = remote ? std::optional<RemoteError>(*remote)
                                       : fehler ? std::nullopt
                                                : RemoteDatabase1.lastError();
    if (e && e->kind() != RemoteError::Kind::Usage)
        FLoginServerFehler = e;
}

namespace {

struct UserZeilen {
    int desMandanten = 0; // the tenant's users on the device, marked ones included
    int gueltige = 0;     // this user's rows that count: not marked deleted, or marked by the device
};

}

void Tdm::AnmeldungVergessen(bool mitMandant)
{
    AngemeldeteLPE = 0;
    AktuelleLPE = 0;
    AngemeldeterUserKurz.clear();
    AngemeldeterUserID = 0;
    AktuelleLPEName.clear();
    FBER_Teamerfassung = FBER_TeamPraesenzzeit = FBER_TeamLight = false;
    if (mitMandant) {
        FMandantID = 0;
        AngemeldeterFirmaName.clear();
    }
}

bool Tdm::VollsyncAusstehend(int MandantID)
{
    // The preparation of a full resynchronisation dates the tenant's last complete download back
    // to the start of time before it marks the rows, and only a download that completes dates it
    // again: until then a mark on a row may be the device's own and is not the server's word.
    try {
        auto q = GetQueryInstance();
        q->setSql(QStringLiteral("select LastSyncDate from MandantenLogIn where MandantID = :MandantID"));
        q->paramByName(QStringLiteral("MandantID")).setAsInteger(MandantID);
        q->open();
        for (; !q->eof(); q->next()) {
            const TDateTime letzter = DTstringToDatetime(q->field(0).asString(), TDateTime());
            if (letzter.value() != 0 && letzter.date().year() <= 2000)
                return true;
        }
        return false;
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Anmeldung: Stand der vollen Synchronisation nicht gelesen, sie gilt als ausstehend"));
        return true; // unreadable: no mark is judged
    }
}

namespace {

// Nothing when the rows cannot be read: then nothing is judged. A row counts as the user's while
// it is not marked deleted, or while the marks may be the device's own (a full resynchronisation
// not yet completed).
std::optional<UserZeilen> userZeilen(Tdm& tdm, int MandantID, const QString& UserKurz)
{
    const bool markenVomGeraet = tdm.VollsyncAusstehend(MandantID);
    try {
        auto q = tdm.GetQueryInstance();
        q->setSql(QStringLiteral("select count(*), "
                                 "sum(case when USR_Kurz = :USR_Kurz and (coalesce(FlagGeloescht, 0) = 0 or :Markiert = 1) "
                                 "then 1 else 0 end) "
                                 "from Moravel_User where Mandant_ID = :Mandant_ID"));
        q->paramByName(QStringLiteral("Mandant_ID")).setAsInteger(MandantID);
        q->paramByName(QStringLiteral("USR_Kurz")).setAsString(UserKurz);
        q->paramByName(QStringLiteral("Markiert")).setAsInteger(markenVomGeraet ? 1 : 0);
        q->open();
        return UserZeilen{q->field(0).asInteger(), q->field(1).asInteger()};
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Anmeldung: Benutzer des Geräts nicht gelesen, es wird nichts beurteilt"));
        return std::nullopt;
    }
}

}

bool Tdm::UserAufGeraet(int MandantID, const QString& UserKurz)
{
    const auto z = userZeilen(*this, MandantID, UserKurz);
    return z && z->gueltige > 0;
}

bool Tdm::UserEntfernt(int MandantID, const QString& UserKurz, bool hatteZeile)
{
    const auto z = userZeilen(*this, MandantID, UserKurz);
    return z && z->gueltige == 0 && (z->desMandanten > 0 || hatteZeile);
}

bool Tdm::CheckUserKennwortMitMandantIDundUserKurz(int MandantID, const QString& UserKurz, const QString& UserPW)
{
    if (UserEntfernt(MandantID, UserKurz))
        return false;
    try {
        // The row that counts for the user (see userZeilen): a device's own mark keeps its password.
        auto q = GetQueryInstance();
        q->setSql(QStringLiteral("select USR_UserPW from Moravel_User where Mandant_ID = :Mandant_ID and USR_Kurz = :USR_Kurz "
                                 "and (coalesce(FlagGeloescht, 0) = 0 or :Markiert = 1) "
                                 "order by coalesce(FlagGeloescht, 0) limit 1"));
        q->paramByName(QStringLiteral("Mandant_ID")).setAsInteger(MandantID);
        q->paramByName(QStringLiteral("USR_Kurz")).setAsString(UserKurz);
        q->paramByName(QStringLiteral("Markiert")).setAsInteger(VollsyncAusstehend(MandantID) ? 1 : 0);
        q->open();
        if (q->eof())
            return true;
        // A password that cannot be read counts as not verified.
        return storedPasswordIs(q->fieldByName(QStringLiteral("USR_UserPW")).asString(), UserPW);
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Anmeldung: Kennwort des Benutzers auf dem Gerät nicht gelesen, es gilt als nicht abweichend"));
        return true;
    }
}

int Tdm::GibLPE_IDvonUser(int MandantID, const QString& UserKurz, const QString& UserPW)
{
    try {
        auto q = GetQueryInstance();
        q->setSql(QStringLiteral("select USR_UserBO, USR_UserID, USR_UserPW from Moravel_User "
                                 "where Mandant_ID = :Mandant_ID and USR_Kurz = :USR_Kurz"));
        q->paramByName(QStringLiteral("Mandant_ID")).setAsInteger(MandantID);
        q->paramByName(QStringLiteral("USR_Kurz")).setAsString(UserKurz);
        q->open();
        for (; !q->eof(); q->next()) {
            if (storedPasswordIs(q->fieldByName(QStringLiteral("USR_UserPW")).asString(), UserPW)) {
                AngemeldeterUserID = q->fieldByName(QStringLiteral("USR_UserID")).asInteger();
                return q->fieldByName(QStringLiteral("USR_UserBO")).asInteger();
            }
        }
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Anmeldung: Person des Benutzers nicht gelesen, es gilt keine (0)"));
    }
    return 0;
}

int Tdm::GetMandantIDvonPinUndKennwort(int Pin, const QString& Kennwort)
{
    try {
        auto q = GetQueryInstance();
        q->setSql(QStringLiteral("select FirmaPW, MandantID from MandantenLogIn where FirmaPin = :FirmaPin"));
        q->paramByName(QStringLiteral("FirmaPin")).setAsInteger(Pin);
        q->open();
        for (; !q->eof(); q->next()) {
            if (storedPasswordIs(q->fieldByName(QStringLiteral("FirmaPW")).asString(), Kennwort))
                return q->fieldByName(QStringLiteral("MandantID")).asInteger();
        }
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Anmeldung: Mandant der gespeicherten Anmeldung nicht gelesen, es gilt keiner (0)"));
    }
    return 0;
}

int Tdm::GetMandantIDvonUserdaten()
{
    bool ok = false;
    const int pin = InternalLeseTXT(QStringLiteral("Firma_PIN"), QString()).trimmed().toInt(&ok);
    const QString kennwort = InternalLeseTXT(QStringLiteral("Firma_Kennwort"), QString());
    if (!ConnectRemoteDB())
        return FMandantID;
    try {
        auto ds = GetRemoteDatasetInstance();
        ds->setSql(QString::fromLatin1(LoginStatements::MandantVonPinUndKennwort));
        ds->setInt(QStringLiteral("Mandant_PIN"), ok ? pin : 0);
        ds->setText(QStringLiteral("Mandant_Kennwort"), kennwort);
        ds->open();
        return ds->eof() ? 0 : ds->field(QStringLiteral("Mandant_ID")).asInteger();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Anmeldung: Mandant beim Server nicht gelesen, es gilt keiner (0)"));
        return 0;
    }
}

void Tdm::LoginDatenSpeichern(int FirmaPin, const QString& FirmaPW, const QString& UserKurz, const QString& UserPW,
                              const QString& FirmaName, const QString& UserName, int MandantID)
{
    try {
        QString syncTimeStamp;
        QString lastSyncDate;
        {
            auto q = GetQueryInstance();
            q->setSql(QStringLiteral("select SyncTimeStamp, LastSyncDate from MandantenLogIn where MandantID = :MandantID limit 1"));
            q->paramByName(QStringLiteral("MandantID")).setAsInteger(MandantID);
            q->open();
            if (!q->eof()) {
                syncTimeStamp = q->fieldByName(QStringLiteral("SyncTimeStamp")).asString();
                lastSyncDate = q->fieldByName(QStringLiteral("LastSyncDate")).asString();
            }
        }
        const PasswordProtection protection = PasswordProtection::forCurrentUser();
        const auto firmaPw = protection.protect(FirmaPW);
        const auto userPw = protection.protect(UserPW);
        if (!firmaPw || !userPw)
            return; // without a key nothing is stored, rather than a password in clear
        auto q = GetQueryInstance();
        q->setSql(QStringLiteral(
            "insert or replace into MandantenLogIn (FirmaPin, FirmaPW, UserKurz, UserPW, FirmaName, UserName, MandantID, "
            "SyncTimeStamp, LastSyncDate) values (:FirmaPin, :FirmaPW, :UserKurz, :UserPW, :FirmaName, :UserName, "
            ":MandantID, :SyncTimeStamp, :LastSyncDate)"));
        q->paramByName(QStringLiteral("FirmaPin")).setAsInteger(FirmaPin);
        q->paramByName(QStringLiteral("FirmaPW")).setAsString(*firmaPw);
        q->paramByName(QStringLiteral("UserKurz")).setAsString(UserKurz);
        q->paramByName(QStringLiteral("UserPW")).setAsString(*userPw);
        q->paramByName(QStringLiteral("FirmaName")).setAsString(FirmaName);
        q->paramByName(QStringLiteral("UserName")).setAsString(UserName);
        q->paramByName(QStringLiteral("MandantID")).setAsInteger(MandantID);
        q->paramByName(QStringLiteral("SyncTimeStamp")).setAsString(syncTimeStamp);
        q->paramByName(QStringLiteral("LastSyncDate")).setAsString(lastSyncDate);
        q->execSql();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Anmeldung: gelungene Anmeldung nicht gespeichert, die nächste geht wieder über den Server"));
    }
}

void Tdm::LoginDatenLoeschen(int FirmaPin, const QString& UserKurz)
{
    try {
        auto q = GetQueryInstance();
        q->setSql(QStringLiteral("delete from MandantenLogIn where FirmaPin = :FirmaPin and UserKurz = :UserKurz"));
        q->paramByName(QStringLiteral("FirmaPin")).setAsInteger(FirmaPin);
        q->paramByName(QStringLiteral("UserKurz")).setAsString(UserKurz);
        q->execSql();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Anmeldung: gespeicherte Anmeldung nicht gelöscht, sie bleibt"));
    }
}

namespace {

// One column of a cached login; the column name comes from the fixed list of the callers.
std::optional<DbValue> loginColumn(Tdm& tdm, int FirmaPin, const QString& UserKurz, const char* column)
{
    try {
        auto q = tdm.GetQueryInstance();
        q->setSql(QStringLiteral("select %1 from MandantenLogIn where FirmaPin = :FirmaPin and UserKurz = :UserKurz")
                      .arg(QLatin1String(column)));
        q->paramByName(QStringLiteral("FirmaPin")).setAsInteger(FirmaPin);
        q->paramByName(QStringLiteral("UserKurz")).setAsString(UserKurz);
        q->open();
        if (!q->eof())
            return q->field(0).value();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Anmeldung: Angabe der gespeicherten Anmeldung nicht gelesen, sie gilt als leer"));
    }
    return std::nullopt;
}

}

QString Tdm::LoginDatenGibFirmaPW(int FirmaPin, const QString& UserKurz)
{
    const auto v = loginColumn(*this, FirmaPin, UserKurz, "FirmaPW");
    return v ? openPassword(v->asString()).value_or(QString()) : QString();
}

QString Tdm::LoginDatenGibUserPW(int FirmaPin, const QString& UserKurz)
{
    const auto v = loginColumn(*this, FirmaPin, UserKurz, "UserPW");
    return v ? openPassword(v->asString()).value_or(QString()) : QString();
}

int Tdm::LoginDatenGibMandantID(int FirmaPin, const QString& UserKurz)
{
    const auto v = loginColumn(*this, FirmaPin, UserKurz, "MandantID");
    return v ? v->asInteger() : 0;
}

int Tdm::LoginDatenGibCrypto(int FirmaPin, const QString& UserKurz, const QString& Feldname)
{
    for (const char* column : {"Crypto1", "Crypto2", "Crypto3"}) {
        if (Feldname == QLatin1String(column)) {
            const auto v = loginColumn(*this, FirmaPin, UserKurz, column);
            return v ? v->asInteger() : 0;
        }
    }
    return 0;
}

void Tdm::LoginDatenSetCrypto(int FirmaPin, const QString& Crypto1, const QString& Crypto2, const QString& Crypto3)
{
    auto number = [](const QString& s) {
        bool ok = false;
        const int v = s.trimmed().toInt(&ok);
        return ok ? v : 0;
    };
    try {
        auto q = GetQueryInstance();
        q->setSql(QStringLiteral("update MandantenLogIn set Crypto1 = :Crypto1, Crypto2 = :Crypto2, Crypto3 = :Crypto3 "
                                 "where FirmaPin = :FirmaPin"));
        q->paramByName(QStringLiteral("Crypto1")).setAsInteger(number(Crypto1));
        q->paramByName(QStringLiteral("Crypto2")).setAsInteger(number(Crypto2));
        q->paramByName(QStringLiteral("Crypto3")).setAsInteger(number(Crypto3));
        q->paramByName(QStringLiteral("FirmaPin")).setAsInteger(FirmaPin);
        q->execSql();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Anmeldung: Schlüssel der gespeicherten Anmeldung nicht geschrieben, es bleiben die bisherigen"));
    }
}

bool Tdm::LoginDatenPruefeCrypto(int MandantID, int Crypto1, int Crypto2, int Crypto3)
{
    FLoginServerFehler.reset();
    QString name = trimmedName(InternalLeseTXT(QStringLiteral("Firma_Name"), QString()));
    if (!ConnectRemoteDB())
        return true; // no check while offline
    try {
        QString check;
        auto ds = GetRemoteDatasetInstance();
        ds->setSql(QString::fromLatin1(LoginStatements::CryptoCheck));
        ds->setInt(QStringLiteral("Mandant_ID"), MandantID);
        ds->open();
        if (!ds->eof()) {
            const QString serverName = trimmedName(ds->field(QStringLiteral("Mandant_Firma")).asString());
            check = trimmedName(ds->field(QStringLiteral("Mandant_CryptoCheck")).asString());
            if (serverName != name) {
                // The server's name wins.
                InternalSchreibeTXT(QStringLiteral("Firma_Name"), serverName);
                try {
                    auto q = GetQueryInstance();
                    q->setSql(QStringLiteral("update MandantenLogIn set FirmaName = :FirmaName where MandantID = :MandantID"));
                    q->paramByName(QStringLiteral("FirmaName")).setAsString(serverName);
                    q->paramByName(QStringLiteral("MandantID")).setAsInteger(FMandantID);
                    q->execSql();
                } catch (const std::exception&) {
                    FailureText::logCaught(QStringLiteral("Anmeldung: Firmenname der gespeicherten Anmeldung nicht geschrieben, es bleibt der bisherige"));
                }
                AngemeldeterFirmaName = serverName;
                name = serverName;
            }
        }
        return schluesselPassen(name, check, Crypto1, Crypto2, Crypto3);
    } catch (const std::exception& e) {
        // A failing check cannot confirm the keys; the failure is the server's, not the keys'.
        MerkeLoginServerFehler(&e);
        return false;
    }
}

void Tdm::SchuetzeKennwoerterImKlartext()
{
    struct Spalte {
        const char* tabelle;
        const char* spalte;
        bool leerenOhneSchluessel;
    };
    static const Spalte spalten[] = {{"Moravel_User", "USR_UserPW", false}, {"A_PERSONAL", "LPE_Kennwort", true}};
    const PasswordProtection protection = PasswordProtection::forCurrentUser();
    for (const Spalte& s : spalten) {
        try {
            std::vector<std::pair<std::int64_t, QString>> offen;
            {
                auto q = GetQueryInstance();
                q->setSql(QStringLiteral("select rowid, %1 from %2 where %1 <> ''")
                              .arg(QLatin1String(s.spalte), QLatin1String(s.tabelle)));
                q->open();
                for (; !q->eof(); q->next())
                    if (!PasswordProtection::isProtected(q->field(1).asString()))
                        offen.emplace_back(q->field(0).asLargeInt(), q->field(1).asString());
            }
            if (offen.empty())
                continue;
            auto q = GetQueryInstance();
            // The clear texts must leave the file, not linger in the pages' free space.
            q->setSql(QStringLiteral("PRAGMA secure_delete = ON"));
            q->execSql();
            DbTransaction tx(*q->connection());
            q->setSql(QStringLiteral("update %2 set %1 = :Wert where rowid = :Zeile")
                          .arg(QLatin1String(s.spalte), QLatin1String(s.tabelle)));
            for (const auto& [zeile, klartext] : offen) {
                const auto geschuetzt = protection.protect(klartext);
                if (!geschuetzt && !s.leerenOhneSchluessel)
                    continue;
                q->paramByName(QStringLiteral("Wert")).setAsString(geschuetzt.value_or(QString()));
                q->paramByName(QStringLiteral("Zeile")).setAsLargeInt(zeile);
                q->execSql();
            }
            tx.commit();
            q->setSql(QStringLiteral("PRAGMA secure_delete = OFF"));
            q->execSql();
        } catch (const std::exception&) {
            FailureText::logCaught(QStringLiteral("Anmeldung: gespeicherte Kennwörter nicht geschützt, sie bleiben bis zum nächsten Start, wie sie waren"));
        }
    }
}
