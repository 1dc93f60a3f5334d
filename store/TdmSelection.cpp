/*
 * Fills a selection list for a chosen kind: billing codes and object kinds get fixed rows, and
 * every other kind gets rows read from its table. A static table of AuswahlQuelle entries gives
 * each kind its table, its tag, number and name columns, an extra condition and an order. One
 * select is built from that entry, the kind's list filter, the search text and a row limit. Rows
 * are built by neueZeile, and team rows also get their GUID and a colour box.
 * AuswahlZeileVorhanden uses the same table to check whether a chosen row still exists.
 */
#include "Tdm.h"
#include "FailureText.h"

#include "PlanningTypes.h"

#include <array>

namespace {

const QString kText = QStringLiteral("AuswahlText");
const QString kDetail = QStringLiteral("AuswahlDetail");
const QString kGuid = QStringLiteral("AuswahlGuid");
const QString kBackground = QStringLiteral("AuswahlBackground");

// Height of an ordinary row; team rows use the taller kTeamZeilenHoehe to fit their colour box.
constexpr int kZeilenHoehe = 50;
constexpr int kTeamZeilenHoehe = 60;

// How a kind that reads a table finds, searches and orders its rows. Column names are fixed here;
// nothing a user types or the server sends becomes part of them.
struct AuswahlQuelle {
    const char* tabelle;
    const char* tag;          // column of the row's tag; nullptr: tag 0
    const char* nummer;       // shown as detail; nullptr: none
    const char* name;         // shown as text
    const char* sucheNummer;  // the number as searched (a number column compared as text)
    const char* extra;        // fixed extra condition, " and ..."
    const char* festeOrdnung; // nullptr: by the settings, number or name
    // False only for the login kind, whose select and lookup get no Mandant_ID condition.
    bool mitMandant = true;
};

// Returns nullptr for every kind not listed, including the fixed-row kinds; callers treat that as
// having no table.
const AuswahlQuelle* quelle(TAuswahlTyp typ)
{
    static const AuswahlQuelle adresse{"A_ADRESSEN", "ADR_ID", "ADR_NR", "ADR_Sortierung", "cast(ADR_NR as text)", "", nullptr};
    static const AuswahlQuelle personal{"A_PERSONAL", "LPE_ID", "LPE_Nr", "LPE_Suchbez", "cast(LPE_Nr as text)", "", nullptr};
    static const AuswahlQuelle kostenStelle{"Z_KOSTENSTELLE", nullptr, "ZKS_Nr", "ZKS_Bezeichnung", "ZKS_Nr", "", "ZKS_Nr"};
    static const AuswahlQuelle kostenArt{"Z_KOSTENART", nullptr, "ZKA_Nr", "ZKA_Bezeichnung", "ZKA_Nr", " and ZKA_Type <= 3", nullptr};
    static const AuswahlQuelle projekt{"P_PROJEKT", "PRO_ID", "PRO_Nr", "PRO_Bezeichnung", "PRO_Nr", "", nullptr};
    static const AuswahlQuelle auftrag{"R_KAUFTRAG", "RKA_ID", "RKA_ExtAufNr", "RKA_Bezeichnung", "RKA_ExtAufNr", "", nullptr};
    static const AuswahlQuelle werkauftrag{"R_KWERKAUFTRAG", "RKA_ID", "RKA_ExtAufNr", "RKA_Bezeichnung", "RKA_ExtAufNr", "", nullptr};
    static const AuswahlQuelle material{"M_Material", "MAT_ID", "MAT_Nr", "MAT_Bezeichnung", "MAT_Nr", "", nullptr};
    static const AuswahlQuelle spesen{"Z_KOSTENART", nullptr, "ZKA_Nr", "ZKA_Bezeichnung", "ZKA_Nr", " and ZKA_Type in (4, 6)", "ZKA_Bezeichnung"};
    static const AuswahlQuelle km{"Z_KOSTENART", nullptr, "ZKA_Nr", "ZKA_Bezeichnung", "ZKA_Nr", " and ZKA_Type = 5", "ZKA_Bezeichnung"};
    static const AuswahlQuelle team{"Planung_Team", nullptr, nullptr, "MTM_Bezeichnung", nullptr, "", "MTM_Bezeichnung"};
    static const AuswahlQuelle login{"MandantenLogIn", "FirmaPin", "UserKurz", "FirmaName", "UserKurz", "", "FirmaPin, UserKurz", false};
    switch (typ) {
    case awtAdresse: return &adresse;
    case awtPersonal: return &personal;
    case awtKostenStelle: return &kostenStelle;
    case awtKostenArt: return &kostenArt;
    case awtProjekt: return &projekt;
    case awtAuftrag: return &auftrag;
    case awtWerkauftrag: return &werkauftrag;
    case awtMaterial: return &material;
    case awtSpesen: return &spesen;
    case awtKM: return &km;
    case awtTeam: return &team;
    case awtLogIn: return &login;
    default: return nullptr;
    }
}

QString spalte(const char* s)
{
    return QString::fromLatin1(s);
}

TListViewRow& neueZeile(TListViewData& lv, const QString& text, const QString& detail, int tag, int hoehe = kZeilenHoehe)
{
    TListViewRow row;
    row.Tag = tag;
    row.Height = hoehe;
    TListViewObject& t = row.object(kText);
    t.Text = Tdm::entferneZeilenumbruch(text);
    t.Visible = true;
    // The name sits below the detail line and fills the rest of the row.
    t.Rect = QRect(0, 20, lv.Width, hoehe - 20);
    TListViewObject& d = row.object(kDetail);
    d.Text = detail;
    // The detail is hidden when it is empty, as on team rows, whose number column is selected as
    // ''.
    d.Visible = !detail.isEmpty();
    row.object(kGuid).Visible = false;
    row.object(kBackground).Visible = false;
    lv.Rows.push_back(std::move(row));
    return lv.Rows.back();
}

void teamFarbe(TListViewData& lv, TListViewRow& row, std::uint32_t farbe)
{
    // A colour of 0 leaves the row without a box.
    if (farbe == 0)
        return;
    TListViewObject& bild = row.object(kBackground);
    const int halb = lv.Width / 2;
    // The box takes the right half of the row minus a 35 pixel margin and sits 5 pixels in from
    // top and bottom: a 400 pixel list with a 60 pixel team row gives x 200, width 165 and height
    // 50.
    bild.Rect = QRect(halb, 5, halb - 35, row.Height - 10);
    bild.Visible = true;
    bild.HasBitmap = true;
    bild.BitmapColor = farbe;
}

void festeZeilen(TListViewData& lv, TAuswahlTyp typ, Tdm& dm)
{
    if (typ == awtFaktura) {
        static const std::array<std::pair<const char*, const char*>, 5> codes{{
            {"Verrechnen", "V"}, {"Warten", "W"}, {"Kulanz", "K"}, {"Garantie", "G"}, {"nicht Verrechnen ", "N"}}};
        for (const auto& [text, code] : codes)
            neueZeile(lv, QString::fromLatin1(text), QString::fromLatin1(code), 0);
        return;
    }
    // awtArt: one position of the group's text a kind, in this order; a shorter text offers less.
    static const std::array<std::pair<const char*, const char*>, 5> arten{{
        {"Intern", "I"}, {"Adresse", "A"}, {"Auftrag", "B"}, {"Werkauftrag", "W"}, {"Projekt", "P"}}};
    const QString erlaubt = dm.GibBerechtigungenObjektTypen();
    for (std::size_t i = 0; i < arten.size(); ++i) {
        // Worked: a type string "10101" offers Intern, Auftrag and Projekt; "11" offers only
        // Intern and Adresse.
        if (int(i) < erlaubt.size() && erlaubt.at(int(i)) == QLatin1Char('1'))
            neueZeile(lv, QString::fromLatin1(arten[i].first), QString::fromLatin1(arten[i].second), 0);
    }
}

} // namespace

