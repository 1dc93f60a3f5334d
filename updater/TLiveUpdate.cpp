/*
 * Carries out an update check and an update run, taking the control file from HTTP, FTP or a local
 * path. NewVersionAvailable only checks for something newer. DoUpdate, called directly or through
 * DoThreadUpdate, goes through StartConnection, FTPConnect, GetControlFile, DoVersionCheck,
 * HandleActions, the what's-new and licence texts, GetFileDetails, ProcessFileDetails and
 * GetFileUpdates, in that order, and then StopConnection. Every fetched file is first written
 * through VerifiedDownload into a private per-run folder, checked against its ".sig" signature and
 * against the size and hash from the control file, and only then moved into place. Application
 * components stay in the download folder and mark the run as needing DoRestart. All reports pass
 * through DoStatus to the log and the OnStatus callback.
 */
#include "TLiveUpdate.h"

#include "FileHelpers.h"
#include "platform/os/FolderPrefixes.h"
#include "RestartHelper.h"
#include "TProgressForm.h"
#include "TInetThread.h"
#include "LuBase64.h"
#include "TLuLoginForm.h"
#include "StatusMessages.h"
#include "UpdateLog.h"
#include "platform/os/ControlFileRules.h"
#include "platform/os/UpdateSignature.h"
#include "VerifiedDownload.h"
#include "cabfdi.h"
#include "lucrc32.h"

#include "platform/core/DialogService.h"
#include "platform/core/Formats.h"
#include "platform/os/ExeVersion.h"
#include "platform/os/Folders.h"
#include "platform/os/KeyStore.h"
#include "platform/os/UserFolders.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopedValueRollback>
#include <QSysInfo>
#include <QThread>
#include <QUrl>
#include <cerrno>
#include <stdexcept>

namespace {
// A received block is handled in slices of this size for progress and cancel checks. CopyBlock is
// the read size used for local copies.
constexpr qsizetype DownloadBlock = 4096;
constexpr qsizetype CopyBlock = 32768;
// Events are pumped at most once per 10 ms, so a stream of small blocks does not spend its time
// inside processEvents.
constexpr qint64 EventPumpIntervalMs = 10;

qint64 monotonicMs()
{
    // The timer starts on the first call, so the values only count from then. Only differences
    // between them are used.
    static QElapsedTimer timer = [] { QElapsedTimer t; t.start(); return t; }();
    return timer.elapsed();
}
}

// Adds up the sizes that the control file announces for each item, not the bytes actually
// received.
qint64 TFileList::TotalSize() const
{
    qint64 total = 0;
    for (const auto& i : Items)
        total += i.FileSize;
    return total;
}

qint64 TFileList::CompletedSize() const
{
    qint64 total = 0;
    // Counts only the items before ActiveItem, limited to Count(). For example, with sizes 10, 20
    // and 30 and ActiveItem 2, the result is 30.
    for (int i = 0; i < ActiveItem && i < Count(); ++i)
        total += Items[size_t(i)].FileSize;
    return total;
}

TLiveUpdate::TLiveUpdate(QObject* parent) : QObject(parent) {}

TLiveUpdate::~TLiveUpdate()
{
    // m_connection points into m_session and owns nothing, so it is cleared before the session is
    // destroyed.
    m_connection = nullptr;
    m_session.reset();
    // The fetched control file is deleted with the engine. Files placed elsewhere stay where they
    // are.
    if (!ControlFileName.isEmpty())
        QFile::remove(ControlFileName);
    // Components left for the restart helper keep the folder; an empty one goes.
    if (!m_privateTemp.isEmpty())
        QDir().rmdir(m_privateTemp);
}

bool TLiveUpdate::onUiThread() const
{
    const QCoreApplication* app = QCoreApplication::instance();
    // Gives false before a QCoreApplication exists, so dialogs and event pumping are skipped in
    // that case.
    return app && QThread::currentThread() == app->thread();
}

void TLiveUpdate::processUiEvents()
{
    // Pumping events is only done on the UI thread. Calls from any other thread return at once.
    if (!onUiThread())
        return;
    const qint64 now = monotonicMs();
    if (now - m_lastEventPump < EventPumpIntervalMs)
        return;
    m_lastEventPump = now;
    QCoreApplication::processEvents();
}

// ---- status, folders and log --------------------------------------------------------------

void TLiveUpdate::DoStatus(int message, const QString& parameter, int statusCode, int errorCode)
{
    // The same formatted text goes to both the log and OnStatus. statusCode and errorCode are
    // passed on unchanged.
    const QString text = FormatStatusMessage(message, parameter);
    // A failure's reason (a stalled or refused transfer, a refused control file) is written down
    // whatever the setting: with logging off it would be lost, and nothing else keeps it.
    if (Logging || message == SystemErrorMessage) {
        const QString stamp = Formats::formatDateTime(QStringLiteral("dd/mm/yyyy hh:nn:ss"), TDateTime::fromQDateTime(QDateTime::currentDateTime()));
        // Each log line has the layout "stamp : [913] File not found : x (Status:2) (Error:1)".
        WriteLogLine(QStringLiteral("%1 : [%2] %3 (Status:%4) (Error:%5)").arg(stamp).arg(message).arg(text).arg(statusCode).arg(errorCode));
    }
    // OnStatus gets every message, whether logging is on or not.
    if (OnStatus)
        OnStatus(text, statusCode, errorCode);
}

void TLiveUpdate::reportSystemError(int code, const QString& text, const QString& shown)
{
    // Nothing is reported when there is neither a code nor a text.
    if (code == 0 && text.isEmpty())
        return;
    DoStatus(SystemErrorMessage, text, 1, code);
    // A message box appears only when no OnStatus handler is set and the run is not silent.
    // `shown` replaces the text in the box only, while the log keeps the full text.
    if (!OnStatus && UpdateUpdate != wuuSilent)
        showErrorText(shown.isEmpty() ? text : shown);
}

void TLiveUpdate::AddToLog(const QString& text) { WriteLogLine(text); }

void TLiveUpdate::WriteLogLine(const QString& text)
{
    QString path = LogFileName;
    // A bare name with no separator or drive colon is placed in UpdateLog::defaultFolder(). For
    // example, "lu.log" becomes "<default folder>/lu.log".
    if (!(path.contains('\\') || path.contains('/') || path.contains(':')))
        path = UpdateLog::defaultFolder() + '/' + path;
    // "{APP}" is matched without regard to case and is replaced by the program folder with its
    // trailing slash.
    path.replace(QStringLiteral("{APP}"), withSlash(Folders::programFolder()), Qt::CaseInsensitive);
    path = QDir::cleanPath(localPath(path));
    // When the log's folder cannot be created, the line is dropped without any report.
    if (!ForceFolders(QFileInfo(path).absolutePath()))
        return;
    UpdateLog::appendLine(path, text);
}

QString TLiveUpdate::WinTempDir()
{
    // With UseWinTempDir off, the configured TempDirectory is used as it is, with a trailing slash
    // added.
    if (!UseWinTempDir)
        return withSlash(localPath(TempDirectory));
    return privateFolder();
}

QString TLiveUpdate::privateFolder()
{
    // A folder of our own for the run: /tmp is shared, so nothing of ours lies there directly.
    if (m_privateTemp.isEmpty() || !QFileInfo(m_privateTemp).isDir())
        m_privateTemp = UserFolders::createPrivateTemp(QLatin1String(RestartHelper::PrivateFolderPrefix));
    // The private folder is created again if it has vanished. If creating it fails, the result is
    // empty, and every caller treats an empty folder as a failure.
    return m_privateTemp.isEmpty() ? QString() : withSlash(m_privateTemp);
}

