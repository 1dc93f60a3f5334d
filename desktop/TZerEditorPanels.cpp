// The time-entry editor's input panels besides the time spinner: the date pickers of a time entry
// and of a quantity entry, the hours edit and the text panel of the additional text.

#include "TZerEditor.h"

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
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>

// ---- date pickers ----

namespace {
// A picker opens only for a person who may change dates, preset to the working date.
void oeffneDatum(DateEdit* picker)
{
    Tdm* d = Tdm::instance();
    if (!d || !d->GibBerechtigungBoolean(QStringLiteral("BER_DatumMutieren"), d->AktuelleLPE))
        return;
    picker->setDate(d->Arbeitsdatum.date());
    picker->show();
    picker->openPicker();
}
} // namespace

void TZerEditor::Label_DatumEingabeClick()
{
    oeffneDatum(DateEdit1);
}

void TZerEditor::Label_AnzahlDatumClick()
{
    oeffneDatum(DateEdit3);
}

void TZerEditor::DateEdit1ClosePicker()
{
    Tdm* d = dm();
    if (!d)
        return;
    const TDateTime datum = TDateTime::fromDate(DateEdit1->date());
    if (!d->DatumAendernIstDatumOK(datum)) {
        DialogService::instance().showMessage(QStringLiteral("Datum ausserhalb der Datumsberechtigung!"));
        DateEdit1->setDate(d->Arbeitsdatum.date());
        DateEdit1->hide();
        return;
    }
    Label_DatumEingabe->setText(d->GibDatumAlsStringFuerEingabefeld(datum, QString()));
    DateEdit1->hide();
    d->Arbeitsdatum = datum;
    d->ZER_speichernDatum(FEditZER_MobileID, d->Arbeitsdatum);
    SperreEintrag(true);
    FUebersicht.ZeigeDatum();
    FUebersicht.ZeigeTagesUebersicht(false, false);
}

void TZerEditor::DateEdit3ClosePicker()
{
    Tdm* d = dm();
    if (!d)
        return;
    const TDateTime datum = TDateTime::fromDate(DateEdit3->date());
    Label_AnzahlDatum->setText(d->GibDatumAlsStringFuerEingabefeld(datum, QStringLiteral("Anzahl eingeben:")));
    DateEdit3->hide();
    d->Arbeitsdatum = datum;
    d->ZER_speichernDatum(FEditZER_MobileID, d->Arbeitsdatum);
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

void TZerEditor::ZeigeTextEingabe(bool memoForm, const QString& wert, const QString& feldName)
{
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
    if (!zeigen) {
        pnlTextEingabe->hide();
        pnlTextEingabe->resize(pnlTextEingabe->width() / 2, pnlTextEingabe->height());
        pnlTextEingabe->lower();
        return;
    }
    Tdm* d = dm();
    const int oben = d && d->InternalLeseBool(QStringLiteral("OverSize"), false) ? 23 : 0;
    pnlTextEingabe->setGeometry(rect().adjusted(0, oben, 0, 0));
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
    dm()->ZER_speichernText(FEditZER_MobileID, FZusatztext);
}

void TZerEditor::btnText_AbbrechenClick()
{
    SchliesseTextEingabe(false);
}

void TZerEditor::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (pnlTextEingabe->isVisible())
        SchliesseTextEingabe(true);
    if (Layout_Info->isVisible())
        Layout_Info->setGeometry(rect());
}
