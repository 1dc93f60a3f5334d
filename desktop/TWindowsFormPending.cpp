// Steps of the main window that belong to later parts of the window (login, terminal mode,
// synchronisation control, update check, pick lists, editors, planner). Each keeps the behaviour
// the start-up relies on until its part replaces it: nobody is logged in, nothing is shown or
// started.

#include "TWindowsForm.h"

#include "Tdm.h"

#include <QLabel>



void TWindowsForm::PruefeAufLiveUpdate() {}
QString TWindowsForm::TeamMitgliederText() { return QString(); }
bool TWindowsForm::MitternachtsStempelung() { return false; }
QWidget* TWindowsForm::ErzeugePlaner() { return nullptr; }
