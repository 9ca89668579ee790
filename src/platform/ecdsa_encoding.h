#pragma once

#include <array>
#include <string>
#include <vector>

namespace vormlift {

// The encodings around an ECDSA P-256 key and signature, taken apart the same way on every
// system, so that both accept exactly the same keys and signatures.

/// The DER bytes of the one "PUBLIC KEY" block of a PEM text. False when there is no such
/// block, more than one, or its base64 is damaged.
bool DecodePemPublicKey(const std::string& pem, std::vector<unsigned char>& der);

/// The uncompressed point (0x04, X, Y) of a DER SubjectPublicKeyInfo that holds an EC key on
/// the curve P-256 (prime256v1). False for any other key, curve, point form, or trailing bytes.
bool P256PointOfPublicKeyInfo(const std::vector<unsigned char>& der, std::array<unsigned char, 65>& point);

/// An ECDSA signature, DER SEQUENCE { INTEGER r, INTEGER s }, as r and s of 32 bytes each,
/// big-endian and left-padded with zeros (the form CNG verifies). False for anything that is
/// not the minimal DER encoding of two positive integers below 2^256, or has trailing bytes.
bool RawSignatureOfDer(const std::vector<unsigned char>& der, std::array<unsigned char, 64>& raw);

}  // namespace vormlift
