// The unzip action on the platform's real file system, in a temporary directory.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "platform/file_system.h"
#include "platform/path_style.h"
#include "support/temp_dir.h"
#include "unzip/action_fixtures.h"
#include "unzip/disk_listing.h"
#include "unzip/dos_date_time.h"
#include "unzip/unzip_action.h"

namespace vormlift {
namespace {

using namespace testing;
using Texts = std::vector<std::string>;

// Each test gets a fresh TempDir and the platform's real FileSystem from MakeFileSystem. The
// constructor creates out inside the directory, so the action always starts with an existing,
// empty target.
class UnzipOnDisk : public ::testing::Test {
protected:
    UnzipOnDisk() { std::filesystem::create_directories(std::filesystem::u8path(Out())); }

    std::string Out() const { return dir.Path() + "out"; }
    // Paths in the tests are written with '/', so the relative part goes through Native before it
    // is joined to out with the platform separator.
    std::string InOut(const std::string& relative) const { return dir.Path() + "out" + kPathSeparator + Native(relative); }
    // No worker count is passed, so UnzipArchive's default applies, unlike the tests on the fake
    // file system, which fix one worker.
    bool Unzip(const std::string& fixture) { return UnzipArchive(*files, FixturePath(fixture), Out()); }

    testing::TempDir dir;
    std::unique_ptr<FileSystem> files = MakeFileSystem();
};

TEST_F(UnzipOnDisk, UnpacksFilesWithTheirContentAndTimesAndNothingElse) {
    ASSERT_TRUE(Unzip("action/tree.zip"));
    EXPECT_EQ(TreeListing(Out()), PathsOf(TreeFiles()));
    for (const ExpectedFile& file : TreeFiles()) {
        // Names ending in '/' are directories: they have neither content nor a time to compare.
        if (file.path.back() == '/') continue;
        EXPECT_EQ(dir.Read("out" + std::string(1, kPathSeparator) + Native(file.path)), file.content) << file.path;
        // The expected time is the entry's DOS stamp passed through DosDateTimeToLocalTime, so the
        // check is made against local time on the disk.
        EXPECT_EQ(ModificationTime(InOut(file.path)), DosDateTimeToLocalTime(file.dosStamp)) << file.path;
    }
    // Once more over its own result: every file is replaced, nothing is left beside them.
    dir.Write("out" + std::string(1, kPathSeparator) + "top.txt", "changed");
    ASSERT_TRUE(Unzip("action/tree.zip"));
    EXPECT_EQ(TreeListing(Out()), PathsOf(TreeFiles()));
    EXPECT_EQ(dir.Read("out" + std::string(1, kPathSeparator) + "top.txt"), "x");
}

TEST_F(UnzipOnDisk, LargeFilesGoThroughWhole) {
    ASSERT_TRUE(Unzip("action/large.zip"));
    const std::string payload = Payload("text-2500000");
    // EXPECT_TRUE over == keeps gtest from printing both payloads when the check fails.
    EXPECT_TRUE(dir.Read(Native("out/large-deflated.bin")) == payload);
    EXPECT_TRUE(dir.Read(Native("out/large-stored.bin")) == payload);
    EXPECT_EQ(TreeListing(Out()), (Texts{"large-deflated.bin", "large-stored.bin"}));
}

TEST_F(UnzipOnDisk, StoredAndDeflatedEntriesOfEverySize) {
    // methods.zip lists stored/ but not deflated/: that directory is made for its files.
    ASSERT_TRUE(Unzip("methods.zip"));
    for (const char* folder : {"stored/", "deflated/"}) {
        // Each payload is checked in both folders, which covers both methods and the directory
        // that is made without an entry of its own.
        for (const char* payload : {"empty", "one", "exact-1024", "text-5000", "mixed-200000"}) {
            const std::string relative = std::string(folder) + payload + ".bin";
            EXPECT_TRUE(dir.Read(Native("out/" + relative)) == Payload(payload)) << relative;
        }
    }
}

TEST_F(UnzipOnDisk, NamesLeadingOutsideTheTargetWriteNothingThere) {
    const Texts names = RefusedNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_FALSE(Unzip(RefusedFixture(i))) << names[i];
        // The whole temporary directory is listed, not just out, so anything written beside or
        // above the target shows. out is not cleared between fixtures, so ok.txt from each run
        // stays, and the same listing must hold after every run.
        EXPECT_EQ(TreeListing(dir.Path()), (Texts{"out/", "out/ok.txt"})) << names[i];
    }
}

TEST_F(UnzipOnDisk, ExistingFileKeepsItsContentWhenItsEntryFails) {
    for (const FailingArchive& c : FailingArchives()) {
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(std::string(c.fixture) + (existing ? " over existing files" : ""));
            // Cleared and remade for every run, so one case's files cannot satisfy the next.
            std::filesystem::remove_all(std::filesystem::u8path(Out()));
            std::filesystem::create_directories(std::filesystem::u8path(Out()));
            if (existing) {
                dir.Write(Native("out/a.txt"), "old a");
                dir.Write(Native("out/b.txt"), "old b");
            }
            EXPECT_FALSE(Unzip(c.fixture));
            // With old a.txt and b.txt present, the listing is those two names however far the
            // archive got. Without them, it holds only the entries unpacked before the failure.
            Texts expected = existing ? Texts{"a.txt", "b.txt"} : c.unpackedBefore;
            // Nothing half written under a final name, no temporary file beside them.
            EXPECT_EQ(TreeListing(Out()), expected);
            for (const char* name : {"a.txt", "b.txt"}) {
                const bool unpacked =
                    std::find(c.unpackedBefore.begin(), c.unpackedBefore.end(), name) != c.unpackedBefore.end();
                // An entry unpacked before the failure holds the text-5000 payload. One that was
                // not unpacked keeps its old content when it existed, and is absent from the
                // listing otherwise.
                if (unpacked) {
                    EXPECT_EQ(dir.Read(Native(std::string("out/") + name)), Payload("text-5000")) << name;
                } else if (existing) {
                    EXPECT_EQ(dir.Read(Native(std::string("out/") + name)), std::string("old ") + name[0]) << name;
                }
            }
        }
    }
}

