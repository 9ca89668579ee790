#include "unzip/crc32.h"

#include <libdeflate.h>

namespace vormlift {

// libdeflate's routine uses carry-less multiplication where the processor has it; measured at
// least as fast as an own one on the benchmark archives (bench/inflate_floor.sh).
std::uint32_t UpdateCrc32(std::uint32_t crc, const void* data, std::size_t size) {
    if (size == 0) return crc;
    return libdeflate_crc32(crc, data, size);
}

}  // namespace vormlift
