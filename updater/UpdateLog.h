#pragma once
// Where the updater and its restart helper keep the update log and hand over "LUPDATE.INI", and
// how they touch them. Neither ever lies in a folder that others can write: the INI goes into
// the run's private folder (0700) beside the components, and a log named without a folder goes
// into the user's documents folder, or the user's own data folder when there is none.

#include <QString>
#include <optional>

namespace UpdateLog {

// The folder of a log named without a folder: the documents folder when the user has one,
// else the user's data folder + "/Moravel" (made 0700 on demand), never the shared temp folder.
QString defaultFolder();

// Appends `line` and a line end to `path`, creating the file (0600) when missing. A symbolic
// link at `path` is not followed: the line is dropped. False when nothing was written.
bool appendLine(const QString& path, const QString& line);

// The "LOGFILENAME" of the INI at `iniPath`, only when that file is a plain file of this user
// (not a link, not someone else's); nullopt otherwise. The file is removed after reading.
std::optional<QString> takeLogNameFromIni(const QString& iniPath);

}
