// The attendance editor (area 1), the pause button under the day overview and the midnight split
// of the current person. Attendance has no save button: each time taken is stored at once.

#include "TWindowsForm.h"
#include "FailureText.h"

#include "ZerStatements.h"
#include "uikit/HandlerGuard.h"
#include "StoreOutcome.h"

#include "Clock.h"
#include "DialogService.h"
#include "FailureNote.h"
#include "Formats.h"
#include "Rounding.h"
#include "Savepoint.h"
#include "Scheduler.h"
#include "TFrameTagInfo.h"
#include "TZeitAuswahl.h"
#include "Tdm.h"
#include "TimeEdit.h"
#include "RowListView.h"
#include "ClickFilter.h"
#include "DateEdit.h"
#include "uikit/FocusOrder.h"
#include "uikit/WidgetNames.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThread>

void TWindowsForm::MachePraesenzzeit()
{
    if (Layout_Praesenzzeit.made())
        return;
    // Made where it stays, hidden: moving a built area to another parent would resolve the
    // fonts, palettes and styles of every control in it again.
    QWidget* bereichWidget = named(new QWidget(Panel2), "Layout_Praesenzzeit");
    bereichWidget->hide();
    Layout_Praesenzzeit.setMade(bereichWidget);
    auto* pz = new QVBoxLayout(bereichWidget);
    Label26.setMade(named(new QLabel(QStringLiteral("Präsenzzeit"), bereichWidget), "Label26"));
    Label_DatumEingabePZ.setMade(named(new QLabel(bereichWidget), "Label_DatumEingabePZ"));
    DateEdit2.setMade(named(new DateEdit(bereichWidget), "DateEdit2"));
    DateEdit2->hide();
    ClickFilter::install(Label_DatumEingabePZ, [this] { Label_DatumEingabePZClick(); });
    connect(DateEdit2, &DateEdit::closePicker, this, handlerSlot(this, &TWindowsForm::DateEdit2ClosePicker));
    connect(DateEdit2, &DateEdit::pickerCancelled, DateEdit2, &QWidget::hide);
    TimeEditZPZ_Von.setMade(named(new TimeEdit(bereichWidget), "TimeEditZPZ_Von"));
    TimeEditZPZ_Bis.setMade(named(new TimeEdit(bereichWidget), "TimeEditZPZ_Bis"));
    TimeEditZPZ_Von->setReadOnly(true);
    TimeEditZPZ_Bis->setReadOnly(true);
    pz->addWidget(Label26);
    pz->addWidget(Label_DatumEingabePZ);
    pz->addWidget(DateEdit2);
    // Labelled as in the time-entry editor.
    auto* zeiten = new QGridLayout();
    zeiten->addWidget(named(new QLabel(QStringLiteral("von"), bereichWidget), "Label_ZPZ_Von"), 0, 0);
    zeiten->addWidget(TimeEditZPZ_Von, 0, 1);
    zeiten->addWidget(named(new QLabel(QStringLiteral("bis"), bereichWidget), "Label_ZPZ_Bis"), 1, 0);
    zeiten->addWidget(TimeEditZPZ_Bis, 1, 1);
    zeiten->setColumnStretch(1, 1);
    pz->addLayout(zeiten);
    labelZPZ_Std100.setMade(named(new QLabel(QStringLiteral("0,00"), bereichWidget), "labelZPZ_Std100"));
    cbStopZPZ.setMade(named(new QCheckBox(QStringLiteral("STOPP"), bereichWidget), "cbStopZPZ"));
    Button_LoeschenZPZ.setMade(named(new QPushButton(QStringLiteral("Löschen"), bereichWidget), "Button_LoeschenZPZ"));
    pz->addWidget(labelZPZ_Std100);
    pz->addWidget(cbStopZPZ, 0, Qt::AlignLeft);
    pz->addWidget(Button_LoeschenZPZ);
    pz->addStretch(1);
    connect(cbStopZPZ, &QCheckBox::clicked, this, handlerSlot(this, &TWindowsForm::cbStopZPZClick));
    connect(Button_LoeschenZPZ, &QPushButton::clicked, this, handlerSlot(this, &TWindowsForm::Button_LoeschenZPZClick));
    ZeitAuswahl->verbinde(TimeEditZPZ_Von, QStringLiteral("Präsenzzeit - VON"), [this] { TimeEditZPZ_VonClosePicker(); });
    ZeitAuswahl->verbinde(TimeEditZPZ_Bis, QStringLiteral("Präsenzzeit - BIS"), [this] { TimeEditZPZ_BisClosePicker(); });
    // Right after the info area, where the areas stand in the column and in the focus order.
    if (auto* bereiche = qobject_cast<QBoxLayout*>(Panel2->layout()))
        bereiche->insertWidget(bereiche->indexOf(Layout_Allgemein) + 1, bereichWidget, 1);
    FocusOrder::placeAfter(bereichWidget, Layout_Allgemein);
    LeerePraesenzzeitFelder();
}

