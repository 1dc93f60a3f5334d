#pragma once
// The main window as the host of the day overview: the overview's requests go to the window's
// own steps.

#include "DayHost.h"

class TWindowsForm;

class TWindowDayHost : public TDayHost {
public:
    explicit TWindowDayHost(TWindowsForm& window) : FWindow(window) {}
    void ZeigeBereich(int bereich, bool enabled) override;
    void BeendeCloudThread() override;
    void StarteUpdatePruefung(bool force) override;
    bool BarcodeScanLaeuft() const override;
    void OeffneAuswahl(TAuswahlTyp typ) override;

private:
    TWindowsForm& FWindow;
};
