#include "TDM_Sqlite.h"

#include "DbError.h"
#include "DbFileGuard.h"
#include "DialogService.h"
#include "FailureText.h"
#include "Scheduler.h"
#include "SqliteFileReader.h"
#include "Tdm.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <chrono>
#include <cstdio>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
// The shared UI connection: set by the module's creation, cleared by its destruction.
TMeineFDConnection* g_connection = nullptr;
TDM_Sqlite* g_module = nullptr;
bool g_rollbackJournal = false;

// SQLite needs the folder to make its journal or log beside the file; without it every write
// would fail later, one by one. A file in write-ahead-log mode that may not be written cannot even
// be read under exclusive locking, so a read-only file is recognised here, before it is opened.
bool writable(const QString& dbPath)
{
    if (::access(QFile::encodeName(QFileInfo(dbPath).absolutePath()).constData(), W_OK | X_OK) != 0)
        return false;
    // The log or journal of an earlier run (under another user, say) must be writable too, or
    // the first store after a "ready" start would fail.
    for (const char* suffix : {"", "-wal", "-journal", "-shm"}) {
        const QByteArray file = QFile::encodeName(dbPath + QLatin1String(suffix));
        if (::access(file.constData(), F_OK) == 0 && ::access(file.constData(), W_OK) != 0)
            return false;
    }
    return true;
}

// The look at the file of every start, whose log is empty: the file is read as it lies, without
// SQLite, whose first read parses the whole schema (which the connection then parses a second
// time). It answers only where the file is plainly ours, by the same marks as the whole look: no
// mark of another program in its header, the settings table as this program makes it, and in it
// a schema version not above this program's. Anything else is left to the whole look.
bool offenkundigMoravelDatei(const QString& path)
{
    SqliteFileReader datei(path);
    if (!datei.open() || datei.headerValue(60) != 0 || datei.headerValue(68) != 0)
        return false;
    const auto einfach = [](QString sql) { return sql.simplified().toUpper(); };
    // Its first two columns as this program makes them (a later step added a column at its end):
    // the two that are read here.
    static const QString settingsTable =
        QStringLiteral("CREATE TABLE INTERNAL ( KEYVALUE VARCHAR(50) PRIMARY KEY NOT NULL, INTVALUE INTEGER DEFAULT 0,");
    using Type = SqliteFileReader::Value::Type;
    int tabellen = 0;
    quint32 wurzel = 0;
    // The schema table's columns: type, name, tbl_name, rootpage, sql.
    const bool schema = datei.readTable(1, [&](qint64, const SqliteFileReader::Row& r) {
        if (r.size() == 5 && r[0].text == QLatin1String("table") && r[1].text.compare(QLatin1String("INTERNAL"), Qt::CaseInsensitive) == 0) {
            ++tabellen;
            if (r[3].type == Type::Integer && r[3].integer > 1 && r[3].integer <= 0x7fffffff && einfach(r[4].text).startsWith(settingsTable))
                wurzel = static_cast<quint32>(r[3].integer);
        }
        return true;
    });
    if (!schema || tabellen != 1 || wurzel == 0)
        return false;
    int zeilen = 0;
    qint64 version = -1;
    const bool einstellungen = datei.readTable(wurzel, [&](qint64, const SqliteFileReader::Row& r) {
        if (!r.empty() && r[0].type == Type::Text && r[0].text == QLatin1String("DBVERSION")) {
            ++zeilen;
            if (r.size() >= 2 && r[1].type == Type::Integer)
                version = r[1].integer;
        }
        return true;
    });
    return einstellungen && zeilen == 1 && version >= 0 && version <= Tdm::SQLiteDBVersion;
}

