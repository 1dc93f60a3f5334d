/*
 * Shows one month as a grid of day cells: a header row with the month name and arrows, a row of
 * weekday names, then whole Monday-to-Sunday weeks of TFrameTagesInfo cells. setAktuellerMonat
 * must run before StarteAnsicht, because it fixes the month's bounds, the first and last day shown
 * and the number of week rows. TagesStundenAdd fills the per-day hours that StarteAnsicht reads,
 * so hours added later appear only after the next StarteAnsicht. A click on a cell or a header
 * arrow reaches FReagiereAufClick 10 ms later through the Scheduler, with a date, a month
 * direction and whether the date lies in the allowed range.
 */
#include "TKalenderAnsicht.h"

#include "Clock.h"
#include "Formats.h"
#include "Scheduler.h"
#include "TFrameKalenderHeader.h"
#include "TFrameTagesInfo.h"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

TKalenderAnsicht::TKalenderAnsicht(QWidget* owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("KalenderAnsicht"));
    hide(); // the view's own window is never shown: its layout goes into the owner's place
    // Not in a layout of the view: the owner places it in its own.
    Layout_Kalender = new QWidget(this);
    Layout_Kalender->setObjectName(QStringLiteral("KalenderAnsicht_Layout_Kalender"));
    auto* lv = new QVBoxLayout(Layout_Kalender);
    lv->setContentsMargins(0, 0, 0, 0);
    KalenderGrid = new QWidget(Layout_Kalender);
    KalenderGrid->setObjectName(QStringLiteral("KalenderGrid"));
    lv->addWidget(KalenderGrid);
    lv->addStretch(1);
    FGrid = new QGridLayout(KalenderGrid);
    FGrid->setContentsMargins(0, 0, 0, 0);
    FGrid->setSpacing(0);
    FormCreate();
}

TKalenderAnsicht::~TKalenderAnsicht()
{
    // The layout may live in the owner's place; it goes with the view.
    delete Layout_Kalender;
}

// By default every date from 1900 through 2999 is allowed, so only days outside the shown month
// take the outside colour.
void TKalenderAnsicht::FormCreate()
{
    FHinterGrundFarbeWochenende = 0xFF90EE90u;
    FHinterGrundFarbeNormal = 0xFF008000u;
    FHinterGrundFarbeAusserhalb = 0xFFF5F5F5u;
    FHinterGrundFarbeHeute = 0xFF006400u;
    FBegrenzungDatumVergangenheit = TDateTime::encode(1900, 1, 1);
    FBegrenzungDatumZukunft = TDateTime::encode(2999, 12, 31);
    FTSC.Clear();
}

void TKalenderAnsicht::setAktuellerMonat(TDateTime x)
{
    const QDate d = x.date();
    FErsterDesMonat = TDateTime::encode(d.year(), d.month(), 1);
    // The last millisecond of the month, so every time on the last day still compares as inside
    // the month.
    FLetzterDesMonats = TDateTime::encode(d.year(), d.month(), d.daysInMonth(), 23, 59, 59, 999);
    // Weeks run Monday to Sunday; a month that starts on a Monday or ends on a Sunday shows a
    // whole week of the month beside it.
    const int ersterWochentag = FErsterDesMonat.date().dayOfWeek(); // 1 = Monday
    // A month that starts on a Wednesday (dayOfWeek 3) begins the view 2 days earlier, on a
    // Monday; one that starts on a Monday begins 7 days earlier.
    FAnzeigeErsterTag = ersterWochentag == 1 ? FErsterDesMonat.addDays(-7) : FErsterDesMonat.addDays(-(ersterWochentag - 1));
    const int letzterWochentag = FLetzterDesMonats.date().dayOfWeek();
    FAnzeigeLetzterTag = letzterWochentag == 7 ? FLetzterDesMonats.addDays(7)
                                               : FLetzterDesMonats.dateOnly().addDays(7 - letzterWochentag);
    // The Sunday case keeps the time of the last millisecond, and floor drops it. For a 31-day
    // month from Monday to Wednesday, the span runs from day 1 − 7 to day 31 + 4: that is 41 days,
    // so (41 + 1) / 7 gives 6 rows.
    const double tage = std::floor(FAnzeigeLetzterTag.value() - FAnzeigeErsterTag.value());
    // tage + 1 is a multiple of 7, because the span starts on a Monday and ends on a Sunday.
    FAnzeigeAnzahlRows = static_cast<int>((tage + 1) / 7);
}

void TKalenderAnsicht::TagesStundenAdd(TDateTime Datum, double ZPZ, double ZER)
{
    // A day already present has both its hours replaced, not summed; a new day is appended.
    const qint32 i = FTSC.GibIndexZuDatum(Datum);
    if (i < 0) {
        FTSC.Add(TTagesStunden::CreateMitDatumUndZPZundZER(Datum, ZPZ, ZER));
        return;
    }
    FTSC.Items(i)->setPraesenzZeit(ZPZ);
    FTSC.Items(i)->setArbeitsZeit(ZER);
}

void TKalenderAnsicht::TagesStundenClear()
{
    FTSC.Clear();
}

