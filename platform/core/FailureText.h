#pragma once
// The two texts of a failure: the German sentence a user reads, and the log's line, which adds the
// library's own text (English, with the details a developer needs) after it. Each library has its
// one mapping to the sentences: SQLite's codes (platform/db DbError), libcurl's (platform/net
// CurlReason) and Qt's file errors (here).

#include <QFileDevice>
#include <QString>
#include <exception>

// An error that carries its own line for the log: the German reason, then the library's text
// (what() is the reason alone, since handlers show what() to the user).
class LoggableError {
public:
    virtual ~LoggableError() = default;
    virtual QString logText() const = 0;
};

namespace FailureText {
// The log's line of a caught error: a LoggableError's own, else what() as it is.
QString forLog(const std::exception& e);
// Inside a catch block: writes "`was`: " and the reason of the exception being handled to the log.
// For a failure that is not said to the user at that place (the caller goes on with a default),
// so that it is at least written down.
void logCaught(const QString& was);
// `sentence`, then the library's text in parentheses when there is one and it says more.
QString forLog(const QString& sentence, const QString& libraryText);
// The German sentence for a Qt file error, without a full stop; empty for NoError.
QString fileError(QFileDevice::FileError error);
// The sentence for what `file` met last, and its log line with Qt's text.
QString fileError(const QFileDevice& file);
QString fileErrorForLog(const QFileDevice& file);
}
