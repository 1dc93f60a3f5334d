/*
 * Reads a person's permission settings from their user account joined with its permission group,
 * within the tenant. Single settings are looked up by name through GibBerechtigungWert, which
 * accepts only names from a fixed list and returns nothing for an unknown name, a missing row or a
 * failure; the typed readers turn that into 0, false or a fixed date. Two cache fillers copy group
 * columns into the FBER_ fields for the current person and fall back to fixed basic rights when no
 * group row exists. The date rules combine the booking lock, the changeable days and the clock to
 * decide which days may be edited.
 */
#include "Tdm.h"
#include "FailureText.h"

#include "Clock.h"
#include "Formats.h"

#include <QStringList>
#include <exception>

namespace {
// The person's user account joined with its permission group, within the tenant; the person
// bound as :UserID.
QString gruppenJoin(const Tdm& d, int person)
{
    // The user rows are picked by RechteKontoBedingung, which refers to the person as :UserID, so
    // every caller must bind that parameter.
    return QStringLiteral(" from Moravel_User  join Moravel_Gruppen on Moravel_User.USR_BER_ID = Moravel_Gruppen.BER_ID"
                          "  and Moravel_User.Mandant_ID = Moravel_Gruppen.Mandant_ID "
                          " where ")
        + d.RechteKontoBedingung(person, QStringLiteral("UserID")) + QStringLiteral(" and Moravel_User.Mandant_ID = ")
        + QString::number(d.FMandantID);
}

// The rights of a person without a permission group, as far as both cache fillers set them.
void setzeGrundrechteOhneGruppe(Tdm& d)
{
    // A type string of five '1's and an art string of four allow every position; the selection
    // list reads the type string position by position.
    d.FBER_Praesenzzeit = true;
    d.FBER_Typ = QStringLiteral("11111");
    d.FBER_Art = QStringLiteral("1111");
    d.FBER_KS = 2;
    d.FBER_Fakt = 2;
    d.FBER_Mitternacht = false;
}
}

bool Tdm::IstBekannteBerechtigung(const QString& dieBerechtigung)
{
    // The setting name is pasted into the select list as a column name, so only these names ever
    // reach the SQL; the match ignores case.
    static const QStringList names = {
        QStringLiteral("BER_ID"), QStringLiteral("BER_Bezeichnung"), QStringLiteral("BER_Praesenzzeit"),
        QStringLiteral("BER_Typ"), QStringLiteral("BER_Art"), QStringLiteral("BER_KS"), QStringLiteral("BER_Fakt"),
        QStringLiteral("BER_ZPZ_startstop"), QStringLiteral("BER_ZER_startstop"), QStringLiteral("BER_DatumMutieren"),
        QStringLiteral("BER_Status4Mutieren"), QStringLiteral("BER_TageVeraenderbar"), QStringLiteral("BER_Buchungssperre"),
        QStringLiteral("BER_InZukunftErlauben"), QStringLiteral("BER_ZPZ_automatik"), QStringLiteral("BER_Runden"),
        QStringLiteral("BER_Planung"), QStringLiteral("BER_LoescheWieTage"), QStringLiteral("BER_Teamerfassung"),
        QStringLiteral("BER_ZERnurAnsicht"), QStringLiteral("BER_IstTerminal"), QStringLiteral("BER_Mitternacht"),
        QStringLiteral("BER_TeamPraesenzzeit"), QStringLiteral("BER_MitternachtStunden"), QStringLiteral("BER_TeamLight"),
    };
    return names.contains(dieBerechtigung, Qt::CaseInsensitive);
}

std::optional<DbValue> Tdm::GibBerechtigungWert(const QString& dieBerechtigung, int UserID)
{
    if (!IstBekannteBerechtigung(dieBerechtigung))
        return std::nullopt;
    try {
        auto q = GetQueryInstance();
        q->setSql(QStringLiteral("select Moravel_Gruppen.") + dieBerechtigung + QStringLiteral(" as Wert")
                  + gruppenJoin(*this, UserID));
        q->paramByName(QStringLiteral("UserID")).setAsInteger(UserID);
        q->open();
        if (q->eof())
            return std::nullopt;
        return q->fieldByName(QStringLiteral("Wert")).value();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Tdm::GibBerechtigungWert: fehlgeschlagen, es gilt std::nullopt"));
        return std::nullopt;
    }
}

// An unknown name, a person without a group and a failure all give 0.
int Tdm::GibBerechtigungInteger(const QString& dieBerechtigung, int UserID)
{
    const auto v = GibBerechtigungWert(dieBerechtigung, UserID);
    return v ? v->asInteger() : 0;
}

