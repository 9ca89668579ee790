#pragma once

#include <exception>
#include <string>

namespace vormlift {

/// Why unpacking failed, in the words of the support log, from the exception that ended it:
/// a bad CRC, a size or name the archive may not have, shared data, a file error with its code
/// and path, memory.
std::string DescribeUnpackFailure(const std::exception& failure);

}  // namespace vormlift