QString TLiveUpdate::ConvertPrefix(const QString& text)
{
    // Each prefix name found in the text is resolved through this lambda. A missing value
    // (nullopt) means the prefix is unknown.
    return ResolveFolderPrefixes(text, [this](const QString& name) -> std::optional<QString> {
        // WinTempDir is passed as a callback, so the private folder is only created when a text
        // actually uses the temp prefix.
        std::optional<QString> folder = ControlFileRules::prefixFolder(name, [this] { return WinTempDir(); });
        // OnConvertPrefix may rewrite the folder or supply one for an unknown name. If it leaves
        // the folder empty, the prefix counts as unknown.
        if (OnConvertPrefix) {
            QString f = folder.value_or(QString());
            OnConvertPrefix(name, f);
            folder = f.isEmpty() ? std::nullopt : std::optional<QString>(f);
        }
        return folder;
    });
}

// ---- connection -----------------------------------------------------------------------------

namespace {
// These are atomics because tests can change the bounds while transfers run on other threads.
std::atomic<int> g_defaultTimeoutMs{TLiveUpdate::DefaultTimeoutMs};
std::atomic<int> g_transferBoundMs{TLiveUpdate::TransferBoundMs};
}

void TLiveUpdate::setDefaultTimeoutForTesting(int ms)
{
    // Zero or a negative value restores the built-in default.
    g_defaultTimeoutMs = ms > 0 ? ms : DefaultTimeoutMs;
}

void TLiveUpdate::setTransferBoundForTesting(int ms)
{
    g_transferBoundMs = ms > 0 ? ms : TransferBoundMs;
}

Transfer::Options TLiveUpdate::transferOptions()
{
    Transfer::Options o;
    // Every call builds fresh options. Proxy, credentials and FTP settings are added only by
    // StartConnection, so sessions built from these options alone have none of them.
    o.userAgent = Agent;
    // 0 is the system's default time-out on the original platform; here it is a bound of our own,
    // so a server that takes the connection and then sends nothing cannot hold the check or the
    // run for ever. Every transfer also lets the window go on (a close is seen) and ends at once
    // when the program is told to end or the run is cancelled.
    o.connectTimeoutMs = timeout > 0 ? timeout : g_defaultTimeoutMs.load();
    o.receiveTimeoutMs = receivetimeout > 0 ? receivetimeout : g_defaultTimeoutMs.load();
    // A server that sends a byte now and then is never silent for so long: every transfer also
    // has a total bound (a listed file more, by its size; see fetchHttpOrFtp()).
    o.totalTimeoutMs = g_transferBoundMs.load();
    // Checked during every transfer: it keeps the window responsive and ends the transfer as soon
    // as the program is told to end or the run is cancelled.
    o.keepGoing = [this] {
        processUiEvents();
        return !m_terminate && !Cancelled;
    };
    return o;
}

bool TLiveUpdate::Connected() const
{
    // There is no reliable "online" state to ask for; a transfer that cannot connect says so.
    return true;
}

int TLiveUpdate::StartConnection()
{
    // Any earlier session is dropped first. A file update needs no session and returns 0 here.
    m_connection = nullptr;
    m_session.reset();
    if (UpdateType == fileUpdate)
        return 0;
    DoStatus(918, QString(), 3, 0);
    // With wucNone, no session is created. An HTTP or FTP run then has no m_connection, and the
    // callers skip the control file.
    if (UpdateConnect == wucNone)
        return 0;
    // Connected() always answers true, so this return of 1 is not reached as the code stands.
    if (!Connected() && UpdateConnect == wucNoConnect)
        return 1;
    DoStatus(921, QString(), 3, 0);
    Transfer::Options o = transferOptions();
    o.proxy = {Proxy, ProxyUserID, ProxyPassword};
    o.user = UserID;
    o.password = Password;
    o.ftpPassive = FTPPassive;
    // FTP transfers must use TLS. A server without it fails the transfer rather than falling back
    // to plain FTP.
    o.ftpRequireTls = true;
    m_session = std::make_unique<Transfer::Session>(o);
    // If libcurl cannot be set up, the function returns 2 with no session left.
    if (!m_session->isValid()) {
        m_session.reset();
        reportSystemError(1, QStringLiteral("libcurl could not be initialised"));
        DoStatus(922, QString(), 1, 0);
        return 2;
    }
    // For HTTP the session itself serves as the connection. FTP gets a connection only once
    // FTPConnect has logged in successfully.
    if (UpdateType == httpUpdate)
        m_connection = m_session.get();
    InProgress = true;
    return 0;
}

int TLiveUpdate::StopConnection()
{
    if (UpdateType != fileUpdate) {
        if (UpdateType == ftpUpdate && m_connection)
            DoStatus(954, QString(), 3, 0);
        m_connection = nullptr;
        if (m_session) {
            m_session.reset();
            DoStatus(949, QString(), 3, 0);
        }
        DoStatus(949, QString(), 3, 0);
    }
    // The control file is deleted at every stop, so the next run has to fetch it again.
    if (!ControlFileName.isEmpty())
        QFile::remove(ControlFileName);
    InProgress = false;
    return 0;
}

QString TLiveUpdate::ftpUrlFor(const QString& fileName) const
{
    // ConvertPrefix is not const because it may create the private folder, hence the const_cast.
    QString dir = localPath(const_cast<TLiveUpdate*>(this)->ConvertPrefix(FTPDirectory));
    QString url = QStringLiteral("ftp://%1:%2/").arg(Host).arg(Port);
    dir = QDir::cleanPath(dir);
    if (!dir.isEmpty() && dir != QLatin1String("."))
        url += QString::fromLatin1(QUrl::toPercentEncoding(dir.startsWith('/') ? dir.mid(1) : dir, "/")) + '/';
    // The file name is encoded completely, so a '/' inside it would become "%2F" instead of a path
    // step.
    return url + QString::fromLatin1(QUrl::toPercentEncoding(fileName));
}

int TLiveUpdate::FTPConnect()
{
    FFTPDirSet = false;
    DoStatus(923, Host, 3, 0);
    if (!m_session)
        return -1;
    // Credentials are sent only when both user and password are set. If either one is missing,
    // both are cleared.
    m_session->options().user = UserID.isEmpty() || Password.isEmpty() ? QString() : UserID;
    m_session->options().password = UserID.isEmpty() || Password.isEmpty() ? QString() : Password;
    // Log in once so that an unreachable host is found now; libcurl keeps the connection.
    QString error;
    const QString root = QStringLiteral("ftp://%1:%2/").arg(Host).arg(Port);
    // Fetching the root listing proves the login works. Its bytes are read and thrown away.
    const auto r = m_session->get(root, Transfer::ResponseHandler(), [](const char*, qsizetype) { return true; });
    if (!r.ok) {
        reportSystemError(r.curlCode, r.logText(), r.reason);
        return -1;
    }
    // m_connection is set only after the login succeeds. Without it, the callers skip the control
    // file.
    m_connection = m_session.get();
    return 0;
}

// ---- transfers ------------------------------------------------------------------------------

QString TLiveUpdate::URLToDomain(const QString& url)
{
    QString s = url;
    const qsizetype scheme = s.indexOf(QLatin1String("://"));
    if (scheme >= 0)
        s.remove(0, scheme + 3);
    qsizetype i = s.indexOf('/');
    if (i >= 0)
        s.truncate(i);
    i = s.indexOf('\\');
    if (i >= 0)
        s.truncate(i);
    return s;
}

