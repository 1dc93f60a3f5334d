/*
 * Fills a time entry's cost fields. The entry's type and references are read first, then only the
 * master rows that type needs: the person, the cost type or the article's prices.
 * CostCalculation::compute turns them into the rate, hourly cost, amount and invoice amount, which
 * are written back in one update. Every master read is limited to the logged-in tenant. A missing
 * master row reaches compute as an empty optional.
 */
#include "Tdm.h"

#include "CostCalculation.h"
#include "ZerStatements.h"

namespace {

// The person's cost per hour and billing rate per hour, or nullopt when the tenant has no such
// person.
std::optional<CostCalculation::PersonRates> lesePerson(Tdm& d, int lpeId)
{
    auto q = d.GetQueryInstance();
    q->setSql(QStringLiteral("SELECT LPE_KostenStd, LPE_VerrechnenStd FROM A_PERSONAL WHERE Mandant_ID = ")
              + QString::number(d.FMandantID) + QStringLiteral(" AND LPE_ID = :LPE"));
    q->paramByName(QStringLiteral("LPE")).setAsInteger(lpeId);
    q->open();
    if (q->eof())
        return std::nullopt;
    return CostCalculation::PersonRates{ q->field(0).asFloat(), q->field(1).asFloat() };
}

// The cost type's hour factor and kilometre rate. The number must match exactly, case included.
std::optional<CostCalculation::CostTypeRates> leseKostenart(Tdm& d, const QString& zka)
{
    auto q = d.GetQueryInstance();
    q->setSql(QStringLiteral("SELECT ZKA_StundenFaktor, ZKA_KmAnsatz FROM Z_Kostenart WHERE Mandant_ID = ")
              + QString::number(d.FMandantID) + QStringLiteral(" AND ZKA_Nr = :ZKA"));
    q->paramByName(QStringLiteral("ZKA")).setAsString(zka);
    q->open();
    if (q->eof())
        return std::nullopt;
    return CostCalculation::CostTypeRates{ q->field(0).asFloat(), q->field(1).asFloat() };
}

// Only the price row with MAT_MAF_NR = 0 is read. It carries the active currency and both price
// pairs.
std::optional<CostCalculation::ArticlePrices> lesePreise(Tdm& d, int matId)
{
    auto q = d.GetQueryInstance();
    q->setSql(QStringLiteral("SELECT MAT_AktiveWaehrung, MAT_AktuellerEP, MAT_VPKalkuliert, MAT_AktuellerEP_EURO,"
                             " MAT_VPKalkuliert_EURO FROM M_MATERIALPREISE WHERE Mandant_ID = ")
              + QString::number(d.FMandantID) + QStringLiteral(" AND MAT_ID = :MAT AND MAT_MAF_NR = 0"));
    q->paramByName(QStringLiteral("MAT")).setAsInteger(matId);
    q->open();
    if (q->eof())
        return std::nullopt;
    return CostCalculation::ArticlePrices{ q->field(0).asInteger(), q->field(1).asFloat(), q->field(2).asFloat(),
                                           q->field(3).asFloat(), q->field(4).asFloat() };
}

}

// Returns false without writing when the entry is not found. Otherwise it returns what the update
// returns.
bool ZerStatements::speichernKosten(Tdm& d, const RecordKey& satz)
{
    CostCalculation::Inputs in;
    int lpe = 0;
    QString zka;
    int leistung = 0;
    int matId = 0;
    {
        // The entry's query lives only in this block, so it has ended before the master reads and
        // the update run.
        auto q = select(d, satz, QStringLiteral("ZER_Type, ZER_LPE, ZER_ZKA, ZER_Std100, ZER_Km, ZER_Leistung, ZER_MAT_ID"));
        if (q->eof())
            return false;
        in.type = q->field(0).asInteger();
        lpe = q->field(1).asInteger();
        zka = q->field(2).asString();
        in.std100 = q->field(3).asFloat();
        in.km = q->field(4).asInteger();
        leistung = q->field(5).asInteger();
        matId = q->field(6).asInteger();
    }
    // Only the master rows the entry's type uses are read.
    if (CostCalculation::needsPerson(in.type))
        in.person = lesePerson(d, lpe);
    if (CostCalculation::needsCostType(in.type))
        in.costType = leseKostenart(d, zka);
    // Service and material entries both read prices from the same table, keyed by ZER_Leistung or
    // ZER_MAT_ID respectively.
    switch (CostCalculation::articleSourceFor(in.type)) {
    case CostCalculation::ArticleSource::Leistung: in.article = lesePreise(d, leistung); break;
    case CostCalculation::ArticleSource::Material: in.article = lesePreise(d, matId); break;
    case CostCalculation::ArticleSource::None: break;
    }
    const CostCalculation::Result r = CostCalculation::compute(in);
    return update(d, satz,
                  QStringLiteral("ZER_Ansatz = :Ansatz, ZER_KostenStd = :KostenStd, ZER_Betrag = :Betrag,"
                                 " ZER_RechnungsBetrag = :RechnungsBetrag"),
                  [&](DbQuery& q) {
                      q.paramByName(QStringLiteral("Ansatz")).setAsFloat(r.ansatz);
                      q.paramByName(QStringLiteral("KostenStd")).setAsFloat(r.kostenStd);
                      q.paramByName(QStringLiteral("Betrag")).setAsFloat(r.betrag);
                      q.paramByName(QStringLiteral("RechnungsBetrag")).setAsFloat(r.rechnungsBetrag);
                  });
}

void Tdm::ZER_speichernKosten(const RecordKey& Satz)
{
    // The result is discarded, so a missing entry passes unnoticed here.
    ZerStatements::speichernKosten(*this, Satz);
}