TEST_F(UnzipOnDisk, FilesAndDirectoriesOfOneNameAsOneByOneWithAnyNumberOfWorkers) {
    struct Case {
        const char* fixture;
        bool unpacked;
        Texts listing;
        std::size_t xSize;  // of the file x
    } cases[] = {
        // x, x/, y/z: x/ is not made over the file x; y is made for y/z.
        {"found/unzip-file-then-directory-same-name.zip", true, {"x", "y/", "y/z"}, 6000},
        {"action/file_then_directory.zip", true, {"after.txt", "x"}, 300000},
        {"action/file_then_path_through.zip", false, {"x"}, 300000},  // x/z fails: x is a file
        {"action/directory_then_file.zip", false, {"x/"}, 0},         // the file x fails
    };
    // Every case runs with 1, 2, 3 and 8 workers. The result, the listing and the size of x must
    // come out the same as when the entries are handled one by one.
    for (const Case& c : cases) {
        for (const unsigned workers : {1u, 2u, 3u, 8u}) {
            SCOPED_TRACE(std::string(c.fixture) + ", " + std::to_string(workers) + " workers");
            std::filesystem::remove_all(std::filesystem::u8path(Out()));
            std::filesystem::create_directories(std::filesystem::u8path(Out()));
            EXPECT_EQ(UnzipArchive(*files, FixturePath(c.fixture), Out(), workers), c.unpacked);
            EXPECT_EQ(TreeListing(Out()), c.listing);
            // 0 means there is no file x to check: in directory_then_file.zip, x ends up a
            // directory.
            if (c.xSize != 0) {
                EXPECT_EQ(dir.Read(Native("out/x")).size(), c.xSize);
            }
        }
    }
}

