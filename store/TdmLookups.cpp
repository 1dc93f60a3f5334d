#include "Tdm.h"
#include "FailureText.h"

#include "ZerStatements.h"

#include "LocalSchema.h"
#include "TAmpelStatusTag.h"

#include "Clock.h"
#include "DbError.h"

#include <QStringList>
#include <sqlite3.h>
#include <algorithm>
#include <exception>

namespace {

const QString kBitteWarten = QStringLiteral("bitte warten...");

QString textOf(const DbQuery& q, const char* name)
{
    const DbField* f = q.findField(QString::fromLatin1(name));
    return f ? f->asString() : QString();
}

int intOf(const DbQuery& q, const char* name)
{
    const DbField* f = q.findField(QString::fromLatin1(name));
    return f ? f->asInteger() : 0;
}

// The first column of the first row of a statement, or nullopt (no row, or the read failed).
template <typename Bind>
std::optional<DbValue> ersterWert(Tdm& dm, const QString& sql, Bind bind)
{
    try {
        auto q = dm.GetQueryInstance();
        q->setSql(sql);
        bind(q->paramByName(QStringLiteral("Schluessel")));
        q->open();
        if (!q->eof())
            return q->field(0).value();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("ersterWert: fehlgeschlagen, es bleibt beim bisherigen Stand"));
    }
    return std::nullopt;
}

// Where the literal, quoted name or comment that starts at i in a condition ends: the index of
// its last character; -1 when none starts there, the text's length when it is never closed. A
// doubled quote inside a literal ends it and opens the next one: the same to the callers.
qsizetype endeDesLiterals(const QString& s, qsizetype i)
{
    const QChar c = s.at(i);
    const QChar folgt = i + 1 < s.size() ? s.at(i + 1) : QChar();
    qsizetype ende = -1;
    if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
        ende = s.indexOf(c == QLatin1Char('[') ? QLatin1Char(']') : c, i + 1);
    } else if (c == QLatin1Char('-') && folgt == QLatin1Char('-')) {
        ende = s.indexOf(QLatin1Char('\n'), i);
        return ende < 0 ? s.size() - 1 : ende;
    } else if (c == QLatin1Char('/') && folgt == QLatin1Char('*')) {
        ende = s.indexOf(QStringLiteral("*/"), i + 2);
        if (ende >= 0)
            ++ende;
    } else {
        return -1;
    }
    return ende < 0 ? s.size() : ende;
}

// True when every parenthesis that the condition closes it opened itself, outside its literals,
// quoted names and comments: then, set in parentheses of its own, it cannot reach past them and
// undo the conditions around it.
bool bleibtInEigenenKlammern(const QString& s)
{
    int tiefe = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const qsizetype ende = endeDesLiterals(s, i);
        if (ende >= s.size())
            return false;
        if (ende >= 0) {
            i = ende;
        } else if (s.at(i) == QLatin1Char('(')) {
            ++tiefe;
        } else if (s.at(i) == QLatin1Char(')') && --tiefe < 0) {
            return false;
        }
    }
    return tiefe == 0;
}

// The condition with every placeholder outside its literals, quoted names and comments made the
// bound parameter: inside a string it is text the tenant wrote and stays as it is.
QString platzhalterGebunden(const QString& s, const QString& platzhalter, const QString& parameter)
{
    QString out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (QStringView(s).mid(i).startsWith(platzhalter)) {
            out += parameter;
            i += platzhalter.size() - 1;
            continue;
        }
        const qsizetype ende = endeDesLiterals(s, i);
        const qsizetype bis = ende < 0 ? i : std::min(ende, s.size() - 1);
        out += QStringView(s).mid(i, bis - i + 1);
        i = bis;
    }
    return out;
}

