/*
 * Provides the key and self-signed certificate for a local server. EnsureDevCertificate returns
 * the stored pair when both files exist; otherwise it generates a P-256 key, has SelfSigned build
 * and sign a certificate for it, and stores both through WriteFile. OpenSSL objects are held in
 * owning pointers, so they are freed when Check turns a failed call into an exception.
 */
#include "server/front/DevCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace Lumavell::Server::Front {

namespace {

// The free function is a template argument, so the deleter has no state and each smart pointer
// type is tied to its matching OpenSSL release call.
template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const noexcept { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Extension = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

void Check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("Cannot make the development certificate: ") + what);
}

void AddExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Issuer and subject are the same certificate because it signs itself. The "hash" key
    // identifier is computed from the subject's public key, so that key must be set before the
    // extensions are added.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    Extension extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
    Check(extension != nullptr, "an extension");
    // The certificate stores its own copy, so the local extension is still freed here; -1 appends
    // it at the end.
    Check(X509_add_ext(certificate, extension.get(), -1) == 1, "an extension");
}

Certificate SelfSigned(EVP_PKEY* key) {
    Certificate certificate(X509_new());
    Check(certificate != nullptr, "X509_new");
    // X.509 versions are numbered from zero: 2 means version 3, the one that allows extensions.
    Check(X509_set_version(certificate.get(), 2) == 1, "the version");
    unsigned char serial[16];
    Check(RAND_bytes(serial, sizeof serial) == 1, "the serial number");
    // Clearing the top bit leaves at most 127 bits, so the encoded integer fits in 16 bytes
    // without a leading zero for the sign.
    serial[0] &= 0x7f;
    std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>> number(BN_bin2bn(serial, sizeof serial, nullptr));
    Check(number && BN_to_ASN1_INTEGER(number.get(), X509_get_serialNumber(certificate.get())), "the serial number");
    // Starting an hour in the past lets a client whose clock runs slightly behind accept a
    // certificate made just now.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60L * 60);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 10L * 365 * 24 * 60 * 60);
    Check(X509_set_pubkey(certificate.get(), key) == 1, "the public key");
    // This points into the certificate, which keeps ownership: entries added here change its
    // subject directly, and it must not be freed.
    X509_NAME* name = X509_get_subject_name(certificate.get());
    Check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1,
                                     -1, 0) == 1,
          "the subject");
    Check(X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>("Lumavell development server"), -1, -1,
                                     0) == 1,
          "the subject");
    Check(X509_set_issuer_name(certificate.get(), name) == 1, "the issuer");
    // Its own trust anchor: a client given this file as its CA accepts it.
    AddExtension(certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(certificate.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    AddExtension(certificate.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(certificate.get(), NID_subject_key_identifier, "hash");
    AddExtension(certificate.get(), NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    // Signing comes last because the signature covers all the fields set above. The call returns
    // the signature's length, hence the test for more than zero.
    Check(X509_sign(certificate.get(), key, EVP_sha256()) > 0, "the signature");
    return certificate;
}

template <class Write>
void WriteFile(const std::filesystem::path& path, mode_t mode, Write write) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) throw std::runtime_error("Cannot write " + temporary.string());
    ::chmod(temporary.c_str(), mode);
    bool ok = write(file);
    // The close runs even after a failed write, and its result counts because buffered data may
    // only reach the disk then.
    ok = std::fclose(file) == 0 && ok;
    if (!ok) {
        std::filesystem::remove(temporary);
        throw std::runtime_error("Cannot write " + temporary.string());
    }
    // The temporary file sits in the same folder, so the rename swaps in the finished file and a
    // reader never finds it half written.
    std::filesystem::rename(temporary, path);
}

}  // namespace

CertificateFiles EnsureDevCertificate(const std::filesystem::path& folder) {
    CertificateFiles files{folder / "lumavell-dev-cert.pem", folder / "lumavell-dev-key.pem"};
    if (std::filesystem::exists(files.certificate) && std::filesystem::exists(files.key)) return files;
    std::filesystem::create_directories(folder);
    Key key(EVP_EC_gen("P-256"));
    Check(key != nullptr, "the P-256 key");
    Certificate certificate = SelfSigned(key.get());
    // The key goes first: in a new folder, a failure before the certificate is stored leaves the
    // pair incomplete, and the next call makes both again.
    WriteFile(files.key, 0600, [&](std::FILE* file) {
        return PEM_write_PrivateKey(file, key.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
    WriteFile(files.certificate, 0644, [&](std::FILE* file) { return PEM_write_X509(file, certificate.get()) == 1; });
    return files;
}

}  // namespace Lumavell::Server::Front
