// The time-entry editor's input panels besides the time spinner: the date pickers of a time entry
// and of a quantity entry, the hours edit and the text panel of the additional text.

#include "TZerEditor.h"
#include "uikit/FocusOrder.h"

#include "DateEdit.h"
#include "DialogService.h"
#include "Formats.h"
#include "NumericEdit.h"
#include "TDayHost.h"
#include "TFrameTagInfo.h"
#include "TextInputPanel.h"
#include "TimeEdit.h"
#include "Tdm.h"

#include <QApplication>
#include <QMainWindow>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>

// ---- date pickers ----

void TZerEditor::OeffneDatumsAuswahl(DateEdit* picker)
{
    Tdm* d = Tdm::instance();
    if (!d || !d->GibBerechtigungBoolean(QStringLiteral("BER_DatumMutieren"), d->AktuelleLPE))
        return;
    picker->setDate(d->Arbeitsdatum.date());
    picker->show();
    picker->openPicker();
}

bool TZerEditor::DatumAbgelehnt(DateEdit* picker)
{
    Tdm* d = Tdm::instance();
    if (!d || d->DatumAendernIstDatumOK(TDateTime::fromDate(picker->date())))
        return false;
    DialogService::instance().showMessage(QStringLiteral("Datum ausserhalb der Datumsberechtigung!"));
    picker->setDate(d->Arbeitsdatum.date());
    picker->hide();
    return true;
}

void TZerEditor::Label_DatumEingabeClick()
{
    OeffneDatumsAuswahl(DateEdit1);
}

void TZerEditor::Label_AnzahlDatumClick()
{
    OeffneDatumsAuswahl(DateEdit3);
}

void TZerEditor::DateEdit1ClosePicker()
{
    if (!DatumAbgelehnt(DateEdit1))
        EintragAufDatum(DateEdit1, Label_DatumEingabe, QString());
}

void TZerEditor::DateEdit3ClosePicker()
{
    // A quantity entry may be moved to any day.
    EintragAufDatum(DateEdit3, Label_AnzahlDatum, QStringLiteral("Anzahl eingeben:"));
}

void TZerEditor::EintragAufDatum(DateEdit* picker, QLabel* label, const QString& text)
{
    Tdm* d = dm();
    if (!d)
        return;
    const TDateTime datum = TDateTime::fromDate(picker->date());
    label->setText(d->GibDatumAlsStringFuerEingabefeld(datum, text));
    picker->hide();
    d->Arbeitsdatum = datum;
    d->ZER_speichernDatum(Eintrag(), d->Arbeitsdatum);
    SperreEintrag(true);
    FUebersicht.ZeigeDatum();
    FUebersicht.ZeigeTagesUebersicht(false, false);
}

// ---- hours edit ----

void TZerEditor::Button_EditZeitTotalClick()
{
    Edit_ZeitTotal->setVisible(!Edit_ZeitTotal->isVisibleTo(this));
    if (!Edit_ZeitTotal->isVisibleTo(this))
        return;
    // A label that is not a number starts the edit at 0.
    Edit_ZeitTotal->setValue(Formats::parseGermanFloat(Label_Std100->text()).value_or(0.0));
    Edit_ZeitTotal->setFocus();
}

void TZerEditor::Edit_ZeitTotalChangeTracking()
{
    if (FSpeichern)
        SperreEintrag(true);
}