// Is the file at the path ours? Decided without writing, deleting or creating anything beside
// it, so a file we refuse stays byte for byte as it was, log and modes included. A file that holds
// nothing, or only the settings table of a first start that stopped, is made ours; one with the
// settings table and its schema version is ours; anything else of another program (a table, a
// view, a trigger, an application id) makes it foreign. Throws DbError when it cannot be read,
// TNeuereDBVersion for a file of a newer program.
bool istMoravelDatei(const QString& path, int busyTimeoutMs)
{
    if (QFileInfo(path).size() == 0)
        return true; // missing or empty: a new file
    // Without a log the file alone is all there is: read as unchangeable, SQLite makes no log for
    // a file in write-ahead mode either. A log left by a run that did not close the file (or by
    // another program) would need a lock or an index file beside it to be read: the two are
    // looked at as a copy in a private folder instead.
    const bool mitLog = QFileInfo(path + QStringLiteral("-wal")).size() > 0;
    if (!mitLog && offenkundigMoravelDatei(path))
        return true;
    QTemporaryDir kopie;
    QString quelle = QFileInfo(path).absoluteFilePath();
    bool unveraenderlich = true;
    bool anIhremOrt = false;
    if (mitLog) {
        const QString ziel = kopie.filePath(QStringLiteral("probe.sqlite"));
        QString warum;
        if (!kopie.isValid()) {
            warum = FailureText::forLog(QStringLiteral("Der temporäre Ordner nimmt keinen Ordner auf"), kopie.errorString());
        } else {
            for (const QString& endung : {QString(), QStringLiteral("-wal")}) {
                QFile datei(path + endung);
                if (!datei.copy(ziel + endung)) {
                    warum = FailureText::fileErrorForLog(datei);
                    break;
                }
            }
        }
        unveraenderlich = false;
        if (warum.isEmpty()) {
            quelle = ziel;
        } else {
            // The copy keeps another program's file untouched while it is looked at; a temp folder
            // that cannot take it is no fault of the file, which is then read where it lies
            // (read-only: nothing of it is written; SQLite may make the log's index beside it).
            anIhremOrt = true;
            qWarning().noquote() << QStringLiteral("Die Sicherheitskopie der lokalen Datei und ihres Logs in den temporären Ordner "
                                                   "\"%1\" ist nicht gelungen: %2. Die Datei wird an ihrem Ort geprüft und geöffnet.")
                                        .arg(QDir::tempPath(), warum);
        }
    }
    const QByteArray uri = "file:" + QUrl::toPercentEncoding(quelle, "/") + (unveraenderlich ? "?immutable=1" : "");
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(uri.constData(), &db,
                             (unveraenderlich || anIhremOrt ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_URI
                                 | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                             nullptr);
    struct Close {
        sqlite3* db;
        ~Close() { sqlite3_close_v2(db); }
    } close{db};
    if (rc != SQLITE_OK)
        throw DbError(rc, QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeoutMs);
    auto zahl = [db](const char* sql) -> qint64 {
        sqlite3_stmt* st = nullptr;
        int r = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        if (r == SQLITE_OK) {
            r = sqlite3_step(st);
            if (r == SQLITE_ROW || r == SQLITE_DONE) {
                const qint64 v = r == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
                sqlite3_finalize(st);
                return v;
            }
        }
        const int code = sqlite3_extended_errcode(db);
        const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(st);
        throw DbError(code, msg);
    };
    // A mark another program left in the header is enough, even in a file without a table.
    if (zahl("PRAGMA application_id") != 0 || zahl("PRAGMA user_version") != 0)
        return false;
    const qint64 fremde = zahl("SELECT count(*) FROM sqlite_master WHERE NOT (type = 'table' AND name = 'INTERNAL' COLLATE NOCASE)"
                               " AND NOT (type = 'index' AND tbl_name = 'INTERNAL' COLLATE NOCASE AND sql IS NULL)");
    const qint64 einstellungen = zahl("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'INTERNAL' COLLATE NOCASE");
    if (einstellungen == 0)
        return fremde == 0;
    qint64 version = 0;
    try {
        if (zahl("SELECT count(*) FROM INTERNAL WHERE KEYVALUE = 'DBVERSION'") == 0)
            return fremde == 0;
        version = zahl("SELECT INTVALUE FROM INTERNAL WHERE KEYVALUE = 'DBVERSION'");
    } catch (const DbError& e) {
        // A settings table of another shape is no settings table of ours.
        if (e.primaryCode() == SQLITE_ERROR)
            return false;
        throw;
    }
    if (version > Tdm::SQLiteDBVersion)
        throw TNeuereDBVersion(static_cast<int>(version));
    return true;
}

std::shared_ptr<SyncThreadState> currentThread()
{
    Tdm* d = Tdm::instance();
    return d ? d->FDatenAusCloudThread : nullptr;
}
}

