// The main window's side of the team planner: the one planner window, made on first use with
// this window as owner and kept until the program ends.

#include "TWindowsForm.h"

#include "planner/GuardedSlot.h"
#include "planner/TFormPlanner.h"
#include "planner/TdmPlanner.h"

QWidget* TWindowsForm::ErzeugePlaner()
{
    if (!TdmPlanner::instance())
        return nullptr;
    return new TFormPlanner(this);
}

void TWindowsForm::AktualisierePlaner()
{
    // Called from the synchronisation's report and the login: a database error of the planner's
    // rebuild is shown there and ends nothing else. The rights are those of the user logged in
    // now, so a planner left open by another user acts with none of theirs.
    if (auto* planer = qobject_cast<TFormPlanner*>(FFormPlanner.data()))
        planerHandler([planer] {
            planer->LeseBenutzer();
            planer->AktualisierePlanner();
        });
}
