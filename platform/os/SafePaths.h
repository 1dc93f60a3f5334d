#pragma once
// Checks on the paths an update names before anything is written there. A control file, a list
// file or a component name is signed data, but a slip in one must still not place files outside
// the program's own folders: targets are resolved as they really lie on disk (links followed)
// and must stay inside the allowed folders.

#include <QString>
#include <QStringList>

namespace SafePaths {

// True when a component of the path (with '\' read as '/') is "..".
bool hasParentReference(const QString& path);

// A bare file name: not empty, no folder part, not "." or "..".
bool isPlainName(const QString& name);

// The absolute folder as it really lies on disk: the existing part with its links resolved, the
// part still missing appended as written. Empty for a path with "..".
QString resolvedFolder(const QString& folder);

// True when `folder`, resolved, is one of `roots` (resolved) or lies below one of them.
bool liesInside(const QString& folder, const QStringList& roots);

// Removes the folders in `created` (as ForceFolders lists them, parents first) that are empty,
// deepest first; a folder that something was placed in stays.
void removeEmptyFolders(const QStringList& created);

}