// ---- TMeineFDConnection ----

TMeineFDConnection* TMeineFDConnection::getInstance()
{
    return g_connection;
}

void TMeineFDConnection::SetCountConnections(int Value)
{
    FCountConnections = Value;
    try {
        if (Value <= 0) {
            if (isOpen())
                Scheduler::instance().timerOnUi(100, &TMeineFDConnection::deferredClose);
            if (Value < 0)
                FCountConnections = 0;
        }
        // The announcement needs no pause after it: a thread that passed its test of the flag just
        // before takes the file only through the lease, and sets bSQLiteInVerwendung only once it
        // holds the file, so the window's statement then waits for that one hold (the flag, then
        // the lease) and the thread's next statement sees the flag and waits for the window. A
        // pause would only keep the window from painting.
        auto thread = currentThread();
        if (thread && FCountConnections > 0 && !thread->bSQLiteGesperrt.load())
            thread->bSQLiteGesperrt.store(true);
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Lokale Datenbank: Übergabe an die Synchronisation nicht angemeldet, der Zähler bleibt"));
    }
}

void TMeineFDConnection::deferredClose()
{
    try {
        if (g_connection && g_connection->FCountConnections == 0 && g_connection->isOpen())
            g_connection->SchliesseVerbindung();
    } catch (const std::exception&) {
        FailureText::logCaught(QStringLiteral("Lokale Datenbank: Verbindung nicht geschlossen, sie bleibt offen"));
    }
}

void TMeineFDConnection::SchliesseVerbindung()
{
    if (auto thread = currentThread())
        thread->bSQLiteGesperrt.store(false);
    // With the write-ahead log the handle is kept: the file is free for the thread at once, and
    // the window's next statement takes only the lease again, with the schema and statements it
    // has, whatever the thread did meanwhile.
    if (isWriteAheadLog())
        releaseFile();
    else
        close();
}

// ---- TMeineFDQuery ----

TMeineFDQuery::TMeineFDQuery() : DbQuery(g_connection)
{
    if (g_connection)
        g_connection->SetCountConnections(g_connection->CountConnections() + 1);
}

TMeineFDQuery::~TMeineFDQuery()
{
    close();
    if (g_connection && connection() == g_connection)
        g_connection->SetCountConnections(g_connection->CountConnections() - 1);
}

std::unique_ptr<TMeineFDQuery> TMeineFDQuery::getInstance()
{
    return std::make_unique<TMeineFDQuery>();
}

void TMeineFDQuery::beforeOpen() { WarteBisSQLiteFrei(); }
void TMeineFDQuery::beforeExecute() { WarteBisSQLiteFrei(); }