// " AND <column> in (:<prefix>0,:<prefix>1,...)" for the values, each bound under its own name.
void setzeInListe(Tdm::TListenFilter& filter, const QString& column, const QString& prefix, const QStringList& values)
{
    filter.Werte.clear();
    QStringList names;
    for (int i = 0; i < values.size(); ++i) {
        const QString name = prefix + QString::number(i);
        names << QLatin1Char(':') + name;
        filter.Werte.emplace_back(name, values.at(i));
    }
    filter.Bedingung = QStringLiteral(" AND ") + column + QStringLiteral(" in (") + names.join(QLatin1Char(',')) + QLatin1Char(')');
}

// Master-data table, key column and the columns of the default billing code and cost centre of
// a booked object, by pick-list kind; nullptr for kinds without defaults.
struct BelegQuelle {
    const char* tabelle;
    const char* schluessel;
    const char* faktura;
    const char* ks;
};

const BelegQuelle* belegQuelle(TAuswahlTyp typ)
{
    static const BelegQuelle kostenArt{"Z_KOSTENART", "ZKA_Nr", "ZKA_Verrechnen", "ZKA_KS"};
    static const BelegQuelle projekt{"P_PROJEKT", "PRO_ID", "Fakturacode", "PRO_KS"};
    static const BelegQuelle auftrag{"R_KAUFTRAG", "RKA_ID", "Fakturacode", "RKA_KS"};
    static const BelegQuelle werkauftrag{"R_KWERKAUFTRAG", "RKA_ID", "Fakturacode", "RKA_KS"};
    switch (typ) {
    case awtKostenArt:
        return &kostenArt;
    case awtProjekt:
        return &projekt;
    case awtAuftrag:
        return &auftrag;
    case awtWerkauftrag:
        return &werkauftrag;
    default:
        return nullptr;
    }
}

} // namespace

void Tdm::TListenFilter::bindTo(DbQuery& q) const
{
    for (const auto& [name, value] : Werte)
        q.paramByName(name).setAsString(value);
    for (const auto& [name, value] : Zahlen)
        q.paramByName(name).setAsInteger(value);
    if (NurLesen) {
        q.setReadOnlyStatement(true);
        std::vector<DbQuery::ReadableTable> lesbar;
        for (const QString& t : Tabellen)
            lesbar.push_back({t, MandantenSicht(t)});
        q.setReadableTables(std::move(lesbar));
        q.setLengthLimit(LaengenLimit);
        q.setPatternLimit(MusterLimit);
        q.setTimeLimitMs(ZeitLimitMs);
    }
}

QString Tdm::GibAuftragAlsText(const DbQuery& qZER, bool fuerBearbeitung)
{
    // "Number - name" of a master row, or the waiting text while the row has not arrived.
    auto lookup = [this](const char* sql, int id) {
        QString text = kBitteWarten;
        try {
            auto q = GetQueryInstance();
            q->setSql(QString::fromLatin1(sql) + QString::number(FMandantID));
            q->paramByName(QStringLiteral("ID")).setAsInteger(id);
            q->open();
            if (!q->eof())
                text = q->field(0).asString() + QStringLiteral(" - ") + q->field(1).asString();
        } catch (const std::exception&) {
            FailureText::logCaught(QStringLiteral("Tdm::GibAuftragAlsText: fehlgeschlagen, es bleibt beim bisherigen Stand"));
        }
        return text;
    };
    auto mitPrefix = [&](const QString& gespeichert, const QString& prefix, const char* sql, int id) {
        if (fuerBearbeitung)
            return gespeichert.trimmed().isEmpty() ? lookup(sql, id) : gespeichert;
        const QString text = prefix + QLatin1Char(' ') + gespeichert;
        return text.trimmed() == prefix ? prefix + QLatin1Char(' ') + lookup(sql, id) : text;
    };
    auto ohnePrefix = [&](const QString& gespeichert, const char* sql, int id) {
        return gespeichert.trimmed().isEmpty() ? lookup(sql, id) : gespeichert;
    };

    QString result = QStringLiteral("Intern");
    const int pro = intOf(qZER, "ZER_PRO");
    const int auftrag = intOf(qZER, "ZER_RKA_ID_A");
    const int werkauftrag = intOf(qZER, "ZER_RKA_ID_W");
    const int adresse = intOf(qZER, "ZER_ADR_ID");
    // Later links win: address over work order over order over project.
    if (pro > 0)
        result = mitPrefix(textOf(qZER, "ObjektProjekt"), QStringLiteral("P."),
                           "select PRO_NR, PRO_Bezeichnung from P_PROJEKT where PRO_ID = :ID and Mandant_ID = ", pro);
    if (auftrag > 0)
        result = ohnePrefix(textOf(qZER, "ObjektAuftrag"),
                            "select RKA_ExtAufNr, RKA_Bezeichnung from R_KAUFTRAG where RKA_ID = :ID and Mandant_ID = ", auftrag);
    if (werkauftrag > 0)
        result = ohnePrefix(textOf(qZER, "ObjektWerkAuftrag"),
                            "select RKA_ExtAufNr, RKA_Bezeichnung from R_KWERKAUFTRAG where RKA_ID = :ID and Mandant_ID = ", werkauftrag);
    if (adresse > 0)
        result = mitPrefix(textOf(qZER, "ObjektAdresse"), QStringLiteral("Adr."),
                           "select ADR_Nr, ADR_Sortierung from A_ADRESSEN where ADR_ID = :ID and Mandant_ID = ", adresse);
    return result;
}

