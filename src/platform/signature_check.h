#pragma once

#include <vector>

namespace vormlift {

/// The outcome of checking a signature.
enum class SignatureCheck {
    kValid,        ///< made with the key's private half over exactly these bytes
    kInvalid,      ///< not a signature of these bytes by this key (or not a signature at all)
    kUnavailable,  ///< the platform's cryptography is missing or failed: nothing was decided
};

/// Checks the ECDSA signature `signature` (DER, as `openssl dgst -sha256 -sign` writes it) over
/// the SHA-256 of `data`, against `publicKeyInfo`, the DER SubjectPublicKeyInfo of a P-256 key,
/// with the platform's own cryptography (libcrypto on Linux, CNG on Windows). A key that is not
/// P-256 gives kInvalid.
SignatureCheck CheckP256Signature(const std::vector<unsigned char>& publicKeyInfo, const std::vector<char>& data,
                                  const std::vector<unsigned char>& signature);

}  // namespace vormlift
