// SHA-256 from OpenSSL's libcrypto, loaded when the first digest is asked for: most runs check
// none, and loading the library costs every start a millisecond.
#include <openssl/evp.h>

#include "platform/linux/runtime_library.h"
#include "platform/sha256.h"

namespace vormlift {

namespace {

// The functions used, looked up in libcrypto; the header gives their types.
struct Crypto {
    decltype(&EVP_MD_CTX_new) newContext;
    decltype(&EVP_MD_CTX_free) freeContext;
    decltype(&EVP_sha256) sha256;
    decltype(&EVP_DigestInit_ex) init;
    decltype(&EVP_DigestUpdate) update;
    decltype(&EVP_DigestFinal_ex) final;

    // Null when libcrypto is missing: no digest can be made then.
    static const Crypto* Load() {
        static const Crypto* loaded = []() -> const Crypto* {
            void* library = OpenRuntimeLibrary("libcrypto.so.3");
            if (library == nullptr) return nullptr;
            static Crypto c;
            const bool ok = FindFunction(library, "EVP_MD_CTX_new", c.newContext) &&
                            FindFunction(library, "EVP_MD_CTX_free", c.freeContext) &&
                            FindFunction(library, "EVP_sha256", c.sha256) &&
                            FindFunction(library, "EVP_DigestInit_ex", c.init) &&
                            FindFunction(library, "EVP_DigestUpdate", c.update) &&
                            FindFunction(library, "EVP_DigestFinal_ex", c.final);
            return ok ? &c : nullptr;
        }();
        return loaded;
    }
};

class OpenSslSha256 : public Sha256 {
public:
    OpenSslSha256(const Crypto& crypto, EVP_MD_CTX* context) : m_crypto(crypto), m_context(context) {}
    ~OpenSslSha256() override { m_crypto.freeContext(m_context); }
    OpenSslSha256(const OpenSslSha256&) = delete;
    OpenSslSha256& operator=(const OpenSslSha256&) = delete;

    bool Update(const void* data, std::size_t size) override { return m_crypto.update(m_context, data, size) == 1; }

    bool Finish(Digest& digest) override {
        unsigned int length = 0;
        return m_crypto.final(m_context, digest.data(), &length) == 1 && length == digest.size();
    }

private:
    const Crypto& m_crypto;
    EVP_MD_CTX* m_context;
};

}  // namespace

std::unique_ptr<Sha256> MakeSha256() {
    const Crypto* crypto = Crypto::Load();
    if (crypto == nullptr) return nullptr;
    EVP_MD_CTX* context = crypto->newContext();
    if (context == nullptr) return nullptr;
    if (crypto->init(context, crypto->sha256(), nullptr) != 1) {
        crypto->freeContext(context);
        return nullptr;
    }
    return std::make_unique<OpenSslSha256>(*crypto, context);
}

}  // namespace vormlift
