// The window's side of the day overview and the time-entry editor: both panels do their own work;
// the window rebuilds the overview on request, runs its own steps after each rebuild and hands the
// editor's operations to the editor.

#include "TWindowsForm.h"

#include "TFrameTagInfo.h"
#include "Scheduler.h"
#include "TZerEditor.h"
#include "Tdm.h"
#include "TimeEdit.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

void TWindowsForm::ZeigeTagesUebersicht(bool enabled, bool force)
{
    FrameTagInfo->ZeigeTagesUebersicht(enabled, force);
}

void TWindowsForm::ZeigeDatum()
{
    FrameTagInfo->ZeigeDatum();
}

void TWindowsForm::NachTagesUebersicht()
{
    Tdm* d = dm();
    if (!d)
        return;
    Button_Planner->setVisible(d->InternalLeseBool(QStringLiteral("PlanungAktiv"), false)
                               && d->GibBerechtigungInteger(QStringLiteral("BER_Planung"), d->AktuelleLPE) > 0);
    // The team bars follow the logged-in user's team rights a moment later; each queued step sets
    // absolute states, so rebuilds in quick succession may deliver theirs in any order.
    QPointer<TWindowsForm> self(this);
    Scheduler::instance().later(100, [self] {
        if (self)
            self->ZeigeTeamLeisten();
    });
    // The pause button follows the pause state a moment later, as the team bars do.
    Button_Pause->setVisible(true);
    Scheduler::instance().later(50, [self] {
        if (self)
            self->ZeigePauseStatus();
    });
    ToolBar_Pause_Barcode->setVisible(!Button_Pause->isHidden());
    // The terminal's lock button is shown here once terminal mode is part of the window.
}

void TWindowsForm::LeereEingabefelder()
{
    // An editor not made yet is made with its fields empty.
    if (TZerEditor* editor = ZerEditor.made())
        editor->LeereEingabefelder();
}

void TWindowsForm::ZeigeKeineEintraege()
{
    ZerEditor->ZeigeKeinenEintrag();
    ZerEditor->setEnabled(false);
    FEditZPZ_ID = FEditZPZ_MobileID = FEditZPZ_LPE = 0;
    FEditZPZ_ERFDAT = TDateTime();
    // An attendance editor not made yet is made so.
    if (Layout_Praesenzzeit.made())
        LeerePraesenzzeitFelder();
}

void TWindowsForm::LadeZERInEingabe(const RecordKey& Satz)
{
    ZerEditor->LadeZERInEingabe(Satz);
}

void TWindowsForm::SetzeBearbeitenButtons(bool enabled)
{
    ZerEditor->SetzeBearbeitenButtons(enabled);
}

void TWindowsForm::LadeEintraegeNeu()
{
    const bool speichern = bSpeichern;
    bSpeichern = false;
    if (ZerEditor->FEditZER_MobileID != 0)
        ZerEditor->LadeZERInEingabe(ZerEditor->Eintrag());
    if (FEditZPZ_MobileID != 0)
        LadeZPZInEingabe(EintragZPZ());
    bSpeichern = speichern;
}
