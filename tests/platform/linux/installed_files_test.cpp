// Where a package put the program's files, and which folders belong to the system.
#include "platform/linux/installed_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "support/temp_dir.h"

namespace vormlift {
namespace {

// An installation below a test folder: PREFIX/bin/vormlift and its help document.
class InstalledHelpDocument : public ::testing::Test {
protected:
    // Members are initialized before this body runs, so prefix, program and document already name
    // paths below the test folder; the chmod fixes the document at 0644 whatever the umask.
    InstalledHelpDocument() {
        std::filesystem::create_directories(prefix + "bin");
        std::filesystem::create_directories(prefix + "share/doc/vormlift");
        folder.Write("usr/bin/vormlift", "program");
        folder.Write("usr/share/doc/vormlift/Vormlift.Help.html", "<html>Hilfe</html>");
        ::chmod(document.c_str(), 0644);
    }

    // Must stay declared before prefix, program and document, which are initialized from its
    // Path() in declaration order.
    testing::TempDir folder;
    const std::string prefix = folder.Path() + "usr/";
    const std::string program = prefix + "bin/vormlift";
    const std::string document = prefix + "share/doc/vormlift/Vormlift.Help.html";
};

// The link in app names another folder, yet the document is still found under the link's target,
// and a path with .. and . components resolves to the same file.
TEST_F(InstalledHelpDocument, IsFoundBesideTheRealProgramFile) {
    EXPECT_EQ(posix::InstalledHelpDocumentOf(program), document);
    // Started through a link in another folder (an application's folder): the program file counts.
    std::filesystem::create_directories(folder.Path() + "app");
    std::filesystem::create_symlink(program, folder.Path() + "app/vormlift");
    EXPECT_EQ(posix::InstalledHelpDocumentOf(folder.Path() + "app/vormlift"), document);
    EXPECT_EQ(posix::InstalledHelpDocumentOf(folder.Path() + "app/../usr/bin/./vormlift"), document);
}

// Cases run in order on one fixture and their changes accumulate: the two bad program paths are
// judged while the document is still intact, the folder case replaces the 0666 file, and
// remove_all is needed for the last case because the document is by then a folder.
TEST_F(InstalledHelpDocument, IsNotUsedWhenMissingMisplacedOrOpenToOthers) {
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string programPath;
    } cases[] = {
        {"a program outside a bin folder", [] {}, folder.Path() + "usr/vormlift"},
        {"a program that does not exist", [] {}, prefix + "bin/anderes"},
        {"a document that others may change", [this] { ::chmod(document.c_str(), 0666); }, program},
        {"a folder in the document's place",
         [this] {
             std::filesystem::remove(document);
             std::filesystem::create_directory(document);
         },
         program},
        {"no document", [this] { std::filesystem::remove_all(document); }, program},
    };
    // Gives the first case a real program file, so it fails only for lacking a bin folder.
    folder.Write("usr/vormlift", "program");
    for (const Case& c : cases) {
        c.change();
        EXPECT_EQ(posix::InstalledHelpDocumentOf(c.programPath), "") << c.what;
    }
}

TEST(IsSystemFolder, JudgesTheRealPath) {
    const testing::TempDir folder;
    std::filesystem::create_directories(folder.Path() + "usr/bin");
    // The link lies in a test folder but resolves to /usr/lib, so it must count as a system
    // folder.
    std::filesystem::create_directory_symlink("/usr/lib", folder.Path() + "lib-link");
    struct Case {
        std::string directory;
        bool expected;
    } cases[] = {
        {"/usr/bin", true},
        {"/usr/bin/", true},
        {"/bin", true},
        {"/usr/local/bin", true},
        {"/etc", true},
        {"/", true},
        {"/tmp/../usr/bin", true},
        {folder.Path() + "lib-link", true},  // a link into the system is the system
        {folder.Path(), false},
        {folder.Path() + "usr/bin", false},  // named like it, but not it
        {folder.Path() + "missing", false},
        {"/tmp", false},
    };
    for (const Case& c : cases) EXPECT_EQ(posix::IsSystemFolder(c.directory), c.expected) << c.directory;
}

}  // namespace
}  // namespace vormlift
