// The window's side of the background synchronisation: starting, stopping and replacing the
// threads, what each status report does to the window, the indicator, and the hidden trigger of
// the analysis upload on the version label.

#include "TWindowsForm.h"
#include "TZerEditor.h"
#include "FailureText.h"
#include "uikit/HandlerGuard.h"

#include "Clock.h"
#include "TDM_Sqlite.h"
#include "DialogService.h"
#include "FailureNote.h"
#include "platform/net/CurlLibrary.h"
#include "TFrameTagInfo.h"
#include "Tdm.h"
#include "sync/TDatenAusCloudThread.h"
#include "sync/TFTPUpload.h"

#include <QCoreApplication>
#include "ClickFilter.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

namespace {

// The report reaches the window only while it exists; a thread that outlives it reports to nobody.
TNotifyUpdateThread callbackOf(TWindowsForm* window)
{
    QPointer<TWindowsForm> guard(window);
    return [guard](TDatenAusCloudThread*, TSyncStatus status, int value) {
        if (guard)
            runHandler([&] { guard->SyncEreignis(status, value); });
    };
}

std::unique_ptr<DbConnection> cloneOfUiConnection()
{
    TMeineFDConnection* c = TMeineFDConnection::getInstance();
    return c ? c->clone() : nullptr;
}

}

void TWindowsForm::RichteSyncSteuerungEin()
{
    if (LabelVersion)
        ClickFilter::install(LabelVersion, [this] { LabelVersionClick(); });
}

void TWindowsForm::ZeigeSyncSymbol(bool an)
{
    if (!an && Label_SyncFortschritt)
        Label_SyncFortschritt->hide();
    if (Image_Synch)
        Image_Synch->setVisible(an);
    QCoreApplication::processEvents();
}

void TWindowsForm::BeendeCloudThread()
{
    // Told to terminate and forgotten; the thread ends on its own and frees itself.
    Tdm* d = dm();
    if (d && d->FDatenAusCloudThread) {
        d->FDatenAusCloudThread->Terminate();
        d->FDatenAusCloudThread.reset();
    }
}

void TWindowsForm::TrenneRemoteDatenbank()
{
    // The login's remote component stays connected after a login; a new login or the end of
    // the program must not leave the previous tenant's session open.
    if (Tdm* d = dm())
        d->RemoteDatabase1.disconnect();
}

bool TWindowsForm::BearbeitetEintrag() const
{
    // Shown means shown within the window, so the rule also holds while the window itself is
    // being created (a locked entry reopened at start-up counts as editing).
    auto* sperren = findChild<QPushButton*>(QStringLiteral("Button_TerminalSperren"));
    if (sperren && sperren->isVisibleTo(this) && Layout_Terminal && Layout_Terminal->isVisibleTo(this))
        return false;
    // An editor not made yet holds no entry.
    const TZerEditor* editor = ZerEditor.made();
    if (!editor || !editor->Button_Fertig->isVisibleTo(this))
        return false;
    auto* loeschen = findChild<QPushButton*>(QStringLiteral("Button_LoescheZER"));
    return editor->Button_Fertig->text() == QLatin1String("Speichern") || (loeschen && loeschen->text() == QStringLiteral("Löschen"));
}

void TWindowsForm::StarteUpdatePruefung(bool force)
{
    // Once closing has begun nothing starts a thread any more: the one it stopped stays stopped.
    if (FSchliessenLaeuft)
        return;
    if (!force && BearbeitetEintrag() && !FSyncTrotzOffenemEintrag)
        return;
    if (!bAngemeldet)
        return;
    Tdm* d = dm();
    // Every run ends here (and so does every save): a run that removed or marked the logged-in
    // user ends the session rather than let the next entries go up as theirs. What was saved
    // before stays on the device and goes up.
    if (d && d->UserEntfernt(d->FMandantID, FLogin.userKurz, FSitzungsUserAufGeraet)) {
        BeendeSitzung(UserEntferntText(FLogin.userKurz));
        return;
    }
    auto clone = cloneOfUiConnection();
    if (!d || !clone)
        return;
    // The thread would run without a transfer: the top bar keeps saying so.
    if (const QString fehlt = CurlLibrary::loadFailure(); !fehlt.isEmpty() && Label_TopInfo)
        Label_TopInfo->setText(KeineUebertragungText(fehlt));
    BeendeCloudThread();
    d->FDatenAusCloudThread = TDatenAusCloudThread::CreateCheckUpdatesVerfuegbar(
        std::move(clone), d->InternalLeseTXT(QStringLiteral("Firma_PIN"), QString()).toInt(),
        d->InternalLeseTXT(QStringLiteral("Firma_Kennwort"), QString()), callbackOf(this),
        d->InternalLeseINT(QStringLiteral("MandantStatus"), 0));
}

