// Unpacking side by side must leave exactly what unpacking entry after entry leaves: the
// same files with the same content, times and attributes, the same directories, and the same
// result, also when an entry fails part-way and what later entries had begun is taken back.

#include "unzip/unzip_action.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fakes/fake_file_system.h"
#include "unzip/action_fixtures.h"
#include "platform/path_style.h"

namespace vormlift {
namespace {

using namespace testing;

std::string P(const std::string& relative) { return FakeFileSystem::P(relative); }

// Prepares the fake before a run: existing files, failures to inject.
using Prepare = std::function<void(FakeFileSystem&)>;

// The result and everything under out, as one comparable text.
std::string UnpackAndDescribe(const std::string& fixture, const Prepare& prepare, unsigned workers) {
    FakeFileSystem fake;
    fake.AddDirectory(P("out"));
    fake.AddFile(P("u.zip"), Text(LoadFixture(fixture)));
    if (prepare) prepare(fake);
    const bool unpacked = UnzipArchive(fake, P("u.zip"), P("out"), workers);
    std::ostringstream description;
    description << (unpacked ? "unpacked" : "failed") << "\n";
    for (const std::string& path : fake.Listing(P("out"))) {
        description << path;
        if (path.back() != '/') {
            const std::string full = P("out/" + path);
            description << " time " << fake.ModificationTime(full) << " attributes " << fake.Attributes(full)
                        << " content " << std::hash<std::string>()(fake.Content(full));
        }
        description << "\n";
    }
    return description.str();
}

// How often each side-by-side run is repeated: which worker gets which entry changes from run
// to run. Three times, unless VORMLIFT_SIDE_BY_SIDE_ROUNDS says otherwise (the sanitizer build
// runs once).
int SideBySideRounds() {
    const char* rounds = std::getenv("VORMLIFT_SIDE_BY_SIDE_ROUNDS");
    return rounds != nullptr ? std::max(1, std::atoi(rounds)) : 3;
}

void ExpectSideBySideAsOneByOne(const std::string& fixture, const Prepare& prepare = nullptr) {
    SCOPED_TRACE(fixture);
    const std::string oneByOne = UnpackAndDescribe(fixture, prepare, 1);
    for (const unsigned workers : {2u, 3u, 8u}) {
        for (int round = 0; round < SideBySideRounds(); ++round) {
            ASSERT_EQ(UnpackAndDescribe(fixture, prepare, workers), oneByOne) << workers << " workers";
        }
    }
}

TEST(UnzipSideBySide, WholeArchivesAsOneByOne) {
    for (const char* fixture : {"action/crowd.zip", "action/tree.zip", "action/modes.zip", "action/large.zip",
                                "action/no_directory_entry.zip", "action/backslash_names.zip", "methods.zip"}) {
        ExpectSideBySideAsOneByOne(fixture);
    }
    const std::string crowd = UnpackAndDescribe("action/crowd.zip", nullptr, 4);
    EXPECT_EQ(crowd.rfind("unpacked\n", 0), 0u);
}

TEST(UnzipSideBySide, LaterEntriesAreTakenBackAfterAFailure) {
    ExpectSideBySideAsOneByOne("action/crowd_damaged.zip");
    // What stays: everything before f3/e05.txt, nothing after it.
    const std::string left = UnpackAndDescribe("action/crowd_damaged.zip", nullptr, 4);
    EXPECT_EQ(left.rfind("failed\n", 0), 0u);
    EXPECT_NE(left.find("f3/e04.txt"), std::string::npos);
    EXPECT_EQ(left.find("f3/e05.txt"), std::string::npos);
    EXPECT_EQ(left.find("f3/e06.txt"), std::string::npos);
    EXPECT_EQ(left.find("f4/"), std::string::npos);
    for (const FailingArchive& c : FailingArchives()) ExpectSideBySideAsOneByOne(c.fixture);
    for (std::size_t i = 0; i < RefusedNames().size(); ++i) ExpectSideBySideAsOneByOne(RefusedFixture(i));
    ExpectSideBySideAsOneByOne("action/trailing_backslash.zip");
}

TEST(UnzipSideBySide, ExistingFilesAndPlatformFailuresAsOneByOne) {
    const Prepare existing = [](FakeFileSystem& fake) {
        fake.AddDirectory(P("out/f1"));
        fake.AddFile(P("out/f1/e03.txt"), "old");
        fake.AddFile(P("out/f1/e07.txt"), "old");
        fake.AddFile(P("out/f5"), "a file where a folder is made");
    };
    ExpectSideBySideAsOneByOne("action/crowd.zip", existing);
    ExpectSideBySideAsOneByOne("action/crowd_damaged.zip", existing);
    for (const char* operation : {"create", "append", "stamp", "commit"}) {
        ExpectSideBySideAsOneByOne("action/crowd.zip", [operation](FakeFileSystem& fake) {
            fake.FailOn(operation, P("out/f2/e07.txt"), testing::AccessDeniedError());
        });
    }
    ExpectSideBySideAsOneByOne("action/crowd.zip", [](FakeFileSystem& fake) {
        fake.FailOn("mkdir", P("out/f3"), testing::AccessDeniedError());
    });
}

TEST(UnzipSideBySide, FilesAndDirectoriesOfOneNameAsOneByOne) {
    // A new file appears only at its commit, yet every later entry must find it there, as one
    // by one: a directory of its name is not made, nor one through it, and a file through it
    // cannot be made. x is large enough to be unpacked still when the later entries come.
    struct Case {
        const char* fixture;
        bool unpacked;
        std::vector<std::string> listing;  // of out, one by one and side by side alike
        const char* firstFile;             // the first entry's file, whole, or none
        std::size_t firstFileSize;
    } cases[] = {
        // x, x/, y/z: x/ is not made over the file x; y is made for y/z.
        {"found/unzip-file-then-directory-same-name.zip", true, {"x", "y/", "y/z"}, "x", 6000},
        {"action/file_then_directory.zip", true, {"after.txt", "x"}, "x", 300000},
        // x, x/y/, x/z, after.txt: x/y/ is not made; x/z fails, as x is a file.
        {"action/file_then_path_through.zip", false, {"x"}, "x", 300000},
        // x/, x, after.txt: the file x cannot be made over the directory.
        {"action/directory_then_file.zip", false, {"x/"}, nullptr, 0},
        {"action/dots_file_then_directory.zip", true, {"...", "after.txt"}, "...", 300000},
        // The fuzzer's finding ("...", then ".../") holds a damaged fourth central record: the
        // archive is refused before anything is written.
        {"found/unzip-action-fuzzer-abort.zip", false, {}, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        ExpectSideBySideAsOneByOne(c.fixture);
        for (const unsigned workers : {1u, 3u}) {
            FakeFileSystem fake;
            fake.AddDirectory(P("out"));
            fake.AddFile(P("u.zip"), Text(LoadFixture(c.fixture)));
            EXPECT_EQ(UnzipArchive(fake, P("u.zip"), P("out"), workers), c.unpacked) << workers << " workers";
            EXPECT_EQ(fake.Listing(P("out")), c.listing) << workers << " workers";
            if (c.firstFile != nullptr) {
                EXPECT_EQ(fake.Content(P(std::string("out/") + c.firstFile)).size(), c.firstFileSize);
            }
        }
    }
    // Over an existing directory x: the file x fails, and nothing is made through it.
    const Prepare directoryX = [](FakeFileSystem& fake) { fake.AddDirectory(P("out/x")); };
    ExpectSideBySideAsOneByOne("action/file_then_path_through.zip", directoryX);
    EXPECT_EQ(UnpackAndDescribe("action/file_then_path_through.zip", directoryX, 3), "failed\nx/\n");
}

TEST(UnzipSideBySide, ASecondEntryOfTheSameFileWaitsForTheFirst) {
    for (const unsigned workers : {1u, 2u, 4u}) {
        for (int round = 0; round < 5; ++round) {
            // The second entry names the first one's read-only file in other case.
            FakeFileSystem fake;
            fake.IgnoreCase();
            fake.AddDirectory(P("out"));
            fake.AddFile(P("u.zip"), Text(LoadFixture("action/twice_read_only.zip")));
            EXPECT_FALSE(UnzipArchive(fake, P("u.zip"), P("out"), workers)) << workers << " workers";
            EXPECT_EQ(fake.Listing(P("out")), std::vector<std::string>{"ro.txt"}) << workers << " workers";
        }
    }
}

}  // namespace
}  // namespace vormlift