void Tdm::ZeigeAuswahlRefreshDaten(TListViewData& LVAuswahl, TAuswahlTyp AuswahlTyp, int Top, const QString& Filter, int Pro_ID)
{
    // awtNone returns before clearing, so the list keeps its rows and its Tag.
    if (AuswahlTyp == awtNone)
        return;
    LVAuswahl.Rows.clear();
    // The list's Tag records which kind it is showing.
    LVAuswahl.Tag = int(AuswahlTyp);
    if (AuswahlTyp == awtFaktura || AuswahlTyp == awtArt) {
        festeZeilen(LVAuswahl, AuswahlTyp, *this);
        return;
    }
    const AuswahlQuelle* q = quelle(AuswahlTyp);
    // A kind without a source leaves the list empty.
    if (!q)
        return;

    if (AuswahlTyp == awtKostenStelle)
        neueZeile(LVAuswahl, QStringLiteral("ohne Kostenstelle"), QStringLiteral("<keine>"), -1);
    if (AuswahlTyp == awtTeam)
        neueZeile(LVAuswahl, QStringLiteral("Ohne Team"), QString(), 0, kTeamZeilenHoehe).object(kGuid).Text = OhneTeamGUID;

    // Only cost centres, cost types and projects get a list filter. Its Vorspann goes in front of
    // the select, its condition follows the fixed ones, and bindTo sets its parameters.
    TListenFilter bedingung;
    if (AuswahlTyp == awtKostenStelle)
        bedingung = GibKostenStellenFilter();
    else if (AuswahlTyp == awtKostenArt)
        bedingung = GibKostenArtenFilter(Pro_ID);
    else if (AuswahlTyp == awtProjekt)
        bedingung = GibFilterStringStandart(QStringLiteral("P_PROJEKT"), AktuelleLPE);

    QStringList spalten;
    // The column order is fixed: 0 tag, 1 number, 2 name, and for teams 3 GUID and 4 colour. The
    // loop below reads the columns by these positions. A missing tag or number column is replaced
    // by 0 or an empty string.
    spalten << (q->tag ? spalte(q->tag) : QStringLiteral("0")) << (q->nummer ? spalte(q->nummer) : QStringLiteral("''"))
            << spalte(q->name);
    if (AuswahlTyp == awtTeam)
        spalten << QStringLiteral("MTM_GUID") << QStringLiteral("MTM_Farbe");

    QString sql = bedingung.Vorspann + QStringLiteral("select ") + spalten.join(QStringLiteral(", ")) + QStringLiteral(" from ") + spalte(q->tabelle)
        + QStringLiteral(" where 1 = 1");
    if (q->mitMandant)
        sql += QStringLiteral(" and Mandant_ID = :AuswahlMandant");
    sql += spalte(q->extra);
    sql += bedingung.Bedingung;
    const bool suche = !Filter.isEmpty();
    if (suche) {
        // The search finds the text anywhere, because it is wrapped in % below, in the number as
        // text or in the name; kinds without a number search only the name. The same parameter
        // name is used twice.
        sql += q->sucheNummer ? QStringLiteral(" and (%1 like :AuswahlSuche or %2 like :AuswahlSuche)").arg(spalte(q->sucheNummer), spalte(q->name))
                              : QStringLiteral(" and %1 like :AuswahlSuche").arg(spalte(q->name));
    }
    if (q->festeOrdnung) {
        sql += QStringLiteral(" order by ") + spalte(q->festeOrdnung);
    } else {
        // Every kind without a fixed order has a number column, so sorting by number always has a
        // column to use.
        sql += QStringLiteral(" order by ")
            + spalte(InternalLeseBool(QStringLiteral("AuswahlSortNr"), false) ? q->nummer : q->name)
            + (InternalLeseBool(QStringLiteral("AuswahlSortDESC"), false) ? QStringLiteral(" desc") : QString());
    }
    sql += QStringLiteral(" limit :AuswahlLimit");

    auto query = GetQueryInstance();
    query->setSql(sql);
    if (q->mitMandant)
        query->paramByName(QStringLiteral("AuswahlMandant")).setAsInteger(FMandantID);
    if (suche)
        query->paramByName(QStringLiteral("AuswahlSuche")).setAsString(QLatin1Char('%') + Filter + QLatin1Char('%'));
    query->paramByName(QStringLiteral("AuswahlLimit"))
        .setAsInteger(Top != 0 ? Top : InternalLeseINT(QStringLiteral("AuswahlAnzahl"), 200));
    bedingung.bindTo(*query);
    query->open();
    for (; !query->eof(); query->next()) {
        const bool team = AuswahlTyp == awtTeam;
        TListViewRow& row = neueZeile(LVAuswahl, query->field(2).asString(), query->field(1).asString(),
                                      query->field(0).asInteger(), team ? kTeamZeilenHoehe : kZeilenHoehe);
        if (team) {
            row.object(kGuid).Text = query->field(3).asGuid();
            teamFarbe(LVAuswahl, row, static_cast<std::uint32_t>(query->field(4).asLargeInt()));
        }
    }
}

