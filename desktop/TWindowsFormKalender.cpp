// The window's side of the month calendar: making the view in the day overview's calendar place,
// filling it with the current person's hours, and what a click on a day or an arrow does.

#include "TWindowsForm.h"

#include "Clock.h"
#include "Scheduler.h"
#include "TFrameTagInfo.h"
#include "TKalenderAnsicht.h"
#include "Tdm.h"

#include <QPointer>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

void TWindowsForm::ZeigeMonatskalender(TDateTime datum)
{
    Tdm* d = dm();
    if (!d || !FrameTagInfo)
        return;
    auto* view = qobject_cast<TKalenderAnsicht*>(d->FKalenderAnsicht);
    if (!view) {
        view = new TKalenderAnsicht(this);
        d->FKalenderAnsicht = view;
        QPointer<TWindowsForm> self(this);
        view->setReagiereAufClick([self](TDateTime tag, int monat, bool innerhalb) {
            if (self)
                self->ReagiereAufMonatskalenderKlick(tag, monat, innerhalb);
        });
        view->setBegrenzungDatumVergangenheit(d->GibDatumMaxAlterDerZeiten().dateOnly());
        if (!d->GibBerechtigungBoolean(QStringLiteral("BER_InZukunftErlauben"), d->AktuelleLPE))
            view->setBegrenzungDatumZukunft(Clock::today());
        QWidget* platz = FrameTagInfo->Layout_Kalender;
        if (!platz->layout()) {
            auto* l = new QVBoxLayout(platz);
            l->setContentsMargins(0, 0, 0, 0);
        }
        platz->layout()->addWidget(view->Layout_Kalender);
    }
    view->setAktuellerMonat(datum);
    // The shown range from its first to its last day (the view's loader takes them in this order).
    d->KalenderansichtFuelleStunden([view](TDateTime tag, double zpz, double zer) { view->TagesStundenAdd(tag, zpz, zer); },
                                    view->AnzeigeErsterTag(), view->AnzeigeLetzterTag());
    view->StarteAnsicht();
}

void TWindowsForm::ReagiereAufMonatskalenderKlick(TDateTime datum, int monat, bool innerhalb)
{
    QPointer<TWindowsForm> self(this);
    Scheduler::instance().later(10, [self, datum, monat, innerhalb] {
        Tdm* d = Tdm::instance();
        if (!self || !d || !innerhalb)
            return;
        if (monat != 0) {
            const QDate neu = d->Arbeitsdatum.date().addMonths(monat);
            d->Arbeitsdatum = TDateTime::encode(neu.year(), neu.month(), 1);
            self->ZeigeMonatskalender(d->Arbeitsdatum);
            return;
        }
        d->Arbeitsdatum = datum;
        self->FrameTagInfo->nachNavigation();
        self->FrameTagInfo->SchliesseMonatskalender(false);
        // Tabs not made yet are on their first tab.
        if (QTabWidget* tabs = self->TabControl1.made()) {
            const QSignalBlocker still(tabs);
            tabs->setCurrentWidget(self->TabItem1);
        }
    });
}

void TWindowsForm::SetzeKalenderModus(bool kalenderModus)
{
    if (!FrameTagInfo)
        return;
    // Without the calendar button an open calendar could not be closed again.
    if (!kalenderModus)
        FrameTagInfo->SchliesseMonatskalender(false);
    FrameTagInfo->SetzeKalenderModus(kalenderModus);
}

void TWindowsForm::TabControl1Change(int index)
{
    // The tab "Kalender" opens the month calendar over the day overview, "Tag" closes it.
    if (!FrameTagInfo)
        return;
    if (index == TabControl1->indexOf(TabItem2))
        FrameTagInfo->SchliesseMonatskalender(true);
    else
        FrameTagInfo->SchliesseMonatskalender(false);
}
