#include "unzip/crc32.h"

#include <zlib.h>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#include <immintrin.h>
#define VORMLIFT_CRC32_CLMUL 1
#endif

namespace vormlift {

#ifdef VORMLIFT_CRC32_CLMUL
namespace {

// Folding with carry-less multiplication: four 128-bit lanes are folded forward 512 bits at a
// time, then into one lane, then reduced to 32 bits (Barrett). The constants are powers of x
// modulo the CRC-32 polynomial in the bit-reflected form the ZIP CRC uses.
#define VORMLIFT_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

VORMLIFT_CLMUL_TARGET inline __m128i Load(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// `lane` multiplied forward by the distance `k` stands for, plus the data met there.
VORMLIFT_CLMUL_TARGET inline __m128i Fold(__m128i lane, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00), _mm_clmulepi64_si128(lane, k, 0x11)),
                         next);
}

// The raw (not inverted) CRC state over `size` bytes; `size` is a multiple of 16, at least 64.
VORMLIFT_CLMUL_TARGET std::uint32_t FoldBlocks(std::uint32_t state, const unsigned char* p, std::size_t size) {
    const __m128i by512 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i by128 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i by64 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i barrett = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);

    __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(state)));
    __m128i x2 = Load(p + 16);
    __m128i x3 = Load(p + 32);
    __m128i x4 = Load(p + 48);
    p += 64;
    size -= 64;
    for (; size >= 64; p += 64, size -= 64) {
        x1 = Fold(x1, by512, Load(p));
        x2 = Fold(x2, by512, Load(p + 16));
        x3 = Fold(x3, by512, Load(p + 32));
        x4 = Fold(x4, by512, Load(p + 48));
    }
    x1 = Fold(x1, by128, x2);
    x1 = Fold(x1, by128, x3);
    x1 = Fold(x1, by128, x4);
    for (; size >= 16; p += 16, size -= 16) x1 = Fold(x1, by128, Load(p));

    __m128i t = _mm_clmulepi64_si128(x1, by128, 0x10);  // 128 -> 96 bits
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), t);
    t = _mm_srli_si128(x1, 4);  // 96 -> 64 bits
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), by64, 0x00), t);
    t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);  // 64 -> 32 bits
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
    return static_cast<std::uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

bool HasCarrylessMultiply() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (ecx & bit_PCLMUL) != 0 && (ecx & bit_SSE4_1) != 0;
}

const bool kHasCarrylessMultiply = HasCarrylessMultiply();

}  // namespace
#endif

std::uint32_t UpdateCrc32(std::uint32_t crc, const void* data, std::size_t size) {
    auto p = static_cast<const unsigned char*>(data);
#ifdef VORMLIFT_CRC32_CLMUL
    if (size >= 64 && kHasCarrylessMultiply) {
        const std::size_t blocks = size & ~std::size_t{15};
        crc = ~FoldBlocks(~crc, p, blocks);
        p += blocks;
        size -= blocks;
    }
#endif
    // zlib would take a null pointer as the request for the start value.
    if (size == 0) return crc;
    return static_cast<std::uint32_t>(crc32_z(crc, p, size));
}

}  // namespace vormlift
