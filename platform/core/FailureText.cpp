/*
 * Builds the log texts of failures and the German sentences for Qt file errors. logCaught finds
 * the active exception's type by rethrowing it, forLog joins a German sentence with a library's
 * text, and fileErrorForLog combines both for a file.
 */
#include "FailureText.h"

#include <QDebug>

QString FailureText::forLog(const std::exception& e)
{
    // A LoggableError supplies its own line with the library details; any other exception gives
    // only what(), read as UTF-8.
    if (const auto* own = dynamic_cast<const LoggableError*>(&e))
        return own->logText();
    return QString::fromUtf8(e.what());
}

void FailureText::logCaught(const QString& was)
{
    QString grund;
    try {
        // Rethrowing the exception being handled lets the catch clauses sort it by type; called
        // outside a catch block there is none to rethrow and std::terminate is called.
        throw;
    } catch (const std::exception& e) {
        grund = forLog(e);
    } catch (...) {
        grund = QStringLiteral("unbekannter Fehler");
    }
    qWarning().noquote() << was + QStringLiteral(": ") + grund;
}

QString FailureText::forLog(const QString& sentence, const QString& libraryText)
{
    // Example: "Die Datei konnte nicht gelesen werden" with "Permission denied" gives the sentence
    // followed by " (Permission denied)"; an empty library text, or one equal to the sentence,
    // adds nothing.
    if (libraryText.isEmpty() || libraryText == sentence)
        return sentence;
    if (sentence.isEmpty())
        return libraryText;
    return sentence + QStringLiteral(" (") + libraryText + QLatin1Char(')');
}

QString FailureText::fileError(QFileDevice::FileError error)
{
    switch (error) {
    case QFileDevice::NoError:
        return QString();
    case QFileDevice::ReadError:
        return QStringLiteral("Die Datei konnte nicht gelesen werden");
    case QFileDevice::WriteError:
        return QStringLiteral("Die Datei konnte nicht geschrieben werden (ist der Speicher voll?)");
    case QFileDevice::FatalError:
        return QStringLiteral("Beim Zugriff auf die Datei ist ein schwerer Fehler aufgetreten");
    case QFileDevice::ResourceError:
        return QStringLiteral("Der Speicher ist voll oder das System hat keine Mittel mehr frei");
    case QFileDevice::OpenError:
        return QStringLiteral("Die Datei konnte nicht geöffnet werden (sie fehlt, oder es fehlt die Berechtigung)");
    case QFileDevice::AbortError:
        return QStringLiteral("Der Zugriff auf die Datei wurde abgebrochen");
    case QFileDevice::TimeOutError:
        return QStringLiteral("Der Zugriff auf die Datei hat zu lange gedauert");
    case QFileDevice::RemoveError:
        return QStringLiteral("Die Datei konnte nicht gelöscht werden");
    case QFileDevice::RenameError:
        return QStringLiteral("Die Datei konnte nicht umbenannt werden");
    case QFileDevice::PositionError:
        return QStringLiteral("In der Datei konnte nicht an die gewünschte Stelle gegangen werden");
    case QFileDevice::ResizeError:
        return QStringLiteral("Die Größe der Datei konnte nicht geändert werden");
    case QFileDevice::PermissionsError:
        return QStringLiteral("Die Berechtigungen der Datei konnten nicht geändert werden");
    case QFileDevice::CopyError:
        return QStringLiteral("Die Datei konnte nicht kopiert werden");
    // UnspecifiedError, and any value not listed, fall through to the general sentence below.
    case QFileDevice::UnspecifiedError:
        break;
    }
    return QStringLiteral("Der Zugriff auf die Datei ist fehlgeschlagen");
}

QString FailureText::fileError(const QFileDevice& file)
{
    return fileError(file.error());
}

QString FailureText::fileErrorForLog(const QFileDevice& file)
{
    return forLog(fileError(file.error()), file.errorString());
}
