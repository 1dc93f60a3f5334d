#pragma once
// Makes a small private CA and a server certificate signed by it (EC P-256, PEM), for the service's
// first start and for tests. The server certificate names 127.0.0.1, ::1 and localhost.

#include <string>

struct CertificateSet {
    std::string caCertPem;
    std::string caKeyPem;
    std::string serverCertPem;
    std::string serverKeyPem;
};

namespace Certificates {
// commonName is the CA's name; the server certificate is valid from an hour ago for `days` days.
// Throws std::runtime_error when OpenSSL fails.
CertificateSet makeCaAndServer(const std::string& commonName, int days = 30,
                               const std::string& extraSubjectAltNames = std::string());
// Writes the three files the service and a client need (key files get mode 0600).
// Throws std::runtime_error when a file cannot be written.
void writeFiles(const CertificateSet& set, const std::string& caCertPath, const std::string& serverCertPath,
                const std::string& serverKeyPath);
}
