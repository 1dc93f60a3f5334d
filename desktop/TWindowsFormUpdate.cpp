// The background check for a newer published client and the start of the updater.

#include "TWindowsForm.h"

#include "Tdm.h"

#include "platform/core/DialogService.h"
#include "platform/core/IniFile.h"
#include "platform/core/InstallSettings.h"
#include "platform/core/Scheduler.h"
#include "platform/net/HttpClient.h"
#include "platform/os/Folders.h"
#include "platform/os/Process.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <unistd.h>

namespace {
const char* const ControlFilePath = "/update/MoravelWindowsClient/MoravelWinClientUpdate.INF";
constexpr long CheckTimeoutMs = 30000;

// The whole address of the control file when the installation names one, else plain HTTP to the
// update host with the fixed path.
QString controlFileAddress()
{
    const QString url = InstallSettings::text(QStringLiteral("Update"), QStringLiteral("ControlFileUrl"));
    if (!url.isEmpty())
        return url;
    const QString host = InstallSettings::text(QStringLiteral("Update"), QStringLiteral("Host"));
    return host.isEmpty() ? QString() : QStringLiteral("http://") + host + QLatin1String(ControlFilePath);
}
}

QString TWindowsForm::LeseVeroeffentlichteVersion()
{
    QString gefunden = QStringLiteral("-");
    const QString ordner = Folders::appDataFolder().isEmpty() ? QString() : Folders::appDataFolder() + QStringLiteral("/Moravel");
    if (ordner.isEmpty() || !Folders::ensurePrivateFolder(ordner))
        return gefunden;
    const QString tempDatei = ordner + QStringLiteral("/MoravelTemp.txt");
    try {
        const QString address = controlFileAddress();
        if (!address.isEmpty()) {
            HttpClient client;
            client.setTimeoutMs(CheckTimeoutMs);
            const HttpResponse r = client.get(address);
            if (r.ok()) {
                QFile f(tempDatei);
                if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                    f.write(r.body);
                    f.close();
                    if (const auto ini = IniFile::load(tempDatei))
                        gefunden = ini->readString(QStringLiteral("file1"), QStringLiteral("newversion"), QStringLiteral("-"));
                }
            }
        }
    } catch (...) {
        gefunden = QStringLiteral("-");
    }
    if (QFileInfo::exists(tempDatei))
        QFile::remove(tempDatei);
    return gefunden.isEmpty() ? QStringLiteral("-") : gefunden;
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
    QString fehler;
    if (QFileInfo(pfad).isFile() && Process::spawn(pfad, QStringList(), Folders::programFolder(), &fehler) > 0) {
        // Ends at once: the updater replaces this program's files once it has gone.
        if (FBeendeSofort)
            FBeendeSofort();
        else
            ::_exit(0);
        return;
    }
    DialogService::instance().showMessage(
        QStringLiteral("Die Software für das Liveupdate (MoravelLiveUpdate.exe) ist nicht vorhanden.") + QChar('\r')
        + QStringLiteral("Das Update kann nicht durchgeführt werden."));
}
