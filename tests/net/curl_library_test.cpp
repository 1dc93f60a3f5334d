// libcurl is loaded with the first transfer; where it cannot be, every transfer fails with its
// reason and nothing else breaks.

#include "platform/net/CurlLibrary.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Transfer.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

TEST(CurlLibrary, WithoutTheLibraryEveryTransferFailsWithItsReason)
{
    // The library is loaded once per process: the test means something only as the first use.
    if (dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD))
        GTEST_SKIP() << "libcurl was loaded by an earlier test of this process";
    CurlLibrary::setFileNameForTesting("libcurl-nicht-installiert.so.4");

    HttpClient client;
    const HttpResponse http = client.get("https://127.0.0.1:1/");
    EXPECT_FALSE(http.ok());
    EXPECT_EQ(http.error, "libcurl could not be initialised");

    Transfer::Session session{Transfer::Options()};
    const Transfer::Result file = session.get("https://127.0.0.1:1/datei", [](const Transfer::Response&) { return true; },
                                              [](const char*, qsizetype) { return true; });
    EXPECT_FALSE(file.ok);
    EXPECT_EQ(file.error, "libcurl could not be initialised");
    EXPECT_FALSE(dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD));
}
