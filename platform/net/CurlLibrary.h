#pragma once
// libcurl is loaded when the program first calls into it, not when the program starts: the
// library and the some thirty it brings (TLS, Kerberos, LDAP, SSH, IDN...) would otherwise be
// mapped and bound before the first window, though only a transfer needs them.
//
// CurlLibrary.cpp defines the libcurl functions that the program calls, with libcurl's own
// names and types; each forwards to the real function, resolved from libcurl.so.4 on the first
// call of any of them (thread-safe). The code that makes transfers includes <curl/curl.h> and
// calls libcurl as usual. When the library cannot be loaded, every call fails as libcurl fails
// a call it cannot make (a null handle, CURLE_FAILED_INIT), and the reason is logged once.
// A libcurl function not yet defined there shows as an undefined reference when linking.

#include <QString>
#include <functional>

namespace CurlLibrary {
// Why libcurl could not be loaded, in German as the user reads it; empty while it loaded or was
// not needed yet. A failure lasts for the rest of the process.
QString loadFailure();
// Called once, on the thread that tried, when loading fails; at once (on the calling thread) when
// it has failed already. The window shows it: without libcurl nothing is synchronised.
void setFailureHandler(std::function<void(const QString& reason)> handler);
// As a failed load would: sets the failure and calls the handler (a test cannot unload libcurl);
// an empty detail clears it again.
void failForTesting(const QString& detail);
// The file loaded in place of libcurl.so.4; takes effect only before the first call into libcurl.
void setFileNameForTesting(const QString& fileName);
}