TDateTime Tdm::GibBerechtigungDatum(const QString& dieBerechtigung, int UserID)
{
    // Returned for an unknown name, a missing row, a null value or text that does not parse.
    const TDateTime fallback = TDateTime::encode(2000, 1, 1);
    const auto v = GibBerechtigungWert(dieBerechtigung, UserID);
    if (!v || v->isNull())
        return fallback;
    if (v->type() == DbValue::Type::Text) {
        // The column's declared default "1.1.2000" is not a stored date form: it means 2000-01-01.
        if (auto dt = TDateTime::fromDbText(v->asString()))
            return *dt;
        return fallback;
    }
    return v->asDateTime();
}

TDateTime Tdm::GibDatumBuchungssperre(int UserID)
{
    // The result is the later of the group's lock date and today minus the changeable days, both
    // cut to the day. Worked: 7 days read at 10:30 give midnight seven days back; a lock date
    // before that is ignored, and one after it wins. Without a group, the days read as 0 and the
    // lock as the fallback date, so the result is today.
    const TDateTime sperre = GibBerechtigungDatum(QStringLiteral("BER_Buchungssperre"), UserID).dateOnly();
    const int tage = GibBerechtigungInteger(QStringLiteral("BER_TageVeraenderbar"), UserID);
    const TDateTime grenze = Clock::now().addMSecs(-static_cast<std::int64_t>(tage) * 24 * 3600 * 1000).dateOnly();
    return sperre > grenze ? sperre : grenze;
}

bool Tdm::GibBerechtigungBoolean(const QString& dieBerechtigung, int UserID)
{
    const auto v = GibBerechtigungWert(dieBerechtigung, UserID);
    // True only when a value exists and is not zero.
    return v && v->asInteger() != 0;
}

QString Tdm::RechteKontoBedingung(int person, const QString& parameter) const
{
    // The condition is narrowed further only for the logged-in person with a known account; for
    // anyone else, every account row of the person matches. Worked: with account 42 the text
    // becomes USR_UserBO = :p and (USR_UserID = 42 or no row of this tenant pairs the person with
    // account 42), so the parameter name appears twice.
    QString bedingung = QStringLiteral("Moravel_User.USR_UserBO = :") + parameter;
    if (person != AngemeldeteLPE || AngemeldeterUserID <= 0)
        return bedingung;
    // The account is a whole number the program holds, not outside input. An account the device
    // does not hold for the person (rows changed since the login) leaves the person's accounts.
    const QString konto = QString::number(AngemeldeterUserID);
    return bedingung + QStringLiteral(" and (Moravel_User.USR_UserID = ") + konto
        + QStringLiteral(" or not exists (select 1 from Moravel_User k where k.Mandant_ID = Moravel_User.Mandant_ID"
                         " and k.USR_UserBO = :")
        + parameter + QStringLiteral(" and k.USR_UserID = ") + konto + QStringLiteral("))");
}

int Tdm::GibUserBerID(int LPE_ID)
{
    try {
        auto q = GetQueryInstance();
        q->setSql(QStringLiteral("select USR_BER_ID from Moravel_User where ") + RechteKontoBedingung(LPE_ID, QStringLiteral("LPE_ID"))
                  + QStringLiteral(" and Mandant_ID = ") + QString::number(FMandantID));
        q->paramByName(QStringLiteral("LPE_ID")).setAsInteger(LPE_ID);
        q->open();
        // No row or a failure gives 0; if several rows match, the first one returned is used.
        return q->eof() ? 0 : q->field(0).asInteger();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Tdm::GibUserBerID: fehlgeschlagen, es gilt 0"));
        return 0;
    }
}


