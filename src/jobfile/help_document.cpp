#include "jobfile/help_document.h"

#include "platform/file_system.h"
#include "platform/process.h"

namespace vormlift {

bool WriteHelpDocument(FileSystem& files, Process& process, const std::string& path) {
    const std::string_view document = process.HelpDocument();
    if (document.empty()) return false;
    return files.WriteWholeFile(path, document.data(), document.size());
}

}  // namespace vormlift
