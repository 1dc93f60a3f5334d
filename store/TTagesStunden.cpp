#include "TTagesStunden.h"

#include <cmath>

std::unique_ptr<TTagesStunden> TTagesStunden::CreateMitDatumUndZPZundZER(TDateTime Datum, double ZPZ, double ZER)
{
    auto item = std::make_unique<TTagesStunden>();
    item->setDatum(Datum);
    item->setPraesenzZeit(ZPZ);
    item->setArbeitsZeit(ZER);
    return item;
}

qint32 TTagesStundenCollection::GibIndexZuDatum(TDateTime Datum) const
{
    // Whole-number truncation, as the day values are compared elsewhere; from 1900 on it equals
    // the calendar day.
    const double day = std::trunc(Datum.value());
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        if (std::trunc(m_items[i]->Datum().value()) == day)
            return qint32(i);
    }
    return -1;
}
