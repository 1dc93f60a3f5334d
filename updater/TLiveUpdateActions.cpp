// The control file's actions before and after the downloads, and the hand-over to the restart
// helper.

#include "TLiveUpdate.h"

#include "FileHelpers.h"
#include "RestartHelper.h"
#include "platform/os/ControlFileRules.h"
#include "platform/os/SafePaths.h"
#include "StatusMessages.h"

#include "platform/core/DialogService.h"
#include "platform/core/IniFile.h"
#include "platform/os/Folders.h"
#include "platform/os/Process.h"
#include "platform/os/UserFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/stat.h>

namespace {

bool isExecutableFile(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111);
}

// For the log: how the argument vector would read as one command line.
QString asCommandLine(const QStringList& args)
{
    QStringList out;
    for (const QString& a : args)
        out << (a.contains(' ') || a.isEmpty() ? '"' + a + '"' : a);
    return out.join(' ');
}
}

void TLiveUpdate::showErrorText(const QString& text)
{
    if (ShowError) {
        ShowError(text);
        return;
    }
    if (onUiThread()) {
        DialogService::instance().showMessage(text);
        return;
    }
    // Dialogs open on the UI thread only; the check waits for nobody, so the box may come later.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [text] { DialogService::instance().showMessage(text); }, Qt::QueuedConnection);
}

void TLiveUpdate::DoSetAppParamsBefore(QString& params)
{
    if (OnSetAppParamBefore)
        OnSetAppParamBefore(params);
}

void TLiveUpdate::DoSetAppParamsAfter(QString& params)
{
    if (OnSetAppParamAfter)
        OnSetAppParamAfter(params);
}

void TLiveUpdate::CustomProcess(const QString& msg, const QString& param)
{
    if (OnCustomProcess)
        OnCustomProcess(msg, param);
}

void TLiveUpdate::startDocument(const QString& fileIn, const QString& params)
{
    // A program is started with its parameters as an argument vector, never through a shell;
    // any other file or an address goes to the desktop's default program. The engine does not wait.
    const QString file = findIgnoringCase(localPath(fileIn));
    if (isExecutableFile(file)) {
        QString error;
        if (Process::spawn(file, Process::splitArguments(params), QFileInfo(file).absolutePath(), &error) <= 0)
            reportSystemError(1, QStringLiteral("Cannot start ") + file + QStringLiteral(" : ") + error);
        return;
    }
    if (OpenWithDesktop) {
        OpenWithDesktop(QFileInfo::exists(file) ? file : fileIn);
        return;
    }
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty() || Process::spawn(opener, {QFileInfo::exists(file) ? file : fileIn}) <= 0)
        reportSystemError(1, QStringLiteral("Cannot open ") + fileIn);
}

int TLiveUpdate::HandleActions()
{
    const auto cf = controlFile();
    if (!cf)
        return Cancelled ? -1 : 0;
    const auto a = cf->action();
    int result = 0;
    if (!a.msg.isEmpty()) {
        DoStatus(934, QString(), 3, 0);
        DialogService::instance().showMessage(a.msg);
    }
    if (!a.htmldlg.isEmpty())
        DoStatus(935, QString(), 7, 0);
    if (!a.runbefore.isEmpty()) {
        QString params = a.runbeforeparam;
        DoSetAppParamsBefore(params);
        startDocument(a.runbefore, params);
    }
    if (OnCustomProcess) {
        const auto c = cf->custom();
        CustomProcess(c.processmsg, c.processparam);
    }
    if (!a.showURL.isEmpty()) {
        DoStatus(942, QString(), 3, 0);
        // Proxy credentials stay out of the address: a browser's command line is readable by
        // every local user.
        startDocument(a.showURL, QString());
    }
    if (!a.query.isEmpty()) {
        DoStatus(936, QString(), 3, 0);
        if (!DialogService::instance().askYesNo(a.query)) {
            FAppClose = false;
            result = -1;
        }
    }
    if (Cancelled)
        result = -1;
    return result;
}

int TLiveUpdate::UpdateActions()
{
    if (Cancelled)
        return -1;
    if (PostUpdateInfo.Enabled) {
        if (!OnBeforePost || OnBeforePost()) {
            DoPostUpdateInfo();
            if (OnProcessPostResult && !OnProcessPostResult(PostUpdateInfo.PostResult))
                return -1;
        }
    }
    if (FSaveUpdate)
        UpdateDatePut(NewVersionDate);
    if (const auto cf = controlFile()) {
        const auto a = cf->action();
        if (!a.updateURL.isEmpty()) {
            DoStatus(941, QString(), 3, 0);
            URLPut(a.updateURL);
        }
        if (!a.runafter.isEmpty()) {
            QString params = a.runafterparam;
            DoSetAppParamsAfter(params);
            startDocument(a.runafter, params);
        }
    }
    DoStatus(948, QString(), 3, 0);
    return 0;
}

