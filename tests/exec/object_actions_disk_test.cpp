// Copy, move and delete on the real file system of the platform, where spellings of one
// place and links are the system's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "fakes/app_harness.h"
#include "fakes/forwarding_file_system.h"
#include "report/messages.h"
#include "support/temp_dir.h"

namespace vormlift {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;
const std::string S(1, kPathSeparator);

// Every path below `root`, relative, with '/' and a trailing '/' for directories.
Paths Tree(const std::string& root) {
    Paths paths;
    // recursive_directory_iterator does not follow directory links unless asked to, so a link to a
    // directory is listed once and its contents are not listed.
    for (const auto& entry : fs::recursive_directory_iterator(fs::u8path(root))) {
        std::string relative = fs::relative(entry.path(), fs::u8path(root)).generic_u8string();
        // is_directory follows a link, so the is_symlink check keeps a directory link without the
        // trailing '/', and a link reads like a file entry.
        paths.push_back(relative + (entry.is_directory() && !entry.is_symlink() ? "/" : ""));
    }
    // The iterator's order is unspecified, so sorting lets two listings be compared with ==.
    std::sort(paths.begin(), paths.end());
    return paths;
}

class ObjectActionsOnDisk : public ::testing::Test {
protected:
    // Each test starts from app/program.txt and app/lib/x.dll in a fresh temporary directory.
    void SetUp() override {
        dir.Write("app" + S + "program.txt", "P");
        dir.Write("app" + S + "lib" + S + "x.dll", "X");
    }
    // Sends the action text through ObjectActionOf, so unknown texts copy, and returns
    // ProcessObject's result, which the tests expect to be false once a failure was reported.
    bool Process(const std::string& source, const std::string& target, const std::string& action) {
        return h.actions.ProcessObject({job.m_strName}, source, target, ObjectActionOf(action));
    }
    // Joins by plain concatenation; the relative names passed here never start with a separator.
    std::string Path(const std::string& relative) const { return dir.Path() + relative; }

    testing::TempDir dir;
    // The harness runs over ForwardingFileSystem, so the actions below change the real files under
    // dir.
    testing::AppHarnessOn<testing::ForwardingFileSystem> h;
    CVormlift& job = h.AddJob("update");
};

TEST_F(ObjectActionsOnDisk, CopyOrMoveIntoItselfIsRefusedHoweverItIsSpelt) {
    // Each row reaches into the source in another spelling: a child, a "." step, a ".." that
    // climbs back into app, and a file led through lib/.. onto itself.
    std::vector<std::pair<std::string, std::string>> rows = {
        {Path("app"), Path("app" + S + "backup" + S + "old")},
        {Path("app" + S + "."), Path("app" + S + "backup")},
        {Path("app" + S + "lib" + S + ".."), Path("app" + S + "." + S + "lib" + S + "new")},
        {Path("app" + S + "program.txt"), Path("app" + S + "lib" + S + ".." + S + "program.txt")},
    };
#ifdef _WIN32
    // Windows names ignore case, so APP is app.
    rows.push_back({Path("app"), Path("APP" + S + "Backup")});  // one place for Windows
#else
    // Elsewhere, shortcut is a directory link to app/lib, so shortcut/backup lies inside app.
    fs::create_directory_symlink(fs::u8path(Path("app" + S + "lib")), fs::u8path(Path("shortcut")));
    rows.push_back({Path("app"), Path("shortcut" + S + "backup")});
#endif
    // The snapshot is taken after the link exists, so the link is part of it.
    const Paths before = Tree(dir.Path());
    for (const auto& [source, target] : rows) {
        for (const char* action : {"copy", "move"}) {
            h.desktop.shown.clear();
            EXPECT_FALSE(Process(source, target, action)) << source << " -> " << target;
            EXPECT_EQ(h.Messages(), Paths{messages::TransferFailed("update", std::string(action) == "move", source,
                                                                   target, kInvalidArgumentError)});
            // Not even the directories a transfer would make first are left behind.
            EXPECT_EQ(Tree(dir.Path()), before) << source << " -> " << target;
        }
    }
}

TEST_F(ObjectActionsOnDisk, APatternTransfersEachMatchAsItselfOnEveryPlatform) {
    dir.Write("update" + S + "readme.txt", "new readme");
    dir.Write("update" + S + "bin" + S + "config.ini", "shipped");
    dir.Write("update" + S + "zz" + S + "config.ini", "shipped too");
    dir.Write("app" + S + "config.ini", "the user's");
    // "*.*" matches readme.txt, bin and zz, since names without a dot match too; each lands in app
    // under its own name, so the two config.ini files go to app/bin and app/zz and the user's
    // app/config.ini is not touched.
    EXPECT_TRUE(Process(Path("update" + S + "*.*"), Path("app"), "copy"));
    EXPECT_EQ(Tree(Path("app")), (Paths{"bin/", "bin/config.ini", "config.ini", "lib/", "lib/x.dll", "program.txt",
                                        "readme.txt", "zz/", "zz/config.ini"}));
    EXPECT_EQ(dir.Read("app" + S + "config.ini"), "the user's");
    EXPECT_EQ(dir.Read("app" + S + "readme.txt"), "new readme");
    EXPECT_TRUE(h.desktop.shown.empty());
}

TEST_F(ObjectActionsOnDisk, ADeleteWithAPatternDeletesEachMatch) {
    dir.Write("app" + S + "old.log", "");
    dir.Write("app" + S + "logs" + S + "a.log", "");
    // Only old.log at app's top matches: logs has no .log ending, and a.log inside it is not
    // searched.
    EXPECT_TRUE(Process(Path("app" + S + "*.log"), "", "delete"));
    EXPECT_EQ(Tree(Path("app")), (Paths{"lib/", "lib/x.dll", "logs/", "logs/a.log", "program.txt"}));
    // "l*" matches both lib and logs, and each is deleted as a whole tree.
    EXPECT_TRUE(Process(Path("app" + S + "l*"), "", "delete"));
    EXPECT_EQ(Tree(Path("app")), Paths{"program.txt"});
}

}  // namespace
}  // namespace vormlift
