#pragma once

#include <cstdint>
#include <string>

namespace vormlift {

/// Who besides the system's administrators may change a file.
enum class FileTrust {
    kGuarded,       ///< only its owner, who is the administrator or this user
    kOpenToOthers,  ///< someone else may change it, or it belongs to someone else
    kUnknown,       ///< it could not be checked (the platform's code is set)
};

/// Checks who may change the file `path` (a link is followed, as a read of it follows it).
/// Linux: kGuarded when its owner is root or this user and neither group nor others may write
/// it. Windows: kGuarded unless its access list lets everyone, authenticated users, users,
/// guests or anonymous logons write it, change its permissions or owner, or delete it (a file
/// without an access list lets everyone).
FileTrust CheckFileTrust(const std::string& path, std::uint32_t& error);

}  // namespace vormlift
