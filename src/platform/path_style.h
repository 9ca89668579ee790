#pragma once

#include <cstdint>

namespace vormlift {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
/// The platform's error code for an invalid argument (ERROR_INVALID_PARAMETER).
inline constexpr std::uint32_t kInvalidArgumentError = 87;
/// The platform's error code for a name that is taken (ERROR_ALREADY_EXISTS).
inline constexpr std::uint32_t kAlreadyExistsError = 183;
#else
inline constexpr char kPathSeparator = '/';
/// The platform's error code for an invalid argument (EINVAL).
inline constexpr std::uint32_t kInvalidArgumentError = 22;
/// The platform's error code for a name that is taken (EEXIST).
inline constexpr std::uint32_t kAlreadyExistsError = 17;
#endif

}  // namespace vormlift
