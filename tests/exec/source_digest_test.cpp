// The sha256 value of an object: the digest of its source, taken before anything is written.
#include "exec/source_digest.h"

#include <gtest/gtest.h>

#include "fakes/app_harness.h"
#include "report/messages.h"
#include "unzip/zip_fixtures.h"

namespace vormlift {
namespace {

using testing::FakeFileSystem;
// The same path helper the other fake-based tests use, so every path below is written in the style
// of the platform it runs on.
const auto P = FakeFileSystem::P;
using Texts = std::vector<std::string>;
using Outcome = SourceDigestCheck::Outcome;

// Lower-case hex, the form the check reports in `found`; the cases below compare both `expected`
// and `found` against these three.
const char kAbc[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const char kEmpty[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const char kThreeMiBOfZeros[] = "bbd05cf6097ac9b1f89ea29d2542c1b7b67ee46848393895f5a9e43fa1f621e5";

// Each case runs the check alone, with no job around it: the outcome, the digest found and the
// failure code must all match.
TEST(SourceDigest, TakesTheDigestOfOneFileAndComparesItInAnyCase) {
    FakeFileSystem files;
    files.AddFile(P("abc.txt"), "abc");
    files.AddFile(P("empty.txt"), "");
    // 3u << 20 is 3 × 1,048,576 = 3,145,728 bytes, so the digest has to be carried across more
    // than one read rather than taken in a single read.
    files.AddSparseFile(P("zeros.bin"), "", 3u << 20);  // three read blocks
    files.AddDirectory(P("folder"));
    files.AddFile(P("folder/abc.txt"), "abc");
    files.AddFile(P("locked.txt"), "abc");
    // The file exists and has content, but reading it fails, so the check gets as far as opening
    // the source before it gives up.
    files.FailOn("read", P("locked.txt"), testing::AccessDeniedError());
    std::string upper = kAbc;
    // The cast to unsigned char keeps std::toupper defined for any char value; `upper` is the same
    // digest, so it must still match.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A copy of the constant, so the table rows below stay short.
    const std::uint32_t invalid = kInvalidArgumentError;
    struct Case {
        std::string source;
        std::string expected;
        Outcome outcome;
        std::string found;
        // `found` stays empty and `code` non-zero whenever the check could not compare; `code` is
        // 0 on a match and also on a plain mismatch.
        std::uint32_t code;
    } cases[] = {
        {P("abc.txt"), kAbc, Outcome::kMatches, kAbc, 0},
        {P("abc.txt"), upper, Outcome::kMatches, kAbc, 0},
        {P("abc.txt"), "\n    " + std::string(kAbc) + "\n  ", Outcome::kMatches, kAbc, 0},  // wrapped in the file
        {P("empty.txt"), kEmpty, Outcome::kMatches, kEmpty, 0},
        {P("zeros.bin"), kThreeMiBOfZeros, Outcome::kMatches, kThreeMiBOfZeros, 0},
        {P("empty.txt"), kAbc, Outcome::kDiffers, kEmpty, 0},
        // No digest: too short, too long, not hexadecimal, two digests, a prefix.
        {P("abc.txt"), std::string(kAbc).substr(1), Outcome::kUnchecked, "", invalid},
        {P("abc.txt"), std::string(kAbc) + "0", Outcome::kUnchecked, "", invalid},
        {P("abc.txt"), "g" + std::string(kAbc).substr(1), Outcome::kUnchecked, "", invalid},
        {P("abc.txt"), std::string(kAbc) + " " + kAbc, Outcome::kUnchecked, "", invalid},
        {P("abc.txt"), "sha256:" + std::string(kAbc), Outcome::kUnchecked, "", invalid},
        // A digest names one file.
        {P("folder"), kAbc, Outcome::kUnchecked, "", invalid},
        {P("folder/*.txt"), kAbc, Outcome::kUnchecked, "", invalid},
        {P("missing.txt"), kAbc, Outcome::kUnchecked, "", testing::NotFoundError()},
        {P("locked.txt"), kAbc, Outcome::kUnchecked, "", testing::AccessDeniedError()},
    };
    // Every row starts from the same fake, and nothing is written to it, so the order of the rows
    // does not matter.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source + " " + c.expected);
        // SCOPED_TRACE names the row in any failure, because the same source appears in several
        // rows.
        const SourceDigestCheck check = CheckSourceDigest(files, c.source, c.expected);
        EXPECT_EQ(check.outcome, c.outcome);
        EXPECT_EQ(check.found, c.found);
        EXPECT_EQ(check.code, c.code);
    }
}

// Each test gets a harness with one job named "update" and fills that job's objects through
// GiveObject.
class SourceDigestOfObjects : public ::testing::Test {
protected:
    testing::AppHarness h;
    CVormlift& job = h.AddJob("update");

    // The four arrays are appended together, so index i in each of them describes the same object;
    // an object with no target is passed "" here.
    void GiveObject(const std::string& source, const std::string& target, const std::string& action,
                    const std::string& sha256) {
        job.m_arrSources.push_back(source);
        job.m_arrTargets.push_back(target);
        job.m_arrActions.push_back(action);
        job.m_arrSha256.push_back(sha256);
    }
    // An element with no value at all, which test 455 shows is taken as "no digest given": the
    // object runs unchecked and is reported nowhere.
    void GiveObject(const std::string& source, const std::string& target, const std::string& action,
                    std::nullopt_t) {
        job.m_arrSources.push_back(source);
        job.m_arrTargets.push_back(target);
        job.m_arrActions.push_back(action);
        job.m_arrSha256.push_back(std::nullopt);
    }
};

// Pairs run in job order, and the expected messages come in that same order, so the messages
// follow the order in which the objects were given.
TEST_F(SourceDigestOfObjects, AMatchingSourceIsUsedAndAnyOtherWritesNothing) {
    const auto archive = testing::LoadFixture("action/tree.zip");
    h.files.AddFile(P("update.zip"), std::string(archive.begin(), archive.end()));
    h.files.AddFile(P("good.txt"), "abc");
    h.files.AddFile(P("bad.txt"), "abd");
    h.files.AddFile(P("old.txt"), "abc");
    h.files.AddFile(P("stays.txt"), "abd");
    // 64 hex digits that are well formed, so these objects get as far as the comparison and are
    // reported as "differs", not "unchecked".
    const std::string wrong(64, '0');
    // Each action: the first object of a pair has the wrong digest, the second the right one.
    GiveObject(P("update.zip"), P("app/first"), "unzip", wrong);
    GiveObject(P("good.txt"), P("app/copied-bad.txt"), "", wrong);
    GiveObject(P("bad.txt"), P("app/moved.txt"), "move", kAbc);
    GiveObject(P("stays.txt"), "", "delete", kAbc);
    GiveObject(P("good.txt"), P("app/copied.txt"), "", kAbc);
    GiveObject(P("old.txt"), "", "delete", kAbc);
    // A directory source is refused as invalid before any comparison, so its message is the
    // "unchecked" one with no digest found.
    GiveObject(P("app"), P("elsewhere"), "", kAbc);  // a directory: no digest names it
    // Taken from the check itself before the run, so the expected message carries the archive's
    // real digest without writing it out here.
    const std::string archiveDigest = CheckSourceDigest(h.files, P("update.zip"), wrong).found;
    h.Run(job);

    // Five messages for five refused objects; the two matching objects report nothing.
    EXPECT_EQ(h.Messages(),
              (Texts{messages::SourceDigestDiffers("update", P("update.zip"), wrong, archiveDigest),
                     messages::SourceDigestDiffers("update", P("good.txt"), wrong, kAbc),
                     messages::SourceDigestDiffers("update", P("bad.txt"), kAbc,
                                                   "a52d159f262b2c6ddb724a61840befc36eb30c88877a4030b65cbe86298449c9"),
                     messages::SourceDigestDiffers("update", P("stays.txt"), kAbc,
                                                   "a52d159f262b2c6ddb724a61840befc36eb30c88877a4030b65cbe86298449c9"),
                     messages::SourceDigestUnchecked("update", P("app"), kAbc, kInvalidArgumentError)}));
    EXPECT_EQ(h.desktop.shown.front().style, 49u);  // a warning with Cancel
    // On disk: only the copy and the delete whose sources matched. No directory was made for
    // the archive; the one the mismatched copy was written into went again.
    EXPECT_EQ(h.files.log, (Texts{"mkdir " + P("app"), "rmdir " + P("app"), "mkdir " + P("app"),
                                  "copy " + P("good.txt") + " -> " + P("app/copied.txt"), "remove " + P("old.txt")}));
    // The sources with a mismatched digest (bad.txt, stays.txt) are still there; old.txt went,
    // because its delete matched.
    EXPECT_EQ(h.files.Listing(P("")), (Texts{"app/", "app/copied.txt", "bad.txt", "good.txt", "stays.txt",
                                             "update.zip"}));
}

// Malformed values are reported as unchecked and their objects are not run; a missing value lets
// its object run.
TEST_F(SourceDigestOfObjects, AValueThatIsNoDigestIsReportedAndTheObjectSkipped) {
    h.files.AddFile(P("in.txt"), "abc");
    // Too short, blank, spaces alone: each given, none a digest. A missing element is none.
    GiveObject(P("in.txt"), P("out1.txt"), "", "abc");
    // The same file is the source four times, so only the digest value tells these objects apart.
    GiveObject(P("in.txt"), P("out2.txt"), "", "");
    GiveObject(P("in.txt"), P("out3.txt"), "unzip", " \n\t ");
    GiveObject(P("in.txt"), P("out4.txt"), "", std::nullopt);
    h.Run(job);
    // The third value was whitespace alone, yet its message shows "": the value is reported as it
    // stands once blanks are trimmed.
    EXPECT_EQ(h.Messages(), (Texts{messages::SourceDigestUnchecked("update", P("in.txt"), "abc", kInvalidArgumentError),
                                   messages::SourceDigestUnchecked("update", P("in.txt"), "", kInvalidArgumentError),
                                   messages::SourceDigestUnchecked("update", P("in.txt"), "", kInvalidArgumentError)}));
    // Only out4.txt, the object with no digest element, was written.
    EXPECT_EQ(h.files.Listing(P("")), (Texts{"in.txt", "out4.txt"}));
}

// Every action gets a link source and a pattern source, each with a well-formed digest, so the
// refusal is down to the source alone.
TEST_F(SourceDigestOfObjects, ALinkADeviceOrAPatternIsRefusedForEveryAction) {
    h.files.AddFile(P("real.txt"), "abc");
    h.files.AddLink(P("link.txt"), P("real.txt"), false);
    std::string upper = kAbc;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const Texts actions = {"", "move", "delete", "unzip"};
    Texts expected;
    for (const std::string& action : actions) {
        for (const std::string& source : {P("link.txt"), P("*.txt")}) {
            // With action "" the target is "out/"; nothing is made under any target, as the
            // listing below shows.
            GiveObject(source, P("out/") + action, action, upper);  // upper-case hex is a digest
            expected.push_back(messages::SourceDigestUnchecked("update", source, upper, kInvalidArgumentError));
        }
    }
    // The job holds eight objects, and `expected` was built in the same order in which they were
    // added.
    h.Run(job);
    EXPECT_EQ(h.Messages(), expected);
    // The link is still there and still points at real.txt; no file was created or removed.
    EXPECT_EQ(h.files.Listing(P("")), (Texts{"link.txt", "real.txt"}));
    // The fake logs no step at all, so each refusal comes before any write, directory or removal
    // is tried.
    EXPECT_TRUE(h.files.log.empty());
}

}  // namespace
}  // namespace vormlift
