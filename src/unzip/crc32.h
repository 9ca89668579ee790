#pragma once

#include <cstddef>
#include <cstdint>

namespace vormlift {

/// Continues the CRC-32 of the ZIP format (zlib's crc32: polynomial 0xEDB88320, starting at 0)
/// over `size` more bytes.
std::uint32_t UpdateCrc32(std::uint32_t crc, const void* data, std::size_t size);

}  // namespace vormlift
