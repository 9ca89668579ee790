#pragma once

#include <string>

namespace vormlift {

class FileSystem;
class Process;

/// The file name under which the help document is written.
inline constexpr char kHelpDocumentName[] = "Vormlift.Help.html";

/// Writes the embedded help document to `path`, replacing an existing file.
/// False when the program carries no document or the file cannot be written in full.
bool WriteHelpDocument(FileSystem& files, Process& process, const std::string& path);

}  // namespace vormlift