void TWindowsForm::SynchronisationFortsetzen()
{
    // The refusal asks the user to try again after the next synchronisation: that one must come,
    // and the ones after it, while the entry stays open.
    FSyncTrotzOffenemEintrag = true;
    StarteUpdatePruefung(true);
}

void TWindowsForm::StarteSynchronisation()
{
    if (!bAngemeldet || FSchliessenLaeuft)
        return;
    ZeigeSyncSymbol(true);
    Tdm* d = dm();
    auto clone = cloneOfUiConnection();
    if (!d || !clone)
        return;
    BeendeCloudThread();
    d->FDatenAusCloudThread = TDatenAusCloudThread::CreateWithSync(
        std::move(clone), d->InternalLeseTXT(QStringLiteral("Firma_PIN"), QString()).toInt(),
        d->InternalLeseTXT(QStringLiteral("Firma_Kennwort"), QString()), d->AktuelleLPE, callbackOf(this),
        d->InternalLeseINT(QStringLiteral("MandantStatus"), 0), 1, false, VersionText().trimmed());
}

void TWindowsForm::SyncEreignis(TSyncStatus Stauts, int Value)
{
    // A report a thread posted just before the close reaches the window inside FormClose, through
    // the events it processes: the window is going and acts on no report.
    if (FSchliessenLaeuft)
        return;
    Tdm* d = dm();
    switch (Stauts) {
    case TSyncStatus::SyncUpdatesVorhanden:
    case TSyncStatus::SyncRestart:
        BeendeCloudThread();
        QCoreApplication::processEvents();
        StarteSynchronisation();
        break;
    case TSyncStatus::SyncUpdateFertig:
        BeendeCloudThread();
        QCoreApplication::processEvents();
        ZeigeSyncSymbol(false);
        QCoreApplication::processEvents();
        StarteUpdatePruefung(false);
        break;
    case TSyncStatus::SyncEinstellungen:
        if (d) {
            if (Button_Planner)
                Button_Planner->setVisible(d->InternalLeseBool(QStringLiteral("PlanungAktiv"), false)
                                           && d->GibBerechtigungInteger(QStringLiteral("BER_Planung"), d->AktuelleLPE) > 0);
            if (LabelInfoServerupdate)
                LabelInfoServerupdate->setVisible(d->InternalLeseINT(QStringLiteral("ServerVersion"), 0) < 21);
        }
        if (Button1)
            Button1->setText(QStringLiteral("Benutzerdaten"));
        break;
    case TSyncStatus::SyncZeiten:
        bSpeichern = true;
        // The thread waits for this report: a heavy day is shown piece by piece, after it.
        FrameTagInfo->ZeigeTagesUebersichtInStuecken(FrameTagInfo->isEnabled(), true);
        break;
    case TSyncStatus::SyncPlanung:
        AktualisierePlaner();
        break;
    case TSyncStatus::SyncCryptoError:
        ZeigeSyncSymbol(false);
        BeendeCloudThread();
        DialogService::instance().showMessage(QStringLiteral("Bitte überprüfen sie die Benutzerdaten.\nDas Synchronisieren ist nicht möglich."));
        break;
    case TSyncStatus::SyncFortschritt:
        if (Label_SyncFortschritt) {
            Label_SyncFortschritt->setVisible(Value > 0);
            Label_SyncFortschritt->setText(QString::number(Value));
        }
        QCoreApplication::processEvents();
        break;
    case TSyncStatus::SyncSpeicherVoll:
        // Kept until a step goes through again; an upload's own texts replace it meanwhile.
        if (Label_TopInfo) {
            if (Value > 0 && Label_TopInfo->text() != SpeicherVollSyncText()) {
                FTopInfoVorSpeicherVoll = Label_TopInfo->text();
                Label_TopInfo->setText(SpeicherVollSyncText());
            } else if (Value <= 0 && Label_TopInfo->text() == SpeicherVollSyncText()) {
                Label_TopInfo->setText(FTopInfoVorSpeicherVoll);
            }
        }
        break;
    case TSyncStatus::SyncTeamAenderung:
        // The group's persons came down anew: the active team keeps only whom it still allows.
        if (d) {
            try {
                d->TeamLoescheUngueltigeAktiveTeamLPE();
            } catch (const std::exception&) {
                FailureText::logCaught(QStringLiteral("Team: nicht mehr erlaubte Personen nicht aus dem aktiven Team genommen, das geschieht beim nächsten Bericht"));
                // The next report or the closing of the team selection prunes it.
            }
            if (Label_TeamMitglieder && Layout_TeamZER && Layout_TeamZER->isVisibleTo(this))
                Label_TeamMitglieder->setText(TeamMitgliederText());
        }
        break;
    }
}