void TWindowsForm::LeerePraesenzzeitFelder()
{
    TimeEditZPZ_Von->setTime(TDateTime());
    TimeEditZPZ_Bis->setTime(TDateTime());
    labelZPZ_Std100->setText(QStringLiteral("0,00"));
    if (Tdm* d = dm())
        Label_DatumEingabePZ->setText(d->GibDatumAlsStringFuerEingabefeld(d->Arbeitsdatum, QString()));
    Layout_Praesenzzeit->setEnabled(false);
}

void TWindowsForm::BauePauseLeiste(QBoxLayout* links)
{
    ToolBar_Pause_Barcode = new QWidget(links->parentWidget());
    ToolBar_Pause_Barcode->setObjectName(QStringLiteral("ToolBar_Pause_Barcode"));
    auto* bar = new QHBoxLayout(ToolBar_Pause_Barcode);
    bar->setContentsMargins(0, 0, 0, 0);
    Button_Pause = new QPushButton(QStringLiteral("Pause"), ToolBar_Pause_Barcode);
    Button_Pause->setObjectName(QStringLiteral("Button_Pause"));
    Button_Pause->setProperty("tag", 0);
    bar->addWidget(Button_Pause, 1);
    links->addWidget(ToolBar_Pause_Barcode);

    connect(Button_Pause, &QPushButton::clicked, this, handlerSlot(this, &TWindowsForm::Button_PauseClick));
}

// ---- the record in the editor ----

void TWindowsForm::LadeZPZInEingabe(const RecordKey& Satz)
{
    Tdm* d = dm();
    if (!d)
        return;
    try {
        // The record of that key in the tenant the stores write to.
        auto q = ZerStatements::oeffne(*d, ZerStatements::Praesenz, Satz,
                                       QStringLiteral("ZPZ_ID, MobileID, ZPZ_LPE_ID, ZPZ_ERFDAT, ZPZ_von, ZPZ_bis"));
        if (q->eof())
            return;
        const RecordKey geladen = ZerStatements::schluesselAusZeile(*q, ZerStatements::Praesenz);
        FEditZPZ_ID = geladen.id;
        FEditZPZ_MobileID = geladen.MobileID;
        FEditZPZ_LPE = geladen.person;
        FEditZPZ_ERFDAT = geladen.erfasst;
        const DbField& bis = q->fieldByName(QStringLiteral("ZPZ_bis"));
        TimeEditZPZ_Von->setTime(q->fieldByName(QStringLiteral("ZPZ_von")).asDateTime().timeOnly());
        TimeEditZPZ_Bis->setTime(bis.asDateTime().timeOnly());
        cbStopZPZ->setChecked(false);
        cbStopZPZ->setVisible(bis.isNull() || bis.asDateTime().value() == 0.0);
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Präsenzzeit-Editor: Eintrag nicht gelesen, der Editor bleibt, wie er war"));
        return;
    }
    Button_LoeschenZPZ->setVisible(!(d->Arbeitsdatum.dateOnly() < d->GibDatumMaxAlterDerZeiten().dateOnly()));
    BerechneZPZZeiten(EintragZPZ(), true);
}

bool TWindowsForm::BerechneZPZZeiten(const RecordKey& Satz, bool nurAnzeigen)
{
    Tdm* d = dm();
    if (!d)
        return false;
    bool bisIstNull = true;
    try {
        bisIstNull = d->ZeitenGibIstNull(Satz, false, 2);
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Präsenzzeit-Editor: ob die bis-Zeit fehlt, nicht gelesen, sie gilt als fehlend"));
    }
    const int von = TimeEditZPZ_Von->minutesOfDay();
    int bis = TimeEditZPZ_Bis->minutesOfDay();
    if (bis == 0 && !bisIstNull)
        bis = 1440;   // an end of 00:00 is 24:00 of the day
    int spanne = 0;
    double stunden = 0.0;
    if (bis > von) {
        spanne = bis - von;
        stunden = Rounding::to2Places((spanne % 1440) / 60.0);
    }
    labelZPZ_Std100->setText(Formats::formatFloat(QStringLiteral("0.00"), stunden));
    if (nurAnzeigen)
        return true;
    return d->ZPZ_speichernZeiten(Satz, d->Arbeitsdatum, TDateTime::fromMinutes(von), TDateTime::fromMinutes(bis),
                                  TDateTime::fromMinutes(spanne % 1440), stunden, bisIstNull)
           && d->ZPZ_speichernIstKomplett(Satz, true);
}

