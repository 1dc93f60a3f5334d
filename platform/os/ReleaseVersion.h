#pragma once
// The release version of this build, set once as the CMake project version (e.g. 1.52.0). Every
// part that names the release reads it from here: the programs' version records (as the file
// version 1.52.0.0), the window's version label, the update check and the publisher's tool.

#include <QString>

namespace ReleaseVersion {

// The project version as the build was configured, e.g. "1.52.0".
QString buildVersion();
// The file version the build writes into the version records, e.g. "1.52.0.0".
QString buildFileVersion();
// The file version of the running program: its own version record when the file carries one
// (a published build), else the build's file version.
QString runningFileVersion();
// A file version as the window shows it: "1.52.0.0" -> "1.52.0", "1.52.0.3" stays as it is.
QString displayText(const QString& fileVersion);

}
