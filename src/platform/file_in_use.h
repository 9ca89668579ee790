#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vormlift {

/// True when `code`, the platform's code of a failed copy, move, replace or delete of `path`,
/// says that another program holds the file open, locked or mapped, or is deleting it, so that
/// the same call may succeed later: on Windows a sharing or lock violation, a mapped file, a
/// pending delete, and access denied on an existing file that is neither read-only nor a
/// directory (a running program's file); on Linux ETXTBSY and EBUSY. Never for a read-only file.
bool IsFileInUseError(std::uint32_t code, const std::string& path);

/// The programs that hold `path` open, each as "name (process id)"; empty when none are known
/// or the platform cannot tell (Linux; Windows without the Restart Manager).
std::vector<std::string> ProgramsUsingFile(const std::string& path);

}  // namespace vormlift
