#pragma once
// The update engine: settings, the check whether the control file offers something newer, and
// the update run that fetches, verifies and places the files the control file lists.

#include "TUpdateControlFile.h"
#include "platform/os/TFileVersion.h"
#include "platform/os/UpdateSignature.h"

#include "platform/core/DateTime.h"
#include "platform/net/Transfer.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

enum TLiveUpdateType { ftpUpdate, httpUpdate, fileUpdate };
enum TLiveUpdateConnect { wucNoConnect, wucConnectPrompt, wucConnectSilent, wucConnectPromptHangup, wucConnectSilentHangup, wucNone };
enum TLiveUpdateUpdate { wuuPromptOnce, wuuPromptAll, wuuSilent };
enum TLiveUpdateAuthentication { waAlways, waAuto, waNever };
enum TLiveUpdateVersionCheck { vcUpdateOnly, vcAlways };
enum TLiveUpdateCertCheck { ccEnable, ccDisable };
enum TLastURLRoot { lurLOCALUSER, lurLOCALMACHINE };

struct TLastURLEntry {
    bool Save = false;
    QString Key;
    QString Section;
    TLastURLRoot RegRoot = lurLOCALUSER;
};

struct TPostUpdateInfo {
    QString Server;
    QString Action;
    QByteArray Data;
    bool Enabled = false;
    QByteArray PostResult;
};

struct TLiveUpdateUtility {
    bool ShowWindow = false;
    bool ShowAnimation = false;
    QString StatusMessage;
    QString StatusCaption;
};

struct TFileDescription {
    bool Compressed = false;
    std::int32_t NewCheckSum = -1;
    std::int32_t NewSize = 0;
    QString URL, TargetDir, LocalVersion, NewVersion, Description, NewCustomVer;
    std::int32_t FileSize = 0;
    QString NewDate, NewTime;
    bool Mandatory = false, Preselect = true, Hidden = false, Selected = true;
    UpdateSignature::ExpectedContent Content; // size and hash the control file signs for it
};

struct TFileList {
    std::vector<TFileDescription> Items;
    int ActiveItem = -1;
    qint64 TotalSize() const;
    qint64 CompletedSize() const;
    void Clear() { Items.clear(); ActiveItem = -1; }
    int Count() const { return int(Items.size()); }
};

class VerifiedDownload;
class TProgressForm;

class TLiveUpdate : public QObject {
    Q_OBJECT
public:
    explicit TLiveUpdate(QObject* parent = nullptr);
    ~TLiveUpdate() override;

    // Settings (the constructor sets the defaults).
    QString URL;
    TLiveUpdateType UpdateType = httpUpdate;
    QString Host;
    int Port = 21;
    QString FTPDirectory;
    bool FTPPassive = false;
    QString UserID;
    QString Password;
    TLiveUpdateAuthentication Authenticate = waNever;
    QString Proxy, ProxyUserID, ProxyPassword;
    TLiveUpdateConnect UpdateConnect = wucNoConnect;
    bool ExistingConnection = false;
    bool HTTPKeepAliveAuthentication = false;
    TLiveUpdateCertCheck CertCheck = ccEnable; // certificates are always checked; kept for the settings' sake
    int timeout = 0;
    int receivetimeout = 0;
    QString Agent = QStringLiteral("TLiveUpdate");
    TLiveUpdateUpdate UpdateUpdate = wuuPromptOnce;
    TLiveUpdateVersionCheck VersionCheck = vcUpdateOnly;
    bool ForceUpdate = false;
    bool UseCRC32 = false;
    bool ExtractCAB = false, ApplyPatch = false, KeepIntermediateFiles = false;
    bool UseWinTempDir = true;
    QString TempDirectory = QStringLiteral(".");
    bool AutoRestart = true;
    QString Signature = QStringLiteral("LiveUpdate");
    bool SignatureCheck = false;
    TDateFormatSettings Formats;
    QString LanguageID;
    bool Logging = false;
    QString LogFileName = QStringLiteral("LUPDATE.LOG");
    bool HideURLInLogFile = false;
    bool ShowDownloadProgress = false;
    TLastURLEntry LastURLEntry;
    TPostUpdateInfo PostUpdateInfo;
    TLiveUpdateUtility Utility;
    static QString Version() { return QStringLiteral("2.4.0.0"); }

