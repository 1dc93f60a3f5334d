// The main window on its screen: never larger than the screen's available area, never past its
// edges.

#include "TWindowsForm.h"

#include "uikit/KeepOnScreen.h"

void TWindowsForm::HalteImBildschirm()
{
    keepOnScreen(*this);
}
