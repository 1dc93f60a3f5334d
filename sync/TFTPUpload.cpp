/*
 * Uploads one local file over FTP on a thread of its own, reports begin, progress and the end to a
 * callback through the scheduler, and then deletes both the file and the object. CreateFTP makes
 * the object on the heap, and Start hands Execute to a free thread that deletes the object once
 * Execute returns, so the caller must not use the pointer after Start. Uploader progress flows
 * through FTPWorkBegin and FTPWork into the fSend fields, which SendSynchronice copies into a
 * closure for the UI side. The shared FState lets the caller stop the transfer and lets the
 * scheduler drop pending reports.
 */
#include "TFTPUpload.h"

#include "Scheduler.h"
#include "TDatenAusCloudThread.h"
#include "platform/core/FailureText.h"
#include "platform/net/FtpUploader.h"

#include <QDebug>

#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <curl/curl.h>
#include <thread>

namespace {
const QString kText = QStringLiteral("Upload Analysedaten");
}

TFTPUpload::TFTPUpload(const QString& FileToUpload, TNotifyFTPUpload NotifyThread)
    : FNotify(std::move(NotifyThread)), FFileToUpload(FileToUpload)
{
}

TFTPUpload* TFTPUpload::CreateFTP(const QString& FileToUpload, TNotifyFTPUpload NotifyThread)
{
    return new TFTPUpload(FileToUpload, std::move(NotifyThread));
}

std::shared_ptr<SyncThreadState> TFTPUpload::Start()
{
    // The state is copied before the thread starts because the body may already have run delete
    // this, and with it FState, by the time this method returns.
    auto state = FState;
    TDatenAusCloudThread::StarteFreienThread(state, [this] {
        try {
            Execute();
        } catch (...) {
            // Execute says every failure itself; this is the last guard of the thread's body.
            qWarning().noquote() << QStringLiteral("Analyse-Upload: unerwarteter Fehler im Upload-Thread");
        }
        // From here on no member may be touched, because the object is gone.
        delete this;
    });
    return state;
}

void TFTPUpload::Schlafe(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void TFTPUpload::Execute()
{
    // Empty when the server confirmed the whole copy; else what the user reads, and the log's line.
    QString grund;
    QString protokoll;
    FTP = std::make_unique<FtpUploader>();
    try {
        if (!QFileInfo::exists(FFileToUpload)) {
            grund = QStringLiteral("Die Kopie der lokalen Datenbank fehlt; es wurde nichts gesendet");
        } else {
            bool begonnen = false;
            // The first call opens the progress with the total (phase 1), and each call may add a
            // phase 2 report; returning false asks the uploader to stop once the state is
            // terminated.
            auto fortschritt = [this, &begonnen](qint64 sent, qint64 total) {
                if (!begonnen) {
                    begonnen = true;
                    FTPWorkBegin(0, total);
                }
                FTPWork(0, sent);
                return !FState->Terminated();
            };
            Transfer::Result r = FTP->store(Ordner, FFileToUpload, false, fortschritt);
            // A server without the folder gets the copy in the login's own folder.
            if (!r.ok && !r.stopped && r.curlCode == CURLE_REMOTE_ACCESS_DENIED) {
                // The retry announces its own begin with its own total.
                begonnen = false;
                r = FTP->store(QString(), FFileToUpload, false, fortschritt);
            }
            if (r.stopped) {
                grund = protokoll = QStringLiteral("Der Upload wurde abgebrochen");
            } else if (!r.ok) {
                // Never empty: an empty reason would read as done.
                grund = !r.reason.isEmpty() ? r.reason : QStringLiteral("Die Übertragung ist fehlgeschlagen");
                protokoll = FailureText::forLog(grund, r.error);
            }
        }
    } catch (const std::exception& e) {
        grund = QStringLiteral("Der Upload ist fehlgeschlagen");
        protokoll = FailureText::forLog(grund, FailureText::forLog(e));
    }
    FTP.reset();
    // The copy was made for this upload only; the local database itself is never touched here.
    QFile::remove(FFileToUpload);
    if (!grund.isEmpty())
        qWarning().noquote() << QStringLiteral("Analyse-Upload von \"%1\" fehlgeschlagen: %2. Die lokale Datenbank ist unverändert; "
                                               "die Kopie für den Upload wurde gelöscht.")
                                    .arg(QFileInfo(FFileToUpload).fileName(), protokoll.isEmpty() ? grund : protokoll);
    Schlafe(100);
    // Phase 3 when grund is empty and phase 4 otherwise; the final report always carries a counter
    // of 0.
    fSendStatus = grund.isEmpty() ? 3 : 4;
    fSendText = grund.isEmpty() ? QStringLiteral("Fertig") : grund;
    fSendCounter = 0;
    SendSynchronice();
    Schlafe(100);
}

void TFTPUpload::FTPWorkBegin(int mode, std::int64_t total)
{
    (void)mode;
    FZaehler = 0;
    fSendStatus = 1;
    fSendText = kText;
    // fSendCounter is an int, so the 64-bit total is narrowed to 32 bits here, as is the count in
    // FTPWork.
    fSendCounter = static_cast<int>(static_cast<std::int32_t>(total));
    SendSynchronice();
}

void TFTPUpload::FTPWork(int mode, std::int64_t count)
{
    (void)mode;
    // Throttles reports to one per Meldeschritt bytes: with FZaehler at 0, counts 50000 and 99999
    // return here, while 100000 is sent and moves FZaehler to 100000, so the next report needs
    // 200000.
    if (count < FZaehler + Meldeschritt)
        return;
    FZaehler = count;
    fSendStatus = 2;
    fSendText = kText;
    fSendCounter = static_cast<int>(static_cast<std::int32_t>(count));
    SendSynchronice();
}

void TFTPUpload::SendSynchronice()
{
    if (!FNotify)
        return;
    // Copies the values into locals so the queued closure owns them and never reaches back into
    // this object, which the upload thread frees at its end.
    const TNotifyFTPUpload notify = FNotify;
    const int status = fSendStatus;
    const QString text = fSendText;
    const std::int64_t counter = fSendCounter;
    // As the synchronisation thread's reports: withdrawn once the thread is told to end.
    const auto state = FState;
    Scheduler::instance().reportToUi([notify, status, text, counter] { notify(status, text, counter); },
                                     [state] { return state->Terminated(); });
}
