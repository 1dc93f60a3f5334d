#include "dm1.h"

#include "Clock.h"

#include <QStringList>
#include <exception>

bool Tdm::IstBekannteBerechtigung(const QString& dieBerechtigung)
{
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
        q->setSql(QStringLiteral("select Moravel_Gruppen.") + dieBerechtigung
                  + QStringLiteral(" as Wert from Moravel_User  join Moravel_Gruppen on Moravel_User.USR_BER_ID = Moravel_Gruppen.BER_ID"
                                   "  and Moravel_User.Mandant_ID = Moravel_Gruppen.Mandant_ID "
                                   " where Moravel_User.USR_UserBO = :UserID and Moravel_User.Mandant_ID = ")
                  + QString::number(FMandantID));
        q->paramByName(QStringLiteral("UserID")).setAsInteger(UserID);
        q->open();
        if (q->eof())
            return std::nullopt;
        return q->fieldByName(QStringLiteral("Wert")).value();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

int Tdm::GibBerechtigungInteger(const QString& dieBerechtigung, int UserID)
{
    const auto v = GibBerechtigungWert(dieBerechtigung, UserID);
    return v ? v->asInteger() : 0;
}

TDateTime Tdm::GibBerechtigungDatum(const QString& dieBerechtigung, int UserID)
{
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
    const TDateTime sperre = GibBerechtigungDatum(QStringLiteral("BER_Buchungssperre"), UserID).dateOnly();
    const int tage = GibBerechtigungInteger(QStringLiteral("BER_TageVeraenderbar"), UserID);
    const TDateTime grenze = Clock::now().addMSecs(-static_cast<std::int64_t>(tage) * 24 * 3600 * 1000).dateOnly();
    return sperre > grenze ? sperre : grenze;
}