QString TLiveUpdate::URLtoFile(const QString& url)
{
    QString name = url;
    name = name.mid(name.lastIndexOf('/') + 1);
    name = name.mid(name.lastIndexOf('\\') + 1);
    name = name.mid(name.lastIndexOf('?') + 1);
    // OnFileNameFromURL may replace the derived name. The checks in URLGetFile apply to whatever
    // name it leaves.
    if (OnFileNameFromURL)
        OnFileNameFromURL(url, name);
    return name;
}

bool TLiveUpdate::URLGetFile(const QString& url, const QString& targetFolder, bool uncompress)
{
    // Both flags are reset on each call, so after a failure they describe this call only.
    // GetControlFile reads m_lastSignatureFailed.
    m_lastSignatureFailed = false;
    m_lastStoppedAtCap = false;
    const QString name = URLtoFile(url);
    DoStatus(915, HideURLInLogFile ? name : url, 3, 0);
    // A name that is empty or a folder reference would place the file elsewhere.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains('/')) {
        DoStatus(917, url, 2, 1);
        return false;
    }
    const QString folder = localPath(targetFolder);
    if (OnBeforeUrlToFile) {
        const QString target = withSlash(folder) + name;
        // When OnBeforeUrlToFile answers true and the target already exists, nothing is
        // transferred and the existing file goes straight to fileDownloaded.
        if (OnBeforeUrlToFile(url, target) && QFileInfo::exists(target)) {
            return fileDownloaded(target, uncompress);
        }
    }
    if (UpdateType == fileUpdate) {
        // For a local update, targetFolder may name a file itself. In that case the copy is
        // written to that path.
        const QString target = QFileInfo(folder).isFile() ? folder : withSlash(folder) + name;
        return copyWithProgress(localPath(url), target, uncompress);
    }
    return fetchHttpOrFtp(url, withSlash(folder) + name, uncompress);
}

bool TLiveUpdate::fetchHttpOrFtp(const QString& url, const QString& target, bool uncompress)
{
    if (!m_session) {
        DoStatus(917, url, 2, 1);
        return false;
    }
    QString address = url;
    qint64 expected = 0;
    const bool http = UpdateType == httpUpdate;
    if (http) {
        // With waAlways, credentials are asked for before the first request if either one is
        // missing. Off the UI thread no dialog is shown, and that counts as a cancel.
        if (Authenticate == waAlways && (UserID.isEmpty() || Password.isEmpty())) {
            QString user = UserID, pass = Password;
            const bool ok = onUiThread() && (OnLoginDialog ? OnLoginDialog(QStringLiteral("Connect to ") + URLToDomain(url), user, pass)
                                                           : ShowLoginDialog(QStringLiteral("Connect to ") + URLToDomain(url), user, pass));
            if (!ok) {
                DoStatus(956, QStringLiteral("Authentication cancelled"), 0, 0);
                return false;
            }
            UserID = user;
            Password = pass;
        }
    } else {
        const QString name = URLtoFile(url);
        // The FTP directory is probed once per connection by asking for the size of the directory
        // URL. Only an error that comes with a text counts as a failure.
        if (!FTPDirectory.isEmpty() && !FFTPDirSet) {
            const QString dir = ConvertPrefix(FTPDirectory);
            DoStatus(974, dir, 3, 0);
            QString error;
            if (!m_session->ftpFileSize(ftpUrlFor(QString()), &error) && !error.isEmpty()) {
                DoStatus(975, dir, 3, 8);
                return false;
            }
            FFTPDirSet = true;
        }
        address = ftpUrlFor(name);
        QString error;
        // A missing FTP size is only logged, as 925. expected then stays 0 and serves for progress
        // alone.
        const auto size = m_session->ftpFileSize(address, &error);
        if (!size)
            DoStatus(925, name, 11, 0);
        else
            expected = std::max<qint64>(*size, 0);
    }

    // The bytes are checked as they are written; the file waits in the private folder, where
    // no one else can change it, until it has passed and is moved into place.
    const QString tempFolder = privateFolder();
    VerifiedDownload out;
    // The temporary file is named with the prefix "LUPD" inside the private folder. errno is
    // reported for the failure.
    if (tempFolder.isEmpty() || !out.open(tempFolder, QStringLiteral("LUPD"))) {
        reportSystemError(errno, QStringLiteral("Cannot create a temporary file in ") + tempFolder);
        DoStatus(917, url, 2, 1);
        return false;
    }
    // Only listed files carry expected content, set by GetFileUpdates. The control file and its
    // texts are checked by signature alone.
    if (m_expectedContent)
        out.expect(*m_expectedContent);

    bool answer = false;
    bool writeError = false;
    bool cancelled = false;
    bool tooLong = false;
    // -1 means no limit. Otherwise it is the most bytes this transfer may write.
    const qint64 allowed = downloadCap();
    qint64 total = 0;
    int status = 0;
    for (;;) {
        QByteArray authorization;
        // The Basic header is rebuilt on each round, so credentials entered after a 401 are used
        // on the retry.
        if (http && (!UserID.isEmpty() || !Password.isEmpty()))
            authorization = "Basic " + Base64Encode(UserID + ':' + Password).toLatin1();
        bool retryLogin = false;
        // FTP accepts any response. For HTTP, a 401 under waAuto stops the transfer so a login can
        // be asked for, any other status of 300 or more stops it, and otherwise the announced
        // length is kept for the length check.
        const Transfer::ResponseHandler onResponse = [&](const Transfer::Response& r) {
            status = r.status;
            if (!http)
                return true;
            if (r.status == 401 && Authenticate == waAuto) {
                retryLogin = true;
                return false;
            }
            if (r.status >= 300)
                return false;
            expected = std::max<qint64>(r.announcedLength, 0);
            return true;
        };
        const Transfer::BlockHandler onBlock = [&](const char* data, qsizetype size) {
            // The limit is checked before anything is written, so no byte beyond it reaches the
            // disk. For example, with a limit of 1000, 900 bytes written and a 200-byte block, the
            // transfer stops.
            if (allowed >= 0 && total + size > allowed) {
                tooLong = true;
                return false;
            }
            // One write for the whole block; progress and cancel still go by download blocks.
            if (!out.write(data, size)) {
                writeError = true;
                return false;
            }
            // A 10000-byte block gives progress at 4096, 8192 and 10000 and three cancel checks. A
            // cancel ends the transfer after the whole block has already been written.
            for (qsizetype at = 0; at < size; at += DownloadBlock) {
                const qsizetype n = std::min(DownloadBlock, size - at);
                processUiEvents();
                total += n;
                // answer turns true only once a byte has arrived. verifyAndPlace combines it with
                // its own result, so an empty body is reported as a failure even when the file was
                // placed.
                answer = true;
                DoFileProgress(target, total, expected);
                bool c = Cancelled;
                DoProgressCancel(c);
                if (c) {
                    cancelled = true;
                    return false;
                }
            }
            return true;
        };
        // A listed file may take its signed size at the slowest rate counted on, beyond the
        // fixed bound that the control file, its texts and the signatures have.
        const long fixedBound = g_transferBoundMs.load();
        // The total bound is widened by the file's signed size and set back right after the
        // request, so later requests have the fixed bound again.
        if (m_expectedContent && m_expectedContent->bytes > 0)
            m_session->options().totalTimeoutMs = Transfer::totalBoundMs(fixedBound, m_expectedContent->bytes);
        const Transfer::Result r = m_session->get(address, onResponse, onBlock, authorization);
        m_session->options().totalTimeoutMs = fixedBound;
        // A 401 under waAuto asks for credentials and goes round the loop again. A refused or
        // impossible dialog discards the file.
        if (retryLogin) {
            QString user = UserID, pass = Password;
            const bool ok = onUiThread() && (OnLoginDialog ? OnLoginDialog(QStringLiteral("Connect to ") + URLToDomain(url), user, pass)
                                                           : ShowLoginDialog(QStringLiteral("Connect to ") + URLToDomain(url), user, pass));
            if (!ok) {
                out.discard();
                DoStatus(956, QStringLiteral("Authentication cancelled"), 0, 0);
                return false;
            }
            UserID = user;
            Password = pass;
            continue;
        }
        // An HTTP error status that stopped the transfer is reported as 916, carrying the status
        // number.
        if (http && status >= 300 && r.stopped) {
            out.discard();
            DoStatus(916, QString::number(status), 6, status);
            return false;
        }
        // No bytes and no HTTP status means the address could not be opened at all. FTP
        // additionally reports 946 with the file name.
        if (!r.ok && !r.stopped && total == 0 && (!http || !r.response.status)) {
            // Nothing was answered at all, or the FTP server refused the file: the address
            // could not be opened.
            out.discard();
            if (!http)
                DoStatus(946, URLtoFile(url), 13, r.curlCode);
            reportSystemError(r.curlCode, r.logText(), r.reason);
            DoStatus(917, url, 2, 1);
            return false;
        }
        // A transfer that broke off after it started counts as a write error, so the partial file
        // is discarded below.
        if (!r.ok && !r.stopped) {
            writeError = true; // the connection broke off or the server failed in the middle
            // A transfer given up in the middle says why, as one given up before its first byte.
            if (r.stalled || r.overdue)
                reportSystemError(r.curlCode, r.error);
        }
        break;
    }
    if (tooLong) {
        out.discard();
        stoppedAtCap(url, allowed);
        return false;
    }
    if (!out.close())
        writeError = true;
    // Cancelled takes this transfer's cancel or a terminate, so every later step of the run sees
    // it.
    Cancelled = cancelled || m_terminate;
    bool error = writeError;
    // For HTTP, an announced length that differs from the bytes received rejects the file. An
    // announced length of 0 skips this check. Message 908 has an empty text, so only the URL is
    // logged.
    if (http && expected != 0 && expected != total) {
        error = true;
        DoStatus(908, url, 20, 10);
    }
    if (cancelled || error) {
        if (!out.discard())
            WriteLogLine(QStringLiteral("Unable to delete file ") + out.path());
        return false;
    }
    return verifyAndPlace(out, url, target, uncompress, answer);
}