TEST_F(UnzipOnDisk, DamagedCentralDirectoriesWriteNothing) {
    // Written once before the loop: every refused fixture must leave this file and its content as
    // they were.
    dir.Write(Native("out/a.txt"), "old a");
    for (const std::string& fixture : RefusedDirectories()) {
        EXPECT_FALSE(Unzip(fixture)) << fixture;
        EXPECT_EQ(TreeListing(Out()), Texts{"a.txt"}) << fixture;
        EXPECT_EQ(dir.Read(Native("out/a.txt")), "old a") << fixture;
    }
}

TEST_F(UnzipOnDisk, NamesInTheEncodingTheyWereWrittenIn) {
    struct Case {
        const char* fixture;
        Texts listing;
    } cases[] = {
        {"tools/infozip_streamed.zip", {"-"}},  // the name zip gives standard input
        // Code page 437, as Windows' zip writer stores names; a backslash separates.
        {"action/cp437_names.zip", {"Größe ändern.txt", "Übersicht/", "Übersicht/Maße.txt"}},
        // Two names that a reading as anything but code page 437 would make one.
        {"action/cp437_two_names.zip", {"ä.txt", "ö.txt"}},
        // UTF-8 unflagged (Linux zip tools) and flagged.
        {"action/utf8_names.zip", {"Ärger.txt", "Öl/", "Öl/Straße.txt"}},
        // Tools that write no directory entries.
        {"tools/infozip_D.zip", {"app/", "app/bin/", "app/bin/tool", "app/lib/", "app/lib/plugins/",
                                 "app/lib/plugins/one.so", "app/readme.txt", "top.txt"}},
        {"tools/zipfile_no_dirs.zip", {"app/", "app/bin/", "app/bin/tool", "app/lib/", "app/lib/plugins/",
                                       "app/lib/plugins/one.so", "app/readme.txt", "top.txt"}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(std::filesystem::u8path(Out()));
        std::filesystem::create_directories(std::filesystem::u8path(Out()));
        EXPECT_TRUE(Unzip(c.fixture)) << c.fixture;
        EXPECT_EQ(TreeListing(Out()), c.listing) << c.fixture;
    }
    // Only this last case's files remain here, since out is cleared before each case.
    EXPECT_EQ(dir.Read(Native("out/app/readme.txt")), "Release 2\n");  // zipfile_no_dirs.zip's
}

TEST_F(UnzipOnDisk, Zip64ArchivesUnpackLikeAnyOther) {
    // Three ZIP64 layouts of the same two files and one directory must give the same tree and the
    // same content.
    for (const char* fixture : {"action/zip64_markers.zip", "action/zip64_prefixed.zip", "action/zip64_count_only.zip"}) {
        std::filesystem::remove_all(std::filesystem::u8path(Out()));
        std::filesystem::create_directories(std::filesystem::u8path(Out()));
        EXPECT_TRUE(Unzip(fixture)) << fixture;
        EXPECT_EQ(TreeListing(Out()), (Texts{"second.txt", "z64/", "z64/first.txt"})) << fixture;
        EXPECT_EQ(dir.Read(Native("out/second.txt")), "second") << fixture;
    }
}

TEST_F(UnzipOnDisk, DosReadOnlyEntriesBecomeReadOnlyFiles) {
    ASSERT_TRUE(Unzip("action/modes.zip"));
    namespace fs = std::filesystem;
    // Tests the owner-write bit that std::filesystem reports for the unpacked file. dos-archive
    // carries no read-only bit and must stay writable. The hidden bit must not keep the read-only
    // bit from applying.
    const auto writable = [&](const char* name) {
        return (fs::status(fs::u8path(InOut(name))).permissions() & fs::perms::owner_write) != fs::perms::none;
    };
    EXPECT_FALSE(writable("dos-readonly"));
    EXPECT_FALSE(writable("dos-readonly-hidden"));
    EXPECT_TRUE(writable("dos-archive"));
}

}  // namespace
}  // namespace vormlift
