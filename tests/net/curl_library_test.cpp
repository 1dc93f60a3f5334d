// libcurl is loaded with the first transfer; where it cannot be, every transfer fails with its
// reason and nothing else breaks.

#include "platform/net/CurlLibrary.h"
#include "platform/net/HttpClient.h"
#include "platform/net/Transfer.h"

#include <QStringList>
#include <dlfcn.h>
#include <gtest/gtest.h>

TEST(CurlLibrary, WithoutTheLibraryEveryTransferFailsWithItsReason)
{
    // The library is loaded once per process: the test means something only as the first use.
    if (dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD))
        GTEST_SKIP() << "libcurl was loaded by an earlier test of this process";
    CurlLibrary::setFileNameForTesting("libcurl-nicht-installiert.so.4");
    const QString fehlt = "libcurl konnte nicht geladen werden, es ist keine Übertragung möglich";
    QStringList gemeldet;
    CurlLibrary::setFailureHandler([&](const QString& reason) { gemeldet << reason; });
    EXPECT_TRUE(CurlLibrary::loadFailure().isEmpty()) << "nothing was tried yet";

    HttpClient client;
    const HttpResponse http = client.get("https://127.0.0.1:1/");
    EXPECT_FALSE(http.ok());
    EXPECT_EQ(http.error, fehlt + " (libcurl could not be initialised)");
    // Said once, in German, to whoever shows it; kept for whoever asks later.
    EXPECT_EQ(gemeldet, QStringList{fehlt});
    EXPECT_EQ(CurlLibrary::loadFailure(), fehlt);

    Transfer::Session session{Transfer::Options()};
    const Transfer::Result file = session.get("https://127.0.0.1:1/datei", [](const Transfer::Response&) { return true; },
                                              [](const char*, qsizetype) { return true; });
    EXPECT_FALSE(file.ok);
    EXPECT_EQ(file.error, "libcurl could not be initialised");
    EXPECT_EQ(file.reason, fehlt);
    EXPECT_EQ(gemeldet.size(), 1);
    // A handler set afterwards learns it at once.
    QStringList spaeter;
    CurlLibrary::setFailureHandler([&](const QString& reason) { spaeter << reason; });
    EXPECT_EQ(spaeter, QStringList{fehlt});
    CurlLibrary::setFailureHandler(nullptr);
    EXPECT_FALSE(dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD));
}