bool TLiveUpdate::copyWithProgress(const QString& source, const QString& target, bool uncompress)
{
    // Identical paths are refused as 912 before anything is opened. Paths that differ only in
    // spelling are not caught by this check.
    if (source == target) {
        DoStatus(912, source, 10, 3);
        return false;
    }
    QFileInfo info(source);
    if (!info.isFile() || !info.isReadable()) {
        DoStatus(913, source, 2, 1);
        return false;
    }
    const QString tempFolder = privateFolder();
    VerifiedDownload out;
    if (tempFolder.isEmpty() || !out.open(tempFolder, QStringLiteral("LUPD"))) {
        DoStatus(913, source, 2, 1);
        return false;
    }
    if (m_expectedContent)
        out.expect(*m_expectedContent);
    bool cancelled = false;
    bool writeError = false;
    bool tooLong = false;
    const qint64 allowed = downloadCap();
    qint64 total = 0, size = 0;
    // The response handler receives the file's length, which is used only as the total for
    // progress.
    const Transfer::Result r = Transfer::readFile(source, CopyBlock,
        [&](const Transfer::Response& resp) { size = resp.announcedLength; return true; },
        [&](const char* data, qsizetype n) {
            if (allowed >= 0 && total + n > allowed) {
                tooLong = true;
                return false;
            }
            if (!out.write(data, n)) {
                writeError = true;
                return false;
            }
            total += n;
            // Progress here names the source path, while fetchHttpOrFtp names the target.
            DoFileProgress(source, total, size);
            bool c = Cancelled;
            DoProgressCancel(c);
            processUiEvents();
            if (c) {
                cancelled = true;
                return false;
            }
            return true;
        });
    if (tooLong) {
        out.discard();
        stoppedAtCap(source, allowed);
        return false;
    }
    if (!out.close())
        writeError = true;
    Cancelled = cancelled || m_terminate;
    // A read error reported by readFile also discards the copy, even when no cancel or write error
    // happened.
    if (cancelled || writeError || !r.ok) {
        out.discard();
        return false;
    }
    return verifyAndPlace(out, source, target, uncompress, true);
}

qint64 TLiveUpdate::downloadCap() const
{
    // A file longer than the control file says can never pass its check, and the control file
    // and its texts are a few KB: a transfer stops as soon as it is longer, so a host that
    // streams without end cannot fill the disk.
    if (m_expectedContent)
        return m_expectedContent->bytes >= 0 ? m_expectedContent->bytes : -1;
    // With expected content, its byte count is the limit, and a negative count means none.
    // Otherwise only text fetches, marked through m_fetchingText by GetControlFile and
    // DownloadStreamFile, are limited to MaxTextBytes.
    return m_fetchingText ? ControlFileRules::MaxTextBytes : -1;
}

void TLiveUpdate::stoppedAtCap(const QString& url, qint64 cap)
{
    // Records that the last transfer was cut off by the limit rather than by a network error.
    m_lastStoppedAtCap = true;
    if (m_expectedContent) {
        m_lastSignatureFailed = true; // not the bytes the control file names
        WriteLogLine(QStringLiteral("Download of %1 stopped: more than the %2 bytes of the control file").arg(url).arg(cap));
    } else {
        WriteLogLine(QStringLiteral("Download of %1 stopped: more than %2 bytes, the most a control file or its text may have").arg(url).arg(cap));
    }
}

std::optional<QByteArray> TLiveUpdate::fetchSmall(const QString& url)
{
    QByteArray data;
    bool tooLarge = false;
    const auto onBlock = [&](const char* d, qsizetype n) {
        // The signature is held in memory, and more than MaxSignatureFile bytes rejects it. So
        // does any failed read.
        if (data.size() + n > UpdateSignature::MaxSignatureFile) {
            tooLarge = true;
            return false;
        }
        data.append(d, n);
        return true;
    };
    Transfer::Result r;
    if (UpdateType == fileUpdate) {
        r = Transfer::readFile(localPath(url), 4096, Transfer::ResponseHandler(), onBlock);
    } else {
        if (!m_session)
            return std::nullopt;
        // Over FTP the signature is looked for by its name in FTPDirectory, not at the path of the
        // URL.
        const QString address = UpdateType == ftpUpdate ? ftpUrlFor(URLtoFile(url)) : url;
        QByteArray authorization;
        if (UpdateType == httpUpdate && (!UserID.isEmpty() || !Password.isEmpty()))
            authorization = "Basic " + Base64Encode(UserID + ':' + Password).toLatin1();
        // Over HTTP only a 2xx answer is read. Any other status stops the transfer, and the result
        // is nullopt.
        r = m_session->get(address,
            [&](const Transfer::Response& resp) { return UpdateType != httpUpdate || (resp.status >= 200 && resp.status < 300); },
            onBlock, authorization);
    }
    if (!r.ok || tooLarge)
        return std::nullopt;
    return data;
}

