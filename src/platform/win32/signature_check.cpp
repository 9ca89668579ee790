/*
 * Checks an ECDSA P-256 signature over a block of data with CNG. CheckP256Signature takes the
 * curve point from the public key info and the raw signature from its DER form, then builds a CNG
 * key blob from the point. It hashes the data with SHA-256, imports the key and verifies the
 * digest. Malformed input or a signature that does not verify gives kInvalid; other failures in
 * hashing, the provider or verification give kUnavailable. AlgorithmProvider and KeyHandle close
 * their CNG handles when they leave scope.
 */
#include <windows.h>
// After windows.h, whose types it uses.
#include <bcrypt.h>

#include <array>
#include <cstring>
#include <memory>

#include "platform/ecdsa_encoding.h"
#include "platform/sha256.h"
#include "platform/signature_check.h"

namespace vormlift {

namespace {

// NTSTATUS of a signature that does not verify.
constexpr NTSTATUS kInvalidSignature = static_cast<NTSTATUS>(0xC000A000L);

class AlgorithmProvider {
public:
    AlgorithmProvider() {
        // A failed open leaves the handle null, which the check reports as kUnavailable.
        if (BCryptOpenAlgorithmProvider(&m_handle, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0) < 0) m_handle = nullptr;
    }
    ~AlgorithmProvider() {
        if (m_handle != nullptr) BCryptCloseAlgorithmProvider(m_handle, 0);
    }
    AlgorithmProvider(const AlgorithmProvider&) = delete;
    AlgorithmProvider& operator=(const AlgorithmProvider&) = delete;
    BCRYPT_ALG_HANDLE Get() const { return m_handle; }

private:
    BCRYPT_ALG_HANDLE m_handle = nullptr;
};

class KeyHandle {
public:
    KeyHandle() = default;
    ~KeyHandle() {
        if (m_handle != nullptr) BCryptDestroyKey(m_handle);
    }
    KeyHandle(const KeyHandle&) = delete;
    KeyHandle& operator=(const KeyHandle&) = delete;
    BCRYPT_KEY_HANDLE* Out() { return &m_handle; }
    BCRYPT_KEY_HANDLE Get() const { return m_handle; }

private:
    BCRYPT_KEY_HANDLE m_handle = nullptr;
};

}  // namespace

SignatureCheck CheckP256Signature(const std::vector<unsigned char>& publicKeyInfo, const std::vector<char>& data,
                                  const std::vector<unsigned char>& signature) {
    // The uncompressed point: the 0x04 prefix, then 32 bytes of X and 32 bytes of Y.
    std::array<unsigned char, 65> point{};
    if (!P256PointOfPublicKeyInfo(publicKeyInfo, point)) return SignatureCheck::kInvalid;
    // r then s, 32 bytes each, the form BCryptVerifySignature takes for P-256.
    std::array<unsigned char, 64> raw{};
    if (!RawSignatureOfDer(signature, raw)) return SignatureCheck::kInvalid;

    // CNG's public key blob: the header, then X and Y without the leading 0x04.
    std::array<unsigned char, sizeof(BCRYPT_ECCKEY_BLOB) + 64> blob{};
    // 32 is the length in bytes of each coordinate.
    BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
    std::memcpy(blob.data(), &header, sizeof header);
    std::memcpy(blob.data() + sizeof header, point.data() + 1, 64);

    const std::unique_ptr<Sha256> hash = MakeSha256();
    Sha256::Digest digest{};
    if (!hash || !hash->Update(data.data(), data.size()) || !hash->Finish(digest)) return SignatureCheck::kUnavailable;

    const AlgorithmProvider algorithm;
    if (algorithm.Get() == nullptr) return SignatureCheck::kUnavailable;
    KeyHandle key;
    // A point that is not on the curve is refused here: no signature can be valid for it.
    if (BCryptImportKeyPair(algorithm.Get(), nullptr, BCRYPT_ECCPUBLIC_BLOB, key.Out(), blob.data(),
                            static_cast<ULONG>(blob.size()), 0) < 0)
        return SignatureCheck::kInvalid;
    // The SHA-256 digest is verified, not the data itself, and no padding information is passed.
    const NTSTATUS status = BCryptVerifySignature(key.Get(), nullptr, digest.data(), static_cast<ULONG>(digest.size()),
                                                  raw.data(), static_cast<ULONG>(raw.size()), 0);
    if (status >= 0) return SignatureCheck::kValid;
    // Only the status for a signature that does not verify counts as invalid; any other failing
    // status means the check could not be made.
    return status == kInvalidSignature ? SignatureCheck::kInvalid : SignatureCheck::kUnavailable;
}

}  // namespace vormlift
