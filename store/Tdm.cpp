#include "Tdm.h"
#include "FailureText.h"

#include "TDM_Sqlite.h"
#include "DbError.h"
#include "DialogService.h"
#include "Folders.h"
#include "platform/remote/RemoteDataset.h"

#include <QDir>
#include <QFileInfo>

namespace {
Tdm* g_tdm = nullptr;
}

Tdm::Tdm(QObject* parent) : QObject(parent)
{
    g_tdm = this;
    setRemoteMandantLookup(NeueRemoteMandantLookup());
    DataModuleCreate();
}

Tdm::~Tdm()
{
    if (g_tdm == this)
        g_tdm = nullptr;
}

bool Tdm::MeldeSpeicherVoll()
{
    static std::uint64_t gemeldet = 0;
    const std::uint64_t jetzt = DbError::outOfSpaceCount();
    if (jetzt == gemeldet)
        return false;
    gemeldet = jetzt;
    DialogService::instance().showMessage(SpeicherVollText());
    return true;
}

Tdm* Tdm::instance()
{
    return g_tdm;
}

void Tdm::DataModuleCreate()
{
    // Statements are short and run on the UI thread: no busy cursor is shown for them.
    PauseSchliesstAlle = false;
    MitternachtLaeuft = false;
}

std::unique_ptr<DbQuery> Tdm::GetQueryInstance()
{
    return TMeineFDQuery::getInstance();
}

std::unique_ptr<RemoteDataset> Tdm::GetRemoteDatasetInstance()
{
    return std::make_unique<RemoteDataset>(RemoteDatabase1);
}

bool Tdm::SQLiteVerbinden(bool Connect)
{
    TMeineFDConnection* conn = TMeineFDConnection::getInstance();
    if (!conn)
        return false;
    if (Connect && !conn->isOpen()) {
        try {
            conn->open();
        } catch (const std::exception&) {
            FailureText::logCaught(QStringLiteral("Tdm::SQLiteVerbinden: fehlgeschlagen, es gilt false"));
            return false;
        }
    } else if (!Connect && conn->isOpen()) {
        conn->close();
    }
    return conn->isOpen();
}

QString Tdm::GetDBFilePathAndName()
{
    const QString fileName = QStringLiteral("Moravel.sqlite");
    const QString programDb = Folders::programFolder() + QStringLiteral("/DB");
    if (QFileInfo(programDb).isDir())
        return programDb + QLatin1Char('/') + fileName;

    // No APPDATA on most Linux desktops: the user's data folder stands in for it.
    const QString base = Folders::dataFolder();
    const QString moravel = base + QStringLiteral("/Moravel");
    const QString db = moravel + QStringLiteral("/DB");
    // mkpath: on a fresh account even the base folder may not exist yet.
    QDir().mkpath(db);
    return db + QLatin1Char('/') + fileName;
}
