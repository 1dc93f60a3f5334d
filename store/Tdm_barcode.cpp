/*
 * Splits a scanned text into a TBarcodeDaten. A text starting with "%" is a person code, split at
 * "/". A last part ending in KOMMT, GEHT or ENDE gives a presence code and returns at once.
 * Otherwise the first matching rule sets the fields: a "/" cost type, a "$" or "!" object, a "+"
 * count, or a plain article. teileKostenArt then splits the cost type at "*". Each constructor
 * registers itself in a file-level pointer that instance() returns.
 */
#include "Tdm_barcode.h"

#include <QStringList>

namespace {
// Each constructor overwrites this, so the most recently created instance wins. Only that same
// instance's destructor clears it.
Tdm_barcode* g_instance = nullptr;

// The cost type of a code may carry extras after "*": F billing code, M material, T text,
// K cost centre. A later extra of the same letter wins; unknown letters are ignored.
void teileKostenArt(TBarcodeDaten& d)
{
    if (d.KostenArt().isEmpty())
        return;
    // Example: " 12*F99*Kabc " gives cost type "12", Faktura "99" and KostenStelle "abc". Empty
    // pieces, such as the middle one in "12**F1", are skipped.
    const QStringList teile = d.KostenArt().trimmed().split(QLatin1Char('*'));
    d.SetKostenArt(teile.value(0));
    for (qsizetype i = 1; i < teile.size(); ++i) {
        const QString& t = teile.at(i);
        if (t.isEmpty())
            continue;
        const QString rest = t.mid(1);
        switch (t.at(0).unicode()) {
        case 'F': d.SetFaktura(rest); break;
        case 'M': d.SetMaterialID(rest); break;
        case 'T': d.SetText(rest); break;
        case 'K': d.SetKostenStelle(rest); break;
        default: break;
        }
    }
}
} // namespace

Tdm_barcode::Tdm_barcode(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("dm_barcode"));
    g_instance = this;
}

Tdm_barcode::~Tdm_barcode()
{
    if (g_instance == this)
        g_instance = nullptr;
}

Tdm_barcode* Tdm_barcode::instance() { return g_instance; }

std::unique_ptr<TBarcodeDaten> Tdm_barcode::BarcodeSplit(const QString& B) const
{
    auto d = std::make_unique<TBarcodeDaten>();
    d->SetBarcode(B);
    d->SetTyp(QStringLiteral("Z"));

    // A person's code splits at every "/", each later part keeping its "/"; any other code is one part.
    QStringList teile;
    // Example: "%17/kommt" gives the parts "%17" and "/kommt" and PersonalNr "17". A "%" text
    // without "/" stays one part.
    if (B.startsWith(QLatin1Char('%'))) {
        qsizetype start = 0;
        for (qsizetype i = 1; i <= B.size(); ++i) {
            if (i == B.size() || B.at(i) == QLatin1Char('/')) {
                teile << B.mid(start, i - start);
                start = i;
            }
        }
        d->SetPersonalNr(teile.first().mid(1));
    } else {
        teile << B;
    }
    const QString first = teile.first();
    const QString last = teile.last();

    const QString lastGross = last.toUpper();
    // This tests the last part of any text, not only person codes. A match returns before
    // teileKostenArt runs.
    if (lastGross.endsWith(QLatin1String("KOMMT")))
        d->SetPraesenzCode(QStringLiteral("KOMMT"));
    else if (lastGross.endsWith(QLatin1String("GEHT")))
        d->SetPraesenzCode(QStringLiteral("GEHT"));
    else if (lastGross.endsWith(QLatin1String("ENDE")))
        d->SetPraesenzCode(QStringLiteral("ENDE"));
    if (!d->PraesenzCode().isEmpty())
        return d;

    // Every later part of a person code starts with "/", so this branch takes any person code with
    // two or more parts. The "$" and "!" branch is reached only by texts not starting with "%".
    if (last.startsWith(QLatin1Char('/'))) {
        d->SetKostenArt(last.mid(1));
        d->SetTyp(QStringLiteral("Z"));
    } else if (last.startsWith(QLatin1Char('$')) || last.startsWith(QLatin1Char('!'))) {
        // Example: "$A.5/3*F9" gives Auftrag "A.5", which keeps its prefix, and cost type "3*F9",
        // which teileKostenArt later splits. Only the address drops its leading ".".
        QString obj = last.mid(1);
        const qsizetype slash = obj.indexOf(QLatin1Char('/'));
        if (slash >= 0) {
            d->SetKostenArt(obj.mid(slash + 1));
            obj = obj.left(slash);
        }
        if (!obj.isEmpty()) {
            if (obj.startsWith(QLatin1String("A.")))
                d->SetAuftrag(obj);
            else if (obj.startsWith(QLatin1String("W.")))
                d->SetWerkauftrag(obj);
            else if (obj.startsWith(QLatin1Char('.')))
                d->SetAdresse(obj.mid(1));
            else
                d->SetProjekt(obj);
        }
    } else if (first.startsWith(QLatin1Char('%'))) {
        d->SetPersonalNr(first.mid(1));
    } else if (first.startsWith(QLatin1Char('+'))) {
        // Example: "+3-X12" gives Anzahl "3" and Artikel "X12". "+3" gives Anzahl "3" and leaves
        // the article empty.
        const qsizetype minus = first.indexOf(QLatin1Char('-'));
        if (minus >= 0) {
            d->SetAnzahl(first.mid(1, minus - 1));
            d->SetArtikel(first.mid(minus + 1));
        } else {
            d->SetAnzahl(first.mid(1));
        }
        d->SetAnzahlGescannt(true);
        d->SetTyp(QStringLiteral("A"));
    } else {
        d->SetArtikel(first);
        if (d->Anzahl().isEmpty())
            d->SetAnzahl(QStringLiteral("1"));
        d->SetAnzahlGescannt(false);
        d->SetTyp(QStringLiteral("A"));
    }
    teileKostenArt(*d);
    return d;
}
