#pragma once
// Paths as update control files, list files and archives write them: made on Windows, with '\'
// between folders and names spelt without regard to case.

#include <QString>

// A path from a control file or an archive as a local path: '\' becomes '/'.
QString localPath(const QString& path);

// The folder with one trailing '/'.
QString withSlash(const QString& folder);

// The existing file or folder whose path matches `path` without regard to case, component by
// component; `path` itself when nothing matches. Control files name files the way Windows
// spells them.
QString findIgnoringCase(const QString& path);