TObjektTyp Tdm::GibBelegTypVonZER(const RecordKey& Satz, int& BelegID)
{
    try {
        auto q = ZerStatements::select(*this, Satz, QStringLiteral("ZER_PRO, ZER_RKA_ID_A, ZER_RKA_ID_W, ZER_ADR_ID"));
        if (q->eof())
            return TObjektTyp::Intern;
        TObjektTyp typ = TObjektTyp::Intern;
        const std::pair<const char*, TObjektTyp> links[] = {
            {"ZER_PRO", TObjektTyp::Projekt},
            {"ZER_RKA_ID_A", TObjektTyp::Auftrag},
            {"ZER_RKA_ID_W", TObjektTyp::Werkauftrag},
            {"ZER_ADR_ID", TObjektTyp::Adresse},
        };
        for (const auto& [column, kind] : links) {
            const int id = intOf(*q, column);
            if (id > 0) {
                typ = kind;
                BelegID = id;
            }
        }
        return typ;
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Tdm::GibBelegTypVonZER: fehlgeschlagen, es gilt TObjektTyp::Intern"));
        return TObjektTyp::Intern;
    }
}

namespace {

// One column of the booked object's master row: keyed by the number when the id is below 1.
std::optional<QString> leseBelegSpalte(Tdm& dm, const BelegQuelle& quelle, const char* spalte, int ID, const QString& NR)
{
    const QString sql = QStringLiteral("select %1 from %2 where %3 = :Schluessel and Mandant_ID = %4")
                            .arg(QString::fromLatin1(spalte), QString::fromLatin1(quelle.tabelle),
                                 QString::fromLatin1(quelle.schluessel), QString::number(dm.FMandantID));
    const auto v = ersterWert(dm, sql, [&](DbParam& p) {
        if (ID < 1)
            p.setAsString(NR);
        else
            p.setAsInteger(ID);
    });
    return v ? std::optional<QString>(v->asString()) : std::nullopt;
}

} // namespace

QString Tdm::GibFakturaCodeVonBeleg(TAuswahlTyp AuswahlTyp, int ID, const QString& NR)
{
    const BelegQuelle* quelle = belegQuelle(AuswahlTyp);
    const auto code = quelle ? leseBelegSpalte(*this, *quelle, quelle->faktura, ID, NR) : std::nullopt;
    return code && !code->trimmed().isEmpty() ? *code : QStringLiteral("X");
}

QString Tdm::GibKSVonBeleg(TAuswahlTyp AuswahlTyp, int ID, const QString& NR)
{
    const BelegQuelle* quelle = belegQuelle(AuswahlTyp);
    const auto ks = quelle ? leseBelegSpalte(*this, *quelle, quelle->ks, ID, NR) : std::nullopt;
    return ks ? ks->trimmed() : QString();
}

