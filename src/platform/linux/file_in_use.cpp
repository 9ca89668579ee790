#include <cerrno>

#include "platform/file_in_use.h"

namespace vormlift {

// A rename or unlink replaces a file that others hold open; only a running program's text
// (ETXTBSY) and a busy mount or system file (EBUSY) refuse.
bool IsFileInUseError(std::uint32_t code, const std::string&) { return code == ETXTBSY || code == EBUSY; }

std::vector<std::string> ProgramsUsingFile(const std::string&) { return {}; }

}  // namespace vormlift
