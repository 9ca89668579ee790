#pragma once

#include <string>

namespace vormlift {

/// The program's version, as the build sets it: "1.0.0".
std::string ProgramVersion();

/// The short usage text of /? and --help for the program called `caption`, laid out for a
/// terminal of 80 columns (no line longer than 79): parameters, exit codes and where the full
/// job-file description is. Lines end with LF.
std::string UsageText(const std::string& caption);

/// The same content for a message box in a proportional font: no columns, each parameter on a
/// line of its own with its description in short lines below it, so that no line is long enough
/// for the box to wrap it (at most kUsageBoxLineLength characters). Lines end with LF.
std::string UsageBoxText(const std::string& caption);

/// The longest line of UsageBoxText, in characters, with a caption of up to 12 characters:
/// Wine's message box in its default font keeps lines of this length whole, and wrapped 50.
inline constexpr std::size_t kUsageBoxLineLength = 46;

/// The answer to /version and --version: "Vormlift 1.0.0", LF.
std::string VersionText();

}  // namespace vormlift