namespace {

// One value of the row found by a bound number, or nullopt (no row, failure, blank number).
std::optional<DbValue> leseZuNummer(Tdm& dm, const char* sql, const QString& nummer)
{
    if (nummer.trimmed().isEmpty())
        return std::nullopt;
    return ersterWert(dm, QString::fromLatin1(sql) + QString::number(dm.FMandantID), [&](DbParam& p) { p.setAsString(nummer); });
}

} // namespace

QString Tdm::GibKABezVonKA(const QString& KA)
{
    const auto v = leseZuNummer(*this, "select ZKA_Bezeichnung from Z_KOSTENART where ZKA_Nr = :Schluessel and Mandant_ID = ", KA);
    return v ? v->asString() : QString();
}

int Tdm::GibKAStdETyp(const QString& KA)
{
    const auto v = leseZuNummer(*this, "select ZKA_StdETyp from Z_KOSTENART where ZKA_Nr = :Schluessel and Mandant_ID = ", KA);
    return v ? v->asInteger() : 0;
}

int Tdm::GibKAtype(const QString& KA)
{
    const auto v = leseZuNummer(*this, "select ZKA_Type from Z_KOSTENART where ZKA_Nr = :Schluessel and Mandant_ID = ", KA);
    return v ? v->asInteger() : 1;
}

QString Tdm::GibKSBezVonKS(const QString& KS)
{
    const auto v = leseZuNummer(*this, "select ZKS_Bezeichnung from Z_KOSTENSTELLE where ZKS_Nr = :Schluessel and Mandant_ID = ", KS);
    return v ? v->asString() : QString();
}

QString Tdm::gibKuzrzeichenZuTyp(TObjektTyp typ)
{
    switch (typ) {
    case TObjektTyp::Auftrag:
    case TObjektTyp::rapAuftrag:
        return QStringLiteral("B");
    case TObjektTyp::Werkauftrag:
        return QStringLiteral("W");
    case TObjektTyp::Projekt:
    case TObjektTyp::rapProjekt:
        return QStringLiteral("P");
    case TObjektTyp::Adresse:
    case TObjektTyp::rapAdresse:
        return QStringLiteral("A");
    case TObjektTyp::Intern:
        break;
    }
    return QStringLiteral("I");
}

namespace {

std::optional<DbValue> leseMaterial(Tdm& dm, const char* spalten, int MatID, int mandant)
{
    const QString sql = QStringLiteral("select %1 from M_Material where MAT_ID = :Schluessel and Mandant_ID = %2")
                            .arg(QString::fromLatin1(spalten), QString::number(mandant));
    return ersterWert(dm, sql, [&](DbParam& p) { p.setAsInteger(MatID); });
}

} // namespace

QString Tdm::GibMaterialBezeichnungZuMatID(int MatID, bool MitMatNr)
{
    const char* spalten = MitMatNr ? "MAT_Nr || ' - ' || MAT_Bezeichnung" : "MAT_Bezeichnung";
    const auto v = leseMaterial(*this, spalten, MatID, FMandantID);
    return v ? v->asString() : QString();
}

QString Tdm::GibMaterialZusatztextZuMatID(int MatID)
{
    const auto v = leseMaterial(*this, "MTE_ZusatzText", MatID, FMandantID);
    return v ? v->asString() : QString();
}

QString Tdm::GibMengenEinheitZuMatID(int MatID)
{
    const auto v = leseMaterial(*this, "MAT_Mengeneinheit", MatID, FMandantID);
    return v ? v->asString() : QString();
}

double Tdm::GibPreiseinheitZuMatID(int MatID)
{
    const auto v = leseMaterial(*this, "MAT_Preiseinheit", MatID, FMandantID);
    const double einheit = v ? v->asFloat() : 0.0;
    return einheit == 0.0 ? 1.0 : einheit;
}

