#include "TWindowDayHost.h"

#include "TWindowsForm.h"

void TWindowDayHost::ZeigeBereich(int bereich, bool enabled) { FWindow.ZeigeBereich(bereich, enabled); }
void TWindowDayHost::BeendeCloudThread() { FWindow.BeendeCloudThread(); }
void TWindowDayHost::StarteUpdatePruefung(bool force) { FWindow.StarteUpdatePruefung(force); }
void TWindowDayHost::TerminalTimerSchalten(bool an) { FWindow.TerminalTimerSchalten(an); }
void TWindowDayHost::NachTagesUebersicht() { FWindow.NachTagesUebersicht(); }
bool TWindowDayHost::BarcodeScanLaeuft() const { return FWindow.FBarcodeScanner != nullptr; }
void TWindowDayHost::ZeigeMonatskalender(TDateTime datum) { FWindow.ZeigeMonatskalender(datum); }
void TWindowDayHost::ZeigeFotosFuer(int typ, int id) { FWindow.Button3Click(typ, id); }
void TWindowDayHost::OeffneAuswahl(TAuswahlTyp typ) { FWindow.OeffneAuswahl(typ, Qt::Alignment()); }
void TWindowDayHost::LadeZPZInEingabe(std::int32_t MobileID) { FWindow.LadeZPZInEingabe(MobileID); }
std::int32_t TWindowDayHost::EditZPZ_MobileID() const { return FWindow.FEditZPZ_MobileID; }
void TWindowDayHost::NachTageswechsel() { FWindow.Layout_Praesenzzeit->setEnabled(false); }
void TWindowDayHost::Button_TerminalSperrenClick() { FWindow.Button_TerminalSperrenClick(); }
