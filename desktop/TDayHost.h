#pragma once
// What the day overview and the time-entry editor ask of the window around them: showing an
// area, the synchronisation thread, the terminal timer, the attendance editor and the pick lists.
// The defaults do what a window without those parts does: nothing.

#include "GlobalTypes.h"

#include <cstdint>

class TDayHost {
public:
    virtual ~TDayHost() = default;
    virtual void ZeigeBereich(int /*bereich*/, bool /*enabled*/) {}
    virtual void BeendeCloudThread() {}
    virtual void StarteUpdatePruefung(bool /*force*/) {}
    virtual void TerminalTimerSchalten(bool /*an*/) {}
    virtual void LadeZPZInEingabe(std::int32_t /*MobileID*/) {}
    virtual void OeffneAuswahl(TAuswahlTyp /*typ*/) {}
    // After every rebuild of the day overview: the window's own steps (planner button, team bars).
    virtual void NachTagesUebersicht() {}
    // While a barcode burst is being collected the editor's buttons do nothing.
    virtual bool BarcodeScanLaeuft() const { return false; }
    virtual void Button_TerminalSperrenClick() {}
};