namespace {

// The values of one column of the group rows of AktuelleLPE's permission group, in the tenant
// logged in (not the setting, which a login attempt of another tenant rewrites). The user row
// must belong to the same tenant as the group row: a person id of another tenant names another
// person.
QStringList gruppenWerte(Tdm& dm, const char* sql, const Tdm::TListenFilter* einschraenkung)
{
    QStringList values;
    auto q = dm.GetQueryInstance();
    QString text = QString::fromLatin1(sql).arg(QString::number(dm.FMandantID),
                                                dm.RechteKontoBedingung(dm.AktuelleLPE, QStringLiteral("RechtePerson")));
    if (einschraenkung)
        text += einschraenkung->Bedingung;
    q->setSql(text);
    q->paramByName(QStringLiteral("RechtePerson")).setAsInteger(dm.AktuelleLPE);
    if (einschraenkung)
        einschraenkung->bindTo(*q);
    q->open();
    for (; !q->eof(); q->next())
        values << q->field(0).asString();
    return values;
}

} // namespace

Tdm::TListenFilter Tdm::GibKostenStellenFilter()
{
    TListenFilter filter;
    try {
        const QStringList values = gruppenWerte(*this,
            "select GKS_KS from Moravel_GruppenKS join Moravel_User on Moravel_User.USR_BER_ID = Moravel_GruppenKS.GKS_BER_ID"
            " and Moravel_User.Mandant_ID = Moravel_GruppenKS.Mandant_ID"
            " where Moravel_GruppenKS.Mandant_ID = %1 and %2", nullptr);
        if (!values.isEmpty())
            setzeInListe(filter, QStringLiteral("ZKS_Nr"), QStringLiteral("KSFilter"), values);
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Tdm::GibKostenStellenFilter: fehlgeschlagen, es bleibt beim bisherigen Stand"));
    }
    return filter;
}

Tdm::TListenFilter Tdm::GibKostenArtenFilter(int PROID)
{
    TListenFilter result;
    TListenFilter gruppenEinschraenkung;
    if (PROID > 0) {
        QStringList phasen;
        try {
            auto q = GetQueryInstance();
            const QString von = QStringLiteral(
                " from P_PROJEKTPHASEN join P_PROJEKTPHASEN_DETAIL on P_PROJEKTPHASEN_DETAIL.Mandant_ID = P_PROJEKTPHASEN.Mandant_ID"
                " and P_PROJEKTPHASEN_DETAIL.PPD_PPH_ID = P_PROJEKTPHASEN.PPH_ID"
                " where P_PROJEKTPHASEN.Mandant_ID = %1 and P_PROJEKTPHASEN.PPH_PRO_ID = :PROID").arg(FMandantID);
            q->setSql(QStringLiteral("select count(PPD_ZKA_Nr)") + von);
            q->paramByName(QStringLiteral("PROID")).setAsInteger(PROID);
            q->open();
            // A project with phases offers only the cost types of running phases: the marker
            // matches no cost type, so with none running nothing is offered.
            if (!q->eof() && q->field(0).asInteger() > 0)
                phasen << QStringLiteral("HatPhasenImEinsatz");
            q->setSql(QStringLiteral("select distinct PPD_ZKA_Nr") + von
                      + QStringLiteral(" and PPH_Start <= :Heute and PPH_Ende >= :Heute"));
            q->paramByName(QStringLiteral("Heute")).setAsDate(Clock::today());
            q->open();
            for (; !q->eof(); q->next())
                phasen << q->field(0).asString();
        } catch (const std::exception&) {
            FailureText::logCaught(QStringLiteral("Tdm::GibKostenArtenFilter: fehlgeschlagen, es bleibt beim bisherigen Stand"));
        }
        if (!phasen.isEmpty()) {
            setzeInListe(result, QStringLiteral("ZKA_Nr"), QStringLiteral("KAFilter"), phasen);
            setzeInListe(gruppenEinschraenkung, QStringLiteral("GKA_KA"), QStringLiteral("KAFilter"), phasen);
        }
    }
    try {
        const QStringList values = gruppenWerte(*this,
            "select GKA_KA from Moravel_GruppenKA join Moravel_User on Moravel_User.USR_BER_ID = Moravel_GruppenKA.GKA_BER_ID"
            " and Moravel_User.Mandant_ID = Moravel_GruppenKA.Mandant_ID"
            " where Moravel_GruppenKA.Mandant_ID = %1 and %2",
            gruppenEinschraenkung.isEmpty() ? nullptr : &gruppenEinschraenkung);
        if (!values.isEmpty())
            setzeInListe(result, QStringLiteral("ZKA_Nr"), QStringLiteral("KAFilter"), values);
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Tdm::GibKostenArtenFilter: fehlgeschlagen, es bleibt beim bisherigen Stand"));
    }
    return result;
}

