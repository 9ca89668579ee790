// The unzip action on the fake file system: what it makes, in which order, and what it
// leaves when an entry fails.

#include "unzip/unzip_action.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

#include "fakes/fake_file_system.h"
#include "platform/file_system_decorator.h"
#include "platform/path_style.h"
#include "unzip/action_fixtures.h"
#include "unzip/dos_date_time.h"

namespace vormlift {
namespace {

using namespace testing;
using Texts = std::vector<std::string>;

std::string P(const std::string& relative) { return FakeFileSystem::P(relative); }

// One worker: the attempts come in archive order.
constexpr unsigned kOneByOne = 1;

class UnzipOnFakes : public ::testing::Test {
protected:
    UnzipOnFakes() { fake.AddDirectory(P("out")); }

    // Unpacks the fixture, stored as u.zip, into out.
    bool Unzip(const std::string& fixture, const std::string& target = P("out")) {
        const Bytes archive = LoadFixture(fixture);
        fake.AddFile(P("u.zip"), Text(archive));
        return UnzipArchive(fake, P("u.zip"), target, kOneByOne);
    }

    Texts Created() const {
        Texts created;
        for (const auto& attempt : fake.attempts) {
            if (attempt.rfind("create ", 0) == 0) created.push_back(attempt.substr(7));
        }
        return created;
    }

