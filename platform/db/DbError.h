#pragma once
// The one error type of the local-database layer: SQLite's result code and its message.

#include <QString>
#include <stdexcept>

class DbError : public std::runtime_error {
public:
    DbError(int code, const QString& message);

    int code() const { return m_code; }              // extended result code (SQLITE_...)
    int primaryCode() const { return m_code & 0xff; } // SQLITE_BUSY, SQLITE_NOTADB, ...
    QString message() const { return m_message; }

private:
    int m_code;
    QString m_message;
};
