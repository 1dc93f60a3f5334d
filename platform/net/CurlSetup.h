#pragma once
// What every libcurl transfer of the program shares: one global initialisation and the TLS rules
// (peer and host always verified; the CA file of the installation settings, else the system store).

#include <curl/curl.h>

namespace CurlSetup {
void globalInit(); // thread-safe, once per process
void applyTls(CURL* handle);
}
