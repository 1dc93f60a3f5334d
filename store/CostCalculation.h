#pragma once
// The four money values of a time entry from its type and the master data that apply to it.
// Pure arithmetic; the business module reads the rows and writes the result.

#include <optional>

namespace CostCalculation {

struct PersonRates {
    double kostenStd = 0.0;      // cost per hour
    double verrechnenStd = 0.0;  // billing rate per hour
};

struct CostTypeRates {
    double stundenFaktor = 0.0;  // factor on the billing rate of type 2
    double kmAnsatz = 0.0;       // rate per unit or per kilometre
};

struct ArticlePrices {
    int aktiveWaehrung = 0;      // 1: the prices of the active currency apply, else the euro prices
    double aktuellerEP = 0.0;
    double vpKalkuliert = 0.0;
    double aktuellerEP_EURO = 0.0;
    double vpKalkuliert_EURO = 0.0;

    double purchasePrice() const { return aktiveWaehrung == 1 ? aktuellerEP : aktuellerEP_EURO; }
    double salesPrice() const { return aktiveWaehrung == 1 ? vpKalkuliert : vpKalkuliert_EURO; }
};

// What the computation needs; a master row that was not found stays empty.
struct Inputs {
    int type = 0;                 // ZER_Type
    double std100 = 0.0;          // hours or quantity
    int km = 0;
    std::optional<PersonRates> person;
    std::optional<CostTypeRates> costType;
    std::optional<ArticlePrices> article;  // ZER_Leistung for type 3, ZER_MAT_ID for type 9
};

struct Result {
    double ansatz = 0.0;          // billing rate, unrounded
    double kostenStd = 0.0;       // cost rate, unrounded
    double betrag = 0.0;          // cost amount, two places
    double rechnungsBetrag = 0.0; // invoice amount, two places
};

// Which article's prices an entry type uses: the service (ZER_Leistung) for type 3, the booked
// material (ZER_MAT_ID) for type 9, none otherwise.
enum class ArticleSource { None, Leistung, Material };
ArticleSource articleSourceFor(int type);
// Whether the type needs the person's rates or the cost type's row.
bool needsPerson(int type);
bool needsCostType(int type);

Result compute(const Inputs& in);

}
