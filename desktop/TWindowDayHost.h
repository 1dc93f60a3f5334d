#pragma once
// The main window as the host of the day overview and the time-entry editor: their requests go
// to the window's own steps.

#include "TDayHost.h"

class TWindowsForm;

class TWindowDayHost : public TDayHost {
public:
    explicit TWindowDayHost(TWindowsForm& window) : FWindow(window) {}
    void ZeigeBereich(int bereich, bool enabled) override;
    void BeendeCloudThread() override;
    void StarteUpdatePruefung(bool force) override;
    void SynchronisationFortsetzen() override;
    void TerminalTimerSchalten(bool an) override;
    void NachTagesUebersicht() override;
    bool BarcodeScanLaeuft() const override;
    bool Angemeldet() const override;
    void Button_TerminalSperrenClick() override;
    void OeffneAuswahl(TAuswahlTyp typ) override;
    void LadeZPZInEingabe(const RecordKey& Satz) override;
    RecordKey EditZPZ() const override;
    void NachTageswechsel() override;
    void ZeigeMonatskalender(TDateTime datum) override;
    void ZeigeFotosFuer(int typ, int id) override;

private:
    TWindowsForm& FWindow;
};