bool TWindowsForm::GanzGespeichert(const QString& was, const std::function<bool()>& speichern)
{
    // All of it or nothing: a store that failed (answered false or noted an error) undoes the
    // others.
    Savepoint alles(*dm(), "ganz_gespeichert");
    return Gelungen(was, [&] {
        const FailureWatch fehler;
        return speichern() && !fehler.failed() && alles.release();
    });
}

bool TWindowsForm::PraesenzzeitGanzGespeichert(const std::function<bool()>& speichern)
{
    return GanzGespeichert(PraesenzzeitNichtGespeichert(), speichern);
}

bool TWindowsForm::PraesenzzeitGespeichert(const std::function<bool()>& speichern)
{
    const bool gespeichert = PraesenzzeitGanzGespeichert(speichern);
    // The editor shows what the record holds.
    if (!gespeichert)
        LadeZPZInEingabe(EintragZPZ());
    return gespeichert;
}

void TWindowsForm::SperreZPZ(const RecordKey& Satz, bool sperren)
{
    Tdm* d = dm();
    if (!d)
        return;
    if (!Gelungen(PraesenzzeitNichtGespeichert(), [&] { return d->ZPZ_SetzeGeperrt(Satz, sperren); }))
        return;
    if (!sperren)
        d->UpdateRestart();
}

bool TWindowsForm::ZPZEndeVorBeginnAbgelehnt()
{
    Tdm* d = dm();
    const int bis = TimeEditZPZ_Bis->minutesOfDay();
    bool bisIstNull = true;
    try {
        bisIstNull = d->ZeitenGibIstNull(EintragZPZ(), false, 2);
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Präsenzzeit-Editor: ob die bis-Zeit fehlt, nicht gelesen, sie gilt als fehlend"));
    }
    // An end of 00:00 is midnight; a start alone has no end to compare with.
    const bool endeGewaehlt = ZeitAuswahl->AktuellesFeld() == TimeEditZPZ_Bis || !bisIstNull;
    if (bis == 0 || !endeGewaehlt || bis >= TimeEditZPZ_Von->minutesOfDay())
        return false;
    DialogService::instance().showMessage(QStringLiteral("Die bis-Zeit darf nicht vor der von-Zeit liegen!"));
    LadeZPZInEingabe(EintragZPZ());
    return true;
}

// ---- stop and delete ----

void TWindowsForm::cbStopZPZClick()
{
    Tdm* d = dm();
    if (!d || !bAngemeldet)
        return;
    cbStopZPZ->setChecked(false);
    const int ende = TZeitAuswahl::StoppEnde(TimeEditZPZ_Von->minutesOfDay());
    TimeEditZPZ_Bis->setTime(TDateTime::fromMinutes(ende));
    cbStopZPZ->hide();
    if (d->GibBerechtigungBoolean(QStringLiteral("BER_ZPZ_startstop"), d->AktuelleLPE)) {
        TimeEditZPZ_BisClosePicker();
        return;
    }
    ZeitAuswahl->SetzeStoppPending(TZeitAuswahl::Stopp::Zpz, cbStopZPZ);
    ZeitAuswahl->ZeigeZeitAuswahl(TimeEditZPZ_Bis);
}

void TWindowsForm::Button_LoeschenZPZClick()
{
    Tdm* d = dm();
    if (!d || !bAngemeldet || !DialogService::instance().askYesNo(QStringLiteral("Soll diese Präsenzzeit gelöscht werden?")))
        return;
    if (!GelungenOderGemeldet(QStringLiteral("Die Präsenzzeit konnte nicht gelöscht werden"),
                              [&] { return d->ZPZ_LoescheDatensatzTeam(EintragZPZ()); })) {
        // As for a time entry: the record stays, and the synchronisation that may bring what its
        // group waits for goes on.
        SynchronisationFortsetzen();
        return;
    }
    ZeigeTagesUebersicht(true, true);
    Layout_Praesenzzeit->setEnabled(false);
    d->ZPZ_AktuelleMobileIDschreibe(0);
    FrameTagInfo->ListView_Uebersicht->setOpacity(1.0);
    d->UpdateRestart();
    TerminalTimerSchalten(true);
}

// ---- date ----

void TWindowsForm::ZPZ_DatumUebernehmen(TDateTime datum)
{
    Tdm* d = dm();
    if (!d)
        return;
    Label_DatumEingabePZ->setText(d->GibDatumAlsStringFuerEingabefeld(datum, QString()));
    d->Arbeitsdatum = datum;
    OhneFehler(PraesenzzeitNichtGespeichert(), [&] { d->ZPZ_speichernDatum(EintragZPZ(), d->Arbeitsdatum); });
    SperreZPZ(EintragZPZ(), false);
    ZeigeDatum();
    ZeigeTagesUebersicht(true, false);
}

// ---- pause ----

