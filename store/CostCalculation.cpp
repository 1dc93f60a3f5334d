/*
 * Works out the cost and billing amounts of one entry from its type. The type chooses the unit
 * cost and rate (from the person, the article or the cost type's km rate) and the multiplier
 * (hours or km), and the amounts are rounded to two places. When the person, article or cost type
 * is missing, the rates stay 0 and the amounts are skipped.
 */
#include "CostCalculation.h"

#include "Rounding.h"

#include <cmath>

namespace CostCalculation {

ArticleSource articleSourceFor(int type)
{
    switch (type) {
    case 3: return ArticleSource::Leistung;
    case 9: return ArticleSource::Material;
    default: return ArticleSource::None;
    }
}

bool needsPerson(int type) { return type >= 0 && type <= 2; }
bool needsCostType(int type) { return type == 2 || type == 4 || type == 5 || type == 6; }

Result compute(const Inputs& in)
{
    Result r;
    double multiplier = 0.0;
    const double kmAnsatz = in.costType ? in.costType->kmAnsatz : 0.0;
    switch (in.type) {
    case 0:
    case 1:
        if (in.person) {
            r.kostenStd = in.person->kostenStd;
            r.ansatz = in.person->verrechnenStd;
        }
        multiplier = in.std100;
        break;
    case 2: {
        // Type 2 scales the billing rate by the cost type's hour factor, or by 1 when there is no
        // cost type. A rate of 80 with a factor of 1.5 gives 120 per hour.
        const double factor = in.costType ? in.costType->stundenFaktor : 1.0;
        if (in.person) {
            r.kostenStd = in.person->kostenStd;
            r.ansatz = in.person->verrechnenStd * factor;
        }
        multiplier = in.std100;
        break;
    }
    case 3:
    case 9:
        if (in.article) {
            r.kostenStd = in.article->purchasePrice();
            r.ansatz = in.article->salesPrice();
        }
        multiplier = in.std100;
        break;
    case 4:
        r.kostenStd = kmAnsatz;
        r.ansatz = kmAnsatz;
        multiplier = in.std100;
        break;
    case 5:
        r.kostenStd = kmAnsatz;
        r.ansatz = kmAnsatz;
        // Only type 5 multiplies by the kilometres instead of the hours.
        multiplier = double(in.km);
        break;
    case 6:
        // Type 6 has a cost rate only, so only betrag is filled.
        r.kostenStd = kmAnsatz;
        multiplier = in.std100;
        break;
    default:
        break;
    }
    // An amount is computed only when both the multiplier and its own rate are non-zero; otherwise
    // it keeps the value Result started with.
    if (multiplier != 0.0) {
        if (r.kostenStd != 0.0)
            r.betrag = Rounding::to2Places(r.kostenStd * multiplier);
        if (r.ansatz != 0.0)
            r.rechnungsBetrag = Rounding::to2Places(r.ansatz * multiplier);
    }
    return r;
}

}
