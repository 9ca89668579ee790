/*
 * Computes SHA-256 through OpenSSL's EVP digest interface. MakeSha256 creates a context and sets
 * it up for SHA-256, freeing it again when that fails, so a returned object always holds a ready
 * context. The object owns the context and frees it when destroyed, which is why copying is
 * deleted.
 */
#include <openssl/evp.h>

#include "platform/sha256.h"

namespace vormlift {

namespace {

class OpenSslSha256 : public Sha256 {
public:
    explicit OpenSslSha256(EVP_MD_CTX* context) : m_context(context) {}
    ~OpenSslSha256() override { EVP_MD_CTX_free(m_context); }
    OpenSslSha256(const OpenSslSha256&) = delete;
    OpenSslSha256& operator=(const OpenSslSha256&) = delete;

    bool Update(const void* data, std::size_t size) override {
        return EVP_DigestUpdate(m_context, data, size) == 1;
    }

    bool Finish(Digest& digest) override {
        unsigned int length = 0;
        // Success also needs exactly 32 bytes written, the size of Digest.
        return EVP_DigestFinal_ex(m_context, digest.data(), &length) == 1 && length == digest.size();
    }

private:
    EVP_MD_CTX* m_context;
};

}  // namespace

std::unique_ptr<Sha256> MakeSha256() {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr) return nullptr;
    if (EVP_DigestInit_ex(context, EVP_sha256(), nullptr) != 1) {
        EVP_MD_CTX_free(context);
        return nullptr;
    }
    return std::make_unique<OpenSslSha256>(context);
}

}  // namespace vormlift