    FakeFileSystem fake;
};

// The support log's words for a failed unpack: the first entry in the archive that failed, and
// what was wrong with it, also when a later entry failed earlier beside it.
TEST_F(UnzipOnFakes, TheFailureNamesTheFirstEntryThatFailedAndWhy) {
    struct Case {
        const char* fixture;
        unsigned workers;
        std::string why;
    } cases[] = {
        {"damaged/deflated_crc_mismatch.zip", 1, "Eintrag 'b.txt': CRC-32 stimmt nicht"},
        {"damaged/stored_byte_flipped.zip", 2, "Eintrag 'a.txt': CRC-32 stimmt nicht"},
        {"damaged/crc_then_refused_name.zip", 2, "Eintrag 'a.txt': CRC-32 stimmt nicht"},
        {"damaged/crc_then_refused_name.zip", 1, "Eintrag 'a.txt': CRC-32 stimmt nicht"},
        {"damaged/local_extra_overlap.zip", 2, "Einträge teilen sich Daten oder reichen in das zentrale Verzeichnis"},
        {"damaged/deflated_size_larger.zip", 1, "Eintrag 'b.txt': Größe weicht vom zentralen Verzeichnis ab"},
        {"damaged/no_end_record.zip", 1, "kein gültiges ZIP-Archiv"},
    };
    for (const Case& c : cases) {
        FakeFileSystem files;
        files.AddDirectory(P("out"));
        files.AddFile(P("u.zip"), Text(LoadFixture(c.fixture)));
        std::string why;
        EXPECT_FALSE(UnzipArchive(files, P("u.zip"), P("out"), c.workers, nullptr, nullptr, nullptr, &why)) << c.fixture;
        EXPECT_EQ(why, c.why) << c.fixture << " with " << c.workers;
    }
    const Texts refused = RefusedNames();
    for (std::size_t i = 0; i < refused.size(); ++i) {
        FakeFileSystem files;
        files.AddDirectory(P("out"));
        files.AddFile(P("u.zip"), Text(LoadFixture(RefusedFixture(i))));
        std::string why;
        EXPECT_FALSE(UnzipArchive(files, P("u.zip"), P("out"), kOneByOne, nullptr, nullptr, nullptr, &why));
        // The refused entry is the second, after ok.txt; one without a name is told by its number.
        const std::string entry = refused[i].empty() ? "Eintrag 2" : "Eintrag '" + refused[i] + "'";
        EXPECT_EQ(why, entry + ": Name abgelehnt: er führt aus dem Ziel hinaus oder ist kein Dateiname");
    }
}

TEST_F(UnzipOnFakes, UnpacksDirectoriesAndFilesWithTheirTimesAndAttributes) {
    ASSERT_TRUE(Unzip("action/tree.zip"));
    EXPECT_EQ(fake.Listing(P("out")), PathsOf(TreeFiles()));
    for (const ExpectedFile& file : TreeFiles()) {
        if (file.path.back() == '/') continue;
        EXPECT_EQ(fake.Content(P("out/" + file.path)), file.content) << file.path;
        // A file of 0 bytes is stamped too.
        EXPECT_EQ(fake.ModificationTime(P("out/" + file.path)), DosDateTimeToLocalTime(file.dosStamp)) << file.path;
    }
    EXPECT_EQ(fake.Attributes(P("out/top.txt")), 0x20u);
    // Each directory once, without its last '/', with the platform's separators; each file once.
    EXPECT_EQ(fake.attempts, (Texts{"mkdir " + P("out/docs"), "create " + P("out/docs/readme.txt"),
                                     "mkdir " + P("out/docs/sub"), "create " + P("out/docs/sub/mixed.bin"),
                                     "create " + P("out/empty.txt"), "create " + P("out/top.txt")}));
}

TEST_F(UnzipOnFakes, TargetWithOrWithoutSeparatorGivesTheSameResult) {
    Texts targets = {P("out"), P("out") + kPathSeparator};
    if (kPathSeparator == '\\') targets.push_back(P("out") + "/");
    for (const std::string& target : targets) {
        FakeFileSystem fresh;
        fresh.AddDirectory(P("out"));
        fresh.AddFile(P("u.zip"), Text(LoadFixture("action/tree.zip")));
        EXPECT_TRUE(UnzipArchive(fresh, P("u.zip"), target, kOneByOne)) << target;
        EXPECT_EQ(fresh.Listing(P("out")), PathsOf(TreeFiles())) << target;
        // A separator is added only when the target ends with none.
        const bool ends = target.back() == kPathSeparator || target.back() == '/';
        EXPECT_EQ(fresh.attempts.front(), "mkdir " + target + (ends ? "" : std::string(1, kPathSeparator)) + "docs")
            << target;
    }
}

TEST_F(UnzipOnFakes, DirectoriesOnTheWayToAFileAreMadeInsideTheTarget) {
    // No entry for docs/: it is made for docs/readme.txt, once.
    EXPECT_TRUE(Unzip("action/no_directory_entry.zip"));
    EXPECT_EQ(fake.Listing(P("out")), (Texts{"docs/", "docs/readme.txt", "first.txt", "last.txt"}));
    EXPECT_EQ(fake.Content(P("out/docs/readme.txt")), Payload("text-5000"));
    EXPECT_EQ(fake.attempts, (Texts{"create " + P("out/first.txt"), "mkdir " + P("out/docs"),
                                     "create " + P("out/docs/readme.txt"), "create " + P("out/last.txt")}));

    // Deeper, in the names of three tools; an existing directory is taken as it is.
    FakeFileSystem again;
    again.AddDirectory(P("out/a"));
    again.AddFile(P("u.zip"), Text(LoadFixture("action/deep_without_directories.zip")));
    EXPECT_TRUE(UnzipArchive(again, P("u.zip"), P("out"), kOneByOne));
    EXPECT_EQ(again.Listing(P("out")), (Texts{"a/", "a/b/", "a/b/c/", "a/b/c/one.txt", "a/b/two.txt", "x/",
                                              "x/y/", "x/y/three.txt"}));
}

TEST_F(UnzipOnFakes, AFileOrALinkWhereADirectoryMustBeFailsTheEntry) {
    // A file docs, or a link docs that leads elsewhere: docs/readme.txt fails, first.txt stays,
    // last.txt is not unpacked, and nothing is written through the link.
    for (const bool link : {false, true}) {
        FakeFileSystem fresh;
        fresh.AddDirectory(P("out"));
        fresh.AddDirectory(P("elsewhere"));
        if (link) {
            fresh.AddLink(P("out/docs"), P("elsewhere"), true);
        } else {
            fresh.AddFile(P("out/docs"), "a file");
        }
        fresh.AddFile(P("u.zip"), Text(LoadFixture("action/no_directory_entry.zip")));
        EXPECT_FALSE(UnzipArchive(fresh, P("u.zip"), P("out"), kOneByOne)) << link;
        EXPECT_EQ(fresh.Listing(P("out")), (Texts{"docs", "first.txt"})) << link;
        EXPECT_EQ(fresh.Listing(P("elsewhere")), Texts{}) << link;
        const std::string inside = P("out/docs") + kPathSeparator;
        EXPECT_TRUE(std::none_of(fresh.attempts.begin(), fresh.attempts.end(), [&](const std::string& attempt) {
            return attempt.find(inside) != std::string::npos;
        })) << link;
    }
}

TEST_F(UnzipOnFakes, ExistingFilesAndDirectoriesAreTakenOver) {
    fake.AddFile(P("out/docs/readme.txt"), "old text");
    fake.AddFile(P("out/kept.txt"), "not in the archive");
    EXPECT_TRUE(Unzip("action/tree.zip"));  // the directory docs exists: its entry's failure is ignored
    EXPECT_EQ(fake.Content(P("out/docs/readme.txt")), Payload("text-5000"));
    EXPECT_EQ(fake.Content(P("out/kept.txt")), "not in the archive");
    EXPECT_TRUE(Unzip("action/tree.zip"));  // and again over its own result
    EXPECT_EQ(fake.Content(P("out/docs/sub/mixed.bin")), Payload("mixed-200000"));
}

TEST_F(UnzipOnFakes, NamesLeadingOutsideTheTargetFailBeforeAnythingIsMadeForThem) {
    const Texts names = RefusedNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        FakeFileSystem fresh;
        fresh.AddDirectory(P("out"));
        fresh.AddFile(P("u.zip"), Text(LoadFixture(RefusedFixture(i))));
        EXPECT_FALSE(UnzipArchive(fresh, P("u.zip"), P("out"), kOneByOne)) << names[i];
        // ok.txt before it is unpacked; nothing is tried for the name, and nothing after it.
        EXPECT_EQ(fresh.attempts, Texts{"create " + P("out") + kPathSeparator + "ok.txt"}) << names[i];
        EXPECT_EQ(fresh.Listing(P("")), (Texts{"out/", "out/ok.txt", "u.zip"})) << names[i];
    }
}

TEST_F(UnzipOnFakes, BackslashesSeparateNamesOnEveryPlatform) {
    // folder\ is a directory; a\b.txt a file b.txt in a.
    EXPECT_TRUE(Unzip("action/trailing_backslash.zip"));
    EXPECT_EQ(fake.Listing(P("out")), (Texts{"after.txt", "folder/", "ok.txt"}));
    EXPECT_TRUE(Unzip("action/backslash_names.zip"));
    EXPECT_EQ(fake.Content(P("out/a/b.txt")), "one file");
    EXPECT_EQ(fake.Content(P("out/dot.txt")), "dot");
    EXPECT_EQ(Created(), (Texts{P("out/ok.txt"), P("out/after.txt"), P("out/a/b.txt"), P("out/..."),
                                P("out/x..y"), P("out/dot.txt")}));
}

TEST_F(UnzipOnFakes, FailingEntryLeavesEarlierEntriesAndKeepsAnExistingFile) {
    for (const FailingArchive& c : FailingArchives()) {
        SCOPED_TRACE(c.fixture);
        for (const bool existing : {false, true}) {
            FakeFileSystem fresh;
            fresh.AddDirectory(P("out"));
            if (existing) {
                fresh.AddFile(P("out/a.txt"), "old a");
                fresh.AddFile(P("out/b.txt"), "old b");
            }
            fresh.AddFile(P("u.zip"), Text(LoadFixture(c.fixture)));
            EXPECT_FALSE(UnzipArchive(fresh, P("u.zip"), P("out"), kOneByOne));
            for (const char* name : {"a.txt", "b.txt"}) {
                const bool unpacked =
                    std::find(c.unpackedBefore.begin(), c.unpackedBefore.end(), name) != c.unpackedBefore.end();
                const std::string path = P(std::string("out/") + name);
                if (unpacked) {
                    EXPECT_EQ(fresh.Content(path), Payload("text-5000")) << name;
                } else if (existing) {
                    EXPECT_EQ(fresh.Content(path), std::string("old ") + name[0]) << name;
                } else {
                    EXPECT_FALSE(fresh.IsFile(path)) << name;
                }
            }
            // The failing entry's file was begun (the archive was readable that far) and never
            // given its name.
            Texts expectedAttempts;
            for (const auto& name : c.unpackedBefore) expectedAttempts.push_back("create " + P("out/" + name));
            if (*c.failingFile != '\0') expectedAttempts.push_back("create " + P(std::string("out/") + c.failingFile));
            EXPECT_EQ(fresh.attempts, expectedAttempts);
            const auto committed = std::count_if(fresh.log.begin(), fresh.log.end(),
                                                 [](const std::string& line) { return line.rfind("commit", 0) == 0; });
            EXPECT_EQ(static_cast<std::size_t>(committed), c.unpackedBefore.size());
        }
    }
}

TEST_F(UnzipOnFakes, DamagedCentralDirectoriesAreRefusedBeforeAnythingIsWritten) {
    for (const std::string& fixture : RefusedDirectories()) {
        for (const unsigned workers : {1u, 3u}) {
            FakeFileSystem fresh;
            fresh.AddDirectory(P("out"));
            fresh.AddFile(P("out/a.txt"), "old a");
            fresh.AddFile(P("u.zip"), Text(LoadFixture(fixture)));
            EXPECT_FALSE(UnzipArchive(fresh, P("u.zip"), P("out"), workers)) << fixture;
            EXPECT_EQ(fresh.attempts, Texts{}) << fixture;
            EXPECT_EQ(fresh.Listing(P("out")), Texts{"a.txt"}) << fixture;
            EXPECT_EQ(fresh.Content(P("out/a.txt")), "old a") << fixture;
        }
    }
}

TEST_F(UnzipOnFakes, DeclaredSizesMustFitTheFreeSpaceOfTheTarget) {
    // tree.zip declares 205,001 bytes; declares_more_than_it_holds.zip 4 GiB - 1 + 5.
    constexpr std::uint64_t kTree = 5000 + 200000 + 0 + 1;
    constexpr std::uint64_t kGiB = 1u << 30;
    struct Case {
        const char* fixture;
        std::optional<std::uint64_t> freeSpace;
        bool unpacked;
        Texts listing;
    } cases[] = {
        {"action/tree.zip", kTree - 1, false, {}},
        {"action/tree.zip", kTree, true, PathsOf(TreeFiles())},
        {"action/tree.zip", std::nullopt, true, PathsOf(TreeFiles())},  // the platform cannot tell: go on
        {"action/declares_more_than_it_holds.zip", kGiB, false, {}},
        // Unknown room: small.txt is unpacked, huge.bin ends before its size.
        {"action/declares_more_than_it_holds.zip", std::nullopt, false, {"small.txt"}},
    };
    for (const Case& c : cases) {
        for (const unsigned workers : {1u, 3u}) {
            FakeFileSystem fresh;
            fresh.AddDirectory(P("out"));
            fresh.AddFile(P("u.zip"), Text(LoadFixture(c.fixture)));
            fresh.SetFreeSpace(c.freeSpace);
            EXPECT_EQ(UnzipArchive(fresh, P("u.zip"), P("out"), workers), c.unpacked) << c.fixture;
            EXPECT_EQ(fresh.Listing(P("out")), c.listing) << c.fixture << " " << c.freeSpace.value_or(0);
            if (c.listing.empty()) {
                EXPECT_EQ(fresh.attempts, Texts{}) << c.fixture;
            }
        }
    }
}

TEST_F(UnzipOnFakes, PlatformFailuresOfOneFileFailTheActionThere) {
    // Each operation of docs/readme.txt fails in turn (a read-only or locked file is refused at
    // "create"): docs stays, the entries after it are not unpacked (or taken back), an existing file keeps its
    // content. A directory entry that cannot be made is no failure of its own; the file in it is.
    const std::string readme = P("out/docs/readme.txt");
    for (const char* operation : {"create", "append", "stamp", "commit", "mkdir"}) {
        FakeFileSystem fresh;
        fresh.AddDirectory(P("out"));
        fresh.AddFile(P("u.zip"), Text(LoadFixture("action/tree.zip")));
        const bool onDirectory = std::string(operation) == "mkdir";
        if (!onDirectory) fresh.AddFile(readme, "old text");
        fresh.FailOn(operation, onDirectory ? P("out/docs") : readme, testing::AccessDeniedError());
        EXPECT_FALSE(UnzipArchive(fresh, P("u.zip"), P("out"), kOneByOne)) << operation;
        EXPECT_EQ(fresh.Listing(P("out")), onDirectory ? Texts{} : (Texts{"docs/", "docs/readme.txt"})) << operation;
        if (!onDirectory) {
            EXPECT_EQ(fresh.Content(readme), "old text") << operation;
        }
        if (std::string(operation) == "commit") {
            // Files take their names in batches: a later entry may be written before the failed
            // name shows, but it never takes its own.
            for (const std::string& line : fresh.log) EXPECT_EQ(line.rfind("commit " + P("out/top"), 0), std::string::npos);
        } else {
            EXPECT_EQ(fresh.attempts.back(), (onDirectory ? "mkdir " + P("out/docs") : "create " + readme)) << operation;
        }
    }
}

TEST_F(UnzipOnFakes, AttributesAndUnixModesAsTheArchiveRecordsThem) {
    ASSERT_TRUE(Unzip("action/modes.zip"));
    struct Case {
        const char* name;
        bool hasUnixMode;
        std::uint32_t unixMode;  // handed on in every case: the high 16 bits of the external attributes
    } cases[] = {
        {"rwxr-xr-x", true, 0100755},      {"rw-r--r--", true, 0100644},
        {"rw-------", true, 0100600},      {"r--r--r--", true, 0100444},
        {"setuid", true, 0104755},         {"setgid", true, 0102750},
        {"sticky", true, 0101777},         {"no-type-bits", true, 0640},
        {"zero-mode", false, 0},           // made on Unix, but no mode recorded
        {"link", false, 0120777},          // written as a plain file: the link's bits mean nothing
        {"dos-readonly", false, 0},        {"dos-archive", false, 0},
        {"dos-readonly-hidden", false, 0}, {"unix-made-dos-bits", true, 0100755},
        {"type-only", false, 0100000},     // a file type without permission bits
    };
    int index = 0;
    for (const auto& c : cases) {
        const std::string path = P(std::string("out/") + c.name);
        ASSERT_EQ(fake.stamps.count(path), 1u) << c.name;
        const Stamp& stamp = fake.stamps[path];
        EXPECT_EQ(stamp.hasUnixMode, c.hasUnixMode) << c.name;
        EXPECT_EQ(stamp.unixMode, c.unixMode) << c.name;
        EXPECT_EQ(stamp.attributes >> 16, c.unixMode) << c.name;
        EXPECT_EQ(stamp.time, DosDateTimeToLocalTime(DosStamp(2010 + index, 1 + index % 12, 1 + index, index,
                                                              2 * index, 2 * index)))
            << c.name;
        ++index;
    }
    EXPECT_EQ(fake.stamps[P("out/dos-readonly-hidden")].attributes, 0x03u);
    EXPECT_EQ(fake.stamps[P("out/unix-made-dos-bits")].attributes, (0100755u << 16) | 0x01);
    EXPECT_EQ(fake.Content(P("out/link")), "target");
}

// Puts `replacement` in the archive's place the moment the archive is first opened.
class SwapAtOpen : public FileSystemDecorator {
public:
    SwapAtOpen(FakeFileSystem& fake, std::string archive, std::string replacement)
        : FileSystemDecorator(fake), m_fake(fake), m_archive(std::move(archive)), m_replacement(std::move(replacement)) {}
    std::unique_ptr<InputFile> OpenForReading(const std::string& path) override {
        auto file = FileSystemDecorator::OpenForReading(path);
        ++opens;
        if (path == m_archive && opens == 1) m_fake.AddFile(path, m_replacement);
        return file;
    }
    int opens = 0;

private:
    FakeFileSystem& m_fake;
    std::string m_archive;
    std::string m_replacement;
};

TEST_F(UnzipOnFakes, TheArchiveIsOpenedOnceAndEveryWorkerReadsThatOpenFile) {
    const std::string good = Text(LoadFixture("action/tree.zip"));
    const std::string other = Text(LoadFixture("base.zip"));
    for (const unsigned workers : {1u, 4u}) {
        for (const bool givenOpen : {false, true}) {
            SCOPED_TRACE(std::to_string(workers) + (givenOpen ? " given open" : " opened here"));
            FakeFileSystem fresh;
            fresh.AddDirectory(P("out"));
            fresh.AddFile(P("u.zip"), good);
            SwapAtOpen files(fresh, P("u.zip"), other);
            std::shared_ptr<InputFile> archive;
            if (givenOpen) archive = files.OpenForReading(P("u.zip"));  // as a digest check opens it
            EXPECT_TRUE(UnzipArchive(files, P("u.zip"), P("out"), workers, nullptr, nullptr, archive));
            EXPECT_EQ(files.opens, 1);
            // What the first open found, not what took the archive's name after it.
            EXPECT_EQ(fresh.Listing(P("out")), PathsOf(TreeFiles()));
        }
    }
}

TEST_F(UnzipOnFakes, AnArchiveWithoutEntriesUnpacksNothingAndSucceeds) {
    for (const char* fixture : {"no_entries.zip", "no_entries_prefixed.zip"}) {
        FakeFileSystem fresh;
        fresh.AddDirectory(P("out"));
        fresh.AddFile(P("u.zip"), Text(LoadFixture(fixture)));
        EXPECT_TRUE(UnzipArchive(fresh, P("u.zip"), P("out"), kOneByOne)) << fixture;
        EXPECT_TRUE(UnzipArchive(fresh, P("u.zip"), P("out"))) << fixture;  // side by side
        EXPECT_TRUE(fresh.attempts.empty()) << fixture;
        EXPECT_EQ(fresh.Listing(P("out")), std::vector<std::string>{}) << fixture;
    }
    EXPECT_EQ(LoadFixture("no_entries.zip").size(), 22u);  // as Python's zipfile writes it
}

TEST_F(UnzipOnFakes, ArchivesThatCannotBeReadFailWithoutTouchingTheTarget) {
    for (const char* fixture :
         {"damaged/this_disk_1.zip", "comment_65514.zip", "damaged/local_extra_overlap.zip"}) {
        FakeFileSystem fresh;
        fresh.AddDirectory(P("out"));
        fresh.AddFile(P("u.zip"), Text(LoadFixture(fixture)));
        EXPECT_FALSE(UnzipArchive(fresh, P("u.zip"), P("out"), kOneByOne)) << fixture;
        EXPECT_TRUE(fresh.attempts.empty()) << fixture;
    }
    EXPECT_FALSE(UnzipArchive(fake, P("missing.zip"), P("out"), kOneByOne));
    fake.AddDirectory(P("folder.zip"));
    EXPECT_FALSE(UnzipArchive(fake, P("folder.zip"), P("out"), kOneByOne));
    EXPECT_TRUE(fake.attempts.empty());
}

}  // namespace
}  // namespace vormlift
