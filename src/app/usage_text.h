#pragma once

#include <string>

namespace vormlift {

/// The program's version, as the build sets it: "1.0.0".
std::string ProgramVersion();

/// The short usage text of /? and --help for the program called `caption`: parameters, exit
/// codes and where the full job-file description is. Lines end with LF.
std::string UsageText(const std::string& caption);

/// The answer to /version and --version: "Vormlift 1.0.0", LF.
std::string VersionText();

}  // namespace vormlift
