#pragma once

#include <string>
#include <string_view>

namespace vormlift {

class Process;

/// The caption of every message and record: the program file's name without its extension;
/// "Vormlift" when that leaves nothing.
std::string CaptionFromProgramPath(const std::string& programPath);

/// Writes the one record of a run that an unexpected failure ended (`what`: what the failure
/// says of itself, such as running out of memory): `caption` ("Vormlift" when empty), ": ",
/// a fixed German text, `what`, LF. The record is built on the stack, cut at a character
/// boundary where it would not fit, so that it can be written when no memory is left.
void WriteInternalErrorRecord(Process& process, std::string_view caption, std::string_view what);

}  // namespace vormlift
