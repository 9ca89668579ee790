// The unzip action on Windows: DOS attributes and read-only files.

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_system.h"
#include "support/temp_dir.h"
#include "unzip/action_fixtures.h"
#include "unzip/disk_listing.h"
#include "unzip/unzip_action.h"

namespace vormlift {
namespace {

using namespace testing;
using Texts = std::vector<std::string>;

// Converts the UTF-8 path to UTF-16 for the wide Win32 call; a missing file gives
// INVALID_FILE_ATTRIBUTES, whose set bits would match no case below.
DWORD AttributesOf(const std::string& path) {
    return GetFileAttributesW(std::filesystem::u8path(path).wstring().c_str());
}

// Replaces all attributes with read-only alone, so any hidden or system bit is cleared.
void MakeReadOnly(const std::string& path) {
    SetFileAttributesW(std::filesystem::u8path(path).wstring().c_str(), FILE_ATTRIBUTE_READONLY);
}

class UnzipOnWindows : public ::testing::Test {
protected:
    UnzipOnWindows() { std::filesystem::create_directories(std::filesystem::u8path(Out())); }
    // FILE_ATTRIBUTE_NORMAL is valid only on its own, so this clears every attribute at once.
    ~UnzipOnWindows() override {
        // Read-only files would stay behind the temporary directory's removal.
        for (const auto& path : TreeListing(Out())) {
            SetFileAttributesW(std::filesystem::u8path(InOut(path)).wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
    }

    std::string Out() const { return dir.Path() + "out"; }
    // Listings use '/' separators, which Native turns into the platform's form before joining.
    std::string InOut(const std::string& relative) const { return Out() + "\\" + Native(relative); }
    bool Unzip(const std::string& fixture) { return UnzipArchive(*files, FixturePath(fixture), Out()); }

    testing::TempDir dir;
    std::unique_ptr<FileSystem> files = MakeFileSystem();
};

TEST_F(UnzipOnWindows, DosAttributesOfTheEntryAreSet) {
    // A writable file already in place, so the check below shows the entry replaced it.
    dir.Write("out\\dos-readonly", "old");  // replaced by a file that is read-only
    ASSERT_TRUE(Unzip("action/modes.zip"));
    EXPECT_EQ(dir.Read("out\\dos-readonly"), "dos-readonly");
    // Only these three bits come from the entry; others, such as the archive bit, are left out of
    // the comparison.
    const DWORD kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    struct Case {
        const char* name;
        DWORD attributes;
    } cases[] = {
        {"dos-readonly", FILE_ATTRIBUTE_READONLY},
        {"dos-readonly-hidden", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN},
        {"dos-archive", 0},
        {"rw-r--r--", 0},                                   // a Unix mode has no DOS bits
        {"unix-made-dos-bits", FILE_ATTRIBUTE_READONLY},  // the low byte holds them
    };
    for (const auto& c : cases) EXPECT_EQ(AttributesOf(InOut(c.name)) & kept, c.attributes) << c.name;
}

TEST_F(UnzipOnWindows, ReadOnlyFileFailsTheActionAtItsEntry) {
    dir.Write("out\\docs\\readme.txt", "old text");
    // The existing file cannot be overwritten, so the run stops at this entry with only the
    // directory before it made.
    MakeReadOnly(InOut("docs/readme.txt"));
    EXPECT_FALSE(Unzip("action/tree.zip"));
    EXPECT_EQ(TreeListing(Out()), (Texts{"docs/", "docs/readme.txt"}));
    EXPECT_EQ(dir.Read("out\\docs\\readme.txt"), "old text");
}

TEST_F(UnzipOnWindows, SecondRunFailsAtTheFirstFileTheFirstMadeReadOnly) {
    ASSERT_TRUE(Unzip("action/modes.zip"));
    for (const char* name : {"dos-archive", "dos-readonly", "dos-readonly-hidden"}) {
        // The first run left some of these read-only, so they must be made writable before being
        // overwritten.
        SetFileAttributesW(std::filesystem::u8path(InOut(name)).wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
        dir.Write(std::string("out\\") + name, "changed");
    }
    // Only this file blocks the second run, so the run stops at this entry.
    MakeReadOnly(InOut("dos-readonly"));
    EXPECT_FALSE(Unzip("action/modes.zip"));
    // Every entry up to dos-readonly was unpacked again; it and those after it were not.
    EXPECT_EQ(dir.Read("out\\dos-readonly"), "changed");
    EXPECT_EQ(dir.Read("out\\dos-archive"), "changed");
    EXPECT_EQ(dir.Read("out\\rw-------"), "rw-------");
}

}  // namespace
}  // namespace vormlift
