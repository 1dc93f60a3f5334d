// The window's input panels: the time spinner shared by the time fields of both editors, placed
// over the client area, and the attendance fields' side of it.

#include "TWindowsForm.h"
#include "FailureText.h"

#include "DateEdit.h"
#include "TZerEditor.h"
#include "TimeEdit.h"
#include "TimePickerPanel.h"
#include "TZeitAuswahl.h"
#include "Tdm.h"

#include <QLabel>
#include <algorithm>

// Centers the spinner in the client area, at least 320 wide but never larger than the area. With a
// size hint of 280×400 in an 800×300 area: wanted 320×400, size 320×300, placed at (240, 0). A
// hidden spinner is left alone.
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
    if (!d || !bAngemeldet || ZPZEndeVorBeginnAbgelehnt())
        return;
    bool komplett = false;
    // A failed store returns before the lock and the rebuild, so the overview keeps showing the
    // entry as it was.
    if (!PraesenzzeitGespeichert([&] {
            d->ZeitenSetzeIstNull(EintragZPZ(), false, true, false, false, false);
            try {
                komplett = d->ZPZ_gibIstKomplett(EintragZPZ());
            } catch (const std::exception&) {
                FailureText::logCaught(QStringLiteral("Präsenzzeit-Editor: ob der Eintrag fertig ist, nicht gelesen, er gilt als laufend"));
            }
            // A finished entry has its times calculated again; a running one gets only its start
            // stored on the working date, with the picked time.
            return komplett ? BerechneZPZZeiten(EintragZPZ(), false)
                            : d->ZPZ_speichernZeiten(EintragZPZ(), d->Arbeitsdatum, TimeEditZPZ_Von->time(), TDateTime(), TDateTime(), 0.0, true);
        }))
        return;
    // A running entry stays locked and a finished one is released. If the completeness check
    // threw, the entry counts as running.
    SperreZPZ(EintragZPZ(), !komplett);
    ZeigeTagesUebersicht(true, true);
}

void TWindowsForm::TimeEditZPZ_BisClosePicker()
{
    Tdm* d = dm();
    if (!d || !bAngemeldet || ZPZEndeVorBeginnAbgelehnt())
        return;
    if (!PraesenzzeitGespeichert([&] {
            d->ZeitenSetzeIstNull(EintragZPZ(), false, false, true, false, false);
            return BerechneZPZZeiten(EintragZPZ(), false);
        }))
        return;
    // Setting the end always releases the entry. The terminal timer is switched on only after the
    // overview is rebuilt.
    SperreZPZ(EintragZPZ(), false);
    ZeigeTagesUebersicht(true, true);
    TerminalTimerSchalten(true);
}

void TWindowsForm::Label_DatumEingabePZClick()
{
    TZerEditor::OeffneDatumsAuswahl(DateEdit2);
}

void TWindowsForm::DateEdit2ClosePicker()
{
    // A refused date returns before the hide, so the picker stays shown for another choice.
    if (!bAngemeldet || TZerEditor::DatumAbgelehnt(DateEdit2))
        return;
    DateEdit2->hide();
    ZPZ_DatumUebernehmen(TDateTime::fromDate(DateEdit2->date()));
}

void TWindowsForm::Button1Click()
{
    // While a scan is being read, the button does nothing.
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