void TMeineFDQuery::WarteBisSQLiteFrei()
{
    // The flag is read anew at every poll; a poll that finds no thread ends the wait. The lease
    // taken when the connection opens is what really keeps the two apart, so this wait is bounded
    // by the same limit as the lease. The thread's holds are a few milliseconds: polled every
    // millisecond, the window goes on as soon as a hold ends, not up to a frame later.
    const auto limit = std::chrono::steady_clock::now()
        + std::chrono::milliseconds(connection() ? connection()->options().leaseTimeoutMs : 0);
    for (;;) {
        auto thread = currentThread();
        if (!thread || !thread->bSQLiteInVerwendung.load())
            return;
        if (std::chrono::steady_clock::now() >= limit)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// ---- TDM_Sqlite ----

TDM_Sqlite::TDM_Sqlite(int schemaZiel) : m_schemaZiel(schemaZiel)
{
    g_module = this;
    DataModuleCreate();
}

TDM_Sqlite::~TDM_Sqlite()
{
    DataModuleDestroy();
    if (g_module == this)
        g_module = nullptr;
}

TDM_Sqlite* TDM_Sqlite::instance()
{
    return g_module;
}

QString TDM_Sqlite::startFehlerText(TDbStartFehler fehler, const QString& path, const QString& detail)
{
    switch (fehler) {
    case TDbStartFehler::Keiner:
        return QString();
    case TDbStartFehler::KeineDatenbank:
        return QStringLiteral("Die Datei \"%1\" ist keine Moravel-Datenbank. Sie wird nicht verändert. "
                              "Bitte verschieben Sie die Datei oder wenden Sie sich an Ihren Systemadministrator.").arg(path);
    case TDbStartFehler::Schreibgeschuetzt:
        return QStringLiteral("Die lokale Datenbank \"%1\" ist schreibgeschützt. Moravel kann so keine Zeiten speichern. "
                              "Bitte geben Sie die Datei zum Schreiben frei und starten Sie Moravel erneut.").arg(path);
    case TDbStartFehler::Gesperrt:
        return QStringLiteral("Die lokale Datenbank \"%1\" wird von einem anderen Programm verwendet. "
                              "Bitte schließen Sie das andere Programm und starten Sie Moravel erneut.").arg(path);
    case TDbStartFehler::NeuereVersion:
        return QStringLiteral("Die lokale Datenbank \"%1\" stammt von einer neueren Moravel-Version (Datenbankversion %2). "
                              "Sie wird nicht verändert. Bitte installieren Sie die aktuelle Version von Moravel.").arg(path, detail);
    case TDbStartFehler::Migration:
        return QStringLiteral("Die lokale Datenbank \"%1\" konnte nicht auf den aktuellen Stand gebracht werden (%2). "
                              "Sie bleibt auf ihrem bisherigen Stand.").arg(path, detail);
    case TDbStartFehler::LaeuftBereits:
        return QStringLiteral("Moravel arbeitet bereits mit der lokalen Datenbank \"%1\". Es kann immer nur ein Moravel "
                              "mit dieser Datenbank arbeiten; dieses wird beendet, ohne etwas zu verändern.").arg(path);
    case TDbStartFehler::FremdeDatei:
        return QStringLiteral("Die Datei \"%1\" bei der lokalen Datenbank ist keine gewöhnliche Datei Ihres Benutzers "
                              "(eine Verknüpfung oder die Datei eines anderen Benutzers). Moravel verwendet sie nicht und "
                              "verändert nichts. Bitte entfernen Sie die Datei oder wenden Sie sich an Ihren "
                              "Systemadministrator.").arg(path);
    case TDbStartFehler::Oeffnen:
        return QStringLiteral("Die lokale Datenbank \"%1\" kann nicht geöffnet werden (%2).").arg(path, detail);
    }
    return QString();
}

void TDM_Sqlite::DataModuleCreate()
{
    Tdm* d = Tdm::instance();
    auto* conn = new TMeineFDConnection();
    g_connection = conn;
    DbConnectionOptions opt;
    opt.path = d ? d->GetDBFilePathAndName() : QString();
    opt.createIfMissing = true;
    opt.utf16 = true;
    opt.exclusiveLocking = true;
    opt.writeAheadLog = !g_rollbackJournal;
    // The log is written back by the thread's connection and at the final close, never by a
    // commit of the window.
    opt.autoCheckpoint = false;
    opt.fileMode = 0600;
    conn->setOptions(opt);
    conn->SetCountConnections(0);

    m_fehler = TDbStartFehler::Keiner;
    QString detail;
    QString protokoll; // the log's form of `detail`: with SQLite's own text
    QString fehlerPfad = opt.path;
    if (!opt.path.isEmpty()) {
        // The file holds times, names and cached logins: only its owner may reach it. The folder
        // first, so nothing can be put beside the file from now on; then one program per file,
        // before anything in the folder is opened: two programs on one file would both send what
        // waits for upload.
        DbFileGuard::tightenFolder(opt.path);
        DbFileLock::Result lock = DbFileLock::Result::Failed;
        m_lock = DbFileLock::take(opt.path, &lock, &detail);
        switch (lock) {
        case DbFileLock::Result::Taken:
            break;
        case DbFileLock::Result::HeldElsewhere:
            m_fehler = TDbStartFehler::LaeuftBereits;
            break;
        case DbFileLock::Result::NotWritable:
            m_fehler = TDbStartFehler::Schreibgeschuetzt;
            break;
        case DbFileLock::Result::Untrusted:
            m_fehler = TDbStartFehler::FremdeDatei;
            fehlerPfad = DbFileLock::lockPath(opt.path);
            break;
        case DbFileLock::Result::Failed:
            m_fehler = TDbStartFehler::Oeffnen;
            break;
        }
        if (m_fehler == TDbStartFehler::Keiner) {
            const QString fremd = DbFileGuard::untrustedFile(opt.path);
            if (!fremd.isEmpty()) {
                m_fehler = TDbStartFehler::FremdeDatei;
                fehlerPfad = fremd;
            }
        }
    }
    try {
        // Whether the file is ours is decided before anything touches it: its modes, its log.
        if (m_fehler == TDbStartFehler::Keiner && !opt.path.isEmpty() && !istMoravelDatei(opt.path, opt.busyTimeoutMs))
            m_fehler = TDbStartFehler::KeineDatenbank;
        if (m_fehler == TDbStartFehler::Keiner && !opt.path.isEmpty()) {
            // Permissions are only taken away here, never given: a file made read-only on purpose
            // stays so.
            DbFileGuard::tightenFiles(opt.path);
            if (!writable(opt.path))
                m_fehler = TDbStartFehler::Schreibgeschuetzt;
        }
        // Opened here, before the schema run, so that a file we must not write is recognised
        // before the first write.
        if (m_fehler == TDbStartFehler::Keiner) {
            conn->open();
            if (conn->isReadOnly())
                m_fehler = TDbStartFehler::Schreibgeschuetzt;
            else if (opt.writeAheadLog)
                conn->useWriteAheadLog();
        }
    } catch (const TNeuereDBVersion& e) {
        m_fehler = TDbStartFehler::NeuereVersion;
        detail = QString::number(e.version());
    } catch (const DbError& e) {
        detail = e.userReason();
        protokoll = e.logText();
        switch (e.primaryCode()) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            m_fehler = TDbStartFehler::KeineDatenbank;
            break;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            m_fehler = TDbStartFehler::Gesperrt;
            break;
        case SQLITE_READONLY:
            m_fehler = TDbStartFehler::Schreibgeschuetzt;
            break;
        default:
            m_fehler = TDbStartFehler::Oeffnen;
            break;
        }
    }
    if (m_fehler == TDbStartFehler::Keiner && d) {
        try {
            d->SQLiteDB_ErstellenBis(m_schemaZiel);
            d->SchuetzeKennwoerterImKlartext();
        } catch (const TNeuereDBVersion& e) {
            m_fehler = TDbStartFehler::NeuereVersion;
            detail = QString::number(e.version());
        } catch (const DbError& e) {
            detail = e.userReason();
            protokoll = e.logText();
            m_fehler = e.primaryCode() == SQLITE_BUSY || e.primaryCode() == SQLITE_LOCKED ? TDbStartFehler::Gesperrt
                     : e.primaryCode() == SQLITE_NOTADB ? TDbStartFehler::KeineDatenbank
                                                         : TDbStartFehler::Migration;
        }
    }
    if (m_fehler != TDbStartFehler::Keiner) {
        conn->close();
        m_lock.reset();
        const QString text = startFehlerText(m_fehler, fehlerPfad, detail);
        // Also for whoever started the program from a terminal or a script, before the message
        // waits for its answer: there with SQLite's own text after the reason.
        std::fprintf(stderr, "%s\n", startFehlerText(m_fehler, fehlerPfad, protokoll.isEmpty() ? detail : protokoll).toLocal8Bit().constData());
        std::fflush(stderr);
        DialogService::instance().showMessage(text);
    }
}

void TDM_Sqlite::setRollbackJournalForMeasurement(bool rollback)
{
    g_rollbackJournal = rollback;
}

void TDM_Sqlite::DataModuleDestroy()
{
    if (g_connection) {
        TMeineFDConnection* conn = g_connection;
        if (auto thread = currentThread())
            thread->bSQLiteGesperrt.store(false);
        // Closed for good: the log is written back, so the file is whole in itself.
        conn->close();
        g_connection = nullptr;
        delete conn;
    }
    m_lock.reset();
}