void TKalenderAnsicht::StarteAnsicht()
{
    KalenderGrid->setUpdatesEnabled(false);
    // Deletes the previous header, weekday labels and cells; updates are off so a half-built grid
    // is never painted.
    while (QLayoutItem* item = FGrid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    FTage.clear();
    FHeader = nullptr;

    FHeader = new TFrameKalenderHeader(KalenderGrid);
    FHeader->setFixedHeight(TFrameTagesInfo::Hoehe);
    FHeader->SetHeaderText(Formats::germanMonthName(FErsterDesMonat.date().month(), false) + QLatin1Char(' ')
                           + QString::number(FErsterDesMonat.date().year()));
    FHeader->SetPfeilOnKlick([this](int r) { ReagiereAufHeaderPfeilKlick(r); });
    FGrid->addWidget(FHeader, 0, 0, 1, 7);

    static const char* const tage[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
    for (int c = 0; c < 7; ++c) {
        auto* l = new QLabel(QString::fromLatin1(tage[c]), KalenderGrid);
        l->setAlignment(Qt::AlignCenter);
        l->setFixedHeight(30);
        FGrid->addWidget(l, 1, c);
        FGrid->setColumnStretch(c, 1);
    }

    const TDateTime heute = Clock::today();
    const double vergangenheit = FBegrenzungDatumVergangenheit.dateOnly().value();
    const double zukunft = FBegrenzungDatumZukunft.dateOnly().value();
    int n = 0;
    FTage.reserve(static_cast<size_t>(FAnzeigeAnzahlRows) * 7);
    for (int r = 0; r < FAnzeigeAnzahlRows; ++r) {
        for (int c = 0; c < 7; ++c, ++n) {
            auto* f = new TFrameTagesInfo(KalenderGrid);
            // n counts cells across all rows, so row r and column c hold the day FAnzeigeErsterTag
            // + 7r + c.
            const TDateTime tag = FAnzeigeErsterTag.dateOnly().addDays(n);
            f->SetDatum(tag);
            // A day with no hours entry gets 0, which shows as empty labels.
            const qint32 i = FTSC.GibIndexZuDatum(tag);
            f->SetArbeitszeit(i >= 0 ? FTSC.Items(i)->ArbeitsZeit() : 0);
            f->SetPraesenzzeit(i >= 0 ? FTSC.Items(i)->PraesenzZeit() : 0);
            f->SetOnKlick([this](TDateTime d) { ReagiereAufFrameKlick(d); });
            const bool imMonat = tag.value() >= FErsterDesMonat.value() && tag.value() <= FLetzterDesMonats.value();
            const bool erlaubt = tag.value() >= vergangenheit && tag.value() <= zukunft;
            std::uint32_t farbe = FHinterGrundFarbeAusserhalb;
            // Columns 0 to 4 are Monday to Friday because each row starts on a Monday. Today
            // outranks the weekday and weekend colours, and a day outside the month or the allowed
            // range keeps the outside colour.
            if (imMonat && erlaubt)
                farbe = tag.value() == heute.value() ? FHinterGrundFarbeHeute
                                                     : (c <= 4 ? FHinterGrundFarbeNormal : FHinterGrundFarbeWochenende);
            f->SetHinterGrundFarbe(farbe);
            FGrid->addWidget(f, r + 2, c);
            FTage.push_back(f);
        }
    }
    KalenderGrid->setUpdatesEnabled(true);
}

void TKalenderAnsicht::ReagiereAufFrameKlick(TDateTime Datum)
{
    // The view may be deleted during the 10 ms delay, and the guard then drops the call.
    QPointer<TKalenderAnsicht> self(this);
    Scheduler::instance().later(10, [self, Datum] {
        if (!self)
            return;
        // Only the month number is compared with the shown month.
        int monat = 0;
        // A leading day of the previous month gives -1 and a trailing day of the next month gives
        // 1.
        if (Datum.date().month() != self->FErsterDesMonat.date().month())
            monat = Datum.value() >= self->FErsterDesMonat.value() ? 1 : -1;
        if (!self->FReagiereAufClick)
            return;
        // The past bound is compared by its date only, the future bound with its full value.
        const bool innerhalb = self->FBegrenzungDatumVergangenheit.dateOnly().value() <= Datum.value()
            && Datum.value() <= self->FBegrenzungDatumZukunft.value();
        // The copy keeps the callback alive even if it replaces FReagiereAufClick while it runs.
        const TReagiereAufClick klick = self->FReagiereAufClick;
        klick(Datum, monat, innerhalb);
    });
}

void TKalenderAnsicht::ReagiereAufHeaderPfeilKlick(int Richtung)
{
    QPointer<TKalenderAnsicht> self(this);
    Scheduler::instance().later(10, [self, Richtung] {
        if (!self || !self->FReagiereAufClick)
            return;
        TDateTime datum;
        bool innerhalb = false;
        // A negative direction leads to the last day of the previous month, any other to the first
        // day of the next. Each checks only the bound on its own side.
        if (Richtung < 0) {
            datum = self->FErsterDesMonat.addDays(-1);
            innerhalb = datum.value() >= self->FBegrenzungDatumVergangenheit.value();
        } else {
            datum = self->FLetzterDesMonats.addDays(1);
            innerhalb = datum.value() <= self->FBegrenzungDatumZukunft.value();
        }
        const TReagiereAufClick klick = self->FReagiereAufClick;
        klick(datum, Richtung, innerhalb);
    });
}
