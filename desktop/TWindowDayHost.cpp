/*
 * Passes each request of the day overview and the time-entry editor to the main window it was made
 * with, which must outlive this host. Most requests go to the window step of the same name; a few
 * go to differently named steps or read the window's fields directly.
 */
#include "TWindowDayHost.h"

#include "TWindowsForm.h"

void TWindowDayHost::ZeigeBereich(int bereich, bool enabled) { FWindow.ZeigeBereich(bereich, enabled); }
void TWindowDayHost::BeendeCloudThread()
{
    // The editor stores again: the entry is being edited, and the synchronisation waits for its save.
    FWindow.FSyncTrotzOffenemEintrag = false;
    FWindow.BeendeCloudThread();
}
void TWindowDayHost::StarteUpdatePruefung(bool force) { FWindow.StarteUpdatePruefung(force); }
void TWindowDayHost::SynchronisationFortsetzen() { FWindow.SynchronisationFortsetzen(); }
void TWindowDayHost::TerminalTimerSchalten(bool an) { FWindow.TerminalTimerSchalten(an); }
void TWindowDayHost::NachTagesUebersicht() { FWindow.NachTagesUebersicht(); }
// A scan counts as running exactly while the window holds a barcode scanner object.
bool TWindowDayHost::BarcodeScanLaeuft() const { return FWindow.FBarcodeScanner != nullptr; }
bool TWindowDayHost::Angemeldet() const { return FWindow.bAngemeldet; }
void TWindowDayHost::ZeigeMonatskalender(TDateTime datum) { FWindow.ZeigeMonatskalender(datum); }
// The photos for a type and id are shown by the window's Button3Click step.
void TWindowDayHost::ZeigeFotosFuer(int typ, int id) { FWindow.Button3Click(typ, id); }
// Passes a default Qt::Alignment, with no alignment flags set.
void TWindowDayHost::OeffneAuswahl(TAuswahlTyp typ) { FWindow.OeffneAuswahl(typ, Qt::Alignment()); }
void TWindowDayHost::LadeZPZInEingabe(const RecordKey& Satz) { FWindow.LadeZPZInEingabe(Satz); }
RecordKey TWindowDayHost::EditZPZ() const { return FWindow.EintragZPZ(); }
// After a change of day the window shows no entries.
void TWindowDayHost::NachTageswechsel() { FWindow.ZeigeKeineEintraege(); }
void TWindowDayHost::Button_TerminalSperrenClick() { FWindow.Button_TerminalSperrenClick(); }
