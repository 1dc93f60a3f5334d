// the start-up relies on until its part replaces it: nobody is logged in, nothing is shown or
// started.

#include "TWindowsForm.h"

#include "Tdm.h"

#include <QLabel>


void TWindowsForm::TerminalSperren() { Layout_Terminal->show(); }
// Waits for terminal mode: there is no lock timer to stop or arm yet.
void TWindowsForm::TerminalTimerSchalten(bool) {}

