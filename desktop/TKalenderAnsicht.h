#pragma once
// The month calendar: a grid of whole weeks (Monday to Sunday) around one month with the
// attendance and worked hours of each day, the month's name with arrows above it. Clicks reach
// the owner through its callback, delayed, so the clicked frame has returned before the owner
// rebuilds or frees the view.

#include "DateTime.h"
#include "TTagesStunden.h"

#include <QWidget>
#include <cstdint>
#include <functional>

class QGridLayout;
class TFrameKalenderHeader;
class TFrameTagesInfo;

class TKalenderAnsicht : public QWidget {
    Q_OBJECT
public:
    // The owner's reaction: the day, the month offset (-1, 0, +1) and whether the day is inside
    // the limits.
    using TReagiereAufClick = std::function<void(TDateTime Datum, int Monat, bool Innerhalb)>;

    explicit TKalenderAnsicht(QWidget* owner = nullptr);
    ~TKalenderAnsicht() override;

    void FormCreate();
    void setAktuellerMonat(TDateTime x);
    void TagesStundenAdd(TDateTime Datum, double ZPZ, double ZER);
    void TagesStundenClear();
    void StarteAnsicht();

    TDateTime AnzeigeErsterTag() const { return FAnzeigeErsterTag; }
    TDateTime AnzeigeLetzterTag() const { return FAnzeigeLetzterTag; }
    void setAnzeigeErsterTag(TDateTime v) { FAnzeigeErsterTag = v; }
    void setAnzeigeLetzterTag(TDateTime v) { FAnzeigeLetzterTag = v; }
    int AnzeigeAnzahlRows() const { return FAnzeigeAnzahlRows; }
    TDateTime ErsterDesMonat() const { return FErsterDesMonat; }
    TDateTime LetzterDesMonats() const { return FLetzterDesMonats; }
    void setBegrenzungDatumVergangenheit(TDateTime v) { FBegrenzungDatumVergangenheit = v; }
    void setBegrenzungDatumZukunft(TDateTime v) { FBegrenzungDatumZukunft = v; }
    void setHinterGrundFarbeAusserhalb(std::uint32_t v) { FHinterGrundFarbeAusserhalb = v; }
    void setHinterGrundFarbeHeute(std::uint32_t v) { FHinterGrundFarbeHeute = v; }
    void setHinterGrundFarbeNormal(std::uint32_t v) { FHinterGrundFarbeNormal = v; }
    void setHinterGrundFarbeWochenende(std::uint32_t v) { FHinterGrundFarbeWochenende = v; }
    void setReagiereAufClick(TReagiereAufClick v) { FReagiereAufClick = std::move(v); }
    std::uint32_t HinterGrundFarbeAusserhalb() const { return FHinterGrundFarbeAusserhalb; }
    std::uint32_t HinterGrundFarbeHeute() const { return FHinterGrundFarbeHeute; }
    std::uint32_t HinterGrundFarbeNormal() const { return FHinterGrundFarbeNormal; }
    std::uint32_t HinterGrundFarbeWochenende() const { return FHinterGrundFarbeWochenende; }
    const TTagesStundenCollection& TSC() const { return FTSC; }

    // The day frames of the grid as last built, first shown day first.
    const std::vector<TFrameTagesInfo*>& Tage() const { return FTage; }
    TFrameKalenderHeader* Header() const { return FHeader; }

    QWidget* Layout_Kalender = nullptr;
    QWidget* KalenderGrid = nullptr;

private:
    void ReagiereAufFrameKlick(TDateTime Datum);
    void ReagiereAufHeaderPfeilKlick(int Richtung);

    int FAnzeigeAnzahlRows = 0;
    TDateTime FAnzeigeErsterTag;
    TDateTime FAnzeigeLetzterTag;
    TDateTime FLetzterDesMonats;
    TDateTime FErsterDesMonat;
    std::uint32_t FHinterGrundFarbeWochenende = 0;
    std::uint32_t FHinterGrundFarbeNormal = 0;
    std::uint32_t FHinterGrundFarbeAusserhalb = 0;
    TTagesStundenCollection FTSC;
    TReagiereAufClick FReagiereAufClick;
    TDateTime FBegrenzungDatumVergangenheit;
    TDateTime FBegrenzungDatumZukunft;
    std::uint32_t FHinterGrundFarbeHeute = 0;

    QGridLayout* FGrid = nullptr;
    TFrameKalenderHeader* FHeader = nullptr;
    std::vector<TFrameTagesInfo*> FTage;
};
