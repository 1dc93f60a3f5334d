#include "RestartHelper.h"

#include "FileHelpers.h"
#include "platform/os/FolderPrefixes.h"
#include "platform/os/SafePaths.h"
#include "UpdateLog.h"
#include "cabfdi.h"

#include "platform/core/DateTime.h"
#include "platform/core/Formats.h"
#include "platform/core/IniFile.h"
#include "platform/os/Process.h"
#include "platform/os/UpdateSignature.h"
#include "platform/os/UserFolders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace RestartHelper {

namespace {

constexpr int SettleMs = 500;
constexpr int DefaultWaitMs = 60000;
constexpr int MaxListDepth = 8; // a list file that names itself must not recurse forever
constexpr qsizetype MaxListValue = 128;


QString stamp(const char* format)
{
    return Formats::formatDateTime(QString::fromLatin1(format), TDateTime::fromQDateTime(QDateTime::currentDateTime()));
}

bool endsWithNoCase(const QString& text, const QString& end) { return text.endsWith(end, Qt::CaseInsensitive); }

bool isExecutable(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0111);
}

// The list file's target with its prefixes resolved; names the helper does not know stay as written.
QString resolveTarget(const QString& text, const Folders& folders)
{
    const QString resolved = ResolveFolderPrefixes(text, [&](const QString& name) -> std::optional<QString> {
        if (name == QLatin1String("APP"))
            return folders.application;
        if (name == QLatin1String("TMP"))
            return folders.temp;
        if (name == QLatin1String("PF"))
            return folders.programFiles;
        if (name == QLatin1String("WIN") || name == QLatin1String("SYS"))
            return QString(); // no counterpart here: resolves like the control file's reader does
        return std::nullopt;
    }, UnknownPrefix::Keep);
    return withSlash(localPath(resolved));
}

// The number of the last "FILE<n>" entry that a list file holds (at most MaxListEntries).
long long heldEntries(const IniFile& list)
{
    long long last = 0;
    for (const QString& key : list.keys(QStringLiteral("FILES"))) {
        if (!key.startsWith(QLatin1String("FILE"), Qt::CaseInsensitive))
            continue;
        bool ok = false;
        const long long n = key.mid(4).toLongLong(&ok);
        if (ok && n > last && n <= UpdateSignature::MaxListEntries && key.mid(4) == QString::number(n))
            last = n;
    }
    return last;
}

// How long the helper waits for the updater to end: MORAVEL_HELPER_WAIT_MS when set (tests
// use a short bound), else one minute.
int waitLimitMs()
{
    bool ok = false;
    const int fromEnv = qEnvironmentVariableIntValue("MORAVEL_HELPER_WAIT_MS", &ok);
    return ok && fromEnv >= 0 ? fromEnv : DefaultWaitMs;
}

void complain(const QString& text) { std::fprintf(stderr, "lusetup: %s\n", text.toLocal8Bit().constData()); }

}

void Log::line(const QString& text) const
{
    if (m_logging)
        alwaysLine(text);
}

void Log::alwaysLine(const QString& text) const
{
    if (m_file.isEmpty() || !ForceFolders(QFileInfo(m_file).absolutePath()))
        return;
    UpdateLog::appendLine(m_file, stamp("dd/mm/yyyy hh:nn:ss") + QStringLiteral(" : [000] ") + text);
}

QStringList Folders::allowedRoots() const
{
    QStringList roots{application, temp};
    if (!programFiles.isEmpty())
        roots << programFiles;
    return roots;
}