    // Events, each called only when assigned.
    std::function<void(const QString& fileName, qint64 position, qint64 total)> OnFileProgress;
    std::function<void(const QString& fileName)> OnFileDownloaded;
    std::function<void(const QString& customVersion, const QString& localFile, bool& update)> OnFileVersionCheck;
    std::function<void(bool& cancel)> OnProgressCancel;
    std::function<void(const QString& text, int statusCode, int errorCode)> OnStatus;
    std::function<void()> OnThreadUpdateDone;
    std::function<void(bool& allow)> OnAppRestart;
    std::function<void()> OnAppDoClose;
    std::function<void(int fileNumber, const QString& description, QString& url)> OnBeforeFileDownload;
    std::function<void(const QString& msg, const QString& param, bool& update)> OnCustomValidate;
    std::function<bool(const QString& url, const QString& targetFile)> OnBeforeUrlToFile;
    std::function<void(const QString& msg, const QString& param)> OnCustomProcess;
    std::function<void(QStringList& descriptions)> OnGetFileList;
    std::function<void(const QString& prefix, QString& folder)> OnConvertPrefix;
    std::function<void(QString& params)> OnSetAppParams;
    std::function<void(QString& params)> OnSetAppParamAfter;
    std::function<void(QString& params)> OnSetAppParamBefore;
    std::function<void(const QStringList& text, int& result)> OnDownloadedWhatsNew;
    std::function<void(const QStringList& text, int& result)> OnDownloadedEULA;
    std::function<void(const QString& url, QString& fileName)> OnFileNameFromURL;
    std::function<bool()> OnBeforePost;
    std::function<bool(const QByteArray& result)> OnProcessPostResult;
    std::function<void()> OnSuccess;
    // Asks for a login (HTTP authorization); the login dialog when not set. Runs on the UI thread.
    std::function<bool(const QString& caption, QString& user, QString& password)> OnLoginDialog;

    // Run state.
    QString ControlFileName;
    TDateTime NewVersionDate, CurVersionDate;
    QString NewVersionInfo, CurVersionInfo;
    QString UpdateDescription;
    TFileList FileList;
    std::atomic<bool> Cancelled{false};
    std::atomic<bool> InProgress{false};
    bool AppSilentRestart = false;
    bool UACEnabled() const { return true; }
    bool AppNeedsRestart() const;
    bool HintConnect() const { return m_connection != nullptr; }
    QString AppName() const { return FAppName; }
    QString AppParam() const { return FAppParam; }
    QString AppComps() const { return FAppComps; }
    bool AppCompsIncluded() const { return FAppCompsIncluded; }

    // The check and the run.
    bool NewVersionAvailable(bool InitPath);
    // Why the last check answered false without having looked: no connection or no control file
    // came (NichtErreicht), or the one that came was refused (Abgelehnt: signature, rules, an
    // older release). Keine: it looked, and found nothing newer (or something newer).
    enum class TCheckFehler { Keine, NichtErreicht, Abgelehnt };
    TCheckFehler CheckFehler() const { return m_checkFehler; }
    void DoUpdate() { DoUpdate(true); }
    void DoUpdate(bool InitPath);
    void DoThreadUpdate() { DoThreadUpdate(true); }
    void DoThreadUpdate(bool InitPath);
    int UpdateActions();
    void DoSuccess();
    static TFileVersion GetFileVersion(const QString& fileName);

    // Steps, overridable.
    virtual void DoStatus(int message, const QString& parameter, int statusCode, int errorCode);
    virtual bool FileNeedsUpdate(QString& NewVersion, QString& LocalFile, std::int32_t NewChecksum, std::int32_t NewSize);
    virtual void DoFileProgress(const QString& fileName, qint64 position, qint64 total);
    virtual void DoProgressCancel(bool& cancel);
    virtual int StartConnection();
    virtual int StopConnection();
    virtual int FTPConnect();
    virtual QString GetControlFileURL();
    virtual int GetControlFile();
    virtual int DoVersionCheck();
    virtual int HandleActions();
    virtual int GetFileDetails();
    virtual int ProcessFileDetails();
    virtual int GetFileUpdates();
    virtual void DoRestart();
    virtual QString ConvertPrefix(const QString& text);
    virtual bool ExtractUpdater(); // writes and expands the restart helper into the temp folder
    virtual int WhatsNewDialog(const QByteArray& text);
    virtual int EULADialog(const QByteArray& text);
    virtual void DoSetAppParamsBefore(QString& params);
    virtual void DoSetAppParamsAfter(QString& params);
    virtual void CustomProcess(const QString& msg, const QString& param);
    virtual std::optional<QByteArray> GetWhatsNewStream();
    virtual std::optional<QByteArray> GetEULAStream();
    virtual std::optional<QStringList> GetWhatsNew();
    virtual QString GetOSVersion();
    virtual QString GetIEVersion();
    virtual QString GetIDE();
    virtual QString GetInstalledIDEs();
    static bool IsNewerWindows();

    // The environment's folders (no trailing '/').
    static QString GetDocumentsFolder();
    static QString GetLocalAppDataFolder();  // throws when the user has none
    static QString GetCommonAppDataFolder(); // throws when there is none
    static QString GetProgramFilesFolder();

    // The folders an update may write into: the program folder and the folders its prefixes name.
    QStringList AllowedFolders();
    // The restart helper's arguments as DoRestart hands them over (one element each).
    QStringList RestartArguments();

