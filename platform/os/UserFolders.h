#pragma once
// The user's folders, without a trailing separator.

#include <QString>

namespace UserFolders {

// The system's temp folder ($TMPDIR, else /tmp).
QString systemTemp();
// The user's documents folder; the system temp folder when the user has none that exists.
QString documents();
// The user's local application-data folder ($XDG_DATA_HOME, else ~/.local/share); empty when
// the home folder is unknown.
QString localAppData();
// The application-data folder shared by all users (the first of $XDG_DATA_DIRS, else /usr/local/share).
QString commonAppData();

// Creates a new folder only this user can enter (0700) below the system temp folder, named
// prefix + random characters; empty when that fails. Because /tmp is shared, everything
// written for a run belongs in such a folder, never directly in /tmp.
QString createPrivateTemp(const QString& prefix);

}
