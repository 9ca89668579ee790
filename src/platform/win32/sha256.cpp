/*
 * Computes SHA-256 with Windows CNG. MakeSha256 builds a CngSha256 and calls Open, which opens the
 * provider, asks how large a hash object must be and creates the hash in a buffer of that size. A
 * failure at any step gives null, and the destructor frees whichever handles were made. Callers
 * then call Update any number of times and Finish once.
 */
#include <windows.h>
// After windows.h, whose types it uses.
#include <bcrypt.h>

#include <algorithm>
#include <vector>

#include "platform/sha256.h"

namespace vormlift {

namespace {

// Non-negative NTSTATUS values are success or information codes; negative ones are errors.
bool Succeeded(NTSTATUS status) { return status >= 0; }

// CNG's hash object: the algorithm provider, the hash and the memory the hash lives in.
class CngSha256 : public Sha256 {
public:
    CngSha256() = default;
    ~CngSha256() override {
        if (m_hash != nullptr) BCryptDestroyHash(m_hash);
        if (m_algorithm != nullptr) BCryptCloseAlgorithmProvider(m_algorithm, 0);
    }
    CngSha256(const CngSha256&) = delete;
    CngSha256& operator=(const CngSha256&) = delete;

    bool Open() {
        if (!Succeeded(BCryptOpenAlgorithmProvider(&m_algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
            // Reset so the destructor frees only handles that were actually made.
            m_algorithm = nullptr;
            return false;
        }
        DWORD objectLength = 0;
        ULONG got = 0;
        if (!Succeeded(BCryptGetProperty(m_algorithm, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectLength),
                                         sizeof objectLength, &got, 0)))
            return false;
        // The hash keeps its state in this buffer, which stays in place until the destructor has
        // destroyed the hash.
        m_object.resize(objectLength);
        if (!Succeeded(BCryptCreateHash(m_algorithm, &m_hash, m_object.data(), objectLength, nullptr, 0, 0))) {
            m_hash = nullptr;
            return false;
        }
        return true;
    }

    bool Update(const void* data, std::size_t size) override {
        auto* bytes = static_cast<PUCHAR>(const_cast<void*>(data));
        for (std::size_t done = 0; done < size;) {
            // At most 1 GiB per call so the size fits a ULONG: 2.5 GiB of data is hashed in three
            // calls.
            const auto chunk = static_cast<ULONG>(std::min<std::size_t>(size - done, 1u << 30));
            if (!Succeeded(BCryptHashData(m_hash, bytes + done, chunk, 0))) return false;
            done += chunk;
        }
        return true;
    }

    bool Finish(Digest& digest) override {
        return Succeeded(BCryptFinishHash(m_hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
    }

private:
    BCRYPT_ALG_HANDLE m_algorithm = nullptr;
    BCRYPT_HASH_HANDLE m_hash = nullptr;
    std::vector<UCHAR> m_object;
};

}  // namespace

std::unique_ptr<Sha256> MakeSha256() {
    auto hash = std::make_unique<CngSha256>();
    if (!hash->Open()) return nullptr;
    return hash;
}

}  // namespace vormlift
