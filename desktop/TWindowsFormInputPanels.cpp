// The window's input panels: the time spinner shared by the time fields of both editors, placed
// over the client area, and the attendance fields' side of it.

#include "TWindowsForm.h"

#include "TimeEdit.h"
#include "TimePickerPanel.h"
#include "TZeitAuswahl.h"
#include "Tdm.h"

#include <algorithm>

void TWindowsForm::PasseZeitPanelAn()
{
    QWidget* central = centralWidget();
    if (!ZeitAuswahl || !central || ZeitAuswahl->Zeit_Panel->isHidden())
        return;
    TimePickerPanel* panel = ZeitAuswahl->Zeit_Panel;
    const QSize gewuenscht = panel->sizeHint().expandedTo(QSize(320, 0));
    const QSize groesse(std::min(gewuenscht.width(), central->width()), std::min(gewuenscht.height(), central->height()));
    panel->setGeometry(QRect(QPoint((central->width() - groesse.width()) / 2, (central->height() - groesse.height()) / 2), groesse));
    panel->raise();
}

void TWindowsForm::TimeEditZPZ_VonClosePicker()
{
    if (Tdm* d = dm())
        d->ZeitenSetzeIstNull(FEditZPZ_MobileID, false, true, false, false, false);
}

void TWindowsForm::TimeEditZPZ_BisClosePicker()
{
    if (Tdm* d = dm())
        d->ZeitenSetzeIstNull(FEditZPZ_MobileID, false, false, true, false, false);
}
