#pragma once
// Worked hours and attendance hours of one calendar day, and their list with look-up by day;
// filled by the calendar data loader and held by the month calendar view.

#include "platform/core/DateTime.h"

#include <QtGlobal>

#include <memory>
#include <vector>

class TTagesStunden {
public:
    TTagesStunden() = default;
    static std::unique_ptr<TTagesStunden> CreateMitDatumUndZPZundZER(TDateTime Datum, double ZPZ, double ZER);

    TDateTime Datum() const { return FDatum; }
    double PraesenzZeit() const { return FPraesenzZeit; }
    double ArbeitsZeit() const { return FArbeitsZeit; }
    void setDatum(TDateTime value) { FDatum = value; }
    void setPraesenzZeit(double value) { FPraesenzZeit = value; }
    void setArbeitsZeit(double value) { FArbeitsZeit = value; }

private:
    double FArbeitsZeit = 0.0;
    TDateTime FDatum;
    double FPraesenzZeit = 0.0;
};

// Owns its items; unsorted, searched linearly.
class TTagesStundenCollection {
public:
    void Add(std::unique_ptr<TTagesStunden> item) { m_items.push_back(std::move(item)); }
    void Clear() { m_items.clear(); }
    qsizetype Count() const { return qsizetype(m_items.size()); }
    TTagesStunden* Items(qsizetype index) const { return m_items.at(std::size_t(index)).get(); }

    // Index of the first item of the same day (the time of day of both is ignored), or -1.
    qint32 GibIndexZuDatum(TDateTime Datum) const;

private:
    std::vector<std::unique_ptr<TTagesStunden>> m_items;
};
