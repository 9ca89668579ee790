/*
 * Resolves real paths for two checks: finding the help document a package installs beside a
 * program's bin folder, and telling whether a directory lies in a system folder. The document is
 * returned only when it is a regular file that CheckFileTrust rates guarded. Links are resolved
 * first, so a link is judged by its target.
 */
#include "platform/linux/installed_files.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "base/path.h"
#include "platform/file_trust.h"
#include "platform/process.h"

namespace vormlift::posix {

namespace {

// Every link and "." or ".." resolved; empty when something on the way is missing.
std::string RealPathOf(const std::string& path) {
    // realpath with a null buffer allocates the result, and free releases it.
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

}  // namespace

std::string InstalledHelpDocumentOf(const std::string& programPath) {
    const std::string program = RealPathOf(programPath);
    const std::string directory = ParentPath(program, '/');
    if (program.empty() || LastPart(directory, '/') != "bin") return std::string();
    // The document lies where the package installs it, beside the program's bin folder.
    const std::string document =
        JoinPath(JoinPath(ParentPath(directory, '/'), "share/doc/vormlift", '/'), kHelpDocumentName, '/');
    struct stat info {};
    // Anything but a regular file under that name is rejected; stat follows links.
    if (::stat(document.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::string();
    std::uint32_t error = 0;
    return CheckFileTrust(document, error) == FileTrust::kGuarded ? document : std::string();
}

bool IsSystemFolder(const std::string& directory) {
    const std::string real = RealPathOf(directory);
    if (real.empty()) return false;
    if (real == "/") return true;
    for (const char* folder : {"/usr", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/etc", "/opt", "/boot"}) {
        if (IsSameOrBelow(real, folder, '/')) return true;
    }
    return false;
}

}  // namespace vormlift::posix