bool ProcessComponent(const QString& name, const QString& source, const QString& target, const Folders& folders,
                      const Log& log, int depth)
{
    // A name with a folder part would read or write beside the folders given.
    if (!SafePaths::isPlainName(name)) {
        log.line(QStringLiteral("Upd refused component name : ") + name);
        return false;
    }
    if (!SafePaths::liesInside(target, folders.allowedRoots())) {
        log.line(QStringLiteral("Upd refused target folder : ") + target);
        return false;
    }

    const qsizetype newAt = name.indexOf(QLatin1String("_NEW"), 0, Qt::CaseInsensitive);
    if (newAt >= 0 && newAt == name.size() - 4) {
        const QString base = name.left(newAt);
        const QString from = findIgnoringCase(source + base + QStringLiteral("_NEW"));
        if (!QFileInfo(from).isFile())
            return false; // a component not downloaded is skipped without a word
        const QString to = findIgnoringCase(target + base);
        log.line(QStringLiteral("Upd copying file : ") + source + base + QStringLiteral("_NEW to ") + target + base);
        QStringList made;
        QString error;
        if (ForceFolders(target, &made) && copyFileAtomically(from, to, &error, false))
            return true;
        SafePaths::removeEmptyFolders(made);
        log.line(QStringLiteral("Upd copy error ") + source + base + QStringLiteral("_NEW to ") + target + base);
        return false;
    }

    const QString file = findIgnoringCase(source + name);
    if (endsWithNoCase(name, QStringLiteral(".INF"))) {
        log.line(QStringLiteral("Upd inf file: ") + source + name);
        if (depth >= MaxListDepth)
            return false;
        const auto ini = IniFile::load(file);
        if (!ini)
            return false;
        bool all = true;
        const long long count = ini->readInt(QStringLiteral("FILES"), QStringLiteral("COUNT"), 0);
        // The count is only what the list says: the entries end with the last one it holds (and
        // at the most a control file may name), so a count far beyond them cannot keep the
        // helper, and the user without a client, busy for hours.
        const long long held = std::min<long long>(count, heldEntries(*ini));
        if (count > held) {
            log.alwaysLine(QStringLiteral("Upd inf refused entries %1 to %2 of %3: the list holds no more").arg(held + 1).arg(count).arg(source + name));
            all = false;
        }
        for (long long i = 1; i <= held; ++i) {
            const QString entry = ini->readString(QStringLiteral("FILES"), QStringLiteral("FILE%1").arg(i)).left(MaxListValue);
            const QString targetText = ini->readString(QStringLiteral("FILES"), QStringLiteral("TARGET%1").arg(i)).left(MaxListValue);
            log.line(QStringLiteral("upd inf %1 : %2 %3").arg(i).arg(entry, targetText));
            if (SafePaths::hasParentReference(targetText)) {
                log.line(QStringLiteral("Upd refused target folder : ") + targetText);
                all = false;
                continue;
            }
            all = ProcessComponent(entry, source, resolveTarget(targetText, folders), folders, log, depth + 1) && all;
        }
        return all;
    }

    if (endsWithNoCase(name, QStringLiteral(".CAB"))) {
        log.line(QStringLiteral("Upd cab extract ") + name + ' ' + target);
        QStringList made;
        if (ForceFolders(target, &made) && ExtractCabinet(file, target) == 0) {
            removeFile(file);
            return true;
        }
        SafePaths::removeEmptyFolders(made);
        log.line(QStringLiteral("Upd cabextract failed"));
        return false;
    }

    if (endsWithNoCase(name, QStringLiteral(".PAT"))) {
        log.line(QStringLiteral("Upd patch files are not supported : ") + name);
        return false;
    }

    if (endsWithNoCase(name, QStringLiteral(".EXE")) || isExecutable(file)) {
        log.line(QStringLiteral("Upd execute ") + name + ' ' + target);
        if (!QFileInfo(file).isFile())
            return false;
        // The file came through the updater's signature check into its private folder.
        ::chmod(QFile::encodeName(file).constData(), 0700);
        const pid_t pid = Process::spawn(file, QStringList(), target);
        if (pid > 0)
            Process::waitForExit(pid, -1);
        QThread::msleep(SettleMs);
        QFile::remove(file);
        return pid > 0;
    }

    log.line(QStringLiteral("Upd lzexpand ") + name + ' ' + target);
    QStringList made;
    if (!QFileInfo(file).isFile() || !ForceFolders(target, &made))
        return false;
    const QString expanded = LZExpandFileTo(file, target);
    if (expanded.isEmpty()) {
        SafePaths::removeEmptyFolders(made);
        return false;
    }
    log.line(QStringLiteral("Upd lzexpand dest. filename ") + QFileInfo(expanded).fileName());
    return true;
}

