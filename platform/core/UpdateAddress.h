#pragma once
// Where the update control file is published, read the same way by the client's check and by
// the updater, so both reach the same file: [Update] ControlFileUrl when the installation names
// the whole address, else HTTPS to [Update] Host (host or host:port) at the fixed path.

#include <QString>

namespace UpdateAddress {

inline constexpr const char* ControlFilePath = "/update/MoravelWindowsClient/MoravelWinClientUpdate.INF";

// The control file's address from the installation settings; empty when neither key is set.
QString controlFileUrl();

}
