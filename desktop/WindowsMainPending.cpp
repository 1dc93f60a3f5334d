// Steps of the main window that belong to later parts of the window (login, terminal mode,
// synchronisation control, update check, pick lists, day overview, editors, planner). Each keeps
// the behaviour the start-up relies on until its part replaces it: nobody is logged in, nothing is
// shown or started.

#include "WindowsMainUnit1.h"

#include "FrameTagInfo1.h"
#include "dm1.h"

#include <QLabel>


void TWindowsForm::TerminalSperren() { Layout_Terminal->show(); }

void TWindowsForm::PruefeAufLiveUpdate() {}
QString TWindowsForm::TeamMitgliederText() { return QString(); }
void TWindowsForm::ZeigeTagesUebersicht(bool enabled) { FrameTagInfo->ZeigeTagesUebersicht(enabled, enabled); }
void TWindowsForm::ZeigeDatum() { FrameTagInfo->ZeigeDatum(); }
bool TWindowsForm::MitternachtsStempelung() { return false; }
void TWindowsForm::LeereEingabefelder() {}
void TWindowsForm::LadeZERInEingabe() {}
void TWindowsForm::SetzeBearbeitenButtons() {}
QWidget* TWindowsForm::ErzeugePlaner() { return nullptr; }