int Run(const QStringList& args)
{
    bool isNumber = false;
    const qlonglong pid = args.value(0).toLongLong(&isNumber);
    if (!isNumber || pid <= 0) {
        complain(QStringLiteral("the first argument must be the updater's process id"));
        return 2;
    }

    // The updater ends right after starting us; a process that does not end (a wrong id) must not
    // keep the helper, and the user without a client, waiting for ever.
    const QString started = stamp("dd/mm/yyyy hh:nn:ss:zzz");
    const int waitLimit = waitLimitMs();
    const bool updaterEnded = Process::waitForExit(pid_t(pid), waitLimit);
    const QString ended = stamp("dd/mm/yyyy hh:nn:ss:zzz");

    // The updater leaves LUPDATE.INI in the run's private folder beside the components; an INI
    // anywhere else, or one this user does not own, is not ours to read.
    const QString componentFolder = args.value(4);
    QString logName;
    if (!componentFolder.isEmpty())
        logName = UpdateLog::takeLogNameFromIni(withSlash(localPath(componentFolder)) + QLatin1String(IniName)).value_or(QString());
    if (logName.isEmpty())
        logName = QStringLiteral("LUPDATE.LOG");
    logName = localPath(logName);
    if (!(logName.contains('/') || logName.contains(':')))
        logName = UpdateLog::defaultFolder() + '/' + logName;

    QThread::msleep(SettleMs);

    const Log log(logName, args.value(1) == QLatin1String("L"));
    const QString current = QDir::currentPath();
    log.line(QStringLiteral("UPD v2.0.4.0 started"));
    log.line(QStringLiteral("UPD current directory: ") + current);
    log.line(QStringLiteral("UPD waited from ") + started + QStringLiteral(" to ") + ended + QStringLiteral(" for application close"));
    if (!updaterEnded)
        log.alwaysLine(QStringLiteral("UPD stopped waiting for process %1 after %2 ms, going on").arg(pid).arg(waitLimit));

    Folders folders;
    folders.application = current;
    folders.temp = UserFolders::systemTemp();
    folders.programFiles = qEnvironmentVariable("ProgramFiles");

    const QString source = withSlash(localPath(args.value(4)));
    if (args.size() > 5 && (args.value(4).isEmpty() || !QFileInfo(source).isDir())) {
        log.alwaysLine(QStringLiteral("UPD component folder not found : ") + args.value(4));
        complain(QStringLiteral("the component folder does not exist: ") + args.value(4));
    } else {
        for (qsizetype i = 5; i < args.size(); ++i)
            ProcessComponent(args[i], source, withSlash(current), folders, log);
    }

    // One flush for all components, before the application starts from them.
    flushFileSystem(current);

    // The updater's private folder for this run (see UserFolders::createPrivateTemp) is of no use
    // once the components are in: no later run looks into it.
    const QFileInfo sourceInfo(QDir::cleanPath(source));
    if (sourceInfo.fileName().startsWith(QLatin1String(PrivateFolderPrefix))
        && QDir::cleanPath(sourceInfo.absolutePath()) == QDir::cleanPath(folders.temp) && sourceInfo.isDir()
        && !sourceInfo.isSymLink() && sourceInfo.ownerId() == ::getuid())
        QDir(sourceInfo.absoluteFilePath()).removeRecursively();

    const QString application = args.value(2);
    if (application == QLatin1String("null"))
        return 0;
    const QString parameters = args.value(3);
    log.line(QStringLiteral("UPD restart ") + application + ' ' + parameters);
    QString error;
    const QStringList argv = parameters == QLatin1String(" ") ? QStringList() : Process::splitArguments(parameters);
    if (Process::spawn(localPath(application), argv, current, &error) <= 0) {
        log.alwaysLine(QStringLiteral("UPD restart failed : ") + application + QStringLiteral(" : ") + error);
        complain(QStringLiteral("cannot start ") + application + QStringLiteral(": ") + error);
        return 1;
    }
    log.alwaysLine(QStringLiteral("UPD has EXE restarted"));
    return 0;
}

}
