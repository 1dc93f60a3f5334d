/*
 * Fills a list view with the detail rows of one planning entry, in this order: the team, the
 * object, up to two addresses with their telephone numbers, the cost type and the description. The
 * entry is read in one query joined with its team row, and each address is read by its own query.
 * A local row builder measures each value's word-wrapped height with a font of fixed pixel size
 * and stacks the rows in the order they are added. Next to its visible label and value, each row
 * carries a hidden field name and a tag.
 */
#include "Tdm.h"
#include "FailureText.h"

#include "DbError.h"
#include "Guid.h"
#include "PlanningTypes.h"

#include <QFont>
#include <QFontMetricsF>
#include <QtMath>
#include <exception>

namespace {

// Layout of a detail row on the desktop.
constexpr int BezeichnungX = 5;
// Values start at this x, and the label column takes the space from BezeichnungX up to here.
constexpr int WertX = 200;
constexpr int ZeileY = 10;
// Smallest row height: a row only grows when its value measures over 29 pixels (10 + 29 + 5 = 44).
constexpr int MinZeilenHoehe = 44;
constexpr int SchriftGroesse = 13;
constexpr int TeamZeileHoehe = 48; // the team row's height when its colour box is placed

// Builds the rows one after the other; the value height of an empty value is not measured, the
// row keeps the height measured last.
class DetailZeilen {
public:
    // The family changes only when the list names one, but the pixel size is always
    // SchriftGroesse, so every value is measured at the same size.
    explicit DetailZeilen(TListViewData& lv) : m_lv(lv)
    {
        if (!lv.ValueFontFamily.isEmpty())
            m_font.setFamily(lv.ValueFontFamily);
        m_font.setPixelSize(SchriftGroesse);
    }

    // Appends a row with a visible label and value and a hidden Feld object holding feld, then
    // returns the stored row so the caller can add objects such as a colour box.
    TListViewRow& neu(const QString& bezeichnung, const QString& wert, const QString& feld, int tag)
    {
        // The value width is the list width minus the value column's start and a 25 pixel margin:
        // a 400 pixel list gives 400 - 225 = 175.
        const int wertBreite = m_lv.Width - (WertX + 25);
        if (!wert.trimmed().isEmpty()) {
            const QFontMetricsF fm(m_font);
            // The value is word-wrapped into that width with a practically unbounded height; for
            // measuring, the width is held to at least 1.
            const QRectF r = fm.boundingRect(QRectF(0, 0, qMax(wertBreite, 1), 1.0e6),
                                             Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, wert);
            // Rounded up: a row never cuts the last line of its value.
            m_wertHoehe = qCeil(r.height());
        }
        TListViewRow row;
        row.Tag = tag;
        TListViewObject& b = row.object(QStringLiteral("Bezeichnung"));
        b.Text = bezeichnung;
        b.Visible = true;
        // The label box runs from x 5 to 200 and is 34 pixels high, whatever height the value has.
        b.Rect = QRect(BezeichnungX, ZeileY, WertX - BezeichnungX, MinZeilenHoehe - ZeileY);
        TListViewObject& w = row.object(QStringLiteral("Wert"));
        w.Text = wert;
        w.Visible = true;
        w.Rect = QRect(WertX, ZeileY, wertBreite, m_wertHoehe);
        TListViewObject& f = row.object(QStringLiteral("Feld"));
        f.Text = feld;
        f.Visible = false;
        // Worked: a one-line value measured at 17 pixels gives 10 + 17 + 5 = 32, so the row stays
        // 44; a three-line value at 51 gives 66.
        row.Height = qMax(MinZeilenHoehe, ZeileY + m_wertHoehe + 5);
        m_lv.Rows.push_back(std::move(row));
        return m_lv.Rows.back();
    }

private:
    TListViewData& m_lv;
    QFont m_font;
    int m_wertHoehe = 0;
};

} // namespace

