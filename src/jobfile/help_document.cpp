#include "jobfile/help_document.h"

#include "platform/desktop.h"
#include "platform/file_system.h"
#include "platform/path_style.h"
#include "platform/temporary_name.h"

namespace vormlift {

namespace {

// A fresh folder in the temporary directory: a shared one may hold a file or link of that name
// that someone else placed, a folder this run made cannot. Empty when none could be made.
std::string MakeOwnTemporaryFolder(FileSystem& files) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string folder =
            files.TemporaryDirectory() + "vormlift-hilfe-" + ProcessToken() + std::to_string(attempt);
        if (files.MakeDirectory(folder)) return folder + kPathSeparator;
    }
    return std::string();
}

}  // namespace

bool WriteHelpDocument(FileSystem& files, Process& process, const std::string& path) {
    const std::string_view document = process.HelpDocument();
    if (document.empty()) return false;
    return files.WriteWholeFile(path, document.data(), document.size());
}

HelpDocumentShown ShowHelpDocument(FileSystem& files, Process& process, Desktop& desktop,
                                   const std::string& programDirectory) {
    HelpDocumentShown shown;
    shown.path = process.InstalledHelpDocument();
    if (shown.path.empty() && !process.HelpDocument().empty()) {
        // Beside the program, as it always was, but never into a folder of the system, where a
        // file would belong to no package and outlive its removal.
        if (!process.ProgramDirectoryIsSystemFolder() &&
            WriteHelpDocument(files, process, programDirectory + kHelpDocumentName)) {
            shown.path = programDirectory + kHelpDocumentName;
        } else if (const std::string folder = MakeOwnTemporaryFolder(files); !folder.empty()) {
            if (WriteHelpDocument(files, process, folder + kHelpDocumentName)) {
                shown.path = folder + kHelpDocumentName;
            } else {
                files.RemoveEmptyDirectory(folder.substr(0, folder.size() - 1));
            }
        }
    }
    if (!shown.path.empty()) shown.opened = desktop.OpenFile(shown.path);
    return shown;
}

}  // namespace vormlift
