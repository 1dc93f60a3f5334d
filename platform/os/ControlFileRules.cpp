/*
 * Decides whether an update control file is accepted. readControlFile turns the file's bytes into
 * an IniFile. prefixFolder, allowedRoots and targetDir supply the folders that a section's paths
 * resolve to and must stay inside. brokenRule checks the numbered file sections first and the
 * offered version after them. isAcceptedControlFile runs brokenRule only after the signature over
 * the raw bytes has verified, and its three-argument overload builds its own resolver and roots.
 */
#include "platform/os/ControlFileRules.h"

#include "platform/os/ExeVersion.h"
#include "platform/os/FolderPrefixes.h"
#include "platform/os/Folders.h"
#include "platform/os/SafePaths.h"
#include "platform/os/UpdateSignature.h"
#include "platform/os/UserFolders.h"
#include "platform/os/WindowsPaths.h"

#include <QFile>
#include <QStringConverter>

namespace ControlFileRules {

std::optional<IniFile> readControlFile(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = f.readAll();
    QString text;
    if (auto enc = QStringConverter::encodingForData(data)) {
        QStringDecoder dec(*enc);
        text = dec(data);
    } else {
        // With no mark found, the whole buffer is tried as UTF-8. Any invalid sequence, for
        // example a single 0xE4 byte, sets hasError, and the file is then read as Latin-1, which
        // accepts every byte.
        QStringDecoder dec(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = dec(data);
        if (dec.hasError())
            text = QString::fromLatin1(data);
    }
    return IniFile::fromText(text);
}

std::optional<QString> prefixFolder(const QString& name, const std::function<QString()>& runFolder)
{
    // Names are compared exactly, so only upper-case names match. {TMP} without a runFolder
    // callback yields an empty string and so nullopt.
    std::optional<QString> folder;
    if (name == QLatin1String("APP"))
        folder = Folders::programFolder();
    else if (name == QLatin1String("TMP"))
        folder = runFolder ? runFolder() : QString();
    else if (name == QLatin1String("DOC"))
        folder = UserFolders::documents();
    else if (name == QLatin1String("PF"))
        folder = qEnvironmentVariable("ProgramFiles");
    else if (name == QLatin1String("LAD"))
        folder = UserFolders::localAppData();
    else if (name == QLatin1String("APPDATA"))
        folder = UserFolders::commonAppData();
    // {WIN} and {SYS} have no counterpart here and resolve like an unknown name: "." .
    if (folder && folder->isEmpty())
        folder.reset();
    return folder;
}

QStringList allowedRoots(const QString& runFolder)
{
    // The first three roots are added even when empty; the three after them are added only when
    // non-empty.
    QStringList roots{Folders::programFolder(), runFolder, UserFolders::documents()};
    for (const QString& f : {qEnvironmentVariable("ProgramFiles"), UserFolders::localAppData(), UserFolders::commonAppData()})
        if (!f.isEmpty())
            roots << f;
    return roots;
}

QString targetDir(const IniFile& control, const QString& section, const PathResolver& resolve)
{
    QString dir = control.readString(section, QStringLiteral("targetdir"));
    if (dir.isEmpty())
        return dir;
    if (resolve)
        dir = resolve(dir);
    // For example, "{APP}\plugins" is resolved and gets a trailing '\', while a value already
    // ending in '/' is left as it is.
    if (!dir.endsWith('\\') && !dir.endsWith('/'))
        dir += '\\';
    return dir;
}

bool isAllowedTarget(const QString& targetDir, const QStringList& roots)
{
    // Both tests use the localPath form of the folder, and a ".." rejects it even when the path
    // would end inside a root.
    const QString dir = localPath(targetDir);
    return !SafePaths::hasParentReference(dir) && SafePaths::liesInside(dir, roots);
}

std::optional<OlderRelease> offersOlderRelease(const IniFile& control, const PathResolver& resolve)
{
    const auto path = [&](const QString& section, const QString& key) {
        const QString v = control.readString(section, key);
        return resolve && !v.isEmpty() ? resolve(v) : v;
    };
    QString offered = control.readString(QStringLiteral("update"), QStringLiteral("newversion"));
    if (offered.isEmpty())
        offered = control.readString(QStringLiteral("file1"), QStringLiteral("newversion"));
    if (offered.isEmpty())
        return std::nullopt;
    QString installedFile = path(QStringLiteral("update"), QStringLiteral("localversion"));
    if (installedFile.isEmpty())
        installedFile = path(QStringLiteral("application"), QStringLiteral("appname"));
    if (installedFile.isEmpty())
        return std::nullopt;
    // If the installed file cannot be found or has no version record, the version is invalid and
    // this rule does not fire.
    const auto v = ExeVersion::readFixedVersion(findIgnoringCase(localPath(installedFile)));
    const TFileVersion installed{v.high, v.low};
    const TFileVersion fresh = ParseVersionText(offered);
    if (!installed.isValid() || !fresh.isValid() || !VersionIsNewer(installed, fresh))
        return std::nullopt;
    return OlderRelease{fresh, installed};
}

std::optional<QString> brokenRule(const IniFile& control, const PathResolver& resolve, const QStringList& roots)
{
    // Sections file1 to fileN are checked in order: for each, the size-and-hash rule comes before
    // the target folder rule. The version rule runs only after every section has passed, so the
    // first broken rule is the one reported.
    const int count = UpdateSignature::fileSectionCount(control);
    for (int i = 1; i <= count; ++i) {
        const QString section = QStringLiteral("file%1").arg(i);
        if (!UpdateSignature::expectedContent(control, section).isComplete())
            return QStringLiteral("section %1 names no size and hash of its file").arg(section);
        const QString target = targetDir(control, section, resolve);
        if (!target.isEmpty() && !isAllowedTarget(target, roots))
            return QStringLiteral("the target folder of section %1 lies outside the program's folders: %2").arg(section, target);
    }
    if (const auto older = offersOlderRelease(control, resolve))
        return QStringLiteral("it offers %1 below the installed %2").arg(VersionToText(older->offered), VersionToText(older->installed));
    return std::nullopt;
}

bool isAcceptedControlFile(const QByteArray& data, const QByteArray& signature, const IniFile& control,
                           const PathResolver& resolve, const QStringList& roots)
{
    UpdateSignature::Check check;
    // The signature covers exactly the bytes in `data`, not the parsed IniFile. The caller gets
    // only true or false, not which check failed.
    check.update(data.constData(), data.size());
    if (!check.verify(signature, UpdateSignature::installedPublicKey()))
        return false;
    return !brokenRule(control, resolve, roots);
}

bool isAcceptedControlFile(const QByteArray& data, const QByteArray& signature, const IniFile& control)
{
    // The folder the updater makes for its run does not exist yet; its name stands in for it.
    const QString runFolder = UserFolders::systemTemp() + '/' + QLatin1String(RunFolderPrefix) + QStringLiteral("XXXXXX");
    const PathResolver resolve = [&](const QString& text) {
        // Every prefix in the text goes through prefixFolder, with {TMP} answered by the run
        // folder name built above.
        return ResolveFolderPrefixes(text, [&](const QString& name) { return prefixFolder(name, [&] { return runFolder; }); });
    };
    return isAcceptedControlFile(data, signature, control, resolve, allowedRoots(runFolder));
}

}
