#pragma once

#include <string>

#include "platform/process.h"

namespace vormlift {

class Desktop;
class FileSystem;

/// Writes the embedded help document to `path`, replacing an existing file.
/// False when the program carries no document or the file cannot be written in full.
bool WriteHelpDocument(FileSystem& files, Process& process, const std::string& path);

/// What showing the help document came to.
struct HelpDocumentShown {
    std::string path;     ///< the document opened or tried; empty when no copy could be written
    bool opened = false;  ///< a program to open it was started
};

/// Shows the help document, the answer "Yes" to the help question: the copy that the program's
/// package installed, when there is one; else the carried document written beside the program
/// in `programDirectory` (ending with a separator), unless that is a system folder or refuses
/// it, else into a new folder of its own in the temporary directory, which nobody else can
/// have prepared; then opened with its program.
HelpDocumentShown ShowHelpDocument(FileSystem& files, Process& process, Desktop& desktop,
                                   const std::string& programDirectory);

}  // namespace vormlift