void TWindowsForm::LabelVersionClick()
{
    const int s = Clock::currentDateTime().time().msecsSinceStartOfDay() / 1000;
    if (FAnalyseKlickSekunde >= s - 5) {
        ++FAnalyseKlickAnzahl;
    } else {
        FAnalyseKlickSekunde = s;
        FAnalyseKlickAnzahl = 0;
    }
    Tdm* d = dm();
    if (FAnalyseKlickAnzahl != 2 || !d || d->Arbeitsdatum.value() <= 0)
        return;
    if (!DialogService::instance().askYesNo(QStringLiteral("Analysedaten hochladen?")))
        return;
    // Records the day for the dump, stops the thread and copies the file; the upload thread
    // sends the copy and deletes it.
    const FailureWatch fehler;
    const QString kopie = d->DumpZuCloudLaden(d->Arbeitsdatum);
    if (kopie.isEmpty()) {
        // Nothing went up; the synchronisation, stopped for the copy, resumes.
        StarteUpdatePruefung(false);
        const QString grund = fehler.reason();
        DialogService::instance().showMessage(QStringLiteral("Die Kopie der Analysedaten konnte nicht angelegt werden%1. Es wurde nichts "
                                                             "hochgeladen; Ihre Daten auf diesem Gerät sind unverändert.")
                                                  .arg(grund.isEmpty() ? QString() : QStringLiteral(": ") + grund));
        return;
    }
    QPointer<TWindowsForm> self(this);
    TFTPUpload* upload = TFTPUpload::CreateFTP(kopie, [self](int status, const QString& text, std::int64_t counter) {
        if (self)
            self->ZeigeUploadFortschritt(status, text, counter);
    });
    d->FFTPUploadThread = upload->Start();
}

void TWindowsForm::ZeigeKeineUebertragung(const QString& grund)
{
    if (FKeineUebertragungGesagt)
        return;
    FKeineUebertragungGesagt = true;
    if (Label_TopInfo)
        Label_TopInfo->setText(KeineUebertragungText(grund));
    DialogService::instance().showMessage(KeineUebertragungText(grund)
                                          + QStringLiteral(" Ihre Einträge bleiben auf diesem Gerät gespeichert und werden gesendet, "
                                                           "sobald Moravel mit libcurl gestartet wird."));
}

void TWindowsForm::ZeigeUploadFortschritt(int Status, const QString& Text, std::int64_t Counter)
{
    switch (Status) {
    case 1:
        Label_TopInfo->setText(QStringLiteral("Upload startet"));
        break;
    case 2:
        Label_TopInfo->setText(QStringLiteral("2 / ") + Text + QStringLiteral(" / ") + QString::number(Counter));
        break;
    case 3:
        Label_TopInfo->setText(QStringLiteral("Upload fertig"));
        StarteUpdatePruefung(false);
        break;
    case 4:
        // Failed: said as such, with what was kept. The copy went; the local file was never
        // touched. The synchronisation, stopped for the copy, resumes as after a done upload.
        Label_TopInfo->setText(QStringLiteral("Upload fehlgeschlagen: ") + Text);
        StarteUpdatePruefung(false);
        DialogService::instance().showMessage(QStringLiteral("Die Analysedaten konnten nicht hochgeladen werden: %1. "
                                                             "Ihre Daten auf diesem Gerät sind unverändert; die Kopie für die Analyse wurde gelöscht.")
                                                  .arg(Text));
        break;
    default:
        break;
    }
}
