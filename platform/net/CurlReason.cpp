/*
 * Turns libcurl result codes into the German sentences a user reads. isTlsFailure groups the
 * handshake and certificate codes, and sentence tests that group first, so each of those codes
 * gets the one certificate sentence. The remaining codes are mapped one by one, and any code not
 * listed falls back to a general failure sentence. The sentences come without a full stop, so
 * callers can add their own text after them.
 */
#include "CurlReason.h"

#include "CurlLibrary.h"

#include <curl/curl.h>

bool CurlReason::isTlsFailure(int curlCode)
{
    // Every code not in this list returns false, including TLS-related codes such as
    // CURLE_USE_SSL_FAILED, which sentence gives its own wording.
    switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return true;
    default:
        return false;
    }
}

QString CurlReason::sentence(int curlCode)
{
    // This test runs before the switch, so a TLS code never reaches the cases below.
    if (isTlsFailure(curlCode))
        return QStringLiteral("Das Zertifikat des Servers ist nicht vertrauenswürdig");
    switch (static_cast<CURLcode>(curlCode)) {
    case CURLE_OK:
        // Success has no reason, and callers can test the result with isEmpty.
        return QString();
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("Der Servername wurde nicht gefunden");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Die Verbindung wurde vom Server abgelehnt");
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("Der Server hat nicht rechtzeitig geantwortet");
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("Der Server bietet keine verschlüsselte Verbindung an");
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("Der Server hat die Anmeldung abgelehnt");
    case CURLE_REMOTE_ACCESS_DENIED:
        return QStringLiteral("Der Server hat den Zugriff auf den Ordner verweigert");
    case CURLE_UPLOAD_FAILED:
        return QStringLiteral("Der Server hat die Datei nicht angenommen");
    case CURLE_REMOTE_DISK_FULL:
        return QStringLiteral("Der Speicher des Servers ist voll");
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return QStringLiteral("Die Datei wurde auf dem Server nicht gefunden");
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("Die Verbindung zum Server wurde unterbrochen");
    case CURLE_WEIRD_SERVER_REPLY:
        return QStringLiteral("Der Server hat nicht wie erwartet geantwortet");
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("Die Übertragung wurde abgebrochen");
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("Die Adresse des Servers ist ungültig oder nicht eingerichtet");
    case CURLE_FAILED_INIT:
        // When CurlLibrary::loadFailure returns text, that text is shown in place of the generic
        // set-up sentence; an empty result falls through to it.
        if (const QString fehlt = CurlLibrary::loadFailure(); !fehlt.isEmpty())
            return fehlt;
        return QStringLiteral("Die Übertragung konnte nicht vorbereitet werden");
    case CURLE_OUT_OF_MEMORY:
        return QStringLiteral("Die Übertragung konnte nicht vorbereitet werden");
    case CURLE_READ_ERROR:
        return QStringLiteral("Die Datei konnte nicht gelesen werden");
    // Every code not listed, for example CURLE_WRITE_ERROR, gets this sentence.
    default:
        return QStringLiteral("Die Übertragung ist fehlgeschlagen");
    }
}
