/*
 * Hashes an open file with SHA-256 by reading it in 1 MiB blocks, up to the size recorded when it
 * was opened. A short read means the file shrank and yields nothing. An empty file hashes no bytes
 * and yields the digest of empty input.
 */
#include "platform/file_digest.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace vormlift {

namespace {

constexpr std::size_t kReadBlock = 1 << 20;

}  // namespace

std::optional<Sha256::Digest> DigestOfFile(InputFile& file) {
    const std::unique_ptr<Sha256> hash = MakeSha256();
    if (!hash) return std::nullopt;
    std::vector<unsigned char> block(kReadBlock);
    const std::uint64_t size = file.Size();
    for (std::uint64_t at = 0; at < size;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - at));
        const std::size_t got = file.ReadAt(at, block.data(), want);
        if (got != want) return std::nullopt;
        if (!hash->Update(block.data(), got)) return std::nullopt;
        at += got;
    }
    Sha256::Digest digest{};
    if (!hash->Finish(digest)) return std::nullopt;
    return digest;
}

}  // namespace vormlift
