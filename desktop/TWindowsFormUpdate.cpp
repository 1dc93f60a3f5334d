// The background check for a newer published client and the start of the updater.

#include "TWindowsForm.h"

#include "Tdm.h"

#include "platform/core/DialogService.h"
#include "platform/core/FailureText.h"
#include "platform/core/UpdateAddress.h"
#include "platform/core/Scheduler.h"
#include "platform/net/HttpClient.h"
#include "platform/os/ControlFileRules.h"
#include "platform/os/Folders.h"
#include "platform/os/Process.h"
#include "platform/os/ReleaseVersion.h"
#include "platform/os/UpdateSignature.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <unistd.h>

namespace {
constexpr long CheckTimeoutMs = 30000;
}

QString TWindowsForm::LeseVeroeffentlichteVersion()
{
    QString gefunden = QStringLiteral("-");
    // The check runs in the background and the user is not told when it fails (the button just
    // stays hidden): its reason goes to the log, or nobody learns why no update is offered.
    const auto nichtGeprueft = [](const QString& grund) {
        qWarning().noquote() << QStringLiteral("Update-Prüfung fehlgeschlagen: %1. Es wird kein Update angeboten.").arg(grund);
    };
    // The folder "Moravel" of APPDATA when set, else of the user's data folder (Linux desktops
    // have no APPDATA).
    const QString basis = Folders::dataFolder();
    const QString ordner = basis + QStringLiteral("/Moravel");
    if (!QDir().mkpath(basis) || !Folders::ensurePrivateFolder(ordner)) {
        nichtGeprueft(QStringLiteral("der Ordner \"%1\" lässt sich nicht anlegen").arg(ordner));
        return gefunden;
    }
    const QString tempDatei = ordner + QStringLiteral("/MoravelTemp.txt");
    try {
        const QString address = UpdateAddress::controlFileUrl();
        if (!address.isEmpty()) {
            HttpClient client;
            client.setTimeoutMs(CheckTimeoutMs);
            // Both are a few KB: a host that streams without end is cut off at once.
            client.setMaxAnswerBytes(ControlFileRules::MaxTextBytes);
            const HttpResponse r = client.get(address);
            // Only a control file the updater accepts offers an update: the updater would refuse
            // any other, and the offer would lead nowhere.
            client.setMaxAnswerBytes(UpdateSignature::MaxSignatureFile);
            const HttpResponse sig = r.ok() ? client.get(address + QStringLiteral(".sig")) : HttpResponse();
            const auto abrufFehler = [](const QString& was, const HttpResponse& a) {
                return a.transferred() ? QStringLiteral("%1: der Server antwortete mit Status %2").arg(was).arg(a.status)
                                       : QStringLiteral("%1: %2").arg(was, a.error);
            };
            if (!r.ok()) {
                nichtGeprueft(abrufFehler(address, r));
            } else if (!sig.ok()) {
                nichtGeprueft(abrufFehler(address + QStringLiteral(".sig"), sig));
            } else {
                QFile f(tempDatei);
                if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                    f.write(r.body);
                    f.close();
                    const auto ini = ControlFileRules::readControlFile(tempDatei);
                    if (ini && ControlFileRules::isAcceptedControlFile(r.body, sig.body, *ini))
                        gefunden = ini->readString(QStringLiteral("file1"), QStringLiteral("newversion"), QStringLiteral("-"));
                    else
                        nichtGeprueft(QStringLiteral("die Update-Angaben von %1 wurden abgelehnt (Signatur oder Inhalt)").arg(address));
                } else {
                    nichtGeprueft(QStringLiteral("\"%1\": %2").arg(tempDatei, FailureText::fileErrorForLog(f)));
                }
            }
        }
    } catch (...) {
        gefunden = QStringLiteral("-");
        FailureText::logCaught(QStringLiteral("Update-Prüfung fehlgeschlagen, es wird kein Update angeboten"));
    }
    if (QFileInfo::exists(tempDatei))
        QFile::remove(tempDatei);
    // An empty "newversion" names no release: nothing to offer, rather than a conversion error
    // shown at every start.
    return gefunden.isEmpty() ? QStringLiteral("-") : gefunden;
}

QString TWindowsForm::VersionText()
{
    static const QString text = QStringLiteral(" V ") + ReleaseVersion::displayText(ReleaseVersion::runningFileVersion());
    return text;
}

void TWindowsForm::PruefeAufLiveUpdate()
{
    QPointer<TWindowsForm> self(this);
    Scheduler::instance().runOnPool([self] {
        const QString gefunden = LeseVeroeffentlichteVersion();
        if (gefunden == QLatin1String("-"))
            return;
        Scheduler::instance().queueToUi([self, gefunden] {
            if (self)
                self->ZeigeUpdateButton(gefunden);
        });
    });
}

void TWindowsForm::ZeigeUpdateButton(const QString& gefundeneVersion)
{
    try {
        TEXEVersionData daten;
        LeseVersionsInfo(FVersionsDatei.isEmpty() ? QCoreApplication::applicationFilePath() : FVersionsDatei, daten);
        const std::int64_t eigene = Tdm::GibVersionsinfoAlsZahl(daten.FileVersion);
        const std::int64_t neue = Tdm::GibVersionsinfoAlsZahl(gefundeneVersion);
        Button_UpdateVerfuegbar->setVisible(eigene < neue);
    } catch (const std::exception& e) {
        // The application's default error display; the button stays as it was.
        DialogService::instance().showMessage(QString::fromUtf8(e.what()));
    }
}

void TWindowsForm::LeseVersionsInfo(const QString& file, TEXEVersionData& data)
{
    data = ExeVersion::readVersionData(file);
}

void TWindowsForm::Button_UpdateVerfuegbarClick()
{
    if (!DialogService::instance().askYesNo(
            QStringLiteral("Es ist ein Update für Moravel verfügbar. Soll dieses jetzt geladen werden?")))
        return;
    const QString pfad = Folders::programFolder() + QStringLiteral("/MoravelLiveUpdate");
    const bool vorhanden = QFileInfo(pfad).isFile();
    if (vorhanden && Process::spawn(pfad, QStringList(), Folders::programFolder()) > 0) {
        // Ends at once: the updater replaces this program's files once it has gone. No destructor
        // runs then, so the cached pictures go first; they are not left in the temporary folder.
        Tdm::EntferneTempBilder();
        if (FBeendeSofort)
            FBeendeSofort();
        else
            ::_exit(0);
        return;
    }
    DialogService::instance().showMessage(
        QStringLiteral("Die Software für das Liveupdate (MoravelLiveUpdate.exe) ")
        + (vorhanden ? QStringLiteral("konnte nicht gestartet werden.") : QStringLiteral("ist nicht vorhanden.")) + QChar('\r')
        + QStringLiteral("Das Update kann nicht durchgeführt werden."));
}
