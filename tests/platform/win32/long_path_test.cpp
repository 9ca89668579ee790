// Paths beyond MAX_PATH in the Windows file layer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file_system.h"
#include "platform/win32/wide_text.h"
#include "support/temp_dir.h"

namespace vormlift {
namespace {

// Absolute paths that are too long get the "\\?\" prefix, or "\\?\UNC\" for a share, with slashes,
// "." and ".." resolved first. Short, relative, already extended and device paths stay as given.
TEST(LongPaths, OnlyLongAbsolutePathsTakeTheExtendedForm) {
    const std::wstring part(60, L'p');
    const std::wstring deep = part + L"\\" + part + L"\\" + part + L"\\" + part + L"\\file.txt";  // 269 characters
    struct Case {
        std::wstring given;
        std::wstring expected;
    } cases[] = {
        {L"C:\\short\\file.txt", L"C:\\short\\file.txt"},
        {L"C:\\" + deep, L"\\\\?\\C:\\" + deep},
        // The form is taken literally: "/", "." and ".." are resolved before.
        {L"C:/" + part + L"/./x/../" + deep.substr(part.size() + 1), L"\\\\?\\C:\\" + deep},
        {L"\\\\server\\share\\" + deep, L"\\\\?\\UNC\\server\\share\\" + deep},
        {L"\\\\?\\C:\\" + deep, L"\\\\?\\C:\\" + deep},  // already in that form
        {L"\\\\.\\pipe\\" + deep, L"\\\\.\\pipe\\" + deep},
        {deep, deep},  // relative: stays as it is
    };
    // Both sides go through Narrow, so a mismatch prints as readable text.
    for (const Case& c : cases) {
        EXPECT_EQ(Narrow(ExtendedPath(c.given)), Narrow(c.expected)) << Narrow(c.given);
    }
}

TEST(LongPaths, FileOperationsInAFolderOf400Characters) {
    testing::TempDir dir;
    auto files = MakeFileSystem();
    std::string deep = dir.Path();
    // Each pass adds a 40-letter folder named by the next letter and makes it, without its
    // trailing separator, until the path reaches 400 characters.
    for (int i = 0; deep.size() < 400; ++i) {
        deep += std::string(40, static_cast<char>('a' + i)) + "\\";
        ASSERT_TRUE(files->MakeDirectory(deep.substr(0, deep.size() - 1))) << deep.size();
    }
    const std::string file = deep + "file.txt";
    ASSERT_TRUE(files->WriteWholeFile(file, "one", 3));
    ASSERT_TRUE(files->WriteWholeFile(file, "two", 3));  // replaced through a temporary name beside it
    ASSERT_TRUE(files->CopyOver(file, deep + "copy.txt"));
    ASSERT_TRUE(files->MoveOver(deep + "copy.txt", deep + "moved.txt"));
    // copy.txt was moved away, so besides the dot entries only the written file and the moved one
    // remain.
    const SearchResult found = files->Find(deep + "*.*");
    EXPECT_EQ(found.error, 0u);
    std::vector<std::string> names;
    for (const FoundEntry& entry : found.entries) {
        if (!entry.IsDots()) names.push_back(entry.name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"file.txt", "moved.txt"}));
    auto input = files->OpenForReading(deep + "moved.txt");
    ASSERT_TRUE(input);
    char read[3] = {};
    // Reading back "two" shows that the second write replaced the first.
    EXPECT_EQ(input->ReadAt(0, read, 3), 3u);
    EXPECT_EQ(std::string(read, 3), "two");
    input.reset();
    // RealPath and FreeSpace must work on the long path as well.
    EXPECT_FALSE(files->RealPath(file).empty());
    EXPECT_TRUE(files->FreeSpace(deep).has_value());
    EXPECT_TRUE(files->RemoveFile(deep + "moved.txt"));
    EXPECT_TRUE(files->RemoveFile(file));
    // With both files gone, the deepest folder is empty, and it alone is removed.
    EXPECT_TRUE(files->RemoveEmptyDirectory(deep.substr(0, deep.size() - 1)));
    EXPECT_FALSE(files->Exists(deep.substr(0, deep.size() - 1)));
}

}  // namespace
}  // namespace vormlift
