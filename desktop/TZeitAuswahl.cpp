/*
 * Drives one TimePickerPanel for every TimeEdit registered through verbinde. Entering a registered
 * field opens the panel with that field's caption and with the minute column that the business
 * module sets for the current person, and typed minutes are rounded through Tdm. When the panel
 * accepts, the field's own closePicker rule runs and both stop marks are cleared. When it rejects,
 * each pending stop mark is cleared and its checkbox is shown again. A stop box calls
 * SetzeStoppPending before it opens the panel, so that a cancel can bring the box back.
 */
#include "TZeitAuswahl.h"

#include "Clock.h"
#include "TimeEdit.h"
#include "TimePickerPanel.h"
#include "TimeSpinnerColumns.h"
#include "Tdm.h"

#include <QCheckBox>
#include <QWidget>
#include <algorithm>

namespace {
// The minute column the business module sets for the person's rounding step.
struct MinutenSpalte : TimeSpinnerColumns {
    // These values are used when no Tdm instance exists to set the column: steps of 15 minutes,
    // with 45 as the highest minute.
    int increment = 15;
    int maximum = 45;
    // Only column 1, the minutes, is kept, because the panel is opened with just these two values.
    // Settings for any other column are dropped.
    void setColumnIncrement(int column, int value) override
    {
        if (column == 1)
            increment = value;
    }
    void setColumnMaximum(int column, int value) override
    {
        if (column == 1)
            maximum = value;
    }
};
} // namespace

TZeitAuswahl::TZeitAuswahl(QWidget* panelParent) : QObject(panelParent), Zeit_Panel(new TimePickerPanel(panelParent))
{
    Zeit_Panel->hide();
    // A typed time is put on the person's grid as the business module rounds it.
    Zeit_Panel->setRounder([](int minuten) {
        // With no Tdm the typed minutes pass through unrounded.
        Tdm* d = Tdm::instance();
        if (!d)
            return minuten;
        const TDateTime gerundet = d->ZeitRunden(TDateTime::fromMinutes(minuten), 0, d->AktuelleLPE);
        // Only the time of day of the rounded value is kept, converted back to minutes. For
        // example, 08:15 is 29,700,000 ms, and dividing by 60000 gives 495.
        return int(gerundet.timeOnly().msecOfDay() / 60000);
    });
    // The panel's own OK and Abbrechen already hid it; the rules of the fields follow here.
    connect(Zeit_Panel, &TimePickerPanel::accepted, this, [this](TimeEdit* feld) {
        // A field that was never passed to verbinde has no store rule to run. The panel has
        // already written the time into it.
        const Feld* f = feldVon(feld);
        if (f && f->closePicker)
            f->closePicker();
        // Accepting uses up both marks, and the stop box stays hidden because the chosen end has
        // been stored.
        FStoppZer.pending = false;
        FStoppZpz.pending = false;
    });
    connect(Zeit_Panel, &TimePickerPanel::rejected, this, [this](TimeEdit*) {
        for (Marke* m : {&FStoppZer, &FStoppZpz}) {
            // Only a mark set by SetzeStoppPending brings its box back. Because box is a QPointer,
            // a box that has been destroyed is skipped.
            if (!m->pending)
                continue;
            m->pending = false;
            if (m->box)
                m->box->show();
        }
    });
}

void TZeitAuswahl::verbinde(TimeEdit* feld, const QString& caption, std::function<void()> closePicker)
{
    // Fields are never removed. A field registered twice gets a second entry, but feldVon always
    // returns the first one.
    FFelder.push_back(Feld{feld, caption, std::move(closePicker)});
    connect(feld, &TimeEdit::entered, this, [this, feld] { ZeigeZeitAuswahl(feld); });
}

const TZeitAuswahl::Feld* TZeitAuswahl::feldVon(const TimeEdit* edit) const
{
    for (const Feld& f : FFelder)
        if (edit && f.edit == edit)
            return &f;
    return nullptr;
}

TimeEdit* TZeitAuswahl::AktuellesFeld() const
{
    return Zeit_Panel->currentField();
}

void TZeitAuswahl::ZeigeZeitAuswahl(TimeEdit* feld)
{
    if (const Feld* f = feldVon(feld))
        ZeigeZeitAuswahl(feld, f->caption);
}

void TZeitAuswahl::ZeigeZeitAuswahl(TimeEdit* feld, const QString& caption)
{
    if (!feld)
        return;
    // A fresh column is filled on every opening, so a change of person or rounding step takes
    // effect the next time the panel opens.
    MinutenSpalte spalte;
    if (Tdm* d = Tdm::instance())
        d->setzeSpinnerMinuten(d->AktuelleLPE, spalte);
    Zeit_Panel->open(feld, caption, spalte.increment, spalte.maximum);
    Zeit_Panel->typedField()->setFocus();
    emit geoeffnet();
}

void TZeitAuswahl::SetzeStoppPending(Stopp welcher, QCheckBox* stoppBox)
{
    Marke& m = marke(welcher);
    m.pending = true;
    m.box = stoppBox;
}

bool TZeitAuswahl::StoppPending(Stopp welcher) const
{
    return welcher == Stopp::Zer ? FStoppZer.pending : FStoppZpz.pending;
}

// Proposes a stop time: now, rounded by the current person's rule, and never earlier than the
// start. For example, a start of 09:30 with a rounded now of 09:15 gives 570. Without Tdm, now is
// used unrounded.
int TZeitAuswahl::StoppEnde(int vonMinuten)
{
    Tdm* d = Tdm::instance();
    const TDateTime jetzt = Clock::now();
    const TDateTime gerundet = d ? d->ZeitRunden(jetzt, 0, d->AktuelleLPE) : jetzt;
    // If rounding carries past midnight into the next day, the end becomes 1440 (24:00) instead of
    // wrapping back to 0.
    const int ende = gerundet.dateOnly() > jetzt.dateOnly() ? 1440 : gerundet.timeOnly().msecOfDay() / 60000;
    return std::max(ende, vonMinuten);
}

void TZeitAuswahl::Zeit_btn_OKClick()
{
    Zeit_Panel->confirm();
}

void TZeitAuswahl::Zeit_btn_AbbrechenClick()
{
    Zeit_Panel->cancel();
}
