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

namespace CurlLibrary {
// The file loaded in place of libcurl.so.4; takes effect only before the first call into libcurl.
void setFileNameForTesting(const QString& fileName);
}
