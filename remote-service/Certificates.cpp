/*
 * Builds a private CA and a server certificate with OpenSSL and writes them as PEM files.
 * makeCaAndServer makes two P-256 keys, a self-signed CA certificate, and a server certificate
 * that names the CA as issuer and is signed with the CA key. Every OpenSSL object sits in a
 * unique_ptr with a matching deleter, so the exception from fail() frees whatever was built so
 * far. writeFiles then stores the two certificates and the server key on disk.
 */
#include "Certificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace {

struct KeyFree { void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); } };
struct CertFree { void operator()(X509* x) const { X509_free(x); } };
struct BioFree { void operator()(BIO* b) const { BIO_free(b); } };
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Every OpenSSL failure in this file surfaces as a runtime_error whose text starts with
// "certificate: ".
[[noreturn]] void fail(const char* what)
{
    throw std::runtime_error(std::string("certificate: ") + what);
}

Key newKey()
{
    Key key(EVP_EC_gen("P-256"));
    if (!key)
        fail("key generation failed");
    return key;
}

// The issuer in the context lets extensions such as authorityKeyIdentifier "keyid:always" read the
// issuer's subjectKeyIdentifier; for the CA, cert and issuer are the same object. X509_add_ext
// stores a copy, so the local extension is freed afterwards.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext)
        fail("extension rejected");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Version value 2 means X.509 v3, which extensions require. The result is unsigned and has no
// issuer; the caller sets the issuer and signs it.
Cert newCert(EVP_PKEY* key, const std::string& cn, int days)
{
    Cert cert(X509_new());
    if (!cert)
        fail("out of memory");
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the 128-bit serial a positive ASN.1 integer.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    // The validity period is counted in seconds from now: 30 days give 2,592,000. The long cast
    // keeps the multiplication in long.
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(days) * 86400);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
    return cert;
}

std::string certPem(X509* cert)
{
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1)
        fail("PEM output failed");
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    // The data pointer points into the BIO's memory, so it is copied into the string before the
    // BIO is freed.
    return std::string(data, static_cast<size_t>(n));
}

std::string keyPem(EVP_PKEY* key)
{
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    // The key is written without a cipher or passphrase, which is why the server key file gets
    // mode 0600.
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        fail("PEM output failed");
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<size_t>(n));
}

void writeFile(const std::string& path, const std::string& text, mode_t mode)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        throw std::runtime_error("cannot write " + path);
    ::fchmod(fd, mode);
    size_t done = 0;
    // write may store fewer bytes than asked, so the loop keeps going; a return of 0 counts as
    // failure. The file is already truncated, so a failure can leave it partly written.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            ::close(fd);
            throw std::runtime_error("cannot write " + path);
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
}

}

namespace Certificates {

CertificateSet makeCaAndServer(const std::string& commonName, int days, const std::string& extraSubjectAltNames)
{
    Key caKey = newKey();
    Cert ca = newCert(caKey.get(), commonName, days);
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // The CA's subjectKeyIdentifier has to exist before the server's authorityKeyIdentifier, which
    // refers to it.
    addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    if (X509_sign(ca.get(), caKey.get(), EVP_sha256()) <= 0)
        fail("signing the CA failed");

    Key serverKey = newKey();
    Cert server = newCert(serverKey.get(), "localhost", days);
    X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
    std::string san = "IP:127.0.0.1,IP:::1,DNS:localhost";
    if (!extraSubjectAltNames.empty())
        san += "," + extraSubjectAltNames;
    addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyAgreement");
    addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    addExtension(server.get(), ca.get(), NID_subject_alt_name, san);
    addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
    if (X509_sign(server.get(), caKey.get(), EVP_sha256()) <= 0)
        fail("signing the server certificate failed");

    return {certPem(ca.get()), keyPem(caKey.get()), certPem(server.get()), keyPem(serverKey.get())};
}

// The CA key is not written here. Files are written in order, so a failure on a later file leaves
// the earlier ones in place.
void writeFiles(const CertificateSet& set, const std::string& caCertPath, const std::string& serverCertPath,
                const std::string& serverKeyPath)
{
    writeFile(caCertPath, set.caCertPem, 0644);
    writeFile(serverCertPath, set.serverCertPem, 0644);
    writeFile(serverKeyPath, set.serverKeyPem, 0600);
}

}