bool TLiveUpdate::verifyAndPlace(VerifiedDownload& download, const QString& sourceUrl, const QString& target, bool uncompress, bool answer)
{
    // Nothing reaches its place, and nothing is ever started, before its signature is checked.
    const QString temp = download.path();
    // Without an installed public key no signature is fetched, so every file is rejected.
    const QByteArray key = UpdateSignature::installedPublicKey();
    // The signature must sit next to the file, at the same address with ".sig" added.
    const std::optional<QByteArray> signature = key.isEmpty() ? std::nullopt : fetchSmall(sourceUrl + QStringLiteral(".sig"));
    // The signature says the publisher made these bytes; the size and hash of the signed control
    // file say they are the bytes it publishes under this name.
    if (!signature || !download.verify(*signature, key) || !download.contentMatches()) {
        m_lastSignatureFailed = true;
        if (!download.discard())
            WriteLogLine(QStringLiteral("Unable to delete file ") + temp);
        return false;
    }
    // An existing target that differs only in case is replaced instead of getting a second copy
    // next to it.
    const QString placed = findIgnoringCase(target);
    QString error;
    if (!placeFileAtomically(temp, placed, &error)) {
        DoStatus(973, temp + QStringLiteral(" to ") + placed, 19, 7);
        WriteLogLine(QStringLiteral("Unable to rename file ") + temp + QStringLiteral(" to ") + placed);
        return false;
    }
    // Placing the file comes first. The result is false if extraction fails or no byte was
    // received.
    return fileDownloaded(placed, uncompress) && answer;
}

bool TLiveUpdate::fileDownloaded(const QString& target, bool uncompress)
{
    // OnFileDownloaded hears of every placed file before any expansion.
    if (OnFileDownloaded)
        OnFileDownloaded(target);
    if (!uncompress)
        return true;
    // A compressed file that is not a cabinet goes to LZExpandFile, whose result is not checked,
    // and counts as done.
    if (QFileInfo(target).suffix().compare(QLatin1String("CAB"), Qt::CaseInsensitive) != 0) {
        LZExpandFile(target);
        return true;
    }
    DoStatus(965, target, 3, 0);
    // A cabinet is extracted into its own folder. A non-zero answer from ExtractCabinet fails the
    // file.
    if (ExtractCabinet(target, QFileInfo(target).absolutePath()) != 0)
        return cabinetRefused(target);
    // The cabinet itself is deleted after a successful extraction unless KeepIntermediateFiles is
    // set.
    if (!KeepIntermediateFiles)
        QFile::remove(target);
    return true;
}

bool TLiveUpdate::cabinetRefused(const QString& cabinet)
{
    // Nothing of the cabinet counts as installed.
    DoStatus(947, cabinet, 8, 0);
    WriteLogLine(QStringLiteral("Unable to extract cabinet ") + cabinet);
    return false;
}

std::optional<QByteArray> TLiveUpdate::DownloadStreamFile(const QString& url)
{
    const QString temp = WinTempDir();
    // The text limit applies to this fetch and is restored when the function returns.
    const QScopedValueRollback<bool> text(m_fetchingText, true);
    if (temp.isEmpty() || !URLGetFile(url, temp, false))
        return std::nullopt;
    const QString file = temp + URLtoFile(url);
    QFile f(file);
    std::optional<QByteArray> data;
    if (f.open(QIODevice::ReadOnly))
        data = f.readAll();
    f.close();
    // The temporary copy is deleted even when it could not be read. An unreadable copy gives
    // nullopt.
    QFile::remove(file);
    return data;
}

std::optional<QStringList> TLiveUpdate::DownloadTextFile(const QString& url)
{
    const auto data = DownloadStreamFile(url);
    if (!data)
        return std::nullopt;
    return TextLines(*data);
}

QStringList TLiveUpdate::TextLines(const QByteArray& data)
{
    // CRLF becomes LF before splitting, so a lone CR stays inside a line. A trailing newline gives
    // a last empty element.
    QString text = QString::fromUtf8(data);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return text.split('\n');
}

void TLiveUpdate::DoPostUpdateInfo()
{
    // Nothing is posted unless the feature is enabled and both a server and an action are set.
    if (!PostUpdateInfo.Enabled || PostUpdateInfo.Server.isEmpty() || PostUpdateInfo.Action.isEmpty())
        return;
    // The post uses a session of its own, built from transferOptions() alone, so it has no proxy
    // or credentials.
    Transfer::Session session(transferOptions());
    if (!session.isValid()) {
        DoStatus(951, QString(), 16, 5);
        return;
    }
    const QString action = PostUpdateInfo.Action.startsWith('/') ? PostUpdateInfo.Action : '/' + PostUpdateInfo.Action;
    // The answer is appended to PostResult, which is not cleared first, so the answers of repeated
    // posts add up.
    const auto r = session.post(QStringLiteral("http://%1:80%2").arg(PostUpdateInfo.Server, action),
                                "application/x-www-form-urlencoded", PostUpdateInfo.Data,
                                [&](const char* d, qsizetype n) { PostUpdateInfo.PostResult.append(d, n); processUiEvents(); return true; });
    // Status 0 means nothing answered and gives 951. Any other status gives 952.
    if (!r.ok)
        DoStatus(r.response.status == 0 ? 951 : 952, QString(), r.response.status == 0 ? 16 : 17, 5);
}

// ---- last address and update date ---------------------------------------------------------

namespace {
KeyStore storeOf(const TLastURLEntry& e)
{
    // lurLOCALMACHINE selects the machine-wide store, and every other value selects the current
    // user's store.
    return KeyStore::forRoot(e.RegRoot == lurLOCALMACHINE ? KeyStore::Root::LocalMachine : KeyStore::Root::CurrentUser);
}
// Both values live under the key path "Key\\Section".
QString keyOf(const TLastURLEntry& e) { return e.Key + '\\' + e.Section; }
}

QString TLiveUpdate::URLGet()
{
    // A stored address is used only when Key and Section are set and Save is on. Otherwise
    // GetControlFileURL falls back to URL.
    if (LastURLEntry.Key.isEmpty() || LastURLEntry.Section.isEmpty() || !LastURLEntry.Save)
        return QString();
    return storeOf(LastURLEntry).readString(keyOf(LastURLEntry), QStringLiteral("LastURL")).value_or(QString());
}

void TLiveUpdate::URLPut(const QString& url)
{
    if (LastURLEntry.Key.isEmpty() || LastURLEntry.Section.isEmpty() || !LastURLEntry.Save)
        return;
    storeOf(LastURLEntry).writeString(keyOf(LastURLEntry), QStringLiteral("LastURL"), url);
}

void TLiveUpdate::UpdateDatePut(TDateTime date)
{
    if (LastURLEntry.Key.isEmpty() || LastURLEntry.Section.isEmpty() || !LastURLEntry.Save)
        return;
    KeyStore store = storeOf(LastURLEntry);
    // The date is stored as "dd/mm/yyyy" with any '.' turned into '/'.
    store.writeString(keyOf(LastURLEntry), QStringLiteral("LastDate"), Formats::formatDateTime(QStringLiteral("dd/mm/yyyy"), date).replace('.', '/'));
    // A time of exactly midnight writes no time, which leaves any earlier "LastTime" in place.
    if (date.msecOfDay() != 0)
        store.writeString(keyOf(LastURLEntry), QStringLiteral("LastTime"), Formats::formatDateTime(QStringLiteral("hh:nn:ss"), date));
}

TDateTime TLiveUpdate::UpdateDateGet()
{
    // Without a store key, the modification time of the file named by the control file's
    // localversion is used if it exists. Otherwise DefaultUpdateDate is used.
    if (LastURLEntry.Key.isEmpty() || LastURLEntry.Section.isEmpty()) {
        if (!FLocalFileDateCheck.isEmpty()) {
            const QFileInfo info(findIgnoringCase(FLocalFileDateCheck));
            if (info.exists())
                return TDateTime::fromQDateTime(info.lastModified());
        }
        return DefaultUpdateDate();
    }
    const KeyStore store = storeOf(LastURLEntry);
    const QString date = store.readString(keyOf(LastURLEntry), QStringLiteral("LastDate")).value_or(QString());
    const QString time = store.readString(keyOf(LastURLEntry), QStringLiteral("LastTime")).value_or(QString());
    // FSaveUpdate is set whenever a store key is configured, even when Save is off.
    FSaveUpdate = true;
    TDateFormatSettings f;
    f.TimeFormat = QStringLiteral("hh:nn:ss");
    // Missing values reach ControlFileDateTime as empty strings.
    return ControlFileDateTime(date, time, f);
}