// Needs the SQLite connection; without it the cache stays as it is. Query failures are not caught
// here and reach the caller.
void Tdm::FuelleFBERvariablen()
{
    if (!SQLiteVerbinden(true))
        return;
    // The two team flags are only touched when the current person is the logged-in one, so viewing
    // another person keeps the logged-in person's team flags.
    const bool eigenePerson = AktuelleLPE == AngemeldeteLPE;
    auto q = GetQueryInstance();
    q->setSql(QStringLiteral("select BER_Praesenzzeit, BER_Typ, BER_Art, BER_KS, BER_Fakt, BER_IstTerminal, BER_Mitternacht,"
                             " BER_Teamerfassung, BER_TeamPraesenzzeit, BER_MitternachtStunden, BER_TeamLight")
              + gruppenJoin(*this, AktuelleLPE));
    q->paramByName(QStringLiteral("UserID")).setAsInteger(AktuelleLPE);
    q->open();
    if (!q->eof()) {
        FBER_Praesenzzeit = q->fieldByName(QStringLiteral("BER_Praesenzzeit")).asInteger() != 0;
        FBER_Typ = q->fieldByName(QStringLiteral("BER_Typ")).asString();
        FBER_Art = q->fieldByName(QStringLiteral("BER_Art")).asString();
        FBER_KS = q->fieldByName(QStringLiteral("BER_KS")).asInteger();
        FBER_Fakt = q->fieldByName(QStringLiteral("BER_Fakt")).asInteger();
        FBER_Mitternacht = q->fieldByName(QStringLiteral("BER_Mitternacht")).asInteger() != 0;
        FBER_MitternachtStunden = q->fieldByName(QStringLiteral("BER_MitternachtStunden")).asInteger();
        FBER_TeamPraesenzzeit = q->fieldByName(QStringLiteral("BER_TeamPraesenzzeit")).asInteger() != 0;
        if (eigenePerson) {
            FBER_TeamLight = q->fieldByName(QStringLiteral("BER_TeamLight")).asInteger() != 0;
            FBER_Teamerfassung = q->fieldByName(QStringLiteral("BER_Teamerfassung")).asInteger() != 0;
        }
        return;
    }
    q.reset();
    setzeGrundrechteOhneGruppe(*this);
    // Set here because setzeGrundrechteOhneGruppe leaves these two fields alone.
    FBER_MitternachtStunden = 0;
    FBER_TeamPraesenzzeit = false;
    if (eigenePerson) {
        FBER_TeamLight = false;
        FBER_Teamerfassung = false;
    }
    // A person without a permission group cannot run the terminal.
    InternalSchreibeBool(QStringLiteral("TerminalAktiv"), false);
}

QString Tdm::GibBerechtigungenObjektTypen()
{
    try {
        auto q = GetQueryInstance();
        q->setSql(QStringLiteral("select BER_Praesenzzeit, BER_Typ, BER_Art, BER_KS, BER_Fakt, BER_Mitternacht, BER_TeamLight")
                  + gruppenJoin(*this, AktuelleLPE));
        q->paramByName(QStringLiteral("UserID")).setAsInteger(AktuelleLPE);
        q->open();
        // Without a group row, the basic rights go into the cache and their type string is
        // returned.
        if (q->eof()) {
            setzeGrundrechteOhneGruppe(*this);
            return FBER_Typ;
        }
        // Read everything first, so that a failure leaves the cache as it was.
        const bool praesenz = q->fieldByName(QStringLiteral("BER_Praesenzzeit")).asInteger() != 0;
        const QString typ = q->fieldByName(QStringLiteral("BER_Typ")).asString();
        const QString art = q->fieldByName(QStringLiteral("BER_Art")).asString();
        const int ks = q->fieldByName(QStringLiteral("BER_KS")).asInteger();
        const int fakt = q->fieldByName(QStringLiteral("BER_Fakt")).asInteger();
        const bool mitternacht = q->fieldByName(QStringLiteral("BER_Mitternacht")).asInteger() != 0;
        FBER_Praesenzzeit = praesenz;
        FBER_Typ = typ;
        FBER_Art = art;
        FBER_KS = ks;
        FBER_Fakt = fakt;
        FBER_Mitternacht = mitternacht;
        return typ;
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Tdm::GibBerechtigungenObjektTypen: fehlgeschlagen, es gilt QString()"));
        // An empty string means the object-kind selection offers no kind at all.
        return QString();
    }
}

bool Tdm::DatumAendernIstDatumOK(TDateTime dasDatum)
{
    const TDateTime tag = dasDatum.dateOnly();
    // Days before the booking lock are refused, later days up to today are allowed, and a future
    // day needs BER_InZukunftErlauben. Worked: with 0 changeable days and no later lock date,
    // yesterday is refused and today is allowed.
    if (GibDatumBuchungssperre(AktuelleLPE) > tag)
        return false;
    if (tag > Clock::today())
        return GibBerechtigungBoolean(QStringLiteral("BER_InZukunftErlauben"), AktuelleLPE);
    return true;
}

TDateTime Tdm::GibDatumMaxAlterDerZeiten()
{
    // MaxAlterDerZeiten defaults to 60 days; the result is midnight of the day that many days
    // before now.
    const int tage = InternalLeseINT(QStringLiteral("MaxAlterDerZeiten"), 60);
    return Clock::now().addMSecs(-static_cast<std::int64_t>(tage) * 24 * 3600 * 1000).dateOnly();
}

QString Tdm::GibDatumAlsStringFuerEingabefeld(TDateTime datum, const QString& text)
{
    // A non-empty text becomes the label in front of the formatted date; otherwise the label is
    // "Datum: ".
    const QString d = Formats::formatDateTime(QStringLiteral("ddd dd.mm.yyyy"), datum);
    if (!text.isEmpty())
        return text + QLatin1Char(' ') + d;
    return QStringLiteral("Datum: ") + d;
}
