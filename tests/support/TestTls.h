#pragma once
// A test CA and a server certificate for 127.0.0.1, made once per test program in a private
// temporary folder, and the installation settings that make the client trust that CA.

#include <QString>

namespace TestTls {
struct Files {
    QString caFile;
    QString certFile;
    QString keyFile;
};
// Made on first use, kept for the life of the test program.
const Files& shared();
// A second CA that the client does not trust, with its own server certificate.
const Files& untrusted();
// Points [TLS] CAFile of the in-memory installation settings at the shared CA (keeps other keys).
void trustSharedCa();
}
