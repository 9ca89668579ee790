#pragma once

#include <cstdint>

namespace vormlift {

/// What carrying out one object did, for the support log: the files written or removed and
/// the bytes of the files written.
struct ObjectTally {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
};

}  // namespace vormlift