Tdm::TListenFilter Tdm::GibFilterStringStandart(const QString& Tabelle, int LPE_ID)
{
    TListenFilter filter;
    QString text;
    try {
        auto q = GetQueryInstance();
        q->setSql(QStringLiteral(
            "select MVF_SQL from Moravel_Filter join Moravel_User on Moravel_User.Mandant_ID = Moravel_Filter.Mandant_ID"
            " and Moravel_User.USR_BER_ID = Moravel_Filter.MVF_BER_ID"
            " where ") + RechteKontoBedingung(LPE_ID, QStringLiteral("LPE_ID")) + QStringLiteral(" and Moravel_Filter.Mandant_ID = :MandantID"
            " and upper(Moravel_Filter.MVF_Tabelle) = upper(:Tabelle) and Moravel_Filter.MVF_Standard = 1"));
        q->paramByName(QStringLiteral("LPE_ID")).setAsInteger(LPE_ID);
        q->paramByName(QStringLiteral("MandantID")).setAsInteger(FMandantID);
        q->paramByName(QStringLiteral("Tabelle")).setAsString(Tabelle);
        q->open();
        if (q->eof())
            return filter;
        text = q->field(0).asString();
        // A blank condition would leave a dangling " and " that breaks the whole list.
        if (text.trimmed().isEmpty())
            return filter;
        text = platzhalterGebunden(text, QStringLiteral("[LPE_ID]"), QStringLiteral(":FilterLPE_ID"));
        // In parentheses and on lines of its own, so an "or" in it or a trailing "--" comment
        // leaves the tenant, the search, the order and the limit of the list in force.
        filter.Bedingung = QStringLiteral(" and (\n") + text + QStringLiteral("\n)");
        filter.Zahlen.emplace_back(QStringLiteral("FilterLPE_ID"), LPE_ID);
        filter.NurLesen = true;
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Tdm::GibFilterStringStandart: fehlgeschlagen, es gilt TListenFilter()"));
        return TListenFilter();
    }
    // A condition that closes more than it opens would escape its parentheses: the list fails
    // with a message, as with any other condition SQLite cannot read, instead of showing rows
    // the group must not see.
    if (!bleibtInEigenenKlammern(text))
        throw DbError(SQLITE_ERROR, QStringLiteral("the group's filter of %1 is not a closed condition").arg(Tabelle));
    // The text may read its table, in subqueries too, but only the tenant's own rows of it: the
    // table's name stands for the tenant's view, and the authorizer lets the table be read only
    // inside that view. A text that defined a view of that name itself would read all rows.
    const TableDef* tabelle = findLocalTable(Tabelle);
    if (!tabelle || !findLocalColumn(*tabelle, QStringLiteral("Mandant_ID")))
        throw DbError(SQLITE_AUTH, QStringLiteral("the group's filter of %1 is for a table without tenant").arg(Tabelle));
    if (text.contains(TListenFilter::MandantenSicht(QString()), Qt::CaseInsensitive))
        throw DbError(SQLITE_AUTH, QStringLiteral("the group's filter of %1 names the tenant's view").arg(Tabelle));
    filter.Tabellen = QStringList{tabelle->name};
    filter.Vorspann = QStringLiteral("with %1 as not materialized (select * from main.%2 where Mandant_ID = :FilterMandant),"
                                     " %2 as not materialized (select * from %1) ")
                          .arg(TListenFilter::MandantenSicht(tabelle->name), tabelle->name);
    filter.Zahlen.emplace_back(QStringLiteral("FilterMandant"), FMandantID);
    return filter;
}

