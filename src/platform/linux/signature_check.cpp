// ECDSA from OpenSSL's libcrypto, loaded when the first signature is checked, as for SHA-256.
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <array>

#include "platform/ecdsa_encoding.h"
#include "platform/linux/runtime_library.h"
#include "platform/signature_check.h"

namespace vormlift {

namespace {

// These are the libcrypto entry points a check needs. Their types come from the OpenSSL headers,
// so each pointer that is looked up is called with that declared signature.
struct Crypto {
    decltype(&d2i_PUBKEY) readKey;
    decltype(&EVP_PKEY_free) freeKey;
    decltype(&EVP_MD_CTX_new) newContext;
    decltype(&EVP_MD_CTX_free) freeContext;
    decltype(&EVP_sha256) sha256;
    decltype(&EVP_DigestVerifyInit) verifyInit;
    decltype(&EVP_DigestVerify) verify;

    // Null when libcrypto is missing.
    static const Crypto* Load() {
        // A function-local static runs the lambda once, even across threads. A missing library or
        // symbol is remembered as null and is never retried.
        static const Crypto* loaded = []() -> const Crypto* {
            void* library = OpenRuntimeLibrary("libcrypto.so.3");
            if (library == nullptr) return nullptr;
            // c is static so that the returned pointer outlives the lambda. It is returned only
            // when all seven lookups succeeded.
            static Crypto c;
            const bool ok = FindFunction(library, "d2i_PUBKEY", c.readKey) &&
                            FindFunction(library, "EVP_PKEY_free", c.freeKey) &&
                            FindFunction(library, "EVP_MD_CTX_new", c.newContext) &&
                            FindFunction(library, "EVP_MD_CTX_free", c.freeContext) &&
                            FindFunction(library, "EVP_sha256", c.sha256) &&
                            FindFunction(library, "EVP_DigestVerifyInit", c.verifyInit) &&
                            FindFunction(library, "EVP_DigestVerify", c.verify);
            return ok ? &c : nullptr;
        }();
        return loaded;
    }
};

}  // namespace

// The key is checked before libcrypto is loaded, so a key that is not P-256 is reported invalid
// even where the library is missing. Only a verify result of 1 yields kValid.
SignatureCheck CheckP256Signature(const std::vector<unsigned char>& publicKeyInfo, const std::vector<char>& data,
                                  const std::vector<unsigned char>& signature) {
    // libcrypto would take any key type it knows: only P-256 is let through to it.
    std::array<unsigned char, 65> point{};
    if (!P256PointOfPublicKeyInfo(publicKeyInfo, point)) return SignatureCheck::kInvalid;
    const Crypto* crypto = Crypto::Load();
    if (crypto == nullptr) return SignatureCheck::kUnavailable;

    const unsigned char* keyBytes = publicKeyInfo.data();
    // keyBytes is a separate pointer because d2i_PUBKEY advances the pointer it is given past the
    // DER it read.
    EVP_PKEY* key = crypto->readKey(nullptr, &keyBytes, static_cast<long>(publicKeyInfo.size()));
    if (key == nullptr) return SignatureCheck::kInvalid;
    EVP_MD_CTX* context = crypto->newContext();
    // Starting at kUnavailable means a context that cannot be made or set up reports the library
    // as unusable, not the signature as bad.
    SignatureCheck outcome = SignatureCheck::kUnavailable;
    if (context != nullptr && crypto->verifyInit(context, nullptr, crypto->sha256(), nullptr, key) == 1) {
        // 1: valid; 0: not valid; below 0: a signature that is no DER ECDSA signature.
        const int result = crypto->verify(context, signature.data(), signature.size(),
                                          reinterpret_cast<const unsigned char*>(data.data()), data.size());
        outcome = result == 1 ? SignatureCheck::kValid : SignatureCheck::kInvalid;
    }
    // The context and the key are both released on every path once the key has been read.
    if (context != nullptr) crypto->freeContext(context);
    crypto->freeKey(key);
    return outcome;
}

}  // namespace vormlift
