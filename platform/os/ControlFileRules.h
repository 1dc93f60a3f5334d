#pragma once
// What the updater accepts in an update control file, in one place for the updater and for the
// client's own check: the client offers an update only from a control file that the updater
// will run, so both read it by these rules.

#include "platform/core/IniFile.h"
#include "platform/os/TFileVersion.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace ControlFileRules {

// A control file and its what's-new and licence texts are a few KB. A transfer of one of them
// that passes this size is stopped, so a host that streams without end cannot fill the disk or
// the memory.
inline constexpr qint64 MaxTextBytes = qint64(1) << 20;
// The updater's folder for one run lies below the system temp folder, named this + random.
inline constexpr const char* RunFolderPrefix = "moravel-update-";

// The control file's text as the updater reads it: UTF-8 unless a byte-order mark says
// otherwise, Latin-1 when the bytes are not UTF-8 (what files written on Windows mostly are).
std::optional<IniFile> readControlFile(const QString& fileName);

// A value of kind path with its folder prefixes resolved.
using PathResolver = std::function<QString(const QString&)>;

// The folder a prefix name (upper case) stands for when the run's temp folder is `runFolder`
// (asked only for {TMP}); nullopt for a name without a folder here ({WIN}, {SYS}, unknown names).
std::optional<QString> prefixFolder(const QString& upperName, const std::function<QString()>& runFolder);
// The folders an update may write into: the program folder and the folders the prefixes name.
QStringList allowedRoots(const QString& runFolder);

// The target folder of a file section as the control file names it, prefixes resolved and with
// a trailing '\'; empty when the section names none.
QString targetDir(const IniFile& control, const QString& section, const PathResolver& resolve);
// True when files may be placed in `targetDir` (either separator): it has no ".." and lies, as it
// really lies on disk, inside one of `roots`.
bool isAllowedTarget(const QString& targetDir, const QStringList& roots);

// The release a control file offers ("newversion" of section "update", else of "file1", which
// the client's check reads) and the version of the installed file ("localversion" of "update",
// else "appname" of "application"), when the offered one is below it; an older release, though
// validly signed, must not be served again as the newest.
struct OlderRelease {
    TFileVersion offered, installed;
};
std::optional<OlderRelease> offersOlderRelease(const IniFile& control, const PathResolver& resolve);

// The rules beyond the signature, for a control file whose signature was checked: every file
// section binds its download to a size and a hash and names an allowed target folder, and the
// release offered is not below the installed one. Answers the first rule broken, in the words of
// the updater's log; nullopt when the control file keeps them all. `resolve` and `roots` are the
// run's own.
std::optional<QString> brokenRule(const IniFile& control, const PathResolver& resolve, const QStringList& roots);

// The updater's whole rule set for the control file's bytes `data` (read as `control`): the
// signature signs exactly them under the installed key, and `brokenRule` finds nothing.
bool isAcceptedControlFile(const QByteArray& data, const QByteArray& signature, const IniFile& control,
                           const PathResolver& resolve, const QStringList& roots);
// The same before any run, as the client's check asks: {TMP} then stands for the run folder the
// updater would make.
bool isAcceptedControlFile(const QByteArray& data, const QByteArray& signature, const IniFile& control);

}