void Tdm::SchreibeUsernamePersonalInLabel(QObject* daslabel)
{
    if (daslabel)
        daslabel->setProperty("text", AktuelleLPEName);
}

int Tdm::GibAmpelStatus(bool zpz, bool zer, int ID, int MobileID, int Cloudstatus, int LPEID)
{
    Q_UNUSED(MobileID);
    TAmpelStatusTag tag(*this, LPEID);
    int status = 3;
    try {
        if (zpz) {
            status = Cloudstatus;
            if (status < 3) {
                auto q = GetQueryInstance();
                q->setSql(QStringLiteral("select ZPZ_Datum from Z_PRAESENZZEIT where ZPZ_ID = :ID and Mandant_ID = ")
                          + QString::number(FMandantID));
                q->paramByName(QStringLiteral("ID")).setAsInteger(ID);
                q->open();
                if (!q->eof())
                    status = tag.Praesenzzeit(Cloudstatus, q->field(0).asDateTime());
            }
        }
        if (zer) {
            status = Cloudstatus;
            if (status < 3) {
                auto q = GetQueryInstance();
                q->setSql(QStringLiteral("select ZER_Datum, ZER_Verrechnet, ZER_RKA_ID_A, ZER_RKA_ID_W, ZER_PRO, ZER_ADR_ID"
                                         " from Z_ERFASSUNG where ZER_ID = :ID and Mandant_ID = ")
                          + QString::number(FMandantID));
                q->paramByName(QStringLiteral("ID")).setAsInteger(ID);
                q->open();
                if (!q->eof())
                    status = tag.Zeiterfassung(Cloudstatus, *q);
            }
        }
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Tdm::GibAmpelStatus: fehlgeschlagen, es bleibt beim bisherigen Stand"));
    }
    return TAmpelStatusTag::Endstatus(status, Cloudstatus);
}

void Tdm::KalenderansichtFuelleStunden(const std::function<void(TDateTime, double, double)>& TagesStundenAdd,
                                       TDateTime ErsterTag, TDateTime LetzterTag)
{
    if (!TagesStundenAdd)
        return;
    try {
        auto q = GetQueryInstance();
        const QString mandant = QString::number(FMandantID);
        q->setSql(QStringLiteral(
            "select Datum, sum(ZPZ) as ZPZ, sum(ZER) as ZER from ("
            " select ZPZ_Datum as Datum, sum(ZPZ_Std100) as ZPZ, 0.00 as ZER from Z_PRAESENZZEIT"
            " where ZPZ_Datum >= :ErsterTag and ZPZ_Datum <= :LetzterTag and ZPZ_LPE_ID = :LPE"
            " and Mandant_ID = %1 and geloescht = 0 group by ZPZ_Datum"
            " union all"
            " select ZER_Datum as Datum, 0.00 as ZPZ, sum(ZER_Std100) as ZER from Z_ERFASSUNG"
            " where ZER_Datum >= :ErsterTag and ZER_Datum <= :LetzterTag and ZER_LPE = :LPE"
            " and ZER_Type in (0, 1, 2, 3) and Mandant_ID = %1 and geloescht = 0 group by ZER_Datum"
            ") group by Datum order by Datum").arg(mandant));
        q->paramByName(QStringLiteral("ErsterTag")).setAsDate(ErsterTag);
        q->paramByName(QStringLiteral("LetzterTag")).setAsDate(LetzterTag);
        q->paramByName(QStringLiteral("LPE")).setAsInteger(AktuelleLPE);
        q->open();
        for (; !q->eof(); q->next())
            TagesStundenAdd(q->field(0).asDateTime(), q->field(1).asFloat(), q->field(2).asFloat());
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Tdm::KalenderansichtFuelleStunden: fehlgeschlagen, es bleibt beim bisherigen Stand"));
    }
}
