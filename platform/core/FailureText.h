#pragma once
// The two texts of a failure: the German sentence a user reads, and the log's line, which adds the
// library's own text (English, with the details a developer needs) after it. Each library has its
// one mapping to the sentences: SQLite's codes (platform/db DbError), libcurl's (platform/net
// CurlReason) and Qt's file errors (here).

#include <QFileDevice>
#include <QString>

namespace FailureText {
// `sentence`, then the library's text in parentheses when there is one and it says more.
QString forLog(const QString& sentence, const QString& libraryText);
// The German sentence for a Qt file error, without a full stop; empty for NoError.
QString fileError(QFileDevice::FileError error);
// The sentence for what `file` met last, and its log line with Qt's text.
QString fileError(const QFileDevice& file);
QString fileErrorForLog(const QFileDevice& file);
}