// ---- control file and version check -------------------------------------------------------

std::optional<TUpdateControlFile> TLiveUpdate::controlFile()
{
    if (ControlFileName.isEmpty())
        return std::nullopt;
    // Each call reads and parses the file again, and every value passes through ConvertPrefix.
    return TUpdateControlFile::load(ControlFileName, [this](const QString& v) { return ConvertPrefix(v); });
}

QString TLiveUpdate::GetControlFileURL()
{
    // A stored last address takes precedence over the configured URL.
    QString url = URLGet();
    if (url.isEmpty())
        url = URL;
    return ConvertPrefix(url);
}

int TLiveUpdate::GetControlFile()
{
    // Clears any cancel left over from an earlier run before the fetch.
    Cancelled = false;
    const QString url = GetControlFileURL();
    const QString temp = WinTempDir();
    bool fetched = false;
    {
        const QScopedValueRollback<bool> text(m_fetchingText, true);
        // The text limit of MaxTextBytes applies only inside this block.
        fetched = !url.isEmpty() && !temp.isEmpty() && URLGetFile(url, temp, false);
    }
    if (!fetched) {
        // A failed signature during the fetch gives 5. Every other failure of the fetch gives 4.
        const bool badSignature = m_lastSignatureFailed;
        DoStatus(925, QString(), 2, 0);
        if (badSignature) {
            DoStatus(927, QString(), 11, 4);
            return 5;
        }
        return 4;
    }
    DoStatus(926, QString(), 3, 0);
    ControlFileName = temp + URLtoFile(url);
    const auto cf = controlFile();
    if (!cf) {
        DoStatus(925, QString(), 2, 0);
        return 4;
    }
    int result = 0;
    // A signature value other than the expected one gives 5. The rule check and the application
    // section below are still processed.
    if (SignatureCheck && cf->update().signature != Signature) {
        DoStatus(927, QString(), 11, 4);
        result = 5;
    }
    // The whole control file must keep the rules before any of it is acted on, so that a later
    // section that breaks one cannot leave the actions and the earlier files done.
    if (const auto broken = ControlFileRules::brokenRule(cf->ini(), cf->converter(), AllowedFolders())) {
        reportSystemError(0, QStringLiteral("Update control file refused: ") + *broken);
        DoStatus(927, QString(), 11, 4);
        return 5;
    }
    const auto app = cf->application();
    FAppClose = app.appupdate;
    FAppName = app.appname;
    FAppParam = app.appparam;
    // Without an application name the application is never closed.
    if (FAppName.isEmpty())
        FAppClose = false;
    if (OnSetAppParams)
        OnSetAppParams(FAppParam);
    if (FAppParam.isEmpty())
        FAppParam = QStringLiteral(" ");
    FAppComps = app.appcomps;
    // silentrestart can only turn AppSilentRestart on, never off.
    if (app.silentrestart)
        AppSilentRestart = true;
    return result;
}

int TLiveUpdate::DoVersionCheck()
{
    const auto cf = controlFile();
    if (!cf)
        return 7;
    const auto u = cf->update();
    // The results are 7 when nothing is newer, 6 for a newer date, 8 for unconditional, 10 for
    // checksum, 11 for version, 9 for size and 12 after custom validation.
    int result = 7;
    UpdateDescription = u.descr;
    if (!u.date.isEmpty()) {
        DoStatus(928, QString(), 3, 0);
        NewVersionDate = ControlFileDateTime(u.date, u.time, Formats);
        FLocalFileDateCheck = u.localversion;
        CurVersionDate = UpdateDateGet();
        // A stored date equal to the new one counts as up to date.
        if (CurVersionDate.value() >= NewVersionDate.value()) {
            DoStatus(930, QString(), 4, 0);
            result = 7;
        } else {
            QString shortDate = Formats::formatDateTime(Formats.DateFormat, NewVersionDate);
            shortDate.replace('.', Formats.DateSeparator);
            DoStatus(929, shortDate, 5, 0);
            result = 6;
        }
    }
    // "unconditional" is used only when the date check did not already find something newer.
    if (!u.unconditional.isEmpty() && result == 7)
        result = 8;
    if (result == 7) {
        QString newVersion = u.newversion;
        QString local = u.localversion;
        // A size, checksum or version criterion counts only when a local file is named. Otherwise
        // the result stays 7.
        const bool criterion = !newVersion.isEmpty() || u.newsize > 0 || u.newchecksum != -1;
        if (criterion && !local.isEmpty()) {
            int kind;
            // The kind follows the same order as FileNeedsUpdate: a checksum first, then the
            // version when the size is below 1, else the size.
            if (u.newchecksum != -1) {
                kind = 10;
                DoStatus(931, QString(), 3, 0);
            } else if (u.newsize < 1) {
                kind = 11;
                DoStatus(933, QString(), 3, 0);
            } else {
                kind = 9;
                DoStatus(932, QString(), 3, 0);
            }
            // FileNeedsUpdate may rewrite both strings as normalized version texts, and those
            // rewritten texts are what gets stored below.
            if (FileNeedsUpdate(newVersion, local, u.newchecksum, u.newsize)) {
                DoStatus(929, newVersion, 5, 0);
                result = kind;
            } else {
                DoStatus(930, QString(), 4, 0);
                result = 7;
            }
        }
        NewVersionInfo = newVersion;
        CurVersionInfo = local;
    }
    if (OnCustomValidate) {
        const auto c = cf->custom();
        bool update = result != 7;
        OnCustomValidate(c.validatemsg, c.validateparam, update);
        // The handler may turn the decision either way. Any update, of whatever kind, then becomes
        // 12.
        result = update ? 12 : 7;
    }
    return result;
}

TFileVersion TLiveUpdate::GetFileVersion(const QString& fileName)
{
    const auto v = ExeVersion::readFixedVersion(fileName);
    return {v.high, v.low};
}

bool TLiveUpdate::FileNeedsUpdate(QString& NewVersion, QString& LocalFile, std::int32_t NewChecksum, std::int32_t NewSize)
{
    // With no criterion at all, or no local file named, an update is always wanted.
    if (NewVersion.isEmpty() && NewSize == 0 && NewChecksum == -1)
        return true;
    if (LocalFile.isEmpty())
        return true;
    const QString file = findIgnoringCase(LocalFile);
    // A missing local file wants an update only with vcAlways.
    if (!QFileInfo(file).isFile())
        return VersionCheck == vcAlways;
    if (NewChecksum != -1) {
        const std::int32_t local = UseCRC32 ? FileCRC32(file) : ByteSumChecksum(file);
        DoStatus(944, QStringLiteral("Checksum compare of %1:%2:%3").arg(LocalFile).arg(local).arg(NewChecksum), 3, 0);
        // A local checksum of 0 counts as a match, just as an equal one does.
        return !(local == 0 || local == NewChecksum);
    }
    if (NewSize <= 0) {
        const TFileVersion local = GetFileVersion(file);
        const TFileVersion fresh = ParseVersionText(NewVersion);
        DoStatus(944, QStringLiteral("Version compare of %1:%2 with %3:%4").arg(LocalFile, VersionToText(local), NewVersion, VersionToText(fresh)), 3, 0);
        // A new version that cannot be parsed never updates. An unreadable local version blocks
        // the update only under vcUpdateOnly.
        if (!fresh.isValid())
            return false;
        if (!local.isValid() && VersionCheck == vcUpdateOnly)
            return false;
        LocalFile = VersionToText(local);
        NewVersion = VersionToText(fresh);
        return VersionIsNewer(fresh, local);
    }
    // Equal sizes mean no update. A local size of 0 or less updates only with vcAlways.
    const std::int32_t local = GetLocalFileSize(file);
    if (local == NewSize)
        return false;
    if (local <= 0 && VersionCheck != vcAlways)
        return false;
    return true;
}