    // Ends the run at the next step and takes away what it made (SIGTERM); the program then ends.
    // A transfer under way, of the check or of the run, ends within a few milliseconds.
    void Terminate();
    // What a time-out of 0 stands for: a transfer that moves nothing for this long (30 s, the
    // original platform's default receive time-out) ends as a failed download with its status.
    static constexpr int DefaultTimeoutMs = 30000;
    static void setDefaultTimeoutForTesting(int ms); // 0 puts the standard back
    // The most one transfer may take however it moves (5 min): the control file, a signature, a
    // text, an FTP look-up; a listed file gets its signed size at Transfer::MinBytesPerSecond on
    // top. Past it the transfer ends as a failed download, its reason said (status 976).
    static constexpr int TransferBoundMs = 300000;
    static void setTransferBoundForTesting(int ms); // 0 puts the standard back
    bool TerminateRequested() const { return m_terminate; }

    // Transfers.
    bool Connected() const;
    bool URLGetFile(const QString& url, const QString& targetFolder, bool uncompress);
    QString URLtoFile(const QString& url);
    static QString URLToDomain(const QString& url);
    std::optional<QByteArray> DownloadStreamFile(const QString& url);
    std::optional<QStringList> DownloadTextFile(const QString& url);
    static QStringList TextLines(const QByteArray& data); // a downloaded text as its lines
    void DoPostUpdateInfo();
    QString URLGet();
    void URLPut(const QString& url);
    TDateTime UpdateDateGet();
    void UpdateDatePut(TDateTime date);

    // Folders and the log.
    QString WinTempDir(); // with a trailing '/'
    void AddToLog(const QString& text);
    void WriteLogLine(const QString& text);

    // Opens a document or address with the desktop's default program (xdg-open); tests replace it.
    std::function<bool(const QString& target)> OpenWithDesktop;
    // Shows an error or a refusal to the user (the dialog service unless replaced).
    std::function<void(const QString& text)> ShowError;

    // Why the last URLGetFile failed at the signature: the file was not verified and not placed.
    bool LastSignatureFailed() const { return m_lastSignatureFailed; }

signals:
    void threadUpdateFinished();

private:
    friend class TInetThread;
    void ThreadDone();
    bool fetchHttpOrFtp(const QString& url, const QString& target, bool uncompress);
    bool copyWithProgress(const QString& source, const QString& target, bool uncompress);
    bool verifyAndPlace(VerifiedDownload& download, const QString& sourceUrl, const QString& target, bool uncompress, bool answer);
    QString privateFolder(); // the run's own folder (0700), with a trailing '/'; empty on failure
    std::optional<QByteArray> fetchSmall(const QString& url);
    // The most bytes the download under way may have; -1 for no cap.
    qint64 downloadCap() const;
    // Records and logs a transfer of `url` stopped at its cap.
    void stoppedAtCap(const QString& url, qint64 cap);
    // False when a cabinet to be extracted could not be.
    bool fileDownloaded(const QString& target, bool uncompress);
    // Reports a cabinet that could not be extracted (status 947 and the log); false.
    bool cabinetRefused(const QString& cabinet);
    QString ftpUrlFor(const QString& fileName) const;
    // Status 976 with `text` (written to the log whatever Logging says); without a status
    // handler the user is shown `shown`, or `text` when that is empty.
    void reportSystemError(int code, const QString& text, const QString& shown = QString());
    static constexpr int SystemErrorMessage = 976;
    bool onUiThread() const;
    void processUiEvents();
    bool isAppComponent(const QString& fileName) const;
    std::optional<TUpdateControlFile> controlFile();
    void startDocument(const QString& file, const QString& params);
    void showErrorText(const QString& text);
    void cleanUpFailedRun();
    bool targetAllowed(const QString& targetDir);
    std::optional<QByteArray> fetchTextWindow(const QString& file, int status, bool beforeDownload);
    void showProgress(bool visible);

    // The options every transfer of the engine starts from: agent, time-outs, the give-up test.
    Transfer::Options transferOptions();
    std::unique_ptr<Transfer::Session> m_session;
    Transfer::Session* m_connection = nullptr;
    QString m_privateTemp;
    bool m_lastSignatureFailed = false;
    // The download under way is the control file or one of its texts.
    bool m_fetchingText = false;
    // The last URLGetFile was stopped because the file passed its cap (downloadCap()).
    bool m_lastStoppedAtCap = false;
    // A what's-new or licence text of this run was stopped at its cap: the run ends.
    bool m_textStopped = false;
    std::atomic<TCheckFehler> m_checkFehler{TCheckFehler::Keine}; // written by the check's pool task
    // The content the file being fetched must have (a file section's download); none otherwise.
    std::optional<UpdateSignature::ExpectedContent> m_expectedContent;
    bool FDialed = false;
    bool FSaveUpdate = false;
    bool FFTPDirSet = false;
    bool FThreaded = false;
    QString FAppName, FAppParam, FAppComps;
    bool FAppCompsIncluded = false;
    bool FAppClose = false;
    bool FSilentRestart = false;
    QString FLocalFileDateCheck;
    qint64 m_lastEventPump = 0;
    QStringList m_createdFolders;
    std::atomic<bool> m_terminate{false}; // read by the check's transfers on their pool thread
    bool m_helperStarted = false;
    TProgressForm* FProgressForm = nullptr;
    friend class TProgressForm;
};
