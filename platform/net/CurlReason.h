#pragma once
// What a user reads when a libcurl transfer failed: one German sentence for each kind of failure.
// libcurl's own text is English and names details a user cannot act on; it goes to the log only,
// after the sentence (FailureText::forLog).

#include <QString>

namespace CurlReason {
// The German sentence for a libcurl result code (CURLcode), without a full stop.
QString sentence(int curlCode);
// The TLS handshake failed or the server's certificate was refused.
bool isTlsFailure(int curlCode);
}
