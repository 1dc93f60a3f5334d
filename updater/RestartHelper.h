#pragma once
// The restart helper "lusetup": waits for the updater to end, installs the components the
// updater left in its temp folder into the application's folder and starts the application
// again. It has no window and shows nothing; what it did goes to the update log.

#include "platform/os/ControlFileRules.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace RestartHelper {

inline constexpr const char* ProgramName = "lusetup";
inline constexpr const char* IniName = "LUPDATE.INI";
// The name start of the updater's private temp folder of a run.
inline constexpr const char* PrivateFolderPrefix = ControlFileRules::RunFolderPrefix;

// The log of one helper run: with `logging` every line, without it only the closing line.
class Log {
public:
    Log(const QString& fileName, bool logging) : m_file(fileName), m_logging(logging) {}
    bool logging() const { return m_logging; }
    void line(const QString& text) const;       // only with logging
    void alwaysLine(const QString& text) const; // whether logging is on or not

private:
    QString m_file;
    bool m_logging;
};

// The folders a list file's targets may use and the folders they may lie in.
struct Folders {
    QString application; // the helper's current folder
    QString temp;        // the system's temp folder
    QString programFiles;
    QStringList allowedRoots() const;
};

// Installs one component (name, source folder, target folder, both with a trailing '/').
// Answers false when it could not be installed; the helper goes on with the next.
bool ProcessComponent(const QString& name, const QString& source, const QString& target, const Folders& folders,
                      const Log& log, int depth = 0);

// The whole course with the command line (without the program name); answers the exit code.
int Run(const QStringList& arguments);

}
