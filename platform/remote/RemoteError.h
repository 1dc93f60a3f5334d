#pragma once
// The one error type of the remote-database client. The message is the server's own message when
// the server answered with an error, else a description of what went wrong on the way.

#include <QString>
#include <stdexcept>

class RemoteError : public std::runtime_error {
public:
    enum class Kind {
        Connection,     // server not reachable or no answer in time
        Tls,            // the server's certificate does not verify
        Authentication, // the service user or password was refused
        Server,         // the server refused or failed the statement
        Protocol,       // the answer is not our protocol
        Usage           // the caller asked for something the dataset cannot do (no row, unknown field)
    };

    RemoteError(Kind kind, const QString& message, long httpStatus = 0)
        : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message), m_status(httpStatus)
    {
    }

    Kind kind() const { return m_kind; }
    QString message() const { return m_message; }
    long httpStatus() const { return m_status; }

private:
    Kind m_kind;
    QString m_message;
    long m_status;
};