void TWindowsForm::ZeigePauseStatus()
{
    Tdm* d = dm();
    if (!d)
        return;
    TDateTime seit;
    // A pause left running from an earlier day does not hold the window.
    const bool laeuft = d->PauseGibIstPauseAktiv(d->AktuelleLPE, seit) && seit.dateOnly() == Clock::today();
    QWidget* datumsLeiste = FrameTagInfo->findChild<QWidget*>(QStringLiteral("ToolBar_Datum"));
    Button_Pause->setText(laeuft ? QStringLiteral("Pause beenden") : QStringLiteral("Pause"));
    Button_Pause->setProperty("tag", laeuft ? 1 : 0);
    FrameTagInfo->ListView_Uebersicht->setEnabled(!laeuft);
    Panel2->setEnabled(!laeuft || FPauseFreigabe);
    if (datumsLeiste)
        datumsLeiste->setEnabled(!laeuft);
    Button_Planner->setEnabled(!laeuft);
    Button_Pause->update();
}

void TWindowsForm::PauseButtonNeuZeichnen()
{
    QWidget* datumsLeiste = FrameTagInfo->findChild<QWidget*>(QStringLiteral("ToolBar_Datum"));
    Button_Pause->update();
    if (datumsLeiste)
        datumsLeiste->update();
}

void TWindowsForm::Button_PauseClick()
{
    Tdm* d = dm();
    // A second click while the first is handled, or keys of a barcode burst, do nothing.
    const ReentryGuard::Entry lauf = FPauseKlick.enter();
    if (!d || FBarcodeScanner || !lauf || !bAngemeldet)
        return;
    if (Button_Pause->property("tag").toInt() == 1) {
        // The pause ends and the person's work goes on even when its copies for the team could
        // not be made: the user learns what was kept.
        const FailureWatch fehler;
        if (!d->PauseBeendenUndFortsetzen(d->AktuelleLPE, true, Clock::now()) && !Tdm::MeldeSpeicherVoll())
            DialogService::instance().showMessage(
                QStringLiteral("Die Pause ist beendet und Ihre Tätigkeit läuft weiter, für das Team wurde sie aber nicht fortgesetzt: ")
                + fehler.reason());
        ZeigeTagesUebersicht(true, true);
        PauseButtonNeuZeichnen();
        d->UpdateRestart();
    } else {
        FPauseFreigabe = false;
        // A pause that closes something records it for the person; rows left from an earlier
        // day's pause stay as they were when nothing is closed.
        const std::int32_t zerVorher = d->PauseLeseMobileID_ZER(d->AktuelleLPE);
        const std::int32_t zpzVorher = d->PauseLeseMobileID_ZPZ(d->AktuelleLPE);
        // The pause ends the work of the person and of her active team, and her attendance, as one
        // step: what cannot be ended leaves all of it as it was, said with its reason.
        const bool begonnen = GanzGespeichert(QStringLiteral("Die Pause wurde nicht begonnen, es bleibt alles, wie es war"), [&] {
            d->PauseStartePause(true, Clock::now());
            return true;
        });
        const std::int32_t zer = d->PauseLeseMobileID_ZER(d->AktuelleLPE);
        const std::int32_t zpz = d->PauseLeseMobileID_ZPZ(d->AktuelleLPE);
        const bool unterbrochen = (zer != 0 && zer != zerVorher) || (zpz != 0 && zpz != zpzVorher);
        d->UpdateRestart();
        ZeigeTagesUebersicht(true, true);
        // Nothing ran that a pause ends (attendance is ended by a pause only where it is kept
        // automatically): the user learns why nothing changed.
        if (begonnen && !unterbrochen)
            DialogService::instance().showMessage(
                QStringLiteral("Keine Pause begonnen: Es läuft keine Tätigkeit, die eine Pause unterbrechen könnte. "
                               "Eine laufende Präsenzzeit beenden Sie mit „STOPP“ in der Präsenzzeit."));
    }
    // The records the pause ended or continued may be open in an editor.
    LadeEintraegeNeu();
    QPointer<TWindowsForm> self(this);
    for (int i = 1; i <= 11; ++i)
        Scheduler::instance().later(100 * i, [self] {
            if (self)
                self->PauseButtonNeuZeichnen();
        });
    QThread::msleep(100);
}

// ---- midnight split ----

bool TWindowsForm::MitternachtsStempelung()
{
    Tdm* d = dm();
    if (!d || !d->FBER_Mitternacht || !d->MitternachtsStempelnNotwendig())
        return false;
    // Yesterday's work and attendance end at 24:00 and go on today (for the team too) as one step:
    // what cannot be split leaves all of it as it was, said with its reason, and the next start
    // tries again.
    bool geteilt = false;
    return GanzGespeichert(QStringLiteral("Die Arbeit über Mitternacht wurde nicht geteilt, es bleibt alles, wie es war"), [&] {
        geteilt = d->MitternachtsStempelung();
        return true;
    }) && geteilt;
}