bool Tdm::AuswahlZeileVorhanden(TAuswahlTyp AuswahlTyp, int ID, const QString& Nummer)
{
    const AuswahlQuelle* q = quelle(AuswahlTyp);
    // Fixed rows, the "none" row of the cost centres and kinds without a table are always there.
    if (!q || (AuswahlTyp == awtKostenStelle && ID == -1) || AuswahlTyp == awtTeam || AuswahlTyp == awtLogIn)
        return true;
    // Kinds with a tag column are looked up by ID; cost centres and the cost-type kinds are looked
    // up by their number column, using Nummer.
    const bool perId = q->tag != nullptr;
    QString sql = QStringLiteral("select 1 from ") + spalte(q->tabelle) + QStringLiteral(" where ")
        + spalte(perId ? q->tag : q->nummer) + QStringLiteral(" = :Schluessel");
    if (q->mitMandant)
        sql += QStringLiteral(" and Mandant_ID = :AuswahlMandant");
    try {
        auto query = GetQueryInstance();
        query->setSql(sql + QStringLiteral(" limit 1"));
        if (perId)
            query->paramByName(QStringLiteral("Schluessel")).setAsInteger(ID);
        else
            query->paramByName(QStringLiteral("Schluessel")).setAsString(Nummer);
        if (q->mitMandant)
            query->paramByName(QStringLiteral("AuswahlMandant")).setAsInteger(FMandantID);
        query->open();
        return !query->eof();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Tdm::AuswahlZeileVorhanden: fehlgeschlagen, es gilt true"));
        // A file that cannot be read now refuses nothing; the stores report their own failures.
        return true;
    }
}
