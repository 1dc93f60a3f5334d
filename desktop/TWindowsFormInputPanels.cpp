// The window's input panels: the time spinner shared by the time fields of both editors, placed
// over the client area, and the attendance fields' side of it.

#include "TWindowsForm.h"

#include "DateEdit.h"
#include "DialogService.h"
#include "TZerEditor.h"
#include "TimeEdit.h"
#include "TimePickerPanel.h"
#include "TZeitAuswahl.h"
#include "Tdm.h"

#include <QLabel>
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
    Tdm* d = dm();
    if (!d || ZPZEndeVorBeginnAbgelehnt())
        return;
    d->ZeitenSetzeIstNull(FEditZPZ_MobileID, false, true, false, false, false);
    bool komplett = false;
    try {
        komplett = d->ZPZ_gibIstKomplett(FEditZPZ_MobileID);
    } catch (const std::exception&) {
    }
    if (komplett) {
        BerechneZPZZeiten(FEditZPZ_MobileID, false);
        SperreZPZ(FEditZPZ_MobileID, false);
        return;
    }
    d->ZPZ_speichernZeiten(FEditZPZ_MobileID, d->Arbeitsdatum, TimeEditZPZ_Von->time(), TDateTime(), TDateTime(), 0.0, true);
    SperreZPZ(FEditZPZ_MobileID, true);
    ZeigeTagesUebersicht(true, true);
}

void TWindowsForm::TimeEditZPZ_BisClosePicker()
{
    Tdm* d = dm();
    if (!d || ZPZEndeVorBeginnAbgelehnt())
        return;
    d->ZeitenSetzeIstNull(FEditZPZ_MobileID, false, false, true, false, false);
    BerechneZPZZeiten(FEditZPZ_MobileID, false);
    SperreZPZ(FEditZPZ_MobileID, false);
    TerminalTimerSchalten(true);
}

void TWindowsForm::Label_DatumEingabePZClick()
{
    TZerEditor::OeffneDatumsAuswahl(DateEdit2);
}

void TWindowsForm::DateEdit2ClosePicker()
{
    Tdm* d = dm();
    if (!d)
        return;
    const TDateTime datum = TDateTime::fromDate(DateEdit2->date());
    if (!d->DatumAendernIstDatumOK(datum)) {
        DialogService::instance().showMessage(QStringLiteral("Datum ausserhalb der Datumsberechtigung!"));
        DateEdit2->setDate(d->Arbeitsdatum.date());
        DateEdit2->hide();
        return;
    }
    DateEdit2->hide();
    ZPZ_DatumUebernehmen(datum);
}

void TWindowsForm::Button1Click()
{
    if (FBarcodeScanner)
        return;
    // The user data stay usable during a pause until the next one starts.
    if (!FPauseFreigabe)
        FPauseFreigabe = true;
    Panel2->setEnabled(true);
    ZeigeBereich(3, true);
}

void TWindowsForm::Button7Click()
{
    if (Tdm* d = dm())
        d->SQLiteDB_Neu_Erstellen();
}