// The list is cleared first, so a text that is not a GUID, an entry that is not found or an early
// failure all leave it empty.
void Tdm::Planung_FuelleListviewDetailanzeige(TListViewData& DetailLV, const QString& GUID, bool FuerPhone)
{
    // The phone layout is not used on this platform: every list gets the desktop layout.
    Q_UNUSED(FuerPhone);
    DetailLV.Rows.clear();
    if (!Guid::isGuidText(GUID))
        return;
    DetailZeilen zeilen(DetailLV);
    try {
        auto q = GetQueryInstance();
        // The left outer join keeps an entry that has no team row; its MTM_ columns then read as
        // null. The tenant is appended as a number, and the GUID is bound as a parameter.
        q->setSql(QStringLiteral(
                      " select p.*, t.MTM_Bezeichnung, t.MTM_Farbe from Planung p "
                      " left outer join Planung_Team t on t.MTM_GUID = p.MPL_MTM_GUID and t.Mandant_ID = p.Mandant_ID "
                      " where p.MPL_GUID = :MPL_GUID and p.Mandant_ID = ")
                  + QString::number(FMandantID));
        q->paramByName(QStringLiteral("MPL_GUID")).setAsGuid(GUID);
        q->open();
        if (q->eof())
            return;

        // 1. Who does the job.
        const QString team = q->fieldByName(QStringLiteral("MPL_MTM_GUID")).asGuid();
        // A GUID text under ten characters and the no-team marker both count as no team.
        if (team.size() < 10 || team == OhneTeamGUID) {
            zeilen.neu(QStringLiteral("Mitarbeiter / Team:"), QStringLiteral("Kein Team ausgewählt"), QStringLiteral("Team"), tetTeam);
        } else {
            const std::uint32_t farbe = static_cast<std::uint32_t>(q->fieldByName(QStringLiteral("MTM_Farbe")).asLargeInt());
            TListViewRow& row = zeilen.neu(QStringLiteral("Mitarbeiter / Team:"),
                                           q->fieldByName(QStringLiteral("MTM_Bezeichnung")).asString(),
                                           QStringLiteral("Team"), tetTeam);
            // The value text gets KontrastFarbe of the team colour; a colour of 0 gets only this
            // text colour and no box.
            row.object(QStringLiteral("Wert")).TextColor = KontrastFarbe(farbe);
            if (farbe != 0) {
                TListViewObject& bild = row.object(QStringLiteral("Background"));
                // The box starts 2 pixels left of the value column, 5 pixels from the top, and is
                // 38 pixels high; a 400 pixel list gives a box 400 - 200 - 35 = 165 pixels wide.
                bild.Rect = QRect(WertX - 2, 5, DetailLV.Width - WertX - 35, TeamZeileHoehe - 10);
                bild.Visible = true;
                bild.HasBitmap = true;
                bild.BitmapColor = farbe;
            }
        }

        // 2. For which object.
        zeilen.neu(QStringLiteral("Objekt:"), Planung_GibObjektAlsText(*q, false), QStringLiteral("Objekt"), tetObjekt);

        // 3./4. The billing and the service address with their telephone numbers.
        int rAdr = 0;
        int lAdr = 0;
        // Planung_GibObjektAdressen fills both address IDs; a value of 0 or less skips that
        // address block.
        Planung_GibObjektAdressen(*q, rAdr, lAdr);
        // Each address block has its own query and its own try, so a failing address drops only
        // its own rows and the rows after it are still added.
        auto adresse = [&](int adrId, const QString& bezeichnung) {
            try {
                auto a = GetQueryInstance();
                a->setSql(QStringLiteral(" select * from A_Adressen where ADR_ID = :ADR_ID and Mandant_ID = ") + QString::number(FMandantID));
                a->paramByName(QStringLiteral("ADR_ID")).setAsInteger(adrId);
                a->open();
                if (a->eof())
                    return;
                // The address title row has tag -1 and no field name, unlike the telephone rows
                // below it.
                zeilen.neu(bezeichnung, a->fieldByName(QStringLiteral("adr_sortierung")).asString(), QString(), -1);
                const QString einzug = QStringLiteral("    ");
                const struct {
                    QString bezeichnung;
                    const char* spalte;
                } telefone[] = {
                    {QStringLiteral("    Telefon 1:"), "adr_tel1"},
                    {QStringLiteral("    Telefon 2:"), "adr_tel2"},
                    {einzug + a->fieldByName(QStringLiteral("adr_tel3beschr")).asString(), "adr_tel3"},
                    {einzug + a->fieldByName(QStringLiteral("adr_tel4beschr")).asString(), "adr_tel4"},
                };
                for (const auto& tel : telefone) {
                    const QString nummer = a->fieldByName(QLatin1String(tel.spalte)).asString();
                    // Numbers with fewer than two non-space characters are left out, so an empty
                    // telephone column adds no row.
                    if (nummer.trimmed().size() >= 2)
                        zeilen.neu(tel.bezeichnung, nummer, QStringLiteral("TelNummer"), tetTelefon);
                }
            } catch (const std::exception&) {
                FailureText::logCaught(QStringLiteral("Tdm::Planung_FuelleListviewDetailanzeige: fehlgeschlagen, es bleibt beim bisherigen Stand"));
                // This address block ends here; the list goes on.
            }
        };
        if (rAdr > 0)
            adresse(rAdr, QStringLiteral("  Adresse R:"));
        // When both IDs are equal the address is shown once, under R.
        if (lAdr > 0 && lAdr != rAdr)
            adresse(lAdr, QStringLiteral("  Adresse L:"));

        // 5./6. Cost type and description.
        zeilen.neu(QStringLiteral("Kategorie/Kostenart:"), GibKABezVonKA(q->fieldByName(QStringLiteral("MPL_KA")).asString()),
                   QStringLiteral("Kostenart"), tetKostenArt);
        zeilen.neu(QStringLiteral("Beschreibung:"), q->fieldByName(QStringLiteral("MPL_Text")).asString(),
                   QStringLiteral("MPL_Text"), tetMemo);
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Tdm::Planung_FuelleListviewDetailanzeige: fehlgeschlagen, es bleibt beim bisherigen Stand"));
        // The rows built so far stay; the caller sees no error.
    }
}
