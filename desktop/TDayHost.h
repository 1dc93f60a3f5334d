#pragma once
// What the day overview and the time-entry editor ask of the window around them: showing an
// area, the synchronisation thread, the terminal timer, the attendance editor and the pick lists.
// The defaults do what a window without those parts does: nothing.

#include "DateTime.h"
#include "GlobalTypes.h"
#include "RecordKey.h"

#include <cstdint>

class TDayHost {
public:
    virtual ~TDayHost() = default;
    virtual void ZeigeBereich(int /*bereich*/, bool /*enabled*/) {}
    virtual void BeendeCloudThread() {}
    virtual void StarteUpdatePruefung(bool /*force*/) {}
    // A team step of the entry was refused (its group waits for what another device saved): the
    // entry stays open, and the synchronisation goes on meanwhile, since it may bring what the
    // step waits for; the editor's next store stops it again.
    virtual void SynchronisationFortsetzen() {}
    virtual void TerminalTimerSchalten(bool /*an*/) {}
    virtual void LadeZPZInEingabe(const RecordKey& /*Satz*/) {}
    // After a move to another day: the attendance editor is emptied and disabled.
    virtual void NachTageswechsel() {}
    // The attendance record in its editor, MobileID 0 without one.
    virtual RecordKey EditZPZ() const { return RecordKey(); }
    virtual void OeffneAuswahl(TAuswahlTyp /*typ*/) {}
    // After every rebuild of the day overview: the window's own steps (planner button, team bars).
    virtual void NachTagesUebersicht() {}
    // Opens the photo area with the photos of an object (kind 0 to 4 as TObjektTyp, its id).
    virtual void ZeigeFotosFuer(int /*typ*/, int /*id*/) {}
    // Shows the month calendar of the day in the day overview's calendar place.
    virtual void ZeigeMonatskalender(TDateTime /*datum*/) {}
    // While a barcode burst is being collected the editor's buttons do nothing.
    virtual bool BarcodeScanLaeuft() const { return false; }
    // While nobody is logged in the overview and the editor book nothing.
    virtual bool Angemeldet() const { return true; }
    virtual void Button_TerminalSperrenClick() {}
};
