#pragma once
// The folders the client works in: its own program folder and the user's data folders.

#include <QString>

namespace Folders {
// The folder of the running program file.
QString programFolder();
// Tests point the program folder elsewhere; an empty path restores the real one.
void setProgramFolderForTesting(const QString& path);
// The folder named by APPDATA; empty when the variable is unset or empty.
QString appDataFolder();
// The user's data folder: XDG_DATA_HOME, else ~/.local/share.
QString userDataFolder();
// The base of the client's own data (the local database, the update check's copy): APPDATA
// when set, else the user's data folder.
QString dataFolder();
// Creates one folder level with mode 0700 when it is missing; true when it exists afterwards.
bool ensurePrivateFolder(const QString& path);
}
