#pragma once
// A self-signed certificate for running the service on one's own machine:
// a P-256 key and a certificate for "localhost" and 127.0.0.1, made once and
// then reused, so a client told to trust it keeps trusting it.

#include <filesystem>

namespace Lumavell::Server::Front {

struct CertificateFiles {
    std::filesystem::path certificate;  // PEM
    std::filesystem::path key;          // PEM, readable by the owner only
};

// The pair kept in `folder` (lumavell-dev-cert.pem, lumavell-dev-key.pem),
// made there when either file is missing. Throws std::runtime_error naming
// the file when one cannot be written.
CertificateFiles EnsureDevCertificate(const std::filesystem::path& folder);

}  // namespace Lumavell::Server::Front
