// Steps of the main window that belong to later parts of the window (terminal mode, update
// check, planner). Each keeps the behaviour
// the start-up relies on until its part replaces it: nobody is logged in, nothing is shown or
// started.

#include "TWindowsForm.h"

#include "Tdm.h"

#include <QLabel>


void TWindowsForm::TerminalSperren() { Layout_Terminal->show(); }
// Waits for terminal mode: there is no lock timer to stop or arm yet.
void TWindowsForm::TerminalTimerSchalten(bool) {}

void TWindowsForm::PruefeAufLiveUpdate() {}
QWidget* TWindowsForm::ErzeugePlaner() { return nullptr; }