// ---- the check and the run ------------------------------------------------------------------

bool TLiveUpdate::NewVersionAvailable(bool InitPath)
{
    // InitPath makes relative local paths in the control file resolve against the program folder.
    if (InitPath)
        QDir::setCurrent(Folders::programFolder());
    Cancelled = false;
    // The flag stays NichtErreicht until the control file is fetched. It becomes Abgelehnt when
    // the file was refused (5) and Keine when it was accepted.
    m_checkFehler = TCheckFehler::NichtErreicht;
    if (StartConnection() != 0)
        return false;
    bool answer = false;
    if (UpdateType == ftpUpdate) {
        if (Host.isEmpty()) {
            StopConnection();
            throw std::runtime_error("No host specified");
        }
        // The result of FTPConnect is not checked. After a failed login m_connection stays null,
        // so the control file is skipped.
        FTPConnect();
    }
    if (m_connection || UpdateType == fileUpdate) {
        const int got = GetControlFile();
        if (got == 5)
            m_checkFehler = TCheckFehler::Abgelehnt;
        if (got == 0) {
            m_checkFehler = TCheckFehler::Keine;
            const int r = DoVersionCheck();
            // An unconditional update counts only if at least one listed file survives
            // ProcessFileDetails.
            if (r == 8) {
                if (GetFileDetails() > 0)
                    ProcessFileDetails();
                answer = FileList.Count() > 0;
            } else {
                answer = r != 7;
            }
        }
    }
    // The what's-new text is fetched and handed over only when something is newer. The handler's
    // result is not read afterwards.
    if (answer && OnDownloadedWhatsNew) {
        if (const auto lines = GetWhatsNew()) {
            int result = 1;
            OnDownloadedWhatsNew(*lines, result);
        }
    }
    StopConnection();
    return answer;
}

void TLiveUpdate::DoUpdate(bool InitPath)
{
    Cancelled = false;
    if (InitPath)
        QDir::setCurrent(Folders::programFolder());
    DoStatus(968, FThreaded ? QStringLiteral("Threaded update") : QStringLiteral("Non threaded update"), 0, 0);
    DoStatus(966, GetOSVersion(), 0, 0);
    DoStatus(967, GetIEVersion(), 0, 0);
    DoStatus(969, GetIDE(), 0, 0);
    DoStatus(970, GetInstalledIDEs(), 0, 0);
    // These run states are reset so that nothing from an earlier run carries over.
    FAppCompsIncluded = false;
    FFTPDirSet = false;
    ControlFileName.clear();
    m_createdFolders.clear();
    m_textStopped = false;
    DoStatus(963, Version(), 0, 0);
    // A terminate before the start, or a connection that fails, cleans up without fetching
    // anything.
    if (m_terminate || StartConnection() != 0) {
        cleanUpFailedRun();
        return;
    }
    if (UpdateType == ftpUpdate) {
        if (Host.isEmpty()) {
            StopConnection();
            throw std::runtime_error("No host specified");
        }
        FTPConnect();
    }
    if ((m_connection || UpdateType == fileUpdate) && GetControlFile() == 0) {
        // ForceUpdate skips the version check entirely and goes straight to the actions.
        if (!ForceUpdate && DoVersionCheck() == 7) {
            FAppClose = false;
        } else if (HandleActions() == 0) {
            int answer = 0;
            // An answer of 0 means go on. The licence is shown only if the what's-new dialog also
            // gave 0, and a stopped text fetch forces -1.
            if (const auto text = GetWhatsNewStream())
                answer = WhatsNewDialog(*text);
            if (!m_textStopped)
                if (const auto text = GetEULAStream(); text && answer == 0)
                    answer = EULADialog(*text);
            if (m_textStopped)
                answer = -1;
            if (answer == 0 && GetFileDetails() > 0) {
                int fetched = 0;
                if (ProcessFileDetails() == 0 && FileList.Count() > 0) {
                    // The progress form exists only on the UI thread and only for the duration of
                    // GetFileUpdates.
                    if (ShowDownloadProgress && onUiThread())
                        FProgressForm = new TProgressForm(this);
                    fetched = GetFileUpdates();
                    delete FProgressForm;
                    FProgressForm = nullptr;
                    // UpdateActions runs even when some files failed.
                    UpdateActions();
                }
                StopConnection();
                // An empty list after ProcessFileDetails leaves fetched at 0, so DoSuccess is
                // still called unless the run was cancelled.
                if (fetched == 0 && !Cancelled)
                    DoSuccess();
                else
                    cleanUpFailedRun();
                // In a threaded run the restart is left to ThreadDone, which runs after the thread
                // has ended.
                if (AppNeedsRestart() && !FThreaded)
                    DoRestart();
                if (m_terminate)
                    cleanUpFailedRun();
                return;
            }
            // Texts that were declined, or a file list that turned out empty, keep the application
            // from being closed.
            FAppClose = false;
        }
    }
    StopConnection();
    if (m_terminate || m_textStopped)
        cleanUpFailedRun();
}

