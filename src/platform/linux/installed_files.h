#pragma once

#include <string>

namespace vormlift::posix {

/// The help document that a package installs with the program file `programPath`: for the
/// real program file PREFIX/bin/NAME, PREFIX/share/doc/vormlift/Vormlift.Help.html when that is
/// a regular file guarded against other users (see CheckFileTrust). Empty otherwise.
std::string InstalledHelpDocumentOf(const std::string& programPath);

/// True when the real path of `directory` is a folder of the system or of its packages
/// (/, /usr, /bin, /sbin, /lib, /lib32, /lib64, /libx32, /etc, /opt, /boot) or lies below one.
/// False when it does not exist or cannot be resolved.
bool IsSystemFolder(const std::string& directory);

}  // namespace vormlift::posix
