/*
 * Checks UpdateCrc32 against zlib's crc32_z on pseudo-random bytes: every short length at sixteen
 * offsets and three start values, a large buffer fed in pieces that must continue the running
 * value, and fixed results that include empty input.
 */
#include "unzip/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

namespace vormlift {
namespace {

std::vector<unsigned char> RandomBytes(std::size_t size) {
    // A fixed seed gives the same bytes on every run, so a reported start, offset and size can be
    // replayed.
    std::mt19937 random(20261214);
    std::vector<unsigned char> bytes(size);
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(random());
    return bytes;
}

std::uint32_t ZlibCrc(std::uint32_t crc, const unsigned char* data, std::size_t size) {
    return static_cast<std::uint32_t>(crc32_z(crc, data, size));
}

// Every length up to a few folding rounds, at every alignment, continuing from a start value
// or from zero: the lengths around 64 and every multiple of 16 take other paths.
TEST(Crc32Test, MatchesZlibForEveryLengthAndAlignment) {
    const std::vector<unsigned char> bytes = RandomBytes(1200);
    for (const std::uint32_t start : {0u, 0xFFFFFFFFu, 0x2D0C4C4Fu}) {
        for (std::size_t offset = 0; offset < 16; ++offset) {
            // The largest read is offset 15 with 1040 bytes, ending at byte 1055 of the 1200.
            for (std::size_t size = 0; offset + size <= 1100 && size <= 1040; ++size) {
                ASSERT_EQ(UpdateCrc32(start, bytes.data() + offset, size), ZlibCrc(start, bytes.data() + offset, size))
                    << "start " << start << ", offset " << offset << ", size " << size;
            }
        }
    }
}

TEST(Crc32Test, PiecesGiveTheCrcOfTheWhole) {
    const std::vector<unsigned char> bytes = RandomBytes(3 << 20);
    const std::uint32_t whole = ZlibCrc(0, bytes.data(), bytes.size());
    EXPECT_EQ(UpdateCrc32(0, bytes.data(), bytes.size()), whole);
    // 3 << 20 is 3,145,728 bytes; 512 divides it, while 63 leaves a last piece of 12 and 16381 one
    // of 576, which std::min trims.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{63}, std::size_t{512}, std::size_t{16381}}) {
        std::uint32_t crc = 0;
        for (std::size_t done = 0; done < bytes.size(); done += piece) {
            crc = UpdateCrc32(crc, bytes.data() + done, std::min(piece, bytes.size() - done));
        }
        EXPECT_EQ(crc, whole) << "pieces of " << piece;
    }
}

TEST(Crc32Test, KnownValues) {
    const unsigned char digits[] = "123456789";
    // The standard CRC-32 check value for the nine ASCII digits.
    EXPECT_EQ(UpdateCrc32(0, digits, 9), 0xCBF43926u);
    const std::vector<unsigned char> zeros(4096, 0);
    EXPECT_EQ(UpdateCrc32(0, zeros.data(), zeros.size()), ZlibCrc(0, zeros.data(), zeros.size()));
    // An empty span with a null pointer must give back the start value unchanged.
    EXPECT_EQ(UpdateCrc32(0x1234u, nullptr, 0), 0x1234u);
}

}  // namespace
}  // namespace vormlift