void TLiveUpdate::DoThreadUpdate(bool InitPath)
{
    // FThreaded is set before the start, so DoUpdate logs "Threaded update" and leaves DoRestart
    // to ThreadDone.
    FThreaded = true;
    auto* thread = new TInetThread(this, InitPath);
    // The queued connection makes ThreadDone run on the engine's thread once the worker has ended.
    connect(thread, &QThread::finished, this, [this] { ThreadDone(); }, Qt::QueuedConnection);
    // The thread deletes itself after it has finished. The engine keeps no pointer to it.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void TLiveUpdate::ThreadDone()
{
    if (OnThreadUpdateDone)
        OnThreadUpdateDone();
    // FThreaded is cleared before the restart decision, so a later direct DoUpdate restarts by
    // itself again.
    FThreaded = false;
    DoStatus(960, QString(), 0, 0);
    if (AppNeedsRestart()) {
        DoStatus(961, QString(), 0, 0);
        DoRestart();
    }
    emit threadUpdateFinished();
}

bool TLiveUpdate::AppNeedsRestart() const
{
    // A restart needs the control file's appupdate and an application name, no cancel, and at
    // least one application component downloaded in this run.
    return FAppClose && !Cancelled && FAppCompsIncluded;
}

void TLiveUpdate::DoSuccess()
{
    if (OnSuccess)
        OnSuccess();
}


void TLiveUpdate::DoProgressCancel(bool& cancel)
{
    if (OnProgressCancel)
        OnProgressCancel(cancel);
    // The cancel is logged as 964 each time it is asked for while it is set.
    if (cancel)
        DoStatus(964, QString(), 0, 0);
}

// ---- the file list --------------------------------------------------------------------------

int TLiveUpdate::GetFileDetails()
{
    // The list is rebuilt from the control file's sections, which are numbered from 1. Without a
    // control file the list is empty and 0 is returned.
    FileList.Clear();
    const auto cf = controlFile();
    if (!cf)
        return 0;
    const int count = cf->fileCount();
    if (count > 0)
        DoStatus(943, QString(), 3, 0);
    for (int i = 1; i <= count; ++i) {
        const auto f = cf->file(i);
        TFileDescription d;
        d.Compressed = f.compressed;
        d.NewCheckSum = f.newchecksum;
        d.NewSize = f.newsize;
        d.URL = f.url;
        d.TargetDir = f.targetdir;
        d.LocalVersion = f.localversion;
        d.NewVersion = f.newversion;
        d.Description = f.descr;
        d.NewCustomVer = f.customversion;
        d.FileSize = f.filesize;
        d.NewDate = f.date;
        d.NewTime = f.time;
        d.Mandatory = f.mandatory;
        d.Preselect = f.preselect;
        d.Hidden = f.hidden;
        d.Content = f.content;
        FileList.Items.push_back(d);
    }
    return count;
}

int TLiveUpdate::ProcessFileDetails()
{
    auto& items = FileList.Items;
    // The index moves on only for a kept item, because erasing shifts the later items down into
    // its place.
    for (size_t i = 0; i < items.size();) {
        TFileDescription& d = items[i];
        DoStatus(971, QStringLiteral("%1[%2,nv=%3,nd=%4,ns=%5,nc=%6]")
                          .arg(HideURLInLogFile ? URLtoFile(d.URL) : d.URL, d.LocalVersion, d.NewVersion, d.NewDate)
                          .arg(d.NewSize).arg(d.NewCheckSum), 0, 0);
        bool keep = true;
        // When both a local file and a date are given, the date decides alone. A missing local
        // file keeps the item.
        if (!d.LocalVersion.isEmpty() && !d.NewDate.isEmpty()) {
            const QFileInfo info(findIgnoringCase(d.LocalVersion));
            if (info.exists() && TDateTime::fromQDateTime(info.lastModified()).value() >= ControlFileDateTime(d.NewDate, d.NewTime, Formats).value())
                keep = false;
        } else {
            QString nv = d.NewVersion, lv = d.LocalVersion;
            if (!FileNeedsUpdate(nv, lv, d.NewCheckSum, d.NewSize)) {
                DoStatus(930, QString(), 0, 0);
                keep = false;
            } else if (OnFileVersionCheck && !d.NewCustomVer.isEmpty()) {
                // OnFileVersionCheck is asked only after FileNeedsUpdate wanted the file, and it
                // may set keep to false.
                OnFileVersionCheck(d.NewCustomVer, lv, keep);
            }
        }
        if (keep)
            ++i;
        else
            items.erase(items.begin() + qsizetype(i));
    }
    if (OnGetFileList) {
        QStringList descriptions;
        for (const auto& d : items)
            descriptions << d.Description;
        OnGetFileList(descriptions);
        // The walk runs from the end so that erasing leaves lower indices valid. A description
        // that the handler cleared drops its item unless the item is mandatory.
        for (qsizetype i = descriptions.size() - 1; i >= 0; --i)
            if (i < qsizetype(items.size()) && descriptions[i].isEmpty() && !items[size_t(i)].Mandatory)
                items.erase(items.begin() + i);
    }
    // -1 when no item is left, so callers skip the download.
    return items.empty() ? -1 : 0;
}

bool TLiveUpdate::isAppComponent(const QString& fileName) const
{
    // Whole names only: "Moravel.exe" must not match a component "MyMoravel.exe".
    for (const QString& comp : FAppComps.split(' ', Qt::SkipEmptyParts)) {
        const QString c = localPath(comp);
        if (c.mid(c.lastIndexOf('/') + 1).compare(fileName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

int TLiveUpdate::GetFileUpdates()
{
    // One failed file sets -1 but the loop goes on. Only a terminate returns at once.
    int result = 0;
    const QString temp = WinTempDir();
    for (int i = 0; i < FileList.Count(); ++i) {
        if (m_terminate)
            return -1;
        FileList.ActiveItem = i;
        TFileDescription& d = FileList.Items[size_t(i)];
        const QString name = URLtoFile(d.URL);
        // Saying no to the single prompt returns 0 with nothing fetched, and DoUpdate treats that
        // the same as success.
        if (UpdateUpdate == wuuPromptOnce && i == 0
            && !DialogService::instance().askYesNo(StatusMessageText(910)))
            return 0;
        // A file declined under wuuPromptAll is skipped without counting as a failure.
        if (UpdateUpdate == wuuPromptAll && !DialogService::instance().askYesNo(StatusMessageText(909) + name))
            continue;
        if (OnBeforeFileDownload)
            OnBeforeFileDownload(i + 1, d.Description, d.URL);
        const QString targetDir = localPath(d.TargetDir);
        // A target folder outside the allowed roots refuses the file and keeps the application
        // from being closed.
        if (!targetDir.isEmpty() && !targetAllowed(targetDir)) {
            DoStatus(946, d.URL, 2, 9);
            FAppClose = false;
            result = -1;
            continue;
        }
        if (!d.Content.isComplete()) {
            // Its bytes could never pass the check, and with no size to stop at, a host that
            // streams without end would fill the disk: the file is not asked for.
            WriteLogLine(QStringLiteral("Download of %1 refused: the control file names no size and hash for it").arg(d.URL));
            DoStatus(946, d.URL, 2, 9);
            FAppClose = false;
            result = -1;
            continue;
        }
        // A missing target folder is created, and the folders made are recorded in
        // m_createdFolders.
        if (!targetDir.isEmpty() && !QFileInfo(targetDir).isDir())
            ForceFolders(targetDir, &m_createdFolders);
        // With UseWinTempDir, files arrive in the private folder and are moved afterwards.
        // Otherwise they are written straight into the target folder.
        const QString downloadDir = UseWinTempDir ? temp : targetDir;
        showProgress(true);
        // The expected content is set only for this one transfer and cleared right after, so later
        // text fetches do not use its size limit.
        m_expectedContent = d.Content;
        const bool downloaded = !downloadDir.isEmpty() && URLGetFile(d.URL, downloadDir, false);
        m_expectedContent.reset();
        showProgress(false);
        if (!downloaded) {
            DoStatus(946, d.URL, 2, 9);
            FAppClose = false;
            result = -1;
            continue;
        }
        // An application component stays in the download folder for the restart helper. It is
        // neither moved nor expanded.
        if (isAppComponent(name)) {
            FAppCompsIncluded = true;
            DoStatus(962, name, 0, 0);
            continue;
        }
        const QString ext = QFileInfo(name).suffix().toUpper();
        const QString placedFrom = withSlash(downloadDir) + name;
        // Cabinets and PAT files stay in the download folder. Other files are moved into the
        // target folder when that is a different path, and the result of the move is not checked.
        if (ext != QLatin1String("CAB") && ext != QLatin1String("PAT") && UseWinTempDir && !targetDir.isEmpty()) {
            const QString target = findIgnoringCase(withSlash(targetDir) + name);
            if (QDir::cleanPath(target) != QDir::cleanPath(placedFrom))
                placeFileAtomically(placedFrom, target);
        }
        if (ExtractCAB && d.Compressed) {
            if (ext != QLatin1String("CAB")) {
                // A compressed file that is not a cabinet is moved to the current folder under its
                // name and expanded there.
                const QString bare = QDir::current().filePath(name);
                if (placeFileAtomically(placedFrom, bare)) {
                    const QString expanded = LZExpandFile(bare);
                    // The compressed copy is deleted only when expansion produced a different file
                    // and intermediate files are not kept.
                    if (!KeepIntermediateFiles && !expanded.isEmpty() && expanded != bare)
                        QFile::remove(bare);
                }
            } else if (ExtractCabinet(placedFrom, targetDir) != 0) {
                cabinetRefused(placedFrom);
                FAppClose = false;
                result = -1;
            } else if (!KeepIntermediateFiles) {
                QFile::remove(placedFrom);
            }
        }
    }
    // 0 only when every file that was tried was fetched and accepted.
    return result;
}
