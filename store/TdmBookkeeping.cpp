#include "Tdm.h"

#include "Clock.h"
#include "TDM_Sqlite.h"
#include "DbConnection.h"
#include "DbError.h"
#include "FailureNote.h"
#include "FailureText.h"
#include "Formats.h"

#include <QDate>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QTime>
#include <exception>
#include <memory>
#include <mutex>

QString Tdm::DTDatetimeToString(TDateTime dt)
{
    return dt.toDbText();
}

TDateTime Tdm::DTstringToDatetime(const QString& s, TDateTime StandartDT)
{
    if (s.size() != 23)
        return StandartDT;
    // Fixed positions; the separators between them are not looked at.
    auto part = [&](int pos, int len, bool& ok) {
        int v = 0;
        for (int i = pos; i < pos + len; ++i) {
            const QChar c = s.at(i);
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                ok = false;
                return 0;
            }
            v = v * 10 + (c.unicode() - '0');
        }
        return v;
    };
    bool ok = true;
    const int year = part(0, 4, ok);
    const int month = part(5, 2, ok);
    const int day = part(8, 2, ok);
    const int hour = part(11, 2, ok);
    const int minute = part(14, 2, ok);
    const int second = part(17, 2, ok);
    const int msec = part(20, 3, ok);
    if (!ok || !QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second, msec))
        return StandartDT;
    return TDateTime::encode(year, month, day, hour, minute, second, msec);
}

void Tdm::LastSyncDateSET(TDateTime dt, int MandantID)
{
    if (MandantID <= 0)
        return;
    try {
        auto q = GetQueryInstance();
        q->setSql(QStringLiteral(" Update Mandantenlogin  SET LastSyncDate = :LastSyncDate  where mandantid = :mandantid "));
        q->paramByName(QStringLiteral("LastSyncDate")).setAsString(DTDatetimeToString(dt));
        q->paramByName(QStringLiteral("mandantid")).setAsInteger(MandantID);
        q->execSql();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Tdm::LastSyncDateSET: fehlgeschlagen, es bleibt beim bisherigen Stand"));
    }
    if (dt.date().year() <= 2000) {
        // A bookmark this old means a full download of the tenant: its progress goes too.
        try {
            auto q = GetQueryInstance();
            q->setSql(QStringLiteral(" delete from SyncFortschritt  Where Mandant_ID = ") + QString::number(MandantID));
            q->execSql();
        } catch (const std::exception&) {
            FailureText::logCaught(QStringLiteral("Tdm::LastSyncDateSET: fehlgeschlagen, es bleibt beim bisherigen Stand"));
        }
    }
}

void Tdm::LastSyncTimeStampSET(TDateTime dt, int MandantID)
{
    try {
        auto q = GetQueryInstance();
        q->setSql(QStringLiteral(" Update Mandantenlogin  SET SyncTimeStamp = :SyncTimeStamp  where mandantid = :mandantid "));
        q->paramByName(QStringLiteral("SyncTimeStamp")).setAsString(DTDatetimeToString(dt));
        q->paramByName(QStringLiteral("mandantid")).setAsInteger(MandantID);
        q->execSql();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Tdm::LastSyncTimeStampSET: fehlgeschlagen, es bleibt beim bisherigen Stand"));
    }
}

std::int32_t Tdm::MobileIDZuZeitpunkt(TDateTime zeitpunkt)
{
    // 0 means a failed insert and -1 "no current person" to the callers of ZER_Neu, -2 "spare no
    // entry" to the closing of open entries: none of them may become a record's identity.
    const int ms = zeitpunkt.msecOfDay();
    return ms < 3 ? -3 : -ms;
}

std::int32_t Tdm::GibNeueMobileID()
{
    return MobileIDZuZeitpunkt(Clock::now());
}

namespace {
// Blanks what must not leave the device with an analysis copy: the tenant keys and every stored
// password. secure_delete overwrites the old contents instead of leaving them in free pages.
void blankSecrets(const QString& path)
{
    DbConnectionOptions opt;
    opt.path = path;
    opt.createIfMissing = false;
    // Exclusive from the first access: a copy in write-ahead-log mode then needs no shared-memory
    // file beside it while it is switched back.
    opt.exclusiveLocking = true;
    DbConnection copy(opt);
    copy.open();
    // The copy takes the write-ahead-log mode of its source with the pages; uploaded, it must be
    // one self-contained file in the plain journal mode every SQLite 3 program reads.
    copy.exec(QStringLiteral("PRAGMA journal_mode = DELETE"));
    copy.exec(QStringLiteral("PRAGMA secure_delete = ON"));
    copy.beginTransaction();
    try {
        copy.exec(QStringLiteral(
            "UPDATE MandantenLogIn SET Crypto1 = 0, Crypto2 = 0, Crypto3 = 0, FirmaPW = '', UserPW = '';"
            "UPDATE INTERNAL SET TXTVALUE = '' WHERE KEYVALUE IN ('Firma_Kennwort', 'User_Kennwort', 'Firma_Pin_Kennwort_bisher');"
            "UPDATE Moravel_User SET USR_UserPW = '';"
            "UPDATE A_PERSONAL SET LPE_Kennwort = '';"));
        copy.commit();
    } catch (...) {
        copy.rollback();
        throw;
    }
    copy.exec(QStringLiteral("VACUUM"));
    copy.close();
}
}