void TZerEditor::Edit_ZeitTotalChange()
{
    if (Edit_ZeitTotal->text().isEmpty()) {
        Edit_ZeitTotal->setText(QStringLiteral("0"));
        Edit_ZeitTotal->selectAll();
    }
    const double wert = Edit_ZeitTotal->value();
    const double angezeigt = Formats::parseGermanFloat(Label_Std100->text()).value_or(0.0);
    if (!Edit_ZeitTotal->isVisibleTo(this) || wert == angezeigt || !Layout_7_Zeit->isVisibleTo(this) || !Layout_Erfassung_Zeit->isVisibleTo(this))
        return;
    if (wert < 0 || wert > 24) {
        // The entry takes 0 to 24 hours; anything else would be refused by the store unseen.
        DialogService::instance().showMessage(QStringLiteral("Die Stunden müssen zwischen 0 und 24 liegen!"));
        Edit_ZeitTotal->setValue(angezeigt);
        return;
    }
    Label_Std100->setText(Formats::formatFloat(QStringLiteral("0.00"), wert));
    if (wert != 0) {
        switch (ZeitModus()) {
        case 0:
            TimeEdit_von->setTime(TDateTime());
            TimeEdit_bis->setTime(TDateTime());
            TimeEdit_von->hide();
            TimeEdit_bis->hide();
            break;
        case 1:
            TimeEdit_von->show();
            TimeEdit_bis->show();
            // The end follows from the hours now, so the entry no longer runs open-ended.
            if (Tdm* d = dm())
                d->ZeitenSetzeIstNull(Eintrag(), true, false, true, false, false);
            break;
        default:
            TimeEdit_von->hide();
            TimeEdit_bis->hide();
            break;
        }
        Button_LoescheVonBis->hide();
    }
    BerechneZERZeiten(false, true);
}

// ---- text panel ----

TextInputPanel* TZerEditor::TextEingabePanel()
{
    if (!pnlTextEingabe) {
        pnlTextEingabe = new TextInputPanel(this);
        connect(pnlTextEingabe, &TextInputPanel::accepted, this, &TZerEditor::BtnText_OKClick);
        connect(pnlTextEingabe, &TextInputPanel::rejected, this, &TZerEditor::btnText_AbbrechenClick);
        // Its controls follow the editor's in the focus order, as when it was made with the editor.
        FocusOrder::placeWithContainer(this);
    }
    return pnlTextEingabe;
}

void TZerEditor::ZeigeTextEingabe(bool memoForm, const QString& wert, const QString& feldName)
{
    TextEingabePanel();
    SchliesseTextEingabe(true);
    if (memoForm)
        pnlTextEingabe->showMemo(feldName, wert);
    else
        pnlTextEingabe->showEdit(feldName, wert);
    QApplication::processEvents();
    pnlTextEingabe->raise();
}

void TZerEditor::SchliesseTextEingabe(bool zeigen)
{
    if (!pnlTextEingabe)
        return; // never opened
    if (!zeigen) {
        pnlTextEingabe->hide();
        pnlTextEingabe->resize(pnlTextEingabe->width() / 2, pnlTextEingabe->height());
        pnlTextEingabe->lower();
        return;
    }
    Tdm* d = dm();
    const int oben = d && d->InternalLeseBool(QStringLiteral("OverSize"), false) ? 23 : 0;
    // The panel covers the window's whole content area, not only the editor's column.
    auto* fenster = qobject_cast<QMainWindow*>(window());
    QWidget* flaeche = fenster && fenster->centralWidget() ? fenster->centralWidget() : this;
    if (pnlTextEingabe->parentWidget() != flaeche)
        pnlTextEingabe->setParent(flaeche);
    pnlTextEingabe->setGeometry(flaeche->rect().adjusted(0, oben, 0, 0));
    pnlTextEingabe->show();
    pnlTextEingabe->raise();
}

void TZerEditor::BtnText_OKClick()
{
    Memo_Zusatztext->setPlainText(pnlTextEingabe->text());
    SchliesseTextEingabe(false);
    if (!DarfSpeichern())
        return;
    FZusatztext = Memo_Zusatztext->toPlainText();
    SperreEintrag(true);
    dm()->ZER_speichernText(Eintrag(), FZusatztext);
}

void TZerEditor::btnText_AbbrechenClick()
{
    SchliesseTextEingabe(false);
}

void TZerEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (pnlTextEingabe && pnlTextEingabe->isVisible())
        SchliesseTextEingabe(true);
}
