// The window's side of the background synchronisation: starting, stopping and replacing the
// threads, what each status report does to the window, the indicator, and the hidden trigger of
// the analysis upload on the version label.

#include "TWindowsForm.h"

#include "Clock.h"
#include "TDM_Sqlite.h"
#include "DialogService.h"
#include "TFrameTagInfo.h"
#include "Tdm.h"
#include "sync/TDatenAusCloudThread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>

namespace {

// Clicks on the version label, which has no click signal of its own.
class VersionLabelClicks : public QObject {
public:
    explicit VersionLabelClicks(TWindowsForm* window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            m_window->LabelVersionClick();
        return QObject::eventFilter(watched, event);
    }

private:
    TWindowsForm* m_window;
};

// The report reaches the window only while it exists; a thread that outlives it reports to nobody.
TNotifyUpdateThread callbackOf(TWindowsForm* window)
{
    QPointer<TWindowsForm> guard(window);
    return [guard](TDatenAusCloudThread*, TSyncStatus status, int value) {
        if (guard)
            guard->SyncEreignis(status, value);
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
        LabelVersion->installEventFilter(new VersionLabelClicks(this));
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
    if (!Button_Fertig || !Button_Fertig->isVisibleTo(this))
        return false;
    auto* loeschen = findChild<QPushButton*>(QStringLiteral("Button_LoescheZER"));
    return Button_Fertig->text() == QLatin1String("Speichern") || (loeschen && loeschen->text() == QStringLiteral("Löschen"));
}

void TWindowsForm::StarteUpdatePruefung(bool force)
{
    if (!force && BearbeitetEintrag())
        return;
    if (!bAngemeldet)
        return;
    Tdm* d = dm();
    auto clone = cloneOfUiConnection();
    if (!d || !clone)
        return;
    BeendeCloudThread();
    d->FDatenAusCloudThread = TDatenAusCloudThread::CreateCheckUpdatesVerfuegbar(
        std::move(clone), d->InternalLeseTXT(QStringLiteral("Firma_PIN"), QString()).toInt(),
        d->InternalLeseTXT(QStringLiteral("Firma_Kennwort"), QString()), callbackOf(this),
        d->InternalLeseINT(QStringLiteral("MandantStatus"), 0));
}

void TWindowsForm::StarteSynchronisation()
{
    if (!bAngemeldet)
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
        d->InternalLeseINT(QStringLiteral("MandantStatus"), 0), 1, false, QString::fromLatin1(VersionText).trimmed());
}

void TWindowsForm::SyncEreignis(TSyncStatus Stauts, int Value)
{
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
        ZeigeTagesUebersicht(FrameTagInfo->isEnabled(), true);
        break;
    case TSyncStatus::SyncPlanung:
        if (FFormPlanner)
            QMetaObject::invokeMethod(FFormPlanner, "AktualisierePlanner");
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
    case TSyncStatus::SyncTeamAenderung:
        // Removing the members the group no longer allows belongs to the team recording of the
        // business module; until it offers that, the active team stays as it is.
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
    // Records the day for the dump, stops the thread and copies the file; this release does not
    // transfer the copy to the FTP server, so it stays in the database folder.
    d->DumpZuCloudLaden(d->Arbeitsdatum);
}