QString Tdm::DumpZuCloudLaden(TDateTime DerTag)
{
    InternalSchreibeTXT(QStringLiteral("TagesDumpDatum"), Formats::formatDateTime(QStringLiteral("dd/mm/yyyy"), DerTag.dateOnly()));
    if (FDatenAusCloudThread) {
        FDatenAusCloudThread->Terminate();
        FDatenAusCloudThread.reset();
    }
    TMeineFDConnection* conn = TMeineFDConnection::getInstance();
    if (!conn)
        return QString();
    const QString source = conn->options().path;
    const QString name = QStringLiteral("dump_M") + QString::number(FMandantID) + QStringLiteral("_U")
        + QString::number(AngemeldeteLPE) + QLatin1Char('_')
        + Formats::formatDateTime(QStringLiteral("yyyymmdd_hhnnsszzz"), Clock::now()) + QStringLiteral(".sqlite");
    const QString target = QFileInfo(source).absolutePath() + QLatin1Char('/') + name;
    try {
        // A live query keeps the connection counted while the copy runs; its first statement waits
        // until the synchronisation thread's clone has let go of the file.
        auto hold = GetQueryInstance();
        hold->setSql(QStringLiteral("select 1"));
        hold->open();
        QFile::remove(target);
        conn->backupTo(target);
        hold.reset();
        blankSecrets(target);
        return target;
    } catch (const std::exception& e) {
        // Said by the window with this reason; the log keeps SQLite's text too.
        qWarning().noquote() << QStringLiteral("Analysekopie \"%1\" nicht angelegt: %2").arg(target, DbError::logText(e));
        FailureNote::note(QString::fromUtf8(e.what()));
        QFile::remove(target);
        return QString();
    }
}

namespace {
// The window's and the synchronisation thread's pictures share the one folder.
std::mutex tempBilderMutex;
std::unique_ptr<QTemporaryDir>& tempBilderFolder()
{
    // Removed with its pictures when the program ends normally.
    static std::unique_ptr<QTemporaryDir> folder;
    return folder;
}
}

QString Tdm::GibTempBildname(const QString& Bildname)
{
    QString folder;
    {
        const std::lock_guard<std::mutex> lock(tempBilderMutex);
        auto& dir = tempBilderFolder();
        // A folder of our own (0700): the system's temporary folder is shared with other users.
        if (!dir)
            dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/moravel-XXXXXX"));
        folder = dir->path();
    }
    QString name = Bildname;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("Bild");
    return folder + QLatin1Char('/') + name;
}

void Tdm::EntferneTempBilder()
{
    const std::lock_guard<std::mutex> lock(tempBilderMutex);
    tempBilderFolder().reset();
}

bool Tdm::SchreibeTempBild(const QString& Bildname, const QByteArray& bild, QString* fehler)
{
    // Written under a passing name and renamed, so a cut file is never taken for the picture.
    // A cache needs no disk sync, and a sync per picture would cost more than its upload.
    const QString ziel = GibTempBildname(Bildname);
    QFile f(ziel + QStringLiteral(".part"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bild) != bild.size()) {
        qWarning().noquote() << QStringLiteral("Bild \"%1\" nicht zwischengespeichert: %2").arg(f.fileName(), FailureText::fileErrorForLog(f));
        if (fehler)
            *fehler = FailureText::fileError(f);
        f.remove();
        return false;
    }
    f.close();
    if (!f.rename(ziel)) {
        qWarning().noquote() << QStringLiteral("Bild \"%1\" nicht zwischengespeichert: %2").arg(ziel, FailureText::fileErrorForLog(f));
        if (fehler)
            *fehler = FailureText::fileError(QFileDevice::RenameError);
        QFile::remove(f.fileName());
        return false;
    }
    return true;
}

QString Tdm::FuelleLinksMitNullen(const QString& text, int count, bool cut)
{
    QString s = text;
    if (cut && s.size() > count)
        s.truncate(count);
    while (s.size() < count)
        s.prepend(QLatin1Char('0'));
    return s;
}

std::int64_t Tdm::GibVersionsinfoAlsZahl(const QString& ver)
{
    const QStringList parts = ver.split(QLatin1Char('.'));
    QString joined = parts.value(0);
    for (int i = 1; i < parts.size(); ++i)
        joined += FuelleLinksMitNullen(parts.at(i), 5, true);
    bool ok = false;
    const qlonglong v = joined.toLongLong(&ok);
    if (!ok)
        throw std::invalid_argument("'" + joined.toStdString() + "' is not a valid integer value");
    return v;
}

QString Tdm::entferneZeilenumbruch(const QString& s)
{
    QString r = s;
    r.replace(QLatin1Char('\r'), QLatin1Char(' '));
    r.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return r;
}

std::uint32_t Tdm::KontrastFarbe(std::uint32_t color)
{
    if (color == 0)
        color = 0xFFFFFFFFu;
    const std::uint32_t sum = (color & 0xFFu) + ((color >> 8) & 0xFFu) + ((color >> 16) & 0xFFu);
    return sum > 384 ? 0xFF000000u : 0xFFFFFFFFu;
}

std::uint32_t Tdm::ColorToAlphaColor_Aus_ostrada(std::uint32_t Value)
{
    const std::uint32_t r = Value & 0xFFu;
    const std::uint32_t g = (Value >> 8) & 0xFFu;
    const std::uint32_t b = (Value >> 16) & 0xFFu;
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}

void Tdm::UpdateRestart()
{
    InternalSchreibeBool(QStringLiteral("StarteSyncSofort"), true);
    if (FDatenAusCloudThread)
        FDatenAusCloudThread->bStarteSyncSofort = true;
}