QStringList TLiveUpdate::AllowedFolders()
{
    return ControlFileRules::allowedRoots(WinTempDir());
}

bool TLiveUpdate::targetAllowed(const QString& targetDir)
{
    if (!ControlFileRules::isAllowedTarget(targetDir, AllowedFolders())) {
        reportSystemError(1, QStringLiteral("Target folder outside the program's folders refused : ") + targetDir);
        return false;
    }
    return true;
}

void TLiveUpdate::Terminate()
{
    m_terminate = true;
    Cancelled = true;
    // A run in progress stops at its next block and cleans up at its end; the event loop ends
    // once the run has returned to it.
    if (!InProgress)
        cleanUpFailedRun();
    if (QCoreApplication* app = QCoreApplication::instance())
        app->quit();
}

void TLiveUpdate::cleanUpFailedRun()
{
    // What a failed run made goes again: the folders it created for targets (when still empty)
    // and its private temp folder with everything in it. Components handed to a started helper
    // stay, the helper needs them.
    SafePaths::removeEmptyFolders(m_createdFolders);
    m_createdFolders.clear();
    if (!m_privateTemp.isEmpty() && !m_helperStarted) {
        if (!ControlFileName.isEmpty())
            QFile::remove(ControlFileName);
        QDir(m_privateTemp).removeRecursively();
        m_privateTemp.clear();
    }
    if (m_terminate)
        if (QCoreApplication* app = QCoreApplication::instance())
            app->quit();
}

bool TLiveUpdate::ExtractUpdater()
{
    const QString temp = WinTempDir();
    QFile resource(QStringLiteral(":/UPD"));
    if (temp.isEmpty() || !resource.open(QIODevice::ReadOnly))
        return false;
    const QString packed = temp + QLatin1String(RestartHelper::ProgramName) + '_';
    {
        QFile out(packed);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(resource.readAll()) < 0 || !out.flush())
            return false;
    }
    const QString expanded = LZExpandFile(packed);
    QFile::remove(packed);
    return expanded == temp + QLatin1String(RestartHelper::ProgramName) && QFileInfo(expanded).isExecutable();
}

QStringList TLiveUpdate::RestartArguments()
{
    QString app = QStringLiteral("null");
    if (AutoRestart) {
        app = localPath(FAppName);
        if (!QDir::isAbsolutePath(app))
            app = withSlash(QDir::currentPath()) + app;
        app = QDir::cleanPath(app);
    }
    const QString temp = UseWinTempDir ? WinTempDir() : TempDirectory;
    QStringList args{QString::number(QCoreApplication::applicationPid()), Logging ? QStringLiteral("L") : QStringLiteral("X"),
                     app, FAppParam.isEmpty() ? QStringLiteral(" ") : FAppParam, temp};
    args += FAppComps.split(' ', Qt::SkipEmptyParts);
    return args;
}

void TLiveUpdate::DoRestart()
{
    DoStatus(959, QDir::currentPath(), 0, 0);
    bool cancel = false;
    DoProgressCancel(cancel);
    if (cancel)
        return;
    bool allow = true;
    if (OnAppRestart)
        OnAppRestart(allow);
    else if (!AppSilentRestart)
        allow = DialogService::instance().askYesNo(StatusMessageText(911));
    if (!allow)
        return;
    if (!ExtractUpdater()) {
        showErrorText(QStringLiteral("The restart helper could not be written; the update is not installed."));
        return;
    }
    // The INI lies beside the components in the run's folder, which only this user can write,
    // so no one else can name the file the helper appends its log to.
    const QStringList args = RestartArguments();
    const QString iniPath = withSlash(localPath(args.value(4))) + QLatin1String(RestartHelper::IniName);
    IniFile ini;
    ini.setValue(QStringLiteral("CONFIG"), QStringLiteral("LOGFILENAME"), LogFileName);
    ini.save(iniPath);

    DoStatus(958, asCommandLine(args), 0, 0);
    QString error;
    const QString helper = WinTempDir() + QLatin1String(RestartHelper::ProgramName);
    if (Process::spawn(helper, args, QString(), &error) <= 0) {
        QFile::remove(iniPath);
        showErrorText(QStringLiteral("The restart helper could not be started: ") + error);
        return;
    }
    m_helperStarted = true;
    if (OnAppDoClose)
        OnAppDoClose();
    else if (QCoreApplication* app = QCoreApplication::instance())
        app->quit();
}
