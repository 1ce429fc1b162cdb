/*
 * Builds a two-step chain with OpenSSL: a self-signed authority, then a server certificate signed
 * with the authority's key, each with its own EC P-256 key. The constructor keeps to that order
 * because the second certificate needs the first one's name and key identifier; the three PEM
 * files are written last. A failure sets error_ and returns at once, so ask ok() before using the
 * paths. The destructor removes the folder even after a failure half-way.
 */
#include "tests/support/test_certificates.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace test_support {

namespace {

template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;

// Takes the oldest entry of this thread's OpenSSL error queue; with an empty queue the text is
// just `what`.
std::string opensslError(const std::string& what) {
    unsigned long code = ERR_get_error();
    char text[256] = {};
    if (code) ERR_error_string_n(code, text, sizeof text);
    return what + (code ? std::string(": ") + text : std::string());
}

KeyPtr makeKey() { return KeyPtr(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256")); }

bool addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    // The context lets the value strings refer to certificates: "hash" is computed from the
    // subject's public key, "keyid:always" copies the issuer's key identifier. No configuration
    // database is attached, so values cannot name its sections.
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext) return false;
    // X509_add_ext stores a copy, at the end of the list for -1, so ext is freed here whether or
    // not that worked.
    bool added = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return added;
}

// Signs `key`'s certificate with `issuerKey`; a null issuer makes it self-signed.
CertPtr makeCertificate(const std::string& commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
                        bool authority, const std::string& altNames, int validDays) {
    CertPtr cert(X509_new());
    if (!cert) return nullptr;
    // Versions count from zero: 2 means X.509 v3, which extensions need.
    X509_set_version(cert.get(), 2);

    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    serial[0] &= 0x7f;  // positive
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);

    // A start one hour back lets a peer with a slightly slow clock accept the certificate; 30
    // valid days give 30 * 24 * 3600 = 2592000 seconds.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(validDays) * 24 * 3600);
    X509_set_pubkey(cert.get(), key);

    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Local test peers"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    // A self-signed certificate is its own issuer, so its subject name must be complete before it
    // is copied below.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));

    // The subject key identifier goes first: a self-signed certificate finds its authority key
    // identifier in that very extension.
    bool ok = addExtension(cert.get(), signer, NID_subject_key_identifier, "hash") &&
              addExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    if (authority) {
        ok = ok && addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE") &&
             addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        ok = ok && addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE") &&
             addExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
             addExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth") &&
             (altNames.empty() || addExtension(cert.get(), signer, NID_subject_alt_name, altNames));
    }
    if (!ok) return nullptr;
    // Signing comes last, as the signature covers every field set above.
    if (X509_sign(cert.get(), issuerKey, EVP_sha256()) == 0) return nullptr;
    return cert;
}

bool writePem(const std::string& path, X509* cert, EVP_PKEY* key) {
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return false;
    bool ok = cert ? PEM_write_X509(f, cert) == 1
                   : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // fclose stands first in the test so that the file is closed even when writing failed; it also
    // reports a failed flush.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

TestCertificates::TestCertificates(const Options& options) {
    std::string pattern = (std::filesystem::temp_directory_path() / "tp-certs-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        error_ = "cannot make a temporary folder";
        return;
    }
    folder_ = pattern;

    KeyPtr caKey = makeKey();
    KeyPtr serverKey = makeKey();
    if (!caKey || !serverKey) {
        error_ = opensslError("key generation failed");
        return;
    }
    CertPtr ca = makeCertificate("Local test authority", caKey.get(), nullptr, caKey.get(), true, {},
                                 options.validDays);
    if (!ca) {
        error_ = opensslError("authority certificate failed");
        return;
    }
    std::string altNames;
    for (const std::string& dns : options.dnsNames) altNames += (altNames.empty() ? "DNS:" : ",DNS:") + dns;
    for (const std::string& ip : options.ipAddresses) altNames += (altNames.empty() ? "IP:" : ",IP:") + ip;
    CertPtr server = makeCertificate(options.commonName, serverKey.get(), ca.get(), caKey.get(), false, altNames,
                                     options.validDays);
    if (!server) {
        error_ = opensslError("server certificate failed");
        return;
    }
    if (!writePem(caPath(), ca.get(), nullptr) || !writePem(serverCertPath(), server.get(), nullptr) ||
        !writePem(serverKeyPath(), nullptr, serverKey.get())) {
        error_ = "cannot write the certificate files";
    }
}

TestCertificates::~TestCertificates() {
    if (folder_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

const TestCertificates& TestCertificates::shared() {
    static const TestCertificates certificates;
    return certificates;
}

}  // namespace test_support
