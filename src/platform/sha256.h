#pragma once

#include <array>
#include <cstddef>
#include <memory>

namespace vormlift {

/// SHA-256 of data given in pieces, computed by the platform (OpenSSL's libcrypto on Linux,
/// CNG on Windows).
class Sha256 {
public:
    using Digest = std::array<unsigned char, 32>;

    virtual ~Sha256() = default;
    /// Adds `size` bytes. False when the platform's hash fails; the digest is then lost.
    virtual bool Update(const void* data, std::size_t size) = 0;
    /// The digest of every byte added. False when the platform's hash fails. Call it once.
    virtual bool Finish(Digest& digest) = 0;
};

/// A fresh SHA-256; null when the platform cannot give one.
std::unique_ptr<Sha256> MakeSha256();

}  // namespace vormlift
